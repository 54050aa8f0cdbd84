/*
 * Checks the fast blit, stretch, fill and line functions against the ref:: versions of the same
 * calls. Each case draws the same operation onto two copies of one destination and compares every
 * pixel with Diff. The sources are deterministic noise, grey masks and sprite shapes, run through
 * tables of placements, flag sets, stretches and rotations. Some tests draw a sprite several times
 * and then change it, so nothing the fast path carries over from earlier calls may survive the
 * change. The closing tests pin the pixel rules with worked values: opacity, colour key, colour
 * fill, mask weights, rotation direction, line rounding and bad arguments.
 */
#include "platform/kit/blit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/kit/blit_reference.h"

namespace plat {
namespace {

// Deterministic pixel noise.
uint32_t NextRandom(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  // Updates the state in place and returns bits 16 to 30, a value from 0 to 32767, so a seed
  // always gives the same sequence. From state 0 the new state is 2531011, and 2531011 >> 16 = 38.
  return (*state >> 16) & 0x7FFF;
}

void FillNoise(Surface& s, uint32_t seed, int keyEvery) {
  uint32_t st = seed;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      // The low 15 bits come from the first draw and bit 15 from the lowest bit of the second; the
      // `<< 15` result is cut to 16 bits.
      uint16_t p = uint16_t(NextRandom(&st) ^ (NextRandom(&st) << 15));
      // A keyEvery of 0 forces no key pixels and also avoids a modulo by zero. Otherwise about one
      // pixel in keyEvery becomes the key colour. That extra draw happens only when keyEvery is
      // non-zero, so the two modes produce different noise.
      if (keyEvery && NextRandom(&st) % keyEvery == 0) p = kColorKey565;
      s.Row(y)[x] = p;
    }
}

// A grey alpha mask with fully transparent and fully opaque pixels mixed in.
void FillMask(Surface& s, uint32_t seed) {
  uint32_t st = seed;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      const uint32_t r = NextRandom(&st) % 6;
      // r runs from 0 to 5, so about one pixel in six is fully transparent and one in six fully
      // opaque. The grey branch draws one more random value, so later pixels depend on which
      // branch was taken.
      s.Row(y)[x] = r == 0 ? 0 : r == 1 ? 0xFFFF : GreyPixel(NextRandom(&st) & 0xFF);
    }
}

void CopySurface(const Surface& from, Surface& to) {
  // Create sizes `to` to match `from`. A failed ASSERT returns only from this helper.
  ASSERT_TRUE(to.Create(from.Width(), from.Height()));
  for (int y = 0; y < from.Height(); ++y)
    for (int x = 0; x < from.Width(); ++x) to.Row(y)[x] = from.Row(y)[x];
  // The clip and key are copied as well, so both copies start with identical state; the placement
  // cases rely on the destination clip.
  to.SetClip(&from.Clip());
  to.SetColorKey(from.ColorKey());
}

// First differing pixel, for a readable failure.
std::string Diff(const Surface& a, const Surface& b) {
  // Scans in row order over a's size and returns "" when nothing differs, so EXPECT_EQ(Diff(...),
  // "") prints the first mismatch.
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Row(y)[x] != b.Row(y)[x])
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + "): fast " +
               std::to_string(a.Row(y)[x]) + " reference " + std::to_string(b.Row(y)[x]);
  return "";
}

class BlitAgainstReference : public ::testing::Test {
 protected:
  void SetUp() override {
    // The destination, at 64 by 48, is larger than the 40 by 30 source, so placements can land
    // inside, across an edge or wholly outside it. The distinct seeds keep source and destination
    // different.
    ASSERT_TRUE(src_.Create(40, 30));
    ASSERT_TRUE(mask_.Create(40, 30));
    ASSERT_TRUE(dst_.Create(64, 48));
    FillNoise(src_, 7, 5);
    FillMask(mask_, 11);
    FillNoise(dst_, 13, 0);
  }
  Surface src_, mask_, dst_;
};

// One flag word plus the BlitFx opacity and colour; both implementations receive the same values.
struct FlagCase {
  uint32_t flags;
  uint32_t opacity;
  uint32_t color;
};

// Flag combinations: plain, keyed, opacity 0/128/255 with and without key,
// colour fill, colour mod.
const FlagCase kFlagCases[] = {
    {0, 255, 0},
    {kBlitKeySrc, 255, 0},
    {kBlitOpacity, 0, 0},
    {kBlitOpacity, 128, 0},
    {kBlitOpacity, 255, 0},
    {kBlitKeySrc | kBlitOpacity, 128, 0},
    {kBlitKeySrc | kBlitOpacity, 77, 0},
    {kBlitKeySrc | kBlitColorFill, 255, 0x3080FF},
    {kBlitKeySrc | kBlitColorFill | kBlitOpacity, 200, 0x0000FF},
    {kBlitColorMod, 255, 0x6464C8},
    {kBlitKeySrc | kBlitColorMod | kBlitOpacity, 128, 0xFF8000},
};

// Rect is {left, top, right, bottom}, with right and bottom exclusive, so {5, 4, 22, 19} is 17 by
// 15 pixels. A source rect is passed only when hasSrcRect is set, otherwise nullptr. The clip is
// applied to both destinations only when hasClip is set.
struct PlaceCase {
  const char* name;
  int x, y;
  bool hasSrcRect;
  Rect srcRect;
  bool hasClip;
  Rect clip;
};

