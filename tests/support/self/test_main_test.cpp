// The tests' own main (support/test_main.cpp) holds a test to the processes
// it starts: each role below runs in a test program of its own, as a
// test would, and the program's status, its output and what still runs
// afterwards show what the main did with what the role left behind.
#include <fcntl.h>
#include <signal.h>
#include <linux/prctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/process.h"
#include "platform/system/temp_home.h"
#include "support/test_processes.h"
#include "support/wait.h"

namespace {

constexpr char kPidsVar[] = "ZEPH_SELF_TEST_PIDS";
pid_t zombie = 0;

// Starts `sleep <seconds>` as a child and notes its pid for the test that
// runs the role. Returns once the child runs the program (the pipe closes
// at its exec), so that it goes by its name.
pid_t StartSleeper(const char* seconds = "300") {
  char name[] = "sleep";
  char* argv[] = {name, const_cast<char*>(seconds), nullptr};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[0], argv);
    ::_exit(127);
  }
  ::close(fds[1]);
  char c;
  while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  if (FILE* f = std::fopen(std::getenv(kPidsVar), "a")) {
    std::fprintf(f, "%d\n", static_cast<int>(pid));
    std::fclose(f);
  }
  return pid;
}

// A copy of this program, forked and waiting, noted as StartSleeper does.
void StartForkedCopy() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) ::pause();
  }
  if (FILE* f = std::fopen(std::getenv(kPidsVar), "a")) {
    std::fprintf(f, "%d\n", static_cast<int>(pid));
    std::fclose(f);
  }
}

TEST(TestMainRole, DISABLED_LeavesASleeperRunning) { StartSleeper(); }

TEST(TestMainRole, DISABLED_LeavesAForkedCopyRunning) { StartForkedCopy(); }

// A child that ended and was never waited for: a zombie, not running; the
// main reaps it. (Run with the next role, which looks for it.)
TEST(TestMainRole, DISABLED_LeavesAZombie) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  zombie = pid;
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return !plat::ProcessAlive(static_cast<uint32_t>(pid)); }));
}

TEST(TestMainRole, DISABLED_FindsTheZombieReaped) {
  ASSERT_GT(zombie, 0);
  EXPECT_EQ(::waitpid(zombie, nullptr, WNOHANG), -1) << "the zombie is still this program's child";
}

TEST(TestMainRole, DISABLED_StartsOneMeantToOutliveIt) {
  testutil::OutlivesTheTest outlives("a sleeper for a later test");
  StartSleeper();
}

TEST(TestMainRole, DISABLED_ForksOneMeantToOutliveIt) {
  testutil::OutlivesTheTest outlives("a forked copy for a later test");
  StartForkedCopy();
}

TEST(TestMainRole, DISABLED_WaitsForOneThatEndsByItself) {
  StartSleeper("1");
  EXPECT_TRUE(testutil::WaitForTheTestsProcesses(10000));
}

// Whether the process runs its own code: not ended (a zombie), nor being
// torn down by the kernel (PF_EXITING in the flags of /proc/<pid>/stat,
// the ninth field), which a busy machine may take a moment over before
// its parent can reap it.
bool RunsItsOwnCode(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  char state = 0;
  long ppid = 0, pgrp = 0, session = 0, tty = 0, tpgid = 0;
  unsigned long flags = 0;
  if (!(rest >> state >> ppid >> pgrp >> session >> tty >> tpgid >> flags)) return false;
  constexpr unsigned long kExiting = 0x4;
  return state != 'Z' && state != 'X' && (flags & kExiting) == 0;
}

// A program being started, caught between the two halves of its exec: its
// new memory holds neither its command line nor its environment yet. A
// child stands in for it (its own made empty for half a second), then runs
// the program.
TEST(TestMainRole, DISABLED_WaitsForOneInsideAnExec) {
  // The fields of /proc/self/stat after the name, from the state on (the
  // 3rd); the same in the forked child.
  std::ifstream stat("/proc/self/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::vector<unsigned long> f{0, 0, 0};
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  for (std::string field; rest >> field;) f.push_back(std::strtoul(field.c_str(), nullptr, 10));
  ASSERT_GE(f.size(), 52u) << line;
  prctl_mm_map map{};
  map.start_code = f[26];
  map.end_code = f[27];
  map.start_stack = f[28];
  map.start_data = f[45];
  map.end_data = f[46];
  map.start_brk = f[47];
  map.arg_start = map.arg_end = f[48];  // no command line
  map.env_start = map.env_end = f[50];  // no environment
  map.exe_fd = static_cast<uint32_t>(-1);
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    map.brk = reinterpret_cast<unsigned long>(::sbrk(0));
    const bool emptied = ::prctl(PR_SET_MM, PR_SET_MM_MAP, &map, sizeof map, 0) == 0;
    const char said = emptied ? 'y' : static_cast<char>(errno);
    [[maybe_unused]] ssize_t n = ::write(ready[1], &said, 1);
    if (!emptied) ::_exit(127);
    const timespec half{0, 500000000};
    ::nanosleep(&half, nullptr);
    char name[] = "sleep", one[] = "1";
    char* argv[] = {name, one, nullptr};
    ::execvp(argv[0], argv);
    ::_exit(127);
  }
  ::close(ready[1]);
  char said = 0;
  while (::read(ready[0], &said, 1) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  if (FILE* f = std::fopen(std::getenv(kPidsVar), "a")) {
    std::fprintf(f, "%d\n", static_cast<int>(pid));
    std::fclose(f);
  }
  ASSERT_EQ(said, 'y') << "the child's command line and environment cannot be emptied: " << std::strerror(said);
  EXPECT_TRUE(testutil::WaitForTheTestsProcesses(10000));
  EXPECT_FALSE(RunsItsOwnCode(pid)) << "the wait ended while the program it started ran";
  ::waitpid(pid, nullptr, 0);
}

TEST(TestMainRole, DISABLED_EndsWhatItStarts) {
  const pid_t pid = StartSleeper();
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// A suite whose set-up starts a process that nothing ends.
class TestMainSuiteRole : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartSleeper(); }
};

