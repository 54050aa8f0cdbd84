// Which of the session's sources tells the idle time, a session asked not
// to go idle, and the host's rest, end to end: the real host and VrnZPH with
// the stand-in main program, on sessions of the test's own (an X server,
// Xvfb; a session bus with fake idle monitors and a fake session manager).
#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end.h"
#include "platform/system/idle.h"
#include "platform/system/named_event.h"
#include "platform/x11/x11_desktop.h"
#include "support/bus_tap.h"
#include "support/host_at_rest.h"
#include "support/proc.h"
#include "support/session_bus.h"
#include "support/wait.h"
#include "support/x_session.h"

namespace {

constexpr uint32_t kTimeoutSeconds = 2;


using saver_e2e::Host;

// Input on the X server, as the server counts it: its idle time starts
// again.
bool XInput(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XForceScreenSaver(d, ScreenSaverReset);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

// The steady clock's milliseconds, as the fake peers note their calls.
int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t MsSince(std::chrono::steady_clock::time_point t) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

// An X11 session whose desktop also runs a freedesktop monitor that answers
// whole seconds, as the older GNOME screen saver and its descendants do:
// five idle minutes answered as 300, read as milliseconds, would keep the
// user active for good. The X server sees the whole session and tells.
TEST(ScreenSaverSessionSources, OnX11AMonitorAnsweringSecondsDoesNotHoldTheSaverOff) {
  saver_e2e::SaverHome home(kTimeoutSeconds);
  testutil::XSession x;
  ASSERT_TRUE(x.ok()) << x.why();
  testutil::EnvVar display("DISPLAY", x.display().c_str());
  testutil::EnvVar type("XDG_SESSION_TYPE", "x11");
  testutil::IdleMonitorSession desktop(home.path(), ZEPH_FAKE_IDLE_MONITOR, "freedesktop", "--seconds");
  ASSERT_EQ(desktop.why(), "");
  ASSERT_TRUE(testutil::SetLastInput(desktop.lastInput, 300000));
  ASSERT_TRUE(XInput(x.display()));
  const auto lastInput = std::chrono::steady_clock::now();
  Host host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(testutil::WaitUntil(10000, [] { return plat::NotedIdleSource() == "x11"; }))
      << "the host did not take the X server: " << plat::NotedIdleSource();
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return home.Starts() == 1; }))
      << "the saver did not start after the X server's idle time";
  EXPECT_GE(MsSince(lastInput), kTimeoutSeconds * 1000 - 100);
  EXPECT_TRUE(home.EndStartedPrograms()) << "a main program the saver started did not end at SIGTERM";
}

// A player asks the session not to go idle (GNOME's session manager holds
// an inhibitor for it) while the user watches: on a session where GNOME's
// idle monitor tells the idle time (GNOME on Wayland, whose monitor does
// not heed inhibitors) and on an X11 one, the host holds the user active;
// when the film ends the saver starts a full time-out later.
TEST(ScreenSaverSessionSources, AnInhibitedSessionHoldsTheSaverOffAndItsEndStartsTheTimeOut) {
  for (const bool onX11 : {false, true}) {
    SCOPED_TRACE(onX11 ? "an X11 session" : "a session bus only");
    saver_e2e::SaverHome home(kTimeoutSeconds);
    std::optional<testutil::XSession> x;
    std::optional<testutil::EnvVar> display, type;
    if (onX11) {
      x.emplace();
      ASSERT_TRUE(x->ok()) << x->why();
      display.emplace("DISPLAY", x->display().c_str());
      type.emplace("XDG_SESSION_TYPE", "x11");
    }
    testutil::IdleMonitorSession desktop(home.path(), ZEPH_FAKE_IDLE_MONITOR, "gnome");
    ASSERT_EQ(desktop.why(), "");
    ASSERT_TRUE(testutil::SetLastInput(desktop.lastInput, 3600000));  // the user sat back an hour ago
    const std::string inhibitors = home.path() + "/inhibitors";
    ASSERT_TRUE(testutil::SetInhibited(inhibitors, 8));
    testutil::FakeIdleMonitor manager(ZEPH_FAKE_IDLE_MONITOR, "session-manager", inhibitors);
    ASSERT_TRUE(manager.ok()) << "the session manager did not start";
    Host host;
    ASSERT_TRUE(host.started());
    const char* teller = onX11 ? "x11" : "gnome";
    ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return plat::NotedIdleSource() == teller; }))
        << "the host did not take " << teller << ": " << plat::NotedIdleSource();
    if (onX11) {
      // Nobody types on the X server either.
      std::unique_ptr<plat::X11Desktop> server = plat::X11Desktop::Open();
      ASSERT_TRUE(server);
      ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return server->IdleMs() >= 2000; }));
    }

    // The host holds the activity event set: cleared, it is set again.
    auto activity = plat::NamedEvent::Open(kUserActivityEventName);
    ASSERT_TRUE(activity);
    ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return activity->IsSet(); }));
    activity->Reset();
    ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return activity->IsSet(); }))
        << "the host let the user go idle over the film";
    // Longer than the time-out, the worker sees the user at work.
    ASSERT_TRUE(saver_e2e::ActiveCycles(host.pid(), 2 * kTimeoutSeconds)) << "the worker did not run its cycles";
    EXPECT_EQ(home.Starts(), 0u);

    ASSERT_TRUE(testutil::SetInhibited(inhibitors, 0));
    const std::optional<uint32_t> took = testutil::TimeUntil(20000, [&] { return home.Starts() == 1; });
    ASSERT_TRUE(took) << "the saver did not start after the film";
    EXPECT_GE(*took, kTimeoutSeconds * 1000 - 100) << "the time-out did not count from the film's end";
    EXPECT_TRUE(home.EndStartedPrograms()) << "a main program the saver started did not end at SIGTERM";
  }
}

