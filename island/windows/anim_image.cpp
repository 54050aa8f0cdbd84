/*
 * Turns one sky island's section into a moving, fading picture. Load reads the section and builds
 * three work surfaces. Update, once per game tick, advances the elliptic motion and the step
 * chain, and Draw and GetShade then read the resulting rectangle and opacities. m_Rect is in
 * tenths of a pixel under elliptic motion and in pixels otherwise, so PixelRect, TenthsRect and
 * GetCentre convert by the unit in use. In sequence mode a base layer and a step layer cross-fade;
 * when the step is fully in, its images become the base and the next step is entered.
 */
#include "island/windows/anim_image.h"

#include <algorithm>
#include <cmath>

#include "framework/core/ino_file.h"
#include "island/windows/sky_common.h"
#include "platform/kit/blit.h"

namespace {

// Positions are kept well inside the int range, so that a rectangle built
// around them cannot overflow whatever the data says.
constexpr double kMaxCoordinate = 1 << 28;

// NaN becomes 0, and every other value is clamped to ±2^28 before truncating toward zero.
int Truncate(double v) {
  if (!(v == v)) return 0;  // NaN
  return static_cast<int>(std::clamp(v, -kMaxCoordinate, kMaxCoordinate));
}

plat::BlitFx OpacityFx(int opacity) {
  plat::BlitFx fx;
  fx.opacity = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
  return fx;
}

// One RGB565 pixel from weighted neighbours, each channel on its own bits:
// (sum of weight x channel) / divisor, rounded down.
inline uint16_t Weigh(uint32_t w0, uint16_t p0, uint32_t w1, uint16_t p1, uint32_t w2, uint16_t p2, uint32_t w3,
                      uint16_t p3, uint32_t divisor) {
  uint32_t out = 0;
  // Each channel is weighed in place, and the & mask drops the remainder that would spill into the
  // next channel's bits. For example, red 0x0800 and 0x1000 at weight 50 each over 100 give
  // 0x0C00, which becomes 0x0800.
  for (const uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) {
    const uint32_t sum = w0 * (p0 & mask) + w1 * (p1 & mask) + w2 * (p2 & mask) + w3 * (p3 & mask);
    out |= (sum / divisor) & mask;
  }
  return static_cast<uint16_t>(out);
}

// The image shifted by (fx, fy) tenths: `src` stretched to f x g in `work`,
// then every pixel of `dst`'s f x g area mixed from the pixel of `work` and
// its neighbours right, below and below-right.
void ShiftInto(plat::Surface& work, plat::Surface& dst, const plat::Surface& src, int f, int g, int fx, int fy) {
  const plat::Rect area{0, 0, f, g};
  work.SetClip(&area);
  plat::StretchBlit(work, area, src, nullptr, 0);
  // The weights in each branch add up to the divisor for any fx and fy in 0..9, so every result is
  // a weighted mean of its pixels.
  const uint32_t ux = static_cast<uint32_t>(fx), uy = static_cast<uint32_t>(fy);
  for (int y = 0; y < g; ++y) {
    const uint16_t* a = work.Row(y);
    const uint16_t* below = y < g - 1 ? work.Row(y + 1) : a;
    uint16_t* d = dst.Row(y);
    for (int x = 0; x < f; ++x) {
      const bool lastColumn = x == f - 1, lastRow = y == g - 1;
      if (!lastColumn && !lastRow) {
        d[x] = Weigh(ux * uy, a[x], (10 - ux) * uy, a[x + 1], ux * (10 - uy), below[x], (10 - ux) * (10 - uy),
                     below[x + 1], 100);
      } else if (!lastRow) {
        d[x] = Weigh(uy, a[x], 10 - uy, below[x], 0, 0, 0, 0, 10);
      } else if (!lastColumn) {
        d[x] = Weigh(ux, a[x], 10 - ux, a[x + 1], 0, 0, 0, 0, 10);
      } else {
        d[x] = a[x];
      }
    }
  }
}

}  // namespace

