// Reduce2to1: a double-size picture halved against a background.
#include "platform/kit/reduce.h"

#include <gtest/gtest.h>

namespace {

// The transparent colour that Reduce2to1 writes, as these expectations show.
constexpr uint16_t kKey = 0xF81F;

// Packs 5-6-5 channels: r and b range over 0..31, and g over 0..63.
constexpr uint16_t Rgb(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }

struct Surfaces {
  // Each output pixel comes from a 2x2 block of work. Face supplies the colour for key pixels
  // inside a block that is not all keys.
  plat::Surface work{4, 4}, face{2, 2}, out{2, 2};
  Surfaces() {
    work.Fill(kKey);
    face.Fill(Rgb(2, 4, 6));
    out.Fill(0);
  }
};

TEST(Reduce2to1, ABlockOfKeysStaysTransparentAndKeysElsewhereTakeTheFace) {
  Surfaces s;
  // Block (0, 0): one opaque pixel; the three others count as the face.
  s.work.SetPixel(1, 1, Rgb(31, 63, 31));
  plat::Reduce2to1(s.work, s.face, s.out);
  // Each key pixel counts as face (2, 4, 6). The result is r (31 + 6) / 4 = 9, g (63 + 12) / 4 =
  // 18 and b (31 + 18) / 4 = 12.
  EXPECT_EQ(s.out.GetPixel(0, 0), Rgb((31 + 3 * 2) / 4, (63 + 3 * 4) / 4, (31 + 3 * 6) / 4));
  EXPECT_EQ(s.out.GetPixel(1, 0), kKey);
  EXPECT_EQ(s.out.GetPixel(0, 1), kKey);
  EXPECT_EQ(s.out.GetPixel(1, 1), kKey);
}

TEST(Reduce2to1, EachChannelIsTheMeanOfTheFourRoundedDown) {
  Surfaces s;
  const uint16_t block[4] = {Rgb(1, 0, 31), Rgb(0, 63, 30), Rgb(0, 1, 0), Rgb(2, 2, 0)};
  s.work.SetPixel(2, 2, block[0]);
  s.work.SetPixel(3, 2, block[1]);
  s.work.SetPixel(2, 3, block[2]);
  s.work.SetPixel(3, 3, block[3]);
  plat::Reduce2to1(s.work, s.face, s.out);
  // The channel sums are r 1+0+0+2 = 3, g 0+63+1+2 = 66 and b 31+30+0+0 = 61. Each is divided by 4
  // and rounded down.
  EXPECT_EQ(s.out.GetPixel(1, 1), Rgb(3 / 4, 66 / 4, 61 / 4));
}

TEST(Reduce2to1, SizesThatDoNotMatchLeaveTheRestTransparent) {
  // A 2x2 work surface covers only output pixel (0, 0). Every other output pixel becomes the key.
  plat::Surface work(2, 2), face(3, 3), out(3, 3);
  work.Fill(Rgb(8, 8, 8));
  face.Fill(0);
  out.Fill(0);
  plat::Reduce2to1(work, face, out);
  EXPECT_EQ(out.GetPixel(0, 0), Rgb(8, 8, 8));
  EXPECT_EQ(out.GetPixel(1, 0), kKey);
  EXPECT_EQ(out.GetPixel(2, 2), kKey);
  plat::Surface none;
  // An empty work surface keys all of out, even the pixel that the previous call had set.
  plat::Reduce2to1(none, face, out);
  EXPECT_EQ(out.GetPixel(0, 0), kKey);
}

}  // namespace
