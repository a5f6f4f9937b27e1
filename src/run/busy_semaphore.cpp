#include "run/busy_semaphore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/read_config.h"
#include "platform/dos_path.h"
#include "util/busy_owner.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

// Removes the semaphore when a run of this program left it behind; true when
// it is gone. It is first renamed to a name of this run and read again, so a
// semaphore that another run has put in its place meanwhile is given back.
bool RemoveStaleBusy(tOwnedRun& run, const std::string& path) {
  tPlatform& platform = run.Platform;
  if (FileSizeOf(platform, path) > kBusyOwnerLineMax) return false;
  std::string content;
  if (ReadWholeFile(platform, path, content) != kErrOk) return false;
  std::optional<uint32_t> owner = StaleBusyOwner(platform, content);
  if (!owner) return false;
  const std::string moved = path + "." + std::to_string(platform.ProcessId());
  if (platform.Rename(path, moved) != kErrOk) return false;
  std::string movedContent;
  if (ReadWholeFile(platform, moved, movedContent) != kErrOk || movedContent != content) {
    (void)platform.Rename(moved, path);
    return false;
  }
  if (platform.Remove(moved) != kErrOk) return false;
  run.Log.Write(
      1, "Removed stale " + std::string(kBusyName) + " of process " + std::to_string(*owner));
  return true;
}

// The semaphore with its owner line, written under a name of this run and
// renamed into place by a rename that never replaces: a kill cannot leave an
// empty semaphore, which no later run could tell from a foreign one.
int16_t CreateOwnedBusy(tPlatform& platform, const std::string& path) {
  const std::string temp = path + "." + std::to_string(platform.ProcessId());
  std::unique_ptr<tFile> file;
  int16_t rc = platform.Open(temp, omCreate, file);
  if (rc == kErrOk) rc = file->Write(BusyOwnerLine(platform));
  if (file && file->Close() != kErrOk && rc == kErrOk) rc = kErrDiskWrite;
  if (rc != kErrOk) {
    // The reason reaches the log: a missing directory or a read-only one
    // must not read like a busy run.
    (void)platform.Remove(temp);
    return rc == kErrFileExists ? kErrAccessDenied : rc;
  }
  if (platform.Rename(temp, path) == kErrOk) return kErrOk;
  (void)platform.Remove(temp);
  return FileExists(platform, path) ? kErrFileExists : kErrAccessDenied;
}

// What a run killed before its rename left: "kelvane.bsy.{pid}" of a gone
// process, empty or naming that process.
void RemoveStaleBusyCopies(tOwnedRun& run) {
  tPlatform& platform = run.Platform;
  const std::string pattern = run.BusyPath() + ".*";
  for (const tDirEntry& entry : platform.FindFiles(pattern, saFiles)) {
    // The mask finds the semaphore itself too.
    if (entry.Name.size() <= kBusyName.size() + 1) continue;
    std::optional<uint32_t> pid =
        ProcessIdOf(std::string_view(entry.Name).substr(kBusyName.size() + 1));
    if (!pid || *pid == platform.ProcessId() || platform.ProcessState(*pid) == psThisProgram) {
      continue;
    }
    const std::string path = JoinPath(run.Config->FlagDir, entry.Name);
    std::string content;
    if (entry.Size > kBusyOwnerLineMax || ReadWholeFile(platform, path, content) != kErrOk) {
      continue;
    }
    if (!content.empty() && BusyOwner(platform, content) != pid) continue;
    if (platform.Remove(path) == kErrOk) run.Log.Write(2, "Removed stale " + path);
  }
}

// Lines that the sysop must see: logged at level 1, and shown on the console
// also when the log does not echo its lines there.
void ShowErrorLines(tOwnedRun& run, const std::vector<std::string>& lines) {
  const bool echoed = run.Log.EchoesToConsole(1);
  for (const std::string& line : lines) {
    if (!echoed) run.Platform.ConsoleWrite(line + "\n");
    run.Log.Write(1, line);
  }
}

