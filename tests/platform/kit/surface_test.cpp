#include "platform/kit/surface.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(Surface, CreateRejectsBadSizesAndFillsWithinClip) {
  Surface s;
  EXPECT_FALSE(s.Create(0, 10));
  EXPECT_FALSE(s.Create(10, -1));
  EXPECT_FALSE(s.Create(100000, 100000));
  ASSERT_TRUE(s.Create(8, 4));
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
  EXPECT_EQ(From565(To565(0x808080)), 0x848284u);
}

}  // namespace
}  // namespace plat
