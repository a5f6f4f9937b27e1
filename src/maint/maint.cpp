#include "maint/maint.h"
#include "maint/area_purge.h"
#include "maint/maint_common.h"
#include "maint/uplink_expiry.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/config.h"
#include "context/stats_file.h"
#include "outbound/arc_list.h"
#include "outbound/outbound.h"
#include "tic/dupe_base.h"
#include "util/address.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

enum tPtRead : uint8_t { prRecords, prNone, prError };

// The whole PTList; prNone when it cannot be opened or is empty. `whole`:
// the file holds nothing but its records.
tPtRead ReadPtList(tPlatform& platform, tLog& log, const std::string& name,
                   std::vector<tPtListRec>& records, bool& whole) {
  tRecordFile file = ReadRecordFile(platform, name);
  if (!file.Opened) return prNone;
  if (!file.ReadOk) {
    log.Write(1, "Error reading " + Quoted(name) + "!");
    return prError;
  }
  if (!file.CloseOk) log.Write(1, "Couldn't close PTList!");
  if (file.Content.empty()) return prNone;
  // An incomplete last record (an append cut short) is dropped.
  records = DecodePtListFile(file.Content);
  whole = records.size() * kPtListRecSize == file.Content.size();
  return prRecords;
}

class tPassthroughCleaner {
 public:
  explicit tPassthroughCleaner(tRun& run)
      : run_(run),
        platform_(run.Platform),
        log_(run.Log),
        cfg_(*run.Config),
        queued_(*run.Outbound) {}

  // The exit code: 0, or 255 when a signal stopped it between two files.
  [[nodiscard]] int Run();

 private:
  // Why a record keeps its file.
  enum tKeep : uint8_t { kpNothing, kpTic, kpQueued };
  // True when a signal stops the deleting before the next file.
  [[nodiscard]] bool Stopped(int64_t deleted);
  [[nodiscard]] tKeep IsNeeded(const std::string& name);
  // Whether the record keeps the file alive; kpNothing also marks it for
  // removal, unless it names no configured link.
  [[nodiscard]] tKeep RecordKeeps(size_t index, const std::string& path);
  // False when the new list could not be written.
  [[nodiscard]] bool WritePtList();
  void DeleteAll(const std::vector<std::string>& names);
  void Delete(const std::string& name);
  void ReportFiles(size_t files, size_t byTic, size_t byQueue, std::string_view why) const;
  void ReportRecords(const std::vector<std::string>& present, bool written) const;

  tRun& run_;
  int exitCode_ = kExitOk;
  tPlatform& platform_;
  tLog& log_;
  const tConfig& cfg_;
  tQueueCache queued_;
  std::vector<tPtListRec> records_;
  bool listWhole_ = false;  // the PTList holds nothing but records_
  std::vector<bool> removed_;
  std::vector<bool> unknownLink_;
  size_t unneeded_ = 0;  // files no record keeps
  size_t deleted_ = 0;
  size_t notDeleted_ = 0;                                        // the deletion failed
  std::unordered_map<std::string, std::vector<size_t>> byName_;  // upper-cased name
};

bool tPassthroughCleaner::Stopped(int64_t deleted) {
  if (!platform_.Interrupted()) return false;
  exitCode_ = StopForSignal(run_, "after deleting " + IntToStr(deleted) + " passthrough files");
  return true;
}

int tPassthroughCleaner::Run() {
  if (cfg_.Passthrough.empty()) {
    log_.Write(3, "No passthrough path set, won't delete passthrough files");
    return kExitOk;
  }
  tPtRead read = ReadPtList(platform_, log_, cfg_.PtLst, records_, listWhole_);
  std::vector<tDirEntry> files =
      platform_.FindFiles(JoinPath(cfg_.Passthrough, "*.*"), saFiles | saHidden);
  // A list that could not be read whole gives no reason to delete anything.
  if (read == prError) {
    log_.Write(2, "Kept all " + Counted(files.size(), "passthrough file") + " in " +
                      Quoted(cfg_.Passthrough) + ": the PTList could not be read");
    return kExitOk;
  }
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const tDirEntry& file : files) names.push_back(file.Name);
  if (read == prNone) {
    DeleteAll(names);
    ReportFiles(files.size(), 0, 0, "the PTList " + Quoted(cfg_.PtLst) + " lists none");
    return exitCode_;
  }
  std::stable_sort(records_.begin(), records_.end(),
                   [](const tPtListRec& a, const tPtListRec& b) { return a.Name < b.Name; });
  removed_.assign(records_.size(), false);
  unknownLink_.assign(records_.size(), false);
  for (size_t i = 0; i < records_.size(); ++i) byName_[UpperCase(records_[i].Name)].push_back(i);

  std::vector<std::string> unneeded;
  size_t byTic = 0;
  size_t byQueue = 0;
  for (const std::string& name : names) {
    switch (IsNeeded(name)) {
      case kpNothing:
        unneeded.push_back(name);
        break;
      case kpTic:
        ++byTic;
        break;
      case kpQueued:
        ++byQueue;
        break;
    }
  }
  // The list is rewritten before anything is deleted: a crash in between
  // leaves a file without records, which the next run deletes, never records
  // that outlive their file.
  const bool written = WritePtList();
  DeleteAll(unneeded);
  ReportFiles(files.size(), byTic, byQueue, "no link waits for them");
  ReportRecords(names, written);
  return exitCode_;
}

