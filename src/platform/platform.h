// The host layer: the one interface through which the system reaches files,
// directories, the clock, the environment, processes, locks and the console.
//
// Every path given to these operations is a path as the system writes it: DOS
// style (drive letter, backslashes) or POSIX style. The host implementation
// maps it at the moment of access (see dos_path.h) and resolves names without
// regard to letter case.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace kv {

// A local date and time, of the clock or of a file.
struct tDateTime {
  uint16_t Year = 0;
  uint16_t Month = 0;      // 1-12
  uint16_t Day = 0;        // 1-31
  uint16_t DayOfWeek = 0;  // 0 = Sunday; only from the clock
  uint16_t Hour = 0;
  uint16_t Min = 0;
  uint16_t Sec = 0;
  uint16_t Sec100 = 0;  // hundredths; only from the clock
};

enum tOpenMode : uint8_t {
  omRead,          // existing regular file, read only; a FIFO, socket or
                   // device is refused (kErrAccessDenied), never waited for
  omReadWrite,     // existing file, read and write
  omCreate,        // create or truncate, read and write
  omCreateNew,     // create only if absent (kErrFileExists otherwise)
  omOpenOrCreate,  // read and write, created when absent, never truncated
  omAppend,        // as omOpenOrCreate, and every write goes to the end of
                   // the file as it is then, after what others wrote
};

// An open file. Closed by Close() or by the destructor. All sharing is
// deny-none, as on the host.
class tFile {
 public:
  virtual ~tFile() = default;
  // Reads up to len bytes; got < len only at the end of the file.
  [[nodiscard]] virtual int16_t Read(char* buf, size_t len, size_t& got) = 0;
  [[nodiscard]] virtual int16_t Write(std::string_view data) = 0;
  [[nodiscard]] virtual int16_t Seek(uint64_t pos) = 0;
  [[nodiscard]] virtual int16_t SeekEnd() = 0;
  [[nodiscard]] virtual uint64_t Tell() const = 0;
  [[nodiscard]] virtual int16_t Size(uint64_t& size) = 0;
  // Cuts the file at the current position.
  [[nodiscard]] virtual int16_t Truncate() = 0;
  // Non-blocking byte-range locks; kErrLockViolation when another open file
  // holds an overlapping lock. Locks belong to this open file, not to the
  // process, so two tFile objects on one file exclude each other.
  [[nodiscard]] virtual int16_t Lock(uint64_t offset, uint64_t length) = 0;
  [[nodiscard]] virtual int16_t Unlock(uint64_t offset, uint64_t length) = 0;
  // Makes written data durable (used before a file replaces another).
  [[nodiscard]] virtual int16_t Sync() = 0;
  [[nodiscard]] virtual int16_t Close() = 0;
};

struct tFileInfo {
  bool IsDir = false;
  uint64_t Size = 0;
  int64_t MTime = 0;  // seconds since 1970 UTC (host time)
  // The file system it lies on: two paths of one Device can be renamed into
  // each other; 0 where the host does not tell.
  uint64_t Device = 0;
};

// What a directory entry is in itself: a symbolic link is not followed.
enum tEntryKind : uint8_t {
  ekFile,   // a regular file
  ekDir,    // a directory
  ekLink,   // a symbolic link, whatever it points to (or nothing)
  ekOther,  // a FIFO, socket or device
};

struct tDirEntry {
  std::string Name;          // name only, as stored on the host
  bool IsDir = false;        // of what the entry leads to (a link is followed)
  uint64_t Size = 0;         // likewise; 0 for a link that leads nowhere
  int64_t MTime = 0;         // seconds since 1970 UTC (host time)
  tEntryKind Kind = ekFile;  // of the entry itself
  // The names the entry has on its file system (hard links), itself counted;
  // 1 where a search asked only for kinds (saKindOnly).
  uint64_t HardLinks = 1;
};

