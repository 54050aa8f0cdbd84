// A populated island from the shipped data lives a month of game days on a
// fast clock: people move in and out of the houses, walk to work, talk and
// rest, the boss writes his reports. Every few ticks the island's
// invariants are checked: every cell a person holds is one it reserved (no
// cell held for two), at most two reservations each, registrations and
// targets name buildings that are still there, no building holds more
// people than it has room for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "framework/core/data_seed.h"
#include "framework/core/ino_file.h"
#include "framework/core/package_loader.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "island/core/boss_ai.h"
#include "island/core/building.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/core/human.h"
#include "island/core/human_ai.h"
#include "island/core/inhabitants.h"
#include "island/core/island_ai.h"
#include "island/core/island_world.h"
#include "island/core/mailbox.h"
#include "platform/system/random.h"
#include "drawn_pixels.h"

namespace {

class IslandMonth : public ::testing::Test {
 protected:
  // SetUp seeds the data and loads the island packages, then fixes the random seed so the month
  // runs the same way each time. It saves the shared global clock's time for TearDown and starts
  // the clock at a new game. It then builds the world with a person prototype, an island AI and a
  // boss wired to the two mailboxes.
  void SetUp() override {
    setenv("ZEPH_DATA_DIR", ZEPH_BINARY_DIR "/data", 1);
    ASSERT_EQ(SeedDataRegistry().result, Z_OK);
    LoadRegisteredPackages(kIslandMainKey);
    UserStore().NewDocument(1);
    plat::SRand(2024);
    saved_time_ = g_GameClock.GetGameTime();
    g_GameClock.SetGameTime(CGameClock::GetNewGameStart());
    g_GameClock.SetDisplayedTime(g_GameClock.GetGameTime());
    world_ = std::make_unique<CIslandWorld>();
    // The prototype is loaded from the human_1 section, and its two per-day job values go to the
    // world with it.
    auto* prototype = new CHuman;
    ASSERT_EQ(prototype->LoadHumanType(HumanStore().FindSection("human_1"), 0, 0), 0);
    world_->SetPersonPrototype(prototype, prototype->jobs_for_man_per_day[0], prototype->jobs_for_man_per_day[1]);
    ai_ = new CIslandAi;
    world_->SetIslandAi(ai_);
    // The boss's reports land in inbox_, which EconomyReports counts; the outbox is read from the
    // landscape store's boss_outbox section.
    ASSERT_EQ(inbox_.Load(&UserStore(), "messages"), 0);
    ASSERT_EQ(outbox_.Load(&LandscapeStore(), "boss_outbox"), 0);
    auto* boss = new CBossAi;
    boss->SetMailboxes(&inbox_, &outbox_);
    world_->SetBoss(boss);
  }
  // The world goes first, while the stores it was loaded from still exist. The clock is restored
  // because g_GameClock is a global that other tests share.
  void TearDown() override {
    world_.reset();
    inbox_.DeleteAll();
    outbox_.DeleteAll();
    g_GameClock.SetGameTime(saved_time_);
    g_ResPackList.RemoveAll();
    ResetAllStores();
    unsetenv("ZEPH_DATA_DIR");
  }

  // Build places one building of the given type: load the type, set the place state, begin
  // placement, load the orientation, place it, then tell the world it is built. The earlier
  // EXPECTs record a failure but go on; only a failed PlaceItem deletes the building and returns
  // nullptr.
  CBuilding* Build(const char* type) {
    auto* b = new CBuilding;
    EXPECT_EQ(b->LoadType(BuildingsStore().FindSection(type)), 0) << type;
    EXPECT_EQ(b->SetPlaceState(1), 0) << type;
    EXPECT_EQ(world_->BeginPlacement(b), 0);
    EXPECT_EQ(b->LoadOrientation(1), 0) << type;
    if (world_->PlaceItem(b) != 0) {
      ADD_FAILURE() << type << " found no place";
      delete b;
      return nullptr;
    }
    world_->OnItemBuilt(b);
    return b;
  }

