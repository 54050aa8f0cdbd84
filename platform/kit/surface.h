// RGB565 surfaces: the pixel memory every image, sprite and back buffer uses.
// A surface owns its pixels (or wraps caller memory); pitch is in pixels.
// Not thread-safe: a surface is used by one thread at a time (the
// application lock serialises drawing), also when it is only read: the
// blitters keep a run list of a source's pixels inside it (see below).
//
// Pixel changes: every non-const way to the pixels (Pixels(), Row(), Fill,
// SetPixel, Create, CopyFrom, moving) counts as a change and drops what the
// blitters keep about the old pixels. A pointer taken from Pixels() or Row()
// is for writing now: after the surface has been read by a blit, take it
// again (or call Touch()) before writing through it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/system/types.h"

namespace plat {

namespace detail {
struct RunCache;  // the blitters' run lists of a surface (blit_detail.h)
}

constexpr uint16_t kColorKey565 = 0xF81F;     // magenta, the transparent colour
constexpr uint32_t kColorKeyRGB = 0xFF00FF;   // the same as a 0xRRGGBB value

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  static Rect XYWH(int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; }
};

// 0xRRGGBB -> RGB565
constexpr uint16_t To565(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F));
}
// RGB565 -> 0xRRGGBB (low bits replicated)
constexpr uint32_t From565(uint16_t c) {
  uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

class Surface {
 public:
  Surface();
  Surface(int width, int height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  // Moving hands the pixels over; the moved-from surface is left empty.
  Surface(Surface&& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;

  // Makes this surface a copy of another one: size, pixels, colour key and
  // clip. Copying an empty surface empties this one. False when the pixels
  // cannot be allocated (this surface is then empty).
  bool CopyFrom(const Surface& other);

  // Allocates width x height pixels (contents zeroed); false for sizes <= 0
  // or absurd sizes. Resets the clip to the whole surface.
  bool Create(int width, int height);
  void Destroy();

  bool IsValid() const { return pixels_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitch_; }  // in pixels
  uint16_t* Pixels() {
    Touch();
    return pixels_;
  }
  const uint16_t* Pixels() const { return pixels_; }
  uint16_t* Row(int y) {
    Touch();
    return pixels_ + static_cast<ptrdiff_t>(y) * pitch_;
  }
  const uint16_t* Row(int y) const { return pixels_ + static_cast<ptrdiff_t>(y) * pitch_; }

  // Marks the pixels changed. Version() grows with every change, so that
  // whatever was worked out from the pixels can tell it is out of date.
  void Touch() { ++version_; }
  uint64_t Version() const { return version_; }
  // The blitters' run lists (null until a blit makes them). Mutable through a
  // const surface: a source keeps its lists; they check Version() themselves.
  detail::RunCache* Runs() const { return runs_.get(); }
  detail::RunCache& MakeRuns() const;

  // Colour key for keyed blits (RGB565); magenta by default.
  uint16_t ColorKey() const { return colorKey_; }
  void SetColorKey(uint16_t key) { colorKey_ = key; }

  // Clip rectangle applied to drawing *into* this surface.
  const Rect& Clip() const { return clip_; }
  void SetClip(const Rect* r);  // null = whole surface; clamped to the surface
  Rect Bounds() const { return Rect{0, 0, width_, height_}; }

  // Fills the clip-intersected rectangle (whole clip when r is null).
  void Fill(uint16_t color, const Rect* r = nullptr);
  uint16_t GetPixel(int x, int y) const;  // 0 outside the surface
  void SetPixel(int x, int y, uint16_t c);  // clipped

 private:
  void MoveFrom(Surface& other) noexcept;

  std::vector<uint16_t> storage_;
  mutable std::unique_ptr<detail::RunCache> runs_;
  uint64_t version_ = 0;
  uint16_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0, pitch_ = 0;
  uint16_t colorKey_ = kColorKey565;
  Rect clip_;
};

}  // namespace plat
