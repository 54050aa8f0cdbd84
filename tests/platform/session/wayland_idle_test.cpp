// The compositor's idle notifications, against a Wayland display of the
// test's own that offers the protocol (or leaves part of it out).
#include "platform/session/wayland_idle.h"

#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "platform/system/temp_home.h"
#include "support/fake_compositor.h"
#include "support/unix_socket.h"
#include "support/wait.h"

namespace {

TEST(WaylandIdle, FollowsTheSeatsIdledAndResumed) {
  testutil::TempHome home;
  testutil::FakeCompositor compositor;
  ASSERT_FALSE(compositor.name().empty()) << "no Wayland display for the test";
  plat::WaylandIdleSource source(compositor.name());
  // Not idle at the start: the compositor counts from the notification's
  // creation.
  EXPECT_EQ(source.IdleMs(), 0);
  EXPECT_TRUE(source.Connected());
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return compositor.notifications() == 1; }));
  compositor.SetIdle(true);
  int64_t first = -1;
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return (first = source.IdleMs()) >= 1000; }));
  // The idle time goes on from the last input, a second before "idled".
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return source.IdleMs() > first; }));
  compositor.SetIdle(false);
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return source.IdleMs() == 0; }));
  // A compositor that ends: nothing can be told any more.
  compositor.DropClients();
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return source.IdleMs() == -1; }));
  EXPECT_FALSE(source.Connected());
}

TEST(WaylandIdle, CannotTellWithoutTheProtocolASeatOrACompositor) {
  testutil::TempHome home;
  struct Case {
    const char* what;
    testutil::FakeCompositor::Options options;
  };
  const Case cases[] = {
      {"no idle notifier", {true, false}},
      {"no seat", {false, true}},
  };
  for (const Case& c : cases) {
    testutil::FakeCompositor compositor(c.options);
    ASSERT_FALSE(compositor.name().empty()) << "no Wayland display for the test";
    plat::WaylandIdleSource source(compositor.name());
    EXPECT_EQ(source.IdleMs(), -1) << c.what;
    EXPECT_FALSE(source.Connected()) << c.what;
  }
  plat::WaylandIdleSource nobody("wayland-nobody");
  EXPECT_EQ(nobody.IdleMs(), -1);
}

// A socket whose owner takes the connection and never answers: the source
// gives up after its wait instead of holding its caller.
TEST(WaylandIdle, ACompositorThatNeverAnswersDoesNotHoldTheCaller) {
  testutil::TempHome home;
  const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/wayland-mute";
  const int fd = testutil::BoundSocket(path, true);
  ASSERT_GE(fd, 0) << path;
  plat::WaylandIdleSource source("wayland-mute");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(source.IdleMs(), -1);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(10 * plat::WaylandIdleSource::kConnectWaitMs));
  // Asked again at once, it waits for its retry time instead of the socket.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(source.IdleMs(), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(plat::WaylandIdleSource::kConnectWaitMs));
  ::close(fd);
}

}  // namespace
