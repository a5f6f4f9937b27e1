// What the run changed on which file system, and the sync that makes it
// durable (tPlatform::SyncChanges).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/errors.h"
#include "platform/host_internal.h"

namespace kv {
namespace {

// Lets the directories be looked up by a view of the path: a directory noted
// already (nearly every time) costs no copy of its name.
struct tDirHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct tChanges {
  // Directories in which an entry was made, renamed or removed, or a file
  // written, since the last sync.
  std::unordered_set<std::string, tDirHash, std::equal_to<>> Dirs;
  // The file system of each directory seen, and one open descriptor on each
  // file system, kept for the run: a sync per TIC need not look them up again.
  std::unordered_map<std::string, dev_t> DevOfDir;
  std::map<dev_t, int> FdOfDev;
  uint64_t Generation = 1;

  ~tChanges() {
    for (const auto& [dev, fd] : FdOfDev) close(fd);
  }
};

tChanges& Changes() {
  static tChanges changes;
  return changes;
}

std::string_view ParentOf(std::string_view hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// 0, or the errno of the sync of the file system that dir lies on. A
// directory that is gone again has nothing left to sync.
int SyncFileSystemOf(tChanges& changes, const std::string& dir, std::map<dev_t, bool>& done) {
  auto known = changes.DevOfDir.find(dir);
  if (known == changes.DevOfDir.end()) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return 0;
    known = changes.DevOfDir.emplace(dir, st.st_dev).first;
  }
  const dev_t dev = known->second;
  if (!done.emplace(dev, true).second) return 0;
  auto open = changes.FdOfDev.find(dev);
  if (open == changes.FdOfDev.end()) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    open = changes.FdOfDev.emplace(dev, fd).first;
  }
#ifdef __linux__
  return syncfs(open->second) == 0 ? 0 : errno;
#else
  sync();
  return 0;
#endif
}

}  // namespace

void NoteChanged(std::string_view hostPath) { NoteChangedDir(ParentOf(hostPath)); }

void NoteChangedDir(std::string_view hostDir) {
  auto& dirs = Changes().Dirs;
  if (dirs.find(hostDir) == dirs.end()) dirs.emplace(hostDir);
}

uint64_t SyncGeneration() { return Changes().Generation; }

int16_t SyncChangedFileSystems() {
  tChanges& changes = Changes();
  if (changes.Dirs.empty()) return kErrOk;
  std::map<dev_t, bool> done;
  int failed = 0;
  for (const std::string& dir : changes.Dirs) {
    const int err = SyncFileSystemOf(changes, dir, done);
    if (failed == 0) failed = err;
  }
  changes.Dirs.clear();
  ++changes.Generation;
  return failed == 0 ? kErrOk : DosErrorFromErrno(failed, ikWrite);
}

int16_t tHostPlatform::SyncChanges() { return SyncChangedFileSystems(); }

}  // namespace kv
