/*
 * Fills out with the key, then sets each pixel from the per-channel mean of a 2 x 2 block of work,
 * with key pixels in the block taken from face.
 */
#include "platform/kit/reduce.h"

#include <algorithm>

namespace plat {

namespace {

constexpr uint16_t kKey = 0xF81F;

}  // namespace

void Reduce2to1(const Surface& work, const Surface& face, Surface& out) {
  if (!out.IsValid()) return;
  out.Fill(kKey);
  if (!work.IsValid() || !face.IsValid()) return;
  // Limited by all three surfaces so every row and block read stays inside; e.g. a work width of 9
  // allows 4 columns.
  const int width = std::min({out.Width(), work.Width() / 2, face.Width()});
  const int height = std::min({out.Height(), work.Height() / 2, face.Height()});
  for (int r = 0; r < height; ++r) {
    const uint16_t* upper = work.Row(2 * r);
    const uint16_t* lower = work.Row(2 * r + 1);
    const uint16_t* faceRow = face.Row(r);
    uint16_t* dst = out.Row(r);
    for (int c = 0; c < width; ++c) {
      uint16_t block[4] = {upper[2 * c], upper[2 * c + 1], lower[2 * c], lower[2 * c + 1]};
      // An all-key block keeps the key from the fill.
      if (block[0] == kKey && block[1] == kKey && block[2] == kKey && block[3] == kKey) continue;
      uint32_t red = 0, green = 0, blue = 0;
      for (uint16_t p : block) {
        if (p == kKey) p = faceRow[c];
        red += p >> 11;
        green += (p >> 5) & 0x3F;
        blue += p & 0x1F;
      }
      // Each sum of four fields is at most 4 x 31 (or 4 x 63 for green), so the quotient fits its
      // field. Example: reds 31, 31, 0, 0 give 62 / 4 = 15.
      dst[c] = static_cast<uint16_t>(((red / 4) << 11) | ((green / 4) << 5) | (blue / 4));
    }
  }
}

}  // namespace plat
