// The gun: aiming, stylus, firing and loading phases, ammo generation,
// puzzle ammo and the saved sections.
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "bubble_fixture.h"
#include "minigames/bubble/bubble_gun.h"

using namespace bubbletest;

namespace {

class GunTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    CBubbleGun::Settings& s = gun2.Config();
    s.gunCenterX = 240;
    s.gunCenterY = 600;
    s.bubYSpeed = 4;
    s.crossbowH = 80;
    s.crossbowRect = plat::Rect{200, 560, 280, 640};
    s.topX = 20;
    s.topY = 620;
    s.botX = 180;
    s.botY = 630;
    s.pegRect = plat::Rect{180, 590, 190, 630};
    s.bubblesStart = 2;
    s.bubblesEnd = 12;
    s.pegDownStart = 1;
    s.pegDownEnd = 5;
    s.pegUpStart = 10;
    s.pegUpEnd = 14;
    s.firstDX = 6;
    s.fireSpeed = 2;
    s.fireFirst = 0;
    s.fireLast = 3;
    s.afterFirePause = 4;
    s.crossbowFrameSpeed = 2;
    s.loadLast = 3;
    field.SetGun(&gun2);
  }
  // Colours 1..4 on the field (row 1), so every colour qualifies.
  void FillColours(int colours = 4) {
    for (int c = 0; c < 10; ++c) Put(c, 1, 1 + c % colours);
  }
  int Count(const std::vector<int>& list, int k) {
    int n = 0;
    for (int v : list) n += v == k ? 1 : 0;
    return n;
  }

  CBubbleGun gun2;
};

}  // namespace

TEST_F(GunTest, AimPointAndShotVelocity) {
  int x = 0, y = 0;
  double dx = 0, dy = 0;
  gun2.AimPoint(&x, &y);
  EXPECT_EQ(x, 240);
  EXPECT_EQ(y, 560);
  gun2.ShotVelocity(&dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, -10);
  gun2.Rotate(8000);
  gun2.AimPoint(&x, &y);
  EXPECT_EQ(x, 240 + 39);
  EXPECT_EQ(y, 600 - 7);
  gun2.ShotVelocity(&dx, &dy);
  EXPECT_EQ(dx, 9);
  EXPECT_EQ(dy, -1);
  gun2.Rotate(500);
  EXPECT_EQ(gun2.GetAngle(), 8000);
  gun2.Rotate(-20000);
  EXPECT_EQ(gun2.GetAngle(), -8000);
  gun2.Config().bubYSpeed = 0;  // no division by zero
  gun2.ShotVelocity(&dx, &dy);
}

TEST_F(GunTest, StylusFiresOnlyAfterADragFromTheCrossbowWhenReady) {
  gun2.PenDown(10, 10);
  gun2.PenMove(30, 10);
  EXPECT_EQ(gun2.PenUp(), 0);
  EXPECT_EQ(gun2.GetAngle(), 0);
  gun2.PenDown(240, 600);
  gun2.PenMove(243, 600);
  EXPECT_EQ(gun2.GetAngle(), 300);
  EXPECT_EQ(gun2.PenUp(), CBubbleGun::kFireRequest);

  FillColours();
  ASSERT_EQ(gun2.Init(&field, 4, 3, 5, 5, 5), Z_OK);
  gun2.Reload(true);
  EXPECT_EQ(gun2.GetState(), CBubbleGun::kLoading);
  gun2.PenDown(240, 600);
  gun2.PenMove(241, 600);
  EXPECT_EQ(gun2.PenUp(), 0);  // loading: no fire
}

