/*
 * Manages a surface's pixel memory: Create allocates a zeroed buffer starting on a 64-byte
 * boundary and resets the clip; Destroy, CopyFrom and MoveFrom empty or replace it; Fill, GetPixel
 * and SetPixel work within the clip or the bounds. Each path that changes pixels raises the
 * version through Touch, directly or through the non-const Row, so run lists the blitters made
 * from older pixels can tell they are stale. Moving hands over the storage, the run cache and the
 * version together.
 */
#include "platform/kit/surface.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/kit/blit_detail.h"

namespace plat {

namespace {
// Fills n pixels: 8-byte words of four pixels in the middle, which the
// compiler turns into wide stores.
void FillRun(uint16_t* d, size_t n, uint16_t color) {
  // Pixels are 2-byte aligned, so at most three pixels are written here before the address is
  // 8-byte aligned.
  while (n > 0 && (reinterpret_cast<uintptr_t>(d) & 7) != 0) {
    *d++ = color;
    --n;
  }
  // The multiply copies the 16-bit colour into all four lanes, e.g. 0x1234 becomes
  // 0x1234123412341234.
  const uint64_t pattern = uint64_t(color) * 0x0001000100010001ull;
  const size_t words = n / 4;
  for (size_t i = 0; i < words; ++i) std::memcpy(d + 4 * i, &pattern, sizeof pattern);
  d += words * 4;
  for (size_t i = 0; i < n % 4; ++i) d[i] = color;
}

constexpr int64_t kMaxPixels = int64_t(1) << 26;  // 64 Mpixel: anything larger is a corrupt size
}

Surface::Surface() = default;
Surface::Surface(int width, int height) { Create(width, height); }
Surface::~Surface() = default;
Surface::Surface(Surface&& other) noexcept { MoveFrom(other); }
Surface& Surface::operator=(Surface&& other) noexcept {
  if (this != &other) MoveFrom(other);
  return *this;
}

detail::RunCache& Surface::MakeRuns() const {
  if (!runs_) runs_ = std::make_unique<detail::RunCache>();
  return *runs_;
}

bool Surface::Create(int width, int height) {
  Destroy();
  // Destroy runs first, so any failure leaves the surface empty; the product is taken in 64 bits
  // so a large width times height cannot overflow int.
  if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels) return false;
  // The pixels start on a cache line (64 bytes), as the wide copies of the
  // blitters and memcpy like their rows to.
  constexpr size_t kLine = 64 / sizeof(uint16_t);
  // kLine spare pixels leave room to move the start to the next 64-byte boundary. Example: data at
  // an address 16 past a boundary gives misalign 8, so pixels_ moves on 24 pixels (48 bytes).
  storage_.assign(static_cast<size_t>(width) * height + kLine, 0);
  const size_t misalign = (reinterpret_cast<uintptr_t>(storage_.data()) / sizeof(uint16_t)) % kLine;
  pixels_ = storage_.data() + (misalign ? kLine - misalign : 0);
  width_ = width;
  height_ = height;
  pitch_ = width;
  clip_ = Bounds();
  return true;
}

void Surface::Destroy() {
  storage_.clear();
  // clear alone keeps the capacity; shrink_to_fit gives the memory back.
  storage_.shrink_to_fit();
  runs_.reset();
  Touch();
  pixels_ = nullptr;
  width_ = height_ = pitch_ = 0;
  clip_ = Rect{};
}

bool Surface::CopyFrom(const Surface& other) {
  // A self-copy would destroy the very pixels it copies.
  if (&other == this) return IsValid();
  if (!other.IsValid()) {
    Destroy();
    return true;
  }
  if (!Create(other.width_, other.height_)) return false;
  // Row by row through Row, so the source's pitch is used for reading.
  for (int y = 0; y < height_; ++y)
    std::copy(other.Row(y), other.Row(y) + width_, Row(y));
  colorKey_ = other.colorKey_;
  // Set after Create, which resets the clip to the whole surface.
  clip_ = other.clip_;
  return true;
}

void Surface::MoveFrom(Surface& other) noexcept {
  storage_ = std::move(other.storage_);
  runs_ = std::move(other.runs_);
  // The run cache moves with its version; the source's version is then raised.
  version_ = other.version_;
  other.Touch();
  pixels_ = other.pixels_;
  width_ = other.width_;
  height_ = other.height_;
  pitch_ = other.pitch_;
  colorKey_ = other.colorKey_;
  clip_ = other.clip_;
  other.storage_.clear();
  other.pixels_ = nullptr;
  other.width_ = other.height_ = other.pitch_ = 0;
  other.clip_ = Rect{};
}

void Surface::SetClip(const Rect* r) {
  if (!r) {
    clip_ = Bounds();
    return;
  }
  // The clip is clamped inside the surface with right >= left and bottom >= top. Example: {-5, 2,
  // 300, 1} on 100 x 50 gives {0, 2, 100, 2}, an empty clip.
  clip_.left = std::clamp(r->left, 0, width_);
  clip_.top = std::clamp(r->top, 0, height_);
  clip_.right = std::clamp(r->right, clip_.left, width_);
  clip_.bottom = std::clamp(r->bottom, clip_.top, height_);
}

void Surface::Fill(uint16_t color, const Rect* r) {
  if (!pixels_) return;
  Rect a = clip_;
  if (r) {
    a.left = std::max(a.left, r->left);
    a.top = std::max(a.top, r->top);
    a.right = std::min(a.right, r->right);
    a.bottom = std::min(a.bottom, r->bottom);
  }
  if (a.IsEmpty()) return;
  // Full-width rows with pitch equal to width are contiguous, so one run covers (bottom - top) x
  // width pixels.
  if (a.left == 0 && a.right == width_ && pitch_ == width_) {
    // Whole rows of a packed surface: one run.
    FillRun(Row(a.top), static_cast<size_t>(Row(a.bottom) - Row(a.top)), color);
    return;
  }
  for (int y = a.top; y < a.bottom; ++y) FillRun(Row(y) + a.left, static_cast<size_t>(a.Width()), color);
}

uint16_t Surface::GetPixel(int x, int y) const {
  // Reads check the bounds only, not the clip.
  if (!pixels_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Row(y)[x];
}

void Surface::SetPixel(int x, int y, uint16_t c) {
  // Writes check the clip, not just the bounds.
  if (!pixels_ || x < clip_.left || y < clip_.top || x >= clip_.right || y >= clip_.bottom) return;
  Row(y)[x] = c;
}

}  // namespace plat
