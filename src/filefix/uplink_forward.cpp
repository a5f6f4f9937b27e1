// Connect requests for areas this system does not carry, passed on to the
// uplinks of the UPLINKS section: a netmail to the uplink's area manager asks
// for the area, and the list of forwarded requests remembers who wants it,
// so that the toss connects them when the area arrives.
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "config/uplink_requests.h"
#include "filefix/area_rules.h"
#include "filefix/commands.h"
#include "filefix/response_text.h"
#include "msgbase/msgid.h"
#include "tic/auto_create.h"
#include "util/address.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr size_t kTagMax = 40;

// A tag that may be asked for: one word that a configuration Area line keeps
// as one tag and a request line carries as one area (no blank, ",", ";",
// control character or wildcard), at most 40 characters, and no template
// name, which the toss never creates.
bool IsForwardableTag(std::string_view tag) {
  if (tag.empty() || tag.size() > kTagMax || IsAutoCreateTemplate(tag)) return false;
  for (unsigned char c : tag) {
    if (c <= ' ' || c == 0x7F || c == ',' || c == ';' || c == '*' || c == '?') return false;
  }
  return true;
}

bool AreaExists(const tConfig& config, std::string_view tag) {
  for (const tFileArea& area : config.FileAreas) {
    if (EqualsNoCase(area.Area, tag)) return true;
  }
  return false;
}

std::string UplinkText(const tUplink& uplink) {
  return "uplink " + uplink.Name + " (" + FormatAddress(uplink.Addr) + ")";
}

bool UplinkAllows(const tUplink& uplink, const tUser& link) {
  return link.Groups.test(uplink.Group) && uplink.Level <= link.Level;
}

// The uplinks the link's requests may go to (allowed: the block's GROUP is
// among the link's GROUPS and its LEVEL does not exceed the link's), or the
// others; never the link itself. Ordered by GROUP, then LEVEL, both
// ascending, then as configured.
std::vector<const tUplink*> UplinksFor(const tConfig& config, const tUser& link, bool allowed) {
  std::vector<const tUplink*> out;
  for (const tUplink& uplink : config.Uplinks) {
    if (UplinkAllows(uplink, link) != allowed) continue;
    if (AddressMatches(uplink.Addr, link.Addr)) continue;
    out.push_back(&uplink);
  }
  std::stable_sort(out.begin(), out.end(), [](const tUplink* a, const tUplink* b) {
    return a->Group != b->Group ? a->Group < b->Group : a->Level < b->Level;
  });
  return out;
}

// The tags of the uplinks' AREALIST files (the first word of each line, upper
// case) and their descriptions (the rest of the line), each file read once
// per request line.
class tAreaLists {
 public:
  explicit tAreaLists(tRun& run) : run_(run) {}

  const std::vector<std::string>& Of(const tUplink& uplink) { return Listed(uplink).Tags; }
  // Beside each tag of Of(), its description; empty when the line has none.
  const std::vector<std::string>& DescsOf(const tUplink& uplink) { return Listed(uplink).Descs; }
  bool Lists(const tUplink& uplink, std::string_view tag) {
    const std::vector<std::string>& tags = Of(uplink);
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
  }

 private:
  struct tListed {
    std::vector<std::string> Tags;
    std::vector<std::string> Descs;
  };
  const tListed& Listed(const tUplink& uplink) {
    auto [it, fresh] = lists_.try_emplace(&uplink);
    if (fresh && !uplink.AreaList.empty()) Read(uplink, it->second);
    return it->second;
  }
  void Read(const tUplink& uplink, tListed& listed) {
    std::string content;
    if (ReadWholeFile(run_.Platform, uplink.AreaList, content) != kErrOk) {
      run_.Log.Write(1, "Couldn't read area list " + Quoted(uplink.AreaList) + " of " +
                            UplinkText(uplink) + "!");
      return;
    }
    for (const std::string& line : SplitTextLines(content)) {
      size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos) continue;
      size_t end = line.find_first_of(" \t", start);
      listed.Tags.push_back(UpperCase(line.substr(start, end - start)));
      const size_t desc = end == std::string::npos ? end : line.find_first_not_of(" \t", end);
      listed.Descs.push_back(desc == std::string::npos ? std::string() : line.substr(desc));
    }
  }

  tRun& run_;
  std::map<const tUplink*, tListed> lists_;
};

