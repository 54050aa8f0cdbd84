// CStarField: stars of the night sky, one small image drawn at many points,
// listed in the section or scattered at random in a rectangle at load.
// After the day ends each star appears at its own second of the night,
// may twinkle by a slowly swinging dimming, and is hidden where the sky's
// planes cover it. Stars are drawn into the world's night light layer.
//
// Section keys (landscape store):
//   `image`, `image_a`  the star image and its alpha image (frame 0 is drawn)
//   `star_radius`       least distance between two random stars (default 10)
//   `param`             eight integers; 3 and 4: the range of appear times in
//                       seconds of night
//   `blink_param`       eight integers; 0..1 the range of the upper dimming
//                       bound, 2..3 of the lower one, 4 the seconds from one
//                       bound to the other (0: no twinkling)
//   `stars_count`       > 0: that many listed stars `%d_star` ("x y first
//                       last": the centre and the appear-time range; a missing
//                       one repeats the previous); < 0: that many random stars
//                       in `rect` (x y w h); at most kMaxStars either way
// A range {first, last} gives first when both are equal, else first plus a
// random share of |last - first| (the process-wide generator).
//
// Night time: a night second is frame rate + 1 ticks; the count restarts
// every day, while stars that have appeared stay visible (from the second
// night on they all show at once).
//
// Ownership: the field owns its sprites and star list. Used under the
// application lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/pointer_array.h"
#include "framework/gfx/sprite.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CInoSection;
class CSky;

class CStarField {
 public:
  enum : int32_t { kWaiting = 1, kVisible = 2 };
  // Stars one field holds at most, whatever its count says.
  static constexpr int kMaxStars = 4096;

  struct Star {
    int32_t state = kWaiting;
    int32_t x = 0, y = 0;       // centre, in the sky's (screen) coordinates
    int32_t appear = 0;         // seconds of night before it shows
    int32_t reserved = 0;
    int32_t upper = 0, lower = 0;  // dimming bounds; equal: no twinkling
    int32_t unused = 0;
    double dimming = 0;         // from upper towards lower and back
    double step = 0;            // per tick
  };

  CStarField() = default;
  virtual ~CStarField() = default;
  CStarField(const CStarField&) = delete;
  CStarField& operator=(const CStarField&) = delete;

  // 0; ZE_FAIL without a section; an image's load error.
  ZRESULT Load(CInoSection* section);
  // One game tick: the night clock, stars that appear, the twinkling.
  void Update();
  // Every visible star at the opacity the sky leaves it (GetShade of the
  // sky, less the dimming), onto the light surface. 0; ZE_FAIL without a
  // light surface, a sky or a star image.
  ZRESULT Draw(const CSky* sky, plat::Surface* light);

  const std::vector<Star>& GetStars() const { return m_Stars; }
  int32_t GetNightSeconds() const { return m_nNightSeconds; }
  int32_t GetTickCounter() const { return m_nTickCounter; }

 private:
  // A waiting star with its appear time from the range and its twinkling.
  Star NewStar(int first, int last) const;
  void AddRandomStars(int count, const plat::Rect& area, int radius);

  CSprite m_Image, m_ImageA;
  int m_Params[8] = {};
  int m_Blink[8] = {};
  std::vector<Star> m_Stars;
  CInoSection* m_pSection = nullptr;
  int32_t m_nNightSeconds = 0;
  int32_t m_nTickCounter = 0;
};
