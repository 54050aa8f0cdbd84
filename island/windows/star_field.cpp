/*
 * Star fields for the night sky. Load reads the images, the `param` and `blink_param` groups and
 * the stars, which are either scattered at random inside a rectangle or listed one by one. Each
 * star waits until its appear time, counted in night seconds. Update counts those seconds from
 * game ticks and moves each blinking star's dimming back and forth between its limits. Draw puts
 * each visible star, centred on its point, into the light surface; the opacity is the sky's shade
 * at that point minus the dimming, so stars fade behind cloud cover.
 */
#include "island/windows/star_field.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/core/ino_file.h"
#include "framework/core/system_helpers.h"
#include "island/core/game_clock.h"
#include "island/windows/sky.h"
#include "island/windows/sky_common.h"
#include "platform/kit/blit.h"
#include "platform/system/random.h"

namespace {

// The generator's number scaled to 0..1.
double Random01() { return plat::Rand() * (1.0 / 32767); }

// A share r of the span from `from` to `to`, added to `from`.
int Along(int from, int to, double r) {
  // The share is truncated toward zero. For example, from 10 to 20 with r 0.55 gives 10 +
  // trunc(5.5) = 15.
  return static_cast<int>(from + std::trunc(r * (static_cast<double>(to) - from)));
}

// {first, last}: first when both are equal, else first + r * |last - first|.
int FromRange(int first, int last) {
  if (first == last) return first;
  const double span = std::fabs(static_cast<double>(last) - first);
  // For example, 5 and 15 with a draw of 0.5 give 10. The clamp keeps the double within int range
  // before the cast.
  return static_cast<int>(std::clamp(first + std::trunc(Random01() * span), -2147483648.0, 2147483647.0));
}

}  // namespace

CStarField::Star CStarField::NewStar(int first, int last) const {
  Star s;
  s.appear = FromRange(first, last);
  // A nonzero blink period turns blinking on. The step per tick makes one sweep last m_Blink[4] ×
  // frame rate ticks: with upper 100, lower 40, a period of 2 and a rate of 30, the step is 60 /
  // 60 = 1.
  if (m_Blink[4] != 0) {
    s.upper = FromRange(m_Blink[0], m_Blink[1]);
    s.lower = FromRange(m_Blink[2], m_Blink[3]);
    // Dimming starts at the upper limit.
    s.dimming = s.upper;
    s.step = std::fabs(static_cast<double>(s.upper) - s.lower) / (static_cast<double>(m_Blink[4]) * SkyFrameRate());
  }
  s.state = kWaiting;
  return s;
}

void CStarField::AddRandomStars(int count, const plat::Rect& area, int radius) {
  for (int i = 0; i < count; ++i) {
    // For random stars, m_Params[3] and m_Params[4] give the range of appear times.
    Star s = NewStar(m_Params[3], m_Params[4]);
    // Up to four places; one closer than the radius to a star already there
    // is refused, and after four refusals the star is dropped.
    for (int attempt = 0; attempt < 4; ++attempt) {
      const int x = Along(area.left, area.right, Random01());
      const int y = Along(area.top, area.bottom, Random01());
      // The check covers stars already in the list, including those added earlier in this loop.
      const bool tooClose = std::any_of(m_Stars.begin(), m_Stars.end(), [&](const Star& other) {
        return GetDistance(ZPoint{x, y}, ZPoint{other.x, other.y}) < radius;
      });
      if (tooClose) continue;
      s.x = x;
      s.y = y;
      m_Stars.push_back(s);
      break;
    }
  }
}