TEST_F(GunTest, FiringAndLoadingPhases) {
  FillColours();
  ASSERT_EQ(gun2.Init(&field, 4, 3, 0, 0, 0), Z_OK);
  gun2.Reload(true);
  // Loading lasts the longest timing: the peg going up ends at 14; the gun
  // bubble's roll from the peg (x 148) to 224 at 6 a tick takes 12.
  EXPECT_EQ(gun2.GetPhaseLength(), 14);
  int ticks = 0;
  while (gun2.GetState() != CBubbleGun::kReady && ticks++ < 100) gun2.Tick();
  EXPECT_EQ(ticks, 14);
  EXPECT_EQ(gun2.GunBubble().GetRect().left, 240 - 16);
  ASSERT_EQ(gun2.Queue().size(), 3u);
  EXPECT_EQ(gun2.Queue()[0].GetRect().left, 180 - 32);  // held by the peg
  EXPECT_EQ(gun2.Queue()[0].GetDX(), 0);
  gun2.Rotate(1000);
  const CBubble shot = gun2.Fire();
  EXPECT_EQ(gun2.GetState(), CBubbleGun::kFiring);
  EXPECT_GT(shot.GetDX(), 0);
  gun2.Rotate(1000);
  EXPECT_EQ(gun2.GetAngle(), 1000);  // ignored while firing
  for (int i = 0; i < 10 && gun2.GetState() == CBubbleGun::kFiring; ++i) gun2.Tick();
  EXPECT_EQ(gun2.GetState(), CBubbleGun::kLoading);
}

TEST_F(GunTest, FirstAmmoOfAClassicGameIsSpecialOnly) {
  ASSERT_EQ(gun2.Init(&field, 4, 3, 5, 5, 5), Z_OK);
  ASSERT_EQ(gun2.AmmoList().size(), 4u);
  std::set<int> kinds(gun2.AmmoList().begin(), gun2.AmmoList().end());
  for (int k : kinds) EXPECT_TRUE(k == field.GetB() || k == field.GetM()) << k;
  EXPECT_EQ(gun2.Queue().size(), 3u);
}

TEST_F(GunTest, SpecialAmmoRules) {
  FillColours(2);  // colours 1 and 2 only
  ASSERT_EQ(gun2.Init(&field, 4, 3, 50, 50, 5), Z_OK);
  gun2.Reload(true);
  // Pointers count from the first list on, the one the game starts with.
  int pointers = Count(gun2.AmmoList(), 5) + Count(gun2.AmmoList(), 6);
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(gun2.GenerateAmmo(50, 50, 5, false), Z_OK);
    const auto& list = gun2.AmmoList();
    for (int k : list) {
      EXPECT_TRUE(k == 1 || k == 2 || k == 5 || k == 6 || k == field.GetB() || k == field.GetM()) << k;
      if (k == 5 || k == 6) ++pointers;
    }
    // Never a second bomb or multicolour while one is queued or loaded.
    std::vector<int> held{gun2.GunBubble().GetIndex()};
    for (const CBubble& b : gun2.Queue()) held.push_back(b.GetIndex());
    for (int special : {field.GetB(), field.GetM()}) {
      if (Count(held, special) > 0) {
        EXPECT_EQ(Count(list, special), 0);
      }
    }
  }
  EXPECT_EQ(pointers, 5);  // the sixth is refused
}

TEST_F(GunTest, UnsatisfiableSettingsStillEnd) {
  // Empty field, no special ammo allowed: the draws are bounded.
  ASSERT_EQ(gun2.Init(&field, 4, 6, 0, 0, 0), Z_OK);
  EXPECT_EQ(gun2.AmmoList().size(), 7u);
  for (int k : gun2.AmmoList()) EXPECT_TRUE(k >= 1 && k <= 4) << k;
  // A field of bombs and dying bubbles only.
  Put(0, 1, 9);
  field.Cell(0, 1).SetState(0);
  EXPECT_EQ(gun2.GenerateAmmo(0, 0, 0, false), Z_OK);
}

