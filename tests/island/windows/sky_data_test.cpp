// The shipped scenery: the landscape package's sky, cloud sea and island
// picture load and draw at every quality, and the stars come out at night.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/app/sound_object.h"
#include "framework/core/data_seed.h"
#include "framework/core/package_loader.h"
#include "framework/core/stores.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/windows/sky.h"
#include "platform/kit/image_io.h"
#include "platform/system/temp_home.h"

namespace {

// Shared setup for every test below: SetUp seeds the data registry and loads the registered
// packages, and TearDown removes the packages, resets the stores, drops the variable and puts both
// game clock times back to zero.
class SkyData : public ::testing::Test {
 protected:
  void SetUp() override {
    // The final 1 makes setenv overwrite any value already in the environment, so the build's data
    // folder is always the one used.
    setenv("ZEPH_DATA_DIR", ZEPH_BINARY_DIR "/data", 1);
    ASSERT_EQ(SeedDataRegistry().result, Z_OK);
    LoadRegisteredPackages(kIslandMainKey);
  }
  void TearDown() override {
    g_ResPackList.RemoveAll();
    ResetAllStores();
    unsetenv("ZEPH_DATA_DIR");
    g_GameClock.SetGameTime(0);
    g_GameClock.SetDisplayedTime(0);
  }
  // Pixels of a rectangle that differ from black.
  static int Lit(const plat::Surface& s, const plat::Rect& r) {
    int n = 0;
    // The rectangle is half-open: top and left are included, bottom and right are not, so a
    // rectangle of 0 0 480 640 visits exactly 480 × 640 = 307200 pixels.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += s.GetPixel(x, y) != 0;
    return n;
  }
  testutil::TempHome home_;
};

TEST_F(SkyData, TheSkyLoadsAndFillsItsRectangleAtEveryQuality) {
  // SCOPED_TRACE tags any failure inside the loop with the numeric quality being tried.
  for (const uint32_t quality : {kSkyDirect, kSkyPrerendered, kSkyAveraged}) {
    SCOPED_TRACE(quality);
    CSky sky;
    ASSERT_TRUE(sky.SetSection(LandscapeStore().FindSection("main_sky_1")));
    // A result of 1 means the quality was taken; a value with no quality bit returns 0 instead.
    ASSERT_EQ(sky.SetQuality(quality, true), 1);
    ASSERT_TRUE(sky.IsLoaded());
    const plat::Rect& r = sky.GetSkyRect();
    EXPECT_EQ(r.left, 0);  // the still and averaged pictures assume it
    EXPECT_EQ(r.top, 0);
    // The prerendered quality keeps neither planes nor star fields, so the counts are only checked
    // for the other two.
    if (quality != kSkyPrerendered) {
      ASSERT_EQ(sky.GetPlaneCount(), 2);
      EXPECT_EQ(sky.GetStarFieldCount(), 2);
      int islands = 0, levels = 0;
      // Counts are summed over the planes, so the data may split the four islands and two levels
      // between the two planes in any way.
      for (int i = 0; i < sky.GetPlaneCount(); ++i) {
        islands += sky.GetPlane(i)->GetIslandCount();
        levels += sky.GetPlane(i)->GetLevelCount();
      }
      EXPECT_EQ(islands, 4);
      EXPECT_EQ(levels, 2);
    }
    plat::Surface target(480, 640);
    // Several Update and Draw rounds, so the full-coverage check below must hold after the sky has
    // moved and not only on its first frame.
    for (int frame = 0; frame < 3; ++frame) {
      sky.Update();
      ASSERT_EQ(sky.Draw(target, nullptr), 0);
    }
    // Any unpainted pixel in the sky rectangle lowers the count below width × height.
    EXPECT_EQ(Lit(target, r), r.Width() * r.Height());
  }
}

TEST_F(SkyData, TheIslandItsBorderTheCloudSeaAndTheMusicAreThere) {
  CBackdrop backdrop;
  CInoSection* land = LandscapeStore().FindSection("main_land_1");
  ASSERT_NE(land, nullptr);
  ASSERT_EQ(backdrop.Load(land), 0);
  // Loading the backdrop sets the game music to the section's game_music value (0 when absent),
  // and that id must name a registered package.
  EXPECT_EQ(g_GameMusic.GetMusicId(), land->GetUInt("game_music", 0));
  EXPECT_NE(g_ResPackList.FindPack(g_GameMusic.GetMusicId()), nullptr);
  // The island's picture reaches the bottom; the border hides its top edge.
  EXPECT_EQ(backdrop.GetBackRect().bottom, 640);
  EXPECT_LT(backdrop.GetBorderRect().top, backdrop.GetBackRect().top);
  EXPECT_GT(backdrop.GetBorderRect().bottom, backdrop.GetBackRect().top);
  CSky sky;
  sky.SetSection(LandscapeStore().FindSection("main_sky_1"));
  ASSERT_EQ(sky.SetQuality(kSkyDirect, true), 1);
  CScrollingImage bottom;
  ASSERT_EQ(bottom.Load(LandscapeStore().FindSection("main_sky_1_bottom")), 0);
  EXPECT_TRUE(bottom.HasTwoImages());
  plat::Surface target(480, 640);
  sky.Draw(target, nullptr);
  // Drawn in this order, the backdrop covers the sky below the border and the bottom image comes
  // last; together they must leave no black pixel.
  backdrop.Draw(target);
  bottom.Draw(target);
  EXPECT_EQ(Lit(target, plat::Rect{0, 0, 480, 640}), 480 * 640);
  // The sky shows above the border, the meadow on the ground.
  const uint32_t sky565 = target.GetPixel(240, 5), meadow = target.GetPixel(240, 380);
  EXPECT_GT(sky565 & 0x1F, (sky565 >> 11) & 0x1F);   // blue sky
  // Green has six bits and blue five, so blue is doubled to compare them on one scale; green 40
  // against blue 15 passes, since 40 > 30.
  EXPECT_GT((meadow >> 5) & 0x3F, (meadow & 0x1F) * 2);  // green meadow
  backdrop.Release();
}

TEST_F(SkyData, StarsComeOutDuringTheNight) {
  CSky sky;
  sky.SetSection(LandscapeStore().FindSection("main_sky_1"));
  ASSERT_EQ(sky.SetQuality(kSkyAveraged, true), 1);
  const uint32_t night = CGameClock::SetHourOfDay(kGameDay, 23);
  g_GameClock.SetGameTime(night);
  g_GameClock.SetDisplayedTime(night);
  plat::Surface target(480, 640), light(480, 640);
  auto stars = [&] {
    // Cleared before each draw so the count reflects only the latest frame's stars.
    light.Fill(0);
    sky.Draw(target, &light);
    return Lit(light, plat::Rect{0, 0, 480, 640});
  };
  sky.Update();
  const int early = stars();
  // At 31 ticks per night second this is 45 more seconds of night, so stars that appear later have
  // had time to come out.
  for (int t = 0; t < 31 * 45; ++t) sky.Update();
  const int late = stars();
  EXPECT_GT(late, early);
  EXPECT_GT(late, 200);  // dozens of stars, a few pixels each
  // On failure the light surface is saved as a PNG in the build folder so the stars can be
  // inspected.
  if (::testing::Test::HasFailure()) plat::SavePng(light, ZEPH_BINARY_DIR "/sky_stars_failed.png");
}

}  // namespace
