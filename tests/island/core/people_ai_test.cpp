// The person AI and the island behaviour, with the seeded generator.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "island/core/game_clock.h"
#include "island/core/game_message.h"
#include "island/core/island_ai.h"
#include "people_fixture.h"
#include "world_fixture.h"

namespace {

using people_test::PeopleWorld;
using world_test::FixedBehaviour;
using world_test::Log;
using world_test::TestItem;

// Tests the person AI and the island AI in the people test world. ChoiceIsSearch resets a person
// to idle with no remembered cell and one hop, runs one Update, and counts a search when the hop
// count went to 0 and exactly one message was queued. Tests steer choices through world fields
// such as m_nDailyQuota and plat::SRand, and move time with Update, Tick and DispatchMessages;
// queued messages stay queued until they are dispatched or cleared. IslandBehaviour installs a
// CIslandAi in the world before each test.
class PersonAi : public PeopleWorld {
 protected:
  // One free choice of an idle person: 1 when it was a search for work.
  int ChoiceIsSearch(CHuman* p) {
    CHumanAi* ai = p->GetAi();
    world_.ClearMessages();
    p->m_nWalkState = kWalkIdle;
    // A cell of -1, -1 never equals the person's own, so this Update is not counted as staying in
    // place.
    ai->m_LastCell = ZCell{-1, -1};
    // One hop leaves the choice free; the next test shows that more than max_human_hop_count hops
    // forces a search.
    ai->m_nHops = 1;
    ai->Update();
    return ai->m_nHops == 0 && world_.GetQueuedCount() == 1 ? 1 : 0;
  }
};

TEST_F(PersonAi, SearchesForWorkMostlyWhileWorkRemains) {
  CHuman* p = Person(20, 10);
  p->GetAi()->m_nStuck = 1000;
  const int n = 1000;
  int searches = 0;
  world_.m_nDailyQuota = 50;
  for (int i = 0; i < n; ++i) searches += ChoiceIsSearch(p);
  // With work left, at least 800 of 1000 free choices have to be searches.
  EXPECT_GE(searches, n * 80 / 100);
  world_.m_nDailyQuota = 0;
  searches = 0;
  for (int i = 0; i < n; ++i) searches += ChoiceIsSearch(p);
  EXPECT_LE(searches, n * 12 / 100);  // about 7%: a fifth of a quarter draw, plus a fresh quarter of it
  // At least one search shows that the no-work path can still pick it.
  EXPECT_GE(searches, 1);
  world_.ClearMessages();
}

TEST_F(PersonAi, TooManyOtherChoicesForceASearch) {
  CHuman* p = Person(20, 10);
  CHumanAi* ai = p->GetAi();
  world_.m_nDailyQuota = 50;  // work remains: a free choice searches 85% of the time
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    // Each of the 60 seeds gives another random sequence, and every one has to end in a search.
    plat::SRand(seed);
    world_.ClearMessages();
    p->m_nWalkState = kWalkIdle;
    ai->m_LastCell = ZCell{-1, -1};
    ai->m_nHops = p->max_human_hop_count + 1;
    ai->Update();
    EXPECT_EQ(ai->m_nHops, 0) << seed;
  }
  world_.ClearMessages();
}

TEST_F(PersonAi, StuckForTenUpdatesWalksWithinItsRadius) {
  CHuman* p = Person(20, 10);
  CHumanAi* ai = p->GetAi();
  world_.m_nDailyQuota = 50;
  ai->Update();  // notes the cell
  world_.ClearMessages();
  for (int i = 0; i < 9; ++i) {
    ai->Update();
    world_.ClearMessages();
    // Putting the person back in the same cell after every choice makes the AI see it as not
    // moving.
    p->m_nWalkState = kWalkIdle;  // whatever it chose, it stays
    p->ClearPath();
    p->SetCell(20, 10, true);
  }
  // The tenth update since the cell was noted has to send the person walking.
  ai->Update();
  ASSERT_EQ(p->m_nWalkState, kWalkMoving);
  const ZCell goal = p->GetPath().back();
  // Measured as a straight-line distance in cells; 0.001 allows for rounding in hypot.
  EXPECT_LE(std::hypot(goal.column - 20, goal.row - 10), p->max_walk_radius + 0.001);
}

