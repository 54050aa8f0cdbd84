// The ball: direction tables, angles and speeds, the integer geometry, and
// steps through the field checked against positions worked out by hand.
#include <cmath>

#include "minigames/paddle/geometry.h"
#include "paddle_fixture.h"

namespace {

using namespace caromix;
using paddletest::Game;
using paddletest::Level;
using paddletest::PaddleTest;

TEST(Directions, TablesFollowTheRoundingRuleExceptTheListedEntries) {
  const int sinFix[][2] = {{146, 49}, {149, 47}};
  const int cosFix[][2] = {{47, 48}, {92, 9},    {93, 8},    {94, 7},    {95, 6},   {96, 5},
                           {97, 4},  {101, 0},   {102, -1},  {103, -2},  {147, -42}, {193, -63}};
  for (const auto& f : sinFix) EXPECT_EQ(SinTable(f[0]), f[1]) << f[0];
  for (const auto& f : cosFix) EXPECT_EQ(CosTable(f[0]), f[1]) << f[0];
  int rule = 0;
  for (int i = 0; i <= 201; ++i) {
    const double a = 2 * 3.14159265358979323846 * i / 402;
    const int s = static_cast<int>(std::floor(64 * std::sin(a) + 0.5));
    const int c = static_cast<int>(std::floor(64 * std::cos(a) + 0.5));
    rule += (SinTable(i) == s ? 1 : 0) + (CosTable(i) == c ? 1 : 0);
  }
  EXPECT_EQ(rule, 2 * 202 - 14);
  EXPECT_EQ(SinTable(202), 0);
  EXPECT_EQ(CosTable(203), 0);
  EXPECT_EQ(SinTable(100), 64);
  EXPECT_EQ(CosTable(0), 64);
  EXPECT_EQ(CosTable(201), -64);
}

TEST(Directions, NormalisedAngles) {
  const int cases[][2] = {{0, 0},     {200, 200},   {201, -201}, {-201, -201}, {-202, 200},
                          {603, -201}, {-603, -201}, {402, 0},    {-402, 0},    {1000, 196}};
  for (const auto& c : cases) EXPECT_EQ(NormalizeAngle(c[0]), c[1]) << c[0];
  EXPECT_EQ(DirSin(-50), -SinTable(50));
  EXPECT_EQ(DirCos(-50), CosTable(50));
}

struct SegmentCase {
  int cx, cy, r, x1, x2, y;
  bool touches;
};

TEST(Geometry, CircleTouchesSegment) {
  const SegmentCase cases[] = {
      {100, 100, 50, 0, 200, 150, true},    // tangent from above
      {100, 100, 50, 0, 200, 158, false},   // 58 away: beyond the radius
      {100, 100, 50, 0, 200, 151, true},    // 51 away, but 18 - 12 = 6 = 50 >> 3 after the shift
      {300, 100, 50, 0, 200, 100, false},   // beyond the end, on the line
      {230, 100, 40, 0, 200, 100, true},    // the end point lies within the radius
      {-20, 0, 24, 0, 200, 0, true},        // negative centre, rounded down by the shift
  };
  for (const SegmentCase& c : cases) {
    EXPECT_EQ(CircleTouchesHSegment(c.cx, c.cy, c.r, c.x1, c.x2, c.y), c.touches)
        << c.cx << "," << c.cy << " r" << c.r << " y" << c.y;
    EXPECT_EQ(CircleTouchesVSegment(c.cy, c.cx, c.r, c.y, c.x1, c.x2), c.touches) << "swapped";
  }
}

TEST(Geometry, BoxesCirclesAndPoints) {
  EXPECT_TRUE(CircleTouchesBox(50, 50, 1, 0, 0, 100, 100)) << "centre inside";
  EXPECT_TRUE(CircleTouchesBox(150, 50, 50, 0, 0, 100, 100)) << "touches the right edge";
  EXPECT_FALSE(CircleTouchesBox(170, 50, 50, 0, 0, 100, 100));
  EXPECT_TRUE(CirclesOverlap(0, 0, 3, 5, 0, 2)) << "touching circles overlap";
  EXPECT_FALSE(CirclesOverlap(0, 0, 3, 6, 0, 2));
  EXPECT_FALSE(BoxesOverlap(0, 0, 10, 10, 10, 0, 20, 10)) << "shared edge";
  EXPECT_TRUE(BoxesOverlap(0, 0, 10, 10, 9, 9, 20, 20));
  int x = 0, y = 0, back = 0;
  PointOnCircle(1000, 1000, 640, 0, &x, &y, &back);
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(y, 360);
  EXPECT_EQ(back, -201);
  PointOnCircle(1000, 1000, 640, 301, &x, &y, &back);  // -101: left
  EXPECT_EQ(x, 1000 - 640);
  EXPECT_EQ(back, 100);
}

class Ball : public paddletest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    UseLevels(Level({}));
  }
  void UseLevel(const std::u16string& level) { UseLevels(level); }
  CBall* FreeBall(int x, int y, int angle) {
    CBall* b = game->manager->AddFreeBall(x, y, angle);
    EXPECT_NE(b, nullptr);
    return b;
  }
};

