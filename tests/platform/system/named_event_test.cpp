#include "platform/system/named_event.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/temp_home.h"
#include "platform/system/thread.h"
#include "platform/system/time.h"

namespace {

TEST(NamedEvent, OneNameIsOneEventAndAnUnnamedOneIsNobodyElses) {
  testutil::TempHome home;
  auto a = plat::NamedEvent::Open("PowerManager/UserActivity_Active");
  auto b = plat::NamedEvent::Open("PowerManager/UserActivity_Active");
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(b->IsSet());
  a->Set();
  EXPECT_TRUE(b->IsSet());  // manual reset: stays set for every waiter
  EXPECT_EQ(plat::WaitForAnyEvent({b.get()}, 0), 0);
  EXPECT_TRUE(a->IsSet());
  b->Reset();
  EXPECT_FALSE(a->IsSet());

  auto u1 = plat::NamedEvent::CreateUnnamed();
  auto u2 = plat::NamedEvent::CreateUnnamed(true);
  ASSERT_TRUE(u1 && u2);
  EXPECT_FALSE(u1->IsSet());
  EXPECT_TRUE(u2->IsSet());
  const std::string path = u2->path();
  u2.reset();
  EXPECT_FALSE(plat::FileExists(path));  // an unnamed event goes with its object

  // One left by a process that ended without removing it goes at the next
  // creation; those of live processes stay.
  const std::string dir = path.substr(0, path.rfind('/'));
  auto child = plat::ChildProcess::Start("/bin/true", {});
  ASSERT_TRUE(child);
  const std::string orphan = dir + "/anon-" + std::to_string(child->pid()) + "-0-1";
  child->Wait();
  { std::ofstream(orphan) << ""; }
  auto u3 = plat::NamedEvent::CreateUnnamed(true);
  EXPECT_FALSE(plat::FileExists(orphan));
  EXPECT_TRUE(u3->IsSet());
  u1->Set();
  EXPECT_TRUE(u1->IsSet());  // this process's own stays
}

TEST(NamedEvent, WaitForAnyGivesTheFirstSetInListOrderOrTimesOut) {
  testutil::TempHome home;
  auto stop = plat::NamedEvent::CreateUnnamed();
  auto power = plat::NamedEvent::Open("power");
  auto activity = plat::NamedEvent::Open("activity");
  std::vector<plat::NamedEvent*> set{stop.get(), power.get(), activity.get()};

  uint32_t start = plat::TickCount();
  EXPECT_EQ(plat::WaitForAnyEvent(set, 150), plat::kWaitTimeout);
  EXPECT_GE(plat::TickCount() - start, 140u);

  activity->Set();
  power->Set();
  EXPECT_EQ(plat::WaitForAnyEvent(set, 1000), 1);
  stop->Set();
  EXPECT_EQ(plat::WaitForAnyEvent(set, 1000), 0);

  EXPECT_EQ(plat::WaitForAnyEvent({}, 10), plat::kWaitFailed);
  EXPECT_EQ(plat::WaitForAnyEvent({nullptr}, 10), plat::kWaitFailed);
}

TEST(NamedEvent, AWaiterWakesWhenAnotherThreadSetsTheEvent) {
  testutil::TempHome home;
  auto waited = plat::NamedEvent::Open("wake");
  auto setter = plat::NamedEvent::Open("wake");
  std::thread t([&] {
    plat::Sleep(100);
    setter->Set();
  });
  const uint32_t start = plat::TickCount();
  EXPECT_EQ(plat::WaitForAnyEvent({waited.get()}, 5000), 0);
  EXPECT_LT(plat::TickCount() - start, 2000u);  // woken, not timed out
  t.join();
}

// A set that another program undid before the waiting thread looked again
// (the thread busy meanwhile, as the screen saver's worker is while another
// program's write holds the registry) still wakes its next wait, once.
TEST(NamedEvent, ASetUndoneBetweenTwoWaitsWakesTheNextWaitOnce) {
  testutil::TempHome home;
  auto stop = plat::NamedEvent::CreateUnnamed();
  auto activity = plat::NamedEvent::Open("activity");
  auto user = plat::NamedEvent::Open("activity");
  const std::vector<plat::NamedEvent*> events{stop.get(), activity.get()};
  EXPECT_EQ(plat::WaitForAnyEvent(events, 50), plat::kWaitTimeout);
  std::thread([&] {
    user->Set();
    user->Reset();
  }).join();
  EXPECT_FALSE(activity->IsSet());
  EXPECT_EQ(plat::WaitForAnyEvent(events, 1000), 1);
  EXPECT_EQ(plat::WaitForAnyEvent(events, 100), plat::kWaitTimeout) << "one set woke two waits";
}

// The screen saver's pause while the user is active: it ends when the
// activity event clears (woken by the clear, not at the time-out), when the
// stop is set, or at the time-out.
TEST(NamedEvent, AWaitForTheClearEndsAtTheClearTheStopOrTheTimeOut) {
  testutil::TempHome home;
  auto stop = plat::NamedEvent::CreateUnnamed();
  auto activity = plat::NamedEvent::Open("activity");
  EXPECT_EQ(plat::WaitForEventClear(activity.get(), stop.get(), 60000), 0);  // clear already
  activity->Set();
  EXPECT_EQ(plat::WaitForEventClear(activity.get(), stop.get(), 100), plat::kWaitTimeout);
  stop->Set();
  EXPECT_EQ(plat::WaitForEventClear(activity.get(), stop.get(), 60000), 1);
  stop->Reset();

  auto clearer = plat::NamedEvent::Open("activity");
  std::thread t([&] {
    plat::Sleep(100);
    clearer->Reset();
  });
  const uint32_t start = plat::TickCount();
  EXPECT_EQ(plat::WaitForEventClear(activity.get(), stop.get(), 60000), 0);
  EXPECT_LT(plat::TickCount() - start, 30000u);  // woken by the clear
  t.join();

  EXPECT_EQ(plat::WaitForEventClear(nullptr, stop.get(), 10), plat::kWaitFailed);
}

}  // namespace
