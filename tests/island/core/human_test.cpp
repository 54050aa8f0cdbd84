// Persons: directions and turning, walking with reserved cells, work
// animations and the reach of messages.
#include <gtest/gtest.h>

#include <vector>

#include "island/core/game_message.h"
#include "people_fixture.h"
#include "world_fixture.h"

namespace {

using people_test::PeopleWorld;

// DirectionFromDelta takes "from minus to". A step to the row above is 0, the numbers go round
// clockwise up to 7 for up-left, and no movement gives -1.
TEST(HumanDirection, FromCellDeltas) {
  struct Case {
    int fromC, fromR, toC, toR, direction;
  };
  const Case cases[] = {
      {10, 10, 10, 9, 0}, {10, 10, 11, 9, 1}, {10, 10, 11, 10, 2}, {10, 10, 11, 11, 3},
      {10, 10, 10, 11, 4}, {10, 10, 9, 11, 5}, {10, 10, 9, 10, 6}, {10, 10, 9, 9, 7}, {10, 10, 10, 10, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CHuman::DirectionFromDelta(c.fromC - c.toC, c.fromR - c.toR), c.direction)
        << c.toC << "," << c.toR;
}

// A turn shows every frame between the two directions, the start included, going the short way
// round the eight: 1 to 7 passes through 0. In the four-step ties, 0 to 4 counts up, while 4 to 0
// and 6 to 2 count down.
TEST_F(PeopleWorld, TurnsTheShorterWay) {
  struct Case {
    int from, to;
    std::vector<int> frames;
  };
  const Case cases[] = {
      {0, 4, {0, 1, 2, 3, 4}}, {4, 0, {4, 3, 2, 1, 0}}, {1, 7, {1, 0, 7}}, {7, 1, {7, 0, 1}}, {6, 2, {6, 5, 4, 3, 2}},
  };
  for (const Case& c : cases) {
    CHuman* p = Person(20, 20);
    p->SetBehaviour(nullptr);
    p->m_nDirection = c.from;
    p->SetDirection(c.to, true);
    std::vector<int> seen;
    // The bound of 10 ticks ends the loop if a turn never finishes.
    for (int i = 0; i < 10 && p->IsTurning(); ++i) {
      seen.push_back(p->GetTurnFrame());
      p->Tick();
    }
    EXPECT_FALSE(p->IsTurning());
    EXPECT_EQ(seen, c.frames) << c.from << " -> " << c.to;
    EXPECT_EQ(p->m_nDirection, c.to);
    world_.RemoveHuman(p);
  }
}

// Crossing a cell takes m_nSpeed ticks. After 30 ticks the position is the middle of cell 6,5, but
// map_xy still names 5,5. The next tick moves map_xy on, frees 5,5 and reserves 7,5, so two cells
// stay held until the walk ends on a single cell.
TEST_F(PeopleWorld, WalksOneCellInItsSpeedAndHoldsTwoCells) {
  CHuman* p = Person(5, 5);
  p->SetBehaviour(nullptr);
  ASSERT_EQ(p->m_nSpeed, 30);
  ASSERT_EQ(p->WalkTo(7, 5), 1);
  EXPECT_EQ(p->GetReservedCount(), 2);
  EXPECT_EQ(world_.GetCell(5, 5)->item, p);
  EXPECT_EQ(world_.GetCell(6, 5)->item, p);
  EXPECT_EQ(p->m_nDirection, 6 - 4);  // right
  Tick(p, 30);
  const int cw = world_.GetCellWidth(), ch = world_.GetCellHeight();
  EXPECT_EQ(static_cast<int>(p->m_dX), 6 * cw + cw / 2);
  EXPECT_EQ(static_cast<int>(p->m_dY), 5 * ch + ch / 2);
  EXPECT_EQ(p->map_xy, (ZCell{5, 5}));
  p->Tick();  // arrival on the cell: it moves on and lets the old one go
  EXPECT_EQ(p->map_xy, (ZCell{6, 5}));
  EXPECT_EQ(world_.GetCell(5, 5)->item, nullptr);
  EXPECT_EQ(world_.GetCell(7, 5)->item, p);
  EXPECT_EQ(p->GetReservedCount(), 2);
  Tick(p, 31);
  EXPECT_EQ(p->map_xy, (ZCell{7, 5}));
  EXPECT_EQ(p->m_nWalkState, kWalkIdle);
  EXPECT_EQ(p->GetReservedCount(), 1);
  EXPECT_EQ(world_.GetCell(6, 5)->item, nullptr);
}

// The person already holds 0,0, so of the twelve requests only kMaxReservedCells - 1 succeed and
// the rest return 0. ReleaseCells frees every held cell, the person's own included.
TEST_F(PeopleWorld, ReservedCellsAreBounded) {
  CHuman* p = Person(0, 0);
  int taken = 0;
  for (int c = 1; c <= 12; ++c) taken += p->ReserveCell(c, 0);
  EXPECT_EQ(p->GetReservedCount(), kMaxReservedCells);
  EXPECT_EQ(taken, kMaxReservedCells - 1);
  EXPECT_EQ(world_.GetCell(kMaxReservedCells + 1, 0)->item, nullptr);
  p->ReleaseCells();
  for (int c = 0; c <= 12; ++c) EXPECT_EQ(world_.GetCell(c, 0)->item, nullptr);
}

// Someone standing on 7,5 makes the walker plan a new route before it moves at all, and that route
// still ends at 9,5.
TEST_F(PeopleWorld, ReplansWhenTheWayAheadIsTakenAndStandsWhenThereIsNone) {
  world_test::TestItem wall("wall", nullptr);
  CHuman* p = Person(5, 5);
  p->SetBehaviour(nullptr);
  ASSERT_EQ(p->WalkTo(9, 5), 1);
  // Someone steps onto the third cell of the way.
  CHuman* other = Person(7, 5);
  other->SetBehaviour(nullptr);
  Tick(p, 31);
  EXPECT_EQ(p->map_xy, (ZCell{5, 5}));  // the next cell was taken: it planned again
  EXPECT_EQ(p->m_nWalkState, kWalkMoving);
  for (const ZCell& c : p->GetPath()) EXPECT_FALSE(c == (ZCell{7, 5}));
  // 400 ticks bound the walk in case it never ends.
  for (int i = 0; i < 400 && p->m_nWalkState != kWalkIdle; ++i) p->Tick();
  EXPECT_EQ(p->map_xy, (ZCell{9, 5}));

  // Walled in: no way at all.
  for (int c = 8; c <= 10; ++c)
    for (int r = 4; r <= 6; ++r)
      if (!(c == 9 && r == 5)) world_.GetCell(c, r)->item = &wall;
  // With every neighbour of 9,5 taken by the wall, WalkTo fails, leaves the person idle and keeps
  // its own cell reserved.
  EXPECT_EQ(p->WalkTo(20, 20), 0);
  EXPECT_EQ(p->m_nWalkState, kWalkIdle);
  EXPECT_EQ(world_.GetCell(9, 5)->item, p);
  world_.SetCellFlags(ZItemRect{0, 0, 479, 259}, -1);
}

// With -1, StartWork picks an animation at random among those marked m_bSelectByRand, and every
// one of five seeds must land on such an animation. A time of 5000 is cut down to kMaxWorkTicks.
TEST_F(PeopleWorld, WorkAnimations) {
  CHuman* p = Person(10, 10);
  p->SetBehaviour(nullptr);
  ASSERT_EQ(p->GetWorkAnimCount(), 3);
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    plat::SRand(seed);
    EXPECT_EQ(p->StartWork(-1, 5000), 1);
    EXPECT_EQ(p->m_nWorkTime, kMaxWorkTicks);
    EXPECT_EQ(p->m_nWalkState, kWalkWorking);
    ASSERT_NE(p->GetCurrentAnim(), nullptr);
    EXPECT_TRUE(p->GetCurrentAnim()->m_bSelectByRand) << seed;
  }
  EXPECT_EQ(p->StartWork(kTalkLeftId, 90), 1);
  EXPECT_EQ(p->GetCurrentAnim()->m_nId, kTalkLeftId);
  // The left talk animation turns the person to direction 6, which is left in the numbering above.
  EXPECT_EQ(p->m_nDirection, 6);
  // An unknown animation id fails and leaves m_nWorkTime at the 90 set by the call before.
  EXPECT_EQ(p->StartWork(99, 90), 0);
  EXPECT_EQ(p->m_nWorkTime, 90);
  // The work ends after its time (the turn comes first).
  p->StartWork(kTalkRightId, 5);
  // 20 ticks bound the turn plus the five ticks of work.
  for (int i = 0; i < 20 && p->m_nWalkState == kWalkWorking; ++i) p->Tick();
  EXPECT_EQ(p->m_nWalkState, kWalkIdle);
}

// With 4 as the message's second argument, a sender three columns away gets an answer queued, and
// a sender four columns away does not.
TEST_F(PeopleWorld, BroadcastsReachWithinTheRadiusItself) {
  CHuman* p = Person(10, 10);
  world_test::TestItem asker("asker", nullptr, kItemPerson);
  struct Case {
    int column;
    bool reaches;
  };
  for (const Case& c : {Case{13, true}, Case{14, false}}) {
    world_.ClearMessages();
    CGameMessage m(kMsgNearby, 4, ZCell{c.column, 10}, 10, &asker, nullptr);
    p->OnGameMessage(&m);
    EXPECT_EQ(world_.GetQueuedCount(), c.reaches ? 1 : 0) << c.column;  // the answer
  }
  EXPECT_EQ(p->OnGameMessage(nullptr), 10);
  world_.ClearMessages();
}

// A type section without a name key fails to load. A saved person reloads only if its saved cell
// is free: while p stands on 3,3 the load fails, and after RemoveHuman it succeeds and reserves
// 3,3 for the copy.
TEST_F(PeopleWorld, TypeLoadAndSavedCell) {
  CHuman nameless;
  EXPECT_EQ(nameless.LoadHumanType(Section("human_2", {{"walk_speed", "40"}}), 0, 0), static_cast<ZRESULT>(0xC8660001u));
  CHuman* p = Person(3, 3);
  CInoSection* saved = Section("saved", {});
  ASSERT_EQ(p->Save(saved), 0);
  CHuman copy;
  copy.CloneFrom(*prototype_, 0, 0);
  EXPECT_EQ(copy.Load(saved), static_cast<ZRESULT>(0xC8660001u));  // the cell is taken
  world_.RemoveHuman(p);
  EXPECT_EQ(copy.Load(saved), 0);
  EXPECT_EQ(copy.map_xy, (ZCell{3, 3}));
  EXPECT_EQ(world_.GetCell(3, 3)->item, &copy);
  // The grid holds a pointer to the local copy, so its cells are released before the copy goes out
  // of scope.
  copy.ReleaseCells();
}

}  // namespace
