// The island's scenery art: cloud strips must tile sideways (a scrolling
// strip wraps by its width), and each strip's "-half" twin must be the strip
// moved left by half a pixel (the strip shows it on every other half-pixel
// step).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tools/art.h"

namespace {

std::vector<uint8_t> CloudAlpha(const std::string& state) {
  ztools::ArtRequest req{"clouds", state, 512, 60, 1};
  std::unique_ptr<ztools::Canvas> canvas;
  std::string err;
  EXPECT_TRUE(ztools::DrawArt(req, canvas, &err)) << state << ": " << err;
  return canvas ? canvas->Alpha() : std::vector<uint8_t>(512 * 60);
}

TEST(SkyArt, CloudStripsTileAndTheirTwinsLieHalfAPixelLeft) {
  for (const char* kind : {"far", "near", "sea"}) {
    SCOPED_TRACE(kind);
    const std::vector<uint8_t> a = CloudAlpha(kind), half = CloudAlpha(std::string(kind) + "-half");
    auto at = [](const std::vector<uint8_t>& v, int x, int y) { return static_cast<int>(v[y * 512 + (x & 511)]); };
    int steepest = 0, seam = 0, opaque = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 511; ++x) steepest = std::max(steepest, std::abs(at(a, x + 1, y) - at(a, x, y)));
      seam = std::max(seam, std::abs(at(a, 0, y) - at(a, 511, y)));
      for (int x = 0; x < 512; ++x) {
        opaque += at(a, x, y) > 0;
        // Between the pixel and its right neighbour (which wraps round).
        const int lo = std::min(at(a, x, y), at(a, x + 1, y)), hi = std::max(at(a, x, y), at(a, x + 1, y));
        ASSERT_GE(at(half, x, y), lo - 3) << x << "," << y;
        ASSERT_LE(at(half, x, y), hi + 3) << x << "," << y;
      }
    }
    EXPECT_LE(seam, steepest);  // no edge at the wrap that the strip has nowhere else
    EXPECT_GT(opaque, 512 * 60 / 10);
  }
  std::unique_ptr<ztools::Canvas> canvas;
  std::string err;
  EXPECT_FALSE(ztools::DrawArt(ztools::ArtRequest{"clouds", "storm", 0, 0, 1}, canvas, &err));
  EXPECT_FALSE(ztools::DrawArt(ztools::ArtRequest{"sky_island", "windmill-7", 0, 0, 1}, canvas, &err));
}

}  // namespace