ZRESULT CStarField::Load(CInoSection* section) {
  if (section == nullptr) return ZE_FAIL;
  m_pSection = section;
  m_Stars.clear();
  if (const ZRESULT r = LoadSectionImages(section, m_Image, m_ImageA); r != 0) return r;
  section->GetEightInts("param", m_Params);
  section->GetEightInts("blink_param", m_Blink);
  const int count = section->GetInt("stars_count", 0);
  if (count < 0) {
    plat::Rect area;
    section->GetRect("rect", area);
    // A negative count asks for that many random stars, capped at kMaxStars; negating in 64 bits
    // keeps the most negative int from overflowing.
    AddRandomStars(static_cast<int>(std::min<int64_t>(-static_cast<int64_t>(count), kMaxStars)), area,
                   section->GetInt("star_radius", 10));
  } else if (count > 0) {
    const int n = std::min(section->GetStoredCount("stars_count"), static_cast<int>(kMaxStars));
    int32_t v[4] = {0, 0, 0, 0};  // a missing star repeats the previous one
    for (int i = 1; i <= n; ++i) {
      // A "%d_star" value holds x, y and the appear range. A missing key reuses the last values
      // read, starting from zeros.
      if (const char* text = section->FindValue(NumberedKey("%d_star", i).c_str())) TextReadInts(text, v, 4);
      Star star = NewStar(v[2], v[3]);
      star.x = v[0];
      star.y = v[1];
      m_Stars.push_back(star);
    }
  }
  return 0;
}

void CStarField::Update() {
  // In the day, the night clock resets. At night, one second passes after the counter has climbed
  // to the frame rate: at 30, that is every 31st tick.
  if (g_GameClock.GetPhase() == kPhaseDay) {
    m_nNightSeconds = 0;
    m_nTickCounter = 0;
  } else if (m_nTickCounter < SkyFrameRate()) {
    ++m_nTickCounter;
  } else {
    ++m_nNightSeconds;
    m_nTickCounter = 0;
  }
  for (Star& s : m_Stars) {
    // The unsigned comparison makes a negative appear time compare as very large, so such a star
    // stays waiting.
    if (s.state == kWaiting && static_cast<uint32_t>(s.appear) <= static_cast<uint32_t>(m_nNightSeconds)) {
      s.state = kVisible;
    }
    if (s.state != kVisible || s.upper == s.lower) continue;
    s.dimming += s.step;
    // At either limit, dimming is held there and the step turns around, so the star swings between
    // its limits.
    if (s.dimming > s.upper) {
      s.dimming = s.upper;
      s.step = -std::fabs(s.step);
    } else if (s.dimming < s.lower) {
      s.dimming = s.lower;
      s.step = std::fabs(s.step);
    }
  }
}

ZRESULT CStarField::Draw(const CSky* sky, plat::Surface* light) {
  const CImageSurface* frame = m_Image.GetFrameSurface(0);
  // ZE_FAIL with nothing drawn when there is no light surface, no sky or no frame 0 in the image.
  if (light == nullptr || sky == nullptr || frame == nullptr) return ZE_FAIL;
  const CImageSurface* alpha = m_ImageA.GetFrameSurface(0);
  const int w = frame->Width(), h = frame->Height();
  for (const Star& s : m_Stars) {
    if (s.state != kVisible) continue;
    int c = sky->GetShade(s.x, s.y);
    // For example, a shade of 255 and a dimming of 100 give 155; a result of 0 or less skips the
    // star.
    if (s.upper != s.lower) c = std::min(c - static_cast<int>(s.dimming), 255);
    if (c <= 0) continue;
    plat::BlitFx fx;
    fx.opacity = static_cast<uint32_t>(c);
    if (alpha != nullptr) {
      // The frame's centre is placed on the star's point; with an alpha image it blends through
      // it, otherwise it is colour-keyed.
      plat::AlphaBlit(*light, s.x - w / 2, s.y - h / 2, *frame, nullptr, *alpha, nullptr, plat::kBlitOpacity, &fx);
    } else {
      plat::Blit(*light, s.x - w / 2, s.y - h / 2, *frame, nullptr, plat::kBlitKeySrc | plat::kBlitOpacity, &fx);
    }
  }
  return 0;
}
