// A tPlatform that forwards to another one and fails chosen operations:
// the Nth call of a kind (or every call from the Nth on) returns a chosen
// code instead of running. Files it opens are wrapped the same way, so reads,
// writes and locks of an open file can fail too. Disk full, sharing
// violations and held locks are made this way.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/forwarding_platform.h"

namespace kv {

enum tFaultOp : uint8_t {
  foOpen,
  foStat,  // fails by reporting "not there"
  foRemove,
  foRename,
  foReplace,
  foMakeDir,
  foRemoveDir,
  foSetFileTime,
  foFindFiles,  // fails by finding nothing
  foCreateUnique,
  foCopyAccess,
  foRunCommand,  // fails by returning the code as exit code
  foRead,
  foWrite,
  foSeek,
  foSize,
  foTruncate,
  foLock,
  foUnlock,
  foSync,
  foClose,        // the file is closed all the same
  foSyncChanges,  // the platform's sync of what was changed; counted without a path
  foCount
};

class tFaultyPlatform : public tForwardingPlatform {
 public:
  explicit tFaultyPlatform(tPlatform& inner) : tForwardingPlatform(inner) {}

  // Fails calls nth, nth+1, ..., nth+times-1 (counted from 1) of the kind;
  // times 0 means every call from the nth on. When pathPart is given, only
  // calls whose path (or the path the file was opened by) contains it,
  // ignoring case, are counted.
  void FailOn(tFaultOp op, int16_t code, uint32_t nth = 1, uint32_t times = 1,
              std::string_view pathPart = {});
  void FailAlways(tFaultOp op, int16_t code, std::string_view pathPart = {}) {
    FailOn(op, code, 1, 0, pathPart);
  }
  void ClearFaults() { rules_.clear(); }
  // A failed write first writes the first `keep` bytes of its data, as a
  // disk that fills up during the write does; 0 (the default) writes nothing.
  void ShortWrites(size_t keep) { shortWriteKeep_ = keep; }
  [[nodiscard]] size_t ShortWriteKeep() const { return shortWriteKeep_; }
  // Calls of the kind made so far, failed ones included.
  [[nodiscard]] uint32_t Calls(tFaultOp op) const { return calls_[op]; }

  // The check a wrapped file makes; 0 when the call goes ahead.
  [[nodiscard]] int16_t Check(tFaultOp op, std::string_view path);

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
  // Fails with the code set for foFindFiles.
  int16_t FindFilesCode(std::string_view pattern, uint8_t attrs,
                        std::vector<tDirEntry>& found) override;
  int16_t CreateUnique(std::string_view dir, std::string& path) override;
  int16_t CopyAccess(std::string_view model, std::string_view path) override;
  // Fails as an Open of `path` does (foOpen).
  int16_t CreateNewLike(std::string_view path, std::string_view model,
                        std::unique_ptr<tFile>& file) override;
  int16_t SyncChanges() override {
    if (int16_t rc = Check(foSyncChanges, ""); rc != 0) return rc;
    return Inner().SyncChanges();
  }

  using tPlatform::RunCommand;
  int RunCommand(std::string_view cmdLine, const tCommandBounds& bounds) override;

 private:
  struct tRule {
    tFaultOp Op;
    int16_t Code;
    uint32_t Nth;
    uint32_t Times;
    std::string PathPart;
    uint32_t Seen = 0;
  };

  std::vector<tRule> rules_;
  std::array<uint32_t, foCount> calls_{};
  size_t shortWriteKeep_ = 0;
};

}  // namespace kv
