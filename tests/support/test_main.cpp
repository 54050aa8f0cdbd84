// The main of every test program. Beyond GoogleTest's own main it makes two
// promises that a green run depends on:
//
// - A skipped test fails the program. A test that cannot run here says why
//   and the run is red, never quietly green.
// - Every process a test starts ends with the test, whether it passes or
//   fails. Each test runs under a mark of its own in the environment
//   (ZEPH_TEST_MARK), which every program started from it inherits, through
//   a shell, a double fork or a new session alike. A test that leaves a
//   process running under its mark fails, naming the process; the process
//   is killed. What has ended is not running: a zombie child of this program
//   is reaped, and a process already on its way out (the kernel tearing it
//   down) is waited for. A process meant to outlive its test is started in
//   a testutil::OutlivesTheTest (test_processes.h): it runs under the program's own
//   mark, with what runs outside any test, and this main ends both when the
//   tests are done (a process started outside any test and not excused so
//   fails the program). A watchdog process kills everything under this
//   program's marks if the program itself dies (CTest's time-out kills it
//   with SIGKILL): a hung test never leaves a services host or a game
//   running, nor keeps CTest waiting on their output.
//
// Marks nest: a test program started by a test (a child role) marks its own
// tests "<the test's mark>/<pid>:<n>", so what the child starts ends with
// the child's test and, at the latest, with the test that started the child.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_processes.h"

