// An in-memory host for tests: a directory tree with case-insensitive names
// and DOS masks, byte-range locks per open file, a settable clock, an
// environment, seeded random numbers, a captured console and a command
// interpreter that records command lines.
//
// System paths are mapped as on the host (drive letters through KV_DRIVE_X of
// this object's environment, "/" otherwise); relative paths start at the
// current directory, "/" unless set. Local time is UTC here.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kv {

struct tMemNode;

class tMemPlatform : public tPlatform {
 public:
  // Runs in place of a command; may create the files the command would make.
  // Returns the exit code.
  using tCommandHandler = std::function<int(std::string_view cmd, tMemPlatform&)>;

  tMemPlatform();
  ~tMemPlatform() override;
  tMemPlatform(const tMemPlatform&) = delete;
  tMemPlatform& operator=(const tMemPlatform&) = delete;

  int16_t Open(std::string_view path, tOpenMode mode, std::unique_ptr<tFile>& file) override;
  int16_t OpenEntry(std::string_view path, std::unique_ptr<tFile>& file, tDirEntry& entry) override;
  std::optional<tFileInfo> Stat(std::string_view path) override;
  int16_t Remove(std::string_view path) override;
  int16_t Rename(std::string_view from, std::string_view to) override;
  int16_t Replace(std::string_view from, std::string_view to) override;
  int16_t MakeDir(std::string_view path) override;
  int16_t RemoveDir(std::string_view path) override;
  int16_t SetFileTime(std::string_view path, int64_t mtime) override;
  std::vector<tDirEntry> FindFiles(std::string_view pattern, uint8_t attrs) override;
  int16_t CreateUnique(std::string_view dir, std::string& path) override;
  int16_t CopyAccess(std::string_view model, std::string_view path) override;
  int16_t CreateNewLike(std::string_view path, std::string_view model,
                        std::unique_ptr<tFile>& file) override;
  std::string FinalPath(std::string_view path) override;
  std::string HostPath(std::string_view path) override;

  using tPlatform::RunCommand;
  // The handler runs the command; a KeepGoing of the bounds is asked once
  // after it, as if the command had been looked at while it ran.
  int RunCommand(std::string_view cmdLine, const tCommandBounds& bounds) override;
  uint32_t ProcessId() override { return processId_; }
  std::string HostName() override { return hostName_; }
  // Gone unless SetProcess made it run; our own id runs this program.
  tProcessState ProcessState(uint32_t pid) override;

  tDateTime Now() override;
  int64_t UnixNow() override;
  tDateTime ToLocal(int64_t unixTime) override;
  int64_t FromLocal(const tDateTime& local) override;
  // Advances the clock instead of waiting.
  void SleepMs(uint32_t ms) override;

  std::optional<std::string> GetEnv(std::string_view name) override;

  void SeedRandom(uint32_t seed) override;
  uint32_t Random(uint32_t range) override;

  uint64_t MemAvail() override { return memAvail_; }

  std::string_view Interruption() override;

  void ConsoleWrite(std::string_view text) override { console_.append(text); }
  std::string ConsoleReadLine() override;

