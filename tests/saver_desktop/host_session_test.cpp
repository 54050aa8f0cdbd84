// The services host as a user's desktop session has it (Xvfb with a window
// manager): started in a home where no program of the suite has run yet, it
// lists the screen saver itself and stays; it ends with its X server, and
// the next session's host runs; between, at rest, it is quiet.
#include <X11/Xlib.h>
#include <signal.h>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "platform/system/files.h"
#include "platform/system/idle.h"
#include "platform/system/named_event.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/text.h"
#include "saver/host/service_requests.h"
#include "saver/service/worker/saver_worker.h"
#include "saver_desktop.h"
#include "support/host_at_rest.h"
#include "support/proc.h"
#include "support/wait.h"
#include "support/x_session.h"

namespace {

testutil::XSession::Options Desktop() {
  testutil::XSession::Options options;
  options.height = 720;
  options.windowManager = true;
  return options;
}

// The "DLL" of the screen saver's entry as the running host lists it; ""
// when no host answers or it lists none.
std::u16string ListedSaverLibrary() {
  ServiceRequest find;
  find.code = kServiceRequestFindByPrefix;
  SetRequestText(find, u"ZPH");
  find.flags = kServiceWantLength | kServiceWantDll;
  find.capacity = kServiceTextChars + 1;
  ServiceReply reply;
  if (!SendServiceRequest(find, reply) || reply.result == 0) return u"";
  return reply.dll;
}

// A home where no program of the suite has run (the user installed, logged
// in and opened nothing yet): the host lists the screen saver with the
// library beside it, loads it and stays; the saver, once set up, starts the
// main program.
TEST(ServicesHostSession, InAFreshHomeTheHostListsTheSaverItselfAndStays) {
  testutil::XSession x(Desktop());
  ASSERT_TRUE(x.ok()) << x.why();
  saver_desktop::SaverHome home(x, ZEPH_MAIN_PROGRAM_U, saver_desktop::SaverHome::Registry::kEmpty);
  ASSERT_FALSE(plat::OpenRegistryKey(u"Services\\VrnZPH"));
  saver_desktop::Host host;
  ASSERT_TRUE(host.started());

  std::u16string dll;
  ASSERT_TRUE(testutil::WaitUntil(30000, [&] {
    dll = ListedSaverLibrary();
    return !dll.empty();
  })) << "the host lists no screen saver";
  EXPECT_EQ(dll, ZEPH_ZPH_LIBRARY_U);
  EXPECT_TRUE(testutil::ProcessMaps(host.pid(), plat::Utf16ToUtf8(ZEPH_ZPH_LIBRARY_U))) << "the library is not loaded";
  {
    CRegistryKey entry(RegRoot::kLocalMachine, u"Services\\VrnZPH", false);
    CWideString prefix;
    entry.GetString(prefix, u"Prefix", nullptr);
    EXPECT_EQ(std::u16string(prefix.c_str()), u"ZPH");
  }

  // Set up now, as in the options program: the saver starts the game.
  home.SetSaver(2, 6);
  plat::WindowHandle game;
  ASSERT_TRUE(testutil::WaitUntil(30000, [&] { return saver_desktop::MainWindow(&game); }))
      << "the screen saver did not start";
  ::kill(static_cast<pid_t>(game.pid), SIGTERM);
  EXPECT_TRUE(testutil::WaitUntil(15000, [&] { return !plat::ProcessAlive(game.pid); }));
  uint32_t code = 0;
  EXPECT_FALSE(host.process().TryWait(&code)) << "the host ended with " << code;
  EXPECT_EQ(host.Stop(), 0u);
}

// The X server ending (the user logging out) ends the host: it stops its
// services and lets go of its lock, and the next session's host runs.
TEST(ServicesHostSession, TheHostEndsWithItsXServerAndTheNextSessionsHostRuns) {
  std::optional<testutil::XSession> first(std::in_place, Desktop());
  ASSERT_TRUE(first->ok()) << first->why();
  saver_desktop::SaverHome home(*first);
  home.SetSaver(600, 6);
  auto old = plat::ChildProcess::Start(ZEPH_SERVICES_PROGRAM, {});
  ASSERT_TRUE(old);
  // The host holds its X connection once the X server tells it the idle
  // time (it notes the source); a host that had not connected yet when
  // the server ended would have no session to end with.
  ASSERT_TRUE(testutil::WaitUntil(30000, [] { return plat::NotedIdleSource() == "x11"; }))
      << "the host did not take the X server's idle time: " << plat::NotedIdleSource();

  first->Stop();
  uint32_t code = 0;
  ASSERT_TRUE(testutil::WaitUntil(15000, [&] { return old->TryWait(&code); }))
      << "the host outlived its X server";
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(plat::FileExists(ServicesSocketPath()));

  testutil::XSession second(Desktop());
  ASSERT_TRUE(second.ok()) << second.why();
  testutil::EnvVar display("DISPLAY", second.display().c_str());
  saver_desktop::Host next;
  ASSERT_TRUE(next.started());
  EXPECT_TRUE(testutil::WaitUntil(30000, [] { return !ListedSaverLibrary().empty(); }))
      << "the next session's host does not run";
  EXPECT_FALSE(next.process().TryWait(&code)) << "the next session's host ended with " << code;
  EXPECT_EQ(next.Stop(), 0u);
}

// At rest (the user away, the screen saver's time not yet come) the host's
// idle feeder waits on the X server's alarm and does not wake at all; only
// the service's worker wakes, once a second: counted per thread as the
// times it went to sleep over 20 s (each sleep ends in a wake-up; a thread
// put aside by a busy machine while it runs has not woken again). The 20 s
// begin when the user has gone away: the feeder held the activity for the
// second after the user's last input and cleared it, so its start (the
// display's questions, which wake it as their answers come) lies before
// them however late a busy machine runs it. And it still hears the user
// come back.
TEST(ServicesHostSession, AtRestOnlyTheWorkerWakesOnceASecond) {
  testutil::XSession x(Desktop());
  ASSERT_TRUE(x.ok()) << x.why();
  saver_desktop::SaverHome home(x);
  home.SetSaver(600, 6);
  saver_desktop::Host host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(testutil::WaitUntil(30000, [] { return !ListedSaverLibrary().empty(); }));
  auto activity = plat::NamedEvent::Open(kUserActivityEventName);
  ASSERT_TRUE(activity);
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> d(XOpenDisplay(x.display().c_str()), XCloseDisplay);
  ASSERT_TRUE(d);
  // Input on the display, as the server counts it.
  const auto input = [&d] {
    XForceScreenSaver(d.get(), ScreenSaverReset);
    XFlush(d.get());
  };
  input();
  ASSERT_TRUE(testutil::WaitUntil(30000, [&] { return activity->IsSet(); })) << "the user's input was not heard";
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return !activity->IsSet(); })) << "the user did not go away";

  const testutil::ProcessLoad rest = testutil::MeasureLoad(host.pid(), 20000);
  EXPECT_EQ(testutil::HostNotAtRest(rest), "") << rest.threads;
  EXPECT_TRUE(rest.sameThreads) << "threads came or went at rest";

  // The user coming back is heard at once.
  input();
  EXPECT_TRUE(testutil::WaitUntil(5000, [&] { return activity->IsSet(); })) << "the user's input was not heard";
  EXPECT_EQ(host.Stop(), 0u);
}

}  // namespace
