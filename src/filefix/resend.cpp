// %RESEND and %RESCAN: files of an area sent to the asking link again, each
// with a TIC made now, through the toss's own forwarding.
#include <algorithm>
#include <memory>
#include <vector>

#include "filefix/area_rules.h"
#include "filefix/commands.h"
#include "platform/dos_path.h"
#include "platform/errors.h"
#include "tic/area_store.h"
#include "tic/forward.h"
#include "util/crc32.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr std::string_view kLineEnd = "\r\n";  // between the lines of a description

struct tAreaFile {
  std::string Name;  // as the directory holds it
  int64_t MTime = 0;
  uint64_t Size = 0;
  size_t Entry = tFileEntries::kNoEntry;  // its line in "files.bbs"
};

// The files of the area's directory, oldest first; files of one time in the
// order of "files.bbs", then by name. Never the area's own lists.
std::vector<tAreaFile> AreaFiles(tPlatform& platform, const tFileArea& area,
                                 const tFileEntries& entries) {
  std::vector<tAreaFile> files;
  for (const tDirEntry& entry : platform.FindFiles(JoinPath(area.Path, "*"), saFiles)) {
    if (entry.IsDir || entry.Kind != ekFile || IsAreaListName(entry.Name)) continue;
    files.push_back({entry.Name, entry.MTime, entry.Size, entries.EntryLine(entry.Name)});
  }
  std::sort(files.begin(), files.end(), [](const tAreaFile& a, const tAreaFile& b) {
    if (a.MTime != b.MTime) return a.MTime < b.MTime;
    if (a.Entry != b.Entry) return a.Entry < b.Entry;
    return a.Name < b.Name;
  });
  return files;
}

// The area of the tag (any case) that the link is connected to or may see;
// none for a tag that names no such area or an auto-create template.
tFileArea* FindArea(tFileFix& fix, std::string_view tag) {
  for (tFileArea& area : fix.Run.Config->FileAreas) {
    if (IsTemplateArea(area) || !EqualsNoCase(area.Area, tag)) continue;
    return IsVisible(area, *fix.Link) || IsConnected(area, *fix.Link) ? &area : nullptr;
  }
  return nullptr;
}

// The area's "files.bbs", read once for the request's lookups, its
// continuation lines told as the toss writes them (LDESCCHAR).
tFileEntries AreaEntries(const tFileFix& fix, const tFileArea& area) {
  return tFileEntries(fix.Run.Platform, fix.Run.Log, area.Path, fix.Run.Config->LDescChar);
}

// Why the link is not sent files of the area again; empty when it may be.
std::string Refusal(const tFileFix& fix, tFileArea* area) {
  if (area == nullptr) return "unknown area";
  if ((area->Flags & kAreaPassthrough) != 0) return "the area is passthrough and keeps no files";
  auto entry = FindLinkEntry(*area, *fix.Link);
  if (entry == area->Links.end()) return "you are not connected to the area";
  if (!entry->Receive) return "you do not receive the area";
  if ((!fix.Link->Active || entry->Paused) && (area->Flags & kAreaNoPause) == 0) {
    return entry->Paused ? "you have paused the area" : "you are paused";
  }
  return {};
}

