// Gathering what STATUS shows. Every file is only read: a toss may run
// beside it, so a file that goes away while it looks is simply not counted.
#include "status/node_status.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "config/uplink_requests.h"
#include "outbound/arc_list.h"
#include "outbound/outbound.h"
#include "platform/dos_path.h"
#include "tic/dupe_base.h"
#include "tic/tic_file.h"
#include "util/busy_owner.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;
// A semaphore that names no run (REMOVESTALEBSY is off) cannot be asked
// whether its run is alive; no run takes this long.
constexpr int64_t kOwnerlessStaleSeconds = 24 * kHour;

// Collects one tNodeStatus part by part. Some parts leave results that later ones read, so the
// order in Gather matters. An object serves for a single Gather, which moves the result out.
class tGatherer {
 public:
  // The run must have its Config loaded and, for Links, its Outbound set.
  explicit tGatherer(tRun& run) : run_(run), platform_(run.Platform), cfg_(*run.Config) {}
  tNodeStatus Gather();

 private:
  void Inbound();
  void Bad();
  void BadTic(const tDirEntry& entry, std::map<std::pair<int, std::string>, size_t>& groups);
  void Links();
  void AddQueued(tLinkQueue& queue, const std::string& path, int64_t queuedLocal, bool timed,
                 bool arcList);
  void Passthrough();
  void Requests();
  void Dupes();
  void Semaphore();
  void Attention();
  // LocalOffset is local time minus UTC: two hours ahead it is 7200, and local second 10000
  // becomes 2800.
  int64_t FromLocal(int64_t local) const { return local - status_.LocalOffset; }

  tRun& run_;
  tPlatform& platform_;
  const tConfig& cfg_;
  tNodeStatus status_;
  // Upper-cased paths queued per link address, and the link of each TIC
  // queued: who a passthrough file waits for.
  std::map<std::string, std::set<std::string>> queuedBy_;
  std::map<std::string, std::string> ticLink_;
};

tNodeStatus tGatherer::Gather() {
  // Now comes first: the offset is worked out from it, and the parts below measure ages against
  // it.
  status_.Now = platform_.UnixNow();
  status_.LocalOffset = DateTimeToUnix(GetDateTime(platform_)) - status_.Now;
  status_.Node = cfg_.Addresses.empty() ? std::string() : FormatAddress(cfg_.Addresses.front());
  status_.TicWait = cfg_.TicWait;
  status_.QueueDays = cfg_.StatusQueueDays;
  Inbound();
  Bad();
  // Links must run before Passthrough, which looks things up in queuedBy_ and ticLink_. Attention
  // goes last because it judges what Bad, Links and Semaphore found.
  Links();
  Passthrough();
  Requests();
  Dupes();
  Semaphore();
  Attention();
  // A plain return of a member would copy it; the move avoids that and leaves status_ without its
  // contents.
  return std::move(status_);
}

// The TIC read quietly: its problems are the toss's to log.
bool ReadQuietly(tPlatform& platform, const std::string& path, tTic& tic, std::string& content) {
  uint64_t oversize = 0;
  // True from this function says that the text was read, not that the TIC is well formed: the
  // result of ReadTic is not looked at, and its messages go to a local log instead of the run's.
  if (ReadTicText(platform, path, content, oversize) != kErrOk || oversize != 0) return false;
  tLog quiet(platform);
  ReadTic(content, tic, quiet, path);
  return true;
}

std::string FromText(const tTic& tic) {
  return tic.From.Empty() ? std::string() : FormatAddress(tic.From);
}

void tGatherer::Inbound() {
  std::vector<tDirEntry> tics = platform_.FindFiles(JoinPath(cfg_.Inbound, "*.tic"), saFiles);
  std::sort(tics.begin(), tics.end(), [](const tDirEntry& a, const tDirEntry& b) {
    return a.MTime != b.MTime ? a.MTime < b.MTime : a.Name < b.Name;
  });
  for (const tDirEntry& entry : tics) {
    tTic tic;
    std::string content;
    if (!ReadQuietly(platform_, JoinPath(cfg_.Inbound, entry.Name), tic, content)) continue;
    tInboundTic item{entry.Name, tic.Area, tic.File, FromText(tic), entry.MTime};
    bool whole = false;
    // The file may lie there under either name. One shorter than the TIC says counts as not
    // complete yet; when the TIC gives no size, being there is enough.
    for (const std::string& name : {tic.File, tic.InboundAlias}) {
      if (name.empty() || !IsInboundName(name)) continue;
      const std::optional<tFileInfo> info = platform_.Stat(JoinPath(cfg_.Inbound, name));
      if (info && !info->IsDir &&
          (tic.Size <= 0 || info->Size >= static_cast<uint64_t>(tic.Size))) {
        whole = true;
      }
    }
    if (!whole) {
      // With TicWait 6 and a TIC 2 hours old, 21600 - 7200 leaves 14400 seconds, so it is late; at
      // 6 hours nothing is left and it is missing. A time stamp in the future counts as age 0, so
      // the time left cannot exceed TicWait.
      const int64_t left = static_cast<int64_t>(cfg_.TicWait) * kHour -
                           std::max<int64_t>(0, status_.Now - entry.MTime);
      item.State = cfg_.TicWait != 0 && left > 0 ? tsLate : tsMissing;
      if (item.State == tsLate) item.SecondsLeft = left;
    }
    status_.Inbound.push_back(std::move(item));
  }
}

