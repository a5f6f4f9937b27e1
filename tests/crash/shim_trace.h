/* What the preloaded test libraries share: the libc function a call goes on
 * to, and the trace line of a point. */
#pragma once

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* The libc function the call goes on to. */
#define NEXT(name)                       \
  (__extension__({                       \
    __typeof__(&name) fn;                \
    void* sym = dlsym(RTLD_NEXT, #name); \
    memcpy(&fn, &sym, sizeof fn);        \
    fn;                                  \
  }))

/* The trace line: the point's number, the call and its file, the
 * descriptor's (as /proc names it) when the call gives no path. The caller
 * keeps its own calls out of the count. */
static void shim_trace(const char* trace_file, long number, const char* call, const char* path,
                       int fd) {
  char where[4096] = "";
  if (path == NULL && fd >= 0) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, where, sizeof where - 1);
    where[n > 0 ? n : 0] = '\0';
    path = where;
  }
  FILE* out = fopen(trace_file, "a");
  if (out == NULL) return;
  fprintf(out, "%ld %s %s\n", number, call, path != NULL ? path : "");
  fclose(out);
}
