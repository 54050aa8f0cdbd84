// Animated images on made-up images: the ellipse's numbers, the sub-pixel
// shift, the holds of animation steps and the end of a chain.
#include <gtest/gtest.h>

#include "island/windows/anim_image.h"
#include "platform/kit/surface.h"
#include "sky_fixture.h"

namespace {

using sky_test::SkyTest;

class AnimImageTest : public SkyTest {};

TEST_F(AnimImageTest, EllipseGivesRectangleInTenthsAndOpacity) {
  Solid(900001, 30, 20, 0x001F);
  Solid(900002, 30, 20, 0xFFFF);
  Publish();
  CAnimImage image;
  ASSERT_EQ(image.Load(Section("i", {{"image", "900001"}, {"image_a", "900002"}, {"param", "100 50 40 10 2"},
                                     {"scale", "40 100"}, {"opacity", "100 255"}})),
            0);
  // t = 0.5: factor 0.7, centre (1400, 500), half size (105, 70).
  const plat::Rect& r = image.GetRect();
  EXPECT_EQ(r.left, 1295);
  EXPECT_EQ(r.top, 430);
  EXPECT_EQ(r.right, 1505);
  EXPECT_EQ(r.bottom, 570);
  EXPECT_EQ(image.GetOpacity(), 177);
  ZPoint centre{};
  image.GetCentre(centre);
  EXPECT_EQ(centre.x, 140);
  EXPECT_EQ(centre.y, 50);
  // Drawn where the tenths say, in pixels; the cover comes from the shifted
  // alpha image inside that area only.
  plat::Surface target(240, 120);
  image.Draw(target);
  const plat::Rect& area = image.GetSubPixelArea();
  EXPECT_EQ(area.left, 129);
  EXPECT_EQ(area.top, 43);
  EXPECT_EQ(area.right, 150);
  EXPECT_EQ(area.bottom, 57);
  EXPECT_NE(target.GetPixel(140, 50), 0);
  EXPECT_EQ(target.GetPixel(160, 50), 0);
  EXPECT_EQ(image.GetShade(0, ZPoint{140, 50}), 255);
  EXPECT_EQ(image.GetShade(7, ZPoint{129, 50}), 7);  // the area's edge is not read
}

// Each way of drawing reads the rectangle in the unit it is kept in: tenths
// with elliptic motion, pixels without, so every combination of still or
// sequence image, with or without alpha, lands at its centre.
TEST_F(AnimImageTest, EveryCombinationDrawsAtItsCentre) {
  Solid(900001, 8, 8, 0x001F);
  Solid(900002, 8, 8, 0xFFFF);
  Publish();
  Section("step", {{"image", "900001"}, {"param", "0 0 0"}});
  struct Case {
    const char* name;
    bool alpha, sequence, elliptic;
  };
  const Case cases[] = {
      {"still, alpha, ellipse", true, false, true},   {"still, ellipse", false, false, true},
      {"still, alpha, fixed", true, false, false},    {"still, fixed", false, false, false},
      {"sequence, alpha, fixed", true, true, false},  {"sequence, fixed", false, true, false},
      {"sequence, ellipse", false, true, true},
  };
  for (const Case& c : cases) {
    CInoSection* s = Section(c.name, {{"image", "900001"}, {"opacity", "255 255"}, {"scale", "100 100"}});
    // On an ellipse of radius 1 starting at angle 0: the centre is (41, 30).
    s->SetValue("param", c.elliptic ? "40 30 1 1 1" : "41 30 0 0 1");
    if (c.alpha) s->SetValue("image_a", "900002");
    if (c.sequence) s->SetValue("animate", "step");
    CAnimImage image;
    ASSERT_EQ(image.Load(s), 0) << c.name;
    EXPECT_EQ(image.IsSequence(), c.sequence) << c.name;
    ZPoint centre{};
    image.GetCentre(centre);
    EXPECT_EQ(centre.x, 41) << c.name;
    EXPECT_EQ(centre.y, 30) << c.name;
    plat::Surface target(120, 80);
    image.Draw(target);
    EXPECT_NE(target.GetPixel(41, 30), 0) << c.name;
    int drawn = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) drawn += target.GetPixel(x, y) != 0;
    EXPECT_LE(drawn, 64) << c.name;  // one 8 x 8 image, nothing at ten times the place
  }
}

// One channel's value per pixel of a 4 x 4 frame.
uint16_t Blue(int x, int y) { return static_cast<uint16_t>(x + 4 * y); }

TEST_F(AnimImageTest, SubPixelShiftWeighsTheNeighboursBelow) {
  Image(900001, 4, 4, Blue);
  Publish();
  CAnimImage image;
  ASSERT_EQ(image.Load(Section("i", {{"image", "900001"}})), 0);
  plat::Surface frame(4, 4), alpha(4, 4), target(16, 16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      frame.SetPixel(x, y, Blue(x, y));
      alpha.SetPixel(x, y, 0xFFFF);
    }
  struct Case {
    int left, x0, fx;
  };
  for (const Case& c : {Case{-25, -3, 5}, Case{3, 0, 3}, Case{-10, -1, 0}, Case{37, 3, 7}}) {
    image.DrawSubPixel(target, plat::Rect{c.left, 0, c.left + 40, 40}, frame, alpha, 255);
    EXPECT_EQ(image.GetSubPixelArea().left, c.x0) << c.left;
    EXPECT_EQ(image.GetSubPixelArea().right, c.x0 + 4) << c.left;
  }
  // fx 3, fy 0: 30 % from below-left and 70 % from below-right; the last
  // column and row mix only along themselves.
  image.DrawSubPixel(target, plat::Rect{3, 0, 43, 40}, frame, alpha, 255);
  const plat::Surface& shifted = image.GetWorkSurface(1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      int expected;
      if (x < 3 && y < 3) expected = (30 * Blue(x, y + 1) + 70 * Blue(x + 1, y + 1)) / 100;
      else if (y < 3) expected = Blue(x, y + 1);
      else if (x < 3) expected = (3 * Blue(x, y) + 7 * Blue(x + 1, y)) / 10;
      else expected = Blue(x, y);
      EXPECT_EQ(shifted.GetPixel(x, y), expected) << x << "," << y;
    }
  // Asked larger than the frame (a scale above 100 %): cut to the work
  // surfaces, nothing written beyond them.
  image.DrawSubPixel(target, plat::Rect{0, 0, 200, 200}, frame, alpha, 255);
  EXPECT_EQ(image.GetSubPixelArea().right, 4);
  EXPECT_EQ(image.GetSubPixelArea().bottom, 4);
}

