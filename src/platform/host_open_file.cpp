// An open host file over a file descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/host_internal.h"

namespace kv {

namespace {

class tPosixFile : public tFile {
 public:
  // `path`: the host path of a file opened for writing, whose file system a
  // write makes one to sync.
  tPosixFile(int fd, bool writable, bool regular, std::string path = {})
      : fd_(fd), writable_(writable), regular_(regular), path_(std::move(path)) {}
  ~tPosixFile() override {
    if (fd_ >= 0) close(fd_);
  }
  tPosixFile(const tPosixFile&) = delete;
  tPosixFile& operator=(const tPosixFile&) = delete;

  int16_t Read(char* buf, size_t len, size_t& got) override {
    got = 0;
    if (fd_ < 0) return kErrFileNotOpen;
    while (got < len) {
      ssize_t n = read(fd_, buf + got, len - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return DosErrorFromErrno(errno, ikRead);
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
      // A regular file gives less than asked only at its end: asking again
      // would only read nothing.
      if (regular_) break;
    }
    return kErrOk;
  }

  int16_t Write(std::string_view data) override {
    if (fd_ < 0) return kErrFileNotOpen;
    if (!writable_) return kErrAccessDenied;
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = write(fd_, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return DosErrorFromErrno(errno, ikWrite);
      }
      if (n == 0) return kErrDiskWrite;
      done += static_cast<size_t>(n);
    }
    NoteWritten();
    return kErrOk;
  }

  int16_t Seek(uint64_t pos) override { return SeekTo(static_cast<off_t>(pos), SEEK_SET); }
  int16_t SeekEnd() override { return SeekTo(0, SEEK_END); }

  uint64_t Tell() const override {
    if (fd_ < 0) return 0;
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    return pos < 0 ? 0 : static_cast<uint64_t>(pos);
  }

  int16_t Size(uint64_t& size) override {
    size = 0;
    if (fd_ < 0) return kErrFileNotOpen;
    struct stat st;
    if (fstat(fd_, &st) != 0) return DosErrorFromErrno(errno, ikRead);
    size = static_cast<uint64_t>(st.st_size);
    return kErrOk;
  }

  int16_t Truncate() override {
    if (fd_ < 0) return kErrFileNotOpen;
    if (!writable_) return kErrAccessDenied;
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    if (pos < 0) return DosErrorFromErrno(errno, ikWrite);
    while (ftruncate(fd_, pos) != 0) {
      if (errno != EINTR) return DosErrorFromErrno(errno, ikWrite);
    }
    NoteWritten();
    return kErrOk;
  }

  int16_t Lock(uint64_t offset, uint64_t length) override { return SetLock(offset, length, true); }
  int16_t Unlock(uint64_t offset, uint64_t length) override {
    return SetLock(offset, length, false);
  }

  int16_t Sync() override {
    if (fd_ < 0) return kErrFileNotOpen;
    if (fsync(fd_) != 0 && errno != EINVAL) return DosErrorFromErrno(errno, ikWrite);
    return kErrOk;
  }

  int16_t Close() override {
    if (fd_ < 0) return kErrFileNotOpen;
    int rc = close(fd_);
    fd_ = -1;
    // Linux releases the descriptor even when close reports EINTR.
    if (rc != 0 && errno != EINTR) return DosErrorFromErrno(errno, ikWrite);
    return kErrOk;
  }

  [[nodiscard]] int Descriptor(bool forWriting) const {
    return forWriting && !writable_ ? -1 : fd_;
  }

 private:
  // Once per sync: the files kept open for the run are written between many.
  void NoteWritten() {
    if (noted_ == SyncGeneration()) return;
    noted_ = SyncGeneration();
    NoteChanged(path_);
  }

  // NOLINTNEXTLINE(readability-make-member-function-const): it moves this file's position
  int16_t SeekTo(off_t pos, int whence) {
    if (fd_ < 0) return kErrFileNotOpen;
    if (lseek(fd_, pos, whence) < 0) return DosErrorFromErrno(errno, ikRead);
    return kErrOk;
  }

