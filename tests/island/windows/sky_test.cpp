// The sky and the backdrop on made-up images: star fields (placement,
// timing, twinkling, hiding behind clouds), the three qualities, and the
// backdrop's images and music.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/app/sound_object.h"
#include "framework/core/system_helpers.h"
#include "island/windows/sky.h"
#include "island/windows/sky_common.h"
#include "platform/null/null_speaker.h"
#include "platform/system/random.h"
#include "sky_fixture.h"

namespace {

using sky_test::SkyTest;

// All sixteen bits set: full red, green and blue.
constexpr uint16_t kWhite = 0xFFFF;

class StarFieldTest : public SkyTest {};

TEST_F(StarFieldTest, RandomStarsKeepTheirDistanceAndSomeAreDropped) {
  // A fixed seed makes the random placement repeat on every run.
  plat::SRand(7);
  CStarField field;
  // A negative stars_count asks for that many random stars inside rect, each at least star_radius
  // from the others; a 100 × 20 strip holds far fewer than 50 points 10 apart, so some are
  // dropped. The last two numbers of param bound each star's appear value, 3 to 9 here.
  ASSERT_EQ(field.Load(Section("s", {{"stars_count", "-50"}, {"star_radius", "10"}, {"rect", "0 0 100 20"},
                                     {"param", "0 0 0 3 9"}})),
            0);
  const auto& stars = field.GetStars();
  EXPECT_LT(stars.size(), 50u);
  EXPECT_GT(stars.size(), 5u);
  for (size_t i = 0; i < stars.size(); ++i) {
    EXPECT_GE(stars[i].x, 0);
    EXPECT_LT(stars[i].x, 100);
    EXPECT_GE(stars[i].y, 0);
    EXPECT_LT(stars[i].y, 20);
    EXPECT_GE(stars[i].appear, 3);
    EXPECT_LE(stars[i].appear, 9);
    EXPECT_EQ(stars[i].state, CStarField::kWaiting);
    // Each star is checked against every earlier one, so every pair is covered once.
    for (size_t j = 0; j < i; ++j)
      EXPECT_GE(GetDistance(ZPoint{stars[i].x, stars[i].y}, ZPoint{stars[j].x, stars[j].y}), 10.0) << i << "," << j;
  }
  // An absurd count costs no more than the most a field holds.
  CStarField huge;
  // This is the lowest 32-bit int; with a radius of 0 every candidate fits, so the field fills up
  // to exactly kMaxStars.
  ASSERT_EQ(huge.Load(Section("h", {{"stars_count", "-2147483648"}, {"star_radius", "0"}, {"rect", "0 0 10 10"}})), 0);
  EXPECT_EQ(huge.GetStars().size(), static_cast<size_t>(CStarField::kMaxStars));
  EXPECT_EQ(huge.Load(nullptr), ZE_FAIL);
}

TEST_F(StarFieldTest, ListedStarsRepeatTheOneBeforeWhenAKeyIsMissing) {
  CStarField field;
  // 2_star is missing, so the second star copies the first (5 6 2 2) and the third reads 3_star.
  ASSERT_EQ(field.Load(Section("s", {{"stars_count", "3"}, {"1_star", "5 6 2 2"}, {"3_star", "9 8 4 4"}})), 0);
  const auto& stars = field.GetStars();
  ASSERT_EQ(stars.size(), 3u);
  EXPECT_EQ(stars[1].x, 5);
  EXPECT_EQ(stars[1].appear, 2);
  EXPECT_EQ(stars[2].y, 8);
  EXPECT_EQ(stars[2].appear, 4);
}

TEST_F(StarFieldTest, AStarAppearsAfterItsSecondsOfNight) {
  CStarField field;
  ASSERT_EQ(field.Load(Section("s", {{"stars_count", "1"}, {"1_star", "5 5 5 5"}})), 0);
  // One Update at noon first, so the night count starts from zero.
  SetHour(12);
  field.Update();
  SetHour(23);
  int ticks = 0;
  while (field.GetStars()[0].state == CStarField::kWaiting && ticks < 1000) {
    field.Update();
    ++ticks;
  }
  // 155 = 5 × 31: the star waits until its appear value of 5 night seconds has passed.
  EXPECT_EQ(ticks, 155);  // five night seconds of 31 ticks
  EXPECT_EQ(field.GetNightSeconds(), 5);
  // Daylight resets the night clock, not the star.
  SetHour(12);
  field.Update();
  EXPECT_EQ(field.GetNightSeconds(), 0);
  EXPECT_EQ(field.GetStars()[0].state, CStarField::kVisible);
}

TEST_F(StarFieldTest, TwinklingStarDimsFromItsUpperBoundAndBrightensInSixtyTicks) {
  Solid(900001, 1, 1, kWhite);
  Publish();
  CStarField field;
  // blink_param gives upper 40, lower 0 and a step of 40 / 60 per tick, so dimming crosses its 40
  // units in 60 ticks.
  ASSERT_EQ(field.Load(Section("s", {{"image", "900001"}, {"stars_count", "1"}, {"1_star", "2 2 0 0"},
                                     {"blink_param", "40 40 0 0 2"}})),
            0);
  // A reference, so the checks below see the same star change as Update runs.
  const CStarField::Star& star = field.GetStars()[0];
  EXPECT_EQ(star.upper, 40);
  EXPECT_EQ(star.lower, 0);
  EXPECT_NEAR(star.step, 40.0 / 60, 1e-9);
  // Passed to Draw as the cover source; with no planes nothing hides the star.
  CSky clear;  // no planes: clear everywhere
  plat::Surface light(5, 5);
  SetHour(23);
  field.Update();
  ASSERT_EQ(star.state, CStarField::kVisible);
  ASSERT_EQ(field.Draw(&clear, &light), 0);
  const uint16_t dimmed = light.GetPixel(2, 2);  // 255 - 40 = 215
  EXPECT_GT(dimmed, 0);
  EXPECT_LT(dimmed, kWhite);
  // After 60 steps of 40 / 60 the dimming has fallen below 1, so the star draws at full white.
  for (int i = 0; i < 60; ++i) field.Update();
  EXPECT_LT(star.dimming, 1.0);
  light.Fill(0);
  field.Draw(&clear, &light);
  EXPECT_EQ(light.GetPixel(2, 2), kWhite);
  // Thirty more ticks rising at 40 / 60 each bring it back to about 20.
  for (int i = 0; i < 30; ++i) field.Update();
  EXPECT_GT(star.dimming, 15.0);  // on its way back up
  // Draw fails without a light surface or a sky, and a field that loaded no image fails too.
  EXPECT_EQ(field.Draw(&clear, nullptr), ZE_FAIL);
  EXPECT_EQ(field.Draw(nullptr, &light), ZE_FAIL);
  CStarField noImage;
  EXPECT_EQ(noImage.Draw(&clear, &light), ZE_FAIL);
}

// A sky of one plane whose only level covers its left half completely (alpha
// 0xFFFF) and leaves its right half clear, and a star under each.
class SkyStarsTest : public SkyTest {
 protected:
  // Images are a blue level, an alpha that is opaque for x < 20 and clear beyond, a white star
  // pixel and a dark blue background. The stars sit at (5, 10) under cover and at (30, 10) in the
  // clear. plan_2 names a section that does not exist, so only one plane loads.
  void SetUp() override {
    SkyTest::SetUp();
    Solid(900001, 40, 20, 0x001F);
    Image(900002, 40, 20, [](int x, int) { return static_cast<uint16_t>(x < 20 ? 0xFFFF : 0x0000); });
    Solid(900003, 1, 1, kWhite);
    Solid(900004, 40, 20, 0x0010);
    Publish();
    Section("level", {{"image", "900001"}, {"image_a", "900002"}, {"rect", "0 0 40 20"}});
    Section("plane", {{"sky_level_count", "1"}, {"sky_level_1", "level"}});
    Section("stars", {{"image", "900003"}, {"stars_count", "2"}, {"1_star", "5 10 0 0"}, {"2_star", "30 10 0 0"}});
    sky_.SetSection(Section("sky", {{"back", "900004"}, {"plan_count", "2"}, {"plan_1", "plane"},
                                    {"plan_2", "missing"}, {"stars_count", "1"}, {"star_1", "stars"},
                                    {"sky_rect", "0 0 40 20"}}));
    // Night, so stars with an appear value of 0 show after the first Update.
    SetHour(23);
  }
  CSky sky_;
};

TEST_F(SkyStarsTest, DirectSkyHidesStarsBehindCoverAndShowsTheOthers) {
  ASSERT_EQ(sky_.SetQuality(kSkyDirect, true), 1);
  EXPECT_EQ(sky_.GetPlaneCount(), 1);
  EXPECT_EQ(sky_.GetStarFieldCount(), 1);
  // GetShade is 0 under the opaque half and 255 where the level is clear; the star is drawn only
  // where the shade lets it through.
  EXPECT_EQ(sky_.GetShade(5, 10), 0);
  EXPECT_EQ(sky_.GetShade(30, 10), 255);
  sky_.Update();
  plat::Surface target(40, 20), light(40, 20);
  ASSERT_EQ(sky_.Draw(target, &light), 0);
  EXPECT_EQ(target.GetPixel(5, 10), 0x001F);  // the level over the background
  EXPECT_EQ(target.GetPixel(30, 10), 0x0010);
  EXPECT_EQ(light.GetPixel(5, 10), 0);
  EXPECT_EQ(light.GetPixel(30, 10), kWhite);
}

TEST_F(SkyStarsTest, PrerenderedSkyKeepsOnlyItsPictureAndNoStars) {
  ASSERT_EQ(sky_.SetQuality(kSkyPrerendered, true), 1);
  // The prerendered quality also carries the kSkyDirect bit.
  EXPECT_EQ(sky_.GetQuality(), kSkyPrerendered | kSkyDirect);
  EXPECT_EQ(sky_.GetPlaneCount(), 0);
  EXPECT_EQ(sky_.GetStarFieldCount(), 0);
  EXPECT_EQ(sky_.GetShade(5, 10), 255);
  for (int i = 0; i < 40; ++i) sky_.Update();
  plat::Surface target(40, 20), light(40, 20);
  ASSERT_EQ(sky_.Draw(target, &light), 0);
  EXPECT_EQ(target.GetPixel(5, 10), 0x001F);
  EXPECT_EQ(target.GetPixel(30, 10), 0x0010);
  // With no star fields kept, the light stays black even after 40 ticks of night.
  EXPECT_EQ(light.GetPixel(30, 10), 0);
  // No quality bit: nothing changes.
  EXPECT_EQ(sky_.SetQuality(0x100, true), 0);
  EXPECT_EQ(sky_.GetQuality(), kSkyPrerendered | kSkyDirect);
  EXPECT_TRUE(sky_.IsLoaded());
  // Released and loaded again at another quality.
  sky_.Release(true);
  EXPECT_FALSE(sky_.IsLoaded());
  EXPECT_FALSE(sky_.GetPrerendered().IsValid());
  ASSERT_EQ(sky_.SetQuality(kSkyDirect, false), 1);
  EXPECT_EQ(sky_.GetPlaneCount(), 1);
}

TEST(SkyAverage, EachChannelIsTheMeanRoundedDown) {
  struct Case {
    uint16_t a, b, mean;
  };
  // For 0xFFFF and 0, red 31 halves to 15 (0x7800), green 63 to 31 (0x03E0) and blue 31 to 15,
  // giving 0x7BEF. 0x0821 has a 1 in each channel, and each halves to 0.
  const Case cases[] = {{0xF800, 0x0000, 0x7800}, {0x001F, 0x0001, 0x0010}, {0xFFFF, 0x0000, 0x7BEF},
                        {0x07E0, 0x0020, 0x0400}, {0x1234, 0x1234, 0x1234}, {0x0821, 0x0000, 0x0000}};
  for (const Case& c : cases) {
    EXPECT_EQ(Average565(c.a, c.b), c.mean) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(Average565(c.b, c.a), c.mean);
    // The plain per-channel form.
    const int r = (((c.a & 0xF800) + (c.b & 0xF800)) / 2) & 0xF800;
    const int g = (((c.a & 0x7E0) + (c.b & 0x7E0)) / 2) & 0x7E0;
    const int b = ((c.a & 0x1F) + (c.b & 0x1F)) / 2;
    EXPECT_EQ(Average565(c.a, c.b), r | g | b);
  }
}

// A strip whose colour changes at its middle column, moving one pixel left
// every other tick, in the averaged quality: the first frame shows at once,
// a pixel the edge passed goes half-way to its new colour.
TEST_F(SkyTest, AveragedSkyShowsTheFirstFrameAndMovesHalfWay) {
  constexpr uint16_t kLeft = 0xF800, kRight = 0x001F;
  // The edge starts between columns 255 and 256.
  Image(900001, 512, 10, [](int x, int) { return static_cast<uint16_t>(x < 256 ? kLeft : kRight); });
  Publish();
  Section("level", {{"image", "900001"}, {"rect", "0 0 480 10"}, {"param", "-1 0 1 0"}});
  Section("plane", {{"sky_level_count", "1"}, {"sky_level_1", "level"}});
  CSky sky;
  ASSERT_TRUE(sky.SetSection(Section("sky", {{"plan_count", "1"}, {"plan_1", "plane"}, {"sky_rect", "0 0 480 10"}})));
  ASSERT_EQ(sky.SetQuality(kSkyAveraged, true), 1);
  plat::Surface target(480, 10);
  // No Update has run yet, but loading already moved the edge one step.
  ASSERT_EQ(sky.Draw(target, nullptr), 0);
  // Loading took the first step: the edge is at column 255.
  EXPECT_EQ(target.GetPixel(254, 5), kLeft);
  EXPECT_EQ(target.GetPixel(255, 5), kRight);
  sky.Update();
  sky.Update();  // one more pixel: column 254 turns
  ASSERT_EQ(sky.Draw(target, nullptr), 0);
  EXPECT_EQ(target.GetPixel(254, 5), Average565(kLeft, kRight));
  EXPECT_EQ(target.GetPixel(253, 5), kLeft);
  // A second Draw with no Update blends once more toward the new frame, so each draw moves a
  // changed pixel half of the remaining way.
  ASSERT_EQ(sky.Draw(target, nullptr), 0);
  EXPECT_EQ(target.GetPixel(254, 5), Average565(Average565(kLeft, kRight), kRight));
  CSky none;
  EXPECT_EQ(none.Load(true), ZE_FAIL);  // no section
}

// The backdrop's music plays on the silent speaker from the shipped sound
// package; its images come from two test packages (the border from another
// package than the picture).
class BackdropTest : public SkyTest {
 protected:
  // The picture and the border go in separate packages. The globals must point at the package list
  // and the speaker before a backdrop loads, so its music can play.
  void SetUp() override {
    SkyTest::SetUp();
    Solid(900001, 40, 30, 0x0011);
    Publish();
    Solid(910001, 40, 8, 0x07E0);
    Image(910002, 40, 8, [](int x, int) { return static_cast<uint16_t>(x < 20 ? 0xFFFF : 0x0000); });
    Publish();
    const CWideString sound = CWideString::FromUtf8(ZEPH_BINARY_DIR "/data/zephyrholms_sound.pak");
    ASSERT_GE(g_ResPackList.AddPack(sound.c_str()), 0);
    soundPack_ = sound;
    ASSERT_EQ(speaker_.open(22050, 16, 1, 1, 4), Z_OK);
    g_pSoundPackList = &g_ResPackList;
    g_pSpeaker = &speaker_;
    // The picture covers rows 10 to 39 and the border rows 6 to 13, overlapping the picture's top;
    // the border's alpha is opaque only for x < 20.
    section_ = Section("land", {{"back", "900001"}, {"back_rect", "0 10 40 30"}, {"up_border", "910001"},
                                {"up_border_a", "910002"}, {"up_border_rect", "0 6 40 8"},
                                {"game_music", "700500"}});
  }
  // Undoes SetUp in reverse: music, then the globals, then the sound package, then the base
  // fixture.
  void TearDown() override {
    g_GameMusic.UnloadMusic(true);
    g_pSoundPackList = nullptr;
    g_pSpeaker = nullptr;
    g_ResPackList.RemovePackByPath(soundPack_.c_str());
    SkyTest::TearDown();
  }
  CWideString soundPack_;
  plat::NullSpeaker speaker_;
  CInoSection* section_ = nullptr;
};

TEST_F(BackdropTest, LoadsOnceDrawsAndRestartsItsMusicAfterARelease) {
  CBackdrop backdrop;
  ASSERT_EQ(backdrop.Load(section_), 0);
  EXPECT_TRUE(g_GameMusic.IsMusicPlaying());
  EXPECT_EQ(speaker_.count("playMusic"), 1u);
  EXPECT_EQ(backdrop.Load(section_), 0);  // loaded: nothing happens
  EXPECT_EQ(speaker_.count("playMusic"), 1u);
  plat::Surface target(40, 40);
  ASSERT_EQ(backdrop.Draw(target), 0);
  // Row 12 lies under both the border and the picture; row 8 lies under the border only, where its
  // clear half leaves black.
  EXPECT_EQ(target.GetPixel(30, 20), 0x0011);  // the picture, opaque
  EXPECT_EQ(target.GetPixel(5, 12), 0x07E0);   // the border through its alpha
  EXPECT_EQ(target.GetPixel(30, 12), 0x0011);
  EXPECT_EQ(target.GetPixel(30, 8), 0);
  // Release unloads the music as well, so the next Load plays it again and the count reaches 2.
  backdrop.Release();
  EXPECT_FALSE(backdrop.IsLoaded());
  EXPECT_FALSE(g_GameMusic.IsMusicLoaded());
  ASSERT_EQ(backdrop.Load(section_), 0);
  EXPECT_TRUE(g_GameMusic.IsMusicPlaying());
  EXPECT_EQ(speaker_.count("playMusic"), 2u);
}

TEST_F(BackdropTest, QuietMusicIsOnlyRememberedAndAMissingImageStopsBeforeIt) {
  // At music volume 4 Load records the music id but neither loads nor plays it.
  speaker_.volumeMusics(4);
  CBackdrop quiet;
  ASSERT_EQ(quiet.Load(section_), 0);
  EXPECT_FALSE(g_GameMusic.IsMusicLoaded());
  EXPECT_EQ(g_GameMusic.GetMusicId(), 700500u);
  EXPECT_EQ(speaker_.count("playMusic"), 0u);
  speaker_.volumeMusics(64);
  CBackdrop broken;
  // up_border without up_border_a fails the load before any music is played, and the backdrop
  // stays unloaded.
  CInoSection* noAlpha = Section("broken", {{"back", "900001"}, {"up_border", "910001"}, {"game_music", "700500"}});
  EXPECT_NE(broken.Load(noAlpha), 0);
  EXPECT_FALSE(broken.IsLoaded());
  EXPECT_EQ(speaker_.count("playMusic"), 0u);
  EXPECT_EQ(broken.Load(nullptr), ZE_FAIL);
}

}  // namespace