  // Setting up the world.
  void SetEnv(std::string_view name, std::string_view value);
  void UnsetEnv(std::string_view name);
  void SetCwd(std::string_view hostDir) { cwd_ = hostDir; }
  void SetNow(int64_t unixTime) { nowMs_ = unixTime * 1000; }
  void Tick(int64_t seconds) { nowMs_ += seconds * 1000; }
  // The local zone: minutes east of UTC (0 until set).
  void SetUtcOffset(int32_t minutes) { utcOffsetSec_ = int64_t{minutes} * 60; }
  void SetMemAvail(uint64_t bytes) { memAvail_ = bytes; }
  void SetCommandHandler(tCommandHandler handler) { handler_ = std::move(handler); }
  void PushInput(std::string_view line) { input_.emplace_back(line); }
  // Raises the stop signal: the next `queries` calls of Interruption() still
  // answer none, every later one names the signal (a run stopped between two
  // units of work). An empty signal takes it back.
  void Interrupt(std::string_view signal = "SIGINT", uint32_t queries = 0) {
    stopSignal_ = signal;
    stopAfter_ = queries;
    stopQueries_ = 0;
  }
  // Makes an existing file a symbolic link (ekLink, still read as its
  // content) or a FIFO or device (ekOther, refused when opened for reading)
  // as FindFiles reports it; false when there is no such file.
  bool SetKind(std::string_view path, tEntryKind kind);
  // A symbolic link at `path` (which must not exist, in an existing
  // directory) to `target`, which need not exist: read and written through,
  // replaced as itself. False when the name is taken.
  bool MakeSymlink(std::string_view path, std::string_view target);
  // A second name for an existing file, as a hard link gives it: both names
  // are the same file; false when there is no such file or the name is taken.
  bool MakeHardLink(std::string_view existing, std::string_view path);
  // This process, this host and the other processes of the host.
  void SetProcessId(uint32_t pid) { processId_ = pid; }
  void SetHostName(std::string_view name) { hostName_ = name; }
  void SetProcess(uint32_t pid, tProcessState state) { processes_[pid] = state; }
  // Permission bits of a file; false / nullopt when it does not exist.
  bool SetMode(std::string_view path, uint32_t mode);
  [[nodiscard]] std::optional<uint32_t> Mode(std::string_view path);

  // Creates or replaces a file with the parent directories it needs, stamped
  // with the clock; not recorded in Created(). False when a file is in the way.
  bool WriteFile(std::string_view path, std::string_view content);
  [[nodiscard]] std::optional<std::string> ReadFile(std::string_view path);
  // Creates the directory and its missing parents; false when a file is in the way.
  bool MakeDirs(std::string_view path);
  [[nodiscard]] bool Exists(std::string_view path);

  // What happened.
  [[nodiscard]] const std::string& ConsoleText() const { return console_; }
  void ClearConsole() { console_.clear(); }
  [[nodiscard]] const std::vector<std::string>& Commands() const { return commands_; }
  // Host paths (as HostPath gives them) of files that Open or CreateUnique
  // brought into existence, and of files that Remove erased, in order.
  [[nodiscard]] const std::vector<std::string>& Created() const { return created_; }
  [[nodiscard]] const std::vector<std::string>& Removed() const { return removed_; }
  [[nodiscard]] uint64_t SleptMs() const { return sleptMs_; }

 private:
  struct tWalk;
  [[nodiscard]] std::vector<std::string> Components(std::string_view path) const;
  [[nodiscard]] tWalk Walk(std::string_view path) const;
  // Walk, and on through a symbolic link that the path ends in; a chain too
  // long (a loop) ends on a link.
  [[nodiscard]] tWalk WalkFollowing(std::string_view path) const;
  [[nodiscard]] std::string Follow(std::string_view path) const;
  [[nodiscard]] int16_t MissingCode(const tWalk& walk) const;
  [[nodiscard]] std::shared_ptr<tMemNode> AddChild(tMemNode& dir, std::string_view name,
                                                   bool isDir);

  std::shared_ptr<tMemNode> root_;
  std::string cwd_ = "/";
  std::map<std::string, std::string, std::less<>> env_;
  int64_t nowMs_;
  int64_t utcOffsetSec_ = 0;
  uint64_t sleptMs_ = 0;
  uint64_t memAvail_ = 512ull * 1024 * 1024;
  uint32_t uniqueCounter_ = 0;
  std::mt19937 random_;
  std::string console_;
  std::deque<std::string> input_;
  std::string stopSignal_;
  uint32_t stopAfter_ = 0;
  uint32_t stopQueries_ = 0;
  tCommandHandler handler_;
  std::vector<std::string> commands_;
  std::vector<std::string> created_;
  std::vector<std::string> removed_;
  uint32_t processId_ = 4242;
  std::string hostName_ = "memhost";
  std::map<uint32_t, tProcessState> processes_;
};

}  // namespace kv
