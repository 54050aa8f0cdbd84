// Message delivery and the one way out of the world: deleting items and
// people while messages, the island behaviour and other items name them.
#include <gtest/gtest.h>

#include "island/core/island_world.h"
#include "world_fixture.h"

using namespace world_test;

namespace {

class WorldMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    ai_ = new TestAi(&log_);
    world_.SetIslandAi(ai_);
  }
  TestItem* Place(const char* name, int column, int row, int kind = kItemBuilding) {
    auto* item = new TestItem(name, &log_, kind);
    item->SetRect(column * 10, row * 9, column * 10 + 5, row * 9 + 5);
    EXPECT_EQ(world_.PlaceItem(item), 0);
    world_.ClearMessages();  // the placement's own announcement
    return item;
  }
  TestItem* Walker(const char* name) {
    auto* person = new TestItem(name, &log_, kItemPerson);
    world_.AddHuman(person);
    return person;
  }

  Log log_;
  CIslandWorld world_;
  TestAi* ai_ = nullptr;
};

TEST_F(WorldMessages, DeliversLastPostedFirst) {
  TestItem* a = Place("a", 5, 5);
  world_.PostMessage(new CGameMessage(1, 0, nullptr, a));
  world_.PostMessage(new CGameMessage(2, 0, nullptr, a));
  world_.PostMessage(new CGameMessage(3, 0, nullptr, kIslandAi));
  world_.DispatchMessages();
  EXPECT_EQ(log_, (Log{"ai:3/0", "a:2/0", "a:1/0"}));
  EXPECT_EQ(world_.GetQueuedCount(), 0);
  EXPECT_EQ(world_.PostMessage(nullptr), kOutOfMemory);
}

TEST_F(WorldMessages, BroadcastGoesToItemsThenPeopleUntilOneTakesIt) {
  TestItem* a = Place("a", 5, 5);
  TestItem* b = Place("b", 9, 5);
  TestItem* p = Walker("p");
  TestItem* q = Walker("q");
  p->m_nTakes = 1;
  world_.PostMessage(new CGameMessage(512, 0, nullptr, nullptr));
  world_.DispatchMessages();
  EXPECT_EQ(log_, (Log{"a:512/0", "b:512/0", "p:512/0"}));
  // Nobody takes it: deleted silently.
  p->m_nTakes = 0;
  log_.clear();
  world_.PostMessage(new CGameMessage(0x40000, 0, nullptr, nullptr));
  world_.DispatchMessages();
  EXPECT_EQ(log_.size(), 4u);
  (void)a, (void)b, (void)q;
}

// Of several that could take a broadcast, only the first in the order gets
// it.
TEST_F(WorldMessages, ABroadcastStopsAtTheFirstThatTakesIt) {
  const struct {
    const char* takers;  // of a, b, p, q
    Log delivered;
  } cases[] = {
      {"ab", {"a:512/0"}},
      {"bq", {"a:512/0", "b:512/0"}},
      {"aq", {"a:512/0"}},
  };
  TestItem* all[] = {Place("a", 5, 5), Place("b", 9, 5), Walker("p"), Walker("q")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.takers);
    for (TestItem* t : all) t->m_nTakes = std::string(c.takers).find(t->m_sName) != std::string::npos ? 1 : 0;
    log_.clear();
    world_.PostMessage(new CGameMessage(512, 0, nullptr, nullptr));
    world_.DispatchMessages();
    EXPECT_EQ(log_, c.delivered);
  }
}

TEST_F(WorldMessages, AnswerComesAfterEverythingIncludingMessagesPostedMeanwhile) {
  TestItem* person = Walker("p");
  TestItem* b = Place("b", 5, 5);
  b->m_OnMessage = [&](CGameMessage* m) {
    if (m->m_nType == 1024) world_.PostMessage(new CGameMessage(2, 0, b, person));
  };
  world_.PostMessage(new CGameMessage(512, 4, person, nullptr));
  world_.PostMessage(new CGameMessage(1024, 0, person, b));
  world_.DispatchMessages();
  EXPECT_EQ(log_, (Log{"b:1024/0", "b:512/4", "p:512/4", "p:2/0", "p:4/512"}));
}

TEST_F(WorldMessages, UntakenRequestForPlacesStillComesBackToTheIslandBehaviour) {
  world_.PostMessage(new CGameMessage(2048, 4, ZCell{0, 0}, 10000, kIslandAi, nullptr));
  world_.DispatchMessages();
  EXPECT_EQ(log_, (Log{"ai:4/2048"}));
}

