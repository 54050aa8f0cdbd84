#include "platform/system/idle.h"

#include <gtest/gtest.h>

#include "platform/system/temp_home.h"
#include "platform/system/thread.h"

namespace {

TEST(Idle, LeastIdleTimeOfTheSourcesThatCanTell) {
  plat::FakeIdleSource unknown(-1), long_(90000), short_(300);
  EXPECT_EQ(plat::LeastIdleMs({}), -1);
  EXPECT_EQ(plat::LeastIdleMs({&unknown}), -1);
  EXPECT_EQ(plat::LeastIdleMs({&unknown, &long_, nullptr, &short_}), 300);
}

TEST(Idle, OurOwnInputStampCountsAsActivity) {
  testutil::TempHome home;
  plat::InputStampSource stamp;
  EXPECT_EQ(stamp.IdleMs(), -1);  // nothing stamped yet
  plat::StampUserInput();
  const int64_t idle = stamp.IdleMs();
  EXPECT_GE(idle, 0);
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
  for (const Step& s : steps) EXPECT_EQ(detector.PollWith(s.suspended), s.resume) << s.suspended;
}

}  // namespace
