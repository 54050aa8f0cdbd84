// A file system that refuses rename flags, as NFS, CIFS and many FUSE file
// systems do (renameat2 with flags answers EINVAL), and one that refuses
// hard links too (link answers EPERM), for a process that preloads this
// library (LD_PRELOAD) or has this file linked in; and flock(2) locks as an
// NFS client makes them ("nfs-flock"): POSIX locks on the whole file, which
// are the process's (a second descriptor of the process takes the lock
// again), need a descriptor open for writing for an exclusive lock (EBADF),
// and go when any descriptor of the file is closed. What is refused is read
// from ZEPH_REFUSE_CALLS at each call: "rename-flags", "link", "nfs-flock",
// or several ("rename-flags,link"); unset, every call goes to the C library.
// Each call refused or emulated is noted as a line ("renameat2", "link",
// "flock") in the file ZEPH_REFUSE_CALLS_LOG names, when set.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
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
