// CBubble, the particle effect and the score wheel.
#include <set>

#include <gtest/gtest.h>

#include "framework/gfx/image_surface.h"
#include "minigames/bubble/bubble.h"
#include "minigames/bubble/particle_effect.h"
#include "minigames/bubble/score_wheel.h"
#include "bubble_fixture.h"

using namespace bubbletest;

// The box spans x 100..400 and y 0..300 and the bubble is 32 square, so after a bounce its
// position lies in 100..368 across and 0..268 down.
TEST(Bubble, BouncesOffTheSidesAndTheBottomOnlyWhenItCannotFall) {
  const plat::Rect box{100, 0, 400, 300};
  CBubble b = MakeBubble(1, 0);
  // 105 - 10 = 95 would cross the left edge, so the bubble is set on 100 and dx turns to +10.
  b.SetPosition(105, 50);
  b.SetVelocity(-10, 0);
  b.Move(box);
  EXPECT_EQ(b.GetX(), 100);
  EXPECT_EQ(b.GetDX(), 10);
  // 360 + 10 = 370 would put its right side at 402, so x is pulled back to 368, dx turns to -10
  // and the rect follows the position.
  b.SetPosition(360, 50);
  b.SetVelocity(10, 0);
  b.Move(box);
  EXPECT_EQ(b.GetX(), 400 - kCell);
  EXPECT_EQ(b.GetDX(), -10);
  EXPECT_EQ(b.GetRect().left, 400 - kCell);

  // Without m_bBubCantFall the bottom is open: y 280 is kept although 280 + 32 passes 300, and dy
  // stays 20.
  b.SetPosition(200, 260);
  b.SetVelocity(0, 20);
  b.Move(box);
  EXPECT_EQ(b.GetY(), 280);  // passes the bottom
  EXPECT_EQ(b.GetDY(), 20);
  // With the flag set, the same move is clamped to 300 - 32 = 268 and dy is reversed.
  b.m_bBubCantFall = true;
  b.SetPosition(200, 260);
  b.Move(box);
  EXPECT_EQ(b.GetY(), 300 - kCell);
  EXPECT_EQ(b.GetDY(), -20);
}

TEST(Bubble, ContactScaledAndUnscaled) {
  struct Case {
    int dx, dy;
    bool scaled, unscaled;
  } cases[] = {{24, 0, true, true}, {25, 0, false, true}, {0, 24, true, true}, {0, 25, false, true},
               {32, 0, false, true}, {33, 0, false, false}, {22, 22, false, true}, {23, 23, false, false}};
  // The bubbles are equal, so dx, dy between their corners is their centre distance. Scaled
  // contact holds at 24 but not at 25 along an axis, and unscaled contact at 32 but not at 33. The
  // pair (22, 22), about 31.1 apart, touches unscaled, while (23, 23), about 32.5 apart, does not,
  // which fits a straight-line distance.
  for (const Case& c : cases) {
    CBubble a = MakeBubble(1, 0), m = MakeBubble(1, 0);
    a.SetPosition(100, 100);
    m.SetPosition(100 + c.dx, 100 + c.dy);
    EXPECT_EQ(a.CollidesWith(m, true), c.scaled) << c.dx << "," << c.dy;
    EXPECT_EQ(a.CollidesWith(m, false), c.unscaled) << c.dx << "," << c.dy;
  }
}

