// CImageCtrl: the toolkit's picture. A window that shows one image, still or
// animated, with an optional alpha image, and never takes input (every
// create variant adds the input-disabled style bit 4). Backgrounds, tab
// pictures, shadows and icons are image controls.
//
// Description keys (gui store):
//   image_rect   "x y w h" (absent or empty: at the parent's origin with the
//                image's size)
//   image        resource id of the image (default 0: none)
//   image_a      resource id of its alpha image (default 0)
//   image_speed  ticks per frame (default 0: a new frame every tick); the
//                animation loops
//
// Threads: the window thread and the game thread under the application lock.
#pragma once

#include <cstdint>

#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"

class CInoSection;

class CImageCtrl : public CBaseWnd {
 public:
  CImageCtrl();
  // Runs CreateFromIds.
  CImageCtrl(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style, uint32_t imageId,
             uint32_t alphaId, int32_t ticksPerFrame);
  ~CImageCtrl() override;

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  // 21 releases the package images, 22 loads them again (images given as
  // sprites stay); every message answers 2 (24: 0).
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Loads the images from the window layer's packages (ids 0: none) and
  // animates them, looping, at ticksPerFrame. rect null: empty. The result
  // of the last load attempted (0 when none was).
  virtual ZRESULT CreateFromIds(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                uint32_t imageId, uint32_t alphaId, int32_t ticksPerFrame);
  // Shares the frames and animation state of the owner's sprites; the alpha
  // sprite is taken only together with an image. The result of the last share.
  virtual ZRESULT CreateFromSurfaces(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                     const CSprite* image, const CSprite* alpha);
  // From a description section (see the file comment); rect null: the
  // section's `image_rect`. Z_E_INVALIDARG without a section.
  virtual ZRESULT CreateFromSection(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                    const CInoSection* section);

  // The animation of both sprites (counter 0).
  ZRESULT SetAnimation(int playing, int ticksPerFrame, int step, int playOnce);
  // The sprites while their images are loaded, else null.
  CSprite* GetSprite();
  CSprite* GetAlphaSprite();

  // The id of an image given as a sprite.
  static constexpr uint32_t kFromSurface = 0xFFFFFFFFu;

  // --- Members (in the system's order) -----------------------------------------
  int32_t m_bImageLoaded = 0;
  uint32_t m_nImageId = 0;
  int32_t m_bAlphaLoaded = 0;
  uint32_t m_nAlphaId = 0;
  uint32_t m_dwColorKey = plat::kColorKeyRGB;  // colour value
  CSprite m_image;
  CSprite m_alpha;

 private:
  void CreateBase(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style);
  // An empty rectangle takes the size of the image, else of the alpha image.
  void FitToImage();
  void ApplyColorKey();
};