TEST_F(Ball, AnglesAndSpeeds) {
  CBall* b = FreeBall(15360, 20000, 0);
  for (const auto& c : {std::pair{201, -201}, {-202, 200}, {603, -201}, {-603, -201}}) {
    b->SetAngle(c.first);
    EXPECT_EQ(b->GetAngle(), c.second) << c.first;
  }
  const int speeds[][3] = {{17000, 1, 17920}, {8000, 0, 7680}, {12800, 0, 10240}, {12800, 1, 16000}};
  for (const auto& s : speeds) {
    b->SetSpeed(s[0]);
    if (s[1] != 0) b->SpeedUp();
    else b->SlowDown();
    EXPECT_EQ(b->GetSpeed(), s[2]) << s[0];
  }
}

TEST_F(Ball, SteepAnglesAreTurnedBeforeItMoves) {
  const int cases[][2] = {{90, 75}, {-110, -125}, {76, 75}, {125, 125}, {-90, -75}, {101, 75}};
  for (const auto& c : cases) {
    CBall* b = FreeBall(15360, 20000, c[0]);
    b->Step();
    EXPECT_EQ(b->GetAngle(), c[1]) << c[0];
  }
}

TEST_F(Ball, ReleasedFromThePaddleByItsOffset) {
  const int cases[][2] = {{0, -67}, {32, 0}, {64, 67}, {42, 20}};
  for (const auto& c : cases) {
    CBall b(c[0], 1, game->manager.get());
    EXPECT_EQ(b.GetY(), CPaddle::kTop - 1 - 448) << "on the paddle";
    EXPECT_EQ(b.GetX(), game->Paddle()->XAtOffset(c[0]));
    b.SetStuck(0);
    EXPECT_EQ(b.GetAngle(), c[1]) << c[0];
  }
}

TEST_F(Ball, MovesByHandComputedSteps) {
  // Straight up at 12800: (64 x 12800 x 48) >> 16 = 600 units a tick.
  CBall* up = FreeBall(15360, 20000, 0);
  EXPECT_EQ(up->Step(), 0);
  EXPECT_EQ(up->GetX(), 15360);
  EXPECT_EQ(up->GetY(), 19400);
  // Angle 50: sx = cy = 45, so (45 x 12800 x 48) >> 16 = 421 each way.
  CBall* diagonal = FreeBall(15360, 20000, 50);
  EXPECT_EQ(diagonal->Step(), 0);
  EXPECT_EQ(diagonal->GetX(), 15360 + 421);
  EXPECT_EQ(diagonal->GetY(), 20000 - 421);
}

TEST_F(Ball, BouncesOffTheLeftWall) {
  // Up-left at x 500: at sub-step 6 it is at x 448 (448 >> 3 = 56 = radius
  // >> 3) and touches; it goes back to x 500, turns to 50 and moves the
  // remaining 42 of its budget at speed 12840: (45 x 12840 x 42) >> 16 = 370.
  CBall* b = FreeBall(500, 20000, -50);
  b->Step();
  EXPECT_EQ(b->GetAngle(), 50);
  EXPECT_EQ(b->GetSpeed(), 12840);
  EXPECT_EQ(b->GetX(), 870);
  EXPECT_EQ(b->GetY(), 19630);
  const std::vector<uint32_t> played = Played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_TRUE(played[0] == 65606 || played[0] == 65607);
}

TEST_F(Ball, BouncesOffThePaddleByWhereItLands) {
  // Straight down onto the middle of the paddle (offset 32): touching at
  // sub-step 12 (y 35570), back to 35495, up again for the remaining 36:
  // (64 x 12840 x 36) >> 16 = 451.
  CBall* b = FreeBall(15360, 35420, -201);
  EXPECT_EQ(b->Step(), CBall::kTouchedPaddle);
  EXPECT_EQ(b->GetAngle(), 0);
  EXPECT_EQ(b->GetPaddleOffset(), 32);
  EXPECT_EQ(b->GetY(), 35495 - 451);
}

