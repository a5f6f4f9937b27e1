/* Preloaded into a kelvane run by the fault tests: makes call number
 * KV_FAULT_AT of one kind (KV_FAULT_KIND) fail with that kind's errno, as a
 * full disk, a bad sector or a changed permission would. Only calls on files
 * below the directory KV_FAULT_ROOT count, so the C library's own files
 * (locales, /proc) never do; the file named by KV_FAULT_SPARE (the log) is
 * left out as well. With KV_FAULT_COUNT naming a file, the number of calls
 * of the kind is written there at exit, so a test knows how many points the
 * run has, and with KV_FAULT_TRACE naming a file, each call of the kind is
 * listed there (its number, the call, the file), so that a point a test
 * reports can be told. Children (archivers, shells) run without the shim.
 *
 * Kinds: write (ENOSPC), open (EACCES), rename (EIO), unlink (EIO),
 * fsync (EIO; fdatasync and syncfs too), read (EIO), close (EIO, the descriptor is released all the
 * same, as Linux does), chmod (chmod, fchmod, chown, fchown: EPERM),
 * lseek (EIO). copy_file_range and sendfile count as a read of their
 * source and a write of their target. The failing call does nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "shim_trace.h"

enum { kMaxFd = 65536 };

static char kind[16];
static long fail_at = 0;
static long calls = 0;
static char count_file[4096];
static char root[4096];
static size_t root_len = 0;
static char spare[4096];
static char trace_file[4096];
static int tracing = 0; /* the trace's own calls are no points */
/* Descriptors open on files below the root. */
static unsigned char below[kMaxFd];

static void take(const char* name, char* into, size_t size) {
  const char* value = getenv(name);
  if (value != NULL && strlen(value) < size) strcpy(into, value);
  unsetenv(name);
}

__attribute__((constructor)) static void shim_init(void) {
  char at[32] = "";
  take("KV_FAULT_KIND", kind, sizeof kind);
  take("KV_FAULT_AT", at, sizeof at);
  take("KV_FAULT_COUNT", count_file, sizeof count_file);
  take("KV_FAULT_ROOT", root, sizeof root);
  take("KV_FAULT_SPARE", spare, sizeof spare);
  take("KV_FAULT_TRACE", trace_file, sizeof trace_file);
  fail_at = atol(at);
  root_len = strlen(root);
  while (root_len > 1 && root[root_len - 1] == '/') root[--root_len] = '\0';
  unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) static void shim_done(void) {
  if (count_file[0] == '\0') return;
  FILE* out = fopen(count_file, "w");
  if (out == NULL) return;
  fprintf(out, "%ld\n", calls);
  fclose(out);
}

/* Whether the path (relative to the directory `dir`) names a file below the
 * root, and not the spared one. */
static int below_root_at(int dir, const char* path) {
  if (root_len == 0 || path == NULL) return 0;
  char full[8192];
  if (path[0] == '/') {
    snprintf(full, sizeof full, "%s", path);
  } else {
    char base[4096];
    if (dir == AT_FDCWD) {
      if (getcwd(base, sizeof base) == NULL) return 0;
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
      ssize_t n = readlink(link, base, sizeof base - 1);
      if (n < 0) return 0;
      base[n] = '\0';
    }
    snprintf(full, sizeof full, "%s/%s", base, path);
  }
  if (strncmp(full, root, root_len) != 0 || full[root_len] != '/') return 0;
  return spare[0] == '\0' || strcasecmp(full, spare) != 0;
}

static int below_root(const char* path) { return below_root_at(AT_FDCWD, path); }

static int fd_below(int fd) { return fd >= 0 && fd < kMaxFd && below[fd]; }

/* Whether this call, one of the kind `of` on a file below the root (the
 * file `path`, or the descriptor `fd`), is the one to fail. */
static int fails_at(const char* of, int counted, const char* call, const char* path, int fd) {
  if (tracing || !counted || strcmp(kind, of) != 0) return 0;
  ++calls;
  if (trace_file[0] != '\0') {
    tracing = 1;
    shim_trace(trace_file, calls, call, path, fd);
    tracing = 0;
  }
  return calls == fail_at;
}

#define fails_path(of, counted, path) fails_at(of, counted, __func__, path, -1)
#define fails_fd(of, fd) fails_at(of, fd_below(fd), __func__, NULL, fd)

static int opened(int fd, int counted) {
  if (fd >= 0 && fd < kMaxFd) below[fd] = (unsigned char)counted;
  return fd;
}

#define FAIL(err)  \
  do {             \
    errno = (err); \
    return -1;     \
  } while (0)

