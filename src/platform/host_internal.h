// Pieces of the POSIX host shared by its source files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kv {

// What an operation was doing when errno was set; decides the few codes that
// differ between reading and writing.
enum tIoKind : uint8_t { ikOther, ikRead, ikWrite };

// The one translation of errno into a DOS code. hostPath, when given, lets a
// missing file (2) be told from a missing directory on the way (3).
[[nodiscard]] int16_t DosErrorFromErrno(int err, tIoKind kind = ikOther,
                                        const std::string& hostPath = {});

// The system path mapped to the host (drive letters, separators) and resolved
// without regard to letter case. Components that exist in no case keep the
// case written.
// `absent` as for ResolveMappedPath.
[[nodiscard]] std::string ResolveHostPath(std::string_view path, bool* absent = nullptr);

// The system path mapped to the host, without letter-case resolution.
[[nodiscard]] std::string MapHostPath(std::string_view path);

// Resolves an already mapped host path without regard to letter case.
// `absent`, when given, tells whether a kept listing knows the last name to
// be missing in every letter case (then it need not be looked for).
[[nodiscard]] std::string ResolveMappedPath(std::string_view mapped, bool* absent = nullptr);

// The name under which dir holds `name` in another letter case (the first
// such entry in directory order); none when it holds the name as written, or
// in no case. `dirMissing`, when given, tells whether dir itself does not
// exist.
[[nodiscard]] std::optional<std::string> FindIgnoringCase(std::string_view dir,
                                                          std::string_view name,
                                                          bool* dirMissing = nullptr,
                                                          bool* absent = nullptr);

// Tells the case-insensitive lookup that the system itself has just made an
// entry at hostPath, so that large directories need not be read again.
void NoteEntryAdded(const std::string& hostPath);
// The same for an entry that the system itself has just removed or renamed away.
void NoteEntryRemoved(const std::string& hostPath);
// Notes that the entry at hostPath was made, written, renamed or removed, so
// that the next SyncChanges syncs its file system.
void NoteChanged(std::string_view hostPath);
// The same for a change in the directory hostDir itself.
void NoteChangedDir(std::string_view hostDir);
// Counts the syncs: an open file notes its directory once per count.
[[nodiscard]] uint64_t SyncGeneration();
// Syncs each file system changed since the last call; 0 or the DOS code of
// the first that failed.
[[nodiscard]] int16_t SyncChangedFileSystems();
// Whether a resolved directory is `path` or lies below it.
[[nodiscard]] bool ResolvedPrefix(const std::string& path);
// Drops every kept directory listing.
void ForgetDirectories();
// Drops the resolved directories and the kept listings, after a directory
// went away.
void ForgetResolvedDirectories();

// Opens a host path; 0 or the DOS code. A file it creates gets `perms`
// (less the umask).
[[nodiscard]] int16_t OpenHostFile(std::string hostPath, tOpenMode mode,
                                   std::unique_ptr<tFile>& file, unsigned perms = 0666);

// Opens a host path for reading without following a last symbolic link; see
// tPlatform::OpenEntry.
[[nodiscard]] int16_t OpenHostEntry(const std::string& hostPath, std::unique_ptr<tFile>& file,
                                    tDirEntry& entry);

// The descriptor of a file this host opened, -1 for any other tFile (one
// that wraps a host file included) and, when `forWriting`, for a file open
// only for reading.
[[nodiscard]] int HostDescriptor(tFile& file, bool forWriting);

class tHostPlatform : public tPlatform {
 public:
  tHostPlatform();

  int16_t Open(std::string_view path, tOpenMode mode, std::unique_ptr<tFile>& file) override;
  std::optional<tFileInfo> Stat(std::string_view path) override;
  int16_t OpenEntry(std::string_view path, std::unique_ptr<tFile>& file, tDirEntry& entry) override;
  int16_t Remove(std::string_view path) override;
  int16_t Rename(std::string_view from, std::string_view to) override;
  int16_t Replace(std::string_view from, std::string_view to) override;
  int16_t MakeDir(std::string_view path) override;
  int16_t RemoveDir(std::string_view path) override;
  int16_t SetFileTime(std::string_view path, int64_t mtime) override;
  std::vector<tDirEntry> FindFiles(std::string_view pattern, uint8_t attrs) override;
  int16_t FindFilesCode(std::string_view pattern, uint8_t attrs,
                        std::vector<tDirEntry>& found) override;
  int16_t CreateUnique(std::string_view dir, std::string& path) override;
  int16_t CopyAccess(std::string_view model, std::string_view path) override;
  int16_t CreateNewLike(std::string_view path, std::string_view model,
                        std::unique_ptr<tFile>& file) override;
  int16_t CopyContent(tFile& from, tFile& to) override;
  std::string FinalPath(std::string_view path) override;
  std::string HostPath(std::string_view path) override;
  int16_t SyncChanges() override;

  using tPlatform::RunCommand;
  int RunCommand(std::string_view cmdLine, const tCommandBounds& bounds) override;
  uint32_t ProcessId() override;
  std::string HostName() override;
  tProcessState ProcessState(uint32_t pid) override;

  tDateTime Now() override;
  int64_t UnixNow() override;
  tDateTime ToLocal(int64_t unixTime) override;
  int64_t FromLocal(const tDateTime& local) override;
  void SleepMs(uint32_t ms) override;

  std::optional<std::string> GetEnv(std::string_view name) override;

  void SeedRandom(uint32_t seed) override;
  uint32_t Random(uint32_t range) override;

  uint64_t MemAvail() override;

  std::string_view Interruption() override;

  void ConsoleWrite(std::string_view text) override;
  std::string ConsoleReadLine() override;

 private:
  std::mt19937 random_;
  // Unique names come from their own generator so that they do not disturb
  // the seeded sequence of Random().
  std::mt19937 uniqueNames_;
  bool consoleIsTerminal_ = false;
  // The local time of the last second Now() was asked in.
  tDateTime now_;
  int64_t nowSecond_ = 0;
  bool nowKnown_ = false;
};

}  // namespace kv