TEST_F(PersonAi, TalkMeetsOnTheRightWhenTheLeftIsTakenAndNowhereWhenBothAre) {
  CHuman* a = Person(10, 10);
  CHuman* b = Person(20, 10);
  // The blocker takes cell 8, 10 to the left of a; with no behaviour it stays there.
  CHuman* blocker = Person(8, 10);
  blocker->SetBehaviour(nullptr);
  auto askAndAnswer = [&]() {
    world_.ClearMessages();
    CGameMessage reply(kMsgReply, 0, b->map_xy, 0, b, a);
    a->GetAi()->HandleEvent(&reply);
    CGameMessage back(kMsgAnswer, kMsgNearby, a->map_xy, 10, a, a);
    a->GetAi()->HandleEvent(&back);
  };
  askAndAnswer();
  ASSERT_EQ(world_.GetQueuedCount(), 2);
  world_.DispatchMessages();
  EXPECT_EQ(a->GetAi()->m_TalkCell, (ZCell{10, 10}));
  EXPECT_EQ(a->GetAi()->m_FacingCell, (ZCell{12, 10}));
  // Two to a's left is taken, so b is sent two to a's right, and each faces the other's meeting
  // cell.
  EXPECT_EQ(b->GetAi()->m_TalkCell, (ZCell{12, 10}));
  EXPECT_EQ(b->GetAi()->m_FacingCell, (ZCell{10, 10}));
  EXPECT_GE(a->GetAi()->m_nTalkTime, 100);
  EXPECT_EQ(b->m_nWalkState, kWalkMoving);
  // Once the partner stands there, the talk starts facing it: the right one.
  for (int i = 0; i < 2000 && !(b->map_xy == ZCell{12, 10}); ++i) b->Tick();
  ASSERT_EQ(b->map_xy, (ZCell{12, 10}));
  a->m_nWalkState = kWalkIdle;
  a->GetAi()->m_LastCell = a->map_xy;
  a->GetAi()->Update();
  EXPECT_EQ(a->m_nWalkState, kWalkWorking);
  // The partner stands at 12, 10, to a's right, so the talk animation faces right.
  EXPECT_EQ(a->GetCurrentAnim()->m_nId, kTalkRightId);

  // Both sides taken: nothing is arranged.
  b->ClearPath();
  b->SetCell(30, 10, true);
  CHuman* right = Person(12, 10);
  right->SetBehaviour(nullptr);
  // a is marked free again so it can arrange a second talk.
  a->GetAi()->m_bBusy = 0;
  askAndAnswer();
  // With 8, 10 and 12, 10 both taken, nothing is queued.
  EXPECT_EQ(world_.GetQueuedCount(), 0);
}

TEST_F(PersonAi, OffersFromABuildingThatWentAreForgotten) {
  Log& log = log_;
  CHuman* p = Person(20, 10);
  auto* shop = new TestItem("shop", &log);
  shop->SetRect(100, 30, 120, 48);
  ASSERT_EQ(world_.PlaceItem(shop), 0);
  world_.ClearMessages();
  CGameMessage offer(kMsgTargetCell, 0, ZCell{12, 6}, 0, shop, p);
  p->OnGameMessage(&offer);
  ASSERT_EQ(p->GetAi()->GetReplies().size(), 1u);
  world_.DestroyItem(shop);
  // Destroying the shop drops the reply the person kept from it.
  EXPECT_TRUE(p->GetAi()->GetReplies().empty());
  CGameMessage back(kMsgAnswer, kMsgFindBuilding, p->map_xy, 0, p, p);
  p->GetAi()->HandleEvent(&back);
  EXPECT_EQ(p->m_nWalkState, kWalkIdle);
  // With no reply left, the answer finds no building and the person stays idle.
  EXPECT_EQ(p->GetAi()->GetTargetBuilding(), nullptr);
}

TEST_F(PersonAi, AnOfferTakenSendsThePersonToItsBuildingWhichItAsksToEnter) {
  Log& log = log_;
  CHuman* p = Person(20, 10);
  auto* shop = new TestItem("shop", &log);
  shop->SetRect(100, 30, 120, 48);
  shop->SetBehaviour(new FixedBehaviour(0, 4, 4));
  shop->m_EntryCell = ZCell{12, 6};
  ASSERT_EQ(world_.PlaceItem(shop), 0);
  world_.ClearMessages();
  // Taking an offer is random, so a fixed seed and up to 20 offers make the result repeatable.
  plat::SRand(3);
  for (int tries = 0; tries < 20 && p->GetAi()->GetTargetBuilding() == nullptr; ++tries) {
    CGameMessage offer(kMsgTargetCell, 0, ZCell{12, 6}, 0, shop, p);
    p->OnGameMessage(&offer);
    CGameMessage back(kMsgAnswer, kMsgFindBuilding, p->map_xy, 0, p, p);
    p->GetAi()->HandleEvent(&back);
  }
  ASSERT_EQ(p->GetAi()->GetTargetBuilding(), shop);
  EXPECT_GT(shop->GetAiCountdown(), 0);
  for (int i = 0; i < 3000 && !(p->map_xy == ZCell{12, 6}); ++i) p->Tick();
  ASSERT_EQ(p->map_xy, (ZCell{12, 6}));
  log.clear();
  for (int i = 0; i < 40; ++i) p->Tick();
  world_.DispatchMessages();
  ASSERT_FALSE(log.empty());
  // The first message the shop logs after arrival is the entry request.
  EXPECT_EQ(log.front(), "shop:1024/0");
}