// A TIC for the file as the area holds it: its description from
// "files.bbs", its CRC and size now, this system as its origin and as the
// system it came to.
bool BuildTic(tFileFix& fix, const tFileArea& area, const tAreaFile& file,
              const tFileEntries& entries, tTic& tic) {
  const tConfig& config = *fix.Run.Config;
  tic.Area = UpperCase(area.Area);
  tic.AreaDesc = area.Desc.substr(0, kTicAreaDescMax);
  tic.File = file.Name;
  const std::string desc = entries.Find(file.Name);
  std::vector<std::string> lines;
  for (size_t start = 0; start < desc.size();) {
    size_t end = desc.find(kLineEnd, start);
    if (end == std::string::npos) end = desc.size();
    lines.push_back(desc.substr(start, end - start));
    start = end + kLineEnd.size();
  }
  if (!lines.empty()) tic.Desc = lines.front().substr(0, kTicDescMax);
  if (lines.size() > 1) {
    for (size_t i = 0; i < lines.size() && i < kTicLDescLines; ++i) {
      tic.LDesc.push_back(lines[i].substr(0, kTicLDescMax));
    }
  }
  tic.Size = static_cast<int64_t>(file.Size);
  if (const tAddress* own = AreaOwnAddress(config, area)) tic.Origin = *own;
  // The address of ours the link knows: its From line, and the first mark.
  tic.Dest = fix.Link->OwnAddr.Empty() ? tic.Origin : fix.Link->OwnAddr;
  const std::string path = JoinPath(area.Path, file.Name);
  if (const int16_t rc = FileCrc32(fix.Run.Platform, path, tic.Crc); rc != kErrOk) {
    fix.Run.Log.Write(1, "Couldn't read " + Quoted(path) + ": " + ErrorWithText(rc));
    return false;
  }
  return true;
}

// Queues the files for the link; the number queued. `why` receives the
// reason of the first file that was not.
size_t QueueAgain(tFileFix& fix, const tFileArea& area, const std::vector<tAreaFile>& files,
                  const tFileEntries& entries, std::string& why) {
  tRun& run = fix.Run;
  const tConfig& config = *run.Config;
  std::unique_ptr<tFile> arcList;
  std::unique_ptr<tFile> ptList;
  if (!run.Outbound) {
    why = "this system has no outbound to queue it in";
    return 0;
  }
  if (OpenForAppend(run.Platform, config.ArcLst, arcList) != kErrOk) {
    run.Log.Write(1, "Couldn't open " + Quoted(config.ArcLst) + "!");
    why = "this system could not queue it";
    return 0;
  }
  if (OpenForAppend(run.Platform, config.PtLst, ptList) != kErrOk) {
    run.Log.Write(1, "Couldn't open " + Quoted(config.PtLst) + "!");
    (void)arcList->Close();
    why = "this system could not queue it";
    return 0;
  }
  tForwardContext ctx{run.Platform, run.Log, config, *run.Outbound, *arcList, *ptList};
  ctx.Stats = &run.Stats;
  size_t queued = 0;
  for (const tAreaFile& file : files) {
    tTic tic;
    if (!BuildTic(fix, area, file, entries, tic)) {
      if (why.empty()) why = "this system could not read it";
      continue;
    }
    const size_t busy = ctx.BusyLinks;
    const std::string path = JoinPath(area.Path, file.Name);
    if (ForwardTicToLink(ctx, tic, area, path, *fix.Link)) {
      ++queued;
      run.Log.Write(
          2, "Sent " + Quoted(path) + " of " + area.Area + " again to " + LinkText(*fix.Link));
    } else if (why.empty()) {
      why = ctx.BusyLinks != busy ? "your mailer session is in progress, ask again later"
                                  : "this system could not queue it";
    }
  }
  if (arcList->Close() != kErrOk) run.Log.Write(1, "Couldn't close " + Quoted(config.ArcLst) + "!");
  if (ptList->Close() != kErrOk) run.Log.Write(1, "Couldn't close " + Quoted(config.PtLst) + "!");
  fix.Requeued += static_cast<uint32_t>(queued);
  return queued;
}

bool MayRescan(tFileFix& fix) {
  if ((fix.Link->May & kMayRescan) != 0) return true;
  fix.Run.Log.Write(2, "User isn't allowed to rescan areas");
  Respond(fix, frMayNotRescan, "");
  return false;
}

// `what`: "{file} of {area} not sent again" or "{area} not rescanned".
void Refuse(tFileFix& fix, const std::string& what, std::string_view why) {
  fix.Run.Log.Write(2, what + " to " + LinkText(*fix.Link) + ": " + std::string(why));
  Respond(fix, frNotSentAgain, what + ": " + std::string(why));
}

