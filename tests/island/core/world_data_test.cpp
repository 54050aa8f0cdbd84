// The world built on the shipped data: the island's ground and its goods.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/core/data_seed.h"
#include "framework/core/package_loader.h"
#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "island/core/island_world.h"
#include "temp_home.h"

namespace {

// Seeds the data registry from the build's data folder and loads the packages registered under
// kIslandMainKey. It then checks a world built on them: its ground and colour, that each good's
// two sprites and the score font resolve to loaded packs, and that the landscape's build-window
// sound is nonzero.
TEST(WorldData, ShippedPackagesGiveTheGroundTheGoodsAndTheScoreFont) {
  island_test::TempHome home;
  // The last argument 1 overwrites any value already set; the variable is unset at the end so it
  // does not reach later tests.
  setenv("ZEPH_DATA_DIR", ZEPH_BINARY_DIR "/data", 1);
  ASSERT_EQ(SeedDataRegistry().result, Z_OK);
  CResPackList packs;
  LoadRegisteredPackages(kIslandMainKey, packs);
  {
    // The braces end the world before ResetAllStores empties the stores.
    CIslandWorld world;
    EXPECT_EQ(world.GetCellWidth(), 10);
    EXPECT_EQ(world.GetCellHeight(), 9);
    EXPECT_EQ(world.GetCantPlaceColor(), ZRGB(255, 100, 100));
    CResourceTable& goods = world.GetResources();
    for (const char* name : {"gold", "wood", "brick", "water"}) {
      const CResource* r = goods.FindByName(name);
      ASSERT_NE(r, nullptr) << name;
      EXPECT_NE(r->sprite, 0u) << name;
      EXPECT_NE(packs.FindPack(r->sprite), nullptr) << name;
      EXPECT_NE(packs.FindPack(r->sprite_a), nullptr) << name;
    }
    const CInoSection* font = GuiStore().FindSection("add_scores_font");
    ASSERT_NE(font, nullptr);
    EXPECT_NE(packs.FindPack(font->GetUInt("text_font", 0)), nullptr);
    EXPECT_NE(LandscapeStore().FindSection("main_land_1")->GetUInt("show_build_rep_wnd_sound", 0), 0u);
  }
  ResetAllStores();
  unsetenv("ZEPH_DATA_DIR");
}

}  // namespace
