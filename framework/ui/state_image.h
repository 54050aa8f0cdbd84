// CStateImage: one look of a control (a state of a button, the thumb of a
// slider): an image sprite with an optional alpha sprite, where they came
// from (resource ids in a package, or sprites given by the owner), and
// whether they are loaded now.
//
// Images come either from a package (ids > 0) or from sprites the owner
// keeps (ids -1; the frames are shared, the owner's sprites must outlive the
// state image only for Reload). Id 0 means none.
//
// Also here: the drawing of a control's look, shared by the image controls:
// DrawWndImage draws a sprite (through an alpha sprite when there is one)
// with the window's keyed-blit and opacity settings.
//
// Threads: used by the window thread under the application lock.
#pragma once

#include <cstdint>

#include "framework/gfx/sprite.h"
#include "platform/kit/blit.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CBaseWnd;
class CResPack;

// Style bit: images are loaded only for the current state.
constexpr uint32_t kStateImageLazy = 0x1000;

// Animation parameters of a look: start frame, frame step, ticks per frame,
// play once (0 or 1). Descriptions give them as `animpar` "start step ticks once".
struct AnimParams {
  int32_t start = 0;
  int32_t step = 1;
  int32_t ticks = CSprite::kDefaultTicksPerFrame;
  int32_t once = 0;
};

class CStateImage {
 public:
  CStateImage();
  CStateImage(const CStateImage&) = delete;
  CStateImage& operator=(const CStateImage&) = delete;

  // Stores the package; the image is loaded (unless `style` has
  // kStateImageLazy) and its frames take the colour key. With params the
  // sprite animates as they say (playing), else it just plays. A non-zero
  // alpha id gets the same treatment. ZE_FAIL without a package or image
  // id; otherwise 0 or the first load error.
  ZRESULT LoadFromPack(CResPack* pack, uint32_t imageId, uint32_t alphaId, const AnimParams* params,
                       uint32_t style);
  // The same, sharing the frames of the owner's sprites (alpha may be null);
  // ids become -1 and the sources are remembered for Reload. ZE_FAIL
  // without an image sprite.
  ZRESULT LoadFromSurfaces(const CSprite* image, const CSprite* alpha, const AnimParams* params,
                           uint32_t style);
  // Loads again what was loaded before (from the stored ids, or from the
  // stored sources for ids -1), keeping the animation fields.
  ZRESULT Reload();
  // Drops the frames of both sprites, keeping their animation fields. 0.
  ZRESULT Unload();
  // Drops the frames of both sprites (message 21): loaded := 0, the
  // animation fields stay for the reload.
  void Release();

  bool IsLoaded() const { return m_bLoaded != 0; }
  // Whether there is an alpha sprite with frames.
  bool HasAlpha() const { return m_alpha.GetFrameCount() > 0; }
  // Whether the image's current frame is transparent (the colour key) at
  // (x, y). A point outside the frame, or no frame, counts as opaque.
  bool IsTransparentAt(int x, int y) const;

  // --- Members (in the system's order) -----------------------------------------
  int32_t m_bLoaded = 0;
  uint32_t m_nImageId = 0;  // kFromSurface when given as a sprite
  uint32_t m_nAlphaId = 0;
  uint32_t m_dwColorKey = plat::kColorKeyRGB;  // colour value; 0: not set on the frames
  CSprite m_image;
  CSprite m_alpha;
  CResPack* m_pPack = nullptr;
  const CSprite* m_pImageSource = nullptr;
  const CSprite* m_pAlphaSource = nullptr;

  // The id of an image given as a sprite.
  static constexpr uint32_t kFromSurface = 0xFFFFFFFFu;

 private:
  void ApplyColorKey();
};

// The kit blit flags a window's look is drawn with: the colour key (1) when
// the window's keyed-blit setting is on, the opacity (4) with the window's
// opacity when that is not 0, both (5) or none. fx gets the opacity.
uint32_t WndBlitFlags(const CBaseWnd& wnd, plat::BlitFx* fx);

// Draws the current frame of `image` for the window: at (x + left, y + top)
// (a left or top below 0 counting as 0), with the window's visible rectangle
// as the source. With an alpha sprite that has frames, an alpha blit through
// its current frame (same source rectangle) with the window's opacity when
// it is not 0; otherwise a blit with WndBlitFlags. The blit's result, or
// Z_E_OUTOFMEMORY when the image has no frame.
ZRESULT DrawWndImage(const CBaseWnd& wnd, plat::Surface& target, int x, int y, const CSprite& image,
                     const CSprite* alpha);
