#include "platform/system/thread.h"
#include "support/wait.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// It also knows its holder: the holder until its last Unlock, never another
// thread (a thread that leaves with it held must not wait for one that
// waits for it).
TEST(Thread, RecursiveLockIsReentrantAndExcludesOthers) {
  plat::RecursiveLock lock;
  EXPECT_FALSE(lock.HeldByThisThread());
  {
    plat::ScopedLock outer(lock);
    {
      plat::ScopedLock inner(lock);  // the owner takes it again
      bool otherGotIt = true, otherHolds = true;
      std::thread([&] {
        otherGotIt = lock.TryLock();
        otherHolds = lock.HeldByThisThread();
      }).join();
      EXPECT_FALSE(otherGotIt);
      EXPECT_FALSE(otherHolds);
    }
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = lock.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);  // still held once
    EXPECT_TRUE(lock.HeldByThisThread());
  }
  EXPECT_FALSE(lock.HeldByThisThread());
  bool otherHolds = false;
  std::thread([&] {
    ASSERT_TRUE(lock.TryLock());
    otherHolds = lock.HeldByThisThread();
    lock.Unlock();
  }).join();
  EXPECT_TRUE(otherHolds);
  EXPECT_FALSE(lock.HeldByThisThread());
}

TEST(Thread, EventWaitTimesOut) {
  plat::Event ev(true, false);
  uint32_t start = plat::CurrentThreadId();
  EXPECT_NE(start, 0u);
  EXPECT_FALSE(ev.Wait(20));
  EXPECT_FALSE(ev.Wait(0));
}

// Waits until the counter reaches n (or a minute passes), then a little
// longer to catch a counter that goes past n.
int SettledAt(const std::atomic<int>& counter, int n) {
  testutil::WaitUntil(60000, [&] { return counter.load() >= n; }, 10);
  plat::Sleep(50);
  return counter.load();
}

TEST(Thread, AutoResetEventReleasesOneWaiterPerSet) {
  plat::Event ev(false, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (ev.Wait(10000)) ++released;
    });
  plat::Sleep(20);
  for (int n = 1; n <= 3; ++n) {
    ev.Set();
    EXPECT_EQ(SettledAt(released, n), n);
    EXPECT_FALSE(ev.IsSet());  // taken by the waiter it released
  }
  for (auto& t : waiters) t.join();
}

TEST(Thread, ManualResetEventReleasesEveryWaiterUntilReset) {
  plat::Event ev(true, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (ev.Wait()) ++released;
    });
  plat::Sleep(20);
  ev.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_TRUE(ev.Wait(0));
  ev.Reset();
  EXPECT_FALSE(ev.Wait(0));
  plat::Event initially(true, true);
  EXPECT_TRUE(initially.Wait(0));
}

// Jobs run one by one in the order they came, on one thread that is not the
// poster's; Flush returns once those queued and the one under way have run
// (the last one, held up, holds it up), and the end runs what is still
// queued.
TEST(Thread, JobThreadRunsJobsInOrderAndFlushWaitsForThem) {
  std::vector<int> ran;  // only the job thread writes it until a Flush
  std::atomic<bool> onThePostersThread{false};
  plat::Event letGo(true);
  {
    plat::JobThread jobs("test jobs");
    const std::thread::id poster = std::this_thread::get_id();
    for (int i = 1; i <= 3; ++i)
      jobs.Post([&, i] {
        if (std::this_thread::get_id() == poster) onThePostersThread = true;
        ran.push_back(i);
      });
    jobs.Post([&] {
      letGo.Wait(60000);
      ran.push_back(4);
    });
    std::atomic<bool> flushed{false};
    std::thread flusher([&] {
      jobs.Flush();
      flushed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(flushed) << "flushed while the last job was under way";
    letGo.Set();
    flusher.join();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(onThePostersThread);
    for (int i = 5; i <= 6; ++i) jobs.Post([&ran, i] { ran.push_back(i); });
  }
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5, 6})) << "the end ran what was queued";
}

}  // namespace
