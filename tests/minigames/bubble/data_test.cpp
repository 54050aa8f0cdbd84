// The bubble game's built package: the store, the layout and every puzzle
// level load into a field, and a frame draws.
#include <string>

#include <gtest/gtest.h>

#include "bubble_fixture.h"
#include "framework/core/res_pack.h"
#include "framework/gfx/image_surface.h"
#include "minigames/bubble/bubble_gun.h"
#include "platform/system/text.h"

using namespace bubbletest;

namespace {

class BubbleData : public ::testing::Test {
 protected:
  void SetUp() override { LoadGameTexts(); }
  void TearDown() override {
    GuiStore().RemoveAll();
    SoundStore().RemoveAll();
  }
};

}  // namespace

TEST_F(BubbleData, StoreAndLayoutMakeAField) {
  CBubbleField f;
  ASSERT_EQ(f.Create(0, 0, 480, 560, 5, 10, nullptr), Z_OK);
  EXPECT_EQ(f.GetStoreSize(), 19);
  EXPECT_EQ(f.GetP(), 9);
  EXPECT_EQ(f.GetB(), 17);
  EXPECT_EQ(f.GetM(), 18);
  EXPECT_EQ(f.ColourCount(), 8);
  for (int i = 1; i < f.GetStoreSize(); ++i) {
    EXPECT_EQ(f.Prototype(i).GetIndex(), i);
    EXPECT_GT(f.Prototype(i).Mask(CBubble::kOnField).GetFrameCount(), 0) << i;
  }
  EXPECT_EQ(f.Prototype(1).Sprite(CBubble::kDead).GetFrameCount(), 6);
  EXPECT_EQ(f.GetCellW(), 32);
  EXPECT_EQ(f.GetFieldRect().left, 72);
  EXPECT_EQ(f.RopeRect().top, 500);
  EXPECT_EQ(f.FoliageRect().bottom, f.GetFieldRect().top + 32);
  EXPECT_GT(f.ParticleTemplate().GetFrameCount(), 0);
  for (int i = 0; i < 4; ++i) f.AddRow();
  f.SetWaterRect(plat::Rect{0, 560, 480, 640});
  CImageSurface frame(480, 640);
  CBubble shot = f.Prototype(2);
  shot.SetPosition(200, 480);
  shot.SetVelocity(1, -8);
  int ticks = 0;
  while (f.StepShot(&shot) == 0 && ticks++ < 300) f.Draw(&frame);
  EXPECT_LT(ticks, 300);
  for (int i = 0; i < 100; ++i) {
    f.Tick();
    f.Draw(&frame);
    f.DrawParticles(&frame);
  }
}

TEST_F(BubbleData, EveryPuzzleLevelLoads) {
  for (const char* set : {"easy_puzzle", "medium_puzzle", "hard_puzzle"}) {
    int levels = 0;
    while (GuiStore().FindSection((std::string(set) + "_" + std::to_string(levels)).c_str()) != nullptr) {
      const std::string name = std::string(set) + "_" + std::to_string(levels);
      CBubbleField f;
      ASSERT_EQ(f.LoadPuzzle(name.c_str(), 0, 0, 480, 560, nullptr), Z_OK) << name;
      int occupied = 0;
      for (int r = f.GetFirstRow(); r < f.GetRows(); ++r)
        for (int c = 0; c < f.GetCols(); ++c) occupied += f.Cell(c, r).IsOccupied() ? 1 : 0;
      EXPECT_EQ(f.m_nTotalBubbleCount, occupied) << name;
      EXPECT_TRUE(f.Cell(0, 0).m_bBubHitUpWall) << name;
      EXPECT_EQ(f.DropUnconnected(), 0) << name;  // every bubble hangs
      EXPECT_FALSE(f.IsLost()) << name;
      EXPECT_NE(GuiStore().FindSection((name + "_bubble_gun").c_str()), nullptr) << name;
      EXPECT_NE(GuiStore().FindSection((name + "_bubble_gun_ammo").c_str()), nullptr) << name;
      ++levels;
    }
    EXPECT_GE(levels, 10) << set;
  }
}

// The board of the shipped data: every visual loads, the layout keys the gun
// divides by are given, and a frame with the turned crossbow, the ammo and
// the aim trace draws.
TEST_F(BubbleData, GunLayoutLoadsAndTheBoardDraws) {
  CBubbleField f;
  ASSERT_EQ(f.Create(0, 0, 480, 560, 5, 10, nullptr), Z_OK);
  for (int i = 0; i < 3; ++i) f.AddRow();
  CBubbleGun gun;
  ASSERT_EQ(gun.Init(&f, 30, 3, 5, 5, 5), Z_OK);
  ASSERT_EQ(gun.LoadLayout(), Z_OK);
  const CBubbleGun::Settings& s = gun.Config();
  EXPECT_NE(s.bubYSpeed, 0);
  EXPECT_NE(s.botX, s.topX);
  EXPECT_NE(s.bubblesEnd, s.bubblesStart);
  EXPECT_NE(s.pegDownEnd, s.pegDownStart);
  EXPECT_NE(s.firstDX, 0);
  EXPECT_GT(s.crossbowH, 0);
  // The crossbow's centre lies below the rope, its tip above the water.
  EXPECT_GT(s.gunCenterY - s.crossbowH / 2, f.RopeRect().top);
  EXPECT_LT(s.gunCenterY, gun.Water().rect.top);
  // Its frames cover the firing and loading ranges.
  EXPECT_GT(s.loadLast, s.loadFirst);
  EXPECT_GT(s.fireLast, s.fireFirst);
  gun.Reload(true);
  f.SetGun(&gun);
  gun.AddTraceShots(1);
  CImageSurface frame(480, 640);
  for (int i = 0; i < 40; ++i) {
    gun.Tick();
    EXPECT_EQ(gun.Draw(&frame), Z_OK);
  }
  EXPECT_EQ(gun.GetState(), CBubbleGun::kReady);
  // The score wheel's strip holds the ten digits.
  EXPECT_EQ(gun.Wheel().GetWheel(4).window.Height() * 10, 280);
}

// Every classic difficulty gives enough bombs and multicolours for the ammo
// shown plus the loaded one, and shot intervals that divide.
TEST_F(BubbleData, DifficultiesAreConsistent) {
  for (const char* name : {"easy_lvl", "medium_lvl", "hard_lvl"}) {
    const CInoSection* s = GuiStore().FindSection(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_GE(s->GetInt("m_nMaxAmmoBomb", 0) + s->GetInt("m_nMaxAmmoMulticolors", 0),
              s->GetInt("m_nShowNextAmmo", 0) + 1)
        << name;
    EXPECT_GE(s->GetInt("m_nShootsToFieldDown", 0), 1) << name;
    EXPECT_GE(s->GetInt("m_nShootsToNewRow", 0), 1) << name;
  }
  ASSERT_NE(SoundStore().FindSection("crossbow_sound"), nullptr);
  EXPECT_NE(GuiStore().FindSection("mainwnd_menu_btn"), nullptr);
}
