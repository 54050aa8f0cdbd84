// The map item base, game events and animation scripts, read from
// description sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "island/core/anim_script.h"
#include "island/core/game_clock.h"
#include "island/core/game_event.h"
#include "island/core/map_item.h"

namespace {

// Each test gets its own store; Section adds a named section and sets the given keys in order.
class Sections : public ::testing::Test {
 protected:
  void SetUp() override { store_.NewDocument(0); }
  CInoSection* Section(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys) {
    CInoSection* s = store_.GetSection(store_.AddSection(0, name, 512));
    for (const auto& [k, v] : keys) s->SetValue(k, v);
    return s;
  }
  CInoFile store_;
};

// --- Map item -------------------------------------------------------------------

TEST_F(Sections, MapItemWithoutBehaviourTakesNobody) {
  // With no behaviour, AddPeople and RemovePeople hand back the whole count as left over, and
  // capacity and housing read 0.
  CMapItem item;
  EXPECT_EQ(item.AddPeople(5), 5);
  EXPECT_EQ(item.RemovePeople(2), 2);
  EXPECT_EQ(item.GetCapacity(), 0);
  EXPECT_EQ(item.GetHousing(), 0);
  // A null type section fails and leaves m_bLive at 0; a loaded one sets it to 1.
  EXPECT_EQ(item.LoadType(nullptr), ZE_FAIL);
  EXPECT_EQ(item.m_bLive, 0);
  EXPECT_EQ(item.SetSelected(1, 1), kItemSelectedResult);
  CMapItem next;
  // Each new item's instance number is one more than the item made before it.
  EXPECT_EQ(next.GetInstanceNumber(), item.GetInstanceNumber() + 1);
}

TEST_F(Sections, RepairLimitsOutsideTheList) {
  CMapItem item;
  item.max_repair_pollution.Add(500);
  item.max_repair_pollution.Add(0);
  item.min_repair_economy.Add(7);
  EXPECT_EQ(item.GetMaxRepairPollution(0), 500);
  // A stored 0 reads like an index past the end: 9999999, no pollution limit.
  EXPECT_EQ(item.GetMaxRepairPollution(1), 9999999);
  EXPECT_EQ(item.GetMaxRepairPollution(3), 9999999);
  EXPECT_EQ(item.GetMinRepairEconomy(0), 7);
  EXPECT_EQ(item.GetMinRepairEconomy(-1), 0);
  EXPECT_EQ(item.GetMinRepairHappiness(0), 0);
}

// Save writes the name from the loaded type section, the cell as "column row", and the energy to
// 15 significant digits: 12.345678901234567 becomes 12.3456789012346.
TEST_F(Sections, SaveWritesTheItemRecord) {
  CMapItem item;
  ASSERT_EQ(item.LoadType(Section("house_1", {})), 0);
  EXPECT_EQ(item.m_bLive, 1);
  item.m_nType = 100000;
  item.left_map_xy = ZCell{3, 10};
  item.map_xy = ZCell{4, 11};
  item.CurItemState = kStateWorking;
  item.m_dEnergy = 12.345678901234567;
  item.add_on_build_humans = 4;
  CInoSection* out = Section("saved", {});
  ASSERT_EQ(item.Save(out), 0);
  EXPECT_STREQ(out->FindValue("name"), "house_1");
  EXPECT_EQ(out->GetUInt("type", 0), 100000u);
  EXPECT_STREQ(out->FindValue("map_xy"), "4 11");
  EXPECT_STREQ(out->FindValue("energy"), "12.3456789012346");
  EXPECT_EQ(out->GetInt("add_on_build_humans", 0), 4);
  EXPECT_EQ(item.Save(nullptr), ZE_FAIL);
}

// --- Game events -----------------------------------------------------------------

TEST_F(Sections, TimeOfDayTimerIsDueAtEveryPeriodButTheFirst) {
  CGameEvent bad;
  EXPECT_EQ(bad.Load(Section("e0", {{"event", "203"}, {"timer", "-1 0"}})), ZE_FAIL);
  (void)bad.PollTimer();  // no division by a period of 0
  // The game clock is global, so its time is put back at the end.
  const uint32_t savedTime = g_GameClock.GetGameTime();
  // Day 5 at 00:30; PollTimer returns 0 when due, and 1 here.
  g_GameClock.SetGameTime(5 * kGameDay + 30 * 60);
  CGameEvent hourly;
  ASSERT_EQ(hourly.Load(Section("e1", {{"event", "203"}, {"timer", "-1 3600"}})), 0);
  EXPECT_EQ(hourly.PollTimer(), 1);
  std::vector<int> dueHours;
  // Polled minute by minute from 00:31 of day 5 to 23:59 of day 6; each due minute records its
  // hour from day 5's midnight.
  for (uint32_t minute = 31; minute < 2 * 24 * 60; ++minute) {
    g_GameClock.SetGameTime(5 * kGameDay + minute * 60);
    if (hourly.PollTimer() == 0) dueHours.push_back(static_cast<int>(minute / 60));
  }
  // 01:00 to 23:00 of both days, never midnight.
  ASSERT_EQ(dueHours.size(), 46u);
  EXPECT_EQ(dueHours.front(), 1);
  EXPECT_EQ(dueHours[22], 23);
  // Hour 24, the midnight between the days, is skipped: index 23 holds 25.
  EXPECT_EQ(dueHours[23], 25);
  g_GameClock.SetGameTime(savedTime);
}

TEST_F(Sections, CountdownTimerDrawsWithinItsRangeInStepsOf31Ticks) {
  CInoSection* s = Section("e2", {{"event", "203"}, {"timer", "10 5"}});
  int lowest = 100, highest = 0;
  // Each Load draws a fresh countdown from timer "10 5"; 400 draws cover 10 through 14.
  for (int i = 0; i < 400; ++i) {
    CGameEvent e;
    e.Load(s);
    lowest = std::min(lowest, e.GetCountdown());
    highest = std::max(highest, e.GetCountdown());
  }
  EXPECT_EQ(lowest, 10);
  EXPECT_EQ(highest, 14);  // 15 only when the draw is 32767
  CGameEvent e;
  e.Load(Section("e3", {{"event", "203"}, {"timer", "2 2"}}));
  int ticks = 0;
  while (e.PollTimer() != 0) ++ticks;
  EXPECT_EQ(ticks, 2 * 31 - 1);
}

TEST_F(Sections, EnergyRangeAndActionLines) {
  CGameEvent e;
  ASSERT_EQ(e.Load(Section("e4", {{"event", "201"},
                                  {"energy_min", "0"},
                                  {"energy_max", "50"},
                                  {"1", "1001 2 3 4 5 6 7 8"},
                                  {"2", "1002 0 0 0 0 0 0 0"}})),
            0);
  EXPECT_EQ(e.GetType(), 201u);
  // Energy limits include both ends: 0 and 50 are in range, 50.1 is not.
  EXPECT_EQ(e.IsEnergyInRange(0.0), 1);
  EXPECT_EQ(e.IsEnergyInRange(50.0), 1);
  EXPECT_EQ(e.IsEnergyInRange(50.1), 0);
  int line[8];
  // Action lines are the keys "1", "2" and on, read as eight ints each; reading stops after the
  // last, and missing key "3" reads nothing.
  ASSERT_TRUE(e.FirstAction(line));
  EXPECT_EQ(line[0], 1001);
  EXPECT_EQ(line[7], 8);
  ASSERT_TRUE(e.NextAction(line));
  EXPECT_EQ(line[0], 1002);
  EXPECT_FALSE(e.NextAction(line));
  EXPECT_FALSE(e.ReadActionLine(line, 3));
  CGameEvent none;
  EXPECT_EQ(none.Load(nullptr), ZE_FAIL);
  EXPECT_FALSE(none.FirstAction(line));
}

// --- Animation scripts -------------------------------------------------------------

class AnimScript : public Sections {
 protected:
  void SetUp() override {
    Sections::SetUp();
    section_ = Section("script", {{"anim", "12"}});
    for (int n = 1; n <= 1100; ++n)
      section_->SetValue(std::to_string(n).c_str(), (std::to_string(n) + " 0 0 0 0 0 0 0").c_str());
    ASSERT_EQ(script_.Load(section_), 0);
  }
  CInoSection* section_ = nullptr;
  CAnimScript script_;
  int line_[8] = {};
};

TEST_F(AnimScript, StartZeroReadsFromLineOneUpTo1023) {
  script_.Start(0, 0);
  EXPECT_EQ(script_.GetId(), 12u);
  int last = 0;
  while (script_.Next(line_) == CAnimScript::kLineRead) {
    EXPECT_EQ(line_[0], last + 1);
    last = line_[0];
  }
  EXPECT_EQ(last, 1023);
}

TEST_F(AnimScript, StartWithinAScriptReadsUpToItsCount) {
  // Start(5, 8) reads the lines after the start line, 6 and 7, then ends with the current line at
  // 7.
  script_.Start(5, 8);
  EXPECT_EQ(script_.GetStartLine(), 5);
  ASSERT_EQ(script_.Next(line_), CAnimScript::kLineRead);
  EXPECT_EQ(line_[0], 6);
  ASSERT_EQ(script_.Next(line_), CAnimScript::kLineRead);
  EXPECT_EQ(line_[0], 7);
  EXPECT_EQ(script_.Next(line_), CAnimScript::kEnd);
  EXPECT_EQ(script_.GetCurrent(), 7);
  script_.SetRestartLine(-1);
  EXPECT_EQ(script_.GetStartLine(), 7);
  EXPECT_EQ(script_.Restart(line_), CAnimScript::kLineRead);
  EXPECT_EQ(line_[0], 1);
}

TEST_F(AnimScript, DelayIsUsedUpFirstAndPreviousStopsAtZero) {
  script_.Start(0, 0);
  script_.SetDelay(3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(script_.Next(line_), CAnimScript::kWaiting);
  EXPECT_EQ(script_.Next(line_), CAnimScript::kLineRead);
  EXPECT_EQ(line_[0], 1);
  EXPECT_EQ(script_.Previous(), 0);
  EXPECT_EQ(script_.Previous(), 0);
  // A script without a section fails to load and ends at once.
  CAnimScript empty;
  EXPECT_EQ(empty.Load(nullptr), ZE_FAIL);
  EXPECT_EQ(empty.Next(line_), CAnimScript::kEnd);
}

}  // namespace
