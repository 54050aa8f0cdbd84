// The running services host goes by the options as the player sets them,
// however many programs of the suite have opened and closed the registry
// meanwhile: an ordinary session, the host started first, the island and a
// mini-game played and closed, then the options program run again and
// again. Every program's connection to the registry shares the registry's
// log and its index with the host's; were the host's locks on them lost, the
// next program to close would take itself for the last one and remove them,
// and the host would read on in a log no program writes.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "program_home.h"
#include "run_program.h"
#include "services_host.h"
#include "support/proc.h"
#include "support/wait.h"
// Last: the X headers define names that other headers use.
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What /proc holds of a process in `path` ("" once it has ended: its files
// then fail to read).
std::string ReadAll(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// The island programs running as the screen saver of the suite home `home`
// (their command line holds "-ScreenSaver", their environment the home).
std::vector<int> Savers(const std::string& home) {
  std::vector<int> pids;
  const std::string mark = std::string("ZEPHYRHOLMS_HOME=") + home + '\0';
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = ReadAll(entry.path().string() + "/cmdline");
    if (cmdline.find(std::string("zephyrholms") + '\0' + "-ScreenSaver") == std::string::npos) continue;
    if (ReadAll(entry.path().string() + "/environ").find(mark) == std::string::npos) continue;
    pids.push_back(std::stoi(name));
  }
  return pids;
}

// What is wrong with the host's hold on the registry `db`: its connection
// has the file at the path open, and no registry file removed or kept
// aside since. "" when nothing is.
std::string HostsHold(int pid, const std::string& db) {
  std::string wrong;
  bool holds = false;
  for (const auto& [link, atPath] : testutil::OpenFilesBesides(pid, "registry.db", db)) {
    if (link.find("registry.db-") != std::string::npos) continue;  // a journal of a write under way
    if (atPath)
      holds = true;
    else
      wrong += "holds " + link + "; ";
  }
  if (!holds) wrong += "registry.db is not open; ";
  return wrong;
}

// The user comes back: the X server's idle time starts again from now.
void UserActive(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr) << display;
  XForceScreenSaver(d, ScreenSaverReset);
  XSync(d, False);
  XCloseDisplay(d);
}

// The player sets the options in the options program (first closing a box
// it shows at its start, when `boxFirst`): active all the while (the X
// server's idle time starts again every moment until the program has
// closed). "" when it ended well, else what it said.
std::string SetOptions(zeph_test::ProgramRunner& runner, const testutil::XSession& session,
                       const std::string& script, bool boxFirst = false) {
  const auto options =
      runner.Start(zeph_test::BuiltProgram("VrnZephyrholmsConfig"),
                   std::string(boxFirst ? "dismiss\n" : "") + "page 1\n" + script + "ok\n", "", session.Env());
  std::optional<uint32_t> status;
  for (int i = 0; i < 1200 && !status; ++i) {
    UserActive(session.display());
    status = options->EndsWithin(100);
  }
  UserActive(session.display());
  return status == std::optional<uint32_t>(0) ? std::string() : "the options program: " + options->Output();
}

// A setting of the screen saver in the options program.
struct Setting {
  const char* what;
  const char* script;
  int timeoutSeconds;  // 0: switched off
};

// The host goes by the setting just made, from the time the user last
// moved (`idleSince`): the saver comes when the idle time reaches the
// time-out set, never sooner, and is ended again; no saver starts while it
// is switched off.
void ExpectTheHostFollows(zeph_test::ProgramRunner& runner, zeph_test::StartedProgram& host, const Setting& s,
                          Clock::time_point idleSince) {
  const std::string db = runner.Home() + "/registry.db";
  if (s.timeoutSeconds == 0) {
    // Past the time-out of the setting before, and a few looks more of
    // the worker at the settings (it looks once a second while idle).
    ASSERT_TRUE(testutil::WaitUntil(60000, [&] {
      return !Savers(runner.Home()).empty() || Clock::now() - idleSince > std::chrono::seconds(12);
    }));
    const uint64_t from = zeph_test::WorkerSleeps(host.pid());
    ASSERT_TRUE(testutil::WaitUntil(30000, [&] {
      return !Savers(runner.Home()).empty() || zeph_test::WorkerSleeps(host.pid()) >= from + 6;
    })) << "the worker did not run";
    EXPECT_EQ(Savers(runner.Home()), std::vector<int>{}) << "the saver started while switched off";
  } else {
    std::vector<int> savers;
    ASSERT_TRUE(testutil::WaitUntil(90000, [&] { return !(savers = Savers(runner.Home())).empty(); }))
        << "the saver did not come\n" << host.Output();
    EXPECT_GE(Clock::now() - idleSince, std::chrono::seconds(s.timeoutSeconds))
        << "the saver came before the time-out set";
    for (int pid : savers) ::kill(pid, SIGTERM);
    EXPECT_TRUE(testutil::WaitUntil(30000, [&] { return Savers(runner.Home()).empty(); }));
    EXPECT_EQ(HostsHold(host.pid(), db), "") << "after the saver closed";
  }
  for (int pid : Savers(runner.Home())) ::kill(pid, SIGKILL);
}