// A session where only GNOME's idle monitor tells the idle time: at rest
// (the user away, the saver's time not yet come) the host waits on the
// monitor's watch: its idle feeder does not wake at all, only the
// service's worker does, for its cycles (support/host_at_rest.h); and it
// still hears the user come back.
TEST(ScreenSaverSessionRest, WithOnlyGnomesIdleMonitorOnlyTheWorkerWakesAtRest) {
  saver_e2e::SaverHome home(600);
  testutil::IdleMonitorSession desktop(home.path(), ZEPH_FAKE_IDLE_MONITOR, "gnome");
  ASSERT_EQ(desktop.why(), "");
  ASSERT_TRUE(testutil::SetLastInput(desktop.lastInput, 3600000));
  Host host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(testutil::WaitUntil(10000, [] { return plat::NotedIdleSource() == "gnome"; }))
      << "the host did not take the idle monitor: " << plat::NotedIdleSource();
  // The service runs (its worker starts after the feeder) and the user
  // counts as away.
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return saver_e2e::WorkerSleeps(host.pid()).has_value(); }))
      << "the service's worker did not start";
  // Its first reading of the settings writes back the mode it takes by
  // default (a first start's), before the rest.
  ASSERT_TRUE(testutil::WaitUntil(10000, [] {
    CRegistryKey settings(RegRoot::kLocalMachine, kSaverSettingsKey, false);
    return settings.GetDWord(u"propNameScreenSaverMode", REG_DWORD_NO_DEFAULT) != REG_DWORD_NO_DEFAULT;
  })) << "the worker did not read its settings";
  auto activity = plat::NamedEvent::Open(kUserActivityEventName);
  ASSERT_TRUE(activity);
  // The user's last input: the feeder holds the activity for a second and
  // clears it, so that its start (the bus calls, which wake it as their
  // answers come) lies before the 20 s however late a busy machine runs it.
  ASSERT_TRUE(testutil::SetLastInput(desktop.lastInput));
  ASSERT_TRUE(testutil::WaitUntil(30000, [&] { return activity->IsSet(); })) << "the user's input was not heard";
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return !activity->IsSet(); })) << "the user did not go away";

  const testutil::ProcessLoad rest = testutil::MeasureLoad(host.pid(), 20000);
  EXPECT_EQ(testutil::HostNotAtRest(rest), "") << rest.threads;
  EXPECT_TRUE(rest.sameThreads) << "threads came or went at rest";

  ASSERT_TRUE(testutil::SetLastInput(desktop.lastInput));
  EXPECT_TRUE(testutil::WaitUntil(5000, [&] { return activity->IsSet(); })) << "the user's input was not heard";
  EXPECT_EQ(host.Stop(), 0u);
}