// The answer when `count` more files would pass RESCANMAX; empty when not.
std::string OverMaximum(const tFileFix& fix, size_t count) {
  const uint32_t max = fix.Run.Config->RescanMax;
  if (fix.Requeued + count <= max) return {};
  std::string why = IntToStr(static_cast<int64_t>(count)) + " file(s) asked for, a request gets " +
                    IntToStr(max) + " at most";
  if (fix.Requeued != 0) why += " (" + IntToStr(fix.Requeued) + " sent already)";
  return why;
}

}  // namespace

void ResendFile(tFileFix& fix, std::string_view parameter) {
  if (!MayRescan(fix)) return;
  const size_t blank = parameter.rfind(' ');
  if (parameter.empty() || blank == std::string_view::npos) {
    Respond(fix, frParameterNeeded, "%RESEND <file> <area>");
    return;
  }
  const std::string_view name = TrimRight(parameter.substr(0, blank));
  const std::string_view tag = parameter.substr(blank + 1);
  const std::string what = std::string(name) + " of " + std::string(tag) + " not sent again";
  tFileArea* area = FindArea(fix, tag);
  if (std::string why = Refusal(fix, area); !why.empty()) return Refuse(fix, what, why);
  const tFileEntries entries = AreaEntries(fix, *area);
  std::vector<tAreaFile> files = AreaFiles(fix.Run.Platform, *area, entries);
  std::erase_if(files, [&](const tAreaFile& file) { return !EqualsNoCase(file.Name, name); });
  if (files.empty()) return Refuse(fix, what, "the area has no such file");
  // Of names that differ in case only, the newest.
  files.erase(files.begin(), files.end() - 1);
  if (std::string why = OverMaximum(fix, 1); !why.empty()) return Refuse(fix, what, why);
  std::string why;
  if (QueueAgain(fix, *area, files, entries, why) == 0) return Refuse(fix, what, why);
  Respond(fix, frSentAgain, files.front().Name + " of " + area->Area + " queued again");
}

void RescanArea(tFileFix& fix, std::string_view parameter) {
  if (!MayRescan(fix)) return;
  const size_t blank = parameter.find(' ');
  const std::string_view tag = parameter.substr(0, blank);
  const std::string_view count =
      blank == std::string_view::npos ? std::string_view() : TrimLeft(parameter.substr(blank + 1));
  const std::string what = std::string(tag) + " not rescanned";
  // "N": the last N files; "Nd": those of the last N days; none: all.
  const bool days = !count.empty() && count.back() == 'D';
  const int64_t number =
      count.empty() ? 0 : StrToNum(days ? count.substr(0, count.size() - 1) : count).value_or(-1);
  if (!count.empty() && number <= 0) {
    return Refuse(fix, what, Quoted(count) + " is no count of files (N) or of days (Nd)");
  }
  tFileArea* area = FindArea(fix, tag);
  if (std::string why = Refusal(fix, area); !why.empty()) return Refuse(fix, what, why);
  const tFileEntries entries = AreaEntries(fix, *area);
  std::vector<tAreaFile> files = AreaFiles(fix.Run.Platform, *area, entries);
  if (number > 0 && days) {
    const int64_t since = fix.Run.Platform.UnixNow() - number * kSecondsPerDay;
    std::erase_if(files, [&](const tAreaFile& file) { return file.MTime < since; });
  } else if (number > 0 && files.size() > static_cast<uint64_t>(number)) {
    files.erase(files.begin(), files.end() - number);
  }
  if (std::string why = OverMaximum(fix, files.size()); !why.empty()) {
    return Refuse(fix, what, why);
  }
  std::string why;
  const size_t queued = QueueAgain(fix, *area, files, entries, why);
  if (queued == 0 && !files.empty()) return Refuse(fix, what, why);
  std::string text = area->Area + " rescanned: " + IntToStr(static_cast<int64_t>(queued)) +
                     " file(s) queued again";
  if (queued != files.size()) {
    text += ", " + IntToStr(static_cast<int64_t>(files.size() - queued)) + " not: " + why;
  }
  Respond(fix, frSentAgain, text);
}

}  // namespace kv
