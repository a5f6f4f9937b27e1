// File and directory operations of the POSIX host.
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/errors.h"
#include "platform/host_internal.h"

namespace kv {

namespace {

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string HostParent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

// Renames only when the target is absent. Where the kernel or file system
// cannot do that in one step, a hard link claims the new name, and for
// directories a check comes before the rename.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
  if (link(from.c_str(), to.c_str()) == 0) {
    if (unlink(from.c_str()) == 0) return 0;
    int err = errno;
    unlink(to.c_str());
    return err;
  }
  if (errno == EEXIST || errno == ENOENT || errno == ENOSPC) return errno;
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A directory that was renamed or removed may be one the run had resolved.
void NoteMoved(const std::string& path) {
  if (ResolvedPrefix(path)) ForgetResolvedDirectories();
}

bool Selected(const std::string& name, bool isDir, uint8_t attrs) {
  if (name == "." || name == "..") return false;
  if (name[0] == '.' && (attrs & saHidden) == 0) return false;
  return (attrs & (isDir ? saDirs : saFiles)) != 0;
}

}  // namespace

int16_t tHostPlatform::Open(std::string_view path, tOpenMode mode, std::unique_ptr<tFile>& file) {
  // Resolving costs no system call once the directory is known.
  return OpenHostFile(ResolveHostPath(path), mode, file);
}

int16_t tHostPlatform::OpenEntry(std::string_view path, std::unique_ptr<tFile>& file,
                                 tDirEntry& entry) {
  return OpenHostEntry(ResolveHostPath(path), file, entry);
}

std::optional<tFileInfo> tHostPlatform::Stat(std::string_view path) {
  std::string host = ResolveHostPath(path);
  struct stat st;
  if (host.empty() || stat(host.c_str(), &st) != 0) return std::nullopt;
  tFileInfo info;
  info.IsDir = S_ISDIR(st.st_mode);
  info.Size = info.IsDir ? 0 : static_cast<uint64_t>(st.st_size);
  info.MTime = static_cast<int64_t>(st.st_mtime);
  info.Device = static_cast<uint64_t>(st.st_dev);
  return info;
}

int16_t tHostPlatform::Remove(std::string_view path) {
  std::string host = ResolveHostPath(path);
  // A directory is refused by unlink itself (access denied).
  if (unlink(host.c_str()) != 0) return DosErrorFromErrno(errno, ikOther, host);
  NoteEntryRemoved(host);
  return kErrOk;
}

int16_t tHostPlatform::Rename(std::string_view from, std::string_view to) {
  std::string src = ResolveHostPath(from);
  std::string dst = ResolveHostPath(to);
  int err = RenameNoReplace(src, dst);
  if (err == 0) {
    NoteEntryRemoved(src);
    NoteEntryAdded(dst);
    NoteMoved(src);
    return kErrOk;
  }
  if (err != EEXIST) {
    struct stat srcSt;
    if (lstat(src.c_str(), &srcSt) != 0) return DosErrorFromErrno(errno, ikOther, src);
    return DosErrorFromErrno(err, ikOther, dst);
  }
  // The target is there: refused, unless it is the source itself under a
  // name in another letter case; then the file takes the name as written.
  struct stat srcSt;
  struct stat dstSt;
  if (lstat(src.c_str(), &srcSt) != 0) return DosErrorFromErrno(errno, ikOther, src);
  if (lstat(dst.c_str(), &dstSt) != 0 || dstSt.st_dev != srcSt.st_dev ||
      dstSt.st_ino != srcSt.st_ino) {
    return kErrAccessDenied;
  }
  std::string written = HostParent(dst) + std::string(NamePart(to));
  if (written == src) return kErrOk;
  if (rename(src.c_str(), written.c_str()) != 0) return DosErrorFromErrno(errno, ikOther, written);
  NoteEntryRemoved(src);
  NoteEntryAdded(written);
  NoteMoved(src);
  return kErrOk;
}

int16_t tHostPlatform::Replace(std::string_view from, std::string_view to) {
  std::string src = ResolveHostPath(from);
  std::string dst = ResolveHostPath(to);
  if (rename(src.c_str(), dst.c_str()) != 0) {
    int err = errno;
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return DosErrorFromErrno(errno, ikOther, src);
    return DosErrorFromErrno(err, ikOther, dst);
  }
  NoteEntryRemoved(src);
  NoteEntryAdded(dst);
  NoteMoved(src);
  return kErrOk;
}

int16_t tHostPlatform::MakeDir(std::string_view path) {
  std::string host = ResolveHostPath(path);
  if (mkdir(host.c_str(), 0777) != 0) return DosErrorFromErrno(errno, ikOther, host);
  NoteEntryAdded(host);
  return kErrOk;
}

int16_t tHostPlatform::RemoveDir(std::string_view path) {
  std::string host = ResolveHostPath(path);
  if (rmdir(host.c_str()) != 0) {
    // A directory that is not there is a path not found, as on DOS.
    if (errno == ENOENT) return kErrPathNotFound;
    return DosErrorFromErrno(errno, ikOther, host);
  }
  NoteEntryRemoved(host);
  NoteMoved(host);
  return kErrOk;
}

int16_t tHostPlatform::SetFileTime(std::string_view path, int64_t mtime) {
  std::string host = ResolveHostPath(path);
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(mtime);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) {
    return DosErrorFromErrno(errno, ikOther, host);
  }
  NoteChanged(host);
  return kErrOk;
}

