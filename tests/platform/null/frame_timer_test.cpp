// Frame timers on the real clock (late frames, no catch-up) and in virtual
// time (no sleeping, one tick per frame, ticks done before the next frame).
#include "platform/kit/frame_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/null/null_display.h"
#include "platform/null/null_drivers.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Virtual time on for one test.
struct VirtualTimeOn {
  VirtualTimeOn() { SetVirtualTime(true); }
  ~VirtualTimeOn() { SetVirtualTime(false); }
};

TEST(FrameTimer, LateFrameRestartsTheScheduleInsteadOfCatchingUp) {
  // Each time is taken before the call that starts a schedule, so a busy
  // machine that delays this thread can only make the wait look longer.
  FrameTimer t;
  auto t0 = Clock::now();
  t.Start(20);  // 50 ms frames
  EXPECT_EQ(t.Wait(), Z_OK);
  EXPECT_GE(MsSince(t0), 45.0);

  // Miss two frames: one late wait (which returns without sleeping)...
  std::this_thread::sleep_for(std::chrono::milliseconds(130));
  t0 = Clock::now();
  EXPECT_EQ(t.Wait(), ZS_LATE);
  // ...and the next frame is a whole frame after it: nothing is made up.
  EXPECT_EQ(t.Wait(), Z_OK);
  EXPECT_GE(MsSince(t0), 45.0);
}

TEST(FrameTimer, RateZeroNeverWaits) {
  FrameTimer t;
  t.Start(0);
  const auto t0 = Clock::now();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(t.Wait(), Z_OK);
  EXPECT_LT(MsSince(t0), 1000.0);
  EXPECT_EQ(t.Rate(), 0u);
}