// Why the semaphore at `path` could not be created, when it is not there:
// "Couldn't create ...!" and the lines that say why, so that the sysop does
// not wait for a run that does not exist. `rc` is the error of the creation.
std::vector<std::string> BusyNotCreatedLines(tOwnedRun& run, const std::string& path, int16_t rc) {
  tPlatform& platform = run.Platform;
  const std::string& dir = run.Config->FlagDir;
  const std::string quoted = Quoted(dir);
  std::string reason;
  std::string advice;
  if (!DirectoryExists(platform, dir)) {
    const bool isFile = PathExists(platform, dir);
    reason = isFile ? "the semaphore directory " + quoted + " is a file, not a directory"
                    : "the semaphore directory " + quoted + " does not exist";
    advice = run.Config->CreateDirs || isFile
                 ? "FLAGDIR in [GENERAL] names it: correct FLAGDIR or make that a directory"
                 : "FLAGDIR in [GENERAL] names it: create the directory, or set CREATEDIRS=Yes "
                   "in [GENERAL] to have it created";
  } else if (rc == kErrAccessDenied) {
    reason = "no file can be created in the semaphore directory " + quoted;
    advice = "let the run write there, or point FLAGDIR in [GENERAL] at a writable directory";
  } else {
    reason = "the file could not be written in the semaphore directory " + quoted;
    advice = "check the directory that FLAGDIR in [GENERAL] names (disk full?)";
  }
  return {"Couldn't create " + path + "!",
          "  " + ErrorWithText(rc) + ": " + reason + "; no other run holds the semaphore",
          GeneralKeyLocation(run.CfgFile, "FLAGDIR"), "  hint: " + advice};
}

}  // namespace

// Creates the semaphore in one step, so two runs started at the same moment
// cannot both take it. 0, or the exit code to end with.
int TakeBusySemaphore(tOwnedRun& run) {
  std::string path = run.BusyPath();
  const bool removeStale = run.Config->RemoveStaleBsy;
  if (removeStale) RemoveStaleBusyCopies(run);
  std::unique_ptr<tFile> file;
  auto create = [&] {
    return removeStale ? CreateOwnedBusy(run.Platform, path)
                       : run.Platform.Open(path, omCreateNew, file);
  };
  int16_t rc = create();
  if (rc == kErrFileExists && removeStale && RemoveStaleBusy(run, path)) rc = create();
  if (rc == kErrFileExists) {
    ShowErrorLines(run, {std::string(kBusyName) + " found - aborting",
                         "  hint: another run holds " + path +
                             "; if none is running, a crashed run left it: delete it"});
    return kExitBusy;
  }
  if (rc == kErrOk && file && file->Close() != kErrOk) {
    rc = kErrDiskWrite;
    // This run made it: left behind, it would stop every later run as busy.
    (void)run.Platform.Remove(path);
  }
  if (rc != kErrOk) {
    ShowErrorLines(run, BusyNotCreatedLines(run, path, rc));
    // Not 7: waiting for another run will not help.
    return kExitBusyNotCreated;
  }
  run.BusyCreated = true;
  return kExitOk;
}

std::string tOwnedRun::BusyPath() const { return JoinPath(Config->FlagDir, kBusyName); }

void ReleaseBusySemaphore(tOwnedRun& run) {
  tPlatform& platform = run.Platform;
  if (run.BusyCreated) {
    // Once more after a failure: an I/O error may pass, and a semaphore left
    // behind stops every later run until a person removes it.
    if (!DeleteFile(platform, run.BusyPath()) && !DeleteFile(platform, run.BusyPath())) {
      run.Log.Write(1, "Couldn't delete " + run.BusyPath());
      run.Log.Write(1,
                    "  hint: remove it by hand before the next run, or set REMOVESTALEBSY=Yes "
                    "in [GENERAL] to have a stale one removed");
      run.BusyLeft = true;
    }
    run.BusyCreated = false;
  }
}

}  // namespace kv