// The ticks each step of a looping two-step chain lasts.
std::vector<int> StepLengths(CAnimImage& image, int ticks) {
  std::vector<int> lengths;
  const CInoSection* step = image.GetStepSection();
  int since = 0;
  for (int t = 0; t < ticks; ++t) {
    image.Update();
    ++since;
    if (image.GetStepSection() != step) {
      lengths.push_back(since);
      since = 0;
      step = image.GetStepSection();
    }
  }
  return lengths;
}

TEST_F(AnimImageTest, AHoldOf30LastsThirtyOneTicksWithAndWithoutFading) {
  Solid(900001, 8, 8, 0x001F);
  Solid(900002, 8, 8, 0x07E0);
  Solid(900003, 8, 8, 0xF800);
  Publish();
  // Without fading: each step's image shows at once for 31 ticks.
  Section("n1", {{"image", "900002"}, {"param", "30 0 0"}, {"next", "n2"}});
  Section("n2", {{"image", "900003"}, {"param", "30 0 0"}, {"next", "n1"}});
  CAnimImage plain;
  ASSERT_EQ(plain.Load(Section("plain", {{"animate", "n1"}, {"image", "900001"}, {"param", "20 20 0 0 1"}})), 0);
  EXPECT_TRUE(plain.IsNoFade());
  const std::vector<int> plainLengths = StepLengths(plain, 200);
  ASSERT_GE(plainLengths.size(), 4u);
  for (size_t i = 1; i < plainLengths.size(); ++i) EXPECT_EQ(plainLengths[i], 31) << i;
  EXPECT_EQ(plain.GetStepOpacity(), 255);
  EXPECT_EQ(plain.GetImage().GetFrames(), plain.GetStepImage().GetFrames());

  // Fading: a step without fade speeds waits 31 ticks behind the previous
  // image and never shows its own.
  Section("f1", {{"image", "900002"}, {"param", "0 255 255"}, {"next", "f2"}});
  Section("f2", {{"image", "900003"}, {"param", "30 0 0"}, {"next", "f1"}});
  CAnimImage fading;
  ASSERT_EQ(fading.Load(Section("fading", {{"animate", "f1"}, {"image", "900001"}, {"param", "20 20 0 0 1"}})), 0);
  EXPECT_FALSE(fading.IsNoFade());
  const CInoSection* waiting = LandscapeStore().FindSection("f2");
  int waited = 0;
  for (int t = 0; t < 6 * 32; ++t) {  // six rounds: 31 ticks waiting, 1 fading
    fading.Update();
    if (fading.GetStepSection() != waiting) continue;
    ++waited;
    EXPECT_EQ(fading.GetStepOpacity(), 0);
    EXPECT_EQ(fading.GetBaseOpacity(), 255);
    plat::Surface target(40, 40);
    fading.Draw(target);
    EXPECT_EQ(target.GetPixel(20, 20), 0x07E0);  // the previous step's image
  }
  EXPECT_EQ(waited, 6 * 31);
}

TEST_F(AnimImageTest, AChainWithoutNextEndsAsAStillImage) {
  Solid(900001, 8, 8, 0x001F);
  Solid(900002, 8, 8, 0x07E0);
  Solid(900003, 8, 8, 0xF800);
  Publish();
  Section("s1", {{"image", "900002"}, {"param", "0 64 64"}, {"next", "s2"}});
  Section("s2", {{"image", "900003"}, {"param", "2 64 64"}});
  CAnimImage image;
  ASSERT_EQ(image.Load(Section("i", {{"animate", "s1"}, {"image", "900001"}, {"param", "20 20 0 0 1"},
                                     {"opacity", "0 255"}})),
            0);
  ASSERT_TRUE(image.IsSequence());
  int t = 0;
  while (image.IsSequence() && t < 100) {
    image.Update();
    ++t;
  }
  ASSERT_FALSE(image.IsSequence());
  plat::Surface target(40, 40);
  for (int i = 0; i < 5; ++i) image.Update();
  image.Draw(target);
  EXPECT_EQ(target.GetPixel(20, 20), 0xF800);  // the last step's image, still
  // A first step that does not load leaves a still image from the start.
  CAnimImage broken;
  ASSERT_EQ(broken.Load(Section("b", {{"animate", "nowhere"}, {"image", "900001"}})), 0);
  EXPECT_FALSE(broken.IsSequence());
  EXPECT_EQ(broken.Load(nullptr), ZE_FAIL);
  EXPECT_EQ(broken.EnterStep(nullptr), ZE_FAIL);
}

}  // namespace