  // CheckInvariants checks the cells both ways: from each walking person to the cells they
  // reserved, then from each grid cell back to a walking person who reserved it. An ASSERT here
  // only leaves this helper, so callers must check HasFatalFailure.
  void CheckInvariants() {
    for (CMapItem* item : world_->GetWalkingPeople()) {
      auto* p = static_cast<CHuman*>(item);
      ASSERT_LE(p->GetReservedCount(), 2);
      for (int i = 0; i < p->GetReservedCount(); ++i) {
        const ZCell c = p->GetReservedCells()[i];
        ASSERT_EQ(world_->GetCell(c.column, c.row)->item, p) << "a reserved cell held by another";
      }
      CMapItem* target = p->GetAi()->GetTargetBuilding();
      ASSERT_TRUE(target == nullptr || world_->ContainsItem(target));
    }
    for (int c = 0; c < kGridColumns; ++c)
      for (int r = 0; r < kGridRows; ++r) {
        CMapItem* held = world_->GetCell(c, r)->item;
        // Cells that are empty or held by anything other than a person are not checked here.
        if (held == nullptr || held->m_nKind != kItemPerson) continue;
        ASSERT_GE(world_->GetWalkingPeople().Find(held), 0) << "a cell held by a person who is gone";
        const auto* p = static_cast<const CHuman*>(held);
        bool reserved = false;
        for (int i = 0; i < p->GetReservedCount(); ++i) reserved |= p->GetReservedCells()[i] == ZCell{c, r};
        ASSERT_TRUE(reserved);
      }
    for (const CIslandAi::Registration& r : ai_->GetRegistrations())
      ASSERT_TRUE(world_->ContainsItem(r.building)) << "a dangling registration";
    for (const CMapItem* item : world_->GetItems()) {
      ASSERT_GE(item->GetPeopleCount(), 0);
      // A capacity of 0 or less is not checked against the people count.
      if (item->GetCapacity() > 0) {
        ASSERT_LE(item->GetPeopleCount(), item->GetCapacity());
      }
    }
  }

  // EconomyReports takes the subject template of the economy_report section and keeps the text
  // before its '#' as a prefix. It counts the inbox messages whose subject starts with that
  // prefix.
  int EconomyReports() const {
    CWideString subject;
    LandscapeStore().FindSection("economy_report")->GetString("subject", subject);
    const CWideString prefix = subject.Left(subject.Find(u"#"));
    int n = 0;
    // The comparison adds 1 for each subject that matches and 0 for each that does not.
    for (int i = 0; i < inbox_.GetCount(); ++i) n += inbox_.GetAt(i)->subject.Left(prefix.GetLength()) == prefix;
    return n;
  }

  uint32_t saved_time_ = 0;
  std::unique_ptr<CIslandWorld> world_;
  CIslandAi* ai_ = nullptr;
  CMailbox inbox_, outbox_;
};

TEST_F(IslandMonth, APopulatedIslandLivesAMonth) {
  for (const char* type : {"house_1", "house_1", "house_1", "smithy_1", "smithy_1", "bathhouse_1", "windmill_1"})
    ASSERT_NE(Build(type), nullptr);
  CResource* gold = world_->GetResources().FindByName("gold");
  ASSERT_NE(gold, nullptr);
  const int goldBefore = gold->total_income;
  const uint32_t firstDay = g_GameClock.GetDaysSinceStart();
  int mostWalking = 0, peopleSeen = 0, workersSeen = 0;
  bool drawn = false;
  // The loop runs until 30 game days have passed since the first day.
  for (int tick = 0; g_GameClock.GetDaysSinceStart() < firstDay + 30; ++tick) {
    // A fast clock: one step of the game clock every tick.
    g_GameClock.SetGameTime(g_GameClock.GetGameTime() + kGameClockStep);
    g_GameClock.SetDisplayedTime(g_GameClock.GetGameTime());
    world_->Tick();
    mostWalking = std::max(mostWalking, world_->GetWalkingHumanCount());
    for (CMapItem* item : world_->GetItems()) {
      auto* b = dynamic_cast<CBuilding*>(item);
      // Each building that has a worker inside sets the bit of its item index, capped at bit 30 so
      // the shift stays inside an int. Only whether any bit is set is checked at the end.
      if (b != nullptr && b->m_bWorkerInside) workersSeen |= 1 << std::min(30, world_->GetItems().Find(item));
    }
    peopleSeen = std::max(peopleSeen, world_->GetHumanCount());
    // The invariants are checked every 53 ticks, starting at tick 0. A fatal failure inside the
    // helper ends the test here.
    if (tick % 53 == 0) {
      CheckInvariants();
      if (HasFatalFailure()) return;
    }
    // Only the first live walking person is drawn, once, and must cover more than 20 pixels.
    if (!drawn) {
      for (CMapItem* p : world_->GetWalkingPeople()) {
        if (!p->m_bLive) continue;
        EXPECT_GT(island_test::DrawnPixels(p), 20) << "a person shows";
        drawn = true;
        break;
      }
    }
  }
  for (int i = 0; i < 62; ++i) world_->Tick();  // the boss's first look at the last day
  CheckInvariants();
  EXPECT_TRUE(drawn);
  EXPECT_GT(mostWalking, 2);
  EXPECT_GT(peopleSeen, 0);
  EXPECT_GT(gold->total_income, goldBefore) << "the island earns gold";
  // One economy report is expected for each of the 30 days.
  EXPECT_EQ(EconomyReports(), 30);
  EXPECT_NE(workersSeen, 0) << "nobody went to work";
}

}  // namespace