TEST_F(Ball, BelowThePaddlesLineItFallsOut) {
  // Down-right at the flattest angle (125: 69 and 28 units a sub-step) past
  // the left end circle (centre 14400, 38528): the first touch is at
  // sub-step 42, (11423, 38531), below the line of the end circles.
  CBall* b = FreeBall(10940, 38335, 125);
  EXPECT_EQ(b->Step(), CBall::kTouchedPaddle);
  EXPECT_EQ(b->GetAngle(), -201);
  EXPECT_GE(b->GetY(), 41088 + 448);
  EXPECT_EQ(b->IsLost(), 0);
  b->Step();
  EXPECT_EQ(b->IsLost(), 1);
}

// The line through the centres of the paddle's end circles: a ball that
// first meets the paddle on that line or below it goes on down and is lost;
// one unit above, it bounces off. Straight down at speed 13654 the ball moves
// (64 x 13654 x 48) >> 16 = 640 units a tick, 80 a sub-step; beside the left
// end circle (radius 2560, the ball's 448) it first touches at the fourth
// sub-step, 240 below where it starts (the third is 81 or more away).
TEST_F(Ball, ThePaddlesBounceEndsOnTheLineOfItsEndCircles) {
  const int line = CPaddle::kTop + CPaddle::kEndRadius;
  const int centre = game->Paddle()->RectLeft();
  struct Case {
    int dx;     // from the end circle's centre, to the left
    int touch;  // the y of the first touch
    int angle;  // after the step
  };
  const Case cases[] = {
      {3007, line - 1, CPaddle::BounceAngle(0)},  // bounces off the paddle's left end
      {3008, line, -201},                         // on the line: goes on down
      {3007, line + 1, -201},
  };
  for (const Case& c : cases) {
    CBall* b = FreeBall(centre - c.dx, c.touch - 240, -201);
    b->SetSpeed(13654);
    EXPECT_EQ(b->Step(), CBall::kTouchedPaddle) << c.touch - line;
    EXPECT_EQ(b->GetAngle(), c.angle) << c.touch - line;
  }
}

TEST_F(Ball, BreaksABrickFromBelowAndTurnsDown) {
  // Brick (8, 10) spans y 10240..11264. The ball at y 12012 moving up
  // touches at sub-step 24 (y 11712), goes back to 11787 and turns down for
  // the remaining 24: (64 x 12840 x 24) >> 16 rounds down to -301.
  UseLevel(Level({"", "", "", "", "", "", "", "", "", "", "        B"}));
  CBall* b = FreeBall(16320, 12012, 0);
  EXPECT_EQ(b->Step(), CBall::kHitBrick);
  EXPECT_EQ(game->Field()->GetBrick(8, 10), nullptr);
  EXPECT_EQ(b->GetAngle(), -201);
  EXPECT_EQ(b->GetY(), 11787 + 301);
  EXPECT_EQ(game->state.GetScore(), 2) << "a ball breaking a brick on level 1";
  EXPECT_EQ(Played(), std::vector<uint32_t>{65601});
}