TEST_F(WorldMessages, AnsweringThatPostsStartsTheWholeRoundAgain) {
  TestItem* a = Place("a", 5, 5);
  int rounds = 0;
  a->m_OnMessage = [&](CGameMessage* m) {
    if (m->m_nType == kMsgAnswer && rounds++ == 0) world_.PostMessage(new CGameMessage(7, 9, a, kIslandAi));
  };
  world_.PostMessage(new CGameMessage(6, 1, a, kIslandAi));
  world_.DispatchMessages();
  EXPECT_EQ(log_, (Log{"ai:6/1", "a:4/6", "ai:7/9", "a:4/7"}));
  EXPECT_EQ(world_.GetAsideCount(), 0);
}

// A person leaves the island (8192 to the island behaviour, which deletes
// it) while it still waits for an answer and other messages name it.
TEST_F(WorldMessages, PersonDeletedDuringDeliveryIsForgottenEverywhere) {
  TestItem* house = Place("house", 5, 5);
  TestItem* person = Walker("p");
  TestItem* friendly = Walker("f");
  friendly->m_pTarget = person;
  house->m_pTarget = person;
  ASSERT_EQ(world_.ReserveCell(20, 20, person), 1);
  ai_->m_OnMessage = [&](CGameMessage* m) {
    if (m->m_nType == kMsgPersonLeft) {
      EXPECT_EQ(world_.RemoveHuman(m->m_pSender), 0);
    }
  };
  // Delivered last to first: the departure goes first.
  world_.PostMessage(new CGameMessage(kMsgTalkOrder, 0, friendly, person));
  world_.PostMessage(new CGameMessage(512, 4, person, nullptr));  // wants an answer
  world_.PostMessage(new CGameMessage(kMsgTargetCell, 0, house, person));
  world_.PostMessage(new CGameMessage(kMsgPersonLeft, 0, person, kIslandAi));
  world_.DispatchMessages();
  // The target cell and the talk order never reach it, nor does the answer;
  // its broadcast still goes round without a sender.
  EXPECT_EQ(log_, (Log{"ai:8192/0", "p:deleted", "house:512/4", "f:512/4"}));
  EXPECT_EQ(friendly->m_pTarget, nullptr);
  EXPECT_EQ(house->m_pTarget, nullptr);
  EXPECT_TRUE(ai_->m_Registered.empty());
  EXPECT_EQ(world_.IsCellFreeFor(20, 20, nullptr), 1);
  EXPECT_EQ(world_.GetWalkingHumanCount(), 1);
  EXPECT_EQ(world_.RemoveHuman(person), ZE_FAIL);
}

// A building destroyed by its events while messages to and from it wait.
TEST_F(WorldMessages, ItemDestroyedInTheTickTakesItsMessagesWithIt) {
  TestItem* shop = Place("shop", 5, 5);
  TestItem* other = Place("other", 15, 5);
  TestItem* person = Walker("p");
  person->m_pTarget = shop;
  world_.SelectItem(shop, 0);
  world_.PostMessage(new CGameMessage(kMsgAskBuilding, 0, person, shop));
  world_.PostMessage(new CGameMessage(kMsgOfferPlaces, 4, shop, kIslandAi));
  world_.DispatchMessages();
  ASSERT_EQ(ai_->m_Registered.size(), 1u);
  log_.clear();
  world_.PostMessage(new CGameMessage(kMsgAskBuilding, 0, person, shop));
  world_.PostMessage(new CGameMessage(kMsgRefuse, 3, shop, person));        // its answer goes nowhere
  world_.PostMessage(new CGameMessage(kMsgAskBuilding, 4, person, shop));   // answered, untaken
  shop->m_nEventResult = 102;
  world_.Tick();
  EXPECT_EQ(log_, (Log{"shop:deleted", "p:2/3", "p:4/1024"}));
  EXPECT_EQ(person->m_pTarget, nullptr);
  EXPECT_TRUE(ai_->m_Registered.empty());
  EXPECT_EQ(world_.GetSelected(), nullptr);
  EXPECT_EQ(world_.ContainsItem(shop), 0);
  EXPECT_EQ(world_.ContainsItem(other), 1);
  EXPECT_EQ(world_.GetCell(5, 5)->item, nullptr);
  EXPECT_EQ(world_.GetCell(5, 5)->flags, 3);
}

TEST_F(WorldMessages, ClearDropsEveryMessageWithTheItems) {
  TestItem* a = Place("a", 5, 5);
  TestItem* p = Walker("p");
  world_.PostMessage(new CGameMessage(1, 4, p, a));
  world_.Clear();
  EXPECT_EQ(world_.GetQueuedCount(), 0);
  world_.DispatchMessages();
  EXPECT_EQ(log_, (Log{"a:deleted", "p:deleted"}));
}

}  // namespace
