/*
 * Tests the idle and desktop helpers: the least idle time across idle sources, the input stamp as
 * activity, resume detection from jumps in suspended time, and which monitor is the main one or
 * holds a window. The stamp test writes into a temporary home's runtime folder; the monitor tests
 * use fixed rectangles on an 1824 by 768 screen.
 */
#include "platform/system/idle.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/system/runtime_dir.h"
#include "platform/system/temp_home.h"
#include "platform/system/thread.h"

namespace {

TEST(Idle, LeastIdleTimeOfTheSourcesThatCanTell) {
  plat::FakeIdleSource unknown(-1), long_(90000), short_(300);
  EXPECT_EQ(plat::LeastIdleMs({}), -1);
  EXPECT_EQ(plat::LeastIdleMs({&unknown}), -1);
  // -1 means a source cannot tell; it and the null entry are passed over, so the smallest of the
  // rest wins: 300, not 90000.
  EXPECT_EQ(plat::LeastIdleMs({&unknown, &long_, nullptr, &short_}), 300);
}

TEST(Idle, OurOwnInputStampCountsAsActivity) {
  testutil::TempHome home;
  plat::InputStampSource stamp;
  EXPECT_EQ(stamp.IdleMs(), -1);  // nothing stamped yet
  ASSERT_GE(stamp.WakeFd(), 0);
  // The folder's other files (window entries, locks) are no news; the
  // stamp is.
  { std::ofstream(plat::RuntimeDir() + "/window-entry") << "x"; }
  // Another file written in the same runtime folder must not count as a wake; only the stamp does.
  EXPECT_FALSE(stamp.TakeWakes());
  plat::StampUserInput();
  EXPECT_TRUE(stamp.TakeWakes());
  const int64_t idle = stamp.IdleMs();
  EXPECT_GE(idle, 0);
  // The stamp was just written, so the idle time must be under a second.
  EXPECT_LT(idle, 1000);
}

TEST(Idle, AResumeIsAJumpOfTheSuspendedTime) {
  EXPECT_GE(plat::SuspendedMs(), 0);
  plat::ResumeDetector detector(2000);
  const int64_t base = plat::SuspendedMs();
  struct Step {
    int64_t suspended;
    bool resume;
  };
  const Step steps[] = {
      {base + 5, false},      // clock noise
      {base + 1999, false},   // under the threshold since the last poll
      {base + 3999, true},    // 2000 ms more
      {base + 3999, false},   // once only
      {base + 3600000, true}, // an hour asleep
  };
  // Each poll is measured against the previous one. From base+5 to base+1999 is 1994, under the
  // 2000 threshold. On to base+3999 is exactly 2000, a resume. The repeat adds 0, so it is not a
  // resume again.
  for (const Step& s : steps) EXPECT_EQ(detector.PollWith(s.suspended), s.resume) << s.suspended;
}

}  // namespace

namespace {

// The screen saver looks at the middle of the main monitor and compares the
// window there with the monitor it lies on: a film full screen on one of
// two monitors is full screen.
TEST(Desktop, TheMainMonitorAndTheMonitorAWindowLiesOn) {
  using plat::Monitor;
  using plat::ScreenRect;
  const ScreenRect left{0, 0, 800, 600}, right{800, 0, 1024, 768};
  const ScreenRect whole{0, 0, 1824, 768};
  struct Case {
    const char* what;
    std::vector<Monitor> monitors;
    ScreenRect main;
  } mains[] = {
      {"no monitor information: the whole screen", {}, whole},
      {"the primary one", {{left, false}, {right, true}}, right},
      {"none primary: the first", {{right, false}, {left, false}}, right},
      {"an empty one is passed over", {{ScreenRect{}, true}, {left, false}}, left},
  };
  // The primary monitor wins, else the first one that is not empty. With no monitors, the whole
  // screen is the main one.
  for (const Case& c : mains) EXPECT_EQ(plat::MainMonitor(c.monitors, 1824, 768), c.main) << c.what;

  const std::vector<Monitor> two{{left, false}, {right, true}};
  struct WindowCase {
    const char* what;
    ScreenRect window;
    std::vector<Monitor> monitors;
    ScreenRect monitor;
    bool fullScreen;
  } windows[] = {
      {"full screen on the primary monitor", right, two, right, true},
      {"full screen on the other monitor", left, two, left, true},
      {"over the whole screen", whole, two, right, true},
      {"a window on the primary monitor", {900, 100, 400, 300}, two, right, false},
      {"the primary monitor's size, moved by one", {801, 0, 1024, 768}, two, right, false},
      {"across both, its centre on the left", {100, 0, 900, 600}, two, left, false},
      {"off every monitor", {3000, 3000, 10, 10}, two, whole, false},
      {"one monitor known, a window over it", left, {}, whole, false},
      {"no monitor information, the whole screen", whole, {}, whole, true},
  };
  for (const WindowCase& c : windows) {
    // A window whose centre lies on no monitor, or with no monitor list at all, gets the whole
    // screen as its monitor. So the left-sized window with no monitor list is not full screen.
    const ScreenRect monitor = plat::MonitorOfWindow(c.monitors, c.window, 1824, 768);
    EXPECT_EQ(monitor, c.monitor) << c.what;
    plat::CentreWindow centre;
    centre.found = true;
    centre.x = c.window.x;
    centre.y = c.window.y;
    centre.width = c.window.width;
    centre.height = c.window.height;
    centre.screenWidth = 1824;
    centre.screenHeight = 768;
    centre.monitor = monitor;
    EXPECT_EQ(centre.FullScreen(), c.fullScreen) << c.what;
  }
}

}  // namespace
