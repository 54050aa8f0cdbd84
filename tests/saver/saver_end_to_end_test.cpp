// The screen saver from end to end: the real host loads the real VrnZPH,
// which starts a stand-in main program after the idle time, tells it to end
// at a power-on, holds off while the user is active, and stops at SIGTERM.
#include <optional>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "end_to_end.h"
#include "platform/system/messages.h"
#include "platform/system/named_event.h"
#include "platform/system/process.h"
#include "platform/system/thread.h"
#include "support/session_bus.h"
#include "support/wait.h"

namespace {

using saver_e2e::Count;
using saver_e2e::Lines;

// A saver with a 2-s time-out on a desktop whose idle monitor tells the
// user's idle time, no input since the start; the host serves it. Idle from
// the start: the first cycle starts the count, 2 s later the main program is
// started with "-ScreenSaver".
class ScreenSaverEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(desktop.why(), "");
    host.emplace();
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return Count(Lines(log), "start") == 1; }))
        << "the main program was not started after the idle time";
  }

  saver_e2e::SaverHome home{2};
  const std::string& log = home.log();
  testutil::IdleMonitorSession desktop{home.path(), ZEPH_FAKE_IDLE_MONITOR, "gnome"};
  std::optional<saver_e2e::Host> host;
};

TEST_F(ScreenSaverEndToEnd, StartsAfterTheTimeOutEndsAtPowerOnWaitsForTheUserStopsAtSigterm) {
  ASSERT_EQ(Lines(log)[0].substr(Lines(log)[0].rfind(' ')), " -ScreenSaver");

  // Power-on: the program it started gets 0x1E850 and ends.
  auto powerOn = plat::NamedEvent::Open(kPowerOnEventName);
  ASSERT_TRUE(powerOn);
  powerOn->Set();
  ASSERT_TRUE(testutil::WaitUntil(
      10000, [&] { return Count(Lines(log), "msg " + std::to_string(plat::kMsgSaverQuit)) == 1; }))
      << "the main program was not told to end at the power-on";

  // The user is active: nothing starts while that lasts, over cycles of
  // the worker twice the 2-s time-out long ...
  auto activity = plat::NamedEvent::Open(kUserActivityEventName);
  activity->Set();
  ASSERT_TRUE(saver_e2e::ActiveCycles(host->pid(), 4)) << "the worker did not run its cycles";
  EXPECT_EQ(Count(Lines(log), "start"), 1u) << ::testing::PrintToString(Lines(log));
  // ... and the time-out counts from the last input, which the clear puts
  // a second back: the 2-s time-out ends a second after it.
  activity->Reset();
  const std::optional<uint32_t> took =
      testutil::TimeUntil(15000, [&] { return Count(Lines(log), "start") == 2; });
  ASSERT_TRUE(took) << "the main program was not started again after the user went idle";
  EXPECT_GE(*took, 900u);

  // SIGTERM to the host: the worker is stopped and joined, the host ends.
  EXPECT_EQ(host->Stop(), 0u);

  // The second main program outlived the host; end it.
  const std::vector<uint32_t> started = home.Started();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_TRUE(plat::ProcessAlive(started.back()));
  EXPECT_TRUE(home.EndStartedPrograms()) << "the main program did not end at SIGTERM";
}

// The user's input that ends the screen saver comes while the worker waits
// for another program's write to the registry (which holds every reader
// back until it is on the disk), and is over before the worker looks: the
// worker still counts it, so the main program is started again after the
// next time-out.
TEST_F(ScreenSaverEndToEnd, InputWhileTheWorkerWaitsForAWriteStillCounts) {
  // Another program writes: the registry is its alone until it commits.
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open((home.path() + "/registry.db").c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(writer);
  // The worker's next reading of its settings waits for it: its waits for a
  // busy file are short sleeps, many a second.
  const std::optional<uint64_t> before = saver_e2e::WorkerSleeps(host->pid());
  ASSERT_TRUE(before);
  EXPECT_TRUE(testutil::WaitUntil(30000, [&] {
    const std::optional<uint64_t> now = saver_e2e::WorkerSleeps(host->pid());
    return now && *now >= *before + 50;
  })) << "the worker did not come to wait for the registry";
  // The user's input, a second long, set and over while it waits.
  auto activity = plat::NamedEvent::Open(kUserActivityEventName);
  ASSERT_TRUE(activity);
  activity->Set();
  plat::Sleep(300);
  activity->Reset();
  EXPECT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(writer);

  EXPECT_TRUE(testutil::WaitUntil(20000, [&] { return Count(Lines(log), "start") == 2; }))
      << "the input the worker did not see at once did not count: no start after the next time-out";
  EXPECT_EQ(host->Stop(), 0u);
  EXPECT_TRUE(home.EndStartedPrograms()) << "a main program did not end at SIGTERM";
}

}  // namespace