// Peers on the session bus that misbehave, as any program of the user may:
// GNOME's session manager, once it has told the host that a film holds the
// session, sends InhibitorAdded and InhibitorRemoved 1000 times a second
// (news each time), and GNOME's idle monitor fires every user-active watch
// the moment it gives it. The host asks the manager, and sets a watch, at
// most every 200 ms and goes on doing so; once a change is announced it
// stops hearing of more until it asks, so that it is sent, and wakes for, a
// small share of the flood; the saver still never starts over the
// inhibited session, and SIGTERM ends the host within its quit deadline
// (status 0, not the deadline's 1).
TEST(ScreenSaverBusFlood, AFloodingPeerCostsTheHostLittleAndHoldsNoStartNorQuit) {
  saver_e2e::SaverHome home(kTimeoutSeconds);
  testutil::IdleMonitorSession desktop(home.path(), ZEPH_FAKE_IDLE_MONITOR, "gnome", "--fire-at-once");
  ASSERT_EQ(desktop.why(), "");
  ASSERT_TRUE(testutil::SetLastInput(desktop.lastInput, 3600000));
  const std::string inhibitors = home.path() + "/inhibitors";
  ASSERT_TRUE(testutil::SetInhibited(inhibitors, 8));
  testutil::FakeIdleMonitor manager(ZEPH_FAKE_IDLE_MONITOR, "session-manager", inhibitors, "--flood");
  ASSERT_TRUE(manager.ok()) << "the session manager did not start";
  // The host reaches the bus through a tap that counts what the bus sends it.
  testutil::BusTap tap(desktop.bus.address(), home.path());
  ASSERT_TRUE(tap.ok()) << "no tap on the bus";
  testutil::EnvVar viaTap("DBUS_SESSION_BUS_ADDRESS", tap.address().c_str());
  Host host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(testutil::WaitUntil(10000, [] { return plat::NotedIdleSource() == "gnome"; }))
      << "the host did not take the idle monitor: " << plat::NotedIdleSource();
  std::optional<uint64_t> cycles;
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return (cycles = saver_e2e::WorkerSleeps(host.pid())).has_value(); }))
      << "the service's worker did not start";

  const auto changes = [&] { return tap.Signals("InhibitorAdded") + tap.Signals("InhibitorRemoved"); };
  const uint64_t changesBefore = changes();
  const int64_t start = SteadyNowMs();
  const testutil::ProcessLoad flood = testutil::MeasureLoad(host.pid(), 20000);
  const int64_t end = SteadyNowMs();
  const double changesSent = static_cast<double>(changes() - changesBefore) * 1000 / static_cast<double>(end - start);
  // The worker's cycles over that time (each one sleep), far past the
  // time-out, with the user taken as at work.
  const std::optional<uint64_t> after = saver_e2e::WorkerSleeps(host.pid());
  ASSERT_TRUE(after);
  EXPECT_GE(*after - *cycles, 4 * kTimeoutSeconds) << flood.threads;
  EXPECT_EQ(home.Starts(), 0u) << "the saver started over the inhibited session";

  const auto stop = std::chrono::steady_clock::now();
  EXPECT_EQ(host.Stop(), 0u) << "the host missed its quit deadline";
  EXPECT_LT(MsSince(stop), 5000u);
  manager.Stop();
  desktop.monitor.Stop();
  const double floodRate = manager.FloodRate();
  EXPECT_GE(floodRate, 900) << "the session manager did not flood the bus";
  // A host that went on hearing the changes would be sent all of them.
  EXPECT_LT(changesSent, floodRate / 4) << "changes a second the bus sent the host";
  // The host wakes a few times a question: for under one in twenty of the
  // flood's signals (one that read and asked at every signal woke for one
  // in four to eight). Wake-ups are what the user pays for, whatever the
  // machine's speed, and a busy machine only merges them, where the CPU
  // time it takes grows.
  EXPECT_LT(flood.all.perSecond, floodRate / 20) << flood.threads;
  // However soon the peers answer, the host asks the manager and sets a
  // watch at most every 200 ms: in the calls' span no more calls than its
  // 200-ms beats, and one more for a first call that came late. And it
  // still does at the flood's end: a host that stopped asking would not
  // hear the film end, nor one that gave up the watch the user come back
  // without asking at an interval.
  struct Asked {
    const testutil::FakeIdleMonitor& peer;
    const char* method;
  };
  for (const Asked& a : {Asked{manager, "IsInhibited"}, Asked{desktop.monitor, "AddUserActiveWatch"}}) {
    const std::vector<int64_t> calls = a.peer.Calls(a.method);
    ASSERT_FALSE(calls.empty()) << a.method << " was never called";
    EXPECT_GE(calls.back(), end - 10000) << a.method << " was not called in the flood's second half";
    const int64_t span = calls.back() - calls.front();
    EXPECT_LE(calls.size(), static_cast<size_t>(span / 200 + 2))
        << a.method << ": " << calls.size() << " calls in " << span << " ms";
  }
}