// Measured against the 64 by 48 destination: "right edge" at x 50 leaves 14 columns visible,
// "bottom edge" at y 40 leaves 8 rows, and "corner" shows 20 by 15. {-6, -3, 50, 12} reaches past
// the 40 by 30 source on three sides.
const PlaceCase kPlaceCases[] = {
    {"inside", 5, 6, false, {}, false, {}},
    {"left edge", -7, 4, false, {}, false, {}},
    {"right edge", 50, 4, false, {}, false, {}},
    {"top edge", 3, -11, false, {}, false, {}},
    {"bottom edge", 3, 40, false, {}, false, {}},
    {"corner", -20, -15, false, {}, false, {}},
    {"fully outside", 70, 5, false, {}, false, {}},
    {"fully outside above", 5, -30, false, {}, false, {}},
    {"sub-rectangle", 9, 9, true, {5, 4, 22, 19}, false, {}},
    {"zero-size source", 9, 9, true, {5, 4, 5, 19}, false, {}},
    {"source partly outside its surface", 9, 9, true, {-6, -3, 50, 12}, false, {}},
    {"clipped by the clip rectangle", 2, 2, false, {}, true, {10, 8, 30, 20}},
    {"clip and edge", -3, 30, true, {2, 2, 38, 28}, true, {0, 33, 64, 48}},
    {"empty clip", 2, 2, false, {}, true, {10, 10, 10, 30}},
};

// Every placement and flag case, plain and through the mask, against the
// reference.
void ExpectPlacesMatch(const Surface& src, const Surface& mask, const Surface& dst) {
  // 14 placements times 11 flag cases times 2 (plain and masked) gives 308 comparisons per call.
  for (const PlaceCase& pc : kPlaceCases) {
    for (const FlagCase& fc : kFlagCases) {
      for (int withMask = 0; withMask < 2; ++withMask) {
        SCOPED_TRACE(std::string(pc.name) + " flags " + std::to_string(fc.flags) + " opacity " +
                     std::to_string(fc.opacity) + (withMask ? " alpha" : ""));
        // Fresh copies for every combination keep a mismatch from carrying into later cases.
        Surface fast, slow;
        CopySurface(dst, fast);
        CopySurface(dst, slow);
        if (pc.hasClip) {
          fast.SetClip(&pc.clip);
          slow.SetClip(&pc.clip);
        }
        const Rect* sr = pc.hasSrcRect ? &pc.srcRect : nullptr;
        BlitFx fx;
        fx.opacity = fc.opacity;
        fx.color = fc.color;
        if (withMask) {
          // the mask rectangle is offset so that mask and source do not line up trivially
          const Rect ar{1, 2, 40, 30};
          // Both implementations must return Z_OK even when nothing is drawn, as in the fully
          // outside, zero-size and empty-clip cases.
          EXPECT_EQ(AlphaBlit(fast, pc.x, pc.y, src, sr, mask, &ar, fc.flags, &fx), Z_OK);
          EXPECT_EQ(ref::AlphaBlit(slow, pc.x, pc.y, src, sr, mask, &ar, fc.flags, &fx), Z_OK);
        } else {
          EXPECT_EQ(Blit(fast, pc.x, pc.y, src, sr, fc.flags, &fx), Z_OK);
          EXPECT_EQ(ref::Blit(slow, pc.x, pc.y, src, sr, fc.flags, &fx), Z_OK);
        }
        // The whole surface is compared, so writes outside the target rectangle are caught as
        // well.
        EXPECT_EQ(Diff(fast, slow), "");
      }
    }
  }
}

struct StretchCase {
  const char* name;
  Rect dstRect;
  bool hasSrcRect;
  Rect srcRect;
  // Values are in hundredths of a degree, so 9000 is a quarter turn.
  int32_t rotation;  // hundredths of a degree; kNoRotation = plain stretch
};
// INT32_MIN marks a plain stretch because the table uses 0 and negative angles as real rotations.
constexpr int32_t kNoRotation = INT32_MIN;

// "up 2x" stretches 40 by 30 to 80 by 60, past the 64 by 48 destination. "rotate over a turn" is
// 380.5 degrees and "rotate negative" is -33.33 degrees. "fully outside" starts at x 64, the
// destination width.
const StretchCase kStretchCases[] = {
    {"same size", {5, 5, 45, 35}, false, {}, kNoRotation},
    {"up 2x", {0, 0, 80, 60}, true, {0, 0, 40, 30}, kNoRotation},
    {"up uneven", {3, 1, 40, 47}, true, {4, 3, 24, 18}, kNoRotation},
    {"down", {10, 10, 23, 19}, false, {}, kNoRotation},
    {"down to one pixel", {10, 10, 11, 11}, false, {}, kNoRotation},
    {"partly outside", {-17, 30, 33, 70}, false, {}, kNoRotation},
    {"fully outside", {64, 0, 90, 20}, false, {}, kNoRotation},
    {"zero-size destination", {10, 10, 10, 40}, false, {}, kNoRotation},
    {"zero-size source", {10, 10, 30, 40}, true, {3, 3, 3, 9}, kNoRotation},
    {"rotate 0", {12, 9, 52, 39}, false, {}, 0},
    {"rotate 90", {12, 9, 52, 39}, false, {}, 9000},
    {"rotate 180", {12, 9, 52, 39}, false, {}, 18000},
    {"rotate 270 stretched", {10, 4, 40, 44}, true, {2, 2, 30, 20}, 27000},
    {"rotate 45", {12, 9, 52, 39}, false, {}, 4500},
    {"rotate arbitrary", {0, 0, 64, 48}, false, {}, 1234},
    {"rotate negative", {-10, 20, 40, 60}, false, {}, -3333},
    {"rotate over a turn", {12, 9, 32, 39}, false, {}, 36000 + 2050},
};