// Each face of a lone brick, met head-on by a ball coming towards it: the
// brick breaks and the ball is mirrored by the face (a top or bottom face
// turns it by half a circle, a side face mirrors its angle). Brick (8, 10)
// spans x 15360..17280 and y 10240..11264; the ball's radius is 448.
TEST_F(Ball, EveryFaceOfABrickStopsABallComingAtIt) {
  struct Case {
    const char* face;
    int x, y, angle;
    int turned;
  };
  const Case cases[] = {
      {"top, falling onto it", 16320, 10240 - 448 - 300, -201, 0},
      {"bottom, rising into it", 16320, 11264 + 448 + 300, 0, -201},
      {"left, moving right", 15360 - 448 - 200, 10752, 75, -75},
      {"right, moving left", 17280 + 448 + 200, 10752, -75, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    UseLevel(Level({"", "", "", "", "", "", "", "", "", "", "        B"}));
    CBall* b = FreeBall(c.x, c.y, c.angle);
    EXPECT_EQ(b->Step() & CBall::kHitBrick, CBall::kHitBrick);
    EXPECT_EQ(game->Field()->GetBrick(8, 10), nullptr);
    EXPECT_EQ(b->GetAngle(), c.turned);
  }
}

TEST_F(Ball, CornerHitsSendItBack) {
  // Up-right at 45 degrees straight at the bottom-left corner of a lone
  // brick: it comes back the way it came.
  UseLevel(Level({"", "", "", "", "", "", "", "", "", "", "        G"}));
  const int cx = 8 * 1920, cy = 11 * 1024;
  CBall* b = FreeBall(cx - 1200, cy + 1200, 50);
  for (int tick = 0; tick < 10 && game->Field()->GetBrick(8, 10) != nullptr; ++tick) b->Step();
  EXPECT_EQ(game->Field()->GetBrick(8, 10), nullptr);
  EXPECT_NEAR(b->GetAngle(), -151, 3);
}

TEST_F(Ball, AnItemLeavesABrokenBrickTheBallsWay) {
  UseLevel(Level({"", "", "", "", "", "", "", "", "", "", "        B"}));
  game->Field()->GetCell(8, 10)->m_nItemID = 3;
  CBall* b = FreeBall(16320, 12012, 0);
  EXPECT_EQ(b->Step(), CBall::kHitBrick | CBall::kReleasedItem);
  ASSERT_EQ(game->manager->ItemCount(), 1);
  const CBonusItem* item = game->manager->GetItem(0);
  EXPECT_EQ(item->GetId(), 3);
  EXPECT_EQ(item->GetX(), 8 * 1920 + 960);
  EXPECT_EQ(item->GetVx(), 0);
  EXPECT_EQ(item->GetVy(), -(12840 * 64 >> 12)) << "the ball's direction before the bounce";
}

TEST_F(Ball, SeventyIndestructibleHitsLightEveryBall) {
  UseLevel(Level({"", "", "", "", "", "", "", "", "", "", "        #"}));
  CBall* b = FreeBall(16320, 12012, 0);
  CBall* other = FreeBall(5000, 20000, 0);
  b->SetIndestructibleHits(69);
  b->Step();
  EXPECT_EQ(game->manager->GetBallKind()->Fire(), 1);
  EXPECT_EQ(b->GetIndestructibleHits(), 0);
  EXPECT_NE(game->Field()->GetBrick(8, 10), nullptr);
  other->Step();
  EXPECT_NE(other->FireSparks(), nullptr) << "the kind is shared";
  // A fire ball destroys even the indestructible brick.
  b->SetPosition(16320, 12012);
  b->SetAngle(0);
  b->Step();
  EXPECT_EQ(game->Field()->GetBrick(8, 10), nullptr);
}

TEST(LoopDetector, FiresOnTheFifthReturnToASpot) {
  CLoopDetector d;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.Add(1000 + (i % 2) * 2, 500, 75), 0) << i;
  EXPECT_EQ(d.Add(1001, 501, 75), 1);
  EXPECT_EQ(d.Count(), 0);
  // Three units apart, or another angle, is another spot.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(d.Add(1000 + (i % 2) * 3, 500, 75 + (i % 3 == 0 ? 1 : 0)), 0) << i;
  // It keeps the last 200 entries.
  CLoopDetector full;
  for (int i = 0; i < 450; ++i) EXPECT_EQ(full.Add(i * 10, 0, 0), 0);
  EXPECT_EQ(full.Count(), 199);
}

TEST_F(Ball, OnOneSpotTheBrickBreaksInTheEleventhTick) {
  UseLevel(Level({"", "", "", "", "#"}));
  CBall* b = FreeBall(1000, 10000, 0);
  for (int tick = 1; tick <= 10; ++tick) {
    b->SameSpot(true, 0, 4);
    ASSERT_NE(game->Field()->GetBrick(0, 4), nullptr) << tick;
  }
  b->SameSpot(true, 0, 4);
  EXPECT_EQ(game->Field()->GetBrick(0, 4), nullptr);
  // Moving 32 units or a step without a brick starts over.
  UseLevel(Level({"", "", "", "", "#"}));
  b = FreeBall(1000, 10000, 0);
  for (int tick = 1; tick <= 20; ++tick) {
    b->SetPosition(1000 + (tick == 6 ? 32 : 0), 10000);
    b->SameSpot(tick != 15, 0, 4);
  }
  EXPECT_NE(game->Field()->GetBrick(0, 4), nullptr);
}

TEST_F(Ball, WithoutItsSpriteItIsLost) {
  CBall* b = FreeBall(15360, 20000, 0);
  game->manager->GetBallKind()->SetSize(7);  // an unknown size draws the normal ball
  CImageSurface s(480, 640);
  b->Draw(s);
  EXPECT_EQ(b->IsLost(), 0);
  CGameSprites empty;
  CLevel level(&empty, &game->state.Types());
  ASSERT_EQ(level.LoadLevel(1), 1);
  ASSERT_EQ(game->manager->StartLevel(&level, &game->state), 1);
  game->manager->SetSurface(&s);
  b = FreeBall(15360, 20000, 0);
  b->Draw(s);
  EXPECT_EQ(b->IsLost(), 1);
  game->manager->Clear();
}

}  // namespace
