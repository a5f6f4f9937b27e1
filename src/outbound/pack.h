// The PACK command: the files queued in the ArcList packed per link into archives.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "run/run.h"

namespace kv {

// The exit code of the command.
[[nodiscard]] int PackCommand(tRun& run);

// A new version of a list file, written beside it (its name and "$") and put
// in its place only when complete and on disk, so that a crash at any moment
// leaves either the old or the new file whole. Dropped without a trace
// unless committed.
class tReplacementFile {
 public:
  tReplacementFile(tPlatform& platform, std::string name)
      : platform_(platform), name_(std::move(name)), temp_(name_ + "$") {}
  ~tReplacementFile();
  tReplacementFile(const tReplacementFile&) = delete;
  tReplacementFile& operator=(const tReplacementFile&) = delete;

  // False when the file beside cannot be created.
  [[nodiscard]] bool Create();
  void Append(std::string_view data) { data_.append(data); }
  // Writes, syncs and closes the new file and puts it in place; false on any
  // failure, and the old file stays as it was.
  [[nodiscard]] bool Commit();

 private:
  tPlatform& platform_;
  std::string name_;
  std::string temp_;
  std::string data_;
  std::unique_ptr<tFile> file_;
  bool committed_ = false;
};

}  // namespace kv
