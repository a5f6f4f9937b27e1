// A fresh directory on the host for one test, removed with everything in it
// when the object goes. Made and removed through tPlatform alone.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kv {

class tScratchDir {
 public:
  // Under TMPDIR, or /tmp when that is unset. Path() is empty on failure.
  explicit tScratchDir(tPlatform& platform);
  ~tScratchDir();
  tScratchDir(const tScratchDir&) = delete;
  tScratchDir& operator=(const tScratchDir&) = delete;

  // The directory as a POSIX path, without a trailing slash.
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  tPlatform& platform_;
  std::string path_;
  std::string reserved_;  // the unique file whose name the directory borrows
};

// Removes a directory tree; true when nothing of it is left. Links to
// directories are followed, as FindFiles sees them: keep them out of scratch trees.
bool RemoveTree(tPlatform& platform, std::string_view dir);

}  // namespace kv