// The tags the pattern asks for that this system does not carry: the pattern
// itself, or, for a mask, the matching tags of the uplinks' area lists.
std::vector<std::string> WantedTags(const tConfig& config, std::string_view pattern,
                                    const std::vector<const tUplink*>& uplinks, tAreaLists& lists) {
  std::vector<std::string> tags;
  if (!HasWildcard(pattern)) {
    if (IsForwardableTag(pattern) && !AreaExists(config, pattern)) tags.emplace_back(pattern);
    return tags;
  }
  for (const tUplink* uplink : uplinks) {
    for (const std::string& tag : lists.Of(*uplink)) {
      if (!AreaPatternMatches(pattern, tag) || !IsForwardableTag(tag) || AreaExists(config, tag) ||
          std::find(tags.begin(), tags.end(), tag) != tags.end()) {
        continue;
      }
      tags.push_back(tag);
    }
  }
  return tags;
}

// The netmail that asks the uplink's manager for the tags: to CONFMGR at
// ADDR, with PWD as subject, one "+TAG" line each.
bool WriteUplinkRequest(tFileFix& fix, const tUplink& uplink,
                        const std::vector<std::string>& tags) {
  const tConfig& config = *fix.Run.Config;
  const tAddress orig = SystemAddressFor(config, uplink.Addr.Zone);
  tMsgHeader header;
  header.From = config.Sysop;
  header.To = uplink.ConfMgr;
  header.Dest = uplink.Addr;
  header.Orig = orig;
  header.Subject = uplink.Pwd;
  header.Attrs = maLocal | maPrivate | (config.DelRsp ? tMsgAttrs{maKillSent} : 0u);
  StampNow(header, fix.Run.Platform);
  const std::string serial = NextMsgIdSerial(fix.Run.MsgIds, fix.Run.Platform, config);
  std::string text = ControlLines(fix.Run.Platform, MsgIdLine(orig, serial));
  for (const std::string& tag : tags) AddTextLine(text, "+" + tag);
  AddTextLine(text, "");
  AddTextLine(text, TearLine());
  if (fix.Responses.WriteMessage(header, text) != 0) {
    fix.Run.Log.Write(1, "Couldn't write the request to " + UplinkText(uplink) + "!");
    return false;
  }
  return true;
}

using tTagUplink = std::pair<std::string, const tUplink*>;

// Each tag the pattern asks for, with the first of the uplinks that lists it
// or takes any request.
std::vector<tTagUplink> ChooseUplinks(const tConfig& config, std::string_view pattern,
                                      const std::vector<const tUplink*>& uplinks,
                                      tAreaLists& lists) {
  std::vector<tTagUplink> chosen;
  if (uplinks.empty()) return chosen;
  for (const std::string& tag : WantedTags(config, pattern, uplinks, lists)) {
    for (const tUplink* uplink : uplinks) {
      if (uplink->Unconditional || lists.Lists(*uplink, tag)) {
        chosen.emplace_back(tag, uplink);
        break;
      }
    }
  }
  return chosen;
}

// No uplink the link may use takes the pattern. When one that its LEVEL or
// GROUPS keep out would, the link hears so instead of "Unknown area", and
// the log says which setting stood in the way.
bool RefuseForLevelOrGroups(tFileFix& fix, std::string_view pattern, tAreaLists& lists) {
  const tUser& link = *fix.Link;
  const std::vector<const tUplink*> others = UplinksFor(*fix.Run.Config, link, false);
  const std::vector<tTagUplink> chosen = ChooseUplinks(*fix.Run.Config, pattern, others, lists);
  if (chosen.empty()) return false;
  const tUplink& uplink = *chosen.front().second;
  std::string why;
  if (!link.Groups.test(uplink.Group)) {
    why = "its GROUP " + IntToStr(uplink.Group) + " is not among the link's GROUPS";
  }
  if (uplink.Level > link.Level) {
    if (!why.empty()) why += " and ";
    why += "its LEVEL " + IntToStr(uplink.Level) + " is above the link's " + IntToStr(link.Level);
  }
  fix.Run.Log.Write(2, "Request of " + LinkText(link) + " for " + chosen.front().first +
                           " not forwarded to " + UplinkText(uplink) + ": " + why);
  Respond(fix, frUplinkNotAllowed, pattern);
  return true;
}

