#include "platform/system/process.h"
#include "platform/system/runtime_dir.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/temp_home.h"
#include "platform/system/thread.h"
#include "support/wait.h"
#include <sstream>

namespace {

TEST(Process, ExitCodesSurviveTheEightBitStatus) {
  struct Case {
    uint32_t code;
    int status;
    uint32_t readBack;
  } cases[] = {
      {0, 0, 0},
      {1, 1, 1},
      {255, 255, 255},
      {0xA23123u, 35, 0xA23123u},  // too little memory
      {35, 35, 0xA23123u},         // 35 is reserved for it
      {1234, 1234 & 0xFF, 1234 & 0xFF},
      {0x80004005u, 5, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ExitStatusFor(c.code), c.status) << c.code;
    EXPECT_EQ(plat::ExitCodeFromStatus(plat::ExitStatusFor(c.code)), c.readBack) << c.code;
  }
}

// Child roles: end with the code given in ZEPH_TEST_EXIT_CODE.
TEST(ProcessChild, DISABLED_ExitWithCode) {
  const char* code = std::getenv("ZEPH_TEST_EXIT_CODE");
  ASSERT_NE(code, nullptr);
  plat::ExitProcess(static_cast<uint32_t>(std::strtoul(code, nullptr, 0)));
}

TEST(Process, ChildExitCodeReachesTheParent) {
  for (const char* code : {"0xA23123", "0", "7"}) {
    ::setenv("ZEPH_TEST_EXIT_CODE", code, 1);
    auto child = testutil::StartChildRole("ProcessChild.DISABLED_ExitWithCode");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Wait(), std::strtoul(code, nullptr, 0)) << code;
    EXPECT_EQ(child->Wait(), std::strtoul(code, nullptr, 0));  // asked again
    uint32_t again = 1;
    EXPECT_TRUE(child->TryWait(&again));
    EXPECT_EQ(again, std::strtoul(code, nullptr, 0));
  }
  ::unsetenv("ZEPH_TEST_EXIT_CODE");
}

TEST(Process, StartFailsForMissingOrNonExecutableFiles) {
  testutil::TempHome home;
  std::string plain = home.path() + "/plain.txt";
  std::FILE* f = std::fopen(plain.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("#!/bin/sh\nexit 3\n", f);
  std::fclose(f);

  EXPECT_EQ(plat::ChildProcess::Start(home.path() + "/missing", {}), nullptr);
  EXPECT_EQ(plat::ChildProcess::Start(plain, {}), nullptr);  // not executable
  EXPECT_EQ(plat::ChildProcess::Start(home.path(), {}), nullptr);  // a folder
  EXPECT_EQ(plat::ChildProcess::Start("", {}), nullptr);

  ::chmod(plain.c_str(), 0755);
  auto child = plat::ChildProcess::Start(plain, {});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(), 3u);
}

TEST(Process, ArgumentsArriveUnchanged) {
  testutil::TempHome home;
  std::string script = home.path() + "/args.sh";
  std::string out = home.path() + "/args.out";
  std::FILE* f = std::fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "#!/bin/sh\nprintf '%%s|' \"$0\" \"$#\" \"$@\" > '%s'\n", out.c_str());
  std::fclose(f);
  ::chmod(script.c_str(), 0755);

  auto child = plat::ChildProcess::Start(script, {"/NoCloseFS", "two words", "$HOME", ""});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(), 0u);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::ReadWholeFile(out, bytes, 64 << 20));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            script + "|4|/NoCloseFS|two words|$HOME||");
}

TEST(Process, CommandLineSplitsAndJoins) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"/NoCloseFS", {"/NoCloseFS"}},
      {" a  b\tc ", {"a", "b", "c"}},
      {"\"/opt/my games/x\" -ScreenSaver", {"/opt/my games/x", "-ScreenSaver"}},
      {"\"\"", {""}},
      {"a\"b c\"d", {"ab cd"}},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::SplitCommandLine(c.line), c.args) << c.line;

  const char* argv[] = {"/bin/prog", "/NoCloseFS", "x"};
  EXPECT_EQ(plat::JoinCommandLine(3, argv), "/NoCloseFS x");
  EXPECT_EQ(plat::JoinCommandLine(1, argv), "");
}