void ExpectStretchesMatch(const Surface& src, const Surface& mask, const Surface& dst) {
  // The five flag cases are plain, keyed, opacity 128, keyed with opacity 128, and keyed colour
  // fill. With 17 stretches and 2 modes that gives 170 comparisons.
  const FlagCase flagCases[] = {kFlagCases[0], kFlagCases[1], kFlagCases[3], kFlagCases[5],
                                kFlagCases[7]};
  for (const StretchCase& sc : kStretchCases) {
    for (const FlagCase& fc : flagCases) {
      for (int withMask = 0; withMask < 2; ++withMask) {
        SCOPED_TRACE(std::string(sc.name) + " flags " + std::to_string(fc.flags) + " opacity " +
                     std::to_string(fc.opacity) + (withMask ? " alpha" : ""));
        Surface fast, slow;
        CopySurface(dst, fast);
        CopySurface(dst, slow);
        const Rect* sr = sc.hasSrcRect ? &sc.srcRect : nullptr;
        BlitFx fx;
        fx.opacity = fc.opacity;
        fx.color = fc.color;
        uint32_t flags = fc.flags;
        // Even "rotate 0" sets kBlitRotate, so the rotating path is compared at zero as well as
        // the plain stretch.
        if (sc.rotation != kNoRotation) {
          flags |= kBlitRotate;
          fx.rotation = sc.rotation;
        }
        if (withMask) {
          // The mask rectangle is nullptr here (the whole mask), unlike the offset rectangle used
          // in the placement cases.
          EXPECT_EQ(StretchAlphaBlit(fast, sc.dstRect, src, sr, mask, nullptr, flags, &fx), Z_OK);
          EXPECT_EQ(ref::StretchAlphaBlit(slow, sc.dstRect, src, sr, mask, nullptr, flags, &fx),
                    Z_OK);
        } else {
          EXPECT_EQ(StretchBlit(fast, sc.dstRect, src, sr, flags, &fx), Z_OK);
          EXPECT_EQ(ref::StretchBlit(slow, sc.dstRect, src, sr, flags, &fx), Z_OK);
        }
        EXPECT_EQ(Diff(fast, slow), "");
      }
    }
  }
}

TEST_F(BlitAgainstReference, BlitAndAlphaBlitMatchOverClipAndFlagTable) {
  ExpectPlacesMatch(src_, mask_, dst_);
}

TEST_F(BlitAgainstReference, StretchedAndRotatedMatchOverTable) {
  ExpectStretchesMatch(src_, mask_, dst_);
}

// Sprite-shaped images: long transparent and opaque stretches, rows with
// nothing to draw, random runs and a soft edge, so that the run lists the
// blitters keep take every path (solid runs, mixed runs, empty rows).
void FillSprite(Surface& s, Surface& mask, uint32_t seed) {
  // dx and dy are the distance from the centre, scaled to -1..1 on each axis. Alpha is 255 below d
  // 0.7, falls linearly to 0 at d 1.0, and is 0 beyond that. For example d 0.85 gives (0.15 / 0.3)
  // * 255 = 127.
  uint32_t st = seed;
  const int w = s.Width(), h = s.Height();
  for (int y = 0; y < h; ++y) {
    int runLeft = 0;
    bool runClear = false;
    for (int x = 0; x < w; ++x) {
      const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
      const double d = std::sqrt(dx * dx + dy * dy);
      uint16_t p = uint16_t(NextRandom(&st) ^ (NextRandom(&st) << 15));
      // Noise that happens to hit the key colour is turned to 0, so only the pixels chosen below
      // are keyed.
      if (p == kColorKey565) p = 0;
      uint32_t a = d < 0.7 ? 255 : d < 1.0 ? uint32_t((1.0 - d) / 0.3 * 255) : 0;
      // Keying starts at d 0.9 while alpha starts falling at 0.7, so between the two a pixel is
      // drawn by key but soft in the mask.
      bool clear = d >= 0.9;
      if (y < 3) clear = true, a = 0;         // rows with nothing
      if (y >= h - 6 && y < h - 2) {          // random runs of 1..24
        // runLeft starts each row at 0, so the first pixel flips runClear to true. A drawn runLeft
        // of k gives a run of k + 1 pixels, from 1 to 24.
        if (runLeft-- == 0) {
          runClear = !runClear;
          runLeft = int(NextRandom(&st) % 24);
        }
        clear = runClear;
        a = runClear ? 0 : (x % 3 == 0 ? 255 : NextRandom(&st) & 0xFF);
      }
      if (y == h - 1) clear = (x % 2) == 0, a = (x % 2) ? 255 : 0;  // every other pixel
      s.Row(y)[x] = clear ? kColorKey565 : p;
      mask.Row(y)[x] = GreyPixel(a);
    }
  }
}