TEST(HostSession, TheRunningHostFollowsEveryOptionSetAfterProgramsClosed) {
  testutil::XSession session;  // the user's idle time, for the host
  ASSERT_TRUE(session.ok()) << session.why();
  zeph_test::ProgramRunner runner;
  const std::string db = runner.Home() + "/registry.db";
  auto setOptions = [&](const std::string& script) { return SetOptions(runner, session, script); };
  // Switched off at first: nothing starts while the games are played.
  ASSERT_EQ(setOptions("check 1000 0\n"), "");

  std::string why;
  const auto started = zeph_test::StartServicesHost(runner, session.Env(), why);
  ASSERT_NE(started, nullptr) << why;
  zeph_test::StartedProgram& host = *started;
  EXPECT_EQ(HostsHold(host.pid(), db), "") << "after the host's start";

  // A game played and closed, then a mini-game.
  const zeph_test::ProgramRun island = runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 400\nquit\n");
  ASSERT_EQ(island.status, 0) << island.output;
  EXPECT_EQ(HostsHold(host.pid(), db), "") << "after the island closed";
  const zeph_test::ProgramRun tessel = runner.Run(zeph_test::BuiltProgram("tessel"), "at 90\nquit\n");
  ASSERT_EQ(tessel.status, 0) << tessel.output;
  EXPECT_EQ(HostsHold(host.pid(), db), "") << "after the mini-game closed";

  // Each setting in turn, from the time the user last moved.
  for (const Setting& s : {Setting{"switched on, 10 seconds", "check 1000 1\ntime 0 0 10\n", 10},
                           Setting{"switched off", "check 1000 0\n", 0},
                           Setting{"switched on, 20 seconds", "check 1000 1\ntime 0 0 20\n", 20}}) {
    SCOPED_TRACE(s.what);
    ASSERT_EQ(setOptions(s.script), "");
    const Clock::time_point idleSince = Clock::now();
    EXPECT_EQ(HostsHold(host.pid(), db), "") << "after the options program closed";
    ExpectTheHostFollows(runner, host, s, idleSince);
  }
  ASSERT_TRUE(host.Signal(SIGTERM));
  EXPECT_EQ(host.EndsWithin(30000), std::optional<uint32_t>(0)) << host.Output();
}

// The whole of a file as it is now ("" when it cannot be read).
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts `bytes` at `path` as a program replaces a file: a new file renamed
// over it.
void PutInPlace(const std::string& path, const std::string& bytes) {
  {
    std::ofstream out(path + ".new", std::ios::binary);
    out << bytes;
  }
  ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0) << path;
}

// The registry replaced under the running host: found damaged and kept
// aside by another program (which starts a fresh one), then put back from a
// copy of the file. Soon after the options program closed, the
// host holds no removed file of the registry, and it goes by the option set.
TEST(HostSession, TheRunningHostFollowsARegistryKeptAsideOrPutBack) {
  testutil::XSession session;
  ASSERT_TRUE(session.ok()) << session.why();
  zeph_test::ProgramRunner runner;
  const std::string db = runner.Home() + "/registry.db";
  ASSERT_EQ(SetOptions(runner, session, "check 1000 0\n"), "");
  std::string why;
  const auto started = zeph_test::StartServicesHost(runner, session.Env(), why);
  ASSERT_NE(started, nullptr) << why;
  zeph_test::StartedProgram& host = *started;
  ASSERT_EQ(HostsHold(host.pid(), db), "") << "after the host's start";
  const std::string copyOfFile = Bytes(db);
  ASSERT_FALSE(copyOfFile.empty());

  struct Step {
    const char* what;
    std::function<void()> replace;
    Setting next;
  };
  const Step steps[] = {
      {"found damaged and kept aside by another program",
       [&] {
         // The file overwritten where it stands: the options program finds
         // it damaged.
         std::ofstream(db, std::ios::binary | std::ios::in) << std::string(Bytes(db).size(), 'J');
       },
       Setting{"switched on, 10 seconds", "check 1000 1\ntime 0 0 10\n", 10}},
      {"put back from a copy of the file",
       [&] { PutInPlace(db, copyOfFile); },
       Setting{"switched on, 20 seconds", "check 1000 1\ntime 0 0 20\n", 20}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.replace();
    // It says in a box what it kept aside.
    ASSERT_EQ(SetOptions(runner, session, step.next.script, true), "");
    const Clock::time_point idleSince = Clock::now();
    // The worker looks at the settings once a second: the host lets the
    // removed file go at a look, and holds the registry at its place. The
    // time it takes is kept with the test's results (a second or two on a
    // machine at rest); the bound is one a loaded machine meets.
    std::string held;
    const std::optional<uint32_t> letGo =
        testutil::TimeUntil(30000, [&] { return (held = HostsHold(host.pid(), db)).empty(); });
    EXPECT_TRUE(letGo) << "after the options program closed: " << held;
    if (letGo) RecordProperty(std::string("let_go_ms_") + (&step == steps ? "kept_aside" : "put_back"), *letGo);
    ExpectTheHostFollows(runner, host, step.next, idleSince);
  }
  ASSERT_TRUE(host.Signal(SIGTERM));
  EXPECT_EQ(host.EndsWithin(30000), std::optional<uint32_t>(0)) << host.Output();
}

}  // namespace
