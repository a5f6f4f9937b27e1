/* Preloaded into a kelvane run by the crash tests: counts the calls that
 * change a file or a directory and kills the process with SIGKILL right
 * before call number KV_KILL_AT, as a power cut or `kill -9` would. With
 * KV_KILL_COUNT naming a file, the number of such calls of a run that was
 * not killed is written there at exit, so a test knows how many points the
 * run has. Children (archivers, shells) run without the shim. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "shim_trace.h"

static long kill_at = 0;
static long calls = 0;
static char count_file[4096];
/* With KV_KILL_TRACE naming a file, each point is listed there: its
 * number, the call and the file it changes, so that a kill point a test
 * reports can be told. */
static char trace_file[4096];

__attribute__((constructor)) static void shim_init(void) {
  const char* at = getenv("KV_KILL_AT");
  if (at != NULL) kill_at = atol(at);
  const char* count = getenv("KV_KILL_COUNT");
  if (count != NULL && strlen(count) < sizeof count_file) strcpy(count_file, count);
  unsetenv("LD_PRELOAD");
  unsetenv("KV_KILL_AT");
  const char* trace = getenv("KV_KILL_TRACE");
  if (trace != NULL && strlen(trace) < sizeof trace_file) strcpy(trace_file, trace);
  unsetenv("KV_KILL_COUNT");
  unsetenv("KV_KILL_TRACE");
}

__attribute__((destructor)) static void shim_done(void) {
  if (count_file[0] == '\0') return;
  FILE* out = fopen(count_file, "w");
  if (out == NULL) return;
  fprintf(out, "%ld\n", calls);
  fclose(out);
}

static int tracing = 0; /* the trace's own writes are no points */

static void point(const char* call, const char* path, int fd) {
  if (tracing) return;
  ++calls;
  if (trace_file[0] != '\0') {
    tracing = 1;
    shim_trace(trace_file, calls, call, path, fd);
    tracing = 0;
  }
  if (calls == kill_at) kill(getpid(), SIGKILL);
}

static int writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(ap, int) : 0;
  va_end(ap);
  if (writes(flags)) point(__func__, path, -1);
  return NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(ap, int) : 0;
  va_end(ap);
  if (writes(flags)) point(__func__, path, -1);
  return NEXT(open64)(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(ap, int) : 0;
  va_end(ap);
  if (writes(flags)) point(__func__, path, -1);
  return NEXT(openat)(dir, path, flags, mode);
}

ssize_t write(int fd, const void* buf, size_t n) {
  point(__func__, NULL, fd);
  return NEXT(write)(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  point(__func__, NULL, fd);
  return NEXT(pwrite)(fd, buf, n, at);
}

/* The kernel's copies write the target as write does. */
ssize_t copy_file_range(int in, off_t* inAt, int out, off_t* outAt, size_t n, unsigned flags) {
  point(__func__, NULL, out);
  return NEXT(copy_file_range)(in, inAt, out, outAt, n, flags);
}

ssize_t sendfile(int out, int in, off_t* at, size_t n) {
  point(__func__, NULL, out);
  return NEXT(sendfile)(out, in, at, n);
}

size_t fwrite(const void* buf, size_t size, size_t n, FILE* f) {
  point(__func__, NULL, fileno(f));
  return NEXT(fwrite)(buf, size, n, f);
}

int rename(const char* from, const char* to) {
  point(__func__, to, -1);
  return NEXT(rename)(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  point(__func__, to, -1);
  return NEXT(renameat2)(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  point(__func__, to, -1);
  return NEXT(link)(from, to);
}

int unlink(const char* path) {
  point(__func__, path, -1);
  return NEXT(unlink)(path);
}

int mkdir(const char* path, mode_t mode) {
  point(__func__, path, -1);
  return NEXT(mkdir)(path, mode);
}

int rmdir(const char* path) {
  point(__func__, path, -1);
  return NEXT(rmdir)(path);
}

int ftruncate(int fd, off_t size) {
  point(__func__, NULL, fd);
  return NEXT(ftruncate)(fd, size);
}

int chmod(const char* path, mode_t mode) {
  point(__func__, path, -1);
  return NEXT(chmod)(path, mode);
}

int fchmod(int fd, mode_t mode) {
  point(__func__, NULL, fd);
  return NEXT(fchmod)(fd, mode);
}

int fchown(int fd, uid_t uid, gid_t gid) {
  point(__func__, NULL, fd);
  return NEXT(fchown)(fd, uid, gid);
}

int chown(const char* path, uid_t uid, gid_t gid) {
  point(__func__, path, -1);
  return NEXT(chown)(path, uid, gid);
}

int utimensat(int dir, const char* path, const struct timespec times[2], int flags) {
  point(__func__, path, -1);
  return NEXT(utimensat)(dir, path, times, flags);
}
