// What holds the screen saver off on a desktop with a window manager: a
// program named in the exceptions list under the name it was started by (a
// link of another name to a program of the test's own, whose window stays
// put from the moment it is shown and, as an Xt program's, does not name
// its process), and a full-screen window on either of two monitors; the
// saver's own window then covers the primary monitor.
//
// That nothing starts is seen over idle cycles of the service, counted by
// the settings it reads each idle second: the test takes the mode value
// away and waits for the service to write its default back.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "platform/system/files.h"
#include "platform/system/named_event.h"
#include "platform/system/process.h"
#include "platform/system/text.h"
#include "platform/system/thread.h"
#include "platform/system/window_registry.h"
#include "platform/x11/x11_desktop.h"
#include "saver/service/worker/saver_worker.h"
#include "saver_desktop.h"
#include "support/proc.h"
#include "support/wait.h"
#include "support/x_proxy.h"
#include "support/x_session.h"
#include "support/x_window.h"

namespace {

using saver_desktop::IdleCycles;
using saver_desktop::MainWindow;

// Ends the main program the service started; false when it stays.
bool EndMainProgram(const plat::WindowHandle& game) {
  ::kill(static_cast<pid_t>(game.pid), SIGTERM);
  return testutil::WaitUntil(15000, [&] { return !plat::ProcessAlive(game.pid); });
}

// A desktop of the size with a window manager.
testutil::XSession::Options Desktop(int width, int height) {
  testutil::XSession::Options options;
  options.width = width;
  options.height = height;
  options.windowManager = true;
  return options;
}

// The title of that program's window.
constexpr char kExceptedTitle[] = "Excepted program";

// Makes the screen (1600 x 600) two monitors side by side, the left one
// holding the server's one output, the right one primary: the middle of the
// screen is the edge between them.
void SplitIntoTwoMonitors(Display* d) {
  XRRScreenResources* resources = XRRGetScreenResources(d, DefaultRootWindow(d));
  ASSERT_TRUE(resources && resources->noutput >= 1) << "the X server lists no output";
  struct Half {
    const char* name;
    int x;
    bool primary, output;
  };
  for (const Half& half : {Half{"LEFT", 0, false, true}, Half{"RIGHT", 800, true, false}}) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(d, half.output ? 1 : 0);
    monitor->name = XInternAtom(d, half.name, False);
    monitor->x = half.x;
    monitor->width = 800;
    monitor->height = 600;
    monitor->mwidth = 210;
    monitor->mheight = 160;
    monitor->primary = half.primary;
    if (half.output) monitor->outputs[0] = resources->outputs[0];
    XRRSetMonitor(d, DefaultRootWindow(d), monitor);
    XRRFreeMonitors(monitor);
  }
  XRRFreeScreenResources(resources);
  XSync(d, False);
  auto desktop = plat::X11Desktop::Open();
  ASSERT_TRUE(desktop);
  ASSERT_EQ(desktop->Monitors().size(), 2u) << "the X server did not take the two monitors";
}

// A program with a window over the middle of the screen (this test program
// in a role of its own), under the window manager: like an Xt program's
// (xmessage), its window does not name its process (no _NET_WM_PID); it
// waits to be ended.
TEST(ScreenSaverHoldOff, DISABLED_AWindowAtTheCentre) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  const int width = DisplayWidth(d, 0) * 3 / 4, height = DisplayHeight(d, 0) * 3 / 4;
  const int x = (DisplayWidth(d, 0) - width) / 2, y = (DisplayHeight(d, 0) - height) / 2;
  const Window w = testutil::MakeTopLevelWindow(d, x, y, width, height, true, 0);
  XStoreName(d, w, kExceptedTitle);
  XSync(d, False);
  for (;;) plat::Sleep(1000);
}