TEST(Bubble, DyingShowsItsFramesThenIsGone) {
  CImageSurface target(480, 640);
  CBubble b = MakeBubble(1, 0);
  MakeFrames(b.Sprite(CBubble::kDead), 3);
  MakeFrames(b.Mask(CBubble::kDead), 3);
  b.Sprite(CBubble::kDead).SetAnimation(1, 1, 1, 0, 0);
  b.Mask(CBubble::kDead).SetAnimation(1, 1, 1, 1, 0);
  // State 4 shows the dead visual. The loop stops after 10 draws, so an animation that never ends
  // fails the test instead of hanging it.
  b.SetState(4);
  std::set<int> shown;
  int draws = 0;
  while (b.GetState() == 4 && draws < 10) {
    shown.insert(b.Sprite(CBubble::kDead).GetCurrentFrame());
    b.Draw(&target);
    ++draws;
  }
  // After its three frames the bubble moves itself to state 5 and rewinds the dead sprite to frame
  // 0.
  EXPECT_EQ(b.GetState(), 5);
  EXPECT_EQ(shown, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(b.Sprite(CBubble::kDead).GetCurrentFrame(), 0);
  b.Draw(&target);  // gone: nothing changes
  EXPECT_EQ(b.GetState(), 5);
  b.Draw(nullptr);
}

TEST(Bubble, CopyKeepsFlagsAndSharesFrames) {
  CBubble a = MakeBubble(3, 0);
  a.ShowFlash();
  a.ShowStars();
  a.m_bBubHitUpWall = true;
  CBubble b = a;
  EXPECT_TRUE(b.IsFlashing());
  EXPECT_TRUE(b.IsStarring());
  EXPECT_TRUE(b.m_bBubHitUpWall);
  EXPECT_EQ(b.GetIndex(), 3);
  // The frame pointers are equal, so the copy refers to the same frame data instead of building
  // its own.
  EXPECT_EQ(b.Sprite(CBubble::kOnField).GetFrames(), a.Sprite(CBubble::kOnField).GetFrames());
}

TEST(Bubble, SaveLoadKeepsEveryKeyAndMendsAState) {
  CInoFile doc;
  const int d = doc.NewDocument(0);
  CInoSection* s = doc.GetSection(doc.AddSection(d, "b", 256));
  // Type 3, a fractional position and speed, and the stars and cant-fall flags all go through one
  // section; these values are exact in binary, so they are compared directly.
  CBubble a = MakeBubble(4, 3);
  a.SetPosition(12.25, -3.5);
  a.SetVelocity(1.5, -2.75);
  a.ShowStars();
  a.m_bBubCantFall = true;
  a.Save(*s);
  CBubble b;
  b.Load(*s);
  EXPECT_EQ(b.GetX(), 12.25);
  EXPECT_EQ(b.GetDY(), -2.75);
  EXPECT_EQ(b.GetIndex(), 4);
  EXPECT_EQ(b.GetType(), 3);
  EXPECT_TRUE(b.IsStarring());
  EXPECT_FALSE(b.IsFlashing());
  EXPECT_TRUE(b.m_bBubCantFall);
  EXPECT_EQ(b.GetRect().right, a.GetRect().right);
  // A saved state outside the known range, whether 7, -1 or 99999, is turned into 5 on Load, so
  // the bubble counts as gone.
  for (const char* bad : {"7", "-1", "99999"}) {
    CInoSection* damaged = doc.GetSection(doc.AddSection(d, bad, 256));
    a.Save(*damaged);
    damaged->DeleteKey("m_curBubState");
    damaged->SetValue("m_curBubState", bad);
    b.Load(*damaged);
    EXPECT_EQ(b.GetState(), 5) << bad;
  }
}

TEST(Bubble, PrototypeChecksItsSection) {
  GuiSections gui;
  gui.Section("st5", {{"res_type", "bubble"}, {"bub_state", "5"}, {"BubOnField", "x"}})
      .Section("ty4", {{"res_type", "Bubble"}, {"bub_type", "4"}, {"BubOnField", "x"}})
      .Section("other", {{"res_type", "brick"}, {"BubOnField", "x"}})
      .Section("nofield", {{"res_type", "BUBBLE"}})
      .Section("noimage", {{"res_type", "bubble"}, {"BubOnField", "missing"}});
  // res_type is matched without regard to case: "BUBBLE" gets past that check and fails only for
  // lacking BubOnField, the one case that returns Z_E_INVALIDARG. A bub_state of 5, a bub_type of
  // 4, another res_type, an image that cannot be found and an absent section all give ZE_FAIL.
  CBubble b;
  EXPECT_EQ(b.LoadPrototype("st5"), ZE_FAIL);
  EXPECT_EQ(b.LoadPrototype("ty4"), ZE_FAIL);
  EXPECT_EQ(b.LoadPrototype("other"), ZE_FAIL);
  EXPECT_EQ(b.LoadPrototype("nofield"), Z_E_INVALIDARG);
  EXPECT_EQ(b.LoadPrototype("noimage"), ZE_FAIL);
  EXPECT_EQ(b.LoadPrototype("absent"), ZE_FAIL);
}

namespace {

// Builds a drop over a water line at y 100 that may move between x 0 and 480; callers set its
// start and speed.
CParticleEffect Drop(int x, int y, double dx, double dy) {
  CParticleEffect p;
  p.SetSizes(4, 4, 8, 2);
  p.SetMotion(0, 0, 0.5, 0, 3, 0);
  p.SetWaterLine(100);
  p.SetLimits(0, 480);
  p.SetPosition(x, y);
  p.SetVelocity(dx, dy);
  return p;
}

}  // namespace

TEST(Particle, BecomesAWaveAtTheWaterLineAndEndsOutsideTheWater) {
  // Starting at y 90 and moving 6 down, the first tick leaves its bottom on the line at 100. The
  // second tick makes it a wave lying at the line and moving 3 across.
  CParticleEffect p = Drop(10, 90, 0, 6);
  p.Tick();
  EXPECT_EQ(p.Current().bottom, 100);
  EXPECT_TRUE(p.HasReachedWater());
  p.Tick();
  EXPECT_EQ(p.GetPhase(), CParticleEffect::kWave);
  EXPECT_EQ(p.Current().left, 10);
  EXPECT_EQ(p.Current().top, 100);
  EXPECT_EQ(p.GetDX(), 3);
  int ticks = 0;
  while (p.GetPhase() != CParticleEffect::kFinished && ticks++ < 1000) p.Tick();
  EXPECT_EQ(p.GetPhase(), CParticleEffect::kFinished);

  // A drop starting at x 10, left of a lower limit of 20, ends on its first tick.
  CParticleEffect left = Drop(10, 20, 0, 1);
  left.SetLimits(20, 480);
  left.Tick();
  EXPECT_EQ(left.GetPhase(), CParticleEffect::kFinished);
}

TEST(Particle, BouncesOffTheTopOfItsBox) {
  CParticleEffect p = Drop(50, -95, 0, -10);
  p.Tick();
  EXPECT_EQ(p.Current().top, -99);  // -100 rounded: add 0.5, toward zero
  EXPECT_EQ(p.GetDY(), 10);
}

TEST(ScoreWheel, RollsAndCarries) {
  CScoreWheel w;
  w.SetStripHeight(200);
  w.SetCoefficients(1, 1, 2);
  // With nonzero coefficients the wheels roll over several Draw calls. The 1000-frame cap only
  // stops a wheel that never settles.
  w.AddScore(15);
  EXPECT_FALSE(w.IsIdle());
  int frames = 0;
  while (!w.IsIdle() && frames++ < 1000) w.Draw(nullptr);
  EXPECT_TRUE(w.IsIdle());
  int shown = 0;
  for (int i = 0; i < CScoreWheel::kWheels; ++i) shown = shown * 10 + w.Digit(i);
  EXPECT_EQ(shown, 15);
  // A strip 200 high gives each of the ten digits 20 pixels, so the tens wheel resting on 1
  // targets 20.
  EXPECT_EQ(w.GetWheel(3).target, 20);  // one carry
  EXPECT_EQ(w.GetScore(), 15);
}

TEST(ScoreWheel, SetScoreShowsAtOnceAndZeroCoefficientsNeverRoll) {
  CScoreWheel w;
  w.SetStripHeight(200);
  // SetScore moves the wheels straight to their digits, so nothing is left to roll: 12345 leaves
  // digit i + 1 on wheel i, with wheel 0 holding the highest digit.
  w.SetScore(12345);
  EXPECT_TRUE(w.IsIdle());
  for (int i = 0; i < CScoreWheel::kWheels; ++i) EXPECT_EQ(w.Digit(i), i + 1);

  // Without SetCoefficients the wheels stay at position 0 however often they are drawn, while the
  // score itself is still counted.
  CScoreWheel still;
  still.SetStripHeight(200);
  still.AddScore(15);
  for (int i = 0; i < 100; ++i) still.Draw(nullptr);
  EXPECT_EQ(still.GetWheel(4).pos, 0);
  EXPECT_EQ(still.GetScore(), 15);

  CScoreWheel empty;  // no strip: no division by its height
  empty.AddScore(7);
  empty.SetScore(99);
  empty.Draw(nullptr);
  EXPECT_EQ(empty.GetScore(), 99);
}

TEST(ScoreWheel, SaveLoad) {
  CInoFile doc;
  const int d = doc.NewDocument(0);
  CInoSection* s = doc.GetSection(doc.AddSection(d, "wheel_box", 1024));
  CScoreWheel w;
  w.SetStripHeight(200);
  w.SetScore(4321);
  w.Save(*s);
  CScoreWheel back;
  back.SetStripHeight(200);
  back.Load(*s);
  EXPECT_EQ(back.GetScore(), 4321);
  for (int i = 0; i < CScoreWheel::kWheels; ++i) EXPECT_EQ(back.Digit(i), w.Digit(i));
  EXPECT_TRUE(back.IsIdle());
}
