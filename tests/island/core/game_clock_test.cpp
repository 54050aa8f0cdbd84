// The game clock: steps, new games, loading and saving, darkness and phases,
// and the calendar texts.
#include <gtest/gtest.h>

#include "framework/core/ino_file.h"
#include "island/core/game_clock.h"

namespace {

// The clock reads system seconds through FakeNow, so each test moves real time by changing g_now;
// SetUp puts it back to 1000000 every time.
uint32_t g_now = 1000000;
uint32_t FakeNow() { return g_now; }

class GameClock : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000000;
    // The source is installed before any clock is made or loaded; TearDown passes nullptr, so
    // later tests get the clock's own source again.
    CGameClock::SetSystemSecondsSource(&FakeNow);
    store_.NewDocument(1);
    // An empty section named game_physics stands for the save that the clock loads from and writes
    // to.
    section_ = store_.GetSection(store_.AddSection(0, "game_physics", 256));
  }
  void TearDown() override { CGameClock::SetSystemSecondsSource(nullptr); }

  CInoFile store_;
  CInoSection* section_ = nullptr;
};

// This gives game time in seconds. The check that 86520 formats as "00:02 day 1" implies an
// 86400-second day, so At(1, 10, 3, 0) is 86400 + 36180 = 122580, the time a new game has after
// loading.
uint32_t At(int day, int hour, int minute, int second) {
  return static_cast<uint32_t>(day) * kGameDay + hour * 3600 + minute * 60 + second;
}

// A new game begins at GetNewGameStart, day 1 at 10:01. Load steps it once by kGameClockStep,
// which is 120 seconds as the saved-game test shows, giving 10:03.
TEST_F(GameClock, ANewGameStartsAtTenPastThreeAndStepsTwoMinutes) {
  CGameClock clock;
  clock.Load(section_);
  EXPECT_EQ(clock.GetGameTime(), 122580u);
  EXPECT_EQ(clock.GetDisplayedTime(), clock.GetGameTime());
  EXPECT_EQ(clock.GetSystemSeconds(), g_now);
  EXPECT_TRUE(CGameClock::FormatSecondsTimeAndDay(clock.GetGameTime(), nullptr) == u"10:03 day 1");
  // The island screen steps it every 31 ticks: one step later it is 10:05.
  clock.AdvanceFromSystemClock();
  EXPECT_TRUE(CGameClock::FormatTime(clock.GetGameTime()) == u"10:05");
  EXPECT_EQ(clock.GetStoredPhase(), kPhaseDay);
}

// The saved cur_time_sec is day 3 at 12:00:00, and Load steps it once to 12:02:00. Save then
// writes that time and the current system seconds back under the same two keys.
TEST_F(GameClock, LoadingASavedGameStepsOnceAndSaveWritesBothKeys) {
  section_->SetUInt("sys_time_sec", 999000);
  section_->SetUInt("cur_time_sec", At(3, 12, 0, 0));
  EXPECT_EQ(CGameClock::HasNoSavedTime(section_), 0);
  CGameClock clock;
  clock.Load(section_);
  EXPECT_EQ(clock.GetGameTime(), At(3, 12, 2, 0));
  ASSERT_EQ(clock.Save(), 0);
  EXPECT_EQ(section_->GetUInt("cur_time_sec", 0), At(3, 12, 2, 0));
  EXPECT_EQ(section_->GetUInt("sys_time_sec", 0), g_now);
  // Saving again replaces the records instead of adding more.
  clock.Save();
  uint32_t offset = 0;
  const char *key, *value;
  int records = 0;
  while (section_->NextRecord(&offset, &key, &value)) ++records;
  EXPECT_EQ(records, 2);
}

// With the system seconds moved back an hour, the next advance leaves game time alone. The advance
// after it, with the system seconds unchanged, steps again.
TEST_F(GameClock, ASystemClockSetBackMakesNoStepOnce) {
  CGameClock clock;
  clock.Load(section_);
  const uint32_t t = clock.GetGameTime();
  g_now -= 3600;
  clock.AdvanceFromSystemClock();
  EXPECT_EQ(clock.GetGameTime(), t);
  clock.AdvanceFromSystemClock();  // same second: a step
  EXPECT_EQ(clock.GetGameTime(), t + kGameClockStep);
}