TEST(Process, SingleInstanceLockExcludesASecondHolder) {
  testutil::TempHome home;
  const std::string name = "VrnRunOnce V1.0 VrnZephyrholms";
  plat::SingleInstanceLock first, second;
  EXPECT_EQ(first.Acquire(name), plat::SingleInstanceLock::Result::kAcquired);
  EXPECT_TRUE(plat::FileExists(plat::RuntimeDir() + "/" + name + ".lock"));
  EXPECT_EQ(second.Acquire(name), plat::SingleInstanceLock::Result::kHeldElsewhere);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(second.Acquire("other"), plat::SingleInstanceLock::Result::kAcquired);
  first.Release();
  EXPECT_EQ(second.Acquire(name), plat::SingleInstanceLock::Result::kAcquired);
  EXPECT_EQ(plat::SingleInstanceLock::PathFor("a/b"), plat::RuntimeDir() + "/a_b.lock");
}

TEST(Process, SingleInstanceLockReportsALockItCannotMake) {
  testutil::TempHome home;
  // A folder where the lock file should be: the lock cannot be opened.
  const std::string path = plat::SingleInstanceLock::PathFor("x");
  ASSERT_TRUE(plat::CreateDirectories(path));
  plat::SingleInstanceLock lock;
  EXPECT_EQ(lock.Acquire("x"), plat::SingleInstanceLock::Result::kFailed);
  EXPECT_FALSE(lock.held());
  // The failure names the file and the reason.
  EXPECT_NE(lock.error().find(path + ": "), std::string::npos) << lock.error();
}

// A lock file at a path of the caller's excludes a second holder (of this
// process too) until the first lets go, and locks only a file: a link, a
// folder or a FIFO in its place fails, naming the path.
TEST(Process, ALockFileAtAPathOfTheCallersTakesOnlyAFile) {
  testutil::TempHome home;
  const std::string path = home.path() + "/PlugInData.lock";
  plat::SingleInstanceLock first, second;
  EXPECT_EQ(first.AcquireFile(path), plat::SingleInstanceLock::Result::kAcquired);
  EXPECT_EQ(second.AcquireFile(path), plat::SingleInstanceLock::Result::kHeldElsewhere);
  EXPECT_FALSE(second.held());
  first.Release();
  EXPECT_FALSE(plat::FileExists(path));
  EXPECT_EQ(second.AcquireFile(path), plat::SingleInstanceLock::Result::kAcquired);
  second.Release();
  const std::string elsewhere = home.path() + "/elsewhere.lock";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a link", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0); }},
      {"a folder", [&] { ASSERT_TRUE(plat::CreateDirectories(path)); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    plat::SingleInstanceLock other;
    EXPECT_EQ(other.AcquireFile(path), plat::SingleInstanceLock::Result::kFailed);
    EXPECT_EQ(other.error().rfind(path + ": ", 0), 0u) << other.error();
    std::filesystem::remove(path);
  }
  EXPECT_FALSE(plat::FileExists(elsewhere));
}

// Waits up to a minute for a file to exist.
bool AwaitFile(const std::string& path) {
  return testutil::WaitUntil(60000, [&] { return plat::FileExists(path); }, 10);
}

// Child role: one start of a program. It says it is ready, waits for the
// common start signal, tries the lock once, and ends with 1 when it got it
// (after holding it until told to let go), 2 when another holds it, 3 when
// the lock failed.
TEST(ProcessChild, DISABLED_TakeTheLock) {
  const std::string dir = std::getenv("ZEPH_TEST_LOCK_DIR");
  const std::string ready = dir + "/ready-" + std::to_string(::getpid());
  std::fclose(std::fopen(ready.c_str(), "w"));
  if (!AwaitFile(dir + "/go")) plat::ExitProcess(4);
  plat::SingleInstanceLock lock;
  switch (lock.Acquire("VrnRunOnce V1.0 VrnZephyrholms")) {
    case plat::SingleInstanceLock::Result::kAcquired:
      AwaitFile(dir + "/release");
      plat::ExitProcess(1);
    case plat::SingleInstanceLock::Result::kHeldElsewhere:
      plat::ExitProcess(2);
    default:
      plat::ExitProcess(3);
  }
}

TEST(Process, OfTwentySimultaneousStartsExactlyOneTakesTheLock) {
  testutil::TempHome home;
  ::setenv("ZEPH_TEST_LOCK_DIR", home.path().c_str(), 1);
  constexpr int kStarts = 20;
  std::vector<std::unique_ptr<plat::ChildProcess>> children;
  for (int i = 0; i < kStarts; ++i) {
    children.push_back(testutil::StartChildRole("ProcessChild.DISABLED_TakeTheLock"));
    ASSERT_NE(children.back(), nullptr);
  }
  // All of them at the lock at the same moment.
  for (auto& c : children) ASSERT_TRUE(AwaitFile(home.path() + "/ready-" + std::to_string(c->pid())));
  std::fclose(std::fopen((home.path() + "/go").c_str(), "w"));
  // The losers end at once; the winner holds the lock until released.
  int ended = 0, holders = 0, losers = 0;
  std::vector<bool> done(kStarts, false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ended < kStarts - 1 && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < kStarts; ++i) {
      uint32_t code = 0;
      if (!done[i] && children[i]->TryWait(&code)) {
        done[i] = true;
        ++ended;
        holders += code == 1;
        losers += code == 2;
      }
    }
    ::usleep(5000);
  }
  EXPECT_EQ(ended, kStarts - 1);
  std::fclose(std::fopen((home.path() + "/release").c_str(), "w"));
  for (int i = 0; i < kStarts; ++i) {
    if (done[i]) continue;
    uint32_t code = children[i]->Wait();
    holders += code == 1;
    losers += code == 2;
  }
  ::unsetenv("ZEPH_TEST_LOCK_DIR");
  EXPECT_EQ(holders, 1);
  EXPECT_EQ(losers, kStarts - 1);
}