TEST_F(BlitAgainstReference, SpriteShapedImagesMatchOverTheTables) {
  // The same sprite goes through both tables, in place of the fixture's noise source.
  Surface sprite(40, 30), mask(40, 30);
  FillSprite(sprite, mask, 21);
  ExpectPlacesMatch(sprite, mask, dst_);
  ExpectStretchesMatch(sprite, mask, dst_);
  // A 128-pixel sprite: solid runs longer than the 40-pixel one has.
  Surface wide(128, 40), wideMask(128, 40), screen(160, 60);
  FillSprite(wide, wideMask, 22);
  FillNoise(screen, 23, 0);
  for (uint32_t flags : {kBlitKeySrc, kBlitKeySrc | kBlitOpacity, uint32_t(kBlitOpacity)}) {
    for (int x : {-50, 0, 17, 90}) {
      // Each pass starts from fresh copies, so the only difference between the two passes is
      // whatever the fast functions keep from the earlier calls.
      for (int pass = 0; pass < 2; ++pass) {  // before and after the lists are made
        SCOPED_TRACE("flags " + std::to_string(flags) + " x " + std::to_string(x));
        Surface fast, slow;
        CopySurface(screen, fast);
        CopySurface(screen, slow);
        BlitFx fx;
        fx.opacity = 99;
        // Return values are not checked here. The four draws pile onto the same pair of surfaces,
        // so later ones blend over earlier ones.
        Blit(fast, x, 7, wide, nullptr, flags, &fx);
        ref::Blit(slow, x, 7, wide, nullptr, flags, &fx);
        AlphaBlit(fast, x + 5, 15, wide, nullptr, wideMask, nullptr, flags, &fx);
        ref::AlphaBlit(slow, x + 5, 15, wide, nullptr, wideMask, nullptr, flags, &fx);
        // Stretches the 128-pixel width to 200.
        StretchBlit(fast, Rect{x, 0, x + 200, 57}, wide, nullptr, flags, &fx);
        ref::StretchBlit(slow, Rect{x, 0, x + 200, 57}, wide, nullptr, flags, &fx);
        // This rectangle has right below left and bottom above top; whatever the functions do with
        // it, fast and reference must agree.
        StretchAlphaBlit(fast, Rect{x + 100, 50, x - 20, 3}, wide, nullptr, wideMask, nullptr,
                         flags, &fx);
        ref::StretchAlphaBlit(slow, Rect{x + 100, 50, x - 20, 3}, wide, nullptr, wideMask,
                              nullptr, flags, &fx);
        EXPECT_EQ(Diff(fast, slow), "");
      }
    }
  }
}

// A surface's pixels change after it was blitted (so the blitters keep runs
// of the old pixels); the next blit must draw the new pixels, whatever way
// they were changed.
TEST(BlitRuns, ChangedPixelsAreDrawnAsTheyAreNow) {
  struct Change {
    const char* name;
    void (*apply)(Surface& s);
  };
  // Each change turns transparent pixels opaque and opaque ones transparent
  // (as colour key and as alpha), where the old runs would get them wrong.
  static const Change kChanges[] = {
      {"row write", [](Surface& s) {
         // Row 1 becomes opaque colours while part of row 15 becomes the key.
         for (int x = 0; x < s.Width(); ++x) s.Row(1)[x] = uint16_t(0x07FF + x);
         for (int x = 10; x < 30; ++x) s.Row(15)[x] = kColorKey565;
       }},
      {"pixels write", [](Surface& s) {
         uint16_t* p = s.Pixels();
         // Writes through the raw pixel pointer; Pitch counts uint16_t elements, so 2 * Pitch + x
         // indexes row 2.
         for (int x = 0; x < 20; ++x) p[2 * s.Pitch() + x] = 0xFFFF;
       }},
      {"set pixel", [](Surface& s) {
         for (int x = 0; x < s.Width(); x += 2) s.SetPixel(x, 0, 0xFFE0);
       }},
      {"fill", [](Surface& s) {
         const Rect r{5, 0, 35, 20};
         // Fills {5, 0, 35, 20} with 0: key pixels of the sprite become opaque black, and the same
         // area of a mask becomes transparent.
         s.Fill(0, &r);
       }},
      {"fill rect at opacity", [](Surface& s) { FillRect(s, nullptr, 0xFFFF, 200); }},
      {"line", [](Surface& s) { DrawLine(s, 0, 0, 39, 0, 0xFFFF); }},
      {"blit into it", [](Surface& s) {
         Surface patch(40, 8);
         FillNoise(patch, 5, 0);
         // With default arguments the noise patch is copied over the top 8 rows.
         Blit(s, 0, 0, patch);
       }},
      {"stretch into it", [](Surface& s) {
         Surface patch(4, 4);
         patch.Fill(0);
         // A black 4 by 4 patch is stretched over the whole 40 by 30 surface.
         StretchBlit(s, Rect{0, 0, 40, 30}, patch, nullptr);
       }},
      {"copy from another", [](Surface& s) {
         Surface other(40, 30), mask(40, 30);
         FillSprite(mask, other, 9);  // the mask's pattern as colours
         // CopyFrom replaces the pixels in place, while "moved into" replaces them by move
         // assignment; both routes must count as a change.
         s.CopyFrom(other);
       }},
      {"moved into", [](Surface& s) {
         Surface other(40, 30), mask(40, 30);
         FillSprite(mask, other, 9);
         s = std::move(other);
       }},
      {"colour key changed", [](Surface& s) { s.SetColorKey(s.GetPixel(20, 15)); }},
  };
  for (const Change& c : kChanges) {
    for (int use = 0; use < 3; ++use) {  // keyed source, mask, stretched keyed source
      SCOPED_TRACE(std::string(c.name) + " use " + std::to_string(use));
      Surface sprite(40, 30), mask(40, 30), plain(40, 30);
      FillSprite(sprite, mask, 31);
      FillNoise(plain, 32, 0);
      // For the mask case the mask carries the transparency, so the mask is the surface that is
      // changed.
      Surface& changed = use == 1 ? mask : sprite;
      Surface scratch(64, 48);
      const Rect to{3, 2, 60, 47};
      // The draw sequence is written once and run with either the fast or the reference functions.
      // Each wrapper lambda spells out every parameter, so draw gets one argument shape per kind
      // of call.
      const auto draw = [&](auto blit, auto alphaBlit, auto stretch, Surface& d) {
        if (use == 0) blit(d, 5, 6, sprite, nullptr, kBlitKeySrc, nullptr);
        if (use == 1) alphaBlit(d, 5, 6, plain, nullptr, mask, nullptr, 0, nullptr);
        if (use == 2) stretch(d, to, sprite, nullptr, kBlitKeySrc, nullptr);
      };
      const auto fastBlit = [](Surface& d, int x, int y, const Surface& s, const Rect* r,
                               uint32_t f, const BlitFx* fx) { return Blit(d, x, y, s, r, f, fx); };
      const auto fastAlpha = [](Surface& d, int x, int y, const Surface& s, const Rect* r,
                                const Surface& a, const Rect* ar, uint32_t f, const BlitFx* fx) {
        return AlphaBlit(d, x, y, s, r, a, ar, f, fx);
      };
      const auto fastStretch = [](Surface& d, const Rect& to, const Surface& s, const Rect* r,
                                  uint32_t f, const BlitFx* fx) {
        return StretchBlit(d, to, s, r, f, fx);
      };
      const auto refBlit = [](Surface& d, int x, int y, const Surface& s, const Rect* r,
                              uint32_t f, const BlitFx* fx) { return ref::Blit(d, x, y, s, r, f, fx); };
      const auto refAlpha = [](Surface& d, int x, int y, const Surface& s, const Rect* r,
                               const Surface& a, const Rect* ar, uint32_t f, const BlitFx* fx) {
        return ref::AlphaBlit(d, x, y, s, r, a, ar, f, fx);
      };
      const auto refStretch = [](Surface& d, const Rect& to, const Surface& s, const Rect* r,
                                 uint32_t f, const BlitFx* fx) {
        return ref::StretchBlit(d, to, s, r, f, fx);
      };
      // scratch is never compared; these draws happen only before the change.
      for (int i = 0; i < 3; ++i) draw(fastBlit, fastAlpha, fastStretch, scratch);  // runs made
      c.apply(changed);
      Surface fast(64, 48), slow(64, 48);
      // Seed 33 gives a background unlike the scratch surface, and slow is made an exact copy of
      // it.
      FillNoise(fast, 33, 0);
      CopySurface(fast, slow);
      draw(fastBlit, fastAlpha, fastStretch, fast);
      draw(refBlit, refAlpha, refStretch, slow);
      EXPECT_EQ(Diff(fast, slow), "");
    }
  }
}