namespace {

tEntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return ekFile;
  if (S_ISDIR(mode)) return ekDir;
  if (S_ISLNK(mode)) return ekLink;
  return ekOther;
}

// The entry `name` of the open directory dfd: its own kind, and size and
// time of what it leads to. False when there is no such entry.
bool EntryAt(int dfd, const char* name, tDirEntry& entry) {
  struct stat st;
  if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  entry.Kind = KindOf(st.st_mode);
  entry.MTime = static_cast<int64_t>(st.st_mtime);
  entry.HardLinks = static_cast<uint64_t>(st.st_nlink);
  // A link is followed for what it leads to; one that leads nowhere is
  // still there, as nothing.
  if (entry.Kind == ekLink && fstatat(dfd, name, &st, 0) != 0) {
    entry.IsDir = false;
    entry.Size = 0;
    return true;
  }
  entry.IsDir = S_ISDIR(st.st_mode);
  entry.Size = entry.IsDir ? 0 : static_cast<uint64_t>(st.st_size);
  entry.MTime = static_cast<int64_t>(st.st_mtime);
  return true;
}

// A mask without wildcards names at most one entry: look it up instead of
// reading a directory that may hold thousands of files.
std::vector<tDirEntry> FindOne(std::string_view pattern, std::string_view name, uint8_t attrs) {
  std::vector<tDirEntry> found;
  bool absent = false;
  std::string host = ResolveHostPath(pattern, &absent);
  tDirEntry entry;
  if (absent || !EntryAt(AT_FDCWD, host.c_str(), entry)) return found;
  std::string stored = host.substr(host.find_last_of('/') + 1);
  if (!MatchMask(stored, name) || !Selected(stored, entry.IsDir, attrs)) return found;
  entry.Name = std::move(stored);
  found.push_back(std::move(entry));
  return found;
}

}  // namespace

std::vector<tDirEntry> tHostPlatform::FindFiles(std::string_view pattern, uint8_t attrs) {
  std::vector<tDirEntry> found;
  (void)FindFilesCode(pattern, attrs, found);
  return found;
}

int16_t tHostPlatform::FindFilesCode(std::string_view pattern, uint8_t attrs,
                                     std::vector<tDirEntry>& found) {
  found.clear();
  std::string_view dirPart = DirPart(pattern);
  std::string_view mask = NamePart(pattern);
  if (mask.empty()) return 0;
  if (mask.find_first_of("*?") == std::string_view::npos) {
    found = FindOne(dirPart.empty() ? JoinPath(".", mask) : std::string(pattern), mask, attrs);
    return 0;
  }
  std::string dir = dirPart.empty() ? std::string(".") : ResolveHostPath(dirPart);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    const int err = errno;
    return err == ENOENT || err == ENOTDIR ? 0 : DosErrorFromErrno(err, ikRead, dir);
  }
  int dfd = dirfd(d);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!MatchMask(name, mask)) continue;
    // Skip the stat of entries whose type already rules them out.
    if (e->d_type == DT_DIR && !Selected(name, true, attrs)) continue;
    if (e->d_type == DT_REG && !Selected(name, false, attrs)) continue;
    tDirEntry entry;
    // The directory tells the kind of most entries itself.
    if ((attrs & saKindOnly) != 0 && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
      entry.Kind = e->d_type == DT_REG ? ekFile : ekDir;
      entry.IsDir = e->d_type == DT_DIR;
      entry.Name = std::move(name);
      found.push_back(std::move(entry));
      continue;
    }
    if (!EntryAt(dfd, e->d_name, entry) || !Selected(name, entry.IsDir, attrs)) continue;
    entry.Name = std::move(name);
    found.push_back(std::move(entry));
  }
  closedir(d);
  return 0;
}