namespace {

constexpr char kMarkName[] = "ZEPH_TEST_MARK";
constexpr char kWatchdogName[] = "test-watchdog";
// What follows the program's mark of what runs outside any test, in the
// mark of an OutlivesTheTest: "<program mark>0/outlives-<n>".
constexpr char kOutlives[] = "/outlives-";
// The kernel's flag of a process that is being torn down (PF_EXITING, the
// ninth field of /proc/<pid>/stat): it runs none of its own code any more.
constexpr unsigned long kExitingFlag = 0x4;
// PF_KTHREAD: a kernel thread, which has no environment ever.
constexpr unsigned long kKernelThreadFlag = 0x00200000;
// Looks, a millisecond apart, at a process inside an exec before it is
// taken for one without an environment.
constexpr int kExecLooks = 2000;
// How long an ending process may take to be gone.
constexpr auto kEndBound = std::chrono::seconds(10);

// "ZEPH_TEST_MARK=[<outer mark>/]<pid>:", this program's marks' start.
std::string g_programMark;
// The running test's whole mark; empty outside a test.
std::string g_testMark;
// This program's children when the running test started.
std::vector<pid_t> g_childrenBefore;
// The watchdog (a child of this program, which ends by itself).
pid_t g_watchdog = -1;
// Why the processes of each OutlivesTheTest outlive their test, by the <n>
// of their mark.
std::vector<std::string> g_outlivingWhy;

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

// The entry of the NUL-separated environment that is `mark` itself or
// starts with it, or null. With `whole`, only the mark itself or a mark
// nested in it ("<mark>/...") counts; otherwise any entry that starts with
// it.
const char* FindMark(const char* env, size_t len, const char* mark, size_t markLen, bool whole) {
  for (size_t i = 0; i < len;) {
    const char* e = env + i;
    const size_t n = ::strnlen(e, len - i);
    if (n >= markLen && std::memcmp(e, mark, markLen) == 0 && (!whole || n == markLen || e[markLen] == '/'))
      return e;
    i += n + 1;
  }
  return nullptr;
}

// Calls visit(pid, entry) for every process (but this one and the
// watchdogs, which end by themselves) started under `mark` (see FindMark);
// `entry` is its ZEPH_TEST_MARK entry, valid during the call. Plain system
// calls only, unless `visit` makes others.
char g_environ[256 * 1024];  // a process's environment, as read last

bool InExec(long pid);

// Reads the process's environment into g_environ; its length, 0 when it
// cannot be read (gone, a zombie, another user's). A process inside an
// exec has no environment for a moment (its new memory has none yet): it
// is read again once it has one, so that a program just started is never
// taken for another's.
size_t ReadEnviron(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/environ", pid);
  const auto read = [&] {
    const size_t len = ReadProcFile(path, g_environ, sizeof g_environ - 1);
    g_environ[len] = '\0';
    return len;
  };
  for (int looks = 0;; ++looks) {
    size_t len = read();
    if (len > 0) return len;
    // The file shows the memory the process had when it was opened: an
    // exec that ended since shows in a second read.
    if (!InExec(pid) && ((len = read()) > 0 || !InExec(pid))) return len;
    if (looks >= kExecLooks) return 0;
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
}

template <class Visit>
void ForEachMarked(const char* mark, size_t markLen, bool whole, Visit visit) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return;
  const pid_t self = ::getpid();
  while (dirent* d = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(d->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    const size_t len = ReadEnviron(pid);
    if (len == 0) continue;
    const char* entry = FindMark(g_environ, len, mark, markLen, whole);
    if (!entry) continue;
    char path[64], comm[32] = {};
    std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
    ReadProcFile(path, comm, sizeof comm - 1);
    if (std::strncmp(comm, kWatchdogName, sizeof kWatchdogName - 1) == 0) continue;
    visit(static_cast<pid_t>(pid), entry);
  }
  ::closedir(proc);
}

// A process's state letter and flags; false when it is gone.
bool ReadState(pid_t pid, char* state, unsigned long* flags) {
  char path[64], stat[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const size_t len = ReadProcFile(path, stat, sizeof stat - 1);
  if (len == 0) return false;
  stat[len] = '\0';
  // "pid (comm) state ppid pgrp session tty_nr tpgid flags ...": the name
  // may hold anything, so the fields are counted from its last ')'.
  const char* close = std::strrchr(stat, ')');
  int ppid, pgrp, session, tty, tpgid;
  return close != nullptr &&
         std::sscanf(close + 1, " %c %d %d %d %d %d %lu", state, &ppid, &pgrp, &session, &tty, &tpgid, flags) == 7;
}

// A process that ended is a zombie or gone.
bool Ended(pid_t pid) {
  char state = 0;
  unsigned long flags = 0;
  return !ReadState(pid, &state, &flags) || state == 'Z' || state == 'X';
}

// A process runs its own code: it has not ended and is not being torn down.
bool Running(pid_t pid) {
  char state = 0;
  unsigned long flags = 0;
  return ReadState(pid, &state, &flags) && state != 'Z' && state != 'X' && (flags & kExitingFlag) == 0;
}

// Between the two halves of an exec: a process of this user (no other
// user's is a test's) that runs, no kernel thread, whose command line (set
// with its environment) is not there yet.
bool InExec(long pid) {
  char state = 0;
  unsigned long flags = 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld", pid);
  struct stat owner;
  if (::stat(path, &owner) != 0 || owner.st_uid != ::geteuid()) return false;
  if (!ReadState(static_cast<pid_t>(pid), &state, &flags) || state == 'Z' || state == 'X' ||
      (flags & (kExitingFlag | kKernelThreadFlag)) != 0)
    return false;
  char arg[8];
  std::snprintf(path, sizeof path, "/proc/%ld/cmdline", pid);
  return ReadProcFile(path, arg, sizeof arg) == 0;
}

// Waits (bounded) for the process to end, and reaps it when it was ours.
void AwaitEnd(pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + kEndBound;
  while (!Ended(pid) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ::waitpid(pid, nullptr, WNOHANG);
}

// This program's children (those of each of its threads) but the watchdog,
// ended ones included.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return children;
  while (dirent* d = ::readdir(tasks)) {
    if (d->d_name[0] == '.') continue;
    char path[320], list[4096];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/children", d->d_name);
    const size_t len = ReadProcFile(path, list, sizeof list - 1);
    list[len] = '\0';
    for (char* p = list; *p;) {
      char* end = nullptr;
      const long pid = std::strtol(p, &end, 10);
      if (end == p) break;
      if (pid != g_watchdog) children.push_back(static_cast<pid_t>(pid));
      p = end;
    }
  }
  ::closedir(tasks);
  return children;
}

// "<pid> <name> (<command line>)", as /proc tells them.
std::string Describe(pid_t pid) {
  char path[64], buf[4096];
  std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
  size_t len = ReadProcFile(path, buf, sizeof buf - 1);
  std::string name(buf, len);
  while (!name.empty() && name.back() == '\n') name.pop_back();
  std::snprintf(path, sizeof path, "/proc/%d/cmdline", static_cast<int>(pid));
  len = ReadProcFile(path, buf, sizeof buf - 1);
  while (len > 0 && buf[len - 1] == '\0') --len;
  std::string command(buf, len);
  for (char& c : command)
    if (c == '\0') c = ' ';
  return std::to_string(pid) + " " + name + " (" + command + ")";
}

// What was left running, described before it was killed with SIGKILL, and
// the entry of its mark (empty for a forked copy of this program).
struct LeftProcess {
  std::string what;
  std::string mark;
};

// Ends processes left behind. Ended ones are not "left" (a zombie child of
// this program is reaped), and ones being torn down are only waited for.
// Every process it was given has ended, or is past the bound of its wait,
// when Wait() returns.
class Ender {
 public:
  void End(pid_t pid, const std::string& mark) {
    if (Ended(pid)) {
      ::waitpid(pid, nullptr, WNOHANG);
      return;
    }
    if (Running(pid)) {
      left_.push_back({Describe(pid), mark});
      if (::kill(pid, SIGKILL) != 0) {
        if (errno == ESRCH) left_.pop_back();  // gone since; else named, though it could not be killed
        return;
      }
    }
    ending_.push_back(pid);
  }
  // What was marked `mark` or nested in it.
  void EndWhatRunsUnder(const std::string& mark) {
    ForEachMarked(mark.c_str(), mark.size(), true, [&](pid_t pid, const char* entry) { End(pid, entry); });
  }
  std::vector<LeftProcess> Wait() {
    for (pid_t pid : ending_) AwaitEnd(pid);
    ending_.clear();
    return std::move(left_);
  }

 private:
  std::vector<LeftProcess> left_;
  std::vector<pid_t> ending_;
};

// A copy of this program forked without running another program keeps the
// environment this program started with, without any mark of its own: it is
// found among this program's children instead.
bool ForkedCopy(pid_t pid) {
  const size_t len = ReadEnviron(pid);
  return len > 0 && !FindMark(g_environ, len, g_programMark.c_str(), g_programMark.size(), false);
}

// The children of this program that an OutlivesTheTest saw start, with the
// index of its reason.
std::vector<std::pair<pid_t, size_t>> g_outlivingChildren;

bool Outliving(pid_t pid) {
  for (const auto& child : g_outlivingChildren)
    if (child.first == pid) return true;
  return false;
}

std::vector<pid_t> NewSince(const std::vector<pid_t>& before) {
  std::vector<pid_t> added;
  for (pid_t child : Children())
    if (std::find(before.begin(), before.end(), child) == before.end()) added.push_back(child);
  return added;
}

// The watchdog: a child that waits for this program to end, however it ends,
// then kills what any of its tests left running. It is known by its name
// (a test that started this program as a child role meets it under its
// mark, ending by itself): the program goes on once it has taken it.
void StartWatchdog() {
  int fds[2], ready[2];
  if (::pipe(fds) != 0) return;
  if (::pipe(ready) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  const std::string mark = g_programMark;  // made before the fork
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_NAME, kWatchdogName);
    ::close(ready[0]);
    ::close(ready[1]);  // tells the program the name is taken
    // Keep nothing of the parent's open: CTest waits for the end of the
    // output pipe, and the watchdog must not hold it.
    const int devnull = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(devnull, fd);
    const int maxFd = static_cast<int>(::sysconf(_SC_OPEN_MAX));
    for (int fd = 3; fd < maxFd; ++fd)
      if (fd != fds[0]) ::close(fd);
    char c;
    while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
    }
    ForEachMarked(mark.c_str(), mark.size(), false, [](pid_t marked, const char*) { ::kill(marked, SIGKILL); });
    ::_exit(0);
  }
  ::close(fds[0]);
  ::close(ready[1]);
  if (pid > 0) {
    g_watchdog = pid;
    char c;
    while (::read(ready[0], &c, 1) < 0 && errno == EINTR) {
    }
  }
  ::close(ready[0]);
  // The write end stays open, unseen by the children, until this program
  // ends.
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
}

// Sets the mark of what is started from now on; `suffix` follows the
// program's mark. Returns the whole "NAME=value".
std::string SetMark(const std::string& suffix) {
  const std::string mark = g_programMark + suffix;
  ::setenv(kMarkName, mark.c_str() + sizeof kMarkName, 1);
  return mark;
}
// Marks what is started from now on as started by test `seq` of this
// program (0: outside any test).
std::string SetMark(unsigned seq) { return SetMark(std::to_string(seq)); }

class ProcessesEndWithTheTest : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    g_childrenBefore = Children();
    g_testMark = SetMark(++seq_);
  }
  // Runs before GoogleTest's printer has the test's end (listeners hear of
  // it last to first): the failure is the test's own.
  void OnTestEnd(const testing::TestInfo& info) override {
    SetMark(0);
    const std::string mark = g_testMark;
    g_testMark.clear();
    Ender ender;
    ender.EndWhatRunsUnder(mark);
    // The children the test started: a zombie (its environment, and with
    // it its mark, went when it ended) is reaped, a forked copy ended.
    for (pid_t child : NewSince(g_childrenBefore))
      if (Ended(child) || (!Outliving(child) && ForkedCopy(child))) ender.End(child, "");
    for (const LeftProcess& p : ender.Wait())
      ADD_FAILURE_AT(info.file(), info.line())
          << "the test left process " << p.what << " running; killed. A test ends what it starts and waits "
          << "for its end (testutil::WaitForTheTestsProcesses); a process meant to outlive its test is "
          << "started in a testutil::OutlivesTheTest.";
  }

 private:
  unsigned seq_ = 0;
};

