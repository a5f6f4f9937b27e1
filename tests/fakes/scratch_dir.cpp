#include "fakes/scratch_dir.h"

#include "platform/dos_path.h"

namespace kv {

tScratchDir::tScratchDir(tPlatform& platform) : platform_(platform) {
  std::string base = platform.GetEnv("TMPDIR").value_or("/tmp");
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The unique file keeps its name taken, so "<name>.d" is ours alone even
  // when several test processes run at once.
  if (platform.CreateUnique(base, reserved_) != 0) return;
  std::string dir = reserved_ + ".d";
  if (platform.MakeDir(dir) == 0) path_ = dir;
}

tScratchDir::~tScratchDir() {
  if (!path_.empty()) (void)RemoveTree(platform_, path_);
  if (!reserved_.empty()) (void)platform_.Remove(reserved_);
}

bool RemoveTree(tPlatform& platform, std::string_view dir) {
  std::string base(dir);
  for (const tDirEntry& e : platform.FindFiles(JoinPath(base, "*"), saFiles | saDirs | saHidden)) {
    std::string child = JoinPath(base, e.Name);
    if (e.IsDir) {
      (void)RemoveTree(platform, child);
    } else {
      (void)platform.Remove(child);
    }
  }
  return platform.RemoveDir(base) == 0;
}

}  // namespace kv