// A lock this process holds is its own alone until it lets go: a second
// holder of the process is refused, the removal of lock files nobody holds
// passes it by, and another program cannot take it. Also where locks are
// POSIX ones, as NFS makes them: one process would take such a lock again,
// and any close of a descriptor of the file drops it.
TEST(Process, ALockHeldStaysItsHoldersAlone) {
  for (const char* locks : {"", "nfs-flock"}) {
    SCOPED_TRACE(*locks ? locks : "flock");
    testutil::TempHome home;
    testutil::EnvVar refuse("ZEPH_REFUSE_CALLS", *locks ? locks : nullptr);
    testutil::EnvVar dir("ZEPH_TEST_LOCK_DIR", home.path().c_str());
    const std::string name = "VrnRunOnce V1.0 VrnZephyrholms";
    plat::SingleInstanceLock held, second;
    ASSERT_EQ(held.Acquire(name), plat::SingleInstanceLock::Result::kAcquired);
    EXPECT_EQ(second.Acquire(name), plat::SingleInstanceLock::Result::kHeldElsewhere);
    EXPECT_FALSE(plat::SingleInstanceLock::RemoveUnheldLockFile(plat::SingleInstanceLock::PathFor(name)));
    EXPECT_TRUE(plat::FileExists(plat::SingleInstanceLock::PathFor(name)));
    // Another program tries at once, and would let go at once.
    for (const char* signal : {"/go", "/release"}) std::fclose(std::fopen((home.path() + signal).c_str(), "w"));
    auto other = testutil::StartChildRole("ProcessChild.DISABLED_TakeTheLock");
    ASSERT_NE(other, nullptr);
    uint32_t code = 0;
    ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return other->TryWait(&code); })) << "the other program did not end";
    EXPECT_EQ(code, 2u) << "another program took the lock (1) or failed (3)";
    EXPECT_TRUE(held.held());
  }
}

