// What the run changed on which file system, and the sync that makes it
// durable (tPlatform::SyncChanges).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/errors.h"
#include "platform/host_internal.h"

namespace kv {
namespace {

struct tChanges {
  // Directories in which an entry was made, renamed or removed, or a file
  // written, since the last sync.
  std::unordered_set<std::string> Dirs;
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

std::string ParentOf(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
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

void NoteChanged(const std::string& hostPath) { NoteChangedDir(ParentOf(hostPath)); }

void NoteChangedDir(const std::string& hostDir) { Changes().Dirs.insert(hostDir); }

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