TEST_F(GunTest, PuzzleAmmoInOrderThenRandomColours) {
  FillColours(3);
  GuiSections gui;
  gui.Section("lvl_bubble_gun", {{"m_nRandBubblesCount", "9"}, {"m_nShowRandBubble", "3"}, {"m_nCurRandBubble", "0"}});
  std::initializer_list<std::pair<const char*, std::string>> ammo = {
      {"ammo_idx0", "1"}, {"ammo_idx1", "2"}, {"ammo_idx2", "3"}, {"ammo_idx3", "9"}, {"ammo_idx4", "10"},
      {"ammo_idx5", "1"}, {"ammo_idx6", "2"}, {"ammo_idx7", "3"}, {"ammo_idx8", "99"}, {"ammo_idx9", "2"}};
  gui.Section("lvl_bubble_gun_ammo", ammo);
  ASSERT_EQ(gun2.LoadPuzzleAmmo(&field, "lvl"), Z_OK);
  std::vector<int> handed;
  for (int i = 0; i < 14; ++i) {
    gun2.Reload(false);
    handed.push_back(gun2.GunBubble().GetIndex());
  }
  const std::vector<int> level{1, 2, 3, 9, 10, 1, 2, 3, 1, 2};  // 99 lies outside the store
  EXPECT_EQ(std::vector<int>(handed.begin(), handed.begin() + 10), level);
  for (size_t i = 10; i < handed.size(); ++i) EXPECT_TRUE(handed[i] >= 1 && handed[i] <= 3) << handed[i];
  EXPECT_EQ(gun2.GetPuzzleAmmoCount(), -1);
  CBubbleGun missing;
  EXPECT_EQ(missing.LoadPuzzleAmmo(&field, "absent"), ZE_FAIL);
}

TEST_F(GunTest, ClassicSaveLoadRestoresCrossbowAndQueue) {
  FillColours();
  ASSERT_EQ(gun2.Init(&field, 4, 3, 5, 5, 5), Z_OK);
  gun2.Reload(true);
  gun2.AddScore(120);
  for (int i = 0; i < 3; ++i) {
    gun2.Fire();
    while (gun2.GetState() != CBubbleGun::kReady) gun2.Tick();
  }
  std::vector<int> before{gun2.GunBubble().GetIndex()};
  for (const CBubble& b : gun2.Queue()) before.push_back(b.GetIndex());
  CInoFile doc;
  const int d = doc.NewDocument(0);
  gun2.Save(doc, d);
  EXPECT_EQ(doc.GetSection(0)->GetName(), std::string("bubble_gun"));
  EXPECT_EQ(doc.GetSection(1)->GetName(), std::string("bubble_gun_ammo"));
  EXPECT_EQ(doc.GetSection(2)->GetName(), std::string("wheel_box"));

  CBubbleGun back;
  back.Config() = gun2.Config();
  ASSERT_EQ(back.Load(&field, doc), Z_OK);
  back.Reload(false);
  std::vector<int> after{back.GunBubble().GetIndex()};
  for (const CBubble& b : back.Queue()) after.push_back(b.GetIndex());
  EXPECT_EQ(after, before);
  EXPECT_EQ(back.GetScore(), 120);

  // Damaged: an empty queue still loads the crossbow; a bad length fails.
  doc.FindSection("bubble_gun")->SetValue("m_nShowRandBubble", "0");
  CBubbleGun zero;
  ASSERT_EQ(zero.Load(&field, doc), Z_OK);
  zero.Reload(false);
  EXPECT_GE(zero.GunBubble().GetIndex(), 1);
}