TEST_F(BlitAgainstReference, FillLineAndOutlineMatch) {
  const Rect clip{3, 2, 60, 40};
  struct LineCase {
    int x0, y0, x1, y1;
  };
  // The lines include a single point, reversed directions and ones running far outside the 64 by
  // 48 surface.
  const LineCase lines[] = {{0, 0, 63, 47}, {60, 3, 2, 30},  {5, 5, 5, 5},    {-20, 10, 90, 12},
                            {7, -9, 9, 70}, {40, 45, 10, 1}, {63, 0, 0, 47}, {2, 20, 61, 20}};
  // The rectangles include 1 by 1, one pixel tall, one pixel wide, zero width ({9, 9, 9, 20}) and
  // ones extending past the surface.
  const Rect rects[] = {{5, 5, 30, 20}, {-4, -4, 10, 70}, {20, 20, 21, 21}, {8, 8, 30, 9},
                        {8, 8, 9, 30},  {50, 30, 90, 90}, {9, 9, 9, 20}};
  for (uint32_t opacity : {0u, 128u, 255u}) {
    for (int withClip = 0; withClip < 2; ++withClip) {
      SCOPED_TRACE("opacity " + std::to_string(opacity) + (withClip ? " clipped" : ""));
      Surface fast, slow;
      CopySurface(dst_, fast);
      CopySurface(dst_, slow);
      if (withClip) {
        fast.SetClip(&clip);
        slow.SetClip(&clip);
      }
      // All draws accumulate on the same pair, so lines, fills and outlines blend over one another
      // at the given opacity.
      for (const LineCase& l : lines) {
        DrawLine(fast, l.x0, l.y0, l.x1, l.y1, 0x1234, opacity);
        ref::DrawLine(slow, l.x0, l.y0, l.x1, l.y1, 0x1234, opacity);
      }
      for (const Rect& r : rects) {
        FillRect(fast, &r, 0xABCD, opacity);
        ref::FillRect(slow, &r, 0xABCD, opacity);
        DrawRectOutline(fast, r, 0x07E0, opacity);
        ref::DrawRectOutline(slow, r, 0x07E0, opacity);
      }
      // nullptr fills the whole surface, at opacities 0, 64 and 127.
      FillRect(fast, nullptr, 0x0841, opacity / 2);
      ref::FillRect(slow, nullptr, 0x0841, opacity / 2);
      EXPECT_EQ(Diff(fast, slow), "");
    }
  }
}

// The pixel rules themselves, independent of the reference.

