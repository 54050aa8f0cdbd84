// A file system that refuses rename flags, as NFS, CIFS and many FUSE file
// systems do (renameat2 with flags answers EINVAL), and one that refuses
// hard links too (link answers EPERM), for a process that preloads this
// library (LD_PRELOAD) or has this file linked in; and flock(2) locks as an
// NFS client makes them ("nfs-flock"): POSIX locks on the whole file, which
// are the process's (a second descriptor of the process takes the lock
// again), need a descriptor open for writing for an exclusive lock (EBADF),
// and go when any descriptor of the file is closed. And a file the system
// cannot open now ("open"): an open of the path ZEPH_REFUSE_OPEN names
// fails with the error number ZEPH_REFUSE_OPEN_ERRNO gives (EIO for a disk
// that fails, ENOMEM, EMFILE, ENFILE, ...), whoever asks. What is refused is
// read from ZEPH_REFUSE_CALLS at each call: "rename-flags", "link",
// "nfs-flock", "open", or several ("rename-flags,link"); unset, every call
// goes to the C library. Each call refused or emulated is noted as a line
// ("renameat2", "link", "flock", "open") in the file ZEPH_REFUSE_CALLS_LOG
// names, when set.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool Refused(const char* what, const char* call) {
  const char* refused = getenv("ZEPH_REFUSE_CALLS");
  if (refused == nullptr || strstr(refused, what) == nullptr) return false;
  if (const char* log = getenv("ZEPH_REFUSE_CALLS_LOG")) {
    const int saved = errno;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const ssize_t written = write(fd, call, strlen(call)) + write(fd, "\n", 1);
      (void)written;
      close(fd);
    }
    errno = saved;
  }
  return true;
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The error an open of `path` is to fail with, or 0.
int OpenRefused(const char* path) {
  const char* refusedPath = getenv("ZEPH_REFUSE_OPEN");
  if (path == nullptr || refusedPath == nullptr || strcmp(path, refusedPath) != 0) return 0;
  const char* error = getenv("ZEPH_REFUSE_OPEN_ERRNO");
  const int number = error != nullptr ? atoi(error) : 0;
  return number > 0 && Refused("open", "open") ? number : 0;
}

// The mode an open passes along (only with O_CREAT or O_TMPFILE).
mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept {
  if (flags != 0 && Refused("rename-flags", "renameat2")) {
    errno = EINVAL;
    return -1;
  }
  static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return next(fromDir, from, toDir, to, flags);
}

extern "C" int link(const char* from, const char* to) noexcept {
  if (Refused("link", "link")) {
    errno = EPERM;
    return -1;
  }
  static const auto next = Next<int (*)(const char*, const char*)>("link");
  return next(from, to);
}

extern "C" int flock(int fd, int operation) noexcept {
  if (Refused("nfs-flock", "flock")) {
    const int kind = operation & ~LOCK_NB;
    if (kind != LOCK_EX && kind != LOCK_SH && kind != LOCK_UN) {
      errno = EINVAL;
      return -1;
    }
    struct flock lock = {};
    lock.l_type = static_cast<short>(kind == LOCK_EX ? F_WRLCK : kind == LOCK_SH ? F_RDLCK : F_UNLCK);
    lock.l_whence = SEEK_SET;  // the whole file: start 0, length 0
    const int r = fcntl(fd, (operation & LOCK_NB) != 0 ? F_SETLK : F_SETLKW, &lock);
    if (r != 0 && (errno == EACCES || errno == EAGAIN)) errno = EWOULDBLOCK;
    return r;
  }
  static const auto next = Next<int (*)(int, int)>("flock");
  return next(fd, operation);
}

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (const int error = OpenRefused(path)) {
    errno = error;
    return -1;
  }
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  return next(path, flags, mode);
}
