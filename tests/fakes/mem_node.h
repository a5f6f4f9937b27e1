// The tree of tMemPlatform and its open files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace kv {

class tMemPlatform;

struct tMemLock {
  const void* Owner = nullptr;  // the open file that holds it
  uint64_t Begin = 0;
  uint64_t End = 0;     // one past the last byte
  bool Shared = false;  // held through a read-only open, as on the host
};

struct tMemNode {
  bool IsDir = false;
  std::string Data;
  int64_t MTime = 0;
  uint32_t Mode = 0644;  // permission bits, as a new file gets them on a host
  // What a file node stands for: a link (read as the file it leads to) or a
  // FIFO or device (never opened for reading). Directories are IsDir.
  tEntryKind Kind = ekFile;
  // A symbolic link made by MakeSymlink: the path it names (relative to the
  // link's directory unless absolute). Opening and Stat follow it; removing,
  // renaming or replacing the name acts on the link itself, as on a host.
  std::string LinkTarget;
  // The directory entries that name this node (MakeHardLink).
  uint64_t HardLinks = 1;
  // In directory order: the order of creation.
  std::vector<std::pair<std::string, std::shared_ptr<tMemNode>>> Children;
  std::vector<tMemLock> Locks;
};

[[nodiscard]] bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The entry of dir named `name`: as written first, else in another case (the
// first in directory order); Children.size() when there is none.
[[nodiscard]] size_t FindChildIndex(const tMemNode& dir, std::string_view name);

[[nodiscard]] std::unique_ptr<tFile> MakeMemFile(tMemPlatform& owner,
                                                 std::shared_ptr<tMemNode> node, bool writable,
                                                 bool append = false);

}  // namespace kv