TEST_F(TestMainSuiteRole, DISABLED_Runs) {}

struct RoleRun {
  int status = -1;  // exit status, -1 when it did not end
  std::string output;
  std::vector<uint32_t> started;
};

// Runs this program with only the role, its output to a file.
RoleRun RunRole(const std::string& role) {
  testutil::TempHome home;
  const std::string pids = home.path() + "/pids", output = home.path() + "/output";
  testutil::EnvVar pidsVar(kPidsVar, pids.c_str());
  const std::string exe = plat::OwnExecutablePath(), filter = "--gtest_filter=" + role;
  const char* argv[] = {exe.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
  RoleRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  int status = 0;
  if (testutil::WaitUntil(60000, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  std::ifstream out(output);
  run.output.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
  std::ifstream in(pids);
  for (uint32_t p; in >> p;) run.started.push_back(p);
  return run;
}

// What a test leaves running fails it and is named; what has ended, what
// was ended, and what was meant to outlive the test do not fail it. Either
// way nothing the role started still runs once its program has ended.
TEST(TestMain, ATestThatLeavesAProcessRunningFailsAndNamesIt) {
  // A forked copy goes by this program's name and command line.
  auto copyFor = [](const std::string& role) {
    return "test_support (" + plat::OwnExecutablePath() + " --gtest_filter=" + role +
           " --gtest_also_run_disabled_tests)";
  };
  const std::string sleeper = "sleep (sleep 300)";
  // How the output names a process: "<pid> <name> (<command line>)", with
  // what it says of it.
  const char *leftByTheTest = " running; killed", *outsideAnyTest = ", started outside any test",
             *outlived = " outlived its test";
  struct Case {
    const char* role;
    int status;
    std::string named;  // each process the role started, after its pid; empty: not named
    const char* says;
  } cases[] = {
      {"TestMainRole.DISABLED_LeavesASleeperRunning", 1, sleeper, leftByTheTest},
      {"TestMainRole.DISABLED_LeavesAForkedCopyRunning", 1, copyFor("TestMainRole.DISABLED_LeavesAForkedCopyRunning"),
       leftByTheTest},
      {"TestMainRole.DISABLED_LeavesAZombie:TestMainRole.DISABLED_FindsTheZombieReaped", 0, "", ""},
      {"TestMainRole.DISABLED_StartsOneMeantToOutliveIt", 0, sleeper, outlived},
      {"TestMainRole.DISABLED_ForksOneMeantToOutliveIt", 0, copyFor("TestMainRole.DISABLED_ForksOneMeantToOutliveIt"),
       outlived},
      {"TestMainRole.DISABLED_WaitsForOneThatEndsByItself", 0, "", ""},
      {"TestMainRole.DISABLED_WaitsForOneInsideAnExec", 0, "", ""},
      {"TestMainRole.DISABLED_EndsWhatItStarts", 0, "", ""},
      {"TestMainSuiteRole.DISABLED_Runs", 1, sleeper, outsideAnyTest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    const RoleRun run = RunRole(c.role);
    EXPECT_EQ(run.status, c.status) << run.output;
    for (uint32_t pid : run.started) {
      if (!c.named.empty()) {
        const std::string named = std::to_string(pid) + " " + c.named + c.says;
        EXPECT_NE(run.output.find(named), std::string::npos) << named << " in:\n" << run.output;
      }
      EXPECT_TRUE(testutil::WaitUntil(10000, [&] { return !plat::ProcessAlive(pid); }))
          << "process " << pid << " still runs after the role's program ended";
    }
  }
}

}  // namespace