// "ERROR #6: Wrong password": the reason the toss wrote last into the TIC.
void LastError(std::string_view content, int& reason, std::string& text) {
  for (const std::string& line : SplitTextLines(content)) {
    // Later lines overwrite earlier ones, so the last ERROR line wins. With none, reason and text
    // keep what the caller put in.
    if (!StartsWithNoCase(line, "ERROR #")) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The prefix is 7 characters long, and the number is what lies between it and the colon. In
    // the example above the colon is at index 8, which leaves the one character 6.
    reason = static_cast<int>(NumOrZero(std::string_view(line).substr(7, colon - 7)));
    text = std::string(Trim(std::string_view(line).substr(colon + 1)));
  }
}

void tGatherer::BadTic(const tDirEntry& entry,
                       std::map<std::pair<int, std::string>, size_t>& groups) {
  tTic tic;
  std::string content;
  int reason = 0;
  std::string text;
  // The size comes from the directory entry, so an oversized file is counted without being read.
  if (entry.Size > kTicBytesMax) {
    text = "Too large to be a TIC";
  } else if (!ReadQuietly(platform_, JoinPath(cfg_.Bad, entry.Name), tic, content)) {
    return;
  } else {
    text = "No ERROR line";
    LastError(content, reason, text);
  }
  const std::string from = FromText(tic);
  // The map leads from reason and sender to an index into Groups. An index stays valid when
  // push_back moves the vector's storage, where a pointer would not. It holds until Bad sorts the
  // groups, which happens after the last TIC.
  auto [at, added] = groups.emplace(std::make_pair(reason, from), status_.Bad.Groups.size());
  if (added) status_.Bad.Groups.push_back({reason, text, from, {}});
  status_.Bad.Groups[at->second].Tics.push_back({entry.Name, tic.Area, tic.File, entry.MTime});
  ++status_.Bad.Tics;
}

void tGatherer::Bad() {
  std::map<std::pair<int, std::string>, size_t> groups;
  for (const tDirEntry& entry : platform_.FindFiles(JoinPath(cfg_.Bad, "*"), saFiles | saHidden)) {
    if (EndsWithNoCase(entry.Name, ".tic")) {
      BadTic(entry, groups);
    } else {
      ++status_.Bad.OtherFiles;
      status_.Bad.OtherBytes += entry.Size;
    }
  }
  auto newestFirst = [](const tBadTic& a, const tBadTic& b) {
    return a.Time != b.Time ? a.Time > b.Time : a.Name < b.Name;
  };
  std::vector<tBadGroup>& all = status_.Bad.Groups;
  // The TICs within each group are sorted first, because the groups are then ordered by their
  // front, the newest TIC. No group is empty here: BadTic adds a TIC right after making one.
  for (tBadGroup& group : all) std::sort(group.Tics.begin(), group.Tics.end(), newestFirst);
  std::sort(all.begin(), all.end(), [&](const tBadGroup& a, const tBadGroup& b) {
    return newestFirst(a.Tics.front(), b.Tics.front());
  });
}

// A file this system made for the link (a TIC, an archive) was written when
// it was queued; a file of an area keeps the time it came with, which says
// nothing of how long it waits.
void tGatherer::AddQueued(tLinkQueue& queue, const std::string& path, int64_t queuedLocal,
                          bool timed, bool arcList) {
  const std::optional<tFileInfo> info = platform_.Stat(path);
  // A queued file that is gone is counted as missing, while an archive list entry for such a file
  // is passed over. Either way it is not noted in queuedBy_, so it holds no passthrough file.
  if (!info || info->IsDir) {
    if (!arcList) ++queue.Missing;
    return;
  }
  (arcList ? queue.ArcFiles : queue.Files) += 1;
  (arcList ? queue.ArcBytes : queue.Bytes) += info->Size;
  int64_t since = 0;
  if (queuedLocal != 0) {
    since = FromLocal(queuedLocal);
  } else if (timed) {
    since = info->MTime;
  }
  // 0 stands for no known time, so it must not win as the smallest.
  if (since != 0 && (queue.Oldest == 0 || since < queue.Oldest)) queue.Oldest = since;
  queuedBy_[queue.Address].insert(UpperCase(path));
  if (EndsWithNoCase(path, ".tic")) ticLink_[UpperCase(path)] = queue.Address;
}