// That program started through a link whose name is listed holds the saver
// off, though the program file it runs has another name and its window
// names no process; once it ends, the saver starts.
TEST(ScreenSaverHoldOff, AProgramStartedThroughALinkNamedInTheExceptions) {
  testutil::XSession x(Desktop(800, 720));
  ASSERT_TRUE(x.ok()) << x.why();
  saver_desktop::SaverHome home(x);
  home.SetSaver(2, 6);
  const std::string link = home.path() + "/bin/Territory";
  ASSERT_TRUE(plat::CreateDirectories(home.path() + "/bin"));
  ASSERT_EQ(::symlink(plat::OwnExecutablePath().c_str(), link.c_str()), 0);
  // The name as the options program's picker stores it, in another case.
  CRegistryKey(RegRoot::kLocalMachine, kSaverExceptionsKey, true).SetString(u"  0", u"territory");

  auto program = plat::ChildProcess::Start(
      link, {"--gtest_filter=ScreenSaverHoldOff.DISABLED_AWindowAtTheCentre",
             "--gtest_also_run_disabled_tests", "--gtest_brief=1"});
  ASSERT_TRUE(program);
  Display* d = XOpenDisplay(x.display().c_str());
  ASSERT_TRUE(d);
  ASSERT_TRUE(testutil::WaitUntil(30000, [&] { return saver_desktop::TitledWindowAtCentre(d, kExceptedTitle); }))
      << "the linked program's window did not come to the centre";
  XCloseDisplay(d);

  saver_desktop::Host host;
  ASSERT_TRUE(host.started());
  // A few time-outs of 2 s: every attempt is held off.
  ASSERT_TRUE(IdleCycles(8)) << "the service did not run its idle cycles";
  plat::WindowHandle game;
  EXPECT_FALSE(MainWindow(&game)) << "started over a program named in the exceptions";

  ::kill(program->pid(), SIGTERM);
  program->Wait();
  ASSERT_TRUE(testutil::WaitUntil(30000, [&] { return MainWindow(&game); }))
      << "no start once the excepted program had ended";
  EXPECT_TRUE(EndMainProgram(game));
  EXPECT_EQ(host.Stop(), 0u);
}

// Two monitors side by side, the right one primary. A full-screen window
// that no window manager manages (a film player's override-redirect window)
// on either monitor holds the saver off (mode bit 0x04): a film on the
// other monitor as well. Once it is gone the saver starts, and its window
// covers the primary monitor.
TEST(ScreenSaverHoldOff, AFullScreenWindowOnEitherOfTwoMonitorsAndTheSaverOnThePrimary) {
  testutil::XSession x(Desktop(1600, 600));
  ASSERT_TRUE(x.ok()) << x.why();
  saver_desktop::SaverHome home(x);
  home.SetSaver(2, 6);
  Display* d = XOpenDisplay(x.display().c_str());
  ASSERT_TRUE(d);

  ASSERT_NO_FATAL_FAILURE(SplitIntoTwoMonitors(d));

  const Window film = testutil::MakeOwnWindow(d, 0, 0, 800, 600);

  saver_desktop::Host host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(IdleCycles(8)) << "the service did not run its idle cycles";
  plat::WindowHandle game;
  EXPECT_FALSE(MainWindow(&game)) << "started over a full-screen window on the other monitor";

  XMoveWindow(d, film, 800, 0);
  XSync(d, False);
  ASSERT_TRUE(IdleCycles(6)) << "the service did not run its idle cycles";
  EXPECT_FALSE(MainWindow(&game)) << "started over a full-screen window on the primary monitor";

  XDestroyWindow(d, film);
  XSync(d, False);
  ASSERT_TRUE(testutil::WaitUntil(30000, [&] { return MainWindow(&game); }))
      << "no start once the full-screen window had gone";
  saver_desktop::Geometry g;
  EXPECT_TRUE(testutil::WaitUntil(30000, [&] {
    g = saver_desktop::GeometryOf(d, static_cast<int>(game.pid));
    return g == saver_desktop::Geometry{800, 0, 800, 600};
  })) << "the screen saver's window lies at " << g.Text() << ", not over the primary monitor 800x600+800+0";
  EXPECT_TRUE(EndMainProgram(game));
  EXPECT_EQ(host.Stop(), 0u);
  XCloseDisplay(d);
}

