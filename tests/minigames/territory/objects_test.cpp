// Game objects on a loaded field: the base's description values, speed
// effects, collision tests and directions; the enemy types' movement and
// collision rules; the prizes' effects.
#include "territory_fixture.h"

#include <cmath>

#include "minigames/territory/enemies.h"
#include "minigames/territory/prize.h"

namespace territory_test {
namespace {

// Object sections of these tests (ids 0xAxx).
const char* kSections = R"(
[[enemy]]
ID=0xA01
type=100000
rect=-4 -4 8 8
aprox_figure=20000
aprox_figure_param=0 0 4 0 0 0 0 0
speed_rand=2 5
move_on=7
[[enemy]]
ID=0xA02
type=100000
rect=-4 -4 8 8
aprox_figure=20001
aprox_figure_param=-5 -5 10 10 0 0 0 0
[[enemy]]
ID=0xA03
type=100000
aprox_figure=20000
[[enemy]]
ID=0xA04
type=100000
rect=-4 -4 8 8
aprox_figure=12345
[[enemy]]
ID=0xA05
type=100000
rect=-12 -12 24 24
aprox_figure=20000
aprox_figure_param=0 0 10 0 0 0 0 0
speed_rand=3 3
move_on=2
process_cur_state=yes
collide=yes
frames_borders_count=1
b_frame_1=8 11 0 8 8 0 11 -8 8 -11 0 -8 -8 0 -11 8 -8
[[enemy]]
ID=0xA13
type=100000
rect=-12 -12 24 24
aprox_figure=20000
aprox_figure_param=0 0 10 0 0 0 0 0
speed_rand=3 3
alow_grad_arr=4 45 135 225 315
[[enemy]]
ID=0xA06
type=300000
rect=-10 -10 20 20
aprox_figure=20000
aprox_figure_param=0 0 10 0 0 0 0 0
speed_rand=1 1
move_on=2
collide=yes
play_param=0 1 1 2
[[enemy]]
ID=0xA07
type=400000
rect=-20 -10 40 20
aprox_figure=20001
aprox_figure_param=-20 -10 40 20 0 0 0 0
speed_rand=2 2
move_on=2
b_pnt1=1 -21 0
b_pnt2=1 21 0
coll_rect=-20 -10 20 10
[[enemy]]
ID=0xA08
type=500000
rect=-24 -24 48 48
aprox_figure=20000
aprox_figure_param=0 0 5 0 0 0 0 0
image=1000182
image_a=1000183
[[enemy]]
ID=0xA09
type=200000
rect=-20 -20 40 40
aprox_figure=20001
aprox_figure_param=-5 -5 10 10 0 0 0 0
speed_rand=0 0
play_param=0 1 1 0
image=1000180
image_a=1000181
frames_borders_count=3
b_frame_1=-5 -5 5 5
b_frame_2=-6 -6 6 6
b_frame_3=-15 -15 15 15
[[enemy]]
ID=0xA10
type=600000
rect=-12 -12 24 24
aprox_figure=20000
aprox_figure_param=0 0 11 0 0 0 0 0
speed_rand=0 0
move_on=3
prize_type=3
prize_param=5 8 0 0
[[enemy]]
ID=0xA11
type=600000
rect=-12 -12 24 24
aprox_figure=20000
aprox_figure_param=0 0 11 0 0 0 0 0
speed_rand=0 0
move_on=3
prize_type=4
prize_param=50 10 0 0
ico_param=0 5 0 4
ico_image=1000214
[[enemy]]
ID=0xA12
type=600000
rect=-12 -12 24 24
aprox_figure=20000
aprox_figure_param=0 0 11 0 0 0 0 0
speed_rand=0 0
move_on=3
prize_type=2
prize_param=4 0 0 0
ico_param=1 4 0 3
ico_image=1000212
ico_rect=8 56 32 32
)";

// Loads levels with the extra 0xAxx sections of kSections, so the ids resolve. Make hands the new
// object to a unique_ptr, so objects made here belong to the test and not to the field unless the
// test adds them to the field's list itself.
class ObjectsTest : public TerritoryTest {
 protected:
  // Forwards the level body and its enemy count to LoadLevel together with kSections; by default
  // it is the cutter-only level.
  CGameField& Load(const std::string& body = kCutterOnly, int enemies = 1) {
    return LoadLevel(body, enemies, 90, kSections);
  }
  // Yields null whenever CreateObject refuses the section, as for a missing rect or an unknown
  // figure; field_ must already be loaded.
  std::unique_ptr<CGameObject> Make(uint32_t id, int x, int y) {
    return std::unique_ptr<CGameObject>(field_->CreateObject(id, x, y));
  }
};

TEST_F(ObjectsTest, DescriptionValuesAndTheirDefaults) {
  Load();
  // Twenty draws: speed_rand=2 5 must give whole-pixel speeds from 2 to 5 in 8.8 fixed point (256
  // per pixel), and the out-of-range move_on 7 must come out as 2.
  for (int i = 0; i < 20; ++i) {
    auto o = Make(0xA01, 100, 100);
    ASSERT_TRUE(o);
    EXPECT_GE(o->m_nSpeed, 2 * 256);
    EXPECT_LE(o->m_nSpeed, 5 * 256);
    EXPECT_EQ(o->m_nSpeed % 256, 0);
    EXPECT_EQ(o->m_nMoveOn, 2u);  // 7 is taken as 2
  }
  // 0xA02 has no speed_rand, so the expected 3 x 256 = 768 is the default speed; its box edge 5
  // follows from aprox_figure_param -5 -5 10 10, as -5 + 10.
  auto o = Make(0xA02, 100, 100);
  EXPECT_EQ(o->m_nSpeed, 3 * 256);
  EXPECT_EQ(o->m_nShape, kShapeBox);
  EXPECT_EQ(o->m_box.right, 5);
  EXPECT_EQ(o->m_death[2], 15);
  EXPECT_EQ(o->m_nTestFill, 1u);
  EXPECT_EQ(Make(0xA03, 100, 100), nullptr);  // no rect
  EXPECT_EQ(Make(0xA04, 100, 100), nullptr);  // unknown figure
  // The random direction keeps the speed whatever the draws.
  for (uint32_t seed = 0; seed < 200; ++seed) {
    plat::SRand(seed);
    o->RandomizeDirection();
    double len = std::hypot(o->m_vel.x, o->m_vel.y);
    EXPECT_NEAR(len, o->m_nSpeed, 8.0) << seed;  // 8.8 rounding
  }
}

TEST_F(ObjectsTest, SpeedEffectsDoNotCompoundAndRestore) {
  Load();
  auto o = Make(0xA02, 100, 100);
  // 768 is 3 pixels per tick; factor 128 of 256 halves it to 384 for 2 seconds.
  o->m_vel = FixedVec{768, 0};
  o->ApplySpeedFactor(128, 2);
  // Applied again while the first effect is active, it must not halve the speed a second time.
  o->ApplySpeedFactor(128, 2);
  EXPECT_EQ(o->m_nSpeed, 384);
  EXPECT_EQ(o->m_vel.x, 384);
  // After 2 x rate ticks the effect still holds; one more tick restores speed and velocity to 768
  // and sets the timer to -1.
  for (int i = 0; i < 2 * kTerritoryTickRate; ++i) o->Tick(&field_->Mask(), 0);
  EXPECT_EQ(o->m_nSpeed, 384);
  o->Tick(&field_->Mask(), 0);  // n seconds last n x rate + 1 ticks
  EXPECT_EQ(o->m_nSpeed, 768);
  EXPECT_EQ(o->m_vel.x, 768);
  EXPECT_EQ(o->m_nSpeedTimer, -1);
}

TEST_F(ObjectsTest, CollisionTests) {
  Load();
  auto box = Make(0xA02, 100, 100);    // box -5..5
  auto circle = Make(0xA05, 100, 100); // radius 10
  int side = -1;
  // The circle's centre at 100,100 lies inside the box, which spans 95..105 on both axes.
  EXPECT_TRUE(CGameObject::CollideCircleBox(&side, circle.get(), box.get()));
  EXPECT_EQ(side, 0);  // a centre inside the box touches with side 0
  // The circle has radius 10. At 100,86 it is 9 above the box top at 95, so it touches with side
  // 1; at 100,116 it is 11 below the bottom at 105, so there is no touch, though side still
  // reports 2; at 85,85 the corner 95,95 is about 14.1 away, so side is 4 and there is no touch.
  struct Case {
    int x, y, side;
    bool touch;
  } cases[] = {{100, 86, 1, true}, {100, 114, 2, true}, {86, 100, 4, true}, {114, 100, 8, true},
               {85, 85, 4, false}, {100, 116, 2, false}};
  for (const Case& c : cases) {
    circle->SetPos(c.x, c.y);
    EXPECT_EQ(CGameObject::CollideCircleBox(&side, circle.get(), box.get()), c.touch) << c.x << "," << c.y;
    EXPECT_EQ(side, c.side) << c.x << "," << c.y;
  }
  // Two circles of radius 10 touch with their centres 19 apart but not at 20.
  auto other = Make(0xA05, 119, 100);
  circle->SetPos(100, 100);
  EXPECT_TRUE(CGameObject::CollideCircles(circle.get(), other.get()));
  other->SetPos(120, 100);
  EXPECT_FALSE(CGameObject::CollideCircles(circle.get(), other.get()));
  other->SetPos(110, 100);
  // Different move_on values keep overlapping circles from colliding.
  other->m_nMoveOn = 1;  // no shared terrain: never touch
  EXPECT_FALSE(CGameObject::CollideCircles(circle.get(), other.get()));
  // Boxes centred at 100 and 110 share the edge 105, which counts as a touch; at 111 a one-pixel
  // gap remains.
  auto box2 = Make(0xA02, 110, 100);  // edges touching count
  EXPECT_TRUE(CGameObject::CollideBoxes(&side, box.get(), box2.get()));
  box2->SetPos(111, 100);
  EXPECT_FALSE(CGameObject::CollideBoxes(&side, box.get(), box2.get()));
}

TEST_F(ObjectsTest, AllowedAnglesSnapTheVelocity) {
  Load();
  auto o = Make(0xA13, 200, 200);
  // 768,100 points just off the horizontal; snapping must give a diagonal with both components
  // positive and nearly equal.
  o->m_vel = FixedVec{768, 100};
  o->SnapToAllowedAngle();
  EXPECT_GT(o->m_vel.x, 0);
  EXPECT_GT(o->m_vel.y, 0);
  EXPECT_NEAR(o->m_vel.x, o->m_vel.y, 2);
}

TEST_F(ObjectsTest, BouncerLeavesAWoodEdgeBackwardsWithAJitter) {
  Load();
  // Moving right at 3 pixels per tick from 430, the radius-10 ball reaches the removed column
  // within ten steps. For every seed it must turn back, with the jitter keeping |vy| under 3 x
  // 0.71 x 256, about 545.
  auto o = Make(0xA05, 430, 270);  // the removed column is at x 444
  for (uint32_t seed = 1; seed < 30; ++seed) {
    plat::SRand(seed);
    o->SetPos(430, 270);
    o->m_pTarget = nullptr;
    o->m_vel = FixedVec{768, 0};
    for (int i = 0; i < 10 && o->m_vel.x > 0; ++i) o->Step(&field_->Mask());
    EXPECT_LT(o->m_vel.x, 0) << seed;
    EXPECT_LE(std::abs(o->m_vel.y), 3 * 0.71 * 256) << seed;
  }
}

TEST_F(ObjectsTest, BouncersExchangeNormalVelocitiesAndReflectOffChasers) {
  Load();
  // Centres 18 apart with radius 10 overlap; the head-on velocities along the normal are
  // exchanged.
  auto a = Make(0xA05, 200, 200), b = Make(0xA05, 218, 200);
  a->m_vel = FixedVec{768, 0};
  b->m_vel = FixedVec{-768, 0};
  EXPECT_TRUE(a->CanCollideWith(b.get(), kCollideRespond | kCollideAskOther));
  EXPECT_EQ(a->m_vel.x, -768);
  EXPECT_EQ(b->m_vel.x, 768);
  // A lasting contact responds once.
  EXPECT_TRUE(a->CanCollideWith(b.get(), kCollideRespond));
  EXPECT_EQ(a->m_vel.x, -768);

  // Against a chaser only the bouncer reflects; the chaser keeps its velocity.
  auto chaser = Make(0xA06, 218, 260);
  auto c = Make(0xA05, 200, 260);
  c->m_vel = FixedVec{768, 0};
  FixedVec before = chaser->m_vel;
  EXPECT_TRUE(c->CanCollideWith(chaser.get(), kCollideRespond | kCollideAskOther));
  EXPECT_LT(c->m_vel.x, 0);
  EXPECT_EQ(chaser->m_vel.x, before.x);
  EXPECT_EQ(chaser->m_vel.y, before.y);
}

TEST_F(ObjectsTest, BouncerOnTheTopOfABoxGoesUpOnce) {
  Load();
  auto box = Make(0xA09, 200, 200);  // an obstacle with the box -5..5
  // The ball at 188 has radius 10 and sits 7 above the box top at 195, so it touches from above
  // and its downward 500 is negated.
  auto ball = Make(0xA05, 200, 188);
  ball->m_vel = FixedVec{100, 500};
  EXPECT_TRUE(ball->CanCollideWith(box.get(), kCollideRespond | kCollideAskOther));
  EXPECT_EQ(ball->m_vel.y, -500);
  // The test forces vy back down while the contact lasts; the second call must not flip it again.
  ball->m_vel.y = 500;
  EXPECT_TRUE(ball->CanCollideWith(box.get(), kCollideRespond));
  EXPECT_EQ(ball->m_vel.y, 500);  // same contact: no second response
}

TEST_F(ObjectsTest, ShuttleTurnsOnItsSamplesAndDefaultsToHorizontal) {
  Load();
  auto s = Make(0xA07, 420, 270);
  auto* shuttle = static_cast<CTwoPointMover*>(s.get());
  // b_pnt1 and b_pnt2 sample at x -21 and +21, and the shuttle starts horizontal with vy 0.
  EXPECT_TRUE(shuttle->m_bHorizontal);
  EXPECT_EQ(s->m_vel.y, 0);
  s->m_vel = FixedVec{512, 0};
  // Moving right at 2 pixels per tick from 420, the point 21 ahead meets the removed column within
  // ten steps, and vx reverses exactly to -512.
  for (int i = 0; i < 10 && s->m_vel.x > 0; ++i) s->Step(&field_->Mask());
  EXPECT_EQ(s->m_vel.x, -512);
}

TEST_F(ObjectsTest, ChaserHeadsForTheCutterAndTurnsItsPartsStepByStep) {
  CGameField& f = Load();
  auto o = Make(0xA06, 100, 100);
  auto* chaser = static_cast<CMultiPartObject*>(o.get());
  CCutter* cutter = f.GetCutter();
  struct Heading {
    int cutterX, cutterY, direction;
  } headings[] = {{110, 105, 2}, {105, 105, 3}};
  for (const Heading& h : headings) {
    cutter->SetPos(h.cutterX, h.cutterY);
    chaser->SetPos(100, 100);
    chaser->Step(&f.Mask());
    EXPECT_EQ(chaser->m_nDirection, h.direction) << h.cutterX << "," << h.cutterY;
  }
  EXPECT_EQ(chaser->m_vel.x, 256);
  EXPECT_EQ(chaser->m_vel.y, 256);
  // Part 0 turns toward 3 one step every play_param[3] + 1 ticks.
  chaser->m_nPart = 0;
  chaser->m_nTurnCounter = 0;
  std::vector<int> parts;
  for (int i = 0; i < 9; ++i) {
    chaser->Tick(&f.Mask(), kTickAnimate);
    parts.push_back(chaser->m_nPart);
  }
  EXPECT_EQ(parts, (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
  // From part 3, each turn goes the shorter way: up to 6, back down to 0.
  struct Turn {
    int direction, part;
  } turns[] = {{6, 4}, {0, 3}};
  for (const Turn& t : turns) {
    chaser->m_nDirection = t.direction;
    chaser->m_nTurnCounter = 0;
    chaser->Tick(&f.Mask(), kTickAnimate);
    EXPECT_EQ(chaser->m_nPart, t.part) << t.direction;
  }
}

TEST_F(ObjectsTest, StaticImageLeavesASlowingDiscAndGoes) {
  // Only the cutter remains afterwards, and the slowing rows bracket the object's y of 50.
  CGameField& f = Load(std::string(kCutterOnly) + "en_2_ID=0xA08\nen_2_xy=100 50\n", 2);
  EXPECT_EQ(f.GetObjectCount(), 1);
  EXPECT_EQ(RowsWithBit(f.Mask(), MASK_SLOW), std::make_pair(46, 54));
}

TEST_F(ObjectsTest, AnimatedObstacleCollidesWithItsFramesBox) {
  Load();
  auto o = Make(0xA09, 200, 200);
  // The ball's radius is 10 and it sits 22 from the centre, so its edge reaches 12: inside frame
  // 3's box of 15, outside frame 1's box of 5.
  auto ball = Make(0xA05, 200, 178);  // 22 above: touches only the large box
  int side = 0;
  auto* anim = static_cast<CAnimatedObject*>(o.get());
  while (anim->m_image.GetCurrentFrame() != 2) o->Tick(&field_->Mask(), kTickAnimate);
  EXPECT_TRUE(CGameObject::CollideCircleBox(&side, ball.get(), o.get()));
  while (anim->m_image.GetCurrentFrame() != 0) o->Tick(&field_->Mask(), kTickAnimate);
  EXPECT_FALSE(CGameObject::CollideCircleBox(&side, ball.get(), o.get()));
  // Releasing and reloading the images keeps the animation where it was.
  o->Tick(&field_->Mask(), kTickAnimate);
  int frame = anim->m_image.GetCurrentFrame();
  o->ReleaseImages(0);
  o->LoadImages(0);
  EXPECT_EQ(anim->m_image.GetCurrentFrame(), frame);
}

TEST_F(ObjectsTest, PrizesGiveTheirEffectOnceAndOnlyToTheCutter) {
  CGameField& f = Load();
  CCutter* cutter = f.GetCutter();
  // Lives: a prize of the test objects gives two.
  auto lives = Make(0x903, 100, 100);
  int before = f.m_nLives;
  // Kill on a prize returns ZE_FAIL and adds two lives; a second Kill while it fades adds nothing.
  EXPECT_EQ(lives->Kill(kKillByCutter), ZE_FAIL);  // harmless to the cutter
  EXPECT_EQ(f.m_nLives, before + 2);
  EXPECT_EQ(lives->Kill(kKillByCutter), ZE_FAIL);  // fading: nothing more
  EXPECT_EQ(f.m_nLives, before + 2);
  // Cutter speed: 5 pixels per tick for 8 seconds.
  auto speed = Make(0xA10, 100, 100);
  speed->Kill(kKillByCutter);
  EXPECT_EQ(cutter->m_nSpeed, 1280);
  EXPECT_EQ(cutter->m_nSpeedTimer, 8 * kTerritoryTickRate);
  // Others' speed: factor 128 for 10 seconds; no icon when ico_param is 0.
  auto ball = Make(0xA05, 200, 200);
  // The ball must be in the field's list for the slowing prize to reach it; its 768 becomes 384.
  f.AddObject(ball.get());
  auto slow = Make(0xA11, 100, 100);
  slow->Kill(kKillByCutter);
  EXPECT_EQ(ball->m_nSpeed, 384);
  EXPECT_TRUE(f.m_effects.empty());
  // God mode with its icon, which lives as long as the god mode.
  auto god = Make(0xA12, 100, 100);
  god->Kill(kKillByCutter);
  EXPECT_TRUE(cutter->InGodMode());
  ASSERT_EQ(f.m_effects.size(), 1u);
  EXPECT_EQ(f.m_effects[0]->lifetime, 4 * kTerritoryTickRate);
  // Enemies pass through prizes.
  EXPECT_FALSE(ball->CanCollideWith(god.get(), kCollideRespond));
  EXPECT_TRUE(god->AcceptsCollision(cutter));
  // Taken out of the field's list before its unique_ptr deletes it, so the field keeps no pointer
  // to a freed object.
  f.m_objects.RemoveAt(f.m_objects.Find(ball.get()));
}

TEST_F(ObjectsTest, UntakenPrizeFadesAfterItsTime) {
  Load();
  // The prize has no cutter to take it, so it must be removed a little over one second later: more
  // than rate ticks, fewer than rate + 30.
  auto p = Make(0x903, 100, 100);  // self_death_timer 1
  int ticks = 0;
  while (!p->IsRemoved() && ticks < 200) {
    p->Tick(&field_->Mask(), 7);
    ++ticks;
  }
  EXPECT_GT(ticks, kTerritoryTickRate);
  EXPECT_LT(ticks, kTerritoryTickRate + 30);
}

}  // namespace
}  // namespace territory_test