void tGatherer::Links() {
  std::string arcList;
  std::vector<tArcListRec> records;
  if (ReadWholeFile(platform_, cfg_.ArcLst, arcList) == kErrOk) {
    records = DecodeArcListFile(arcList);
  }
  for (const tUser& user : cfg_.Users) {
    tLinkQueue queue;
    queue.Address = FormatAddress(user.Addr);
    queue.Name = user.Name;
    const tQueueListing listing = run_.Outbound->ListQueued(user);
    queue.Readable = listing.Readable;
    for (const tQueueEntry& entry : listing.Entries) {
      AddQueued(queue, entry.Path, entry.Queued, entry.Kind != skPlain, false);
    }
    for (const tArcListRec& rec : records) {
      if (AddressMatches(rec.Addr, user.Addr)) {
        AddQueued(queue, rec.Path, 0, rec.Kind == akTic, true);
      }
    }
    // A queue that could not be read is shown even when it looks empty, since finding nothing
    // there does not mean that nothing waits.
    if (queue.Files + queue.Missing + queue.ArcFiles == 0 && queue.Readable) continue;
    // Old takes more than the full number of days: with STATUSQUEUEDAYS 3, a wait of 259200
    // seconds is not old yet, one second more is. 0 turns the check off.
    queue.Old = cfg_.StatusQueueDays != 0 && queue.Oldest != 0 &&
                status_.Now - queue.Oldest > static_cast<int64_t>(cfg_.StatusQueueDays) * kDay;
    status_.Links.push_back(std::move(queue));
  }
}

void tGatherer::Passthrough() {
  std::string ptList;
  std::map<std::string, std::vector<std::string>> waits;  // upper PTList name -> WaitFor
  if (ReadWholeFile(platform_, cfg_.PtLst, ptList) == kErrOk) {
    for (const tPtListRec& rec : DecodePtListFile(ptList)) {
      waits[UpperCase(rec.Name)].push_back(rec.WaitFor);
    }
  }
  std::vector<tDirEntry> files =
      platform_.FindFiles(JoinPath(cfg_.Passthrough, "*.*"), saFiles | saHidden);
  std::sort(files.begin(), files.end(),
            [](const tDirEntry& a, const tDirEntry& b) { return a.Name < b.Name; });
  for (const tDirEntry& entry : files) {
    tPassthroughFile file{entry.Name, entry.Size, entry.MTime, {}};
    const std::string path = UpperCase(JoinPath(cfg_.Passthrough, entry.Name));
    std::set<std::string> named;
    for (const std::string& waitFor : waits[UpperCase(PtListName(entry.Name))]) {
      std::string who;
      // A leading ! marks a link address, which counts only while that link's queue holds this
      // very file. Anything else is the path of a TIC and counts while that TIC exists; the link
      // is named if Links saw the TIC queued, otherwise the path is shown.
      if (!waitFor.empty() && waitFor[0] == '!') {
        const std::string addr = FormatAddress(ParseAddress(std::string_view(waitFor).substr(1)));
        if (queuedBy_[addr].count(path) != 0) who = addr;
      } else if (FileExists(platform_, waitFor)) {
        auto link = ticLink_.find(UpperCase(waitFor));
        who = link != ticLink_.end() ? link->second : "TIC " + waitFor;
      }
      // Several entries may lead to the same link; the set lets it be listed once, in the order of
      // first appearance.
      if (!who.empty() && named.insert(who).second) file.WaitFor.push_back(who);
    }
    status_.Passthrough.push_back(std::move(file));
  }
}

// Days from a YYYY-MM-DD date to today; 0 for a date that cannot be read.
int64_t DaysSince(tPlatform& platform, std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return 0;
  const int64_t year = NumOrZero(date.substr(0, 4));
  const int64_t month = NumOrZero(date.substr(5, 2));
  const int64_t day = NumOrZero(date.substr(8, 2));
  if (year == 0 || month == 0 || day == 0) return 0;
  const tDateTime today = GetDateTime(platform);
  return DateToJulian(today.Year, today.Month, today.Day) -
         DateToJulian(static_cast<int32_t>(year), static_cast<int32_t>(month),
                      static_cast<int32_t>(day));
}

