/*
 * Implements the reference blits as plain per-pixel loops. Every blit entry point forwards to
 * OneToOne (unscaled) or Stretched (sampled through detail::MakeSampleMap, the map the fast
 * blitters also use). Both first copy the source and mask, then hand each covered pixel to
 * DrawPixel, which applies the clip, colour key, fill or modulation and alpha or opacity weight
 * before Put blends it. FillRect, DrawLine and DrawRectOutline call Put directly, with a weight
 * taken from their opacity.
 */
#include "platform/kit/blit_reference.h"

#include <algorithm>

#include "platform/kit/blit_detail.h"

namespace plat::ref {

namespace {

struct Channels {
  int r, g, b;
};

// Unpacks an RGB565 pixel into 5-, 6- and 5-bit channel values; Join packs them back and relies on
// each value staying within its width.
Channels Split(uint16_t p) { return {p >> 11, (p >> 5) & 63, p & 31}; }
uint16_t Join(const Channels& c) { return uint16_t((c.r << 11) | (c.g << 5) | c.b); }
// Maps an 8-bit value to a blend weight of 0..256 so that 255 means full weight: 255 + 255/128 =
// 256, 128 gives 129, 0 gives 0.
int Weight(uint32_t v8) { return int(v8 + v8 / 128); }
uint32_t Opacity(const BlitFx& fx) { return std::min<uint32_t>(fx.opacity, 255); }

bool InClip(const Surface& s, int64_t x, int64_t y) {
  const Rect& c = s.Clip();
  return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}

bool Inside(const Surface& s, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < s.Width() && y < s.Height();
}

// Blends with weight w out of 256: w = 256 writes the colour exactly and w = 0 leaves the pixel as
// it was. For example, red 31 over red 0 at w = 129 gives 31*129/256 = 15.
void Put(Surface& dst, int x, int y, uint16_t color, int w) {
  uint16_t& d = dst.Row(y)[x];
  const Channels s = Split(color), o = Split(d);
  d = Join({(s.r * w + o.r * (256 - w)) / 256, (s.g * w + o.g * (256 - w)) / 256,
            (s.b * w + o.b * (256 - w)) / 256});
}

// Draws source pixel `s` (alpha pixel `a` when there is a mask) at (x, y).
void DrawPixel(Surface& dst, int64_t x, int64_t y, uint16_t s, const uint16_t* a, uint16_t key,
               uint32_t flags, const BlitFx& fx) {
  // The clip is tested before anything else, so clipped pixels cost no further work; the key is
  // compared with the raw source pixel, before any fill or modulation.
  if (!InClip(dst, x, y)) return;
  if ((flags & kBlitKeySrc) && s == key) return;
  uint16_t color = s;
  // A fill replaces the colour but keeps the source's key holes and the mask's alpha shape.
  if (flags & kBlitColorFill) {
    color = ColorRefTo565(fx.color);
  } else if (flags & kBlitColorMod) {
    // Each channel is scaled by the weight of its byte of fx.color (red in the low byte): red 20
    // with byte 128 gives 20*129/256 = 10, and byte 255 leaves it unchanged.
    const Channels c = Split(s);
    color = Join({c.r * Weight(fx.color & 0xFF) / 256, c.g * Weight((fx.color >> 8) & 0xFF) / 256,
                  c.b * Weight((fx.color >> 16) & 0xFF) / 256});
  }
  int w = 256;
  if (a) {
    uint32_t alpha = MaskAlpha(*a);
    // Opacity multiplies the mask's alpha: alpha 255 at opacity 128 gives 255*129/256 = 128, which
    // becomes weight 129.
    if (flags & kBlitOpacity) alpha = alpha * uint32_t(Weight(Opacity(fx))) / 256;
    w = Weight(alpha);
  } else if (flags & kBlitOpacity) {
    w = Weight(Opacity(fx));
  }
  Put(dst, int(x), int(y), color, w);
}

ZRESULT OneToOne(Surface& dst, int x, int y, const Surface& src, const Rect* srcRect,
                 const Surface* alpha, const Rect* alphaRect, uint32_t flags, const BlitFx* fx) {
  if (!dst.IsValid() || !src.IsValid() || (alpha && !alpha->IsValid())) return Z_E_INVALIDARG;
  const BlitFx e = fx ? *fx : BlitFx{};
  // Work from a copy so that a source that is also the destination reads
  // its pixels as they were before the blit.
  Surface s, a;
  // The copies are taken before any pixel is written, so the result does not depend on drawing
  // order when src or alpha is dst.
  s.Create(src.Width(), src.Height());
  std::copy(src.Pixels(), src.Pixels() + size_t(src.Pitch()) * src.Height(), s.Pixels());
  if (alpha) {
    a.Create(alpha->Width(), alpha->Height());
    std::copy(alpha->Pixels(), alpha->Pixels() + size_t(alpha->Pitch()) * alpha->Height(),
              a.Pixels());
  }
  // The source rectangle is not clamped here; positions outside the source are skipped one by one,
  // so the pixels that are drawn keep their offsets from (x, y).
  const Rect sr = srcRect ? *srcRect : src.Bounds();
  const Rect ar = alpha ? (alphaRect ? *alphaRect : alpha->Bounds()) : Rect{};
  for (int64_t j = 0; j < int64_t(sr.bottom) - sr.top; ++j) {
    for (int64_t i = 0; i < int64_t(sr.right) - sr.left; ++i) {
      const int64_t sx = sr.left + i, sy = sr.top + j;
      if (!Inside(s, sx, sy)) continue;
      const uint16_t* ap = nullptr;
      if (alpha) {
        const int64_t ax = ar.left + i, ay = ar.top + j;
        // The mask pixel sits at the same offset (i, j) inside the mask rectangle; offsets beyond
        // that rectangle's size draw nothing.
        if (i >= int64_t(ar.right) - ar.left || j >= int64_t(ar.bottom) - ar.top) continue;
        if (!Inside(a, ax, ay)) continue;
        ap = &a.Row(int(ay))[ax];
      }
      DrawPixel(dst, x + i, y + j, s.Row(int(sy))[sx], ap, src.ColorKey(), flags, e);
    }
  }
  return Z_OK;
}

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? Rect{} : r;
}

ZRESULT Stretched(Surface& dst, const Rect& dstRect, const Surface& src, const Rect* srcRect,
                  const Surface* alpha, const Rect* alphaRect, uint32_t flags, const BlitFx* fx) {
  if (!dst.IsValid() || !src.IsValid() || (alpha && !alpha->IsValid())) return Z_E_INVALIDARG;
  const BlitFx e = fx ? *fx : BlitFx{};
  Surface s, a;
  s.Create(src.Width(), src.Height());
  std::copy(src.Pixels(), src.Pixels() + size_t(src.Pitch()) * src.Height(), s.Pixels());
  // Unlike OneToOne, the rectangles are clamped to their surfaces first, so the sample map spans
  // only real pixels.
  Rect sr = Intersect(srcRect ? *srcRect : src.Bounds(), src.Bounds());
  Rect ar;
  if (alpha) {
    a.Create(alpha->Width(), alpha->Height());
    std::copy(alpha->Pixels(), alpha->Pixels() + size_t(alpha->Pitch()) * alpha->Height(),
              a.Pixels());
    ar = Intersect(alphaRect ? *alphaRect : alpha->Bounds(), alpha->Bounds());
    // With a mask, both rectangles are cut to their common size so that one (iu, iv) indexes both.
    const int w = std::min(sr.Width(), ar.Width()), h = std::min(sr.Height(), ar.Height());
    sr.right = sr.left + w;
    sr.bottom = sr.top + h;
  }
  if (sr.IsEmpty()) return Z_OK;
  detail::SampleMap m;
  if (!detail::MakeSampleMap(dstRect, sr.Width(), sr.Height(), (flags & kBlitRotate) != 0,
                             e.rotation, &m))
    return Z_OK;
  // The box is not clipped yet; DrawPixel drops pixels outside the destination clip one by one.
  for (int64_t y = m.box.top; y < m.box.bottom; ++y) {
    for (int64_t x = m.box.left; x < m.box.right; ++x) {
      const int64_t kx = x - m.box.left, ky = y - m.box.top;
      const int64_t u = m.u0 + kx * m.dudx + ky * m.dudy;
      const int64_t v = m.v0 + kx * m.dvdx + ky * m.dvdy;
      if (u < 0 || u >= m.uLimit || v < 0 || v >= m.vLimit) continue;
      // The 16.16 position is truncated to a whole source pixel: u = 0x28000 gives column 2 of the
      // source rectangle.
      const int iu = int(u >> 16), iv = int(v >> 16);
      const uint16_t* ap = alpha ? &a.Row(ar.top + iv)[ar.left + iu] : nullptr;
      DrawPixel(dst, x, y, s.Row(sr.top + iv)[sr.left + iu], ap, src.ColorKey(), flags, e);
    }
  }
  return Z_OK;
}

}  // namespace