static mode_t mode_of(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_of(flags, ap);
  va_end(ap);
  int counted = below_root(path);
  if (fails_path("open", counted, path)) FAIL(EACCES);
  return opened(NEXT(open)(path, flags, mode), counted);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_of(flags, ap);
  va_end(ap);
  int counted = below_root(path);
  if (fails_path("open", counted, path)) FAIL(EACCES);
  return opened(NEXT(open64)(path, flags, mode), counted);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_of(flags, ap);
  va_end(ap);
  int counted = below_root_at(dir, path);
  if (fails_path("open", counted, path)) FAIL(EACCES);
  return opened(NEXT(openat)(dir, path, flags, mode), counted);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_of(flags, ap);
  va_end(ap);
  int counted = below_root_at(dir, path);
  if (fails_path("open", counted, path)) FAIL(EACCES);
  return opened(NEXT(openat64)(dir, path, flags, mode), counted);
}

ssize_t write(int fd, const void* buf, size_t n) {
  if (fails_fd("write", fd)) FAIL(ENOSPC);
  return NEXT(write)(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  if (fails_fd("write", fd)) FAIL(ENOSPC);
  return NEXT(pwrite)(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
  if (fails_fd("write", fd)) FAIL(ENOSPC);
  return NEXT(pwrite64)(fd, buf, n, at);
}

/* The kernel's copies read the source and write the target: either may fail,
 * as a read or as a write. */
ssize_t copy_file_range(int in, off_t* inAt, int out, off_t* outAt, size_t n, unsigned flags) {
  if (fails_fd("read", in)) FAIL(EIO);
  if (fails_fd("write", out)) FAIL(ENOSPC);
  return NEXT(copy_file_range)(in, inAt, out, outAt, n, flags);
}

ssize_t sendfile(int out, int in, off_t* at, size_t n) {
  if (fails_fd("read", in)) FAIL(EIO);
  if (fails_fd("write", out)) FAIL(ENOSPC);
  return NEXT(sendfile)(out, in, at, n);
}

ssize_t read(int fd, void* buf, size_t n) {
  if (fails_fd("read", fd)) FAIL(EIO);
  return NEXT(read)(fd, buf, n);
}

ssize_t __read_chk(int fd, void* buf, size_t n, size_t size) {
  (void)size;
  return read(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  if (fails_fd("read", fd)) FAIL(EIO);
  return NEXT(pread)(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
  if (fails_fd("read", fd)) FAIL(EIO);
  return NEXT(pread64)(fd, buf, n, at);
}

int close(int fd) {
  int failing = fails_fd("close", fd);
  if (fd >= 0 && fd < kMaxFd) below[fd] = 0;
  int rc = NEXT(close)(fd);
  if (failing) FAIL(EIO);
  return rc;
}

int fsync(int fd) {
  if (fails_fd("fsync", fd)) FAIL(EIO);
  return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
  if (fails_fd("fsync", fd)) FAIL(EIO);
  return NEXT(fdatasync)(fd);
}

/* The sync of a whole file system (DISKSYNC), through a directory below the root. */
int syncfs(int fd) {
  if (fails_fd("fsync", fd)) FAIL(EIO);
  return NEXT(syncfs)(fd);
}

off_t lseek(int fd, off_t at, int whence) {
  if (fails_fd("lseek", fd)) FAIL(EIO);
  return NEXT(lseek)(fd, at, whence);
}

off64_t lseek64(int fd, off64_t at, int whence) {
  if (fails_fd("lseek", fd)) FAIL(EIO);
  return NEXT(lseek64)(fd, at, whence);
}

int rename(const char* from, const char* to) {
  if (fails_path("rename", below_root(from) || below_root(to), from)) FAIL(EIO);
  return NEXT(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if (fails_path("rename", below_root_at(fromDir, from) || below_root_at(toDir, to), from))
    FAIL(EIO);
  return NEXT(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (fails_path("rename", below_root_at(fromDir, from) || below_root_at(toDir, to), from))
    FAIL(EIO);
  return NEXT(renameat2)(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
  if (fails_path("unlink", below_root(path), path)) FAIL(EIO);
  return NEXT(unlink)(path);
}

int unlinkat(int dir, const char* path, int flags) {
  if (fails_path("unlink", below_root_at(dir, path), path)) FAIL(EIO);
  return NEXT(unlinkat)(dir, path, flags);
}

int chmod(const char* path, mode_t mode) {
  if (fails_path("chmod", below_root(path), path)) FAIL(EPERM);
  return NEXT(chmod)(path, mode);
}

int fchmod(int fd, mode_t mode) {
  if (fails_fd("chmod", fd)) FAIL(EPERM);
  return NEXT(fchmod)(fd, mode);
}

int chown(const char* path, uid_t uid, gid_t gid) {
  if (fails_path("chmod", below_root(path), path)) FAIL(EPERM);
  return NEXT(chown)(path, uid, gid);
}

int fchown(int fd, uid_t uid, gid_t gid) {
  if (fails_fd("chmod", fd)) FAIL(EPERM);
  return NEXT(fchown)(fd, uid, gid);
}