TEST(BlitPixels, OpacityKeyFillAndMaskGiveKnownPixels) {
  Surface src(2, 1), mask(2, 1), dst(2, 1);
  src.Row(0)[0] = 0xFFFF;
  src.Row(0)[1] = kColorKey565;
  BlitFx fx;

  // Opacity 128 of white over black: each channel takes 129/256 of the source.
  dst.Fill(0);
  fx.opacity = 128;
  Blit(dst, 0, 0, src, nullptr, kBlitKeySrc | kBlitOpacity, &fx);
  // White over black at 129/256: red and blue 31 * 129 >> 8 = 15, green 63 * 129 >> 8 = 31.
  EXPECT_EQ(dst.GetPixel(0, 0), (15 << 11) | (31 << 5) | 15);
  // The destination was 0, and the keyed pixel leaves it untouched.
  EXPECT_EQ(dst.GetPixel(1, 0), 0);  // keyed pixel left out

  // Opacity 255 is the source, 0 draws nothing.
  fx.opacity = 255;
  Blit(dst, 0, 0, src, nullptr, kBlitOpacity, &fx);
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFFFF);
  EXPECT_EQ(dst.GetPixel(1, 0), kColorKey565);  // no key flag: the key colour is drawn
  dst.Fill(0x1111);
  fx.opacity = 0;
  Blit(dst, 0, 0, src, nullptr, kBlitOpacity, &fx);
  // Opacity 0 leaves the destination's 0x1111 unchanged.
  EXPECT_EQ(dst.GetPixel(0, 0), 0x1111);

  // Colour fill: black glyph pixels drawn red (colour value: red in the low byte).
  src.Row(0)[0] = 0;
  dst.Fill(0);
  fx.color = 0x0000FF;
  Blit(dst, 0, 0, src, nullptr, kBlitKeySrc | kBlitColorFill, &fx);
  // The black source pixel takes the fill colour at full strength, since kBlitOpacity is not set.
  EXPECT_EQ(dst.GetPixel(0, 0), 0xF800);
  EXPECT_EQ(dst.GetPixel(1, 0), 0);

  // Alpha mask: opaque white is the source, 0 is the destination, an "8GA"
  // 128 (0x8410) weighs 131/256.
  src.Row(0)[0] = 0xFFFF;
  src.Row(0)[1] = 0xFFFF;
  mask.Row(0)[0] = 0xFFFF;
  mask.Row(0)[1] = 0;
  dst.Fill(0);
  // Mask 0xFFFF gives the source unchanged and mask 0 leaves the destination.
  AlphaBlit(dst, 0, 0, src, nullptr, mask, nullptr);
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFFFF);
  EXPECT_EQ(dst.GetPixel(1, 0), 0);
  mask.Row(0)[0] = GreyPixel(128);
  EXPECT_EQ(mask.Row(0)[0], 0x8410);
  dst.Fill(0);
  AlphaBlit(dst, 0, 0, src, nullptr, mask, nullptr);
  // 31 * 131 >> 8 = 15 for red and blue, 63 * 131 >> 8 = 32 for green.
  EXPECT_EQ(dst.GetPixel(0, 0), ((31 * 131 >> 8) << 11) | ((63 * 131 >> 8) << 5) | (31 * 131 >> 8));
}

TEST(BlitPixels, ColourValuesConvertWithRedInTheLowByte) {
  // Magenta converts to the key colour.
  EXPECT_EQ(ColorRefTo565(0xFF00FF), kColorKey565);
  EXPECT_EQ(ColorRefTo565(0x0000FF), 0xF800);
  EXPECT_EQ(ColorRefTo565(0xFF0000), 0x001F);
  // The back-conversion shifts each channel up without filling the low bits: 31 << 3 = 0xF8, 63 <<
  // 2 = 0xFC.
  EXPECT_EQ(Pixel565ToColorRef(0xFFFF), 0xF8FCF8u);
  EXPECT_EQ(Pixel565ToColorRef(kColorKey565), 0xF800F8u);
  for (uint32_t v : {0u, 1u, 127u, 128u, 200u, 255u}) {
    // The alpha read from a grey pixel agrees with v in its top 6 bits; for v 200 it lies between
    // 200 and 203.
    EXPECT_EQ(MaskAlpha(GreyPixel(v)) >> 2, v >> 2) << v;
  }
  EXPECT_EQ(MaskAlpha(0xFFFF), 255u);
}

TEST(BlitPixels, StretchDuplicatesAndRotationTurnsClockwise) {
  // a b c d / e f g h
  Surface src(4, 2);
  // Pixel values 1 to 8 row by row, so every source pixel can be told apart after scaling.
  for (int i = 0; i < 8; ++i) src.Row(i / 4)[i % 4] = uint16_t(1 + i);

  Surface dst(8, 4);
  StretchBlit(dst, Rect{0, 0, 8, 4}, src, nullptr);
  // At 2x each source pixel becomes a 2 by 2 block.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.GetPixel(x, y), src.GetPixel(x / 2, y / 2));

  // 90 degrees clockwise around the centre (2, 3) of {0, 2, 4, 4}: the top
  // row becomes the right column, read downwards.
  Surface turned(6, 6);
  BlitFx fx;
  fx.rotation = 9000;
  // {0, 2, 4, 4} is 4 wide and 2 tall; turned, it covers x 1 to 2 and y 1 to 4. The right column
  // reads 1 to 4 downward and the left column reads 5 to 8. Every pixel outside is expected to
  // stay 0, as a new surface starts.
  StretchBlit(turned, Rect{0, 2, 4, 4}, src, nullptr, kBlitRotate, &fx);
  const uint16_t expected[4][2] = {{5, 1}, {6, 2}, {7, 3}, {8, 4}};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool in = x >= 1 && x <= 2 && y >= 1 && y <= 4;
      EXPECT_EQ(turned.GetPixel(x, y), in ? expected[y - 1][x - 1] : 0) << x << "," << y;
    }

  // A half turn of a whole-surface stretch mirrors both ways.
  Surface half(4, 2);
  fx.rotation = 18000;
  StretchBlit(half, Rect{0, 0, 4, 2}, src, nullptr, kBlitRotate, &fx);
  // Value 1 + i moves from (i % 4, i / 4) to (3 - i % 4, 1 - i / 4); for example 1 goes from (0,
  // 0) to (3, 1).
  for (int i = 0; i < 8; ++i) EXPECT_EQ(half.Row(1 - i / 4)[3 - i % 4], 1 + i);
}