ZRESULT CAnimImage::Load(CInoSection* section) {
  if (section == nullptr) return ZE_FAIL;
  m_pSection = section;
  m_pNextName = section->FindValue("animate");
  m_bSequence = 0;
  m_pStepSection = nullptr;
  m_bNoFade = 0;
  // Fade-free mode is chosen once here, from the first step only: it applies when both of that
  // step's fade speeds are 0.
  if (m_pNextName != nullptr && EnterStep(m_pNextName) == 0) m_bNoFade = (m_nFadeOut == 0 && m_nFadeIn == 0);
  if (const ZRESULT r = LoadSectionImages(section, m_Image, m_ImageA); r != 0) return r;
  section->GetEightInts("param", m_Params);
  m_dAngle = section->GetDouble("angle", 0);
  m_dAngleStep = section->GetDouble("angle_dx", 0);
  GetTwoInts(section, "opacity", m_Opacity);
  GetTwoInts(section, "scale", m_Scale);
  int w = 0, h = 0;
  m_Image.GetFrameSize(&w, &h, -1);
  // The start rectangle is the frame size times 10.
  m_Rect = plat::Rect{0, 0, 10 * w, 10 * h};
  // All three work surfaces take the frame's size; with no frame they are destroyed.
  for (CImageSurface& work : m_Work) {
    if (w > 0 && h > 0) {
      work.Create(w, h);
    } else {
      work.Destroy();
    }
  }
  m_nMotionCount = 0;
  m_nOpacity = 255;
  // With a motion interval above 0, the counter is 0 at this point, so this call places the image
  // at once.
  Update();
  return 0;
}

ZRESULT CAnimImage::EnterStep(const char* name) {
  CInoSection* step = FindLandscapeSection(name);
  if (step == nullptr) return ZE_FAIL;
  if (const ZRESULT r = LoadSectionImages(step, m_StepImage, m_StepImageA); r != 0) return r;
  m_pStepSection = step;
  step->GetEightInts("param", m_StepParams);
  m_nHold = m_StepParams[0];
  m_nFadeOut = m_StepParams[1];
  m_nFadeIn = m_StepParams[2];
  m_pNextName = step->FindValue("next");
  m_nBaseOpacity = 255;
  m_nStepOpacity = 0;
  m_bSequence = 1;
  return 0;
}

void CAnimImage::TakeStepImages() {
  m_Image.Assign(m_StepImage);
  m_ImageA.Assign(m_StepImageA);
}

void CAnimImage::Update() {
  // Motion.
  if (m_Params[4] > 0) {
    if (m_nMotionCount != 0) {
      --m_nMotionCount;
    } else {
      m_nMotionCount = m_Params[4];
      m_dAngle += m_dAngleStep;
      int w = 0, h = 0;
      m_Image.GetFrameSize(&w, &h, -1);
      if (HasEllipticMotion()) {
        const double rx = m_Params[2], ry = m_Params[3];
        m_nCentreX = Truncate((rx * std::cos(m_dAngle) + m_Params[0]) * 10.0);
        m_nCentreY = Truncate((ry * std::sin(m_dAngle) + m_Params[1]) * 10.0);
        // t = (1 + sin)/2 runs from 0 at the top of the ellipse to 1 at its bottom, and both radii
        // are non-zero here. For example, at sin 0 with opacity 0..200, t is 0.5 and the opacity
        // is 100.
        const double t = (ry + ry * std::sin(m_dAngle)) / (2 * ry);
        m_nOpacity = Truncate(m_Opacity[0] + (static_cast<double>(m_Opacity[1]) - m_Opacity[0]) * t);
        const double factor = (m_Scale[0] + (static_cast<double>(m_Scale[1]) - m_Scale[0]) * t) * 0.01;
        // These are half sizes in tenths: a frame width of 40 at 40 percent gives factor 0.4 and
        // halfW 80, a rectangle 16 pixels wide.
        const int halfW = Truncate(5.0 * w * factor), halfH = Truncate(5.0 * h * factor);
        m_Rect = plat::Rect{m_nCentreX - halfW, m_nCentreY - halfH, m_nCentreX + halfW, m_nCentreY + halfH};
      } else {
        m_nOpacity = m_Opacity[1];
        m_nCentreX = Truncate(m_Params[0]);
        m_nCentreY = Truncate(m_Params[1]);
        // Without elliptic motion the rectangle is in pixels, with the frame centred on the param
        // point.
        m_Rect = plat::Rect{m_nCentreX - w / 2, m_nCentreY - h / 2, m_nCentreX + w / 2, m_nCentreY + h / 2};
      }
    }
  }
  if (!m_bSequence) return;

  // Sequence, without fading: each step's image shows at once for its hold.
  if (m_bNoFade) {
    // The hold counts down by one per tick; at 0 the next step's image shows fully at once and the
    // previous one is dropped, without blending.
    if (m_nHold < 1) {
      if (EnterStep(m_pNextName) != 0) return;
      m_nBaseOpacity = 0;
      m_nStepOpacity = 255;
      TakeStepImages();
    } else {
      --m_nHold;
    }
    return;
  }

  // Sequence with fading.
  if (m_nFadeOut < 1) {
    m_nFadeOut = 0;
    if (m_nHold > 0) {
      --m_nHold;
      return;
    }
  } else if (m_nBaseOpacity != 0 || m_nStepOpacity != 255) {
    if (m_nBaseOpacity > 0) m_nBaseOpacity = std::max(m_nBaseOpacity - m_nFadeOut, 0);
    if (m_nStepOpacity < 255) m_nStepOpacity = std::min(m_nStepOpacity + m_nFadeIn, 255);
    return;
  } else {
    m_nFadeOut = 0;
    TakeStepImages();
  }
  if (EnterStep(m_pNextName) != 0) {
    m_bSequence = 0;  // the chain ended: the base image stays, still
    return;
  }
  // A new step with a hold, or with no fade-out, waits for the next tick.
  if (m_nHold != 0 || m_nFadeOut < 1) return;
  if (m_nBaseOpacity == 0 && m_nStepOpacity == 255) {
    m_nFadeOut = 0;
    TakeStepImages();
    return;
  }
  // The first fade tick of a step moves twice as far.
  if (m_nBaseOpacity > 0) m_nBaseOpacity = std::max(m_nBaseOpacity - 2 * m_nFadeOut, 0);
  if (m_nStepOpacity < 255) m_nStepOpacity = std::min(m_nStepOpacity + 2 * m_nFadeIn, 255);
}

