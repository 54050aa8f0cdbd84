// A disk whose syncs are slow (a spinning disk, an SD card), for the
// start-up benchmark: every fsync(2) and fdatasync(2) of a process that
// preloads this library (LD_PRELOAD) first sleeps the milliseconds
// ZEPH_SLOW_SYNCS_MS gives (none while it is unset or 0), then goes on to
// the C library unchanged. With ZEPH_SLOW_SYNCS_LOG set, each call is
// noted there as a line: the microseconds it took, the sleep included.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

namespace {

long SlowMs() {
  static const long ms = [] {
    const char* value = getenv("ZEPH_SLOW_SYNCS_MS");
    const long n = value ? strtol(value, nullptr, 10) : 0;
    return n > 0 ? n : 0L;
  }();
  return ms;
}

long long NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The whole delay, also when a signal cuts the sleep short.
void Sleep(long ms) {
  timespec left{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void Note(long long us) {
  const char* log = getenv("ZEPH_SLOW_SYNCS_LOG");
  if (log == nullptr) return;
  char line[32];
  const int n = snprintf(line, sizeof line, "%lld\n", us);
  const int out = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (out >= 0) {
    // One write a line: lines of threads and processes writing at once
    // never mix.
    const ssize_t written = write(out, line, static_cast<size_t>(n));
    (void)written;
    close(out);
  }
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The real call after the delay; errno as the call left it.
int Slowed(int (*call)(int), int fd) {
  const long long start = NowUs();
  if (const long ms = SlowMs(); ms > 0) Sleep(ms);
  const int result = call(fd);
  const int saved = errno;
  Note(NowUs() - start);
  errno = saved;
  return result;
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  return Slowed(next, fd);
}

extern "C" int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  return Slowed(next, fd);
}
