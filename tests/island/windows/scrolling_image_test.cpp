// Scrolling strips and sky planes on made-up images: the step timing in whole
// and half pixels, the wrap that never shows a gap, the cover from alpha
// pixels, and the islands' draw order.
#include <gtest/gtest.h>

#include "island/windows/scrolling_image.h"
#include "island/windows/sky_plane.h"
#include "platform/kit/surface.h"
#include "sky_fixture.h"

namespace {

using sky_test::SkyTest;

constexpr uint16_t kBlue = 0x001F, kGreen = 0x07E0;

class ScrollingImageTest : public SkyTest {};

TEST_F(ScrollingImageTest, StepsEveryThirdTickInWholeOrHalfPixels) {
  Solid(900001, 512, 10, kBlue);
  Solid(900002, 512, 10, kGreen);  // the half-pixel twin
  Publish();
  struct Case {
    bool twin;
    std::vector<int> lefts;        // position after Load and each tick
    std::vector<uint16_t> shown;   // the colour drawn at each of them
  };
  const Case cases[] = {
      {false, {-1, -1, -1, -2, -2, -2, -3}, {kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue}},
      // Half pixels: odd positions show the image, even ones its twin.
      {true, {-1, -1, -1, -2, -2, -2, -3}, {kBlue, kBlue, kBlue, kGreen, kGreen, kGreen, kBlue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.twin ? "two images" : "one image");
    CScrollingImage strip;
    CInoSection* s = Section(c.twin ? "twin" : "single", {{"image", "900001"}, {"rect", "0 0 480 10"},
                                                          {"param", "-1 0 2 0 0 0 0 0"}});
    if (c.twin) s->SetValue("image2", "900002");
    ASSERT_EQ(strip.Load(s), 0);
    EXPECT_EQ(strip.HasTwoImages(), c.twin);
    plat::Surface target(480, 10);
    for (size_t i = 0; i < c.lefts.size(); ++i) {
      if (i > 0) strip.Update();
      EXPECT_EQ(strip.GetPosition().left, c.lefts[i]) << "tick " << i;
      strip.Draw(target);
      EXPECT_EQ(target.GetPixel(100, 5), c.shown[i]) << "tick " << i;
    }
  }
}

// A 480-pixel window over a 512-pixel strip moving left: whatever the
// position, every column shows the strip's column under it, before and after
// the wrap.
TEST_F(ScrollingImageTest, WrapsByTheImageWidthWithoutAGap) {
  Image(900001, 512, 4, [](int x, int) { return static_cast<uint16_t>(x + 1); });
  Publish();
  CScrollingImage strip;
  ASSERT_EQ(strip.Load(Section("s", {{"image", "900001"}, {"rect", "0 0 480 4"}, {"param", "-1 0 1 0"}})), 0);
  plat::Surface target(480, 4);
  target.SetClip(nullptr);
  bool wrapped = false;
  int previousLeft = strip.GetPosition().left;
  for (int tick = 0; tick < 1300; ++tick) {
    strip.Update();
    const plat::Rect& pos = strip.GetPosition();
    ASSERT_EQ(pos.right - pos.left, 480);
    ASSERT_GE(pos.right, 0);
    ASSERT_LE(pos.left, 512);
    if (pos.left > previousLeft) {
      EXPECT_EQ(pos.left - previousLeft, 512 - 1);  // one step left, one width right
      wrapped = true;
    }
    previousLeft = pos.left;
    target.Fill(0);
    strip.Draw(target);
    for (int x = 0; x < 480; ++x) {
      const int expected = ((x - pos.left) % 512 + 512) % 512 + 1;
      ASSERT_EQ(target.GetPixel(x, 2), expected) << "tick " << tick << " column " << x;
    }
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(target.Clip().right, 480);  // the target's clip is given back
}

TEST_F(ScrollingImageTest, CoverAddsTheAlphaHighByteAndStopsAbove200) {
  Solid(900001, 64, 8, kBlue);
  Solid(900002, 64, 8, 0x8000);  // high byte 128
  Solid(900003, 64, 8, 0xFF00);  // high byte 255
  Solid(900004, 64, 8, 0x0000);
  Publish();
  struct Case {
    const char* alpha;
    int from, to;
  };
  const Case cases[] = {
      {"900002", 0, 127},   // 128 * 255 / 256
      {"900002", 100, 177}, // 100 + 128 * 155 / 256
      {"900003", 0, 255},   // 254 is above 200
      {"900004", 42, 42},
      {nullptr, 42, 42},    // no alpha image: no cover
  };
  for (const Case& c : cases) {
    CScrollingImage strip;
    CInoSection* s = Section("s", {{"image", "900001"}, {"rect", "0 0 64 8"}});
    if (c.alpha) s->SetValue("image_a", c.alpha);
    ASSERT_EQ(strip.Load(s), 0);
    EXPECT_EQ(strip.GetShade(c.from, ZPoint{10, 4}), c.to) << (c.alpha ? c.alpha : "none") << " from " << c.from;
    EXPECT_EQ(strip.GetShade(c.from, ZPoint{10, 40}), c.from);  // below the strip: nothing read
  }
}

TEST_F(ScrollingImageTest, LoadNeedsASectionAndTheImages) {
  Solid(900001, 64, 8, kBlue);
  Publish();
  CScrollingImage strip;
  EXPECT_EQ(strip.Load(nullptr), ZE_FAIL);
  EXPECT_NE(strip.Load(Section("a", {{"image", "123"}})), 0);
  EXPECT_NE(strip.Load(Section("b", {{"image", "900001"}, {"image2", "124"}})), 0);
  EXPECT_EQ(strip.Load(Section("c", {{"image", "900001"}, {"image_a", "125"}})), 0);  // alpha is optional
}

class SkyPlaneTest : public SkyTest {};

// Islands at fixed places, without alpha images: drawn in pixels at their
// centres, sorted by their vertical centres.
TEST_F(SkyPlaneTest, DrawsEveryIslandTheLowestOnTop) {
  Solid(900001, 4, 4, kBlue);
  Solid(900002, 4, 4, kGreen);
  Publish();
  std::vector<std::pair<const char*, std::string>> keys;
  std::vector<std::string> names;
  const int count = 27;  // more than a fixed table of 20 would hold
  for (int i = 0; i < count; ++i) {
    names.push_back("island" + std::to_string(i));
    Section(names.back().c_str(), {{"image", "900001"},
                                   {"param", std::to_string(4 + 8 * i) + " 4 0 0 1"},
                                   {"opacity", "0 255"}});
  }
  // Two that overlap, listed top-most first: the lower one is drawn last.
  Section("low", {{"image", "900002"}, {"param", "20 22 0 0 1"}, {"opacity", "0 255"}});
  Section("high", {{"image", "900001"}, {"param", "20 21 0 0 1"}, {"opacity", "0 255"}});
  CInoSection* plane = Section("plane", {{"sky_island_count", std::to_string(count + 3)}});
  for (int i = 0; i < count; ++i) plane->SetValue(("sky_island_" + std::to_string(i + 1)).c_str(), names[i].c_str());
  plane->SetValue(("sky_island_" + std::to_string(count + 1)).c_str(), "low");
  plane->SetValue(("sky_island_" + std::to_string(count + 2)).c_str(), "high");
  plane->SetValue(("sky_island_" + std::to_string(count + 3)).c_str(), "missing");  // left out
  CSkyPlane sky;
  ASSERT_EQ(sky.Load(plane), 0);
  EXPECT_EQ(sky.GetIslandCount(), count + 2);
  plat::Surface target(240, 40);
  sky.Draw(target);
  for (int i = 0; i < count; ++i) EXPECT_EQ(target.GetPixel(4 + 8 * i, 4), kBlue) << i;
  EXPECT_EQ(target.GetPixel(20, 22), kGreen);
  EXPECT_EQ(sky.Load(nullptr), ZE_FAIL);
}

}  // namespace
