// The world's tick: indicators and their caches, the die-speed period, the
// tower level, items destroyed by their events, population bookkeeping and
// the departures at dawn.
#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/core/island_world.h"
#include "temp_home.h"
#include "world_fixture.h"

using namespace world_test;

namespace {

class WorldTick : public ::testing::Test {
 protected:
  // Cells are 10 by 9 pixels, so column 2, row 5 gives the 5-by-5 rectangle (20, 45, 25, 50) at
  // that cell's top left; the item is marked live, and a failed placement fails the test but the
  // item is still returned.
  TestItem* PlaceAt(int column, int row, CBehaviour* behaviour = nullptr) {
    auto* item = new TestItem("i", nullptr);
    item->SetRect(column * 10, row * 9, column * 10 + 5, row * 9 + 5);
    item->SetBehaviour(behaviour);
    item->m_bLive = 1;
    EXPECT_EQ(world_.PlaceItem(item), 0);
    return item;
  }
  // The leaves flag decides whether the walker agrees to go when departures are asked for, which
  // the dawn test relies on.
  TestItem* Walker(int leaves) {
    auto* person = new TestItem("p", nullptr, kItemPerson);
    person->m_bLeaves = leaves;
    world_.AddHuman(person);
    return person;
  }
  CIslandWorld world_;
};

// The period falls from 2160 at zero pollution through 360 at 100 to 4 at 10000.
TEST(WorldDieSpeed, PeriodShrinksWithPollution) {
  EXPECT_EQ(CIslandWorld::DieSpeedPeriod(0), 2160u);
  EXPECT_EQ(CIslandWorld::DieSpeedPeriod(100), 360u);
  EXPECT_EQ(CIslandWorld::DieSpeedPeriod(10000), 4u);
}

TEST_F(WorldTick, IndicatorsTruncatePerItemAndKeepTheirCache) {
  for (int i = 0; i < 3; ++i) {
    TestItem* item = PlaceAt(2 + 2 * i, 5);
    item->m_dEnergy = 99.9;
    item->pollution = 10;
    item->economy = 5000;
  }
  EXPECT_EQ(world_.ComputePollution(), 0);  // 3 x (99 x 10 / 100) = 27, x 100 / 10000
  EXPECT_EQ(world_.GetEconomy(), 148);      // 3 x 4950 = 14850
  // Cached: a new item changes nothing until the countdown has run out.
  TestItem* big = PlaceAt(20, 5);
  big->economy = 100000;
  // The check runs before each tick, so the cached 148 must hold through all 75 ticks; after the
  // 75th the refresh gives (14850 + 100000) / 100 = 1148.
  for (int t = 0; t < 75; ++t) {
    EXPECT_EQ(world_.GetEconomy(), 148) << t;
    world_.Tick();
  }
  EXPECT_EQ(world_.GetEconomy(), 1148);
  big->economy = 10000000;
  // 76 ticks reach the next refresh; (10000000 + 14850) / 100 is 100148, which GetEconomy caps at
  // 10000 while ComputeEconomy returns it uncapped.
  for (int t = 0; t < 76; ++t) world_.Tick();
  EXPECT_EQ(world_.GetEconomy(), 10000);  // clamped
  EXPECT_EQ(world_.ComputeEconomy(), 100148);
}

TEST_F(WorldTick, ArtefactsCountByTowerLevel) {
  TestItem* island = PlaceAt(1, 1);
  TestItem* tower = PlaceAt(3, 1);
  world_.SetFixedItems(island, tower);
  // The tower's repair steps set where the levels change: energy 0 gives level 1, 45 (past 30)
  // gives 2, and 100 gives 3, the complete tower.
  for (int v : {0, 30, 60, 100}) tower->fixed_repair_step.Add(v);
  tower->m_dEnergy = 0.0;
  EXPECT_EQ(world_.GetTowerLevel(), 1);
  tower->m_dEnergy = 45.0;
  EXPECT_EQ(world_.GetTowerLevel(), 2);
  tower->m_dEnergy = 100.0;
  EXPECT_EQ(world_.GetTowerLevel(), 3);
  EXPECT_EQ(world_.IsTowerComplete(), 1);
  TestItem* artefact = PlaceAt(5, 1);
  artefact->interaction_level = 1;
  artefact->happiness = 10000;
  // With the tower at level 3, the single artefact's happiness comes out as 300, and the artefact
  // counts as one building.
  EXPECT_EQ(world_.GetHappiness(), 300);
  EXPECT_EQ(world_.GetBuildingCount(), 1);
}

TEST_F(WorldTick, ItemDestroyedByItsEventsFreesItsCellsAndHousing) {
  TestItem* home = PlaceAt(10, 10, new FixedBehaviour(2, 4, 6));
  home->add_on_build_humans = 2;
  world_.OnItemBuilt(home);
  EXPECT_EQ(world_.max_population, 6);
  // Rectangle (100, 90, 105, 95) is exactly cell (10, 10), so before the tick the home's cell
  // carries flags 2 and the item pointer.
  world_.SetCellFlags(ZItemRect{100, 90, 105, 95}, 2);
  world_.GetCell(10, 10)->item = home;
  // This event result makes the next tick destroy the item; after that the cell is emptied, its
  // flags read 3, and the housing it added to max_population is gone.
  home->m_nEventResult = 102;
  world_.Tick();
  EXPECT_EQ(world_.GetItems().GetSize(), 0);
  EXPECT_EQ(world_.GetCell(10, 10)->item, nullptr);
  EXPECT_EQ(world_.GetCell(10, 10)->flags, 3);
  EXPECT_EQ(world_.max_population, 0);
}

TEST_F(WorldTick, BuildingMovesPeopleIntoItsNeighbours) {
  TestItem* near = PlaceAt(10, 10, new FixedBehaviour(0, 3, 0));
  TestItem* far = PlaceAt(40, 20, new FixedBehaviour(0, 5, 0));
  TestItem* built = PlaceAt(12, 10, new FixedBehaviour(0, 0, 4));
  built->on_build_param[0] = -2;  // near count, taken as its absolute value
  built->on_build_param[1] = 3;
  built->on_build_param[2] = 1;
  world_.OnItemBuilt(built);
  // Two near; then one each, in list order, to every item with room.
  EXPECT_EQ(near->GetPeopleCount(), 3);
  EXPECT_EQ(far->GetPeopleCount(), 1);
  EXPECT_EQ(built->add_on_build_humans, 4);
  EXPECT_EQ(world_.max_population, 8);
  // A null item is refused with ZE_FAIL.
  EXPECT_EQ(world_.OnItemBuilt(nullptr), ZE_FAIL);
}

TEST_F(WorldTick, MorePeopleThanActiveWorkAtDawnOfANewDay) {
  PlaceAt(10, 10, new FixedBehaviour(0, 4, 0));
  TestItem* weak = PlaceAt(20, 10, new FixedBehaviour(0, 8, 0));
  // With the weak home inactive, only the other home's 4 places count, so 10 walkers leave 6 to
  // depart.
  weak->m_dEnergy = 50.0;  // not above 50: not active
  std::vector<TestItem*> walkers;
  for (int i = 0; i < 10; ++i) walkers.push_back(Walker(i % 2));
  // Day 0 as the last reset makes day 4 a new day, so the dawn reset runs and clears the work
  // total.
  world_.last_reset_works_day = 0;
  // The first minute of day 4 that is dawn.
  for (uint32_t t = 3 * kGameDay; t < 4 * kGameDay; t += 60) {
    g_GameClock.SetGameTime(t);
    g_GameClock.SetDisplayedTime(t);
    if (g_GameClock.GetPhase() == kPhaseDawn) break;
  }
  ASSERT_EQ(g_GameClock.GetPhase(), kPhaseDawn);
  world_.total_work_this_day = 77;
  for (int t = 0; t < 61; ++t) world_.Tick();
  EXPECT_EQ(world_.total_work_this_day, 0);
  EXPECT_EQ(world_.m_nPendingDepartures, 6);
  // From the next tick on the walkers are asked in list order; only half of
  // them agree.
  world_.Tick();
  // Five of the ten walkers have the leaves flag, so asking them all in one tick takes the 6
  // pending departures down to 1.
  EXPECT_EQ(world_.m_nPendingDepartures, 1);
  EXPECT_EQ(world_.GetWorkLoad(), 0);
}

TEST_F(WorldTick, RemovingAnItemSendsItsPeopleAway) {
  TestItem* a = PlaceAt(10, 10, new FixedBehaviour(1, 4, 3));
  TestItem* b = PlaceAt(20, 10, new FixedBehaviour(2, 4, 0));
  a->add_on_build_humans = 5;
  world_.max_population = 8;
  Walker(1);
  world_.OnItemRemoved(a);
  EXPECT_EQ(a->m_bLive, 0);
  // Removing a also empties b and zeroes max_population, which leaves 2 departures pending.
  EXPECT_EQ(b->GetPeopleCount(), 0);
  EXPECT_EQ(world_.max_population, 0);
  EXPECT_EQ(world_.m_nPendingDepartures, 2);
  EXPECT_EQ(world_.RemoveHumans(0, nullptr, true, true), 0);
}

TEST_F(WorldTick, QuotaRepairAndIncomeBonus) {
  // With no person prototype set, the quota is 1.
  EXPECT_EQ(world_.ComputeDailyWorkQuota(), 1);
  auto* prototype = new TestItem("proto", nullptr, kItemPerson);
  prototype->happiness = 0;
  world_.SetPersonPrototype(prototype, 2, 6);
  Walker(0);
  Walker(0);
  EXPECT_EQ(world_.ComputeDailyWorkQuota(), 4);  // 2 x (2 + 1 x 4 x 0.01)
  TestItem* a = PlaceAt(10, 10);
  a->income_reaction_radius = 3;
  a->income_action_rate = 0.5;
  a->CurItemState = kStateWorking;
  // The radius is 3 from (10, 10): at distance 2 the full rate applies, at distance 3 nothing
  // does, and the item's own cell gets nothing either.
  EXPECT_DOUBLE_EQ(world_.GetIncomeBonusAt(12, 10), 0.5);
  EXPECT_DOUBLE_EQ(world_.GetIncomeBonusAt(13, 10), 0.0);
  EXPECT_DOUBLE_EQ(world_.GetIncomeBonusAt(10, 10), 0.0);
  // At energy 50 the item gives no bonus, the same not-above-50 line as the dawn test's weak home.
  a->m_dEnergy = 50.0;
  EXPECT_DOUBLE_EQ(world_.GetIncomeBonusAt(12, 10), 0.0);
}

}  // namespace