// At the end of the tests: ends what runs under the program's own mark (and
// its forked copies), the processes meant to outlive their test and any
// started outside a test; returns how many of the latter it found running.
int EndTheProgramsProcesses() {
  const std::string mark = SetMark(0);
  Ender ender;
  ender.EndWhatRunsUnder(mark);
  for (pid_t child : Children())
    if (Outliving(child) || ForkedCopy(child)) ender.End(child, std::to_string(child));
  int unexcused = 0;
  for (const LeftProcess& p : ender.Wait()) {
    // The reason: by the mark's "/outlives-<n>", or a forked copy's own.
    size_t why = g_outlivingWhy.size();
    const std::string rest = p.mark.substr(std::min(p.mark.size(), mark.size()));
    if (p.mark.compare(0, mark.size(), mark) == 0 && rest.compare(0, sizeof kOutlives - 1, kOutlives) == 0)
      why = std::strtoul(rest.c_str() + sizeof kOutlives - 1, nullptr, 10);
    for (const auto& child : g_outlivingChildren)
      if (std::to_string(child.first) == p.mark) why = child.second;
    if (why < g_outlivingWhy.size()) {
      std::fprintf(stderr, "[ outlived ] process %s outlived its test (%s); killed at the end of the tests\n",
                   p.what.c_str(), g_outlivingWhy[why].c_str());
    } else {
      std::fprintf(stderr, "[  FAILED  ] process %s, started outside any test, was left running; killed\n",
                   p.what.c_str());
      ++unexcused;
    }
  }
  return unexcused;
}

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