  // Open-file-description locks belong to this open file, so two tFile
  // objects of one process exclude each other as two DOS handles do. A read
  // only descriptor can hold only a shared lock.
  // NOLINTNEXTLINE(readability-make-member-function-const): it changes this file's locks
  int16_t SetLock(uint64_t offset, uint64_t length, bool lock) {
    if (fd_ < 0) return kErrFileNotOpen;
    // A zero length would mean "to the end and beyond" here; DOS locks nothing.
    if (length == 0) return kErrOk;
    struct flock fl {};
    fl.l_type = static_cast<short>(!lock ? F_UNLCK : (writable_ ? F_WRLCK : F_RDLCK));
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    while (fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) return kErrLockViolation;
      return DosErrorFromErrno(errno);
    }
    return kErrOk;
  }

  int fd_;
  bool writable_;
  bool regular_;
  std::string path_;
  uint64_t noted_ = 0;
};

int OpenFlags(tOpenMode mode) {
  switch (mode) {
    case omRead:
      return O_RDONLY;
    case omReadWrite:
      return O_RDWR;
    case omCreate:
      return O_RDWR | O_CREAT | O_TRUNC;
    case omCreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
    case omOpenOrCreate:
      return O_RDWR | O_CREAT;
    case omAppend:
      return O_RDWR | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

}  // namespace

int HostDescriptor(tFile& file, bool forWriting) {
  auto* posix = dynamic_cast<tPosixFile*>(&file);
  return posix == nullptr ? -1 : posix->Descriptor(forWriting);
}

int16_t OpenHostEntry(const std::string& hostPath, std::unique_ptr<tFile>& file, tDirEntry& entry) {
  file.reset();
  entry = tDirEntry{};
  if (hostPath.empty()) return kErrPathNotFound;
  entry.Name = hostPath.substr(hostPath.find_last_of('/') + 1);
  int fd;
  do {
    fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // What is there, when something is: a link (ELOOP), a socket (ENXIO),
    // or a file this process may not read.
    const int err = errno;
    struct stat st;
    if (err == ENOENT || err == ENOTDIR || lstat(hostPath.c_str(), &st) != 0) {
      return DosErrorFromErrno(err, ikOther, hostPath);
    }
    entry.Kind = S_ISREG(st.st_mode)   ? ekFile
                 : S_ISDIR(st.st_mode) ? ekDir
                 : S_ISLNK(st.st_mode) ? ekLink
                                       : ekOther;
    entry.IsDir = S_ISDIR(st.st_mode);
    entry.Size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    entry.MTime = static_cast<int64_t>(st.st_mtime);
    entry.HardLinks = static_cast<uint64_t>(st.st_nlink);
    return entry.Kind == ekFile ? DosErrorFromErrno(err, ikOther, hostPath) : kErrAccessDenied;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    entry.Kind = S_ISDIR(st.st_mode) ? ekDir : ekOther;
    entry.IsDir = S_ISDIR(st.st_mode);
    close(fd);
    return kErrAccessDenied;
  }
  entry.Kind = ekFile;
  entry.Size = static_cast<uint64_t>(st.st_size);
  entry.MTime = static_cast<int64_t>(st.st_mtime);
  entry.HardLinks = static_cast<uint64_t>(st.st_nlink);
  file = std::make_unique<tPosixFile>(fd, false, true);
  return kErrOk;
}

int16_t OpenHostFile(std::string hostPath, tOpenMode mode, std::unique_ptr<tFile>& file,
                     unsigned perms) {
  file.reset();
  if (hostPath.empty()) return kErrPathNotFound;
  int flags = OpenFlags(mode) | O_CLOEXEC;
  // Opening a FIFO for reading would wait for a writer: a read-only open
  // never waits, and takes nothing but a regular file.
  if (mode == omRead) flags |= O_NONBLOCK;
  int fd;
  do {
    fd = open(hostPath.c_str(), flags, static_cast<mode_t>(perms));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorFromErrno(errno, ikOther, hostPath);
  // Only a read-only open can succeed on a directory (the others fail with
  // EISDIR on their own); it is refused like a FIFO or a device. O_NONBLOCK
  // stays set: it does nothing to a regular file.
  if (mode == omRead) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return kErrAccessDenied;
    }
  }
  if ((flags & O_CREAT) != 0) NoteEntryAdded(hostPath);
  // A file open for writing keeps the path (moved, not copied) for its sync.
  file = std::make_unique<tPosixFile>(fd, mode != omRead, mode == omRead,
                                      mode != omRead ? std::move(hostPath) : std::string());
  return kErrOk;
}

}  // namespace kv
