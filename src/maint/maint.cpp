#include "maint/maint.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "config/config.h"
#include "outbound/arc_list.h"
#include "outbound/outbound.h"
#include "tic/dupe_base.h"
#include "util/address.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

// Answers whether a file is still queued for a link. The outbound is read
// once per link: asking it for every PTList record would read its queue again
// for each of thousands of passthrough files. The mailer only ever takes
// entries away while we run, so an answer from the start of the run errs on
// keeping a file.
class tQueueCache {
 public:
  explicit tQueueCache(tOutbound& outbound) : outbound_(outbound) {}

  [[nodiscard]] bool IsSent(const tUser& link, std::string_view path) {
    auto it = queued_.find(&link);
    if (it == queued_.end()) it = queued_.emplace(&link, outbound_.QueuedFiles(link)).first;
    return !it->second.Holds(path);
  }

 private:
  tOutbound& outbound_;
  std::unordered_map<const tUser*, tQueuedFiles> queued_;
};

enum tPtRead : uint8_t { prRecords, prNone, prError };

// The whole PTList; prNone when it cannot be opened or is empty.
tPtRead ReadPtList(tPlatform& platform, tLog& log, const std::string& name,
                   std::vector<tPtListRec>& records) {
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
  // True when a signal stops the deleting before the next file.
  [[nodiscard]] bool Stopped(int64_t deleted);
  [[nodiscard]] bool IsNeeded(const std::string& name);
  // Whether the record keeps the file alive; false also marks it for removal.
  [[nodiscard]] bool RecordKeeps(size_t index, const std::string& path);
  void WritePtList();
  void Delete(const std::string& name);

  tRun& run_;
  int exitCode_ = kExitOk;
  tPlatform& platform_;
  tLog& log_;
  const tConfig& cfg_;
  tQueueCache queued_;
  std::vector<tPtListRec> records_;
  std::vector<bool> removed_;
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
  tPtRead read = ReadPtList(platform_, log_, cfg_.PtLst, records_);
  // A list that could not be read whole gives no reason to delete anything.
  if (read == prError) return kExitOk;
  std::vector<tDirEntry> files =
      platform_.FindFiles(JoinPath(cfg_.Passthrough, "*.*"), saFiles | saHidden);
  int64_t deleted = 0;
  if (read == prNone) {
    for (const tDirEntry& file : files) {
      if (Stopped(deleted++)) break;
      Delete(file.Name);
    }
    return exitCode_;
  }
  std::stable_sort(records_.begin(), records_.end(),
                   [](const tPtListRec& a, const tPtListRec& b) { return a.Name < b.Name; });
  removed_.assign(records_.size(), false);
  for (size_t i = 0; i < records_.size(); ++i) byName_[UpperCase(records_[i].Name)].push_back(i);

  std::vector<std::string> unneeded;
  for (const tDirEntry& file : files) {
    if (!IsNeeded(file.Name)) unneeded.push_back(file.Name);
  }
  // The list is rewritten before anything is deleted: a crash in between
  // leaves a file without records, which the next run deletes, never records
  // that outlive their file.
  WritePtList();
  for (const std::string& name : unneeded) {
    if (Stopped(deleted++)) break;
    Delete(name);
  }
  return exitCode_;
}

bool tPassthroughCleaner::IsNeeded(const std::string& name) {
  auto it = byName_.find(UpperCase(PtListName(name)));
  if (it == byName_.end()) return false;
  const std::string path = JoinPath(cfg_.Passthrough, name);
  for (size_t index : it->second) {
    if (RecordKeeps(index, path)) return true;
  }
  return false;
}

bool tPassthroughCleaner::RecordKeeps(size_t index, const std::string& path) {
  const std::string& waitFor = records_[index].WaitFor;
  if (!waitFor.empty() && waitFor[0] == '!') {
    std::string_view addrText = std::string_view(waitFor).substr(1);
    const tUser* link = FindUser(cfg_, ParseAddress(addrText));
    if (link == nullptr) {
      log_.Write(1, "Could not find user with address " + Quoted(addrText) + " used in PTList!");
      return false;  // kept in the list, but keeps nothing alive
    }
    if (!queued_.IsSent(*link, path)) return true;
  } else {
    std::optional<tFileInfo> info = platform_.Stat(waitFor);
    if (info && !info->IsDir) return true;
  }
  removed_[index] = true;
  return false;
}

void tPassthroughCleaner::WritePtList() {
  tReplacementFile file(platform_, cfg_.PtLst);
  if (!file.Create()) {
    log_.Write(1, "Could not open " + Quoted(cfg_.PtLst) + "!");
    return;
  }
  std::string bytes;
  bytes.reserve(records_.size() * kPtListRecSize);
  for (size_t i = 0; i < records_.size(); ++i) {
    if (!removed_[i]) EncodePtList(records_[i], bytes);
  }
  file.Append(bytes);
  if (!file.Commit()) log_.Write(1, "Could not close " + Quoted(cfg_.PtLst) + "!");
}

void tPassthroughCleaner::Delete(const std::string& name) {
  const std::string path = JoinPath(cfg_.Passthrough, name);
  platform_.ConsoleWrite("deleting " + Quoted(path) + "\n");
  if (platform_.Remove(path) != kErrOk) {
    log_.Write(1, "Could not delete " + Quoted(path) + "!");
    return;
  }
  log_.Write(3, "Deleted " + Quoted(path) + ": no link waits for it");
}

}  // namespace

int Maint(tRun& run) {
  run.Platform.ConsoleWrite("Maint\n\n");
  run.Outbound->PurgeSent();
  if (run.Platform.Interrupted()) return StopForSignal(run, "before the passthrough files");
  if (int rc = tPassthroughCleaner(run).Run(); rc != kExitOk) return rc;
  if (run.Platform.Interrupted()) return StopForSignal(run, "before purging the dupe base");
  PurgeDupes(run.Platform, run.Log, *run.Config);
  return kExitOk;
}

}  // namespace kv