TEST(FrameTimer, StartFromAnotherThreadEndsAWait) {
  FrameTimer t;
  t.Start(1);  // a one-second frame
  std::atomic<bool> done{false};
  ZRESULT r = ZE_FAIL;
  std::thread waiter([&] {
    r = t.Wait();
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto t0 = Clock::now();
  t.Start(30);
  waiter.join();
  EXPECT_TRUE(done);
  // A waiter that a busy machine left unscheduled past the new frame is late.
  EXPECT_TRUE(r == Z_OK || r == ZS_LATE) << r;
  EXPECT_LT(MsSince(t0), 900.0);
}

TEST(FrameTimer, ActualRateBeforeAndAfterMeasuring) {
  VirtualTimeOn on;
  FrameTimer t;
  t.SetVirtualRole(FrameTimer::VirtualRole::kPacer);
  t.Start(30);
  EXPECT_FLOAT_EQ(t.ActualRate(), 30.0f);  // nothing measured yet
  for (int i = 0; i < 90; ++i) ASSERT_EQ(t.Wait(), Z_OK);
  EXPECT_NEAR(t.ActualRate(), 30.0f, 0.05f);
  t.Start(210);
  for (int i = 0; i < 420; ++i) ASSERT_EQ(t.Wait(), Z_OK);
  EXPECT_NEAR(t.ActualRate(), 210.0f, 0.5f);
}

TEST(VirtualTime, PacerMovesTheClockWithoutSleeping) {
  VirtualTimeOn on;
  FrameTimer t;
  t.SetVirtualRole(FrameTimer::VirtualRole::kPacer);
  t.Start(30);
  const auto t0 = Clock::now();
  for (int i = 0; i < 300; ++i) ASSERT_EQ(t.Wait(), Z_OK);  // 10 s of frames
  EXPECT_LT(MsSince(t0), 5000.0);
  EXPECT_EQ(VirtualNowUs(), 10000000u);
  EXPECT_EQ(VirtualTickCount(), 10000u);
}

TEST(VirtualTime, TimePassedWhileNotWaitingIsALateFrame) {
  VirtualTimeOn on;
  FrameTimer t;
  t.SetVirtualRole(FrameTimer::VirtualRole::kPacer);
  t.Start(10);
  AdvanceVirtualTime(1000000);  // an idle second
  EXPECT_EQ(t.Wait(), ZS_LATE);
  EXPECT_EQ(VirtualNowUs(), 1000000u);
  EXPECT_EQ(t.Wait(), Z_OK);  // restarted from the present: one frame on
  EXPECT_EQ(VirtualNowUs(), 1100000u);
}

// A frame loop and a tick thread as the application runs them: each frame
// lets exactly one tick run, and the tick is done before the next frame.
TEST(VirtualTime, FollowerTicksOncePerFrameInLockstep) {
  VirtualTimeOn on;
  FrameTimer frames, ticks;
  frames.SetVirtualRole(FrameTimer::VirtualRole::kPacer);
  frames.Start(30);
  ticks.SetVirtualRole(FrameTimer::VirtualRole::kFollower);
  ticks.Start(30);
  std::atomic<int> count{0};
  std::atomic<bool> stop{false};
  std::thread game([&] {
    for (;;) {
      ticks.Wait();
      if (stop) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a slow tick
      ++count;
    }
  });
  for (int k = 1; k <= 40; ++k) {
    ASSERT_EQ(frames.Wait(), Z_OK);
    ASSERT_EQ(count.load(), k) << "frame " << k;
  }
  stop = true;
  ticks.Start(30);  // ends the wait, as the application does when it stops
  game.join();
}

TEST(VirtualTime, ParkedFollowerIsNotWaitedFor) {
  VirtualTimeOn on;
  FrameTimer frames, ticks;
  frames.SetVirtualRole(FrameTimer::VirtualRole::kPacer);
  frames.Start(30);
  ticks.SetVirtualRole(FrameTimer::VirtualRole::kFollower);
  ticks.Start(30);
  std::mutex gate;
  gate.lock();  // the game thread will stop here, as a suspended thread does
  std::thread game([&] {
    ticks.Wait();
    std::lock_guard<std::mutex> g(gate);
  });
  // Let the follower reach its wait, then park it before it is released.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ticks.Park();
  const auto t0 = Clock::now();
  for (int k = 0; k < 5; ++k) ASSERT_EQ(frames.Wait(), Z_OK);
  EXPECT_LT(MsSince(t0), static_cast<double>(kVirtualHandshakeMs));
  gate.unlock();
  game.join();
}

// The frame timer of the thread that flips the null display paces by
// itself: a whole scripted loop, frames and ticks, is the same every run.
TEST(VirtualTime, FlippingThreadPacesAScriptedRun) {
  std::vector<int> seen[2];
  for (int run = 0; run < 2; ++run) {
    DriverOptions o;
    o.scriptLog = false;
    DriverSet d = OpenNullDriversWithScript("wait 30\nquit", o);
    ASSERT_TRUE(d) << d.error;
    ASSERT_EQ(d.window->Create(u"C", u"T", false), Z_OK);
    ASSERT_EQ(d.display->Open(0, 480, 640), Z_OK);
    FrameTimer frames, ticks;
    ticks.SetVirtualRole(FrameTimer::VirtualRole::kFollower);
    ticks.Start(30);
    std::mutex lock;
    int state = 0;
    std::atomic<bool> stop{false};
    std::thread game([&] {
      for (;;) {
        ticks.Wait();
        if (stop) break;
        std::lock_guard<std::mutex> g(lock);
        ++state;
      }
    });
    frames.Start(30);
    bool quit = false;
    while (!quit) {
      Message m;
      while (d.window->PollMessage(m)) quit = quit || m.id == kMsgQuit;
      if (quit) break;
      {
        std::lock_guard<std::mutex> g(lock);
        d.display->BackBuffer()->SetPixel(0, 0, static_cast<uint16_t>(state));
        seen[run].push_back(state);
      }
      d.display->Flip();
      frames.Wait();
    }
    stop = true;
    ticks.Start(30);
    game.join();
    EXPECT_EQ(seen[run].size(), 30u);
  }
  EXPECT_EQ(seen[0], seen[1]);
  for (size_t i = 1; i < seen[0].size(); ++i) EXPECT_EQ(seen[0][i], seen[0][i - 1] + 1);
}

}  // namespace
}  // namespace plat