// Load(nullptr) still sets up a new game, but Save has nowhere to write and fails. HasNoSavedTime
// looks for sys_time_sec, so an empty section also reports no saved time.
TEST_F(GameClock, WithoutASectionNothingIsSavedAndTheIntroIsDue) {
  CGameClock clock;
  clock.Load(nullptr);
  EXPECT_EQ(clock.GetGameTime(), 122580u);
  EXPECT_EQ(clock.Save(), ZE_FAIL);
  EXPECT_EQ(CGameClock::HasNoSavedTime(nullptr), 1);
  EXPECT_EQ(CGameClock::HasNoSavedTime(section_), 1);  // no sys_time_sec yet
}

// The cases fix these boundaries. 19:59:59 is day; dusk starts at 20:00 with darkness 0 and
// reaches 75 at 20:30. 23:00 is night at 150. Dawn starts at 04:00 at 150, is 75 at 04:30 and 0 at
// 05:30. 06:00 is day again.
TEST_F(GameClock, DarknessAndPhaseFollowTheHourOfTheDay) {
  struct Case {
    uint32_t t;
    int darkness;
    int phase;
  } cases[] = {
      {At(2, 19, 59, 59), 0, kPhaseDay},  {At(2, 20, 0, 0), 0, kPhaseDusk},
      {At(2, 20, 30, 0), 75, kPhaseDusk}, {At(2, 23, 0, 0), 150, kPhaseNight},
      {At(3, 4, 0, 0), 150, kPhaseDawn},  {At(3, 4, 30, 0), 75, kPhaseDawn},
      {At(3, 5, 30, 0), 0, kPhaseDawn},   {At(3, 6, 0, 0), 0, kPhaseDay},
      {At(3, 3, 59, 59), 150, kPhaseNight},
  };
  for (const Case& c : cases) {
    CGameClock clock;
    clock.SetGameTime(c.t);
    clock.SetDisplayedTime(c.t);
    EXPECT_EQ(clock.GetDarkness(), c.darkness) << c.t;
    EXPECT_EQ(clock.GetStoredPhase(), c.phase) << c.t;
    EXPECT_EQ(clock.GetPhase(), c.phase) << c.t;
  }
}

TEST(GameCalendar, SplitsAndTexts) {
  CGameTimeSplit s;
  // Each field gets a different value, so a mix-up between fields in SplitTime would show.
  // absoluteDay counts whole days from zero.
  const uint32_t t = 2 * kGameYear + 3 * kGameMonth + 4 * kGameDay + 5 * 3600 + 6 * 60 + 7;
  CGameClock::SplitTime(t, s);
  EXPECT_EQ(s.year, 2);
  EXPECT_EQ(s.month, 3);
  EXPECT_EQ(s.dayOfMonth, 4);
  EXPECT_EQ(s.hour, 5);
  EXPECT_EQ(s.minute, 6);
  EXPECT_EQ(s.second, 7);
  EXPECT_EQ(s.absoluteDay, static_cast<int32_t>(t / kGameDay));
  EXPECT_TRUE(CGameClock::FormatSecondsTimeAndDay(86520, nullptr) == u"00:02 day 1");
  EXPECT_TRUE(CGameClock::FormatSecondsTimeAndDay(86520, u", ") == u"00:02, day 1");
  // FormatDay with true gives the bare number, and FormatDayNumber adds "day" in front. The 5
  // extra seconds do not change the day.
  EXPECT_TRUE(CGameClock::FormatDay(3 * kGameDay + 5, true) == u"3");
  EXPECT_TRUE(CGameClock::FormatDayNumber(3 * kGameDay) == u"day 3");
  // Setting the hour keeps the minutes and seconds; minutes carry into hours.
  EXPECT_EQ(CGameClock::SetHourOfDay(t, 22), t - 5 * 3600 + 22 * 3600);
  EXPECT_EQ(CGameClock::AddMinutes(At(1, 10, 59, 30), 2), At(1, 11, 1, 30));
  CGameClock clock;
  clock.SetGameTime(At(4, 1, 0, 0));
  // Day 4 counts as three days after day 1, the first day of play.
  EXPECT_EQ(clock.GetDaysSinceStart(), 3u);
  EXPECT_EQ(CGameClock::GetNewGameStart(), At(1, 10, 1, 0));
}

}  // namespace
