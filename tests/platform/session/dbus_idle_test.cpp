// The desktop's idle monitors and GNOME's session manager on the session
// bus, against fakes of the test's own (GNOME's and the freedesktop idle
// monitor, the session manager) on a bus of the test's own.
#include "platform/session/dbus_idle.h"

#include <poll.h>

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "platform/system/temp_home.h"
#include "support/session_bus.h"
#include "support/unix_socket.h"
#include "support/wait.h"

namespace {

using Monitor = plat::DBusIdleSource::Monitor;

// The source's descriptor became readable and it took news from it.
// A call to a service that never answers ends well before libdbus's own
// wait of 25 s would.
constexpr auto kBoundedCall = std::chrono::seconds(10);

bool Woken(plat::WakingSource& source, uint32_t timeoutMs = 10000) {
  return testutil::WaitUntil(timeoutMs, [&] {
    pollfd p{source.WakeFd(), POLLIN, 0};
    return source.WakeFd() >= 0 && ::poll(&p, 1, 0) > 0 && source.TakeWakes();
  });
}

// The session manager's answer once no news is left: a change may come as
// two signals (a flag came, another went), and news that comes with an
// answer makes another question due. False when the answer does not come
// to stand within the wait.
bool Settled(plat::SessionInhibition& inhibition, bool& inhibited) {
  return testutil::WaitUntil(5000, [&] {
    inhibition.TakeWakes();
    inhibited = inhibition.Inhibited();
    return inhibition.CanWake() && !inhibition.TakeWakes();
  });
}

struct MonitorCase {
  const char* name;
  Monitor monitor;
};
const MonitorCase kMonitors[] = {{"gnome", Monitor::kGnome}, {"freedesktop", Monitor::kFreedesktop}};

TEST(DBusIdle, TheIdleMonitorsTellTheUsersIdleTime) {
  for (const MonitorCase& m : kMonitors) {
    testutil::TempHome home;
    testutil::IdleMonitorSession desktop(home.path(), ZEPH_FAKE_IDLE_MONITOR, m.name);
    ASSERT_EQ(desktop.why(), "") << m.name;
    plat::DBusIdleSource source(std::make_shared<plat::SessionBus>(), m.monitor);
    const int64_t typing = source.IdleMs();
    EXPECT_GE(typing, 0) << m.name;
    EXPECT_LT(typing, 60000) << m.name;
    ASSERT_TRUE(testutil::SetLastInput(desktop.lastInput, 3600000));
    const int64_t away = source.IdleMs();
    EXPECT_GE(away, 3600000) << m.name;
    EXPECT_LT(away, 3660000) << m.name;
  }
}

// The bus named nowhere but at its usual place, "$XDG_RUNTIME_DIR/bus".
TEST(DBusIdle, TheUsersBusIsFoundInTheRuntimeFolder) {
  testutil::TempHome home;
  testutil::EnvVar noAddress("DBUS_SESSION_BUS_ADDRESS", nullptr);
  EXPECT_EQ(plat::SessionBus::Address(), "");
  const std::string run = std::getenv("XDG_RUNTIME_DIR");
  testutil::SessionBus bus(run, "bus", false);
  ASSERT_TRUE(bus.ok()) << bus.why();
  EXPECT_EQ(plat::SessionBus::Address(), "unix:path=" + run + "/bus");
  const std::string stamp = home.path() + "/last-input";
  ASSERT_TRUE(testutil::SetLastInput(stamp, 5000));
  // GIO finds the bus there as well.
  testutil::FakeIdleMonitor fake(ZEPH_FAKE_IDLE_MONITOR, "gnome", stamp);
  ASSERT_TRUE(fake.ok()) << "the idle monitor did not start";
  plat::DBusIdleSource source(std::make_shared<plat::SessionBus>(), Monitor::kGnome);
  EXPECT_GE(source.IdleMs(), 5000);
}

TEST(DBusIdle, CannotTellWithoutAnAnsweringMonitor) {
  testutil::TempHome home;
  testutil::SessionBus bus(home.path());
  ASSERT_TRUE(bus.ok()) << bus.why();
  const std::string stamp = home.path() + "/last-input";
  ASSERT_TRUE(testutil::SetLastInput(stamp));
  {
    // Nobody owns the monitors' names.
    plat::DBusIdleSource gnome(std::make_shared<plat::SessionBus>(), Monitor::kGnome);
    EXPECT_EQ(gnome.IdleMs(), -1);
  }
  for (const char* mode : {"--refuse", "--silent"}) {
    testutil::FakeIdleMonitor fake(ZEPH_FAKE_IDLE_MONITOR, "freedesktop", stamp, mode);
    ASSERT_TRUE(fake.ok()) << mode << ": the idle monitor did not start";
    plat::DBusIdleSource source(std::make_shared<plat::SessionBus>(), Monitor::kFreedesktop);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(source.IdleMs(), -1) << mode;
    // One that never answers holds the caller no longer than the call's wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBoundedCall)
        << mode;
  }
  bus.Stop();
  plat::DBusIdleSource gone(std::make_shared<plat::SessionBus>(), Monitor::kGnome);
  EXPECT_EQ(gone.IdleMs(), -1);
  testutil::EnvVar noAddress("DBUS_SESSION_BUS_ADDRESS", nullptr);
  plat::DBusIdleSource noBus(std::make_shared<plat::SessionBus>(), Monitor::kGnome);
  EXPECT_EQ(noBus.IdleMs(), -1);
}

// A bus socket whose owner takes the connection and never answers: the
// source gives up after its wait instead of holding its caller.
TEST(DBusIdle, ABusThatNeverAnswersDoesNotHoldTheCaller) {
  testutil::TempHome home;
  const std::string path = home.path() + "/mute-bus";
  const int fd = testutil::BoundSocket(path, true);
  ASSERT_GE(fd, 0) << path;
  testutil::EnvVar address("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str());
  plat::DBusIdleSource source(std::make_shared<plat::SessionBus>(), Monitor::kGnome);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(source.IdleMs(), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBoundedCall);
  ::close(fd);
}

// GNOME's monitor wakes its watcher when the user comes back (a user-active
// watch), so that nothing asks it while the user is away; a monitor that
// starts anew (its watches gone with it) is news too.
TEST(DBusIdle, GnomesMonitorWakesItsWatcherWhenTheUserComesBack) {
  testutil::TempHome home;
  testutil::SessionBus bus(home.path());
  ASSERT_TRUE(bus.ok()) << bus.why();
  const std::string lastInput = home.path() + "/last-input";
  ASSERT_TRUE(testutil::SetLastInput(lastInput, 60000));
  std::optional<testutil::FakeIdleMonitor> monitor(std::in_place, ZEPH_FAKE_IDLE_MONITOR, "gnome", lastInput);
  ASSERT_TRUE(monitor->ok()) << "the idle monitor did not start";
  plat::DBusIdleSource source(std::make_shared<plat::SessionBus>(), Monitor::kGnome);
  source.WakeOnInputAfterIdle(1000);
  for (int round = 0; round < 2; ++round) {
    EXPECT_GE(source.IdleMs(), 5000) << round;
    ASSERT_TRUE(source.CanWake()) << round << ": no watch set while the user is away";
    EXPECT_FALSE(source.TakeWakes()) << round;
    ASSERT_TRUE(testutil::SetLastInput(lastInput));
    ASSERT_TRUE(Woken(source)) << round << ": input did not wake the watcher";
    EXPECT_LT(source.IdleMs(), 1000) << round;
    ASSERT_TRUE(testutil::SetLastInput(lastInput, 5000));  // away again
  }

  EXPECT_GE(source.IdleMs(), 5000);
  ASSERT_TRUE(source.CanWake());
  monitor.reset();
  ASSERT_TRUE(Woken(source)) << "the monitor's end was not news";
  EXPECT_FALSE(source.CanWake());
  EXPECT_EQ(source.IdleMs(), -1);
  monitor.emplace(ZEPH_FAKE_IDLE_MONITOR, "gnome", lastInput);
  ASSERT_TRUE(monitor->ok()) << "the idle monitor did not start again";
  ASSERT_TRUE(Woken(source)) << "the monitor's return was not news";
  EXPECT_GE(source.IdleMs(), 5000) << "not asked at once on its return";
  EXPECT_TRUE(source.CanWake());
  ASSERT_TRUE(testutil::SetLastInput(lastInput));
  EXPECT_TRUE(Woken(source)) << "the new monitor's watch did not wake the watcher";
}

// GNOME's session manager: inhibited for going idle (flag 8) or not, news
// at each change and when the manager comes or goes; the answer stands in
// between, so nothing asks at an interval.
TEST(DBusIdle, TheSessionManagerTellsAnInhibitedSessionAndWakesAtEachChange) {
  testutil::TempHome home;
  testutil::SessionBus bus(home.path());
  ASSERT_TRUE(bus.ok()) << bus.why();
  const std::string inhibitors = home.path() + "/inhibitors";
  ASSERT_TRUE(testutil::SetInhibited(inhibitors, 8));
  plat::SessionInhibition inhibition(std::make_shared<plat::SessionBus>());
  // No manager on the bus: not inhibited, and nothing to ask again.
  EXPECT_FALSE(inhibition.Inhibited());
  EXPECT_TRUE(inhibition.CanWake());

  std::optional<testutil::FakeIdleMonitor> manager(std::in_place, ZEPH_FAKE_IDLE_MONITOR, "session-manager",
                                                   inhibitors);
  ASSERT_TRUE(manager->ok()) << "the session manager did not start";
  ASSERT_TRUE(Woken(inhibition)) << "the manager's start was not news";
  bool inhibited = false;
  ASSERT_TRUE(Settled(inhibition, inhibited)) << "the manager's answer does not stand";
  EXPECT_TRUE(inhibited);
  struct Change {
    uint32_t flags;
    bool inhibited;
  };
  const Change changes[] = {{0, false}, {4, false}, {12, true}, {4, false}, {8, true}};
  for (const Change& c : changes) {
    ASSERT_TRUE(testutil::SetInhibited(inhibitors, c.flags));
    ASSERT_TRUE(Woken(inhibition)) << c.flags << ": the change was not news";
    ASSERT_TRUE(Settled(inhibition, inhibited)) << c.flags << ": the answer does not stand";
    EXPECT_EQ(inhibited, c.inhibited) << c.flags;
  }
  // Another manager in its place that never answers (one that crashed and
  // came back hung): it holds the caller no longer than the call's wait, is
  // asked again later, and having never answered it leaves the session not
  // inhibited, whatever the one before it said.
  manager.reset();
  manager.emplace(ZEPH_FAKE_IDLE_MONITOR, "session-manager", inhibitors, "--silent");
  ASSERT_TRUE(manager->ok()) << "the silent session manager did not start";
  ASSERT_TRUE(Woken(inhibition)) << "the manager's change was not news";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(inhibition.Inhibited());
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBoundedCall);
  EXPECT_FALSE(inhibition.CanWake());

  manager.reset();
  ASSERT_TRUE(Woken(inhibition)) << "the manager's end was not news";
  EXPECT_FALSE(inhibition.Inhibited());
}

// The connection is shared: a change the manager announces may be read by
// another source's look (its call, its wake) before the inhibition's own
// wake, and the manager asked about it in the same look. The answer covers
// that change, and the next one (a film that ends) is still news.
TEST(DBusIdle, AChangeReadByAnotherSourceStillLeavesTheNextOneNews) {
  testutil::TempHome home;
  testutil::SessionBus bus(home.path());
  ASSERT_TRUE(bus.ok()) << bus.why();
  const std::string inhibitors = home.path() + "/inhibitors";
  testutil::FakeIdleMonitor manager(ZEPH_FAKE_IDLE_MONITOR, "session-manager", inhibitors);
  ASSERT_TRUE(manager.ok()) << "the session manager did not start";
  const auto shared = std::make_shared<plat::SessionBus>();
  plat::SessionInhibition inhibition(shared);
  bool inhibited = true;
  ASSERT_TRUE(Settled(inhibition, inhibited));
  EXPECT_FALSE(inhibited);

  for (const uint32_t flags : {8u, 0u, 8u}) {
    ASSERT_TRUE(testutil::SetInhibited(inhibitors, flags));
    // Another source reads the change first.
    ASSERT_TRUE(testutil::WaitUntil(10000, [&] {
      shared->Dispatch();
      return !inhibition.CanWake();
    })) << flags << ": the change did not come";
    // Asked in that look, once it may be.
    ASSERT_TRUE(testutil::WaitUntil(5000, [&] { return inhibition.Inhibited() == (flags != 0); }))
        << flags << ": the answer did not change";
    EXPECT_TRUE(inhibition.CanWake()) << flags;
  }
}

}  // namespace
