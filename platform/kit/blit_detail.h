// Pieces shared by the fast blitters (blit.cpp) and the reference blitter
// (blit_reference.cpp): the mapping of destination pixels to source pixels
// for stretched and rotated blits, so that both sample exactly alike.
// Internal to the kit; not for callers.
#pragma once

#include <cstdint>

#include "platform/kit/surface.h"

namespace plat::detail {

// Source position of destination pixel (x, y), in 16.16 fixed point and
// relative to the source rectangle's top-left corner:
//   U = u0 + (x - box.left) * dudx + (y - box.top) * dudy
//   V = v0 + (x - box.left) * dvdx + (y - box.top) * dvdy
// The pixel is covered when 0 <= U < uLimit and 0 <= V < vLimit, and then
// takes the source pixel (U >> 16, V >> 16) of the rectangle.
struct SampleMap {
  Rect box;  // destination pixels that may be covered (not yet clipped)
  int64_t u0 = 0, v0 = 0;
  int64_t dudx = 0, dvdx = 0, dudy = 0, dvdy = 0;
  int64_t uLimit = 0, vLimit = 0;
};

// Builds the map that stretches a srcW x srcH rectangle into dstRect and,
// with `rotate`, turns it by `hundredths` of a degree (clockwise on screen)
// around dstRect's centre. False when there is nothing to draw (empty
// rectangles, absurd sizes).
bool MakeSampleMap(const Rect& dstRect, int srcW, int srcH, bool rotate, int32_t hundredths,
                   SampleMap* out);

// Cosine and sine of an angle in hundredths of a degree; exact for the
// multiples of 90 degrees.
void AngleCosSin(int32_t hundredths, double* c, double* s);

}  // namespace plat::detail
