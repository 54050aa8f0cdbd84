// The shipped buildings live their whole life from their data, ticked by
// the world as the game ticks them: placed, built, working and earning,
// worn by decay, repaired, saved and restored, destroyed and removed. The
// island, the gravity tower and the terrain types load and keep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "framework/core/data_seed.h"
#include "framework/core/ino_file.h"
#include "framework/core/package_loader.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/gfx/image_surface.h"
#include "island/core/building.h"
#include "suite/game_services.h"
#include "island/core/island_world.h"
#include "island/core/item_state.h"
#include "platform/kit/blit.h"
#include "drawn_pixels.h"
#include "temp_home.h"

namespace {

// State ids the shipped buildings' events use.
enum { kPlace = 1, kConstruction = 2, kWorking = 10, kWorn = 11, kLights = 12, kScaffold = 20 };

class BuildingLife : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZEPH_DATA_DIR", ZEPH_BINARY_DIR "/data", 1);
    ASSERT_EQ(SeedDataRegistry().result, Z_OK);
    LoadRegisteredPackages(kIslandMainKey);
    world_ = std::make_unique<CIslandWorld>();
    ASSERT_NE(Gold(), nullptr);
  }
  void TearDown() override {
    world_.reset();
    g_ResPackList.RemoveAll();
    ResetAllStores();
    unsetenv("ZEPH_DATA_DIR");
  }

  CResource* Gold() { return world_->GetResources().FindByName("gold"); }

  // Ticks the world until `done` holds; false after `limit` ticks.
  bool TickUntil(const std::function<bool()>& done, int limit, bool decay = false) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      if (decay) world_->m_nDieSpeedTimer = 0;
      world_->Tick();
    }
    return done();
  }

  void Ticks(int n, bool decay) {
    TickUntil([] { return false; }, n, decay);
  }

  static bool Shown(const CBuilding* b, int id) {
    for (const CItemState* s : b->GetStates())
      if (s->state_id == id && (s->flags & CItemState::kShown)) return true;
    return false;
  }

  // The building drawn on a black screen, its ground at the island's.
  static void DrawOn(CImageSurface& target, CBuilding* b) {
    plat::FillRect(target, nullptr, 0);
    b->m_bDrawn = 0;
    b->Draw(&target, 0, 248, 0, nullptr);
  }

  static int DrawnPixels(CBuilding* b) { return island_test::DrawnPixels(b); }

  CBuilding* Placed(CInoFile& store, const char* type, int orientation) {
    auto* b = new CBuilding;
    EXPECT_EQ(b->LoadType(store.FindSection(type)), 0) << type;
    EXPECT_EQ(b->SetPlaceState(orientation), 0) << type;
    EXPECT_EQ(world_->BeginPlacement(b), 0);
    EXPECT_EQ(world_->TestPlacement(b), 0) << type;
    EXPECT_GT(DrawnPixels(b), 0) << type << ": the preview shows";
    EXPECT_EQ(b->LoadOrientation(orientation), 0) << type;
    EXPECT_EQ(world_->PlaceItem(b), 0) << type;
    world_->OnItemBuilt(b);
    return b;
  }

  std::unique_ptr<CIslandWorld> world_;
  island_test::TempHome home_;
};

struct LifeCase {
  const char* type;
  bool earns;
  bool lights;
  bool water;
};

class ShippedBuilding : public BuildingLife, public ::testing::WithParamInterface<LifeCase> {};

