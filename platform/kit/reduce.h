// Reduce2to1: halves a picture drawn at double size, smoothing its edges
// against a background.
//
// Each pixel (c, r) of `out` is made from the 2 x 2 block of `work` at
// (2c, 2r) and the pixel (c, r) of `face`:
//  - a block whose four pixels are all the colour key 0xF81F gives 0xF81F
//    (the pixel stays transparent);
//  - otherwise every key pixel of the block is replaced by the face pixel,
//    and the result is the per-channel mean of the four, rounded down (red
//    and blue over 5 bits, green over 6).
// `out` is filled with 0xF81F first. Pixels of `out` whose block or face
// pixel lies outside its surface stay 0xF81F. Nothing for a surface without
// pixels. No clip rectangle is used.
#pragma once

#include "platform/kit/surface.h"

namespace plat {

void Reduce2to1(const Surface& work, const Surface& face, Surface& out);

}  // namespace plat