// GNOME's session manager answers the question about a second inhibitor
// past the host's wait (held up on a busy machine) while a film holds the
// session: the host keeps the manager's last answer until it asks again
// 5 s later, or takes the late answer when it comes, and the saver does not
// start over the film, also when every answer comes late; a manager that
// answers no more (hung) lets the saver start once the next question goes
// unanswered too, so that it holds nothing off for good.
TEST(ScreenSaverBusPeers, ASessionManagerThatAnswersLateKeepsTheFilmButOneThatStopsAnsweringDoesNot) {
  struct Case {
    const char* name;
    const char* mode;  // of the manager, whose second call is the one about the change
    size_t questions;  // the questions by which the outcome shows
    bool starts;
  };
  const Case cases[] = {
      {"late once", "--late=2", 3, false},
      {"late from then on", "--late-from=2", 4, false},
      {"answers no more", "--silent-from=2", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saver_e2e::SaverHome home(kTimeoutSeconds);
    testutil::IdleMonitorSession desktop(home.path(), ZEPH_FAKE_IDLE_MONITOR, "gnome");
    ASSERT_EQ(desktop.why(), "");
    ASSERT_TRUE(testutil::SetLastInput(desktop.lastInput, 3600000));  // the user sat back an hour ago
    const std::string inhibitors = home.path() + "/inhibitors";
    ASSERT_TRUE(testutil::SetInhibited(inhibitors, 8));
    testutil::FakeIdleMonitor manager(ZEPH_FAKE_IDLE_MONITOR, "session-manager", inhibitors, c.mode);
    ASSERT_TRUE(manager.ok()) << "the session manager did not start";
    Host host;
    ASSERT_TRUE(host.started());
    const auto asked = [&] { return manager.Calls("IsInhibited").size(); };
    ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return asked() == 1; })) << "the host did not ask the manager";
    ASSERT_TRUE(saver_e2e::ActiveCycles(host.pid(), 2 * kTimeoutSeconds)) << "the worker did not run its cycles";
    ASSERT_EQ(home.Starts(), 0u) << "the saver started over the film";

    // The player adds an inhibitor: the question about it gets no answer in
    // time. Once the host has given up waiting, the inhibitor goes again:
    // news, but the next question comes only 5 s after the last (the
    // manager is busy).
    ASSERT_TRUE(testutil::SetInhibited(inhibitors, 12));
    ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return asked() == 2; })) << "the change was not asked about";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(testutil::SetInhibited(inhibitors, 8));
    ASSERT_TRUE(testutil::WaitUntil(10000u * static_cast<uint32_t>(c.questions - 2),
                                    [&] { return asked() >= c.questions; }))
        << "the manager was not asked again";
    const std::vector<int64_t> calls = manager.Calls("IsInhibited");
    EXPECT_GE(calls[2] - calls[1], 4500) << "asked again before its time";
    if (c.starts) {
      EXPECT_EQ(home.Starts(), 0u) << "one answer the manager did not give in time started the saver";
      EXPECT_TRUE(testutil::WaitUntil(20000, [&] { return home.Starts() == 1; }))
          << "a manager that answers no more held the saver off";
    } else {
      ASSERT_TRUE(saver_e2e::ActiveCycles(host.pid(), 2 * kTimeoutSeconds)) << "the worker did not run its cycles";
      EXPECT_EQ(home.Starts(), 0u) << "the saver started over the film";
    }
    EXPECT_EQ(host.Stop(), 0u) << "the host missed its quit deadline";
    EXPECT_TRUE(home.EndStartedPrograms()) << "a main program the saver started did not end at SIGTERM";
  }
}

// GNOME's session manager ends while the host asks it (as one that
// crashes): the host asks again later, and meanwhile its look at an
// interval costs it under 2 % of a core.
TEST(ScreenSaverBusPeers, ASessionManagerThatEndsWhenAskedCostsTheHostLittle) {
  saver_e2e::SaverHome home(600);
  testutil::IdleMonitorSession desktop(home.path(), ZEPH_FAKE_IDLE_MONITOR, "gnome");
  ASSERT_EQ(desktop.why(), "");
  ASSERT_TRUE(testutil::SetLastInput(desktop.lastInput, 60000));  // away, the saver's time not yet come
  const std::string inhibitors = home.path() + "/inhibitors";
  testutil::FakeIdleMonitor manager(ZEPH_FAKE_IDLE_MONITOR, "session-manager", inhibitors, "--end-when-asked");
  ASSERT_TRUE(manager.ok()) << "the session manager did not start";
  Host host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(manager.Ended(10000)) << "the host did not ask the session manager";
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return saver_e2e::WorkerSleeps(host.pid()).has_value(); }))
      << "the service's worker did not start";
  const testutil::ProcessLoad load = testutil::MeasureLoad(host.pid(), 3000);
  const std::optional<testutil::ThreadLoad> feeder = load.Of("idle feeder");
  ASSERT_TRUE(feeder) << load.threads;
  EXPECT_LT(feeder->cpuShare, 0.02) << load.threads;
  EXPECT_EQ(home.Starts(), 0u);
  EXPECT_EQ(host.Stop(), 0u) << "the host missed its quit deadline";
}

}  // namespace
