#include "hatch/new_files_hatch.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/read_config.h"
#include "hatch/hatch.h"
#include "hatch/hatch_journal.h"
#include "platform/dos_path.h"
#include "tic/area_store.h"
#include "tic/auto_create.h"
#include "util/dates.h"
#include "util/strings.h"

namespace kv {
namespace {

bool KeyIs(const tConfigFile& file, std::string_view key) {
  return UpperCase(file.EntryKey()) == key;
}

// Puts the cursor on the area's AREA line in FILEAREAS; false when there is none.
bool FindAreaEntry(tConfigFile& file, std::string_view areaName) {
  const std::string wanted = UpperCase(areaName);
  file.FirstEntry("FILEAREAS");
  do {
    if (KeyIs(file, "AREA") && UpperCase(file.EntryValue()) == wanted) return true;
  } while (file.NextEntry());
  return false;
}

// Stores the new LastHatch in the configuration file among the area's lines:
// its own LASTHATCH line gets the value, or a new line goes in before the
// next AREA line (at the end of the section, before the area's last line).
// False when the area is not in the file.
bool StoreLastHatch(tRun& run, const tFileArea& area, uint32_t value) {
  tConfigFile& file = run.CfgFile;
  if (!FindAreaEntry(file, area.Area)) {
    run.Log.Write(3, "Couldn't find area " + Quoted(area.Area) + " in ConfigFile!");
    return false;
  }
  const std::string hex = HexWord(value >> 16) + HexWord(value & 0xFFFF);
  (void)file.NextEntry();
  while (!KeyIs(file, "LASTHATCH") && !KeyIs(file, "AREA")) {
    if (!file.NextEntry()) break;
  }
  if (KeyIs(file, "LASTHATCH")) {
    file.SetCurrent("LastHatch", hex);
    return true;
  }
  (void)file.PrevEntry();
  file.InsertCurrent("LastHatch", hex);
  return true;
}

// The file's last change in seconds since 1970 on the local clock, to the
// second; false when it cannot be opened.
bool ModifiedAt(tRun& run, const std::string& path, int64_t& seconds) {
  std::unique_ptr<tFile> file;
  std::optional<tFileInfo> info;
  if (run.Platform.Open(path, omRead, file) == kErrOk) info = run.Platform.Stat(path);
  if (!info) {
    run.Log.Write(1, "Couldn't open " + Quoted(path) + "!");
    return false;
  }
  if (file->Close() != kErrOk) run.Log.Write(1, "Couldn't close " + Quoted(path) + "!");
  seconds = DateTimeToUnix(run.Platform.ToLocal(info->MTime));
  return true;
}

void HatchOne(tRun& run, tHatchJournal& journal, const tFileArea& area, const tFileEntries& entries,
              const std::string& path) {
  run.Log.Write(3, "Processing " + path);
  tRunOptions& options = run.Options;
  // From us to us, so that the toss takes the TIC with LOCALPWD.
  const tAddress own = OwnAddressIn(*run.Config, area);
  options.HatchArea = area.Area;
  options.HatchFrom = own;
  options.HatchTo = own;
  options.HatchOrigin = own;
  options.HatchFile = path;
  options.HatchMove = true;
  options.HatchReplace.clear();
  options.HatchDesc = entries.Find(NamePart(path));
  (void)HatchNamed(run, journal, {}, false);
}

// Whether a killed run hatched the file already: a toss since may have put
// it back into its area, newer than the LastHatch that run did not write.
bool HatchedByKilledRun(const std::vector<tHatchStep>& done, const tFileArea& area,
                        const std::string& path) {
  for (const tHatchStep& step : done) {
    if (EqualsNoCase(step.Area, area.Area) && EqualsNoCase(step.Source, path)) return true;
  }
  return false;
}

// Hatches the files of the area's directory changed after `lastHatch`;
// "files.bbs", "files.lng" and their kin stay. False when a signal stopped it
// before one of them; `hatched` counts the files hatched in this run.
bool HatchNewFiles(tRun& run, tHatchJournal& journal, const std::vector<tHatchStep>& done,
                   const tFileArea& area, int64_t lastHatch, int64_t& hatched) {
  // Without a directory the search would run in the current directory and
  // move the files found there away.
  if (area.Path.empty()) {
    run.Log.Write(2, "No path set for area " + Quoted(area.Area) + ", won't hatch new files");
    return true;
  }
  tPlatform& platform = run.Platform;
  std::vector<tDirEntry> found = platform.FindFiles(JoinPath(area.Path, "*.*"), saFiles | saHidden);
  // Read once: a hatch moves files out, and leaves the list as it is.
  const tFileEntries entries(platform, run.Log, area.Path, run.Config->LDescChar);
  for (const tDirEntry& entry : found) {
    if (StartsWithNoCase(entry.Name, "FILES.")) continue;
    const std::string path = JoinPath(area.Path, entry.Name);
    int64_t modified = 0;
    if (!ModifiedAt(run, path, modified) || modified <= lastHatch) continue;
    if (HatchedByKilledRun(done, area, path)) {
      run.Log.Write(2, Quoted(path) + " was hatched by a killed run: not hatched again");
      continue;
    }
    if (run.Platform.Interrupted()) return false;
    HatchOne(run, journal, area, entries, path);
    ++hatched;
  }
  return true;
}

// The areas' LastHatch goes into the configuration before the journal goes:
// until then a kill leaves the journal, which tells the next run which
// files this one hatched.
int EndRun(tRun& run, tHatchJournal& journal, int exitCode) {
  WriteBackConfig(run);
  journal.Finish();
  return exitCode;
}

}  // namespace

int NewFilesHatch(tRun& run) {
  run.Log.Write(3, "NewFilesHatch");
  tHatchJournal journal(run);
  const std::vector<tHatchStep> done = TakeUpKilledHatches(run, journal);
  int64_t hatched = 0;
  for (tFileArea& area : run.Config->FileAreas) {
    if ((area.Flags & kAreaNewFilesHatch) == 0) continue;
    // A template is no area the toss could take files for; its flag is
    // meant for the areas made from it.
    if (IsAutoCreateTemplate(area.Area)) {
      run.Log.Write(4,
                    "Template " + Quoted(area.Area) +
                        " hatches nothing: its NEWFILESHATCH flag is for the areas made from it");
      continue;
    }
    const uint32_t lastHatch = area.LastHatch;
    const auto now = static_cast<uint32_t>(DateTimeToUnix(GetDateTime(run.Platform)));
    const bool stored = StoreLastHatch(run, area, now);
    if (stored) area.LastHatch = now;
    if (!HatchNewFiles(run, journal, done, area, lastHatch, hatched)) {
      // The files hatched so far have left the directory; the old time lets
      // the next run find the others.
      if (stored && StoreLastHatch(run, area, lastHatch)) area.LastHatch = lastHatch;
      return EndRun(run, journal,
                    StopForSignal(run, "after " + IntToStr(hatched) + " hatched files"));
    }
  }
  return EndRun(run, journal, kExitOk);
}

}  // namespace kv
