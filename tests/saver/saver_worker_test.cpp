// The screen saver's idle logic on an injected clock: each scenario is a
// table of steps (what happens, how the world changes) and what the worker
// must have done by then.
#include "saver/service/worker/saver_worker.h"

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "platform/system/registry.h"
#include "platform/system/text.h"
#include "platform/system/temp_home.h"

namespace {

class FakeSystem : public SaverSystem {
 public:
  FakeSystem() {
    now.year = 2026;
    now.month = 12;
    now.day = 14;
    now.hour = 20;
  }
  SystemTime Now() override { return now; }
  void Pause(uint32_t ms) override { Advance(ms); }
  // The activity event clears `clearsInMs` into the pause (-1: it stays
  // set through it).
  bool PauseWhileActive(uint32_t ms) override {
    const bool clears = clearsInMs >= 0 && clearsInMs <= static_cast<int64_t>(ms);
    Advance(clears ? clearsInMs : ms);
    clearsInMs = -1;
    return clears;
  }
  // The world may change while the worker pauses before a second look
  // (`inLookPause`, which says whether the user stayed away).
  bool PauseWhileIdle(uint32_t ms) override {
    Advance(ms);
    lookPausedMs += ms;
    return inLookPause ? inLookPause() : true;
  }
  bool OnExternalPower() override { return onAc; }
  std::vector<plat::CentreWindow> WindowsAtCentres() override {
    ++centreAsked;
    lookedAtMs.push_back(elapsedMs);
    std::vector<plat::CentreWindow> all{centre};
    all.insert(all.end(), others.begin(), others.end());
    return all;
  }
  plat::ProcessNames NamesOfProcess(uint32_t pid) override { return programs[pid]; }
  bool StartProgram(const std::string& path, const std::vector<std::string>& args) override {
    lastPath = path;
    lastArgs = args;
    ++starts;
    startedAtMs.push_back(elapsedMs);
    return startWorks;
  }
  bool FindMainWindow(plat::WindowHandle& out) override {
    out.pid = 4242;
    return mainWindow;
  }
  void PostPowerOn(const plat::WindowHandle&) override { ++posted; }
  void CloseProgram(const plat::WindowHandle&) override { ++closed; }
  bool PowerOnPasswordSet() override { return password; }
  bool Stopping() override { return stopping; }

  void Advance(int64_t ms) {
    AddMsToSystemTime(now, ms);
    elapsedMs += ms;
  }