TEST(BlitPixels, LineAndOutlineDrawEachPixelOnce) {
  Surface s(10, 10);
  DrawLine(s, 0, 0, 4, 2, 0xFFFF);
  // 4 steps across, 2 down: y = round-half-away of i / 2
  const int ys[] = {0, 1, 1, 2, 2};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(s.GetPixel(x, ys[x]), 0xFFFF) << x;

  // A line far beyond the surface on both ends still draws the visible row.
  Surface row(10, 3);
  // The distance between these endpoints does not fit in an int; the whole visible row must still
  // be drawn, and row 0 stays untouched.
  DrawLine(row, INT_MIN, 1, INT_MAX, 1, 0xFFFF);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(row.GetPixel(x, 1), 0xFFFF);
  EXPECT_EQ(row.GetPixel(0, 0), 0);

  // Outline corners blend once at opacity 128.
  Surface o(6, 6);
  DrawRectOutline(o, Rect{1, 1, 5, 5}, 0xFFFF, 128);
  const uint16_t once = (15 << 11) | (31 << 5) | 15;
  // The same value as white at opacity 128 over black, so a corner shared by two edges is blended
  // only once.
  EXPECT_EQ(o.GetPixel(1, 1), once);
  EXPECT_EQ(o.GetPixel(4, 4), once);
  EXPECT_EQ(o.GetPixel(4, 2), once);
  EXPECT_EQ(o.GetPixel(2, 2), 0);
  EXPECT_EQ(o.GetPixel(5, 5), 0);  // right and bottom are exclusive
}

TEST(BlitPixels, BlitOntoItselfReadsTheOldPixels) {
  Surface s(16, 8), copy(16, 8);
  FillNoise(s, 3, 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) copy.Row(y)[x] = s.Row(y)[x];
  Surface expect(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) expect.Row(y)[x] = s.Row(y)[x];
  const Rect part{0, 0, 12, 6};
  // The expected result is built by reading from a separate copy. The self-blit at 1103 overlaps
  // its source shifted by (3, 1), and it must match reading every source pixel before any write.
  Blit(expect, 3, 1, copy, &part, kBlitKeySrc);
  Blit(s, 3, 1, s, &part, kBlitKeySrc);
  EXPECT_EQ(Diff(s, expect), "");

  // Stretched onto itself likewise.
  Surface t(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) t.Row(y)[x] = copy.Row(y)[x], expect.Row(y)[x] = copy.Row(y)[x];
  // The 12 by 6 part is stretched into the 14 by 6 area {2, 2, 16, 8}.
  StretchBlit(expect, Rect{2, 2, 16, 8}, copy, &part);
  StretchBlit(t, Rect{2, 2, 16, 8}, t, &part);
  EXPECT_EQ(Diff(t, expect), "");
}

TEST(BlitPixels, BadArgumentsAndExtremeRectanglesAreSafe) {
  Surface empty, s(8, 8), d(8, 8);
  // A default-constructed surface has no pixels. Used as destination, source or mask it gives
  // Z_E_INVALIDARG, while the extreme rectangles below give Z_OK.
  EXPECT_EQ(Blit(d, 0, 0, empty), Z_E_INVALIDARG);
  EXPECT_EQ(Blit(empty, 0, 0, s), Z_E_INVALIDARG);
  EXPECT_EQ(AlphaBlit(d, 0, 0, s, nullptr, empty, nullptr), Z_E_INVALIDARG);
  EXPECT_EQ(StretchBlit(d, Rect{0, 0, 4, 4}, empty, nullptr), Z_E_INVALIDARG);
  const Rect huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  EXPECT_EQ(Blit(d, INT_MAX, INT_MIN, s, &huge), Z_OK);
  EXPECT_EQ(Blit(d, INT_MIN, INT_MAX, s, &huge, kBlitOpacity), Z_OK);
  EXPECT_EQ(StretchBlit(d, huge, s, &huge), Z_OK);
  BlitFx fx;
  // An INT32_MIN angle together with a rectangle that ends at INT_MAX.
  fx.rotation = INT32_MIN;
  EXPECT_EQ(StretchBlit(d, Rect{INT_MAX - 5, 0, INT_MAX, 5}, s, nullptr, kBlitRotate, &fx), Z_OK);
  // These calls return nothing to check; they only have to complete.
  FillRect(d, &huge, 0xFFFF, 100);
  DrawRectOutline(d, huge, 0xFFFF, 100);
  FillRect(empty, nullptr, 0xFFFF, 100);
  DrawLine(empty, 0, 0, 5, 5, 0xFFFF);
  uint16_t p = 7;
  // x 8 is one past the 8-pixel width, so the read fails, and 1135 shows p was left at 7.
  EXPECT_FALSE(ReadPixel(d, 8, 0, &p));
  EXPECT_FALSE(ReadPixel(empty, 0, 0, &p));
  EXPECT_EQ(p, 7);
  WritePixel(d, 3, 4, 0x4321);
  EXPECT_TRUE(ReadPixel(d, 3, 4, &p));
  EXPECT_EQ(p, 0x4321);
}

