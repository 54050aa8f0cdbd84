/*
 * Tests Surface: which sizes Create accepts, a fill limited to the clip, reads outside the
 * surface, 565 colour conversions, and copying and moving that keep the pixels, the colour key and
 * the clip.
 */
#include "platform/kit/surface.h"

#include <gtest/gtest.h>

#include <utility>

namespace plat {
namespace {

TEST(Surface, CreateRejectsBadSizesAndFillsWithinClip) {
  Surface s;
  EXPECT_FALSE(s.Create(0, 10));
  EXPECT_FALSE(s.Create(10, -1));
  // Sizes that are too large are rejected, as well as zero and negative ones.
  EXPECT_FALSE(s.Create(100000, 100000));
  ASSERT_TRUE(s.Create(8, 4));
  // The clip's right and bottom are exclusive, so column 6 stays 0 while column 5 is filled.
  Rect clip{2, 1, 6, 3};
  s.SetClip(&clip);
  s.Fill(0xFFFF);
  EXPECT_EQ(s.GetPixel(1, 1), 0);
  EXPECT_EQ(s.GetPixel(2, 1), 0xFFFF);
  EXPECT_EQ(s.GetPixel(5, 2), 0xFFFF);
  EXPECT_EQ(s.GetPixel(6, 2), 0);
  EXPECT_EQ(s.GetPixel(-1, 0), 0);  // outside reads 0
}

TEST(Surface, ColorConversions) {
  EXPECT_EQ(To565(0xFF00FF), kColorKey565);
  EXPECT_EQ(From565(0xFFFF), 0xFFFFFFu);
  // Each 0x80 channel loses its low bits in 565 and widens back to 0x84, 0x82 and 0x84.
  EXPECT_EQ(From565(To565(0x808080)), 0x848284u);
}

TEST(Surface, CopyAndMoveKeepPixelsKeyAndClip) {
  Surface a(5, 3);
  a.SetPixel(4, 2, 0x1234);
  a.SetColorKey(0x0001);
  Rect clip{1, 1, 4, 3};
  a.SetClip(&clip);
  Surface b;
  ASSERT_TRUE(b.CopyFrom(a));
  // CopyFrom gives the copy its own pixel buffer.
  EXPECT_NE(b.Pixels(), a.Pixels());
  EXPECT_EQ(b.GetPixel(4, 2), 0x1234);
  EXPECT_EQ(b.ColorKey(), 0x0001);
  EXPECT_EQ(b.Clip().left, 1);
  EXPECT_EQ(b.Clip().right, 4);

  Surface c(std::move(b));
  // The moved-from surface is left invalid, with width 0.
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(c.GetPixel(4, 2), 0x1234);
  c.SetPixel(2, 2, 0x4321);  // inside the kept clip
  EXPECT_EQ(c.GetPixel(2, 2), 0x4321);
  b = std::move(c);
  EXPECT_EQ(b.GetPixel(2, 2), 0x4321);
  EXPECT_FALSE(c.IsValid());
  EXPECT_TRUE(b.CopyFrom(c));  // copying an empty surface empties
  EXPECT_FALSE(b.IsValid());
}

}  // namespace
}  // namespace plat