namespace {

TEST(WorldDebugFlags, OnlyAKeyedCheatsValueTurnsOverlaysOn) {
  struct Case {
    uint32_t value;
    uint32_t flags;
  };
  // Each value packs a selector in its high 16 bits, and the low 16 bits must equal the selector
  // XORed with the constant; so selector 3 with the bare constant, the constant alone, and an
  // all-ones value each give no flags.
  const Case cases[] = {
      {0xDEF0, 0},                                   // absent
      {(1u << 16) | (1 ^ 0x5EA1), kDebugBlockedCells},
      {(2u << 16) | (2 ^ 0x5EA1), kDebugPanel},
      {(3u << 16) | (3 ^ 0x5EA1), kDebugBlockedCells | kDebugPanel},
      {(3u << 16) | 0x5EA1, 0},                      // wrong key
      {0x5EA1, 0},                                   // keyed, nothing selected
      {0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CIslandWorld::DebugFlagsFromCheats(c.value), c.flags) << std::hex << c.value;
  // The world reads the product key's value when it is made.
  island_test::TempHome home;
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  ASSERT_TRUE(key.SetDWord(u"dorvo_cheats", (2u << 16) | (2 ^ 0x5EA1)));
  CIslandWorld world;
  EXPECT_EQ(world.m_nDebugFlags, kDebugPanel);
}

}  // namespace