  SystemTime now;
  int64_t elapsedMs = 0;
  int64_t clearsInMs = -1;
  bool onAc = true;
  plat::CentreWindow centre;                // at the main monitor's middle
  std::vector<plat::CentreWindow> others;   // at the other monitors' middles
  std::map<uint32_t, plat::ProcessNames> programs;
  bool startWorks = true;
  bool mainWindow = true;
  bool password = false;
  bool stopping = false;  // the service was told to stop
  int starts = 0, posted = 0, closed = 0, centreAsked = 0;
  std::function<bool()> inLookPause;
  int64_t lookPausedMs = 0;  // in all
  std::vector<int64_t> startedAtMs, lookedAtMs;
  std::string lastPath;
  std::vector<std::string> lastArgs;
};

// One time-out cycle: the wait ran its full second.
void IdleCycles(FakeSystem& sys, CScreenSaverWorker& worker, int n) {
  for (int i = 0; i < n; ++i) {
    sys.Advance(1000);
    worker.Cycle(SaverWake::kTimeout);
  }
}

void SetSetting(const char16_t* name, uint32_t value) {
  CRegistryKey(RegRoot::kLocalMachine, kSaverSettingsKey, true).SetDWord(name, value);
}

plat::CentreWindow FullScreenWindow(uint32_t pid) {
  plat::CentreWindow c;
  c.found = true;
  c.pid = pid;
  c.width = c.screenWidth = 800;
  c.height = c.screenHeight = 480;
  return c;
}

// A window of the process covering the left one of two monitors side by
// side (1600 x 600), the right one being the main monitor; `covering`
// false: a smaller window there.
plat::CentreWindow WindowOnTheLeftMonitor(uint32_t pid, bool covering = true) {
  plat::CentreWindow c;
  c.found = true;
  c.pid = pid;
  c.screenWidth = 1600;
  c.screenHeight = 600;
  c.monitor = plat::ScreenRect{0, 0, 800, 600};
  c.width = covering ? 800 : 640;
  c.height = covering ? 600 : 480;
  return c;
}

class SaverWorker : public ::testing::Test {
 protected:
  testutil::TempHome home;
  FakeSystem sys;
  CScreenSaverWorker worker{sys, "/opt/zeph/zephyrholms"};
  void SetUp() override { worker.Begin(); }
};

TEST_F(SaverWorker, DefaultsOnExternalPowerStartOnceAfterTwoMinutes) {
  IdleCycles(sys, worker, 119);
  EXPECT_EQ(sys.starts, 0);
  IdleCycles(sys, worker, 2);
  ASSERT_EQ(sys.starts, 1);
  EXPECT_EQ(sys.lastPath, "/opt/zeph/zephyrholms");
  EXPECT_EQ(sys.lastArgs, std::vector<std::string>{"-ScreenSaver"});
  // The first cycle only starts the count: the start is 120 s after it.
  EXPECT_GE(sys.startedAtMs[0], 120000);
  EXPECT_LE(sys.startedAtMs[0], 122000);
  // No second start while the user stays away, even after the game ended.
  IdleCycles(sys, worker, 600);
  EXPECT_EQ(sys.starts, 1);
  // The defaults were written back for the options program.
  CRegistryKey key(RegRoot::kLocalMachine, kSaverSettingsKey, false);
  EXPECT_EQ(key.GetDWord(u"propNameScreenSaverMode", REG_DWORD_NO_DEFAULT), 6u);
  EXPECT_EQ(key.GetDWord(u"propNameScreenSaverTimeout", REG_DWORD_NO_DEFAULT), 120u);
  // Activity ends "launched": the next idle time-out starts it again.
  sys.Advance(1000);
  worker.Cycle(SaverWake::kActivity);
  EXPECT_FALSE(worker.IsLaunched());
  IdleCycles(sys, worker, 125);
  EXPECT_EQ(sys.starts, 2);
}

// An idle second asks the desktop nothing (each question is a round trip
// to the display that wakes the host): the window at the centre is asked
// for a full-screen flag left up, and at the moment of a start; finding no
// reason to hold back, twice (the second look agrees).
TEST_F(SaverWorker, TheDesktopIsAskedOnlyWhenItsAnswerCounts) {
  IdleCycles(sys, worker, 60);
  EXPECT_EQ(sys.centreAsked, 0);
  SetSetting(u"propFSGameActive", 3);
  IdleCycles(sys, worker, 1);
  EXPECT_EQ(sys.centreAsked, 2);
  EXPECT_EQ(CRegistryKey(RegRoot::kLocalMachine, kSaverSettingsKey, false)
                .GetDWord(u"propFSGameActive", REG_DWORD_NO_DEFAULT),
            0u);
  IdleCycles(sys, worker, 59);
  EXPECT_EQ(sys.centreAsked, 2);
  IdleCycles(sys, worker, 2);
  ASSERT_EQ(sys.starts, 1);
  EXPECT_EQ(sys.centreAsked, 4);  // both of the start's checks, on two looks
  IdleCycles(sys, worker, 30);
  EXPECT_EQ(sys.centreAsked, 4);
}

// The waits keep a second's cycle (1000 ms), but the last one ends when the
// idle time reaches the time-out: the start comes on time, also when every
// cycle costs some time of its own (which would otherwise add up to a
// cycle's lateness).
TEST_F(SaverWorker, TheLastWaitEndsWhenTheTimeOutIsReached) {
  constexpr uint32_t kSecond = 1000;
  SetSetting(u"propNameScreenSaverTimeout", 5);
  EXPECT_EQ(worker.NextWaitMs(), kSecond);
  sys.Advance(250);
  worker.Cycle(SaverWake::kTimeout);  // the count starts here
  const int64_t countFrom = sys.elapsedMs;
  std::vector<uint32_t> waits;
  while (sys.starts == 0 && sys.elapsedMs < 20000) {
    sys.Advance(30);  // the cycle's own work
    waits.push_back(worker.NextWaitMs());
    sys.Advance(waits.back());
    worker.Cycle(SaverWake::kTimeout);
  }
  ASSERT_EQ(sys.starts, 1);
  // On time, but for the pause before the second look.
  EXPECT_EQ(sys.lookedAtMs.front(), countFrom + 5000);
  EXPECT_EQ(sys.startedAtMs[0] - sys.lookPausedMs, countFrom + 5000);
  for (size_t i = 0; i + 1 < waits.size(); ++i) EXPECT_EQ(waits[i], kSecond) << i;
  EXPECT_LT(waits.back(), kSecond);
  // Once started, the cycle is a second again.
  EXPECT_EQ(worker.NextWaitMs(), kSecond);
}

// The user-activity event clears once the last input is a second old; the
// time-out counts from that input, wherever the clear falls against the
// worker's one-second activity pause (which once made the start up to a
// second late).
TEST_F(SaverWorker, TheTimeOutCountsFromTheLastInputWhereverTheActivityEnds) {
  SetSetting(u"propNameScreenSaverTimeout", 5);
  IdleCycles(sys, worker, 3);
  struct Case {
    int activityCycles;  // kActivity wakes, each with the event set through its pause
    int64_t clearsInMs;  // when the event clears in the last pause
  };
  for (const Case& c : {Case{1, 0}, Case{1, 300}, Case{1, 1000}, Case{3, 999}}) {
    SCOPED_TRACE(::testing::Message() << c.activityCycles << " activity cycles, clear " << c.clearsInMs);
    const int starts = sys.starts;
    const int64_t paused = sys.lookPausedMs;
    sys.Advance(400);
    for (int i = 1; i < c.activityCycles; ++i) worker.Cycle(SaverWake::kActivity);
    sys.clearsInMs = c.clearsInMs;
    worker.Cycle(SaverWake::kActivity);
    const int64_t lastInput = sys.elapsedMs - 1000;
    while (sys.starts == starts && sys.elapsedMs < lastInput + 20000) {
      sys.Advance(worker.NextWaitMs());
      worker.Cycle(SaverWake::kTimeout);
    }
    ASSERT_EQ(sys.starts, starts + 1);
    // (On time, but for the pause before the second look.)
    EXPECT_EQ(sys.startedAtMs.back() - (sys.lookPausedMs - paused), lastInput + 5000);
  }
}

// A time-out whose milliseconds pass 32 bits (4,294,968 s: 2^32 ms plus
// 1 s) must not wrap into a time-out of about a second.
TEST_F(SaverWorker, AHugeTimeOutNeverWrapsIntoAShortOne) {
  SetSetting(u"propNameScreenSaverTimeout", 4294968u);
  IdleCycles(sys, worker, 10);
  EXPECT_EQ(sys.starts, 0);
}

TEST_F(SaverWorker, DisabledStartsNothingAndPausesEachCycle) {
  SetSetting(u"propNameScreenSaverMode", 0x16);
  IdleCycles(sys, worker, 300);
  EXPECT_EQ(sys.starts, 0);
  EXPECT_EQ(sys.elapsedMs, 600000);  // two seconds a cycle
}

TEST_F(SaverWorker, OnBatteryWithAcOnlyWaitsForThePlugAndCountsFromThere) {
  SetSetting(u"propNameScreenSaverMode", 0x02);
  sys.onAc = false;
  IdleCycles(sys, worker, 300);
  EXPECT_EQ(sys.starts, 0);
  sys.onAc = true;
  const int64_t plugged = sys.elapsedMs;
  IdleCycles(sys, worker, 125);
  ASSERT_EQ(sys.starts, 1);
  EXPECT_GE(sys.startedAtMs[0] - plugged, 120000);
  EXPECT_LE(sys.startedAtMs[0] - plugged, 122000);
}

TEST_F(SaverWorker, AGapOfFiveSecondsOrMoreRestartsTheCount) {
  IdleCycles(sys, worker, 100);
  sys.Advance(3600 * 1000);  // an hour asleep
  const int64_t woke = sys.elapsedMs;
  IdleCycles(sys, worker, 119);
  EXPECT_EQ(sys.starts, 0);
  IdleCycles(sys, worker, 3);
  ASSERT_EQ(sys.starts, 1);
  EXPECT_GE(sys.startedAtMs[0] - woke, 120000);
}

TEST_F(SaverWorker, AClockSetBackWaitsUntilTheOldIdleStartPlusTheTimeOut) {
  SetSetting(u"propNameScreenSaverTimeout", 10);
  IdleCycles(sys, worker, 5);
  const SystemTime idleStart = worker.IdleStart();
  AddMsToSystemTime(sys.now, -30000);  // the user sets the clock back
  // 25 s before the idle start now: 35 cycles to reach it plus the time-out.
  IdleCycles(sys, worker, 35);
  EXPECT_EQ(sys.starts, 0);
  IdleCycles(sys, worker, 1);
  ASSERT_EQ(sys.starts, 1);
  EXPECT_GE(SystemTimeDiffMs(sys.now, idleStart), 10000);
}

TEST_F(SaverWorker, AnExceptedProgramAtTheCentreBlocksAndDelaysAFullTimeOut) {
  SetSetting(u"propNameScreenSaverTimeout", 10);
  CRegistryKey(RegRoot::kLocalMachine, kSaverExceptionsKey, true).SetString(u"1", u"");
  CRegistryKey(RegRoot::kLocalMachine, kSaverExceptionsKey, true).SetString(u"2", u"tessel");
  sys.centre.found = true;
  sys.centre.pid = 77;
  sys.centre.width = 100;
  sys.centre.height = 100;
  sys.programs[77] = plat::ProcessNamesFrom("/some/where/TESSEL", std::string("TESSEL\0", 7), "TESSEL");  // another case, another folder
  // The count starts at the first cycle: the attempt comes at the 11th.
  IdleCycles(sys, worker, 11);
  EXPECT_EQ(sys.starts, 0);
  const int64_t blocked = sys.elapsedMs;
  sys.programs[77] = plat::ProcessNamesFrom("/some/where/caromix", std::string("caromix\0", 8), "caromix");  // another program comes to the front
  IdleCycles(sys, worker, 9);
  EXPECT_EQ(sys.starts, 0);  // the blocked attempt counts as one
  IdleCycles(sys, worker, 1);
  ASSERT_EQ(sys.starts, 1);
  EXPECT_GE(sys.startedAtMs[0] - blocked, 10000);
}

// An "Exceptions" list that cannot be read (the registry gone for a while)
// is the one read last, never an empty one: the saver does not start over
// the program the player excepted; while none has been read, a program at
// the centre holds it off.
TEST_F(SaverWorker, AnExceptionsListThatCannotBeReadIsTheOneReadLast) {
  SetSetting(u"propNameScreenSaverTimeout", 10);
  CRegistryKey(RegRoot::kLocalMachine, kSaverExceptionsKey, true).SetString(u"1", u"tessel");
  sys.centre.found = true;
  sys.centre.pid = 77;
  sys.programs[77] = plat::ProcessNamesFrom("/opt/zeph/bin/tessel", std::string("tessel\0", 7), "tessel");
  CScreenSaverWorker fresh(sys, "/opt/zeph/zephyrholms");
  fresh.Begin();
  IdleCycles(sys, worker, 11);  // the attempt, held off: the list read
  EXPECT_EQ(sys.starts, 0);
  {
    testutil::HomeGone gone(home);
    IdleCycles(sys, worker, 60);
    EXPECT_EQ(sys.starts, 0) << "the saver started over an excepted program";
    EXPECT_TRUE(fresh.IsExceptionProgramInFront(sys.centre)) << "a list never read is taken for an empty one";
  }
  IdleCycles(sys, worker, 30);
  EXPECT_EQ(sys.starts, 0);
}

// A listed name matches a program started under that name, whatever file
// the name leads to: the executable, the name it was started under, its
// process name, or the script an interpreter runs.
TEST_F(SaverWorker, AListedNameMatchesEveryNameTheProgramGoesBy) {
  struct Case {
    const char* what;
    const char* listed;
    const char* exe;
    std::vector<const char*> argv;
    const char* comm;
    bool blocked;
  };
  const Case cases[] = {
      {"the executable's own name", "tessel", "/opt/zeph/bin/tessel", {"/opt/zeph/bin/tessel"}, "tessel", true},
      {"started through a link of another name", "Territory", "/opt/zeph/bin/tessel",
       {"/home/u/bin/territory"}, "territory", true},
      {"a versioned executable behind its link", "python3", "/usr/bin/python3.11", {"python3", "-i"}, "python3", true},
      {"an alternatives link", "x-www-browser", "/usr/lib/firefox-esr/firefox-esr",
       {"/usr/bin/x-www-browser", "https://example.org"}, "firefox-esr", true},
      {"the link's target when started by it", "firefox-esr", "/usr/lib/firefox-esr/firefox-esr",
       {"/usr/bin/x-www-browser"}, "x-www-browser", true},
      {"a script run by an interpreter", "mygame.py", "/usr/bin/python3.11",
       {"/usr/bin/python3", "-u", "/home/u/games/mygame.py", "--full"}, "python3", true},
      {"a script started by its #! line", "demo.sh", "/usr/bin/bash", {"/bin/bash", "./demo.sh"}, "demo.sh", true},
      {"a process that named itself", "Renamed", "/usr/bin/python3.11", {"python3", "x.py"}, "renamed", true},
      {"a process name the kernel cut to 15 bytes", "averyveryverylongname", "/opt/other",
       {"/opt/short"}, "averyveryverylo", true},
      {"a Windows program under wine", "Game.exe", "/usr/lib/wine/wine64-preloader",
       {"C:\\Games\\game.exe"}, "game.exe", true},
      {"an argument of a program that runs no scripts", "tessel", "/opt/zeph/bin/zephyrholms",
       {"/opt/zeph/bin/zephyrholms", "tessel"}, "zephyrholms", false},
      {"an option of an interpreter", "-u", "/usr/bin/python3.11", {"python3", "-u", "x.py"}, "python3", false},
      {"another program", "tessel", "/opt/zeph/bin/caromix", {"caromix"}, "caromix", false},
      {"a name that only begins like a short process name", "caromixer", "/opt/zeph/bin/caromix", {"caromix"},
       "caromix", false},
      {"an empty listed name", "", "/opt/zeph/bin/tessel", {"tessel"}, "tessel", false},
      {"a process that is gone", "tessel", "", {}, "", false},
  };
  sys.centre.found = true;
  sys.centre.pid = 77;
  for (const Case& c : cases) {
    std::string cmdline;
    for (const char* arg : c.argv) cmdline += std::string(arg) + '\0';
    sys.programs[77] = plat::ProcessNamesFrom(c.exe, cmdline, std::string(c.comm) + "\n");
    CRegistryKey key(RegRoot::kLocalMachine, kSaverExceptionsKey, true);
    key.GetHandle()->ReplaceWithStrings({{u"  0", u"abc"}, {u"  1", plat::Utf8ToUtf16(c.listed)}});
    EXPECT_EQ(worker.IsExceptionProgramInFront(sys.centre), c.blocked) << c.what;
  }
  // Nothing at the centre, or a window that names no process: no program.
  sys.programs[0] = sys.programs[77];
  plat::CentreWindow nameless;
  nameless.found = true;
  for (const plat::CentreWindow& centre : {plat::CentreWindow{}, nameless})
    EXPECT_FALSE(worker.IsExceptionProgramInFront(centre));
}

// The options program rewrites the whole list at once; the service reads
// it at once too, so a listed program is never missed while a save runs.
TEST_F(SaverWorker, AListRewrittenWhileItIsReadNeverMissesAProgram) {
  sys.centre.found = true;
  sys.centre.pid = 77;
  sys.programs[77] = plat::ProcessNamesFrom("/opt/zeph/bin/tessel", std::string("tessel\0", 7), "tessel");
  // Two saves with the program at either end of the list: a read that
  // takes the first names from one and the rest from the other misses it.
  using List = std::vector<std::pair<std::u16string, std::u16string>>;
  List lists[2];
  for (int i = 0; i < 8; ++i) {
    const std::u16string name = u"  " + std::u16string(1, static_cast<char16_t>(u'0' + i));
    lists[0].emplace_back(name, i == 7 ? u"tessel" : u"a" + name);
    lists[1].emplace_back(name, i == 0 ? u"tessel" : u"b" + name);
  }
  CRegistryKey(RegRoot::kLocalMachine, kSaverExceptionsKey, true).GetHandle()->ReplaceWithStrings(lists[0]);
  std::atomic<bool> stop{false};
  std::thread options([&] {
    CRegistryKey key(RegRoot::kLocalMachine, kSaverExceptionsKey, true);
    for (int i = 0; !stop; ++i) {
      key.GetHandle()->ReplaceWithStrings(lists[i % 2]);
      std::this_thread::yield();  // the reader's turn between two saves
    }
  });
  int missed = 0;
  for (int i = 0; i < 2000; ++i) missed += !worker.IsExceptionProgramInFront(sys.centre);
  stop = true;
  options.join();
  EXPECT_EQ(missed, 0);
}

// A full-screen window at the middle of any monitor holds the saver off
// (a film on the other monitor), only with its mode bit.
TEST_F(SaverWorker, AFullScreenWindowOnAnyMonitorBlocksOnlyWithItsModeBit) {
  struct Case {
    const char* what;
    uint32_t mode;
    bool onMain, onOther;
    int starts;
  };
  const Case cases[] = {
      {"on the main monitor", 0x06, true, false, 0},
      {"on the main monitor, without the bit", 0x02, true, false, 1},
      {"on the other monitor", 0x06, false, true, 0},
      {"on the other monitor, without the bit", 0x02, false, true, 1},
      {"a smaller window on the other monitor", 0x06, false, false, 1},
  };
  for (const Case& c : cases) {
    FakeSystem s;
    CScreenSaverWorker w(s, "/opt/zeph/zephyrholms");
    w.Begin();
    SetSetting(u"propNameScreenSaverMode", c.mode);
    SetSetting(u"propNameScreenSaverTimeout", 10);
    if (c.onMain) s.centre = FullScreenWindow(5);
    s.others = {WindowOnTheLeftMonitor(6, c.onOther)};
    IdleCycles(s, w, 15);
    EXPECT_EQ(s.starts, c.starts) << c.what;
  }
}

// On a desktop plain windows fill a monitor: a maximised window on a
// monitor without a panel, the desktop's icon window over the whole screen.
// Only a program's full-screen window holds the saver off and keeps a
// propFSGameActive up: under a window manager one that the manager holds
// full screen, whatever its rectangle; without one, one that covers its
// monitor; never the desktop's window.
TEST_F(SaverWorker, OnlyAProgramsFullScreenWindowHoldsTheSaverOffAndKeepsTheFlag) {
  plat::CentreWindow maximised = WindowOnTheLeftMonitor(6);
  maximised.managed = true;
  plat::CentreWindow heldFullScreen = maximised;
  heldFullScreen.managerFullScreen = true;
  plat::CentreWindow heldFullScreenSmaller = WindowOnTheLeftMonitor(6, false);
  heldFullScreenSmaller.managed = heldFullScreenSmaller.managerFullScreen = true;
  plat::CentreWindow desktop = FullScreenWindow(3);
  desktop.managed = desktop.desktopOrPanel = true;
  plat::CentreWindow unmanagedDesktop = FullScreenWindow(3);
  unmanagedDesktop.desktopOrPanel = true;
  struct Case {
    const char* what;
    plat::CentreWindow main, other;
    int starts;
    uint32_t flagAfter;
  };
  const Case cases[] = {
      {"a maximised window on the other monitor", plat::CentreWindow{}, maximised, 1, 0},
      {"the desktop's icon window at both middles", desktop, desktop, 1, 0},
      {"a desktop window no manager manages", unmanagedDesktop, unmanagedDesktop, 1, 0},
      {"a window its manager holds full screen", plat::CentreWindow{}, heldFullScreen, 0, 3},
      {"the same, not as large as its monitor", plat::CentreWindow{}, heldFullScreenSmaller, 0, 3},
      {"an unmanaged window over the other monitor", desktop, WindowOnTheLeftMonitor(6), 0, 3},
  };
  for (const Case& c : cases) {
    FakeSystem s;
    CScreenSaverWorker w(s, "/opt/zeph/zephyrholms");
    w.Begin();
    SetSetting(u"propNameScreenSaverMode", 6);
    SetSetting(u"propNameScreenSaverTimeout", 10);
    SetSetting(u"propFSGameActive", 3);
    s.centre = c.main;
    s.others = {c.other};
    IdleCycles(s, w, 15);
    EXPECT_EQ(s.starts, c.starts) << c.what;
    CRegistryKey key(RegRoot::kLocalMachine, kSaverSettingsKey, false);
    EXPECT_EQ(key.GetDWord(u"propFSGameActive", REG_DWORD_NO_DEFAULT), c.flagAfter) << c.what;
  }
}

// The exceptions are asked about the main monitor's window only.
TEST_F(SaverWorker, AnExceptedProgramOnTheOtherMonitorDoesNotBlock) {
  SetSetting(u"propNameScreenSaverTimeout", 10);
  CRegistryKey(RegRoot::kLocalMachine, kSaverExceptionsKey, true).SetString(u"  0", u"tessel");
  sys.programs[77] = plat::ProcessNamesFrom("/opt/zeph/bin/tessel", std::string("tessel\0", 7), "tessel");
  sys.others = {WindowOnTheLeftMonitor(77, false)};
  IdleCycles(sys, worker, 12);
  EXPECT_EQ(sys.starts, 1);
}

TEST_F(SaverWorker, PowerOnTellsOrClosesTheMainProgram) {
  struct Case {
    const char* what;
    bool launched, password;
    int posted, closed;
  };
  const Case cases[] = {
      {"started by the service", true, false, 1, 0},
      {"started by the user", false, false, 0, 0},
      {"started by the user, with a password", false, true, 0, 1},
      {"started by the service, with a password", true, true, 0, 1},
  };
  SetSetting(u"propNameScreenSaverTimeout", 10);
  for (const Case& c : cases) {
    FakeSystem s;
    CScreenSaverWorker w(s, "/opt/zeph/zephyrholms");
    w.Begin();
    if (c.launched) IdleCycles(s, w, 12);
    ASSERT_EQ(w.IsLaunched(), c.launched) << c.what;
    s.password = c.password;
    s.Advance(1000);
    w.Cycle(SaverWake::kPowerOn);
    EXPECT_EQ(s.posted, c.posted) << c.what;
    EXPECT_EQ(s.closed, c.closed) << c.what;
    EXPECT_FALSE(w.IsLaunched()) << c.what;
  }
}

TEST_F(SaverWorker, AStaleFullScreenFlagIsClearedUnlessAGameHoldsTheScreen) {
  struct Case {
    const char* what;
    bool fullScreen, onOther;
    uint32_t after;
  };
  const Case cases[] = {
      {"no full-screen window", false, false, 0},
      {"a game full screen on the main monitor", true, false, 3},
      {"a game full screen on the other monitor", false, true, 3},
  };
  for (const Case& c : cases) {
    SetSetting(u"propFSGameActive", 3);
    sys.centre = c.fullScreen ? FullScreenWindow(9) : plat::CentreWindow{};
    sys.others = {WindowOnTheLeftMonitor(9, c.onOther)};
    IdleCycles(sys, worker, 1);
    CRegistryKey key(RegRoot::kLocalMachine, kSaverSettingsKey, false);
    EXPECT_EQ(key.GetDWord(u"propFSGameActive", REG_DWORD_NO_DEFAULT), c.after) << c.what;
  }
  // Absent, it stays absent.
  CRegistryKey(RegRoot::kLocalMachine, kSaverSettingsKey, true).GetHandle()->DeleteValue(
      u"propFSGameActive");
  IdleCycles(sys, worker, 1);
  CRegistryKey key(RegRoot::kLocalMachine, kSaverSettingsKey, false);
  EXPECT_EQ(key.GetDWord(u"propFSGameActive", REG_DWORD_NO_DEFAULT), REG_DWORD_NO_DEFAULT);
}

// A look asks the monitors one after another, so a film's window on its
// way from one monitor to the other can be found on neither. Finding no
// full-screen window, the worker clears a game's flag or starts only when
// a second look a moment later agrees; here the film's window is between
// the monitors at a cycle's first look and lands while the worker pauses
// (a worker that looked again without the pause would find it nowhere).
TEST_F(SaverWorker, NoFullScreenWindowCountsOnlyWhenASecondLookAMomentLaterAgrees) {
  struct Case {
    const char* what;
    bool flagUp;     // a game's propFSGameActive (3)
    bool attempt;    // the cycle is the start's attempt (its time-out reached)
    bool filmLands;  // on the left monitor by the second look; else gone
    bool userBack;   // the user comes back in the pause
    int starts;
    uint32_t flagAfter;
  };
  const Case cases[] = {
      {"the flag up, the film lands", true, false, true, false, 0, 3},
      {"the start's attempt, the film lands", false, true, true, false, 0, REG_DWORD_NO_DEFAULT},
      {"the flag up at the attempt, the film lands", true, true, true, false, 0, 3},
      {"the film gone at both looks", true, true, false, false, 1, 0},
      {"the film gone, the user back in the pause", true, true, false, true, 0, 3},
  };
  const plat::CentreWindow film = WindowOnTheLeftMonitor(6);
  for (const Case& c : cases) {
    testutil::TempHome caseHome;
    FakeSystem s;
    CScreenSaverWorker w(s, "/opt/zeph/zephyrholms");
    w.Begin();
    SetSetting(u"propNameScreenSaverMode", 6);
    SetSetting(u"propNameScreenSaverTimeout", 10);
    if (c.flagUp) SetSetting(u"propFSGameActive", 3);
    s.others = {film};
    // The count starts at the first cycle: the attempt comes at the 11th.
    IdleCycles(s, w, c.attempt ? 10 : 5);
    ASSERT_EQ(s.starts, 0) << c.what;
    s.others = {};
    s.inLookPause = [&] {
      if (c.filmLands) s.others = {film};
      return !c.userBack;
    };
    IdleCycles(s, w, 1);
    EXPECT_EQ(s.starts, c.starts) << c.what;
    CRegistryKey key(RegRoot::kLocalMachine, kSaverSettingsKey, false);
    EXPECT_EQ(key.GetDWord(u"propFSGameActive", REG_DWORD_NO_DEFAULT), c.flagAfter) << c.what;
  }
}

TEST_F(SaverWorker, StopEndsTheLoopAndAFailedWaitNeitherSpinsNorStarts) {
  SetSetting(u"propNameScreenSaverTimeout", 10);
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(worker.Cycle(SaverWake::kFailed));
  EXPECT_EQ(sys.starts, 0);
  EXPECT_EQ(sys.elapsedMs, 30000);  // a second's pause each
  EXPECT_FALSE(worker.Cycle(SaverWake::kStop));
}

// The service stopped while the worker looked at the desktop (the pause
// before its second look): the worker, left to end by itself, starts
// nothing.
TEST_F(SaverWorker, AStopWhileItLooksStartsNothing) {
  SetSetting(u"propNameScreenSaverTimeout", 10);
  IdleCycles(sys, worker, 10);
  sys.inLookPause = [&] {
    sys.stopping = true;
    return true;
  };
  IdleCycles(sys, worker, 1);
  EXPECT_GT(sys.lookPausedMs, 0) << "no second look";
  EXPECT_EQ(sys.starts, 0);
}

TEST_F(SaverWorker, AFailedStartIsTriedAgainAFullTimeOutLater) {
  SetSetting(u"propNameScreenSaverTimeout", 10);
  sys.startWorks = false;
  IdleCycles(sys, worker, 11);
  EXPECT_EQ(sys.starts, 1);
  EXPECT_FALSE(worker.IsLaunched());
  IdleCycles(sys, worker, 9);
  EXPECT_EQ(sys.starts, 1);
  IdleCycles(sys, worker, 1);
  EXPECT_EQ(sys.starts, 2);
}

// The registry cannot be read for a while: here a file stands where the
// suite home's folder was, so the registry cannot be opened (one busy for
// too long or an I/O error fails the read the same way). The worker keeps
// the settings it read last, not the defaults (which would start a saver
// the player switched off); before it has read any it starts nothing, and
// once a read works it acts on what it read. The failing reads write
// nothing: the stored settings are as the player left them.
TEST_F(SaverWorker, AFailedReadKeepsTheLastSettingsAndNothingReadStartsNothing) {
  struct Case {
    const char* what;
    uint32_t mode, timeout;  // stored
    int readCycles;          // cycles that read them before the reads fail
    int failingCycles;
    int startsWhileFailing;
    int startsOnceReadAgain;  // in 30 cycles after the reads work again
  };
  const Case kCases[] = {
      {"switched off, then the reads fail", 0x16, 20, 5, 200, 0, 0},
      {"20 s, then the reads fail", 0x06, 20, 5, 60, 1, 0},
      {"the reads fail from the start", 0x06, 20, 0, 200, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testutil::TempHome caseHome;
    FakeSystem world;
    CScreenSaverWorker saver(world, "/opt/zeph/zephyrholms");
    saver.Begin();
    SetSetting(u"propNameScreenSaverMode", c.mode);
    SetSetting(u"propNameScreenSaverTimeout", c.timeout);
    IdleCycles(world, saver, c.readCycles);
    EXPECT_EQ(world.starts, 0);
    {
      testutil::HomeGone gone(caseHome);
      ASSERT_FALSE(plat::Registry::Home());
      IdleCycles(world, saver, c.failingCycles);
      EXPECT_EQ(world.starts, c.startsWhileFailing);
      if (c.startsWhileFailing > 0 && !world.startedAtMs.empty()) {  // the kept time-out, from the first cycle
        EXPECT_GE(world.startedAtMs[0], 1000 + 20000);
        EXPECT_LE(world.startedAtMs[0], 1000 + 22000);
      }
    }
    IdleCycles(world, saver, 30);
    EXPECT_EQ(world.starts, c.startsWhileFailing + c.startsOnceReadAgain);
    CRegistryKey key(RegRoot::kLocalMachine, kSaverSettingsKey, false);
    EXPECT_EQ(key.GetDWord(u"propNameScreenSaverMode", REG_DWORD_NO_DEFAULT), c.mode);
    EXPECT_EQ(key.GetDWord(u"propNameScreenSaverTimeout", REG_DWORD_NO_DEFAULT), c.timeout);
  }
}

}  // namespace
