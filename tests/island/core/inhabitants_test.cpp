// A building's inhabitants: people counts, sending persons out, taking
// them in as residents or workers, offers and free places, night lights.
#include <gtest/gtest.h>

#include "building_fixture.h"
#include "framework/core/stores.h"
#include "island/core/game_message.h"
#include "island/core/human.h"
#include "island/core/inhabitants.h"
#include "platform/system/random.h"

namespace {

// Each test builds a fresh world whose building type runs the bld_people behaviour; TearDown
// resets the world before the stores.
class Inhabitants : public building_test::BuildingWorld {
 protected:
  // Seed 9 makes the random delays repeat from run to run. Persons are cloned from human_1, which
  // has walk speed 10. A daily quota of 100 leaves work to hand out. Work place 1 is bld_home,
  // with no work event, and place 2 is bld_bench.
  void SetUp() override {
    BuildingWorld::SetUp();
    plat::SRand(9);
    HumanStore().NewDocument(0);
    CInoSection* type = HumanStore().GetSection(HumanStore().AddSection(0, "human_1", 256));
    type->SetValue("name", "folk");
    type->SetValue("walk_speed", "10");
    auto* prototype = new CHuman;
    ASSERT_EQ(prototype->LoadHumanType(type, 0, 0), 0);
    world_->SetPersonPrototype(prototype, 1, 2);
    world_->m_nDailyQuota = 100;
    People({});
    Section("bld_home", {{"work_event", "0"}});
    Section("bld_bench", {{"work_event", "5001"}, {"work_price", "1"}, {"enter_pnt", "0 27"}});
    Type({State(10)}, {}, {}, {{"AI", "bld_people"}});
  }
  void TearDown() override {
    world_.reset();
    ResetAllStores();
  }

  // The inhabitants section, with the keys given on top of the usual ones.
  void People(building_test::Keys extra) {
    // A building holds at most four people and starts with two. The extra keys go in a second call
    // on the same section.
    Section("bld_people", {{"event_count", "2"}, {"1_event", "FFFF"}, {"2_event", "F0000"},
                           {"human_max_count", "4"}, {"human_start_count", "2"},
                           {"work_count", "2"}, {"1_work", "bld_home"}, {"2_work", "bld_bench"}});
    Section("bld_people", extra);
  }

  // A working building placed with its entry cell below it.
  CBuilding* Working() {
    CBuilding* b = Place();
    b->CurItemState = kStateWorking;
    b->m_dEnergy = 100.0;
    // The entry cell is set four rows below the building's left cell; messages are cleared so that
    // each test counts only the answers it causes.
    b->m_EntryCell = ZCell{b->left_map_xy.column, b->left_map_xy.row + 4};
    world_->ClearMessages();
    return b;
  }
  static CInhabitants* Of(CBuilding* b) { return static_cast<CInhabitants*>(b->GetBehaviour()); }

