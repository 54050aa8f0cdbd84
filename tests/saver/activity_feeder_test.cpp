#include "saver/host/activity_feeder.h"

#include <gtest/gtest.h>

#include "platform/system/temp_home.h"

namespace {

TEST(ActivityFeeder, ActivityFollowsTheIdleTimeAndAResumeSetsPowerOn) {
  testutil::TempHome home;
  auto activity = plat::NamedEvent::Open("activity");
  auto powerOn = plat::NamedEvent::Open("power");
  plat::FakeIdleSource display(-1), stamp(-1);
  const int64_t base = plat::SuspendedMs();
  CActivityFeeder feeder({&display, &stamp}, activity.get(), powerOn.get(), 2000);
  struct Step {
    const char* what;
    int64_t displayIdle, stampIdle, suspended;
    bool setByOthers;  // someone else sets the event before the step
    bool active, power;
  };
  const Step steps[] = {
      {"left set by an earlier host", 5000, -1, 0, true, false, false},
      {"nobody can tell: taken as active", -1, -1, 0, false, true, false},
      {"idle a while", 5000, -1, 0, false, false, false},
      {"a key on the display", 200, -1, 0, false, true, false},
      {"still within the second", 900, -1, 0, false, true, false},
      {"a second passed", 1000, -1, 0, false, false, false},
      {"our own program's input", 60000, 300, 0, false, true, false},
      {"idle again", 60000, 2000, 0, false, false, false},
      {"set by another program: left to it", 60000, 2000, 0, true, true, false},
      {"woken from a suspend", 60000, 2000, 3000000, false, true, true},
  };
  for (const Step& s : steps) {
    display.SetIdleMs(s.displayIdle);
    stamp.SetIdleMs(s.stampIdle);
    if (s.setByOthers) activity->Set();
    powerOn->Reset();
    feeder.Step(base + s.suspended);
    EXPECT_EQ(activity->IsSet(), s.active) << s.what;
    EXPECT_EQ(powerOn->IsSet(), s.power) << s.what;
  }
}

}  // namespace
