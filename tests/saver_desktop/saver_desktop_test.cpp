// The whole screen saver on an X display of its own (Xvfb): the services
// host loads VrnZPH; after the idle time the real main program starts in
// screen-saver mode; a key ends it; an excepted program or a full-screen
// window at the centre keeps it from starting; a power-on ends it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "platform/system/named_event.h"
#include "platform/system/process.h"
#include "platform/system/temp_home.h"
#include "platform/system/thread.h"
#include "platform/system/time.h"
#include "platform/system/window_registry.h"
#include "saver/host/service_requests.h"
#include "saver/service/worker/saver_worker.h"
#include "saver_desktop.h"
#include "support/wait.h"
#include "support/x_session.h"

namespace {

using saver_desktop::CentreWindow;
using saver_desktop::MainWindow;
using saver_desktop::PressKey;

TEST(ScreenSaverDesktop, StartsOnIdleEndsOnAKeyHoldsOffForExceptionsAndFullScreenEndsAtPowerOn) {
  testutil::XSession::Options screen;
  screen.height = 720;
  testutil::XSession x(screen);
  ASSERT_TRUE(x.ok()) << x.why();
  saver_desktop::SaverHome home(x);
  home.SetSaver(2, 6);
  Display* d = XOpenDisplay(x.display().c_str());
  ASSERT_TRUE(d);

  saver_desktop::Host host;
  ASSERT_TRUE(host.started());

  // Idle: the main program starts in screen-saver mode.
  plat::WindowHandle game;
  ASSERT_TRUE(testutil::WaitUntil(30000, [&] { return MainWindow(&game); })) << "no start after idle time";
  EXPECT_TRUE(testutil::WaitUntil(10000, [&] { return CentreWindow(d) != None; }));

  // A key ends it. The time-out is long from here on, so that the saver
  // does not start again before the next step, however long the step
  // takes: once it has started, the service starts it again only after the
  // user's next input, even when it ended by itself.
  // (Pressed again while it lives: a game still busy starting on a loaded
  // machine may not have its window's focus yet.)
  home.SetSaver(3600, 6);
  bool ended = false;
  for (int i = 0; i < 5 && !ended; ++i) {
    plat::Sleep(1000);
    PressKey(d, CentreWindow(d));
    ended = testutil::WaitUntil(3000, [&] { return !plat::ProcessAlive(game.pid); });
  }
  EXPECT_TRUE(ended) << "no key ended the screen saver";

  // An excepted program at the centre (the name in another case) keeps it
  // from starting. The idle time is long while the program comes up, so
  // that once it is short again only the program holds the saver off; that
  // nothing starts is seen over the service's idle cycles.
  CRegistryKey(RegRoot::kLocalMachine, kSaverExceptionsKey, true).SetString(u"game", u"TESSEL");
  auto tessel = plat::ChildProcess::Start(ZEPH_TESSEL_PROGRAM, {});
  ASSERT_TRUE(tessel);
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] {
    return saver_desktop::WindowPid(d, CentreWindow(d)) == static_cast<unsigned long>(tessel->pid());
  })) << "the mini-game's window did not come to the centre";
  home.SetSaver(2, 6);
  ASSERT_TRUE(saver_desktop::IdleCycles(6)) << "the service did not run its idle cycles";
  EXPECT_FALSE(MainWindow(&game)) << "started over an excepted program";

  // A full-screen window at the centre keeps it from starting with the mode
  // bit 0x04 (it comes up over the mini-game before that ends, so that the
  // centre is never free) ...
  Window full = testutil::MakeOwnWindow(d, 0, 0, DisplayWidth(d, 0), DisplayHeight(d, 0));
  ::kill(tessel->pid(), SIGTERM);
  tessel->Wait();
  ASSERT_TRUE(saver_desktop::IdleCycles(6)) << "the service did not run its idle cycles";
  EXPECT_FALSE(MainWindow(&game)) << "started over a full-screen window";

  // ... and not without it.
  CRegistryKey(RegRoot::kLocalMachine, kSaverSettingsKey, true)
      .SetDWord(u"propNameScreenSaverMode", 2);
  ASSERT_TRUE(testutil::WaitUntil(30000, [&] { return MainWindow(&game); }));
  XDestroyWindow(d, full);
  XSync(d, False);

  // A power-on ends the program the service started.
  plat::Sleep(1500);
  plat::NamedEvent::Open(kPowerOnEventName)->Set();
  EXPECT_TRUE(testutil::WaitUntil(15000, [&] { return !plat::ProcessAlive(game.pid); }))
      << "the power-on did not end the screen saver";

  EXPECT_EQ(host.Stop(), 0u);
  XCloseDisplay(d);
}

}  // namespace