ZRESULT Blit(Surface& dst, int x, int y, const Surface& src, const Rect* srcRect, uint32_t flags,
             const BlitFx* fx) {
  return OneToOne(dst, x, y, src, srcRect, nullptr, nullptr, flags, fx);
}

ZRESULT AlphaBlit(Surface& dst, int x, int y, const Surface& src, const Rect* srcRect,
                  const Surface& alpha, const Rect* alphaRect, uint32_t flags,
                  const BlitFx* fx) {
  return OneToOne(dst, x, y, src, srcRect, &alpha, alphaRect, flags, fx);
}

ZRESULT StretchBlit(Surface& dst, const Rect& dstRect, const Surface& src, const Rect* srcRect,
                    uint32_t flags, const BlitFx* fx) {
  return Stretched(dst, dstRect, src, srcRect, nullptr, nullptr, flags, fx);
}

ZRESULT StretchAlphaBlit(Surface& dst, const Rect& dstRect, const Surface& src,
                         const Rect* srcRect, const Surface& alpha, const Rect* alphaRect,
                         uint32_t flags, const BlitFx* fx) {
  return Stretched(dst, dstRect, src, srcRect, &alpha, alphaRect, flags, fx);
}

void FillRect(Surface& dst, const Rect* r, uint16_t color, uint32_t opacity) {
  if (!dst.IsValid()) return;
  const Rect area = r ? *r : dst.Bounds();
  const int w = Weight(std::min<uint32_t>(opacity, 255));
  // The area is bounded by the surface and then tested against the clip pixel by pixel.
  for (int64_t y = std::max(area.top, 0); y < std::min(area.bottom, dst.Height()); ++y)
    for (int64_t x = std::max(area.left, 0); x < std::min(area.right, dst.Width()); ++x)
      if (InClip(dst, x, y)) Put(dst, int(x), int(y), color, w);
}