// Attribute selection of a directory search.
enum tSearchAttr : uint8_t {
  saFiles = 1,
  saDirs = 2,
  saHidden = 4,    // names beginning with a dot
  saKindOnly = 8,  // only names and kinds are wanted: Size and MTime may stay 0
};

// How long a command may run, and what else may stop it.
struct tCommandBounds {
  uint32_t TimeoutSeconds = 0;  // 0: no bound
  // Asked every few milliseconds while the command runs; false stops it.
  std::function<bool()> KeepGoing;
};
// RunCommand's results for a command that was stopped: it ran past its
// time, or KeepGoing said no.
constexpr int kCommandTimedOut = -2;
constexpr int kCommandStopped = -3;

enum tProcessState : uint8_t {
  psGone,          // no process of that id
  psOtherProgram,  // alive, but running another program
  psThisProgram,   // alive and running this program, or not to be told apart
};

class tPlatform {
 public:
  virtual ~tPlatform() = default;

  // Files.
  [[nodiscard]] virtual int16_t Open(std::string_view path, tOpenMode mode,
                                     std::unique_ptr<tFile>& file) = 0;
  [[nodiscard]] virtual std::optional<tFileInfo> Stat(std::string_view path) = 0;
  // Opens the entry for reading as its directory holds it: a symbolic link
  // is not followed. `entry` receives its name as stored, its kind, and the
  // size and time of a regular file. Only a regular file is opened; for any
  // other kind the result is kErrAccessDenied and `entry` tells the kind.
  // The kind is that of the very file that is opened, so nothing can be put
  // in its place between the check and the reading.
  [[nodiscard]] virtual int16_t OpenEntry(std::string_view path, std::unique_ptr<tFile>& file,
                                          tDirEntry& entry) = 0;
  [[nodiscard]] virtual int16_t Remove(std::string_view path) = 0;
  // Renames like DOS: refuses (kErrAccessDenied) when the target exists;
  // kErrNotSameDevice across file systems.
  [[nodiscard]] virtual int16_t Rename(std::string_view from, std::string_view to) = 0;
  // Atomically puts `from` in place of `to`, replacing it when it exists.
  [[nodiscard]] virtual int16_t Replace(std::string_view from, std::string_view to) = 0;
  [[nodiscard]] virtual int16_t MakeDir(std::string_view path) = 0;
  [[nodiscard]] virtual int16_t RemoveDir(std::string_view path) = 0;
  [[nodiscard]] virtual int16_t SetFileTime(std::string_view path, int64_t mtime) = 0;
  // Entries of the directory part of `pattern` whose names match its last
  // component as a DOS mask, in directory order. A symbolic link that leads
  // nowhere is an entry too (Kind ekLink, not a directory).
  [[nodiscard]] virtual std::vector<tDirEntry> FindFiles(std::string_view pattern,
                                                         uint8_t attrs) = 0;
  // The same into `found`, with the code of a directory that could not be
  // listed (no permission, an I/O error), which FindFiles gives as empty. A
  // missing directory is none of these: it holds nothing.
  [[nodiscard]] virtual int16_t FindFilesCode(std::string_view pattern, uint8_t attrs,
                                              std::vector<tDirEntry>& found) {
    found = FindFiles(pattern, attrs);
    return 0;
  }
  // Creates a new empty file with a unique name in dir; `path` receives its
  // path, joined in the style of dir.
  [[nodiscard]] virtual int16_t CreateUnique(std::string_view dir, std::string& path) = 0;
  // Gives `path` the permission bits, owner and group of `model`, so that a
  // file written in place of another keeps who may read it. kErrFileNotFound
  // when `model` does not exist; an owner or group that the host does not let
  // this process give is no failure as long as the permission bits are kept.
  [[nodiscard]] virtual int16_t CopyAccess(std::string_view model, std::string_view path) = 0;
  // Creates the new file `path` (kErrFileExists when it is there), open for
  // reading and writing, with the permission bits of `model` from its first
  // moment, so that a file written to take the place of another is never more
  // open than that one; with the bits new files get when `model` does not
  // exist. Owner and group are given afterwards (CopyAccess).
  [[nodiscard]] virtual int16_t CreateNewLike(std::string_view path, std::string_view model,
                                              std::unique_ptr<tFile>& file) = 0;
  // Copies what is left to read of `from` into `to`, each from the position
  // it stands at, as Read and Write in turn would; 0, or the code of the step
  // that failed, when part of the content may have been written. The host
  // copies inside the kernel where it can, without the bytes passing
  // through the process.
  [[nodiscard]] virtual int16_t CopyContent(tFile& from, tFile& to);
  // Where a symbolic link leads: when the last name of `path` is a link (or
  // the first of a chain of them), the path of the entry the chain ends at,
  // in the host's form, whether that exists or not; otherwise `path` as
  // given. A file written to take the place of a linked one replaces that
  // entry, in its own directory, so that the link stays a link.
  [[nodiscard]] virtual std::string FinalPath(std::string_view path) = 0;
  // The host path that a system path maps to, for texts handed to other
  // programs (command lines).
  [[nodiscard]] virtual std::string HostPath(std::string_view path) = 0;
  // Makes durable, against a power cut that loses the disk's cache, what
  // this process changed through this interface since the last call: the
  // files written and the entries made, renamed or removed. One sync of each
  // file system changed; 0, or the code of the first that failed.
  [[nodiscard]] virtual int16_t SyncChanges() { return kErrOk; }

