// CScrollingImage: a tiled image that scrolls across a rectangle and wraps,
// one step per period of game ticks. A sky level of a sky plane, the strip
// under the sky ("main_sky_1_bottom") and the sky mirrored in a building's
// water are each one of these; it works on its own (load, Update once per
// tick, Draw, GetShade).
//
// Section keys (landscape store): `image`, `image_a` (resource ids of the
// image and its alpha image; the alpha image is optional), `image2`,
// `image2_a` (the same image moved left by half a pixel, optional),
// `rect` (x y w h: where it shows, and the clip while drawing) and `param`
// (eight integers: horizontal step, vertical step, horizontal period,
// vertical period in ticks; the other four are not read).
//
// With a second image the horizontal position counts half pixels: an odd
// position shows the first image, an even one the second, so the strip can
// move by half a pixel (steadily when the second image is the first one
// moved left by half a pixel: position 2k shows at k - 1/2). The image must
// be at least as large as the rectangle for the tiles to cover it.
//
// Ownership: the object owns its sprites; the section belongs to its store.
// Used under the application lock.
#pragma once

#include <cstdint>

#include "framework/core/pointer_array.h"
#include "framework/gfx/sprite.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CInoSection;

class CScrollingImage {
 public:
  CScrollingImage() = default;
  virtual ~CScrollingImage() = default;
  CScrollingImage(const CScrollingImage&) = delete;
  CScrollingImage& operator=(const CScrollingImage&) = delete;

  // Reads the section and takes the first step at once. 0; ZE_FAIL without a
  // section; the image's or the second image's load error (the alpha images
  // are optional: theirs are ignored).
  ZRESULT Load(CInoSection* section);
  // One game tick: counts down each period and moves by the step, then wraps
  // the position by one image width (height) so the strip never runs out.
  void Update();
  // The tiles that cover the rectangle, clipped to it (the target's clip is
  // restored afterwards). Nothing without a frame.
  void Draw(plat::Surface& target);
  // The cover `a` after this strip's alpha at the point (screen pixels):
  // each tile under the point adds its alpha; above 200 the result is 255.
  // Unchanged without an alpha image.
  int GetShade(int a, const ZPoint& point) const;

  // State, for the world and the tests.
  const plat::Rect& GetRect() const { return m_Rect; }
  // {left, top, right, bottom}: left and right in half pixels with two
  // images, else pixels; top and bottom in pixels.
  const plat::Rect& GetPosition() const { return m_Pos; }
  bool HasTwoImages() const { return m_bTwoImages != 0; }
  const int (&GetParams() const)[8] { return m_Params; }
  CInoSection* GetSection() const { return m_pSection; }

 private:
  // The image and alpha image the present position shows.
  const CSprite& ShownImage() const;
  const CSprite& ShownAlpha() const;
  // The tiles' origins in drawing order; returns how many.
  int TileOrigins(ZPoint (&out)[5]) const;

  CSprite m_Image, m_ImageA, m_Image2, m_Image2A;
  int32_t m_bTwoImages = 0;
  plat::Rect m_Rect;
  int m_Params[8] = {};
  plat::Rect m_SavedClip;
  plat::Rect m_Pos;
  int32_t m_nCountX = 0, m_nCountY = 0;
  CInoSection* m_pSection = nullptr;
};
