// The paddle (keys, stylus, width, never closing on a ball), the bonus items
// (their arcs and every effect) and the rockets.
#include <functional>

#include "paddle_fixture.h"

namespace {

using paddletest::Game;
using paddletest::Level;
using paddletest::PaddleTest;

// Each test here starts a game of its own level text through UseLevel and then works on that
// game's paddle, items or rockets directly, often without ticking the manager.
class PaddleItems : public paddletest::GameTest {
 protected:
  void UseLevel(const std::u16string& level) { UseLevels(level); }
  // Dereferences the current game's paddle, so UseLevel must run first in every test that calls
  // it.
  CPaddle& Paddle() { return *game->Paddle(); }
  // How far one Move goes.
  int MoveBy(int flags, int stylusX = 0) {
    // Reads X before and after one Move, so the result is the signed displacement: negative for a
    // move to the left, zero for no move.
    const int before = Paddle().GetX();
    Paddle().Move(flags, stylusX);
    return Paddle().GetX() - before;
  }
};

TEST_F(PaddleItems, KeysAccelerateAndAReversalKeepsTheSpeed) {
  UseLevel(Level({}));
  std::vector<int> steps;
  // Negated because left moves lower X. The expected steps are 500 + 96 * i, so the eleventh step
  // is 500 + 960 = 1460.
  for (int i = 0; i < 11; ++i) steps.push_back(-MoveBy(CPaddle::kLeft));
  EXPECT_EQ(steps, (std::vector<int>{500, 596, 692, 788, 884, 980, 1076, 1172, 1268, 1364, 1460}));
  EXPECT_EQ(Paddle().GetKeyVelocity(), -500);
  EXPECT_EQ(MoveBy(0), 0) << "no key, no move; the speed is kept";
  EXPECT_EQ(MoveBy(CPaddle::kRight), 1500);
  EXPECT_EQ(MoveBy(CPaddle::kRight), 596);
  EXPECT_EQ(MoveBy(CPaddle::kRight), 692);
}

// A stylus at x 0 pulls the paddle left by the 1500 cap, and key velocity stays 0. Twenty more
// moves pin the left edge at 32. A far-right target of 40000 pins the right edge at 30656.
TEST_F(PaddleItems, TheStylusDragsAtMost1500AndEdgesStayInside) {
  UseLevel(Level({}));
  EXPECT_EQ(MoveBy(CPaddle::kStylus, 0), -1500);
  EXPECT_EQ(Paddle().GetKeyVelocity(), 0);
  for (int i = 0; i < 20; ++i) Paddle().Move(CPaddle::kStylus, 0);
  EXPECT_EQ(Paddle().GetLeftEdge(), 32);
  EXPECT_EQ(MoveBy(CPaddle::kStylus, 15000), 1500);
  for (int i = 0; i < 30; ++i) Paddle().Move(CPaddle::kStylus, 40000);
  EXPECT_EQ(Paddle().GetRightEdge(), 30656);
}

// Growing goes 6, 12, 24, 40 segments and then stays at 40. The width is segments times 640, so 40
// * 640 = 25600. Reset brings back the starting width before the shrink checks.
TEST_F(PaddleItems, WidthGrowsAndShrinksBySegments) {
  UseLevel(Level({}));
  std::vector<int> grown;
  for (int i = 0; i < 5; ++i) {
    Paddle().Move(CPaddle::kGrow, 0);
    grown.push_back(Paddle().GetSegments());
  }
  EXPECT_EQ(grown, (std::vector<int>{6, 12, 24, 40, 40}));
  EXPECT_EQ(Paddle().GetWidth(), 40 * 640);
  Paddle().Reset();
  Paddle().Move(CPaddle::kShrink, 0);
  EXPECT_EQ(Paddle().GetSegments(), 2);
  Paddle().Move(CPaddle::kShrink | CPaddle::kGrow, 0);
  EXPECT_EQ(Paddle().GetSegments(), 2) << "shrinking wins and stops at 2";
}

// The ball sits 448 + 900 units right of the paddle's right edge. A stylus pull of 1500 must move
// the paddle less than 900 and leave no overlap. A second, larger pull must not move it at all.
TEST_F(PaddleItems, ThePaddleNeverClosesOnAFreeBall) {
  UseLevel(Level({}));
  // A free ball level with the paddle, a little right of its right end.
  CBall* b = game->manager->AddFreeBall(Paddle().GetRightEdge() + 448 + 900, CPaddle::kTop + 2560, -201);
  const int before = Paddle().GetX();
  const int moved = MoveBy(CPaddle::kStylus, before + 1500);
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, 900);
  EXPECT_FALSE(Paddle().HitTest(*b));
  EXPECT_EQ(MoveBy(CPaddle::kStylus, before + 3000), 0) << "it stays one eighth-step short";
}