int16_t tHostPlatform::CreateUnique(std::string_view dir, std::string& path) {
  path.clear();
  static constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string hostDir = dir.empty() ? std::string() : ResolveHostPath(dir);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "KV";
    for (int i = 0; i < 6; ++i) name += kChars[uniqueNames_() % 36];
    std::string candidate = JoinHost(hostDir, name);
    // The name must be new in every letter case, not only as written.
    if (ResolveMappedPath(candidate) != candidate) continue;
    int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return DosErrorFromErrno(errno, ikOther, candidate);
    }
    close(fd);
    NoteEntryAdded(candidate);
    path = JoinPath(dir, name);
    return kErrOk;
  }
  return kErrAccessDenied;
}

int16_t tHostPlatform::CopyAccess(std::string_view model, std::string_view path) {
  std::string src = ResolveHostPath(model);
  struct stat want;
  if (stat(src.c_str(), &want) != 0) return DosErrorFromErrno(errno, ikOther, src);
  std::string dst = ResolveHostPath(path);
  // Only root may give a file away; a group of our own is still kept then.
  // Neither is a failure of the copy: the mode below is what the readers
  // of the file need.
  if (chown(dst.c_str(), want.st_uid, want.st_gid) != 0 &&
      chown(dst.c_str(), static_cast<uid_t>(-1), want.st_gid) != 0) {
    errno = 0;
  }
  // After the owner, since a change of owner may clear the set-id bits.
  const mode_t bits = want.st_mode & 07777;
  NoteChanged(dst);
  if (chmod(dst.c_str(), bits) == 0) return kErrOk;
  int err = errno;
  // File systems without modes (FAT, SMB mounts) refuse chmod but give every
  // file the same bits: then nothing needed changing.
  struct stat now;
  if (stat(dst.c_str(), &now) == 0 && (now.st_mode & 07777) == bits) return kErrOk;
  return DosErrorFromErrno(err, ikOther, dst);
}

int16_t tHostPlatform::CreateNewLike(std::string_view path, std::string_view model,
                                     std::unique_ptr<tFile>& file) {
  file.reset();
  unsigned perms = 0666;
  struct stat want;
  if (stat(ResolveHostPath(model).c_str(), &want) == 0) {
    perms = want.st_mode & 0777;
  } else if (errno != ENOENT && errno != ENOTDIR) {
    // A model that is there but cannot be looked at: open to nobody else.
    perms = 0600;
  }
  // The creating open may write even when the bits leave no write access.
  return OpenHostFile(ResolveMappedPath(MapHostPath(path)), omCreateNew, file, perms);
}

int16_t tPlatform::CopyContent(tFile& from, tFile& to) {
  constexpr size_t kBlock = 64 * 1024;
  static thread_local std::string buf(kBlock, '\0');
  for (;;) {
    size_t got = 0;
    if (int16_t rc = from.Read(buf.data(), buf.size(), got); rc != kErrOk) return rc;
    if (got > 0) {
      if (int16_t rc = to.Write(std::string_view(buf.data(), got)); rc != kErrOk) return rc;
    }
    if (got < buf.size()) return kErrOk;
  }
}