  // Processes: runs the command line through the command interpreter and
  // waits, within the bounds; the exit code, -1 when it could not be
  // started, kCommandTimedOut or kCommandStopped when it was stopped. The
  // command gets no standard input (it reads end of file at once) and runs
  // in a process group of its own, which is what a stop ends: the
  // interpreter and everything it started.
  [[nodiscard]] virtual int RunCommand(std::string_view cmdLine, const tCommandBounds& bounds) = 0;
  [[nodiscard]] int RunCommand(std::string_view cmdLine) { return RunCommand(cmdLine, {}); }

  // This process and this host, as a run names itself in the files it
  // leaves for later runs.
  [[nodiscard]] virtual uint32_t ProcessId() = 0;
  [[nodiscard]] virtual std::string HostName() = 0;
  // What runs as process `pid` on this host: nothing, another program, or
  // this program (also when the host cannot tell which program it is).
  [[nodiscard]] virtual tProcessState ProcessState(uint32_t pid) = 0;

  // Clock.
  [[nodiscard]] virtual tDateTime Now() = 0;
  [[nodiscard]] virtual int64_t UnixNow() = 0;  // seconds since 1970 UTC
  [[nodiscard]] virtual tDateTime ToLocal(int64_t unixTime) = 0;
  [[nodiscard]] virtual int64_t FromLocal(const tDateTime& local) = 0;
  virtual void SleepMs(uint32_t ms) = 0;

  // Environment.
  [[nodiscard]] virtual std::optional<std::string> GetEnv(std::string_view name) = 0;

  // Pseudo-random numbers, seeded once per run.
  virtual void SeedRandom(uint32_t seed) = 0;
  [[nodiscard]] virtual uint32_t Random(uint32_t range) = 0;  // 0 .. range-1

  // Free memory in bytes, for the "MemAvail" lines.
  [[nodiscard]] virtual uint64_t MemAvail() = 0;

  // The signal that asked the run to stop ("SIGINT", "SIGTERM" or "SIGHUP"),
  // empty while none has come. Commands look at it between two units of work
  // and end early; nothing else reacts to the signal.
  [[nodiscard]] virtual std::string_view Interruption() = 0;
  [[nodiscard]] bool Interrupted() { return !Interruption().empty(); }

  // Console.
  virtual void ConsoleWrite(std::string_view text) = 0;
  // One line of standard input without its line end; empty at end of input.
  virtual std::string ConsoleReadLine() = 0;
};

}  // namespace kv