TEST(BlitRuns, AWhollyTransparentSpriteDrawsOnceItHasPixels) {
  for (int useMask = 0; useMask < 2; ++useMask) {
    SCOPED_TRACE(useMask ? "mask" : "key");
    Surface sprite(32, 4), mask(32, 4), dst(32, 4);
    // The keyed sprite is all key colour; the masked sprite is coloured, but its new mask is all
    // 0.
    sprite.Fill(useMask ? 0x1234 : kColorKey565);  // the mask starts all 0
    // Three draws of a sprite with nothing visible come before the one pixel becomes opaque.
    for (int i = 0; i < 3; ++i) {
      if (useMask)
        AlphaBlit(dst, 0, 0, sprite, nullptr, mask, nullptr);
      else
        Blit(dst, 0, 0, sprite, nullptr, kBlitKeySrc);
    }
    EXPECT_EQ(dst.GetPixel(5, 2), 0);
    if (useMask)
      mask.SetPixel(5, 2, 0xFFFF);
    else
      sprite.SetPixel(5, 2, 0x1234);
    if (useMask)
      AlphaBlit(dst, 0, 0, sprite, nullptr, mask, nullptr);
    else
      Blit(dst, 0, 0, sprite, nullptr, kBlitKeySrc);
    EXPECT_EQ(dst.GetPixel(5, 2), 0x1234);
    // Only the pixel that changed appears; its neighbour stays 0.
    EXPECT_EQ(dst.GetPixel(6, 2), 0);
  }
}

// Keyed and masked sprites whose runs take the short-run copy at every length
// and the whole-row copy of an image without a key pixel, drawn whole and
// clipped, before and after the runs are made, and after a change that the
// kept runs would get wrong.
TEST(BlitRuns, EveryRunLengthAndWhollyOpaqueImagesMatchTheReference) {
  struct Image {
    const char* name;
    void (*make)(Surface& sprite, Surface& mask);
    void (*change)(Surface& sprite, Surface& mask);  // after the runs are made
  };
  // Row y: one opaque stretch of y + 1 pixels (1..80) between wide gaps.
  const auto lengths = [](Surface& s, Surface& m) {
    FillNoise(s, 41, 0);
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) {
        // Row y has one opaque stretch starting at 7 + y % 5 that is y + 1 long. Row 79 runs from
        // 11 to 90, inside the 96 width.
        const bool in = x >= 7 + y % 5 && x < 7 + y % 5 + y + 1;
        if (!in) s.Row(y)[x] = kColorKey565;
        m.Row(y)[x] = in ? 0xFFFF : 0;
      }
  };
  const auto opaque = [](Surface& s, Surface& m) {
    FillNoise(s, 42, 0);
    // The full mask makes every pixel opaque in the masked draws.
    m.Fill(0xFFFF);
  };
  static const Image kImages[] = {
      {"every run length", lengths, nullptr},
      {"every run length, one stretch cut", lengths,
       [](Surface& s, Surface& m) {
         // Row 40 covers x 7 to 47, so x 20 splits its stretch in two.
         s.Row(40)[20] = kColorKey565;
         m.Row(40)[20] = 0;
       }},
      {"no key pixel", opaque, nullptr},
      {"no key pixel, then one", opaque,
       [](Surface& s, Surface& m) {
         s.SetPixel(50, 30, kColorKey565);
         m.SetPixel(50, 30, 0);
       }},
      {"no key pixel, then the key is one of its colours",
       opaque, [](Surface& s, Surface&) { s.SetColorKey(s.GetPixel(3, 3)); }},
  };
  // part is 65 by 52; whole covers the full sprite, the same area as passing nullptr.
  const Rect whole{0, 0, 96, 80}, part{5, 9, 70, 61};
  struct Place {
    int x, y;
    const Rect* src;
  } places[] = {{10, 6, nullptr}, {-13, 4, nullptr}, {60, -20, nullptr}, {4, 4, &part}, {0, 0, &whole}};
  for (const Image& img : kImages) {
    // With flags 0 the key colour is drawn as an ordinary colour.
    for (const uint32_t flags : {kBlitKeySrc, kBlitKeySrc | kBlitOpacity, uint32_t(0)}) {
      Surface sprite(96, 80), mask(96, 80), screen(120, 90);
      img.make(sprite, mask);
      FillNoise(screen, 43, 0);
      BlitFx fx;
      fx.opacity = 160;
      for (int pass = 0; pass < 4; ++pass) {  // runs made on the second; changed before the fourth
        // The change is made only on the last pass, and only for images that have one.
        if (pass == 3 && img.change) img.change(sprite, mask);
        for (const Place& p : places) {
          SCOPED_TRACE(std::string(img.name) + " flags " + std::to_string(flags) + " pass " +
                       std::to_string(pass) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
          Surface fast, slow;
          CopySurface(screen, fast);
          CopySurface(screen, slow);
          Blit(fast, p.x, p.y, sprite, p.src, flags, &fx);
          ref::Blit(slow, p.x, p.y, sprite, p.src, flags, &fx);
          // The key flag is removed so the mask alone decides transparency; the same rectangle
          // serves as source and mask rectangle, 3 pixels to the right.
          AlphaBlit(fast, p.x + 3, p.y, sprite, p.src, mask, p.src, flags & ~kBlitKeySrc, &fx);
          ref::AlphaBlit(slow, p.x + 3, p.y, sprite, p.src, mask, p.src, flags & ~kBlitKeySrc, &fx);
          // ASSERT stops the test at its first mismatch, so one failure does not repeat through
          // every later pass.
          ASSERT_EQ(Diff(fast, slow), "");
        }
      }
    }
  }
}

}  // namespace
}  // namespace plat