// On two monitors under a window manager only a program's full-screen
// window holds the saver off: one that the manager holds full screen, on
// either monitor, the suite's own game among them. Windows that merely
// fill a monitor (the desktop's icon window, managed or placed by the
// desktop itself, a maximised window on the secondary monitor, which has
// no panel) neither hold it off nor keep a stale propFSGameActive up. The main program is a stand-in that notes its
// starts; a power-on lets the service start it again.
TEST(ScreenSaverHoldOff, OnTwoMonitorsOnlyAProgramsFullScreenWindowHoldsTheSaverOff) {
  testutil::XSession x(Desktop(1600, 600));
  ASSERT_TRUE(x.ok()) << x.why();
  saver_desktop::SaverHome home(x);
  const std::string starts = home.path() + "/saver-starts";
  const std::string saver = home.path() + "/saver";
  {
    std::ofstream script(saver);
    script << "#!/bin/sh\necho \"$@\" >> '" << starts << "'\n";
  }
  ASSERT_EQ(::chmod(saver.c_str(), 0755), 0);
  CRegistryKey(RegRoot::kLocalMachine, kSaverProductKey, true)
      .SetString(u"propNameAppPath", plat::Utf8ToUtf16(saver).c_str());
  // A time-out of a second: every idle cycle is an attempt.
  home.SetSaver(1, 6);
  const auto started = [&] {
    std::ifstream in(starts);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  const auto flag = [] {
    return CRegistryKey(RegRoot::kLocalMachine, kSaverSettingsKey, true)
        .GetDWord(u"propFSGameActive", REG_DWORD_NO_DEFAULT);
  };
  const auto setFlag = [](uint32_t value) {
    CRegistryKey(RegRoot::kLocalMachine, kSaverSettingsKey, true).SetDWord(u"propFSGameActive", value);
  };
  Display* d = XOpenDisplay(x.display().c_str());
  ASSERT_TRUE(d);
  ASSERT_NO_FATAL_FAILURE(SplitIntoTwoMonitors(d));

  // A window that asked its manager for the full screen, on either monitor
  // (each comes before the one before it goes, so that the middles are
  // never free). The service starts once the first one holds its monitor:
  // with a time-out of a second and no input since the X server started,
  // nothing would hold the saver off before it.
  std::unique_ptr<saver_desktop::Host> host;
  Window held = None;
  for (const int monitorX : {0, 800}) {
    const Window w =
        testutil::MakeTopLevelWindow(d, monitorX + 100, 100, 400, 300, true, 0, {nullptr, {"FULLSCREEN"}});
    ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return testutil::TopLevelCovers(d, w, monitorX, 0, 800, 600); }))
        << "the window manager did not make the window at x " << monitorX << " full screen on its monitor";
    if (held != None) XDestroyWindow(d, held);
    XSync(d, False);
    held = w;
    setFlag(1);
    if (!host) {
      host = std::make_unique<saver_desktop::Host>();
      ASSERT_TRUE(host->started());
    }
    ASSERT_TRUE(IdleCycles(3)) << "the service did not run its idle cycles";
    EXPECT_EQ(started(), 0u) << "started over a full-screen window on the monitor at x " << monitorX;
    EXPECT_EQ(flag(), 1u) << "the flag was cleared under a full-screen window on the monitor at x " << monitorX;
  }

  // The suite's game full screen: its window carries the state.
  std::unique_ptr<plat::ChildProcess> game;
  {
    testutil::EnvVar fullScreen("ZEPH_FULLSCREEN", "1");
    game = plat::ChildProcess::Start(ZEPH_TESSEL_PROGRAM, {});
  }
  ASSERT_TRUE(game);
  EXPECT_TRUE(testutil::WaitUntil(60000, [&] {
    const Window w = saver_desktop::ClientOf(d, game->pid());
    return w != None && testutil::HasWindowState(d, w, "FULLSCREEN");
  })) << "the game's window does not carry the full-screen state";
  XDestroyWindow(d, held);
  XSync(d, False);
  ASSERT_TRUE(IdleCycles(3)) << "the service did not run its idle cycles";
  EXPECT_EQ(started(), 0u) << "started over the full-screen game";
  EXPECT_NE(flag(), 0u) << "the game's flag was cleared while it held the full screen";

  // Windows that fill a monitor: the saver starts after the time-out, and
  // a flag left up is cleared. Each case's windows come before the last
  // case's go; a power-on lets the service start again.
  struct Fill {
    const char* what;
    std::vector<std::array<int, 4>> desktops;  // the desktop's icon windows: x, y, width, height
    bool managed;    // under the window manager, else placed by the desktop itself (override-redirect)
    int maximisedX;  // a maximised window on the monitor at this x; -1: none
  };
  const std::array<int, 4> screen{0, 0, 1600, 600}, left{0, 0, 800, 600}, right{800, 0, 800, 600};
  const Fill fills[] = {
      {"the desktop's icon window over the whole screen, a maximised window on the secondary monitor",
       {screen}, true, 0},
      {"a desktop icon window on each monitor", {left, right}, true, -1},
      // No window manager's word on it: only its type tells it from a
      // film player's window.
      {"an unmanaged desktop icon window on each monitor", {left, right}, false, -1},
  };
  std::vector<Window> last;
  for (const Fill& f : fills) {
    std::vector<Window> made;
    for (const auto& p : f.desktops) {
      made.push_back(testutil::MakeTopLevelWindow(d, p[0], p[1], p[2], p[3], f.managed, 0, {"DESKTOP", {}}));
      ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return testutil::TopLevelCovers(d, made.back(), p[0], p[1], p[2], p[3]); }))
          << f.what << ": a desktop window is not in place";
    }
    if (f.maximisedX >= 0) {
      made.push_back(testutil::MakeTopLevelWindow(d, f.maximisedX + 100, 100, 400, 300, true, 0,
                                                  {nullptr, {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}}));
      ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return testutil::TopLevelCovers(d, made.back(), f.maximisedX, 0, 800, 600); }))
          << f.what << ": the maximised window does not fill its monitor";
    }
    if (game) {
      ::kill(game->pid(), SIGTERM);
      game->Wait();
      game.reset();
    }
    for (Window w : last) XDestroyWindow(d, w);
    XSync(d, False);
    last = made;
    setFlag(3);
    const size_t before = started();
    plat::NamedEvent::Open(kPowerOnEventName)->Set();
    EXPECT_TRUE(testutil::WaitUntil(10000, [&] { return started() > before; })) << "no start over " << f.what;
    EXPECT_TRUE(testutil::WaitUntil(10000, [&] { return flag() == 0; })) << "the flag stayed up over " << f.what;
  }

  EXPECT_EQ(host->Stop(), 0u);
  XCloseDisplay(d);
}

