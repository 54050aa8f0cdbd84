// The bubble game's built package: the store, the layout and every puzzle
// level load into a field, and a frame draws.
#include <string>

#include <gtest/gtest.h>

#include "bubble_fixture.h"
#include "framework/core/res_pack.h"
#include "framework/gfx/image_surface.h"
#include "platform/system/text.h"

using namespace bubbletest;

namespace {

void LoadDescription(uint32_t id) {
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(g_ResPackList.ReadItem(id, &block, &size)) << id;
  ASSERT_GE(GuiStore().LoadFromMemory(block, static_cast<int>(size), u"mem"), 0) << id;
}

class BubbleData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string pak = std::string(ZEPH_BINARY_DIR) + "/data/orbello_gui.pak";
    ASSERT_GE(g_ResPackList.AddPack(plat::Utf8ToUtf16(pak).c_str()), 0) << pak << ": build zeph_data";
  }
  void SetUp() override {
    GuiStore().RemoveAll();
    LoadDescription(1200001);
    LoadDescription(1200002);
  }
  void TearDown() override { GuiStore().RemoveAll(); }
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