TEST_F(GunTest, TraceFindsTheCellWithoutChangingTheField) {
  FillColours();
  for (int c = 0; c < 10; ++c) Put(c, 2, 1);
  field.UpdateLowestRow(true);
  ASSERT_EQ(gun2.Init(&field, 4, 3, 0, 0, 0), Z_OK);
  gun2.Reload(true);
  while (gun2.GetState() != CBubbleGun::kReady) gun2.Tick();
  const int rows = field.GetRows(), lowest = field.GetLowestBubY(), lowestRow = field.GetLowestRow();
  std::vector<plat::Rect> dots;
  const CBubbleCell cell = gun2.Trace(&dots);
  ASSERT_TRUE(cell.IsValid());
  EXPECT_EQ(cell.row, 3);
  EXPECT_FALSE(dots.empty());
  EXPECT_EQ(field.GetRows(), rows);
  EXPECT_EQ(field.GetLowestBubY(), lowest);
  EXPECT_EQ(field.GetLowestRow(), lowestRow);
  // The shot fired along the trace lands in the same cell.
  CBubble shot = gun2.Fire();
  shot.SetPosition(240 - 16, 600 - 16);
  CBubbleCell landed;
  for (int ticks = 0; ticks < 400 && !landed.IsValid(); ++ticks) landed = field.FlyShot(&shot, false);
  EXPECT_EQ(landed, cell);
  // Without anything to meet, the trace ends after its steps.
  CBubbleField empty;
  MakeField(empty, 10, 10);
  gun2.SetField(&empty);
  gun2.Rotate(-500);
  EXPECT_LE(gun2.Trace(&dots).row, 1);
}

// The crossbow is turned clockwise for positive angles about the gun centre
// into a cached square, rendered again only when the angle or the frame
// changes.
TEST_F(GunTest, CrossbowTurnsClockwiseAndIsRenderedOnlyOnChange) {
  CBubbleGun::Settings& s = gun2.Config();
  s.crossbowW = 8;
  s.crossbowH = 40;
  s.gunCenterX = 240;
  s.gunCenterY = 600;
  // A white bar whose upper half only is opaque: the half that points at
  // the aim.
  CBubbleGun::Visual& bow = gun2.Crossbow();
  MakeFrames(bow.sprite, 3, 8, 40);
  MakeFrames(bow.mask, 3, 8, 40);
  for (int f = 0; f < 3; ++f) {
    bow.sprite.GetFrameSurface(f)->Fill(0xFFFF);
    const plat::Rect top{0, 0, 8, 20};
    bow.mask.GetFrameSurface(f)->Fill(0xFFFF, &top);
  }
  CImageSurface frame(480, 640);
  auto lit = [&](int x, int y) { return frame.GetPixel(x, y) != 0; };

  ASSERT_EQ(gun2.Draw(&frame), Z_OK);
  EXPECT_TRUE(lit(240, 585));   // straight up
  EXPECT_FALSE(lit(240, 615));  // the lower half is transparent
  EXPECT_EQ(gun2.GetRenderCount(), 1);
  gun2.Draw(&frame);
  EXPECT_EQ(gun2.GetRenderCount(), 1);

  gun2.Rotate(8000);  // 80 degrees to the right
  frame.Fill(0);
  gun2.Draw(&frame);
  EXPECT_EQ(gun2.GetRenderCount(), 2);
  EXPECT_TRUE(lit(254, 598));
  EXPECT_FALSE(lit(226, 598));
  EXPECT_FALSE(lit(240, 585));

  gun2.Rotate(-16000);
  frame.Fill(0);
  gun2.Draw(&frame);
  EXPECT_TRUE(lit(226, 598));
  EXPECT_FALSE(lit(254, 598));

  // Firing shows the next frame: rendered again at the same angle.
  const int before = gun2.GetRenderCount();
  s.fireFirst = 1;
  gun2.Fire();
  gun2.Draw(&frame);
  EXPECT_EQ(gun2.GetRenderCount(), before + 1);
}

TEST_F(GunTest, DrawWithoutTargetOrCrossbow) {
  EXPECT_EQ(gun2.Draw(nullptr), Z_E_INVALIDARG);
  CImageSurface frame(480, 640);
  EXPECT_EQ(gun2.Draw(&frame), ZE_FAIL);  // no crossbow frames: the rest still draws
}
