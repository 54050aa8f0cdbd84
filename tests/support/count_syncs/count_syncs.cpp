// Counts what a process makes the disk keep: every fsync(2) and
// fdatasync(2) of a process that preloads this library (LD_PRELOAD) is
// noted as a line, the path of the file or folder synced, in the file
// ZEPH_COUNT_SYNCS_LOG names (nothing is noted while it is unset). The
// call itself goes on to the C library unchanged.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

void Note(int fd) {
  const char* log = getenv("ZEPH_COUNT_SYNCS_LOG");
  if (log == nullptr) return;
  const int saved = errno;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX + 1];
  const ssize_t n = readlink(link, path, PATH_MAX);
  path[n > 0 ? n : 0] = '\n';
  const int out = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (out >= 0) {
    // One write a line: lines of processes writing at once never mix.
    const ssize_t written = write(out, path, static_cast<size_t>(n > 0 ? n : 0) + 1);
    (void)written;
    close(out);
  }
  errno = saved;
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  Note(fd);
  static const auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}

extern "C" int fdatasync(int fd) {
  Note(fd);
  static const auto next = Next<int (*)(int)>("fdatasync");
  return next(fd);
}
