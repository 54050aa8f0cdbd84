// The main of every test program. Beyond GoogleTest's own main it makes two
// promises that a green run depends on:
//
// - A skipped test fails the program. A test that cannot run here says why
//   and the run is red, never quietly green.
// - Every process a test starts ends with the test, whether it passes or
//   fails. Each test runs under a mark of its own in the environment
//   (ZEPH_TEST_MARK), which every program started from it inherits, through
//   a shell, a double fork or a new session alike. When the test ends, what
//   still runs under its mark is killed. A watchdog process does the same for
//   every mark of this program if the program itself dies (CTest's time-out
//   kills it with SIGKILL): a hung test never leaves a services host or a
//   game running, nor keeps CTest waiting on their output.
//
// Marks nest: a test program started by a test (a child role) marks its own
// tests "<the test's mark>/<pid>:<n>", so what the child starts ends with
// the child's test and, at the latest, with the test that started the child.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

constexpr char kMarkName[] = "ZEPH_TEST_MARK";
constexpr char kWatchdogName[] = "test-watchdog";

// "ZEPH_TEST_MARK=[<outer mark>/]<pid>:", this program's marks' start.
std::string g_programMark;

// Reads a small /proc file whole (environ holds NUL-separated entries).
// Plain system calls only: the watchdog uses it after a fork.
size_t ReadProcFile(const char* path, char* buf, size_t size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buf + got, size - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return got;
}

// True when an entry of the NUL-separated environment is `mark` itself or
// starts with it. With `whole`, only the mark itself or a mark nested in it
// ("<mark>/...") counts; otherwise any entry that starts with it.
bool EnvironHasMark(const char* env, size_t len, const char* mark, size_t markLen, bool whole) {
  for (size_t i = 0; i < len;) {
    const char* e = env + i;
    const size_t n = ::strnlen(e, len - i);
    if (n >= markLen && std::memcmp(e, mark, markLen) == 0 && (!whole || n == markLen || e[markLen] == '/'))
      return true;
    i += n + 1;
  }
  return false;
}

// Sends SIGKILL to every process (but this one and the watchdogs, which end
// by themselves) started under `mark` (see EnvironHasMark); returns how many
// it killed, and their pids in `killed` (up to `max`). Plain system calls
// only.
int KillMarked(const char* mark, size_t markLen, bool whole, pid_t* killed, int max) {
  static char env[256 * 1024];
  int count = 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  const pid_t self = ::getpid();
  while (dirent* d = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(d->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/environ", pid);
    const size_t len = ReadProcFile(path, env, sizeof env);
    if (len == 0 || !EnvironHasMark(env, len, mark, markLen, whole)) continue;
    char comm[32] = {};
    std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
    ReadProcFile(path, comm, sizeof comm - 1);
    if (std::strncmp(comm, kWatchdogName, sizeof kWatchdogName - 1) == 0) continue;
    if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) {
      if (count < max) killed[count] = static_cast<pid_t>(pid);
      ++count;
    }
  }
  ::closedir(proc);
  return count;
}

// A process that ended is a zombie or gone.
bool Ended(pid_t pid) {
  char path[64], stat[512];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const size_t len = ReadProcFile(path, stat, sizeof stat - 1);
  if (len == 0) return true;
  stat[len] = '\0';
  const char* close = std::strrchr(stat, ')');
  return close == nullptr || close[1] == '\0' || close[2] == 'Z' || close[2] == 'X';
}

// The watchdog: a child that waits for this program to end, however it ends,
// then kills what any of its tests left running.
void StartWatchdog() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  const std::string mark = g_programMark;  // made before the fork
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Keep nothing of the parent's open: CTest waits for the end of the
    // output pipe, and the watchdog must not hold it.
    const int devnull = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(devnull, fd);
    const int maxFd = static_cast<int>(::sysconf(_SC_OPEN_MAX));
    for (int fd = 3; fd < maxFd; ++fd)
      if (fd != fds[0]) ::close(fd);
    ::prctl(PR_SET_NAME, kWatchdogName);
    char c;
    while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
    }
    KillMarked(mark.c_str(), mark.size(), false, nullptr, 0);
    ::_exit(0);
  }
  ::close(fds[0]);
  // The write end stays open, unseen by the children, until this program
  // ends.
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
}

// Marks what is started from now on as started by test `seq` of this program
// (0: outside any test); returns the whole "NAME=value".
std::string SetMark(unsigned seq) {
  const std::string mark = g_programMark + std::to_string(seq);
  ::setenv(kMarkName, mark.c_str() + sizeof kMarkName, 1);
  return mark;
}

class ProcessesEndWithTheTest : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { mark_ = SetMark(++seq_); }
  void OnTestEnd(const testing::TestInfo& info) override {
    pid_t killed[64];
    const int n = KillMarked(mark_.c_str(), mark_.size(), true, killed, 64);
    for (int i = 0; i < n && i < 64; ++i) {
      std::fprintf(stderr, "[ cleanup  ] %s.%s left process %d running; killed\n", info.test_suite_name(),
                   info.name(), static_cast<int>(killed[i]));
      // Wait for it to go, and reap it when it was ours.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!Ended(killed[i]) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ::waitpid(killed[i], nullptr, WNOHANG);
    }
    SetMark(0);
  }

 private:
  unsigned seq_ = 0;
  std::string mark_;
};

// GoogleTest counts a skipped test as passed; here it fails the program.
class SkippedTestsFail : public testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const testing::TestInfo& info) override {
    if (!info.result()->Skipped()) return;
    ++skipped_;
    std::fprintf(stderr, "[  FAILED  ] %s.%s was skipped; a test that cannot run here fails the run\n",
                 info.test_suite_name(), info.name());
  }
  int skipped() const { return skipped_; }

 private:
  int skipped_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const char* outer = std::getenv(kMarkName);
  g_programMark = std::string(kMarkName) + "=" + (outer ? std::string(outer) + "/" : std::string()) +
                  std::to_string(::getpid()) + ":";
  StartWatchdog();
  SetMark(0);
  testing::InitGoogleMock(&argc, argv);
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  auto* skipped = new SkippedTestsFail;
  listeners.Append(skipped);
  listeners.Append(new ProcessesEndWithTheTest);
  const int rc = RUN_ALL_TESTS();
  if (rc != 0) return rc;
  return skipped->skipped() > 0 ? 1 : 0;
}
