#include "maint/area_purge.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "maint/maint_common.h"
#include "tic/area_store.h"
#include "tic/toss_journal.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// The bound a file passes; the first one that it passes counts.
enum tBound : uint8_t { pbDays, pbFiles, pbBytes };

struct tOverBound {
  std::string Name;
  tBound Bound = pbDays;
};

// The files of the directory the purge may take: regular files, not the
// area's lists, not hidden ones (a toss's copy on its way in has a name
// beginning with a dot).
std::vector<tDirEntry> PurgeableFiles(std::vector<tDirEntry> entries) {
  std::erase_if(entries, [](const tDirEntry& e) {
    return e.IsDir || e.Kind != ekFile || e.Name.empty() || e.Name.front() == '.' ||
           IsAreaListName(e.Name);
  });
  // Oldest first; files of one second by name, so every run takes the same.
  std::sort(entries.begin(), entries.end(), [](const tDirEntry& a, const tDirEntry& b) {
    return a.MTime != b.MTime ? a.MTime < b.MTime : a.Name < b.Name;
  });
  return entries;
}

// The oldest files that the area's bounds let go: every file older than
// its days, then the oldest while more files or bytes are left than it
// keeps. A file still queued stays, but counts as gone: the bounds never
// take a younger file in its place.
std::vector<tOverBound> OverBounds(const std::vector<tDirEntry>& files, const tFileArea& area,
                                   int64_t now) {
  uint64_t bytes = 0;
  for (const tDirEntry& file : files) bytes += file.Size;
  const int64_t oldest = now - static_cast<int64_t>(area.PurgeDays) * kSecondsPerDay;
  std::vector<tOverBound> over;
  for (size_t i = 0; i < files.size(); ++i) {
    tBound bound = pbDays;
    if (area.PurgeDays != 0 && files[i].MTime < oldest) {
      bound = pbDays;
    } else if (area.PurgeFiles != 0 && files.size() - i > area.PurgeFiles) {
      bound = pbFiles;
    } else if (area.PurgeBytes != 0 && bytes > area.PurgeBytes) {
      bound = pbBytes;
    } else {
      break;  // the younger files are within every bound
    }
    bytes -= files[i].Size;
    over.push_back({files[i].Name, bound});
  }
  return over;
}

class tAreaPurger {
 public:
  tAreaPurger(tRun& run, bool dryRun)
      : run_(run),
        platform_(run.Platform),
        log_(run.Log),
        cfg_(*run.Config),
        dryRun_(dryRun),
        queued_(*run.Outbound, dryRun),
        store_(run.Platform, run.Log, *run.Config) {}

  [[nodiscard]] int Run();

 private:
  // `lists`: the directory is the area's own, with its "files.bbs".
  void Purge(const tFileArea& area, const std::string& dir, bool lists, std::string_view what);
  [[nodiscard]] bool StillQueued(const std::string& path);
  [[nodiscard]] std::string Why(const tFileArea& area, tBound bound) const;

  tRun& run_;
  tPlatform& platform_;
  tLog& log_;
  const tConfig& cfg_;
  bool dryRun_;
  tQueueCache queued_;
  tAreaStore store_;
  bool stopped_ = false;
};

std::string tAreaPurger::Why(const tFileArea& area, tBound bound) const {
  switch (bound) {
    case pbDays:
      return "older than " + IntToStr(area.PurgeDays) + " days (PURGEDAYS)";
    case pbFiles:
      return "beyond the newest " + IntToStr(area.PurgeFiles) + " files (PURGEFILES)";
    case pbBytes:
      break;
  }
  return "beyond " + IntToStr(static_cast<int64_t>(area.PurgeBytes >> 20)) + " MB (PURGEMB)";
}

bool tAreaPurger::StillQueued(const std::string& path) {
  return std::any_of(cfg_.Users.begin(), cfg_.Users.end(),
                     [&](const tUser& link) { return !queued_.IsSent(link, path); });
}

int tAreaPurger::Run() {
  // The next toss still forwards and announces files a killed one placed:
  // none of them may go before.
  const std::string journal = cfg_.HomeDir + kJournalName;
  const bool purging =
      std::any_of(cfg_.FileAreas.begin(), cfg_.FileAreas.end(), [](const tFileArea& area) {
        return area.PurgeDays != 0 || area.PurgeFiles != 0 || area.PurgeBytes != 0;
      });
  if (purging && FileExists(platform_, journal)) {
    log_.Write(2, "File areas not purged: the toss journal " + Quoted(journal) +
                      " holds the work of an interrupted toss, which the next TOSS finishes");
    return kExitOk;
  }
  for (const tFileArea& area : cfg_.FileAreas) {
    if (area.PurgeDays == 0 && area.PurgeFiles == 0 && area.PurgeBytes == 0) continue;
    if (!area.Path.empty() && (area.Flags & kAreaPassthrough) == 0) {
      Purge(area, area.Path, true, "Area " + area.Area);
    }
    if (!stopped_ && !area.ArchiveDir.empty()) {
      Purge(area, area.ArchiveDir, false, "Archive of " + area.Area);
    }
    if (stopped_) return StopForSignal(run_, "while purging " + area.Area);
  }
  return kExitOk;
}

