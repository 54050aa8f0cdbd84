// A small RGBA canvas for the image generators: anti-aliased rounded
// rectangles, circles and thick lines filled with flat colours or vertical
// gradients, composited "over". Colours are 0xRRGGBB plus a separate alpha.
// The result converts to RGB565 pixels (with the magenta colour key where the
// image is fully transparent) and to an 8-bit alpha plane.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace ztools {

struct Rgbaf {
  float r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied), 0..1
};

Rgbaf Color(uint32_t rgb, float alpha = 1.0f);
Rgbaf Mix(const Rgbaf& a, const Rgbaf& b, float t);

// Paint: the colour of the shape at a pixel centre.
using Paint = std::function<Rgbaf(float x, float y)>;
Paint Flat(const Rgbaf& c);
// Vertical gradient from `top` at y0 to `bottom` at y1 (clamped outside).
Paint VGradient(const Rgbaf& top, const Rgbaf& bottom, float y0, float y1);

class Canvas {
 public:
  Canvas(int width, int height);

  int Width() const { return w_; }
  int Height() const { return h_; }
  Rgbaf Get(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }

  void Clear(const Rgbaf& c = Rgbaf{});
  // Fills the whole canvas (over what is there).
  void FillAll(const Paint& p);
  // Rounded rectangle [x0, x1) x [y0, y1) with corner radius r.
  void FillRoundRect(float x0, float y0, float x1, float y1, float r, const Paint& p);
  // Outline of the same shape, `width` pixels wide, inside the edge.
  void StrokeRoundRect(float x0, float y0, float x1, float y1, float r, float width, const Paint& p);
  void FillCircle(float cx, float cy, float radius, const Paint& p);
  // A line from (x0, y0) to (x1, y1), `width` wide, with round ends.
  void Line(float x0, float y0, float x1, float y1, float width, const Paint& p);
  // Soft shadow of a rounded rectangle: opacity falls off over `blur` pixels.
  void Shadow(float x0, float y0, float x1, float y1, float r, float blur, float opacity);
  // Multiplies every pixel's alpha by `k` (fades for appearing strips).
  void ScaleAlpha(float k);
  // Composites a colour over one pixel with a coverage 0..1 (outside: nothing).
  void Blend(int x, int y, const Rgbaf& c, float coverage) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) Over(x, y, c, coverage);
  }
  // Copies another canvas to (x, y), replacing the pixels.
  void Paste(const Canvas& src, int x, int y);

  // RGB565 pixels; fully transparent pixels become the key 0xF81F, and an
  // opaque pixel that would equal the key is moved off it by one step.
  std::vector<uint16_t> To565() const;
  // Alpha as bytes 0..255.
  std::vector<uint8_t> Alpha() const;

 private:
  // Composites paint over each pixel with coverage from the signed distance
  // (negative inside) of a shape, within the bounding box given.
  void Cover(float bx0, float by0, float bx1, float by1, const std::function<float(float, float)>& sd,
             const Paint& p);
  void Over(int x, int y, const Rgbaf& c, float coverage);

  int w_, h_;
  std::vector<Rgbaf> px_;
};

uint16_t ToPixel565(const Rgbaf& c);

}  // namespace ztools
