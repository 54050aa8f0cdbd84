#include "island/windows/scrolling_image.h"

#include <cstdlib>

#include "framework/core/ino_file.h"
#include "island/windows/sky_common.h"
#include "platform/kit/blit.h"

namespace {

// Brings the pair (lo, hi) back by whole periods of `period` units: when hi
// went below 0 it moves up until hi is at least 0, and when lo (read in
// whole pixels, `shift` 1 for half pixels) went beyond `size` pixels it moves
// down until it is within; the other edge keeps its distance `extent`. One
// period is what a step no larger than the image needs; a larger step from
// the data takes as many as it needs instead of drifting off.
void Wrap(int64_t& lo, int64_t& hi, int size, int shift, int64_t extent) {
  const int64_t period = static_cast<int64_t>(size) << shift;
  if (period <= 0) return;
  if (hi < 0) {
    hi += period * ((-hi + period - 1) / period);
    lo = hi - extent;
  } else if ((lo >> shift) > size) {
    lo -= period * (((lo >> shift) - 1) / size);
    hi = lo + extent;
  }
}

// One tick of an axis: the countdown runs down, and when it is out the pair
// moves by the step and the countdown starts again from the period.
void Step(int64_t& lo, int64_t& hi, int32_t& countdown, int period, int step) {
  if (countdown != 0) {
    --countdown;
    return;
  }
  countdown = period;
  lo += step;
  hi += step;
}

}  // namespace

ZRESULT CScrollingImage::Load(CInoSection* section) {
  if (section == nullptr) return ZE_FAIL;
  m_pSection = section;
  ZRESULT r = LoadSkyImage(m_Image, section->GetUInt("image", 0));
  if (r != 0) return r;
  LoadSkyImage(m_ImageA, section->GetUInt("image_a", 0));  // optional
  m_bTwoImages = 0;
  m_Image2.Release(false);
  m_Image2A.Release(false);
  if (const uint32_t id2 = section->GetUInt("image2", 0)) {
    r = LoadSkyImage(m_Image2, id2);
    if (r != 0) return r;
    LoadSkyImage(m_Image2A, section->GetUInt("image2_a", 0));  // optional
    m_bTwoImages = 1;
  }
  section->GetRect("rect", m_Rect);
  section->GetEightInts("param", m_Params);
  m_Pos = m_Rect;
  if (m_bTwoImages) {
    m_Pos.left *= 2;
    m_Pos.right *= 2;
  }
  m_nCountX = 0;
  m_nCountY = 0;
  Update();
  return 0;
}

void CScrollingImage::Update() {
  int w = 0, h = 0;
  m_Image.GetFrameSize(&w, &h, -1);
  if (m_Params[2] > 0) {
    int64_t left = m_Pos.left, right = m_Pos.right;
    Step(left, right, m_nCountX, m_Params[2], m_Params[0]);
    const int shift = m_bTwoImages ? 1 : 0;
    Wrap(left, right, w, shift, (std::llabs(right - left) >> shift) << shift);
    m_Pos.left = static_cast<int>(left);
    m_Pos.right = static_cast<int>(right);
  }
  if (m_Params[3] >= 1) {
    int64_t top = m_Pos.top, bottom = m_Pos.bottom;
    Step(top, bottom, m_nCountY, m_Params[3], m_Params[1]);
    Wrap(top, bottom, h, 0, bottom - top);
    m_Pos.top = static_cast<int>(top);
    m_Pos.bottom = static_cast<int>(bottom);
  }
}

const CSprite& CScrollingImage::ShownImage() const {
  return (m_bTwoImages && (m_Pos.left & 1) == 0) ? m_Image2 : m_Image;
}

const CSprite& CScrollingImage::ShownAlpha() const {
  return (m_bTwoImages && (m_Pos.left & 1) == 0) ? m_Image2A : m_ImageA;
}

int CScrollingImage::TileOrigins(ZPoint (&out)[5]) const {
  const int x = m_bTwoImages ? (m_Pos.left >> 1) : m_Pos.left;
  const int y = m_Pos.top;
  int w = 0, h = 0;
  m_Image.GetFrameSize(&w, &h, -1);
  int n = 0;
  if (m_Rect.left < x) out[n++] = ZPoint{x - w, y};
  if (x < m_Rect.left) out[n++] = ZPoint{x + w, y};
  if (m_Rect.top < y) out[n++] = ZPoint{x, y - h};
  if (y < m_Rect.top) out[n++] = ZPoint{x, y + h};
  out[n++] = ZPoint{x, y};
  return n;
}

void CScrollingImage::Draw(plat::Surface& target) {
  const CImageSurface* frame = ShownImage().GetFrameSurface(-1);
  if (frame == nullptr) return;
  const CImageSurface* alpha = ShownAlpha().GetFrameSurface(-1);
  m_SavedClip = target.Clip();
  target.SetClip(&m_Rect);
  ZPoint tiles[5];
  const int n = TileOrigins(tiles);
  for (int i = 0; i < n; ++i) {
    if (alpha != nullptr) {
      plat::AlphaBlit(target, tiles[i].x, tiles[i].y, *frame, nullptr, *alpha, nullptr, 0);
    } else {
      plat::Blit(target, tiles[i].x, tiles[i].y, *frame, nullptr, 0);
    }
  }
  target.SetClip(&m_SavedClip);
}

int CScrollingImage::GetShade(int a, const ZPoint& point) const {
  const CImageSurface* alpha = ShownAlpha().GetFrameSurface(-1);
  if (alpha == nullptr) return a;
  ZPoint tiles[5];
  const int n = TileOrigins(tiles);
  for (int i = 0; i < n; ++i) {
    uint16_t pixel = 0;
    if (!plat::ReadPixel(*alpha, point.x - tiles[i].x, point.y - tiles[i].y, &pixel)) continue;
    a = AddCover(a, pixel >> 8);
    if (a > 200) return 255;
  }
  return a;
}