void tPassthroughCleaner::DeleteAll(const std::vector<std::string>& names) {
  unneeded_ = names.size();
  int64_t tried = 0;
  for (const std::string& name : names) {
    if (Stopped(tried++)) break;
    Delete(name);
  }
}

// What a sysop wants to know of the directory: how many files, which stay
// and why, which went.
void tPassthroughCleaner::ReportFiles(size_t files, size_t byTic, size_t byQueue,
                                      std::string_view why) const {
  std::string line = "Passthrough: " + Counted(files, "file") + " in " + Quoted(cfg_.Passthrough);
  line +=
      ", kept " + IntToStr(byTic + byQueue) +
      Reasons({{byTic, "with a TIC still in the outbound"}, {byQueue, "still queued for a link"}});
  line += ", deleted " + IntToStr(deleted_);
  if (deleted_ > 0) line += " (" + std::string(why) + ")";
  if (notDeleted_ > 0) line += ", " + IntToStr(notDeleted_) + " could not be deleted";
  const size_t left = unneeded_ - deleted_ - notDeleted_;
  if (left > 0) line += ", " + IntToStr(left) + " left for the next run (stopped)";
  log_.Write(2, line);
}

// What became of the PTList's records.
void tPassthroughCleaner::ReportRecords(const std::vector<std::string>& present,
                                        bool written) const {
  std::vector<std::string> here;
  here.reserve(present.size());
  for (const std::string& name : present) here.push_back(UpperCase(PtListName(name)));
  std::sort(here.begin(), here.end());
  size_t removed = 0;
  size_t unknown = 0;
  size_t absent = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (removed_[i]) {
      ++removed;
    } else if (unknownLink_[i]) {
      ++unknown;
    } else if (!std::binary_search(here.begin(), here.end(), UpperCase(records_[i].Name))) {
      ++absent;
    }
  }
  std::string line = "PTList " + Quoted(cfg_.PtLst) + ": " + Counted(records_.size(), "record");
  if (!written) {
    log_.Write(2, line + ", all kept: the new list could not be written");
    return;
  }
  const size_t kept = records_.size() - removed;
  line += ", removed " + IntToStr(removed);
  if (removed > 0) line += " (their file was sent)";
  line += ", kept " + IntToStr(kept) +
          Reasons({{kept - unknown - absent, "for files still waited for"},
                   {unknown, "naming no configured link"},
                   {absent, "for files not in the passthrough directory"}});
  log_.Write(2, line);
}

tPassthroughCleaner::tKeep tPassthroughCleaner::IsNeeded(const std::string& name) {
  auto it = byName_.find(UpperCase(PtListName(name)));
  if (it == byName_.end()) return kpNothing;
  const std::string path = JoinPath(cfg_.Passthrough, name);
  for (size_t index : it->second) {
    if (tKeep keep = RecordKeeps(index, path); keep != kpNothing) return keep;
  }
  return kpNothing;
}

tPassthroughCleaner::tKeep tPassthroughCleaner::RecordKeeps(size_t index, const std::string& path) {
  const std::string& waitFor = records_[index].WaitFor;
  if (!waitFor.empty() && waitFor[0] == '!') {
    std::string_view addrText = std::string_view(waitFor).substr(1);
    const tUser* link = FindUser(cfg_, ParseAddress(addrText));
    if (link == nullptr) {
      log_.Write(1, "Could not find user with address " + Quoted(addrText) + " used in PTList!");
      unknownLink_[index] = true;
      return kpNothing;  // kept in the list, but keeps nothing alive
    }
    if (!queued_.IsSent(*link, path)) return kpQueued;
  } else {
    std::optional<tFileInfo> info = platform_.Stat(waitFor);
    if (info && !info->IsDir) return kpTic;
  }
  removed_[index] = true;
  return kpNothing;
}