namespace {

// The ways of copying inside the kernel, tried in this order.
enum tKernelCopy : uint8_t { kcRange, kcSendfile, kcNone };

// Whether the kernel refuses the way for these two files (other file
// systems, a file system or kernel without it), so that the next is tried.
bool WayRefused(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP ||
         err == EBADF;
}

// Whether copy_file_range refuses a pair of file systems for good (other
// file systems, a file system or kernel without it), not just these two
// descriptors (a target open for appending).
bool RangeRefusedForThePair(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

std::atomic<uint64_t> rangeCopyCalls{0};

// The pairs of file systems (the source's, the target's) between which
// copy_file_range was refused: a copy between them goes to sendfile at once
// instead of being refused again. Kept for the process.
class tRangeRefusals {
 public:
  // The target's file system is looked up only once some pair was refused.
  bool Holds(dev_t from, int out) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (pairs_.empty()) return false;
    struct stat st;
    return fstat(out, &st) == 0 &&
           std::find(pairs_.begin(), pairs_.end(), std::pair(from, st.st_dev)) != pairs_.end();
  }
  void Note(dev_t from, int out) {
    struct stat st;
    if (fstat(out, &st) != 0) return;
    const std::lock_guard<std::mutex> hold(lock_);
    if (std::find(pairs_.begin(), pairs_.end(), std::pair(from, st.st_dev)) == pairs_.end()) {
      pairs_.emplace_back(from, st.st_dev);
    }
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<dev_t, dev_t>> pairs_;
};

tRangeRefusals rangeRefusals;

// Copies from the descriptor `in` into `out`, from their positions, inside
// the kernel. `done` tells whether the end of `in` was reached; when not,
// and the result is 0, the kernel could copy no (more) bytes this way and
// the rest is for reads and writes: both positions stand after what was
// copied.
int16_t CopyInKernel(int in, int out, bool& done) {
  // Large steps: one call per step, and still a chance to stop between them.
  constexpr size_t kStep = 64u << 20;
  done = false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) return kErrOk;
  off_t at = lseek(in, 0, SEEK_CUR);
  if (at < 0) return kErrOk;
  tKernelCopy way = rangeRefusals.Holds(st.st_dev, out) ? kcSendfile : kcRange;
  while (way != kcNone) {
    if (way == kcRange) ++rangeCopyCalls;
    const ssize_t n = way == kcRange ? copy_file_range(in, nullptr, out, nullptr, kStep, 0)
                                     : sendfile(out, in, nullptr, kStep);
    if (n < 0 && way == kcRange && RangeRefusedForThePair(errno)) {
      const int err = errno;
      rangeRefusals.Note(st.st_dev, out);
      errno = err;
    }
    if (n > 0) {
      at += n;
      // The size taken at the start saves the call that would find the end;
      // a file that grew since is copied on to its new end.
      if (at >= st.st_size && (fstat(in, &st) != 0 || at >= st.st_size)) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && !WayRefused(errno)) return DosErrorFromErrno(errno, ikWrite);
    // Nothing copied: the end, or a file system that gives nothing this way
    // (a short copy); the next way finds out which.
    if (n == 0 && at >= st.st_size) break;
    way = way == kcRange ? kcSendfile : kcNone;
  }
  done = way != kcNone;
  return kErrOk;
}

}  // namespace

uint64_t KernelRangeCopyCalls() { return rangeCopyCalls; }

int16_t tHostPlatform::CopyContent(tFile& from, tFile& to) {
  const int in = HostDescriptor(from, false);
  const int out = HostDescriptor(to, true);
  if (in >= 0 && out >= 0) {
    bool done = false;
    if (int16_t rc = CopyInKernel(in, out, done); rc != kErrOk || done) return rc;
  }
  // Files of another kind (wrapped ones), or a kernel that copied only part:
  // the rest goes through the process.
  return tPlatform::CopyContent(from, to);
}

std::string tHostPlatform::HostPath(std::string_view path) { return ResolveHostPath(path); }

std::string tHostPlatform::FinalPath(std::string_view path) {
  // As many links as the host itself follows in one lookup; a longer chain,
  // or a loop, is left where the count ends.
  constexpr int kMaxLinks = 40;
  std::string host = ResolveHostPath(path);
  bool followed = false;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t got = readlink(host.c_str(), target.data(), target.size());
    if (got <= 0 || static_cast<size_t>(got) >= target.size()) break;
    target.resize(static_cast<size_t>(got));
    if (target.front() != '/') {
      // Relative to the directory that holds the link.
      const size_t slash = host.find_last_of('/');
      if (slash != std::string::npos) target.insert(0, host, 0, slash + 1);
    }
    host = std::move(target);
    followed = true;
  }
  return followed ? host : std::string(path);
}

}  // namespace kv
