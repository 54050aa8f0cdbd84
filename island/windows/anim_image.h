// CAnimImage: a sky island of a sky plane. Either a still image (with an
// optional alpha image) that floats round an ellipse, growing, shrinking and
// fading as it goes, or a chain of animation steps that cross-fade from one
// image to the next (sequence mode).
//
// Section keys (landscape store):
//   `animate`   the section of the first animation step; when it loads the
//               image is in sequence mode
//   `image`, `image_a`   resource ids of the image and its alpha image
//   `param`     eight integers: centre x, centre y, horizontal radius,
//               vertical radius, ticks between motion steps (the rest unread)
//   `angle`, `angle_dx`  start angle and angle per motion step (radians)
//   `opacity`   opacity at the top of the ellipse and at its bottom (without
//               elliptic motion the second one is the fixed opacity)
//   `scale`     size in percent at the top and at the bottom (default 40 100)
// An animation step: `image`, `image_a`, `param` (hold ticks, fade-out speed
// of the previous image, fade-in speed of its own), `next` (the next step's
// section; none ends the chain, an earlier one loops).
//
// Elliptic motion is on when both radii are not 0; the rectangle is then kept
// in tenths of a pixel and a still image with an alpha image is drawn with a
// sub-pixel shift of its own, so slow motion looks smooth in 16 bits. Without
// it the rectangle is in pixels. Every way of drawing reads the rectangle in
// the unit it is kept in, so each combination of mode, motion and alpha image
// draws where the data puts it.
//
// Ownership: the object owns its sprites and work surfaces; sections belong
// to their store (the step names point into them). Used under the
// application lock.
#pragma once

#include <cstdint>

#include "framework/core/pointer_array.h"
#include "framework/gfx/image_surface.h"
#include "framework/gfx/sprite.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CInoSection;

class CAnimImage {
 public:
  CAnimImage() = default;
  virtual ~CAnimImage() = default;
  CAnimImage(const CAnimImage&) = delete;
  CAnimImage& operator=(const CAnimImage&) = delete;

  // Reads the section, enters the first step when `animate` names one, makes
  // the work surfaces and takes the first motion step at once. 0; ZE_FAIL
  // without a section; an image's load error.
  ZRESULT Load(CInoSection* section);
  // Enters the animation step of that section name: its images, hold, fade
  // speeds and next name; base opacity 255, step opacity 0, sequence mode.
  // 0; ZE_FAIL for no name or no such section; an image's load error.
  ZRESULT EnterStep(const char* name);
  // One game tick: the motion step when due, then the sequence.
  void Update();
  void Draw(plat::Surface& target);
  // The centre of the rectangle in pixels.
  void GetCentre(ZPoint& out) const;
  // The cover `a` after this image's alpha at the point (screen pixels);
  // above 150 the result is 255.
  int GetShade(int a, const ZPoint& point) const;

  // The bilinear shift of the image and its alpha image into the work
  // surfaces for a rectangle in tenths of a pixel, then an alpha blit at the
  // opacity. The area is cut to the work surfaces (the frame's size).
  void DrawSubPixel(plat::Surface& target, const plat::Rect& tenths, const plat::Surface& frame,
                    const plat::Surface& alphaFrame, int opacity);

  // State, for the sky and the tests.
  bool IsSequence() const { return m_bSequence != 0; }
  bool IsNoFade() const { return m_bNoFade != 0; }
  bool HasEllipticMotion() const { return m_Params[2] != 0 && m_Params[3] != 0; }
  const plat::Rect& GetRect() const { return m_Rect; }
  int GetOpacity() const { return m_nOpacity; }
  int GetBaseOpacity() const { return m_nBaseOpacity; }
  int GetStepOpacity() const { return m_nStepOpacity; }
  int GetHold() const { return m_nHold; }
  const CInoSection* GetStepSection() const { return m_pStepSection; }
  const CSprite& GetImage() const { return m_Image; }
  const CSprite& GetStepImage() const { return m_StepImage; }
  // {x0, y0, x1, y1} of the last sub-pixel draw.
  const plat::Rect& GetSubPixelArea() const { return m_SubPixel; }
  const plat::Surface& GetWorkSurface(int i) const { return m_Work[i]; }

 private:
  // The rectangle in pixels and in tenths, whichever unit it is kept in.
  plat::Rect PixelRect() const;
  plat::Rect TenthsRect() const;
  // One layer of sequence mode.
  void DrawLayer(plat::Surface& target, const CSprite& image, const CSprite& alpha, int opacity);
  // The base image and alpha take the step's.
  void TakeStepImages();

  CSprite m_Image, m_ImageA, m_StepImage, m_StepImageA;
  int m_Params[8] = {};
  int32_t m_nMotionCount = 0;
  double m_dAngle = 0, m_dAngleStep = 0;
  int32_t m_nCentreX = 0, m_nCentreY = 0;
  int32_t m_nOpacity = 255;
  int m_Opacity[2] = {0, 0};
  int m_Scale[2] = {40, 100};
  plat::Rect m_Rect;
  CInoSection* m_pSection = nullptr;
  int32_t m_bSequence = 0;
  CInoSection* m_pStepSection = nullptr;
  int32_t m_nFadeOut = 0, m_nFadeIn = 0, m_nBaseOpacity = 0, m_nStepOpacity = 0, m_nHold = 0;
  int m_StepParams[8] = {};
  const char* m_pNextName = nullptr;
  CImageSurface m_Work[3];
  plat::Rect m_SubPixel;
  int32_t m_bNoFade = 0;
};