bool tPassthroughCleaner::WritePtList() {
  // A list that loses nothing is left as it is, not written again in
  // another order.
  if (listWhole_ && std::none_of(removed_.begin(), removed_.end(), [](bool r) { return r; })) {
    return true;
  }
  tReplacementFile file(platform_, cfg_.PtLst);
  if (!file.Create()) {
    log_.Write(1, "Could not open " + Quoted(cfg_.PtLst) + "!");
    return false;
  }
  std::string bytes;
  bytes.reserve(records_.size() * kPtListRecSize);
  for (size_t i = 0; i < records_.size(); ++i) {
    if (!removed_[i]) EncodePtList(records_[i], bytes);
  }
  file.Append(bytes);
  if (!file.Commit()) {
    log_.Write(1, "Could not close " + Quoted(cfg_.PtLst) + "!");
    return false;
  }
  return true;
}

void tPassthroughCleaner::Delete(const std::string& name) {
  const std::string path = JoinPath(cfg_.Passthrough, name);
  platform_.ConsoleWrite("deleting " + Quoted(path) + "\n");
  if (platform_.Remove(path) != kErrOk) {
    log_.Write(1, "Could not delete " + Quoted(path) + "!");
    ++notDeleted_;
    return;
  }
  ++deleted_;
  log_.Write(3, "Deleted " + Quoted(path) + ": no link waits for it");
}

// The number of whole records in the dupe base; none when there is no base.
std::optional<uint64_t> DupeRecords(tPlatform& platform, const std::string& name) {
  std::optional<tFileInfo> info = platform.Stat(name);
  if (!info || info->IsDir) return std::nullopt;
  return info->Size / kDupeRecSize;
}

// The purge, and what it looked at and did.
void PurgeDupeBase(tRun& run) {
  const tConfig& cfg = *run.Config;
  const std::optional<uint64_t> before = DupeRecords(run.Platform, cfg.DupeFile);
  if (!before) {
    run.Log.Write(2, "DupeBase " + Quoted(cfg.DupeFile) + ": not there yet, nothing to purge");
    return;
  }
  const uint32_t errors = run.Log.ErrorLines();
  PurgeDupes(run.Platform, run.Log, cfg);
  const std::string line = "DupeBase " + Quoted(cfg.DupeFile) + ": " + Counted(*before, "record");
  const std::optional<uint64_t> after = DupeRecords(run.Platform, cfg.DupeFile);
  if (run.Log.ErrorLines() != errors || !after) {
    run.Log.Write(2, line + ", all kept: the purge failed");
    return;
  }
  const std::string age = IntToStr(cfg.MaxDupeAge) + " days";
  run.Log.Write(2, line + ", kept " + IntToStr(*after) + " (younger than " + age + "), dropped " +
                       IntToStr(*before - std::min(*before, *after)) + " (older than " + age + ")");
}

// Days older than STATSDAYS go into their months, months older than
// STATSMONTHS go, so the statistics file stays small.
void FoldStatistics(tRun& run) {
  const tConfig& cfg = *run.Config;
  std::vector<tStatsRecord> records;
  if (!LoadStatsFile(run.Platform, run.Log, cfg.StatsFile, records)) return;
  const tStatsFolded folded =
      FoldStats(records, run.Platform.Now(), cfg.StatsDays, cfg.StatsMonths);
  if (folded.Days == 0 && folded.Months == 0) return;
  if (!SaveStatsFile(run.Platform, run.Log, cfg.StatsFile, records)) return;
  run.Log.Write(2, "Statistics " + Quoted(cfg.StatsFile) + ": folded " +
                       IntToStr(static_cast<int64_t>(folded.Days)) + " day records older than " +
                       IntToStr(cfg.StatsDays) + " days into months, dropped " +
                       IntToStr(static_cast<int64_t>(folded.Months)) +
                       " month records older than " + IntToStr(cfg.StatsMonths) + " months");
}

}  // namespace

int Maint(tRun& run) {
  run.Platform.ConsoleWrite("Maint\n\n");
  if (run.Options.DryRun) {
    run.Log.Write(2,
                  "Dry run: the purge of the file areas lists what it would remove; nothing "
                  "is changed, and the other steps of MAINT do not run");
    return PurgeFileAreas(run, true);
  }
  run.Outbound->PurgeSent();
  if (run.Platform.Interrupted()) return StopForSignal(run, "before the passthrough files");
  if (int rc = tPassthroughCleaner(run).Run(); rc != kExitOk) return rc;
  if (run.Platform.Interrupted()) return StopForSignal(run, "before purging the dupe base");
  PurgeDupeBase(run);
  if (run.Platform.Interrupted()) return StopForSignal(run, "before the uplink requests");
  ExpireUplinkRequests(run);
  if (!run.Config->StatsFile.empty()) FoldStatistics(run);
  if (run.Platform.Interrupted()) return StopForSignal(run, "before purging the file areas");
  return PurgeFileAreas(run, false);
}

}  // namespace kv