// The lines of the %AVAIL answer: under each uplink the link may ask, the
// tags of its area list that are not here and that no uplink before it
// lists, with their descriptions.
std::string UplinkAreaLines(tFileFix& fix, size_t& count) {
  const tConfig& config = *fix.Run.Config;
  tAreaLists lists(fix.Run);
  std::vector<std::string> shown;
  std::string lines;
  for (const tUplink* uplink : UplinksFor(config, *fix.Link, true)) {
    const std::vector<std::string>& tags = lists.Of(*uplink);
    const std::vector<std::string>& descs = lists.DescsOf(*uplink);
    std::string block;
    for (size_t i = 0; i < tags.size(); ++i) {
      const std::string& tag = tags[i];
      if (!IsForwardableTag(tag) || AreaExists(config, tag) ||
          std::find(shown.begin(), shown.end(), tag) != shown.end()) {
        continue;
      }
      shown.push_back(tag);
      block += (descs[i].empty() ? tag : AreaLine(tag, descs[i])) + "\n";
    }
    if (block.empty()) continue;
    lines += "From " + UplinkText(*uplink) + ":\n" + block + "\n";
  }
  count = shown.size();
  return lines;
}

}  // namespace

void SendUplinkAreas(tFileFix& fix) {
  size_t count = 0;
  const std::string lines = UplinkAreaLines(fix, count);
  Respond(fix, frUplinkAreaList, lines);
  fix.Run.Log.Write(
      3, "sent list of " + IntToStr(static_cast<int64_t>(count)) + " areas available from uplinks");
}

bool ForwardToUplinks(tFileFix& fix, std::string_view pattern) {
  tConfig& config = *fix.Run.Config;
  tLog& log = fix.Run.Log;
  const tUser& link = *fix.Link;
  // Without uplinks an unknown area stays unknown, and no file is read.
  if (config.Uplinks.empty()) return false;

  tAreaLists lists(fix.Run);
  const std::vector<tTagUplink> chosen =
      ChooseUplinks(config, pattern, UplinksFor(config, link, true), lists);
  if (chosen.empty()) return RefuseForLevelOrGroups(fix, pattern, lists);
  // Each tag asked for connects the link when its area arrives: all of them
  // must fit below its MAXAREAS.
  if (RefuseOverAreaLimit(fix, pattern, chosen.size())) return true;

  tUplinkRequests requests(fix.Run.Platform, UplinkRequestsFile(config));
  requests.Load();
  std::vector<tTagUplink> answers;
  bool changed = false;
  // New requests per uplink, in the order the uplinks were first chosen.
  std::vector<std::pair<const tUplink*, std::vector<std::string>>> fresh;
  for (const auto& [tag, uplink] : chosen) {
    if (tUplinkRequest* earlier = requests.Find(tag)) {
      if (const tUplink* asked = FindUplink(config, earlier->Uplink); asked != nullptr) {
        bool added = tUplinkRequests::AddLink(*earlier, link.Addr);
        changed = changed || added;
        log.Write(2, tag + " already requested from " + UplinkText(*asked) + " on " +
                         earlier->Date + (added ? ", added " : ", asked before by ") +
                         LinkText(link));
        answers.emplace_back(tag, asked);
        continue;
      }
      // Its uplink is gone from the configuration: asked anew, below.
    }
    // clang 14 cannot capture a structured binding in a lambda.
    const tUplink* const chosenUplink = uplink;
    auto batch = std::find_if(fresh.begin(), fresh.end(),
                              [&](const auto& entry) { return entry.first == chosenUplink; });
    if (batch == fresh.end()) batch = fresh.insert(fresh.end(), {uplink, {}});
    batch->second.push_back(tag);
  }

  for (const auto& [uplink, tags] : fresh) {
    if (!WriteUplinkRequest(fix, *uplink, tags)) continue;
    changed = true;
    for (const std::string& tag : tags) {
      std::optional<tUplinkRequest> earlier = requests.Take(tag);
      tUplinkRequest& request = requests.Add(tag, uplink->Addr);
      if (earlier) {
        for (const tAddress& asker : earlier->Links) tUplinkRequests::AddLink(request, asker);
      }
      tUplinkRequests::AddLink(request, link.Addr);
      log.Write(2, "Forwarded the request of " + LinkText(link) + " for " + tag + " to " +
                       UplinkText(*uplink));
      answers.emplace_back(tag, uplink);
    }
  }
  if (answers.empty()) return false;
  if (changed) SaveUplinkRequests(requests, log);
  for (const auto& [tag, uplink] : answers) {
    Respond(fix, frRequestedFromUplink, UplinkRequestText(tag, *uplink));
  }
  return true;
}

}  // namespace kv