plat::Rect CAnimImage::PixelRect() const {
  if (!HasEllipticMotion()) return m_Rect;
  // Integer division truncates toward zero, so -15 tenths becomes -1 pixel.
  return plat::Rect{m_Rect.left / 10, m_Rect.top / 10, m_Rect.right / 10, m_Rect.bottom / 10};
}

plat::Rect CAnimImage::TenthsRect() const {
  if (HasEllipticMotion()) return m_Rect;
  return plat::Rect{m_Rect.left * 10, m_Rect.top * 10, m_Rect.right * 10, m_Rect.bottom * 10};
}

void CAnimImage::DrawLayer(plat::Surface& target, const CSprite& image, const CSprite& alpha, int opacity) {
  if (opacity <= 0) return;
  const CImageSurface* frame = image.GetFrameSurface(-1);
  if (frame == nullptr) return;
  const CImageSurface* mask = alpha.GetFrameSurface(-1);
  const plat::BlitFx fx = OpacityFx(opacity);
  const plat::Rect r = PixelRect();
  // Only elliptic motion scales the image, so only then is the blit stretched to the rectangle;
  // otherwise the image is placed at its frame size from the top-left corner.
  const bool stretch = HasEllipticMotion();
  if (mask != nullptr) {
    if (stretch) {
      plat::StretchAlphaBlit(target, r, *frame, nullptr, *mask, nullptr, plat::kBlitOpacity, &fx);
    } else {
      plat::AlphaBlit(target, r.left, r.top, *frame, nullptr, *mask, nullptr, plat::kBlitOpacity, &fx);
    }
  } else if (stretch) {
    plat::StretchBlit(target, r, *frame, nullptr, plat::kBlitKeySrc | plat::kBlitOpacity, &fx);
  } else {
    plat::Blit(target, r.left, r.top, *frame, nullptr, plat::kBlitKeySrc | plat::kBlitOpacity, &fx);
  }
}