// OffsetOf clamps any x to 0..64, with 32 at the paddle's X. XAtOffset maps the ends back to the
// edges. BounceAngle runs symmetrically from -67 through 0 to 67.
TEST_F(PaddleItems, OffsetsAndBounceAngles) {
  UseLevel(Level({}));
  EXPECT_EQ(Paddle().OffsetOf(0), 0);
  EXPECT_EQ(Paddle().OffsetOf(Paddle().GetX()), 32);
  EXPECT_EQ(Paddle().OffsetOf(99999), 64);
  EXPECT_EQ(Paddle().XAtOffset(0), Paddle().GetLeftEdge());
  EXPECT_EQ(Paddle().XAtOffset(64), Paddle().GetRightEdge());
  EXPECT_EQ(CPaddle::BounceAngle(0), -67);
  EXPECT_EQ(CPaddle::BounceAngle(32), 0);
  EXPECT_EQ(CPaddle::BounceAngle(64), 67);
}

// The item starts at y 5000 going up at -200 per tick. The loop keeps the lowest y reached and
// notes whether vy ever turned positive, which is the bounce.
TEST_F(PaddleItems, AnItemThrownUpBouncesOffTheTopAndFallsOut) {
  UseLevel(Level({}));
  Paddle().SetX(0);  // far left, away from the item
  CBonusItem item(9, 15360, 5000, 0, -200, game->manager.get());
  int top = 5000;
  bool bounced = false;
  for (int t = 0; t < 400 && !item.IsDone(); ++t) {
    item.Tick();
    top = std::min(top, item.GetY());
    bounced = bounced || item.GetVy() > 0;
  }
  EXPECT_TRUE(item.IsDone());
  EXPECT_TRUE(bounced);
  EXPECT_GE(top, 1536) << "it stays below the top wall";
  // Passing means the item's y plus 1536 went beyond 40959 before it was marked done.
  EXPECT_GT(item.GetY() + 1536, 40959) << "lost below the field";
  EXPECT_EQ(game->state.GetScore(), 0) << "not caught";
}

// Starting at x 28000 and moving right at 300 per tick, x would reach 29200 on the fourth tick.
// Staying at or below 29184 with vx now negative shows a wall reversal.
TEST_F(PaddleItems, ItemsBounceOffTheSideWalls) {
  UseLevel(Level({}));
  CBonusItem item(9, 28000, 20000, 300, 0, game->manager.get());
  int right = 0;
  for (int t = 0; t < 20; ++t) {
    item.Tick();
    right = std::max(right, item.GetX());
  }
  EXPECT_LE(right, 29184);
  EXPECT_LT(item.GetVx(), 0);
}

// One tick first puts the game in play. The item starts at the paddle's X with no velocity and is
// ticked up to 60 times until caught. Kind 3 grows the paddle, as in EveryItemsEffect.
TEST_F(PaddleItems, ACaughtItemScoresAndTakesEffect) {
  UseLevel(Level({}));
  game->Tick();
  game->manager->AddItem(3, Paddle().GetX(), 34000, 0, 0);
  for (int t = 0; t < 60 && game->manager->ItemCount() > 0; ++t) game->Tick();
  EXPECT_EQ(game->manager->ItemCount(), 0);
  EXPECT_EQ(Paddle().GetSegments(), 6);
  EXPECT_EQ(game->state.GetScore(), 6) << "a caught item on level 1";
}

TEST_F(PaddleItems, ItemSoundsByKind) {
  UseLevel(Level({}));
  const std::pair<int, std::vector<uint32_t>> cases[] = {
      {1, {65602}}, {3, {65604}}, {13, {65600}}, {18, {}}, {25, {}}};
  // Played() is called before each ApplyItem to empty the speaker's log, so only that item's
  // sounds are compared.
  for (const auto& c : cases) {
    Played();
    game->manager->ApplyItem(c.first);
    EXPECT_EQ(Played(), c.second) << c.first;
  }
  EXPECT_EQ(ItemGoodness(5), -1);
  EXPECT_EQ(ItemGoodness(19), 1);
  EXPECT_EQ(ItemGoodness(20), 0);
  EXPECT_EQ(ItemProbability(18), 0) << "item 18 never drops";
}

// One item to apply, a label shown by SCOPED_TRACE, and a predicate over the game after the item
// takes effect.
struct EffectCase {
  int id;
  const char* what;
  std::function<bool(Game&)> check;
};