class IslandBehaviour : public PeopleWorld {
 protected:
  void SetUp() override {
    PeopleWorld::SetUp();
    ai_ = new CIslandAi;
    world_.SetIslandAi(ai_);
  }
  CIslandAi* ai_ = nullptr;
};

TEST_F(IslandBehaviour, ALeavingPersonWalksToTheEdgeAndMakesRoomForANewInhabitant) {
  auto* house = new TestItem("house", &log_);
  house->SetRect(200, 100, 220, 118);
  house->SetBehaviour(new FixedBehaviour(1, 4, 4));
  ASSERT_EQ(world_.PlaceItem(house), 0);
  world_.ClearMessages();
  CGameMessage places(kMsgOfferPlaces, 0, ZCell{21, 13}, 3, house, kIslandAi);
  ai_->HandleEvent(&places);
  // Sent twice from the same house; the registration count stays at one.
  ai_->HandleEvent(&places);
  EXPECT_EQ(ai_->GetRegistrations().size(), 1u);  // one per building

  CHuman* p = Person(3, 10);
  ASSERT_EQ(p->LeaveIsland(), 1);
  world_.DispatchMessages();  // the exit cell comes back
  ASSERT_EQ(p->GetAi()->m_bLeaving, 1);
  // A person already leaving gets 0 from a second LeaveIsland.
  EXPECT_EQ(p->LeaveIsland(), 0);  // already on its way
  const int before = world_.GetWalkingHumanCount();
  for (int i = 0; i < 3000 && world_.GetWalkingHumanCount() == before; ++i) world_.Tick();
  EXPECT_EQ(world_.GetWalkingHumanCount(), before - 1);
  EXPECT_EQ(house->GetPeopleCount(), 2);  // the new inhabitant moved in
  EXPECT_EQ(ai_->m_nWaiting, 0);

  world_.DestroyItem(house);
  // Destroying the house removes its registration.
  EXPECT_TRUE(ai_->GetRegistrations().empty());
}

TEST_F(IslandBehaviour, ALeavingPersonThatCannotReachTheEdgeStays) {
  TestItem wall("wall", nullptr);
  CHuman* p = Person(3, 10);
  // A wall in every cell of the first and last column leaves no edge to walk to.
  for (int r = 0; r < kGridRows; ++r) world_.GetCell(0, r)->item = &wall;
  for (int r = 0; r < kGridRows; ++r) world_.GetCell(kGridColumns - 1, r)->item = &wall;
  ASSERT_EQ(p->LeaveIsland(), 1);
  world_.DispatchMessages();
  EXPECT_EQ(p->GetAi()->m_bLeaving, 0);
  EXPECT_EQ(p->m_nWalkState, kWalkIdle);
  EXPECT_EQ(world_.GetWalkingPeople().Find(p), 0);
  world_.SetCellFlags(ZItemRect{0, 0, 479, 259}, -1);
}

TEST_F(IslandBehaviour, BroadcastsTheDayPhase) {
  Log& log = log_;
  auto* listener = new TestItem("l", &log);
  listener->SetRect(0, 0, 5, 5);
  ASSERT_EQ(world_.PlaceItem(listener), 0);
  int phasesSeen = 0;
  for (int minutes = 0; minutes < 24 * 60; minutes += 20) {
    // Steps through day three in 20-minute steps, so every phase of the day comes up.
    g_GameClock.SetDisplayedTime(CGameClock::AddMinutes(kGameDay * 3, minutes));
    const int phase = g_GameClock.GetPhase();
    phasesSeen |= 1 << phase;
    world_.ClearMessages();
    log.clear();
    ai_->Update();
    world_.DispatchMessages();
    ASSERT_EQ(log.size(), 1u);
    // Each Update sends exactly one message, kMsgDawn shifted left by the phase number.
    EXPECT_EQ(log[0], "l:" + std::to_string(kMsgDawn << phase) + "/0") << minutes;
  }
  // 15 is bits 0 to 3 set, so four phases were seen.
  EXPECT_EQ(phasesSeen, 15);
}

}  // namespace