void tGatherer::Requests() {
  tUplinkRequests list(platform_, UplinkRequestsFile(cfg_));
  list.Load();
  for (const tUplinkRequest& request : list.Requests()) {
    tPendingRequest item{request.Tag,
                         FormatAddress(request.Uplink),
                         request.Date,
                         DaysSince(platform_, request.Date),
                         {}};
    for (const tAddress& link : request.Links) item.Links.push_back(FormatAddress(link));
    status_.Requests.push_back(std::move(item));
  }
}

// The record at `index` of the open dupe base; false when it cannot be read.
bool ReadDupe(tFile& file, uint64_t index, tDupeRecord& rec) {
  std::string bytes(kDupeRecSize, '\0');
  size_t got = 0;
  // Records have a fixed size, so the index gives the offset. A short read counts as a failure,
  // not as a record filled up with zeros.
  return file.Seek(index * kDupeRecSize) == kErrOk &&
         file.Read(bytes.data(), bytes.size(), got) == kErrOk && got == bytes.size() &&
         DecodeDupeRecord(bytes, rec);
}

void tGatherer::Dupes() {
  tDupeStatus& dupes = status_.Dupes;
  dupes.File = cfg_.DupeFile;
  std::unique_ptr<tFile> file;
  if (platform_.Open(cfg_.DupeFile, omRead, file) != kErrOk) return;
  dupes.Present = true;
  // Integer division leaves out an incomplete record at the end, so Records - 1 below is the last
  // whole one.
  if (file->Size(dupes.Bytes) == kErrOk) dupes.Records = dupes.Bytes / kDupeRecSize;
  // Records are appended as files come, and the purge keeps their order.
  tDupeRecord rec;
  if (dupes.Records > 0 && ReadDupe(*file, 0, rec)) dupes.Oldest = FromLocal(rec.Time);
  if (dupes.Records > 0 && ReadDupe(*file, dupes.Records - 1, rec)) {
    dupes.Newest = FromLocal(rec.Time);
  }
  (void)file->Close();
}

void tGatherer::Semaphore() {
  tSemaphoreStatus& sem = status_.Semaphore;
  sem.Path = JoinPath(cfg_.FlagDir, kBusySemaphoreName);
  const std::optional<tFileInfo> info = platform_.Stat(sem.Path);
  if (!info || info->IsDir) return;
  sem.Time = info->MTime;
  std::string content;
  std::optional<uint32_t> owner;
  // A file longer than an owner line can be is not read; it counts as naming no run and is judged
  // by its age alone.
  if (info->Size <= kBusyOwnerLineMax && ReadWholeFile(platform_, sem.Path, content) == kErrOk) {
    owner = BusyOwner(platform_, content);
  }
  if (owner) {
    sem.Pid = *owner;
    sem.State = StaleBusyOwner(platform_, content) ? ssStale : ssHeld;
  } else {
    sem.State = status_.Now - sem.Time > kOwnerlessStaleSeconds ? ssStale : ssUnknown;
  }
}

void tGatherer::Attention() {
  const tBadStatus& bad = status_.Bad;
  if (bad.Tics + bad.OtherFiles != 0) {
    status_.Attention.push_back({"bad", "BAD holds " + Counted(bad.Tics, "TIC") + " and " +
                                            Counted(bad.OtherFiles, "other file")});
  }
  for (const tLinkQueue& link : status_.Links) {
    if (!link.Old) continue;
    // The division drops the part of a day: a wait of 3.5 days is shown as 3.
    status_.Attention.push_back({"queue", "the queue of " + link.Address + " has waited " +
                                              IntToStr((status_.Now - link.Oldest) / kDay) +
                                              " days (STATUSQUEUEDAYS " +
                                              IntToStr(cfg_.StatusQueueDays) + ")"});
  }
  const tSemaphoreStatus& sem = status_.Semaphore;
  // Semaphore sets Pid only when the file names a run, which tells the two stale cases apart.
  if (sem.State == ssStale) {
    status_.Attention.push_back(
        {"semaphore",
         sem.Pid != 0 ? "stale " + sem.Path + " of process " + IntToStr(sem.Pid) + ", which is gone"
                      : "stale " + sem.Path + " of no named run, older than a day"});
  }
}

}  // namespace

tNodeStatus GatherStatus(tRun& run) { return tGatherer(run).Gather(); }

std::string_view TicStateName(tTicState state) {
  // There is no default case, so a compiler can warn when an enumerator is added without a name
  // here. The empty result below is for a value outside the enumeration.
  switch (state) {
    case tsReady:
      return "ready";
    case tsLate:
      return "late";
    case tsMissing:
      return "missing";
  }
  return "";
}

std::string_view SemaphoreStateName(tSemaphoreState state) {
  switch (state) {
    case ssNone:
      return "none";
    case ssHeld:
      return "held";
    case ssStale:
      return "stale";
    case ssUnknown:
      return "unknown";
  }
  return "";
}

}  // namespace kv