TEST_F(PaddleItems, EveryItemsEffect) {
  const EffectCase cases[] = {
      {0, "8 balls at 5/4 speed",
       [](Game& g) { return g.manager->BallCount() == 8 && g.Ball(7)->GetSpeed() == 16000 && g.Ball(7)->IsStuck(); }},
      {1, "death countdown", [](Game& g) { return g.manager->GetDeathCountdown() == 400; }},
      {2, "explosives spread", [](Game& g) { return g.Field()->GetBrick(1, 2)->IsExplosive(); }},
      {3, "paddle grows", [](Game& g) { return g.Paddle()->GetSegments() == 6; }},
      {4, "extra life", [](Game& g) { return g.state.GetLives() == 6; }},
      {5, "falling bricks", [](Game& g) { return g.manager->FallingBricks(); }},
      {6, "faster", [](Game& g) { return g.Ball()->GetSpeed() == 16000; }},
      {7, "fire", [](Game& g) { return g.manager->GetBallKind()->Fire() == 1; }},
      {8, "catch", [](Game& g) { return g.Paddle()->HasCatch(); }},
      {9, "big ball", [](Game& g) { return g.manager->GetBallKind()->Radius() == 640; }},
      {10, "next level", [](Game& g) { return g.state.GetLevel() == 2 && g.manager->GetLevel() != nullptr; }},
      {11, "explosives go off", [](Game& g) { return g.Field()->GetBrick(1, 1) == nullptr; }},
      {12, "gun", [](Game& g) { return g.Paddle()->HasGun() && g.manager->GetRocketCountdown() == 0; }},
      {13, "paddle shrinks", [](Game& g) { return g.Paddle()->GetSegments() == 2; }},
      {14, "slower", [](Game& g) { return g.Ball()->GetSpeed() == 10240; }},
      {15, "small ball", [](Game& g) { return g.manager->GetBallKind()->Radius() == 320; }},
      {16, "split in two", [](Game& g) { return g.manager->BallCount() == 2; }},
      {17, "through", [](Game& g) { return g.manager->GetBallKind()->Through() == 1; }},
      {18, "indestructible to gold", [](Game& g) { return g.Field()->GetBrick(0, 0)->m_pState->spriteId == 30008; }},
      {19, "zap", [](Game& g) { return g.Field()->GetBrick(3, 0)->m_pState->spriteId == 30009; }},
  };
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh two-level game per case keeps earlier effects out, and lets item 10 reach level 2.
    // The checks look at cells (0,0) '#', (3,0) '$', (1,1) '*' and (1,2) 'G' of this layout.
    UseLevel(paddletest::Levels(2, Level({"#GG$", "G*GG", "GGGG"})));
    game->manager->ApplyItem(c.id);
    EXPECT_TRUE(c.check(*game)) << "item " << c.id;
  }
}

// GG fills columns 7 and 8 in rows 5 and 6. The rocket starts at x 8 * 1920 = 15360 and y 20000.
// Tick returns nonzero on a hit, and hitTick keeps the last such tick.
TEST_F(PaddleItems, ARocketOnAColumnBoundaryBreaksABrickEachSide) {
  UseLevel(Level({"", "", "", "", "", "       GG", "       GG"}));
  CRocket rocket(8 * 1920, 20000, game->manager.get());
  int hitTick = -1;
  for (int t = 0; t < 30 && !rocket.IsDone(); ++t)
    if (rocket.Tick() != 0) hitTick = t;
  EXPECT_NE(hitTick, -1);
  EXPECT_EQ(game->Field()->GetBrick(7, 6), nullptr);
  EXPECT_EQ(game->Field()->GetBrick(8, 6), nullptr);
  EXPECT_NE(game->Field()->GetBrick(7, 5), nullptr) << "the rocket stopped at the first row it hit";
  EXPECT_EQ(game->state.GetScore(), 4) << "two bricks broken as by a ball";
}

// The single G is column 7, row 5. x 7 * 1920 + 900 lies inside that column. The cell is given
// item 4, and the released item must move upward at -400.
TEST_F(PaddleItems, ARocketReleasesTheItemOfTheBrickItBreaks) {
  UseLevel(Level({"", "", "", "", "", "       G"}));
  game->Field()->GetCell(7, 5)->m_nItemID = 4;
  CRocket rocket(7 * 1920 + 900, 20000, game->manager.get());
  for (int t = 0; t < 30 && !rocket.IsDone(); ++t) rocket.Tick();
  ASSERT_EQ(game->manager->ItemCount(), 1);
  EXPECT_EQ(game->manager->GetItem(0)->GetVy(), -400);
}

}  // namespace