void CAnimImage::Draw(plat::Surface& target) {
  if (m_bSequence) {
    DrawLayer(target, m_Image, m_ImageA, m_nBaseOpacity);
    DrawLayer(target, m_StepImage, m_StepImageA, m_nStepOpacity);
    return;
  }
  const CImageSurface* frame = m_Image.GetFrameSurface(-1);
  if (frame == nullptr) return;
  // A still image with an alpha image takes the sub-pixel path, which reads the rectangle in
  // tenths.
  if (const CImageSurface* alpha = m_ImageA.GetFrameSurface(-1)) {
    DrawSubPixel(target, TenthsRect(), *frame, *alpha, m_nOpacity);
  } else {
    const plat::BlitFx fx = OpacityFx(m_nOpacity);
    plat::StretchBlit(target, PixelRect(), *frame, nullptr, plat::kBlitKeySrc | plat::kBlitOpacity, &fx);
  }
}

void CAnimImage::DrawSubPixel(plat::Surface& target, const plat::Rect& tenths, const plat::Surface& frame,
                              const plat::Surface& alphaFrame, int opacity) {
  int x0 = tenths.left / 10, fx = tenths.left % 10;
  int y0 = tenths.top / 10, fy = tenths.top % 10;
  // The % operator truncates toward zero, so -13 tenths first gives (-1, -3); this step turns that
  // into x0 -2 and fx 7, since -20 + 7 = -13.
  if (fx < 0) {
    --x0;
    fx += 10;
  }
  if (fy < 0) {
    --y0;
    fy += 10;
  }
  // A scale above 100 percent asks for more than the work surfaces hold.
  const int f = std::clamp((tenths.right - tenths.left) / 10, 0, m_Work[0].Width());
  const int g = std::clamp((tenths.bottom - tenths.top) / 10, 0, m_Work[0].Height());
  // The area is stored even when nothing is drawn, because GetShade reads it.
  m_SubPixel = plat::Rect{x0, y0, x0 + f, y0 + g};
  if (f == 0 || g == 0 || !m_Work[1].IsValid() || !m_Work[2].IsValid()) return;
  // m_Work[0] is scratch for both shifts, so the colour result lands in m_Work[1] before the alpha
  // pass reuses it.
  ShiftInto(m_Work[0], m_Work[1], frame, f, g, fx, fy);
  ShiftInto(m_Work[0], m_Work[2], alphaFrame, f, g, fx, fy);
  const plat::Rect area{0, 0, f, g};
  const plat::BlitFx bfx = OpacityFx(opacity);
  plat::AlphaBlit(target, x0, y0, m_Work[1], &area, m_Work[2], &area, plat::kBlitOpacity, &bfx);
}

void CAnimImage::GetCentre(ZPoint& out) const {
  const int divisor = HasEllipticMotion() ? 20 : 2;
  out.x = (m_Rect.left + m_Rect.right) / divisor;
  out.y = (m_Rect.top + m_Rect.bottom) / divisor;
}

int CAnimImage::GetShade(int a, const ZPoint& point) const {
  uint16_t pixel = 0;
  if (m_bSequence) {
    const plat::Rect r = PixelRect();
    const struct {
      int opacity;
      const CSprite& alpha;
    } layers[] = {{m_nBaseOpacity, m_ImageA}, {m_nStepOpacity, m_StepImageA}};
    for (const auto& layer : layers) {
      const CImageSurface* mask = layer.opacity > 0 ? layer.alpha.GetFrameSurface(-1) : nullptr;
      // The alpha is read at the point relative to the pixel rectangle, and only its high byte
      // counts; a failed read skips that layer.
      if (mask == nullptr || !plat::ReadPixel(*mask, point.x - r.left, point.y - r.top, &pixel)) continue;
      a = AddCover(a, pixel >> 8);
      if (a > 150) return 255;
    }
    return a;
  }
  const plat::Rect& s = m_SubPixel;
  // Points on the one-pixel border of the sub-pixel area, or outside it, leave the cover
  // unchanged.
  if (point.x < s.left + 1 || point.x > s.right - 1 || point.y < s.top + 1 || point.y > s.bottom - 1) return a;
  if (m_ImageA.GetFrameSurface(-1) == nullptr) return a;
  if (!plat::ReadPixel(m_Work[2], point.x - s.left, point.y - s.top, &pixel)) return a;
  int v = pixel >> 8;
  if (v == 0) return a;
  v = std::min(v + pixel / 1280, 255);
  a = AddCover(a, v);
  return a > 150 ? 255 : a;
}