namespace testutil {

bool WaitForTheTestsProcesses(uint32_t timeoutMs) {
  const std::string mark = g_testMark;
  if (mark.empty()) return true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    bool running = false;
    ForEachMarked(mark.c_str(), mark.size(), true, [&](pid_t pid, const char*) { running = running || Running(pid); });
    for (pid_t child : NewSince(g_childrenBefore))
      running = running || (Running(child) && !Outliving(child) && ForkedCopy(child));
    if (!running) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

OutlivesTheTest::OutlivesTheTest(const char* why) : children_(Children()), index_(g_outlivingWhy.size()) {
  if (const char* now = std::getenv(kMarkName)) {
    had_ = true;
    saved_ = now;
  }
  g_outlivingWhy.emplace_back(why ? why : "");
  SetMark(std::string("0") + kOutlives + std::to_string(index_));
}

OutlivesTheTest::~OutlivesTheTest() {
  if (had_)
    ::setenv(kMarkName, saved_.c_str(), 1);
  else
    ::unsetenv(kMarkName);
  // Its forked copies of this program carry no mark: known by their pids.
  for (pid_t child : NewSince(children_))
    if (!Ended(child)) g_outlivingChildren.emplace_back(child, index_);
}

}  // namespace testutil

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
  const int leftOutside = EndTheProgramsProcesses();
  if (rc != 0) return rc;
  return skipped->skipped() > 0 || leftOutside > 0 ? 1 : 0;
}
