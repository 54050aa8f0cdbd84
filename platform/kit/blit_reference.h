// The reference blitter: the same operations as blit.h written as plain
// per-pixel loops, one destination pixel at a time, with the textbook blend
// (s * w + d * (256 - w)) / 256 per channel. It is slow and meant to be
// obviously right; the tests hold the fast blitters against it, and tools may
// use it where speed does not matter. Same contracts as blit.h.
#pragma once

#include "platform/kit/blit.h"

namespace plat::ref {

ZRESULT Blit(Surface& dst, int x, int y, const Surface& src, const Rect* srcRect = nullptr,
             uint32_t flags = 0, const BlitFx* fx = nullptr);
ZRESULT AlphaBlit(Surface& dst, int x, int y, const Surface& src, const Rect* srcRect,
                  const Surface& alpha, const Rect* alphaRect, uint32_t flags = 0,
                  const BlitFx* fx = nullptr);
ZRESULT StretchBlit(Surface& dst, const Rect& dstRect, const Surface& src, const Rect* srcRect,
                    uint32_t flags = 0, const BlitFx* fx = nullptr);
ZRESULT StretchAlphaBlit(Surface& dst, const Rect& dstRect, const Surface& src,
                         const Rect* srcRect, const Surface& alpha, const Rect* alphaRect,
                         uint32_t flags = 0, const BlitFx* fx = nullptr);
void FillRect(Surface& dst, const Rect* r, uint16_t color, uint32_t opacity = 255);
void DrawLine(Surface& dst, int x0, int y0, int x1, int y1, uint16_t color,
              uint32_t opacity = 255);
void DrawRectOutline(Surface& dst, const Rect& r, uint16_t color, uint32_t opacity = 255);

}  // namespace plat::ref
