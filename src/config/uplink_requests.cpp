/*
 * Keeps the outstanding area requests as a list in memory and translates it to and from a text
 * file. Load and Save are the only steps that touch that file; finding, adding and taking requests
 * change memory alone, so a change lasts only once Save has run. When a new area appears,
 * ConnectRequesters loads the list, takes out the request for the area's tag and turns its askers
 * into links of the area.
 */
#include "config/uplink_requests.h"

#include <cstdio>

#include "util/dates.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr size_t kPathMax = 150;

// The blank-separated words of a line.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t start = line.find_first_not_of(" \t", pos);
    // Only blanks are left: stopping here keeps trailing blanks from producing an empty word. " A
    // B " gives "A" and "B".
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    words.emplace_back(line.substr(start, end - start));
    pos = end;
  }
  return words;
}

std::string Today(tPlatform& platform) {
  tDateTime now = GetDateTime(platform);
  char text[32];
  // Zero padding gives every date the same shape, e.g. 2001-03-05, and without blanks it stays one
  // word when Load splits the line.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{now.Year}, unsigned{now.Month},
                unsigned{now.Day});
  return text;
}

// Compares the user's identity, not the address, so `user` must be the object in the configuration
// and not a copy of it.
bool IsLinked(const tFileArea& area, const tUser& user) {
  for (const tAreaLink& link : area.Links) {
    if (link.User == &user) return true;
  }
  return false;
}

}  // namespace

std::string UplinkRequestsFile(const tConfig& config) {
  // No separator is put between the two parts, so HomeDir has to end with its own.
  return Cut(config.HomeDir + std::string(kUplinkRequestsName), kPathMax);
}

void tUplinkRequests::Load() {
  // Cleared before reading, so a failed read leaves an empty list and not the previous one.
  requests_.clear();
  std::string content;
  if (ReadWholeFile(platform_, fileName_, content) != kErrOk) return;
  for (const std::string& line : SplitTextLines(content)) {
    std::vector<std::string> words = Words(line);
    // Exactly three fields are enough: that is a request without askers.
    if (words.size() < 3) continue;
    tUplinkRequest& request = requests_.emplace_back();
    request.Tag = UpperCase(words[0]);
    request.Uplink = ParseAddress(words[1]);
    request.Date = words[2];
    // Going through AddLink drops an address that stands twice in the line.
    for (size_t i = 3; i < words.size(); ++i) AddLink(request, ParseAddress(words[i]));
  }
}

int16_t tUplinkRequests::Save() {
  std::string text;
  for (const tUplinkRequest& request : requests_) {
    text += request.Tag + " " + FormatAddress(request.Uplink) + " " + request.Date;
    for (const tAddress& link : request.Links) text += " " + FormatAddress(link);
    text += "\r\n";
  }
  return ReplaceFileContent(platform_, fileName_, text);
}

// The pointer leads into the vector: Load, Add and Take can make it invalid, so don't keep it
// across them.
tUplinkRequest* tUplinkRequests::Find(std::string_view tag) {
  for (tUplinkRequest& request : requests_) {
    if (EqualsNoCase(request.Tag, tag)) return &request;
  }
  return nullptr;
}

// Nothing here looks for an existing request, and Find and Take stop at the first match, so call
// Find first. The reference is valid only until the list changes again.
tUplinkRequest& tUplinkRequests::Add(std::string_view tag, const tAddress& uplink) {
  tUplinkRequest& request = requests_.emplace_back();
  request.Tag = UpperCase(tag);
  request.Uplink = uplink;
  request.Date = Today(platform_);
  return request;
}

bool tUplinkRequests::AddLink(tUplinkRequest& request, const tAddress& link) {
  for (const tAddress& have : request.Links) {
    if (have == link) return false;
  }
  request.Links.push_back(link);
  return true;
}

std::optional<tUplinkRequest> tUplinkRequests::Take(std::string_view tag) {
  for (auto it = requests_.begin(); it != requests_.end(); ++it) {
    if (!EqualsNoCase(it->Tag, tag)) continue;
    // Moved out before erase destroys the element; returning at once means the invalidated
    // iterator is not used again.
    tUplinkRequest taken = std::move(*it);
    requests_.erase(it);
    return taken;
  }
  return std::nullopt;
}

const tUplink* FindUplink(const tConfig& config, const tAddress& addr) {
  for (const tUplink& uplink : config.Uplinks) {
    if (AddressMatches(uplink.Addr, addr)) return &uplink;
  }
  return nullptr;
}

bool ConnectRequesters(tUplinkRequests& list, tLog& log, tConfig& config, tFileArea& area) {
  // Without uplinks nothing is ever forwarded: no file is looked at.
  if (config.Uplinks.empty()) return false;
  // Load replaces whatever the list held, so unsaved changes must be written before this call.
  list.Load();
  std::optional<tUplinkRequest> request = list.Take(area.Area);
  if (!request) return false;
  // May be null when the uplink has left the configuration since the request; the log then shows
  // the address alone.
  const tUplink* uplink = FindUplink(config, request->Uplink);
  const std::string from = "uplink " + (uplink != nullptr ? uplink->Name + " " : std::string()) +
                           "(" + FormatAddress(request->Uplink) + ")";
  log.Write(2, "Area " + area.Area + " was requested from " + from + " on " + request->Date +
                   ": connecting the links that asked for it");
  for (const tAddress& addr : request->Links) {
    tUser* user = FindUser(config, addr);
    if (user == nullptr) {
      log.Write(2, "Link " + FormatAddress(addr) + " asked for " + area.Area +
                       " but is no longer configured");
      continue;
    }
    // A link that is already connected keeps its present receive and send settings.
    if (IsLinked(area, *user)) continue;
    // Receiving: the link asked for the area's files.
    area.Links.push_back(tAreaLink{user, true, false});
    log.Write(2, "Connected " + LinkText(*user) + " to " + area.Area);
  }
  // True even when no link could be connected: the request has left the list, and that has to be
  // saved.
  return true;
}

void SaveUplinkRequests(tUplinkRequests& list, tLog& log) {
  if (int16_t rc = list.Save(); rc != kErrOk) {
    log.Write(1, "Couldn't write " + Quoted(list.FileName()) + ": Error " + IntToStr(rc) + "!");
  }
}

}  // namespace kv