// The host never holds the X server: stopped anywhere in its look at the
// monitors' middles (Ctrl-Z, a debugger, a frozen cgroup, memory paged
// out), it leaves every other client of the desktop answered. A game's
// flag is up, its window full screen and the user away, so the host looks
// once a second; its connection goes through a proxy of the test's own,
// which stops it right after each request of a look in turn (the server
// has read that request), and another client asks the server a round trip.
TEST(ScreenSaverHoldOff, AHostStoppedAnywhereInItsLookLeavesOtherClientsAnswered) {
  testutil::XSession x(Desktop(800, 600));
  ASSERT_TRUE(x.ok()) << x.why();
  saver_desktop::SaverHome home(x);
  home.SetSaver(3600, 6);
  CRegistryKey(RegRoot::kLocalMachine, kSaverSettingsKey, true).SetDWord(u"propFSGameActive", 1);
  Display* d = XOpenDisplay(x.display().c_str());
  ASSERT_TRUE(d);
  const Window game = testutil::MakeTopLevelWindow(d, 100, 100, 400, 300, true, 0, {nullptr, {"FULLSCREEN"}});
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return testutil::TopLevelCovers(d, game, 0, 0, 800, 600); }))
      << "the window manager did not make the game's window full screen";
  testutil::XBareClient other(x.display());
  ASSERT_TRUE(other.ok()) << "another client could not connect to " << x.display();

  testutil::XProxy proxy(x.display());
  ASSERT_TRUE(proxy.ok()) << proxy.why();
  std::unique_ptr<saver_desktop::Host> host;
  {
    testutil::EnvVar throughProxy("DISPLAY", proxy.display().c_str());
    host = std::make_unique<saver_desktop::Host>();
  }
  ASSERT_TRUE(host->started());
  const pid_t pid = host->pid();
  // On every path the host goes on before it is ended (a stopped one would
  // not see its SIGTERM).
  struct GoOn {
    testutil::XProxy& proxy;
    pid_t pid;
    void operator()() {
      proxy.Release();
      if (pid > 0) ::kill(pid, SIGCONT);
    }
    ~GoOn() { (*this)(); }
  } goOn{proxy, pid};

  // The look's connection: the one whose bursts of requests come once a
  // second, two in a row alike (the first also set the connection up).
  size_t looking = 0;
  int requests = 0;
  ASSERT_TRUE(testutil::WaitUntil(30000, [&] {
    const std::vector<std::vector<int>> all = proxy.EndedBursts();
    for (size_t i = 0; i < all.size(); ++i) {
      const std::vector<int>& bursts = all[i];
      if (bursts.size() >= 4 && bursts.back() == bursts[bursts.size() - 2]) {
        looking = i;
        requests = bursts.back();
        return true;
      }
    }
    return false;
  })) << "the host did not look at the desktop once a second";

  for (int k = 1; k <= requests; ++k) {
    proxy.HoldAfter(looking, k, [pid] { ::kill(pid, SIGSTOP); });
    const bool stopped =
        testutil::WaitUntil(10000, [&] { return proxy.Holding() && testutil::ProcessStopped(pid); });
    const bool answered = stopped && other.RoundTrip(3000);
    goOn();
    ASSERT_TRUE(stopped) << "no look reached its request " << k << " within 10 s";
    EXPECT_TRUE(answered) << "with the host stopped after request " << k << " of the " << requests
                          << " of its look, another client had no answer within 3 s";
  }
  EXPECT_EQ(host->Stop(), 0u);
  goOn.pid = -1;
  XCloseDisplay(d);
}

}  // namespace