TEST_P(ShippedBuilding, LivesItsWholeLifeInBothOrientations) {
  const LifeCase& c = GetParam();
  for (int orientation : {1, 2}) {
    SCOPED_TRACE(std::string(c.type) + " orientation " + std::to_string(orientation));
    CBuilding* b = Placed(BuildingsStore(), c.type, orientation);
    int rotations[4];
    ASSERT_EQ(b->GetRotateTypes(rotations), 0);
    EXPECT_EQ(rotations[1], 2);
    const CItemResourceList& costs = *b->GetResourceList();
    ASSERT_EQ(costs.GetSize(), 4);
    for (const ZItemResource* cost : costs) EXPECT_NE(cost->id, 0u) << cost->name;

    // Built: the construction plays through, then the working look.
    ASSERT_TRUE(TickUntil([&] { return Shown(b, kConstruction); }, 5));
    EXPECT_FALSE(Shown(b, kPlace));
    ASSERT_TRUE(TickUntil([&] { return b->CurItemState == kStateWorking; }, 600));
    EXPECT_TRUE(Shown(b, kWorking));
    EXPECT_GT(DrawnPixels(b), 200);
    EXPECT_EQ(b->IsWaterOn(), c.water ? 1 : 0);
    if (c.water) {
      // A tap on the pool (beside the house, at the end the orientation puts it) hits.
      b->m_bHitTested = 0;
      EXPECT_EQ(b->HitTest(orientation == 1 ? 57 : 12, 16), 0);
      b->m_bHitTested = 0;
      EXPECT_NE(b->HitTest(orientation == 1 ? 12 : 57, -30), 0);
      // The pool shows its water with the sky in it, and its waves.
      CImageSurface target(480, 640);
      DrawOn(target, b);
      const int x = b->m_Rect.left + (orientation == 1 ? 57 : 12), y = 248 + b->m_Rect.top + 16;
      EXPECT_NE(target.GetPixel(x, y), 0);
    }

    // Working: gold comes in at the building's own pace.
    if (c.earns) {
      const uint32_t before = Gold()->count;
      ASSERT_TRUE(TickUntil([&] { return Gold()->count > before; }, 400));
      EXPECT_TRUE(b->IsFloatingTextOn());
    }
    // Night: the windows light up, and go out in the morning.
    EXPECT_EQ(b->HasNightLights(), c.lights ? 1 : 0);
    b->SetNightLight(1);
    EXPECT_EQ(Shown(b, kLights), c.lights);
    b->SetNightLight(0);
    EXPECT_FALSE(Shown(b, kLights));

    // Worn by decay: the damaged look.
    ASSERT_TRUE(TickUntil([&] { return b->m_dEnergy < 50; }, 200, true));
    world_->Tick();
    EXPECT_TRUE(Shown(b, kWorn));
    EXPECT_FALSE(Shown(b, kWorking));

    // Repaired: scaffolding, then working at full energy again.
    b->StartRepair(100);
    ASSERT_TRUE(TickUntil([&] { return Shown(b, kScaffold); }, 5));
    ASSERT_TRUE(TickUntil([&] { return b->CurItemState == kStateWorking; }, 300));
    EXPECT_DOUBLE_EQ(b->m_dEnergy, 100);
    EXPECT_TRUE(Shown(b, kWorking));
    EXPECT_FALSE(Shown(b, kScaffold));

    // Saved and restored: the same cell, working, its energy.
    b->m_dEnergy = 70;  // as if worn a little
    CInoFile settings;
    settings.NewDocument(0);
    CInoSection* saved = settings.GetSection(settings.AddSection(0, "1_item", 2048));
    ASSERT_EQ(b->Save(saved), 0);
    const ZCell cell = b->left_map_xy;
    ASSERT_EQ(world_->DestroyItem(b), 0);
    b = new CBuilding;
    ASSERT_EQ(b->LoadType(BuildingsStore().FindSection(saved->FindValue("name"))), 0);
    ASSERT_EQ(b->Load(saved), 0);
    EXPECT_EQ(b->left_map_xy, cell);
    EXPECT_EQ(b->GetOrientation(), orientation);
    EXPECT_EQ(b->CurItemState, kStateWorking);
    EXPECT_LE(b->m_dEnergy, 70);
    EXPECT_GT(b->m_dEnergy, 60);
    EXPECT_TRUE(Shown(b, kWorking));

    // Destroyed: the collapse plays, then the world removes it.
    b->StartDestroy();
    ASSERT_TRUE(TickUntil([&] { return world_->ContainsItem(b) == 0; }, 300));
    EXPECT_EQ(world_->GetCell(cell.column, cell.row)->item, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Data, ShippedBuilding,
                         ::testing::Values(LifeCase{"house_1", false, true, false},
                                           LifeCase{"smithy_1", true, true, false},
                                           LifeCase{"bathhouse_1", true, true, true},
                                           LifeCase{"windmill_1", true, true, false}),
                         [](const ::testing::TestParamInfo<LifeCase>& info) { return std::string(info.param.type); });

TEST_F(BuildingLife, TheIslandAndTheTowerStandAndTheTowerGrowsWithItsRepairs) {
  auto* island = new CBuilding;
  ASSERT_EQ(island->LoadType(BuildingsStore().FindSection("island_1")), 0);
  ASSERT_EQ(island->LoadOrientation(1), 0);
  ASSERT_EQ(world_->PlaceItem(island), 0);
  auto* tower = new CBuilding;
  ASSERT_EQ(tower->LoadType(BuildingsStore().FindSection("gravity_tower")), 0);
  tower->m_Rect.top += 2 * world_->GetCellHeight();
  tower->m_Rect.bottom += 2 * world_->GetCellHeight();
  ASSERT_EQ(tower->LoadOrientation(1), 0);
  ASSERT_EQ(world_->PlaceItem(tower), 0);
  world_->SetFixedItems(island, tower);
  EXPECT_EQ(island->interaction_level, 1u);
  EXPECT_EQ(tower->interaction_level, 1u);
  // Years of decay take nothing from them.
  Ticks(40, true);
  EXPECT_EQ(world_->ContainsItem(island), 1);
  EXPECT_EQ(world_->ContainsItem(tower), 1);
  EXPECT_EQ(tower->CurItemState, kStateWorking);
  EXPECT_EQ(world_->GetTowerLevel(), 0);
  EXPECT_TRUE(Shown(tower, 10));
  // A repair to the next step raises the level and the tower's look.
  tower->StartRepair(25);
  ASSERT_TRUE(TickUntil([&] { return tower->CurItemState == kStateWorking; }, 300));
  EXPECT_EQ(world_->GetTowerLevel(), 2);
  EXPECT_TRUE(Shown(tower, 11));
  EXPECT_GT(DrawnPixels(tower), 200);
}

TEST_F(BuildingLife, TerrainTypesLoadFromTheTerrainStoreAndKeep) {
  for (const char* type : {"tree_1", "rock_1"}) {
    CBuilding* t = Placed(TerrainStore(), type, 1);
    EXPECT_EQ(t->m_nKind, std::string(type) == "tree_1" ? kItemTerrain : kItemTerrain2);
    ASSERT_TRUE(TickUntil([&] { return t->CurItemState == kStateWorking; }, 10)) << type;
    Ticks(20, true);
    EXPECT_DOUBLE_EQ(t->m_dEnergy, 100) << type;
    EXPECT_GT(DrawnPixels(t), 20) << type;
  }
}

}  // namespace