  CHuman* Person(ZCell cell) {
    auto* p = new CHuman;
    // EXPECT is used here because ASSERT cannot return from a function that returns a value.
    EXPECT_EQ(p->CloneFrom(*static_cast<const CHuman*>(world_->GetPersonPrototype()), cell.column, cell.row), 0);
    EXPECT_TRUE(p->SetCell(cell.column, cell.row, true));
    world_->AddHuman(p);
    return p;
  }
};

// The answer is the part of the request that could not be done. From 2 of 4, adding 5 puts in 2
// and answers 3. Removing 5 from 4 takes 4 and answers 1. Adding 3 to an empty building fits and
// answers 0.
TEST_F(Inhabitants, PeopleCountsStayWithinCapacity) {
  CBuilding* b = Working();
  struct Case {
    int add, remove, answer, count;
  };
  // From two people of four.
  const Case cases[] = {{5, 0, 3, 4}, {1, 0, 1, 4}, {0, 5, 1, 0}, {0, 1, 1, 0}, {3, 0, 0, 3}};
  for (const Case& c : cases) {
    int answer = c.add ? b->AddPeople(c.add) : b->RemovePeople(c.remove);
    EXPECT_EQ(answer, c.answer) << c.add << "/" << c.remove;
    EXPECT_EQ(b->GetPeopleCount(), c.count);
  }
  // The capacity matches human_max_count.
  EXPECT_EQ(b->GetCapacity(), 4);
  EXPECT_EQ(b->GetHousing(), 2);
}

// Numbers from a save are held to the building: a count in the billions or
// below zero loads within 0..capacity, and adding a huge number does not wrap.
TEST_F(Inhabitants, SavedCountsAreHeldToCapacity) {
  CBuilding* b = Working();
  CInoFile f;
  const int doc = f.NewDocument(0);
  CInoSection* s = f.GetSection(f.AddSection(doc, "1_item", 64));
  const struct {
    const char* saved;
    int count;
  } cases[] = {{"2000000000", 4}, {"-5", 0}, {"3", 3}};
  for (const auto& c : cases) {
    // The section is cleared between cases, so each load reads only its own CurHumanCount.
    s->Clear();
    s->SetValue("CurHumanCount", c.saved);
    Of(b)->LoadState(s);
    EXPECT_EQ(b->GetPeopleCount(), c.count) << c.saved;
  }
  b->RemovePeople(3);
  // Removing the 3 loaded people empties the building. Adding INT_MAX then fits 4 and answers the
  // other 2147483643, with no overflow in the sum.
  EXPECT_EQ(b->AddPeople(2147483647), 2147483647 - 4);
  EXPECT_EQ(b->GetPeopleCount(), 4);
}

TEST_F(Inhabitants, SendOutDelaysComeFromTheInOutRange) {
  struct Case {
    const char* key;
    int low, high;
  };
  // Without human_in_out_rand, the delay falls back to a range of 10 to 100.
  for (const Case& c : {Case{"20 40 0 0", 20, 40}, Case{nullptr, 10, 100}}) {
    if (c.key)
      People({{"human_in_out_rand", c.key}});
    else
      BuildingsStore().FindSection("bld_people")->DeleteKey("human_in_out_rand");
    CBuilding* b = Working();
    int lo = 1000, hi = -1;
    for (int i = 0; i < 300; ++i) {
      // Each dawn starts exactly one send-out timer, whose countdown is the delay that was drawn.
      CGameMessage dawn(kMsgDawn, 0, ZCell{}, 10000, kIslandAi, nullptr);
      b->OnGameMessage(&dawn);
      ASSERT_EQ(Of(b)->GetTimers().size(), 1u);
      lo = std::min(lo, Of(b)->GetTimers()[0].countdown);
      hi = std::max(hi, Of(b)->GetTimers()[0].countdown);
      // A new inhabitants behaviour, made from the current section, starts with no timer, so the
      // next dawn again starts exactly one.
      b->SetBehaviour(CreateInhabitants(b, BuildingsStore().FindSection("bld_people")));
    }
    EXPECT_GE(lo, c.low);
    EXPECT_LE(hi, c.high);
    // Across 300 draws the extremes must come within 3 of both ends, so the whole range is used.
    EXPECT_LE(lo, c.low + 3);
    EXPECT_GE(hi, c.high - 3);
    // The building is destroyed so that the next case's keys apply to a newly placed one.
    world_->DestroyItem(b);
  }
}

TEST_F(Inhabitants, ASendOutWaitsForABlockedEntryCell) {
  CBuilding* b = Working();
  CGameMessage dawn(kMsgDawn, 0, ZCell{}, 10000, kIslandAi, nullptr);
  b->OnGameMessage(&dawn);
  const ZCell entry = b->m_EntryCell;
  CHuman* blocker = Person(entry);
  // With the entry cell blocked, the expired timer stays at 0 and is tried again at each update
  // instead of being dropped.
  for (int i = 0; i < 120; ++i) b->GetBehaviour()->Update();
  ASSERT_EQ(Of(b)->GetTimers().size(), 1u);  // expired, kept, tried at each update
  EXPECT_EQ(Of(b)->GetTimers()[0].countdown, 0);
  EXPECT_EQ(b->GetPersonOut(), nullptr);
  world_->RemoveHuman(blocker);
  // One update after the cell is freed, a person goes out. The count falls from 2 to 1, and the
  // person stands on the entry cell, not yet live but counted as walking.
  b->GetBehaviour()->Update();
  EXPECT_TRUE(Of(b)->GetTimers().empty());
  ASSERT_NE(b->GetPersonOut(), nullptr);
  EXPECT_EQ(b->GetPeopleCount(), 1);
  EXPECT_EQ(b->GetPersonOut()->m_bLive, 0);
  EXPECT_EQ(b->GetPersonOut()->map_xy, entry);
  EXPECT_EQ(world_->GetWalkingHumanCount(), 1);
  CInoSection* saved = Section("saved", {});
  b->GetBehaviour()->SaveState(saved);
  EXPECT_EQ(saved->GetInt("CurHumanCount", -1), 0);  // the one out is not counted twice
}

TEST_F(Inhabitants, FreePlacesAreOfferedOnlyWithRoom) {
  CBuilding* b = Working();
  // A building with room answers the question once. After AddPeople(10) fills it, the building
  // stays silent.
  CGameMessage ask(kMsgAskFreePlaces, 4, ZCell{}, 10000, kIslandAi, nullptr);
  b->OnGameMessage(&ask);
  EXPECT_EQ(world_->GetQueuedCount(), 1);
  world_->ClearMessages();
  b->AddPeople(10);
  b->OnGameMessage(&ask);
  EXPECT_EQ(world_->GetQueuedCount(), 0);
}

TEST_F(Inhabitants, AWorkerStaysFiftyUpdates) {
  CBuilding* b = Working();
  // Place 1 is bld_bench, whose enter_pnt gives the bench cell. That cell must be free and must
  // count as an entry point of the building.
  const ZCell bench = Of(b)->WorkCell(Of(b)->GetWorkPlaces()[1]);
  ASSERT_TRUE(world_->IsCellFreeFor(bench.column, bench.row, nullptr));
  EXPECT_EQ(b->IsEnterPoint(bench.column, bench.row), 1);
  CHuman* worker = Person(bench);
  // Asking to enter at the bench takes the worker in: it becomes the person out, turns inactive,
  // and the building marks a worker inside.
  CGameMessage enter(kMsgAskBuilding, 0, bench, 0, worker, b);
  b->OnGameMessage(&enter);
  ASSERT_EQ(b->GetPersonOut(), worker);
  EXPECT_EQ(b->m_bWorkerInside, 1);
  EXPECT_EQ(worker->m_bActive, 0);
  // The worker stays for kWorkerStay updates and leaves on the next one, active and live again.
  for (int i = 0; i < kWorkerStay; ++i) b->GetBehaviour()->Update();
  EXPECT_EQ(b->GetPersonOut(), worker);
  b->GetBehaviour()->Update();
  EXPECT_EQ(b->GetPersonOut(), nullptr);
  EXPECT_EQ(b->m_bWorkerInside, 0);
  EXPECT_EQ(worker->m_bActive, 1);
  EXPECT_EQ(worker->m_bLive, 1);
}

TEST_F(Inhabitants, EnteringIsRefusedWhenTheBuildingCannotTakeThePerson) {
  CBuilding* b = Working();
  const ZCell bench = Of(b)->WorkCell(Of(b)->GetWorkPlaces()[1]);
  CHuman* p = Person(ZCell{30, 20});
  struct Case {
    double energy;
    ZCell at;
    bool refused;
  };
  // Energy 40 refuses even at the bench, and a cell away from the bench refuses even at full
  // energy. Only the bench at energy 100 takes the person in. Each refusal is answered with one
  // queued message.
  for (const Case& c : {Case{40.0, bench, true}, Case{100.0, ZCell{30, 20}, true}, Case{100.0, bench, false}}) {
    world_->ClearMessages();
    b->m_dEnergy = c.energy;
    CGameMessage enter(kMsgAskBuilding, 0, c.at, 0, p, b);
    b->OnGameMessage(&enter);
    EXPECT_EQ(world_->GetQueuedCount(), c.refused ? 1 : 0) << c.energy;
    EXPECT_EQ(b->GetPersonOut() == p, !c.refused);
  }
}

TEST_F(Inhabitants, ASearchForWorkGetsAnOpenPlace) {
  CBuilding* b = Working();
  CHuman* p = Person(ZCell{30, 20});
  // Twenty searches in a row each get one answer, so answering does not use up what is offered.
  for (int i = 0; i < 20; ++i) {
    world_->ClearMessages();
    CGameMessage search(kMsgFindBuilding, 4, p->map_xy, 100000, p, nullptr);
    b->OnGameMessage(&search);
    ASSERT_EQ(world_->GetQueuedCount(), 1);
  }
  // No room to live and no work left: nothing to offer.
  b->AddPeople(10);
  world_->m_nDailyQuota = 0;
  world_->ClearMessages();
  CGameMessage search(kMsgFindBuilding, 4, p->map_xy, 100000, p, nullptr);
  b->OnGameMessage(&search);
  EXPECT_EQ(world_->GetQueuedCount(), 0);
}

}  // namespace
