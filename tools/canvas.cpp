/*
 * Implements the canvas by describing each shape as a signed-distance function. Cover turns the
 * distance at every pixel centre into a coverage, and Over composites the paint "over" the stored
 * straight-alpha pixel. FillRoundRect, StrokeRoundRect, FillCircle and Line only build a distance
 * lambda and a bounding box for Cover. Shadow, FillAll, ScaleAlpha and Paste walk the pixels
 * themselves. To565 quantizes with an ordered dither and reserves the colour key for fully
 * transparent pixels, and Alpha rounds alpha the same way into bytes.
 */
#include "tools/canvas.h"

#include <algorithm>
#include <cmath>

namespace ztools {

// Each 8-bit channel is scaled to 0..1; for example 0xFF8000 gives r 1, g 128/255 (about 0.502)
// and b 0.
Rgbaf Color(uint32_t rgb, float alpha) {
  return Rgbaf{((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}

// All four channels are interpolated linearly; t is clamped first, so a position beyond either end
// returns a or b exactly.
Rgbaf Mix(const Rgbaf& a, const Rgbaf& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return Rgbaf{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Paint Flat(const Rgbaf& c) {
  return [c](float, float) { return c; };
}

// When y1 <= y0 every pixel gets `top`. Otherwise Mix clamps, so rows above y0 are `top` and rows
// below y1 are `bottom`; with y0 10 and y1 30, y 20 gets the halfway colour.
Paint VGradient(const Rgbaf& top, const Rgbaf& bottom, float y0, float y1) {
  return [=](float, float y) { return Mix(top, bottom, y1 > y0 ? (y - y0) / (y1 - y0) : 0.0f); };
}

// Pixels start as Rgbaf{}, which is fully transparent. The width is widened to size_t before the
// multiply so large sizes do not overflow int.
Canvas::Canvas(int width, int height) : w_(width), h_(height), px_(static_cast<size_t>(width) * height) {}

void Canvas::Clear(const Rgbaf& c) { std::fill(px_.begin(), px_.end(), c); }

void Canvas::Blend(int x, int y, const Rgbaf& c, float coverage) {
  if (x >= 0 && y >= 0 && x < w_ && y < h_) Over(x, y, c, coverage);
}

// Straight-alpha "over": the source alpha is a = c.a * coverage, the result alpha is a + d.a(1 -
// a), and colours are weighted by their alphas and divided by the result alpha so they stay
// unpremultiplied. For example, red at a 0.5 over opaque blue gives alpha 1, r 0.5 and b 0.5.
// There is no bounds check here, so callers must pass coordinates inside the canvas.
void Canvas::Over(int x, int y, const Rgbaf& c, float coverage) {
  float a = c.a * std::clamp(coverage, 0.0f, 1.0f);
  // A zero coverage or a transparent colour leaves the pixel exactly as it was.
  if (a <= 0.0f) return;
  Rgbaf& d = px_[static_cast<size_t>(y) * w_ + x];
  float outA = a + d.a * (1.0f - a);
  if (outA <= 0.0f) {
    d = Rgbaf{};
    return;
  }
  d.r = (c.r * a + d.r * d.a * (1.0f - a)) / outA;
  d.g = (c.g * a + d.g * d.a * (1.0f - a)) / outA;
  d.b = (c.b * a + d.b * d.a * (1.0f - a)) / outA;
  d.a = outA;
}

// The box is widened by one pixel on each side and clamped to the canvas, because pixels whose
// centres lie up to half a pixel outside the shape still get partial coverage.
void Canvas::Cover(float bx0, float by0, float bx1, float by1, const std::function<float(float, float)>& sd,
                   const Paint& p) {
  int x0 = std::max(0, static_cast<int>(std::floor(bx0 - 1)));
  int y0 = std::max(0, static_cast<int>(std::floor(by0 - 1)));
  int x1 = std::min(w_, static_cast<int>(std::ceil(bx1 + 1)));
  int y1 = std::min(h_, static_cast<int>(std::ceil(by1 + 1)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      float cx = x + 0.5f, cy = y + 0.5f;
      // Coverage is 0.5 - d: a centre on the edge (d 0) gets 0.5, half a pixel inside gets 1, and
      // half a pixel outside gets 0. This gives a one-pixel linear anti-aliasing ramp.
      float cov = std::clamp(0.5f - sd(cx, cy), 0.0f, 1.0f);
      if (cov > 0.0f) Over(x, y, p(cx, cy), cov);
    }
}

// Full coverage is used, so a paint with alpha below 1 blends with the pixels already there
// instead of replacing them.
void Canvas::FillAll(const Paint& p) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) Over(x, y, p(x + 0.5f, y + 0.5f), 1.0f);
}

namespace {

// The radius is clamped to half the smaller side. q is how far the point lies past an inner box
// shrunk by r; outside the result is the Euclidean distance minus r, and inside it is negative.
// Example: box 0..10 x 0..10 with r 2 and point (12, 5) gives q (4, -3), so the distance is 4 - 2
// = 2.
float SdRoundRect(float px, float py, float x0, float y0, float x1, float y1, float r) {
  float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  float hx = (x1 - x0) * 0.5f, hy = (y1 - y0) * 0.5f;
  r = std::min({r, hx, hy});
  float qx = std::fabs(px - cx) - (hx - r), qy = std::fabs(py - cy) - (hy - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// The projection onto AB, clamped to 0..1, picks the nearest point of the segment. A zero-length
// segment gives the distance to A.
float SdSegment(float px, float py, float ax, float ay, float bx, float by) {
  float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
  float len2 = bax * bax + bay * bay;
  float h = len2 > 0 ? std::clamp((pax * bax + pay * bay) / len2, 0.0f, 1.0f) : 0.0f;
  float dx = pax - bax * h, dy = pay - bay * h;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void Canvas::FillRoundRect(float x0, float y0, float x1, float y1, float r, const Paint& p) {
  Cover(x0, y0, x1, y1, [=](float x, float y) { return SdRoundRect(x, y, x0, y0, x1, y1, r); }, p);
}

// max(d, -(d + width)) is negative only for -width < d < 0, a band inside the edge. With width 2,
// d -1 gives -1 (inside the stroke) and d -3 gives 1 (outside it).
void Canvas::StrokeRoundRect(float x0, float y0, float x1, float y1, float r, float width, const Paint& p) {
  Cover(x0, y0, x1, y1,
        [=](float x, float y) {
          float d = SdRoundRect(x, y, x0, y0, x1, y1, r);
          return std::max(d, -(d + width));
        },
        p);
}

void Canvas::FillCircle(float cx, float cy, float radius, const Paint& p) {
  Cover(cx - radius, cy - radius, cx + radius, cy + radius,
        [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; }, p);
}

// Subtracting half the width from the segment distance gives a capsule, hence the round ends, and
// the box grows by that half width.
void Canvas::Line(float x0, float y0, float x1, float y1, float width, const Paint& p) {
  float h = width * 0.5f;
  Cover(std::min(x0, x1) - h, std::min(y0, y1) - h, std::max(x0, x1) + h, std::max(y0, y1) + h,
        [=](float x, float y) { return SdSegment(x, y, x0, y0, x1, y1) - h; }, p);
}

// Every pixel is visited, because the shadow reaches `blur` pixels past the rectangle. Inside the
// rectangle t is 1, and outside it falls off quadratically; with blur 4, d 2 gives t 0.5 and an
// alpha of opacity * 0.25.
void Canvas::Shadow(float x0, float y0, float x1, float y1, float r, float blur, float opacity) {
  Paint black = Flat(Rgbaf{0, 0, 0, 1});
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      float d = SdRoundRect(x + 0.5f, y + 0.5f, x0, y0, x1, y1, r);
      if (d >= blur) continue;
      float t = d <= 0 ? 1.0f : 1.0f - d / blur;
      Over(x, y, Rgbaf{0, 0, 0, opacity * t * t}, 1.0f);
    }
}

void Canvas::ScaleAlpha(float k) {
  for (Rgbaf& p : px_) p.a = std::clamp(p.a * k, 0.0f, 1.0f);
}

// Source pixels replace the destination including alpha, with no compositing. Parts that fall
// outside this canvas are skipped.
void Canvas::Paste(const Canvas& src, int x, int y) {
  for (int sy = 0; sy < src.h_; ++sy)
    for (int sx = 0; sx < src.w_; ++sx) {
      int dx = x + sx, dy = y + sy;
      if (dx >= 0 && dy >= 0 && dx < w_ && dy < h_)
        px_[static_cast<size_t>(dy) * w_ + dx] = src.px_[static_cast<size_t>(sy) * src.w_ + sx];
    }
}

// Each channel is rounded to the nearest level with no dither and no key handling, so a caller
// that uses the key must keep ink off 0xF81F itself.
uint16_t ToPixel565(const Rgbaf& c) {
  auto q = [](float v, int max) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * max)); };
  return static_cast<uint16_t>((q(c.r, 31) << 11) | (q(c.g, 63) << 5) | q(c.b, 31));
}

std::vector<uint16_t> Canvas::To565() const {
  // 4x4 ordered dither: smooth gradients without bands in 16 bits; colours
  // that 16 bits hold exactly stay exact.
  static const float kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // floor(v * max + d) with d strictly between 0 and 1 leaves an exact level n as n. The min keeps
  // v = 1 at max even when d is added.
  auto q = [](float v, int max, float d) {
    return static_cast<uint32_t>(std::min<float>(static_cast<float>(max), std::floor(std::clamp(v, 0.0f, 1.0f) * max + d)));
  };
  std::vector<uint16_t> out(px_.size());
  for (size_t i = 0; i < px_.size(); ++i) {
    uint8_t a = static_cast<uint8_t>(std::lround(std::clamp(px_[i].a, 0.0f, 1.0f) * 255));
    int x = static_cast<int>(i % w_), y = static_cast<int>(i / w_);
    // Thresholds run from 1/32 to 31/32. A value at level 10.4 rounds up to 11 only where the
    // threshold exceeds 0.6, which is 6 of the 16 cells, so the average stays close to 10.4.
    float d = (kBayer[y & 3][x & 3] + 0.5f) / 16.0f;
    const Rgbaf& c = px_[i];
    uint16_t p = static_cast<uint16_t>((q(c.r, 31, d) << 11) | (q(c.g, 63, d) << 5) | q(c.b, 31, d));
    // A pixel whose alpha rounds to 0 becomes the key. Any other pixel that lands on the key loses
    // the lowest blue bit, so it is never read as transparent.
    if (a == 0) p = 0xF81F;
    else if (p == 0xF81F) p = 0xF81E;
    out[i] = p;
  }
  return out;
}

// Alpha uses the same rounding as To565, so a pixel is keyed there exactly when its byte here is
// 0.
std::vector<uint8_t> Canvas::Alpha() const {
  std::vector<uint8_t> out(px_.size());
  for (size_t i = 0; i < px_.size(); ++i)
    out[i] = static_cast<uint8_t>(std::lround(std::clamp(px_[i].a, 0.0f, 1.0f) * 255));
  return out;
}

}  // namespace ztools