// The quit signals are noted, not fatal, while a scope lives; each is taken
// once; the old handlers come back when it ends.
TEST(Process, QuitSignalsAreNotedWhileAScopeLives) {
  EXPECT_EQ(plat::TakeQuitSignal(), 0);
  {
    plat::QuitSignalScope scope;
    plat::QuitSignalScope inner;  // does nothing
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      ASSERT_EQ(::raise(sig), 0);
      EXPECT_EQ(plat::TakeQuitSignal(), sig);
      EXPECT_EQ(plat::TakeQuitSignal(), 0);
    }
    // A write to a pipe nobody reads fails; it does not end the program.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    EXPECT_EQ(::write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);
    // A program started meanwhile has SIGPIPE as usual (its SigIgn mask,
    // bit SIGPIPE - 1, is clear).
    auto child = plat::ChildProcess::Start("/bin/sleep", {"30"});
    ASSERT_TRUE(child);
    std::ifstream status("/proc/" + std::to_string(child->pid()) + "/status");
    std::string line;
    unsigned long long ignored = ~0ull;
    while (std::getline(status, line))
      if (line.compare(0, 7, "SigIgn:") == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
    ::kill(child->pid(), SIGKILL);
    child->Wait();
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction now;
    ASSERT_EQ(::sigaction(sig, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
  }
}

// The deadline after a quit runs from the quit on, until the program says
// that what it guarded is done: then no countdown is left, and a later quit
// starts none.
TEST(Process, AQuitDeadlineCancelledLeavesNoCountdown) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    plat::QuitSignalScope scope;
    plat::SetQuitDeadline(30, 3, "deadline passed");
    plat::NoteQuit(SIGTERM);
    const unsigned armed = ::alarm(30);  // what was left of it, set again
    plat::CancelQuitDeadline();
    const unsigned leftAfterCancel = ::alarm(0);
    plat::NoteQuit(SIGTERM);
    const unsigned leftAfterSecondQuit = ::alarm(0);
    ::_exit(armed == 0 ? 10 : leftAfterCancel != 0 ? 11 : leftAfterSecondQuit != 0 ? 12 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no countdown after the quit; 11: one left after the cancel; "
                                       "12: a quit after the cancel started one";
}

TEST(Process, FreeMemoryFromMeminfo) {
  struct Case {
    const char* text;
    uint64_t bytes;
  } cases[] = {
      {"MemTotal: 100 kB\nMemFree: 10 kB\nMemAvailable: 50 kB\n", 50 * 1024},
      {"MemTotal: 100 kB\nMemFree: 10 kB\n", 10 * 1024},
      {"XMemAvailable: 7 kB\nMemFree: 3 kB\n", 3 * 1024},
      {"MemAvailable:    14648 kB\n", 14648ull * 1024},
      {"garbage", 0},
      {"MemAvailable: x kB\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::FreeMemoryFromMeminfo(c.text), c.bytes) << c.text;
  EXPECT_GT(plat::FreePhysicalMemory(), 0u);
}

// A power supply of a folder like /sys/class/power_supply: its name, its
// "type" and further attribute files.
struct Supply {
  const char* name;
  const char* type;
  std::vector<std::pair<const char*, const char*>> files;
};

// Builds the folder `dir` with the supplies.
void MakeSupplies(const std::string& dir, const std::vector<Supply>& supplies) {
  ASSERT_TRUE(plat::CreateDirectories(dir));
  for (const Supply& s : supplies) {
    const std::string base = dir + "/" + s.name;
    ASSERT_TRUE(plat::CreateDirectories(base));
    std::vector<std::pair<const char*, const char*>> files = s.files;
    files.emplace_back("type", s.type);
    for (const auto& [file, value] : files) {
      std::FILE* f = std::fopen((base + "/" + file).c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fprintf(f, "%s\n", value);
      std::fclose(f);
    }
  }
}

TEST(Process, ExternalPowerFromTheMachinesOwnSupplies) {
  testutil::TempHome home;
  const Supply mainsOn{"AC", "Mains", {{"online", "1"}}};
  const Supply mainsOff{"AC", "Mains", {{"online", "0"}}};
  const Supply battery{"BAT0", "Battery", {{"present", "1"}, {"scope", "System"}}};
  // A wireless mouse's battery, as the HID driver lists it.
  const Supply mouse{"hid-00:11:22:33:44:55-battery", "Battery", {{"present", "1"}, {"scope", "Device"}}};
  struct Case {
    const char* what;
    std::vector<Supply> supplies;
    bool external;
  } cases[] = {
      {"no supplies at all", {}, true},
      {"mains on", {mainsOn}, true},
      {"mains off, no battery", {mainsOff}, true},
      {"battery only", {battery}, false},
      {"battery without present or scope file", {{"BAT0", "Battery", {}}}, false},
      {"empty battery slot", {{"BAT0", "Battery", {{"present", "0"}}}}, true},
      {"battery, mains off", {battery, mainsOff}, false},
      {"battery, mains on", {battery, mainsOn}, true},
      {"battery, USB on", {battery, {"usb", "USB_C", {{"online", "1"}}}}, true},
      {"a device's battery only", {mouse}, true},
      {"a device's battery, mains on", {mouse, mainsOn}, true},
      {"a device's battery, mains off", {mouse, mainsOff}, true},
      {"a device's battery and the machine's", {mouse, battery}, false},
      {"a device's charger online, the machine's battery", {battery, {"pen-ac", "Mains", {{"online", "1"}, {"scope", "Device"}}}}, false},
      {"supply of an unknown type", {{"hid", "Unknown", {{"online", "1"}}}}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string dir = home.path() + "/ps" + std::to_string(n++);
    MakeSupplies(dir, c.supplies);
    EXPECT_EQ(plat::IsOnExternalPower(dir), c.external) << c.what;
  }
  EXPECT_TRUE(plat::IsOnExternalPower(home.path() + "/missing"));
}

TEST(Process, BatteryChargeFromPowerSupplies) {
  testutil::TempHome home;
  struct Case {
    const char* what;
    std::vector<Supply> supplies;
    int percent;
  } cases[] = {
      {"no supplies at all", {}, 255},
      {"mains only", {{"AC", "Mains", {}}}, 255},
      {"a battery", {{"AC", "Mains", {}}, {"BAT0", "Battery", {{"capacity", "57"}}}}, 57},
      {"a battery that tells no charge", {{"BAT0", "Battery", {}}}, 255},
      {"a charge that is no number", {{"BAT0", "Battery", {{"capacity", "lots"}}}}, 255},
      {"the first battery that tells", {{"BAT1", "Battery", {{"capacity", "80"}}}, {"BAT0", "Battery", {}}}, 80},
      {"a full battery", {{"BAT0", "Battery", {{"capacity", "100"}}}}, 100},
      {"a driver past full", {{"BAT0", "Battery", {{"capacity", "104"}}}}, 100},
      {"a negative charge", {{"BAT0", "Battery", {{"capacity", "-3"}}}}, 255},
      {"a device's battery only", {{"BAT0", "Battery", {{"capacity", "12"}, {"scope", "Device"}}}}, 255},
      {"a device's battery first by name",
       {{"BAT0", "Battery", {{"capacity", "12"}, {"scope", "Device"}}}, {"BAT1", "Battery", {{"capacity", "90"}}}},
       90},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string dir = home.path() + "/bat" + std::to_string(n++);
    MakeSupplies(dir, c.supplies);
    EXPECT_EQ(plat::BatteryPercent(dir), c.percent) << c.what;
  }
  EXPECT_EQ(plat::BatteryPercent(home.path() + "/missing"), 255);
}

TEST(Process, ProcessFacts) {
  uint32_t self = plat::CurrentProcessId();
  EXPECT_TRUE(plat::ProcessAlive(self));
  EXPECT_NE(plat::ProcessStartTime(self), 0u);
  EXPECT_EQ(plat::OwnProgramPath(), plat::OwnExecutablePath());

  auto child = plat::ChildProcess::Start("/bin/true", {});
  ASSERT_NE(child, nullptr);
  uint32_t pid = static_cast<uint32_t>(child->pid());
  EXPECT_EQ(child->Wait(), 0u);
  EXPECT_FALSE(plat::ProcessAlive(pid));
  EXPECT_EQ(plat::ProcessStartTime(pid), 0u);
  EXPECT_FALSE(plat::ProcessAlive(0));
}

}  // namespace

namespace {

TEST(SpawnDetached, TheProgramRunsOutsideOurProcessTreeAndAMissingOneFails) {
  testutil::TempHome home;
  const std::string out = home.path() + "/spawned";
  // The shell notes its parent and session; a detached program's parent is
  // not us and its session is a new one.
  ASSERT_TRUE(plat::SpawnDetached(
      "/bin/sh", {"-c", "echo $PPID $(ps -o sid= -p $$ 2>/dev/null || echo 0) $$ > " + out}));
  // The shell's line is whole once it ends in a newline.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] {
    bytes.clear();
    return plat::ReadWholeFile(out, bytes, 64 << 20) && !bytes.empty() && bytes.back() == '\n';
  })) << "the detached shell wrote no line";
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  long ppid = 0, sid = 0, pid = 0;
  in >> ppid >> sid >> pid;
  EXPECT_NE(ppid, static_cast<long>(plat::CurrentProcessId()));
  if (sid != 0) {
    EXPECT_NE(sid, static_cast<long>(::getsid(0)));
  }

  std::string error;
  EXPECT_FALSE(plat::SpawnDetached(home.path() + "/missing", {}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(plat::ProgramPathOfProcess(plat::CurrentProcessId()), plat::OwnExecutablePath());
  EXPECT_EQ(plat::ProgramPathOfProcess(0), "");
}

}  // namespace