// Steps along the longer axis and draws n + 1 points, both ends included, rounding the other axis
// to the nearest pixel.
void DrawLine(Surface& dst, int x0, int y0, int x1, int y1, uint16_t color, uint32_t opacity) {
  if (!dst.IsValid()) return;
  const int w = Weight(std::min<uint32_t>(opacity, 255));
  const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int64_t n = std::max(adx, ady);
  for (int64_t i = 0; i <= n; ++i) {
    int64_t x, y;
    if (adx >= ady) {
      x = x0 + (dx < 0 ? -i : i);
      // (2*i*ady + n) / (2n) is i*ady/n rounded: from (0,0) to (4,1), i = 1 gives 0 and i = 2
      // gives 1. n = 0 (both ends the same) draws the single point.
      const int64_t off = n == 0 ? 0 : (2 * i * ady + n) / (2 * n);
      y = y0 + (dy < 0 ? -off : off);
    } else {
      y = y0 + (dy < 0 ? -i : i);
      // Here ady > adx, so n is at least 1 and the division is safe.
      const int64_t off = (2 * i * adx + n) / (2 * n);
      x = x0 + (dx < 0 ? -off : off);
    }
    if (InClip(dst, x, y)) Put(dst, int(x), int(y), color, w);
  }
}

void DrawRectOutline(Surface& dst, const Rect& r, uint16_t color, uint32_t opacity) {
  if (!dst.IsValid()) return;
  const int w = Weight(std::min<uint32_t>(opacity, 255));
  // Walks the whole rectangle but draws only its border, so a rectangle one pixel wide or high is
  // drawn solid.
  for (int64_t y = r.top; y < r.bottom; ++y)
    for (int64_t x = r.left; x < r.right; ++x) {
      const bool edge = y == r.top || y == r.bottom - 1 || x == r.left || x == r.right - 1;
      if (edge && InClip(dst, x, y)) Put(dst, int(x), int(y), color, w);
    }
}

}  // namespace plat::ref