void tAreaPurger::Purge(const tFileArea& area, const std::string& dir, bool lists,
                        std::string_view what) {
  std::vector<tDirEntry> entries;
  if (int16_t rc = platform_.FindFilesCode(JoinPath(dir, "*.*"), saFiles, entries); rc != kErrOk) {
    log_.Write(1, std::string(what) + " " + Quoted(dir) + ": could not be listed (Error " +
                      IntToStr(rc) + "), nothing purged");
    return;
  }
  const std::vector<tDirEntry> files = PurgeableFiles(std::move(entries));
  const std::vector<tOverBound> over = OverBounds(files, area, platform_.UnixNow());
  std::vector<tOverBound> going;
  size_t waited = 0;
  for (const tOverBound& file : over) {
    const std::string path = JoinPath(dir, file.Name);
    if (StillQueued(path)) {
      ++waited;
      log_.Write(3, "Kept " + Quoted(path) + ": still queued for a link");
      continue;
    }
    going.push_back(file);
  }
  std::string line = std::string(what) + " " + Quoted(dir) + ": " + Counted(files.size(), "file");
  const auto bounds = [&](const std::vector<tOverBound>& list) {
    size_t counts[3] = {0, 0, 0};
    for (const tOverBound& file : list) ++counts[file.Bound];
    return Reasons({{counts[pbDays], "older than " + IntToStr(area.PurgeDays) + " days"},
                    {counts[pbFiles], "beyond " + Counted(area.PurgeFiles, "file")},
                    {counts[pbBytes],
                     "beyond " + IntToStr(static_cast<int64_t>(area.PurgeBytes >> 20)) + " MB"}});
  };
  const std::string keptLine =
      waited > 0 ? ", kept " + IntToStr(static_cast<int64_t>(waited)) + " still queued for a link"
                 : "";
  if (dryRun_) {
    for (const tOverBound& file : going) {
      const std::string path = JoinPath(dir, file.Name);
      platform_.ConsoleWrite("would purge " + Quoted(path) + "\n");
      log_.Write(2, "Would purge " + Quoted(path) + ": " + Why(area, file.Bound));
    }
    log_.Write(2, line + ", would purge " + IntToStr(static_cast<int64_t>(going.size())) +
                      bounds(going) + keptLine + " (dry run)");
    return;
  }
  if (going.empty()) {
    log_.Write(2, line + ", purged 0" + keptLine);
    return;
  }
  // The entries go first: a kill before the files leaves files without
  // entries, which the next run takes, never entries of missing files.
  if (lists) {
    std::vector<std::string> names;
    names.reserve(going.size());
    for (const tOverBound& file : going) names.push_back(file.Name);
    if (store_.DropFileEntries(dir, names) != kErrOk) {
      log_.Write(2, line + ", purged 0: its files.bbs could not be rewritten");
      return;
    }
  }
  std::vector<tOverBound> purged;
  size_t failed = 0;
  for (const tOverBound& file : going) {
    if (platform_.Interrupted()) {
      stopped_ = true;
      break;
    }
    const std::string path = JoinPath(dir, file.Name);
    platform_.ConsoleWrite("purging " + Quoted(path) + "\n");
    if (platform_.Remove(path) != kErrOk) {
      log_.Write(1, "Could not delete " + Quoted(path) + "!");
      ++failed;
      continue;
    }
    log_.Write(3, "Purged " + Quoted(path) + ": " + Why(area, file.Bound));
    purged.push_back(file);
  }
  line += ", purged " + IntToStr(static_cast<int64_t>(purged.size())) + bounds(purged) + keptLine;
  if (failed > 0) line += ", " + IntToStr(static_cast<int64_t>(failed)) + " could not be deleted";
  const size_t left = going.size() - purged.size() - failed;
  if (left > 0) line += ", " + IntToStr(static_cast<int64_t>(left)) + " left for the next run";
  log_.Write(2, line);
}

}  // namespace

int PurgeFileAreas(tRun& run, bool dryRun) { return tAreaPurger(run, dryRun).Run(); }

}  // namespace kv
