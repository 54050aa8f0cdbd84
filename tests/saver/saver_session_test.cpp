// The screen saver takes the user's idle time from the desktop session: the
// real host and VrnZPH with the stand-in main program, on a session bus with
// an idle monitor of the test's own, on a Wayland display of the test's own,
// and on a session where nothing can tell the idle time.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "end_to_end.h"
#include "platform/system/idle.h"
#include "platform/system/named_event.h"
#include "platform/system/process.h"
#include "support/fake_compositor.h"
#include "support/session_bus.h"
#include "support/unix_socket.h"
#include "support/wait.h"

namespace {

constexpr uint32_t kTimeoutSeconds = 2;

// The user types in another program: the last input moves to now every
// 200 ms until Stop().
class Typist {
 public:
  explicit Typist(std::string lastInput)
      : lastInput_(std::move(lastInput)), thread_([this] {
          while (!stop_) {
            testutil::SetLastInput(lastInput_);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
          }
          testutil::SetLastInput(lastInput_);
        }) {}
  ~Typist() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::string lastInput_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};


using saver_e2e::Host;

TEST(ScreenSaverSession, TheDesktopsIdleMonitorHoldsTheSaverOffWhileTheUserTypesElsewhere) {
  saver_e2e::SaverHome home(kTimeoutSeconds);
  testutil::IdleMonitorSession desktop(home.path(), ZEPH_FAKE_IDLE_MONITOR, "gnome");
  ASSERT_EQ(desktop.why(), "");
  Typist typist(desktop.lastInput);
  saver_e2e::Host host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(testutil::WaitUntil(10000, [] { return plat::NotedIdleSource() == "gnome"; }))
      << "the host did not take the idle monitor: " << plat::NotedIdleSource();

  // Typing in another program over the worker's cycles for twice the
  // time-out starts nothing ...
  ASSERT_TRUE(saver_e2e::ActiveCycles(host.pid(), 2 * kTimeoutSeconds)) << "the worker did not run its cycles";
  typist.Stop();
  EXPECT_EQ(home.Starts(), 0u) << "the saver started while the user typed";
  // ... and the time-out counts from the last key.
  const std::optional<uint32_t> took = testutil::TimeUntil(15000, [&] { return home.Starts() == 1; });
  ASSERT_TRUE(took) << "the saver did not start after the user stopped typing";
  EXPECT_GE(*took, kTimeoutSeconds * 1000 - 100);
  EXPECT_TRUE(home.EndStartedPrograms()) << "a main program the saver started did not end at SIGTERM";

  // The note goes with the host.
  EXPECT_EQ(host.Stop(), 0u);
  EXPECT_EQ(plat::NotedIdleSource(), "");
}

TEST(ScreenSaverSession, TheCompositorsIdleNotificationsTellWhenTheUserStops) {
  saver_e2e::SaverHome home(kTimeoutSeconds);
  testutil::FakeCompositor compositor;
  ASSERT_FALSE(compositor.name().empty()) << "no Wayland display for the test";
  testutil::EnvVar wayland("WAYLAND_DISPLAY", compositor.name().c_str());
  saver_e2e::Host host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return plat::NotedIdleSource() == "wayland"; }))
      << "the host did not take the compositor: " << plat::NotedIdleSource();
  EXPECT_EQ(compositor.notifications(), 1);
  // The seat is in use: the activity event stays set by the host.
  auto activity = plat::NamedEvent::Open(kUserActivityEventName);
  ASSERT_TRUE(activity);
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return activity->IsSet(); }));
  EXPECT_EQ(home.Starts(), 0u);
  compositor.SetIdle(true);
  const std::optional<uint32_t> took = testutil::TimeUntil(15000, [&] { return home.Starts() == 1; });
  ASSERT_TRUE(took) << "the saver did not start once the seat was idle";
  EXPECT_GE(*took, kTimeoutSeconds * 1000 - 1000 - 100);  // the seat was idle a second before "idled"
  EXPECT_TRUE(home.EndStartedPrograms()) << "a main program the saver started did not end at SIGTERM";
}

// A Wayland session whose compositor does not answer, no X server, no
// session bus: nothing can tell the user's idle time. The saver holds off
// and the options program's note says why.
TEST(ScreenSaverSession, NothingCanTellTheIdleTimeSoTheSaverHoldsOffAndSaysWhy) {
  saver_e2e::SaverHome home(kTimeoutSeconds);
  // A socket nobody serves: bound once, its owner gone.
  const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/wayland-gone";
  const int fd = testutil::BoundSocket(socket, false);
  ASSERT_GE(fd, 0) << socket;
  ::close(fd);
  testutil::EnvVar wayland("WAYLAND_DISPLAY", "wayland-gone");
  saver_e2e::Host host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(testutil::WaitUntil(10000, [] { return plat::NotedIdleSource() == plat::kNoIdleSource; }))
      << "the host did not note that nothing tells the idle time: " << plat::NotedIdleSource();
  // The host holds the activity event set: cleared, it is set again.
  auto activity = plat::NamedEvent::Open(kUserActivityEventName);
  ASSERT_TRUE(activity);
  activity->Reset();
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return activity->IsSet(); }));
  // Three time-outs long, at every look: still held, nothing started.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3 * kTimeoutSeconds);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(activity->IsSet());
    ASSERT_EQ(home.Starts(), 0u) << "the saver started though nothing could tell the idle time";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(plat::NotedIdleSource(), plat::kNoIdleSource);
}

}  // namespace
