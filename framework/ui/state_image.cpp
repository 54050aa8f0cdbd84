/*
 * Loads, drops and reloads the sprites of a control's look, and draws a window's look. Both load
 * methods record the source, either the package with its ids or the owner's sprites with id
 * kFromSurface, so that Release or Unload can drop the frames and Reload can fetch them again
 * later. With the lazy style the source and animation are recorded, but no frames are loaded.
 * WndBlitFlags and DrawWndImage turn the window's keyed-blit and opacity fields into blit flags.
 */
#include "framework/ui/state_image.h"

#include <algorithm>

#include "framework/ui/base_wnd.h"

namespace {

// Reload passes no parameters, so the sprite only resumes playing and keeps the animation set when
// it was created.
void StartAnimation(CSprite& sprite, const AnimParams* params) {
  if (params != nullptr) {
    sprite.SetAnimation(1, params->ticks, params->step, params->once, 0);
    sprite.SetFrame(params->start);
  } else {
    sprite.SetPlaying(1);
  }
}

}  // namespace

CStateImage::CStateImage() = default;

void CStateImage::ApplyColorKey() {
  // A colour value of 0 leaves the frames without a colour key.
  if (m_dwColorKey == 0) return;
  const uint16_t key = plat::ColorRefTo565(m_dwColorKey);
  for (int i = 0; i < m_image.GetFrameCount(); ++i)
    if (CImageSurface* frame = m_image.GetFrameSurface(i)) frame->SetColorKey(key);
}

ZRESULT CStateImage::LoadFromPack(CResPack* pack, uint32_t imageId, uint32_t alphaId,
                                  const AnimParams* params, uint32_t style) {
  if (pack == nullptr || imageId == 0) return ZE_FAIL;
  m_pPack = pack;
  // A lazy load sets up the source and the animation but leaves m_bLoaded at 0.
  const bool lazy = (style & kStateImageLazy) != 0;

  m_image.SetResetOnLoad(0);
  if (!lazy) {
    const ZRESULT r = m_image.LoadFromPack(pack, imageId);
    // A failed image load returns before the ids and the animation are stored.
    if (ZFailed(r)) return r;
    ApplyColorKey();
    m_bLoaded = 1;
  }
  m_nImageId = imageId;
  StartAnimation(m_image, params);

  if (alphaId == 0) return Z_OK;
  m_alpha.SetResetOnLoad(0);
  ZRESULT result = Z_OK;
  // An alpha load error is returned, but the image stays loaded and the alpha id is still recorded
  // for Reload.
  if (!lazy) result = m_alpha.LoadFromPack(pack, alphaId);
  m_nAlphaId = alphaId;
  StartAnimation(m_alpha, params);
  return ZFailed(result) ? result : Z_OK;
}

ZRESULT CStateImage::LoadFromSurfaces(const CSprite* image, const CSprite* alpha, const AnimParams* params,
                                      uint32_t style) {
  if (image == nullptr) return ZE_FAIL;
  const bool lazy = (style & kStateImageLazy) != 0;

  m_image.SetResetOnLoad(0);
  if (!lazy) {
    m_image.Assign(*image);
    ApplyColorKey();
    m_bLoaded = 1;
  }
  // The kFromSurface id makes Reload take the remembered sprites instead of the package.
  m_nImageId = kFromSurface;
  m_pImageSource = image;
  StartAnimation(m_image, params);

  if (alpha == nullptr) return Z_OK;
  m_alpha.SetResetOnLoad(0);
  if (!lazy) m_alpha.Assign(*alpha);
  m_nAlphaId = kFromSurface;
  m_pAlphaSource = alpha;
  StartAnimation(m_alpha, params);
  return Z_OK;
}

ZRESULT CStateImage::Reload() {
  // Reload passes style 0, so it loads even a lazily created look; a null alpha source reloads
  // without alpha.
  if (m_nImageId == kFromSurface) return LoadFromSurfaces(m_pImageSource, m_pAlphaSource, nullptr, 0);
  return LoadFromPack(m_pPack, m_nImageId, m_nAlphaId, nullptr, 0);
}

ZRESULT CStateImage::Unload() {
  m_image.Clear(false);
  m_alpha.Clear(false);
  m_image.SetResetOnLoad(0);
  m_alpha.SetResetOnLoad(0);
  m_bLoaded = 0;
  return Z_OK;
}

void CStateImage::Release() {
  m_image.Release(false);
  m_alpha.Release(false);
  m_image.SetResetOnLoad(0);
  m_alpha.SetResetOnLoad(0);
  m_bLoaded = 0;
}

bool CStateImage::IsTransparentAt(int x, int y) const {
  const CImageSurface* frame = m_image.GetFrameSurface(-1);
  if (frame == nullptr) return false;
  uint16_t pixel = 0;
  // The pen may lie outside the frame (it is lifted outside a button that
  // holds the capture): that counts as opaque.
  if (!plat::ReadPixel(*frame, x, y, &pixel)) return false;
  // The pixel is compared with the key in 565 form, the same conversion ApplyColorKey uses.
  return pixel == plat::ColorRefTo565(m_dwColorKey);
}

uint32_t WndBlitFlags(const CBaseWnd& wnd, plat::BlitFx* fx) {
  uint32_t flags = 0;
  if (wnd.m_bKeyedBlit) flags |= plat::kBlitKeySrc;
  // An opacity of 0 means fully drawn, so no opacity flag is set.
  if (wnd.m_nOpacity != 0) {
    flags |= plat::kBlitOpacity;
    if (fx != nullptr) fx->opacity = static_cast<uint32_t>(wnd.m_nOpacity);
  }
  return flags;
}

ZRESULT DrawWndImage(const CBaseWnd& wnd, plat::Surface& target, int x, int y, const CSprite& image,
                     const CSprite* alpha) {
  // A left or top below 0 counts as 0; for example, left -5 with x = 10 draws at 10.
  const int ox = x + std::max(wnd.m_rcWindow.left, 0);
  const int oy = y + std::max(wnd.m_rcWindow.top, 0);
  const plat::Rect& source = wnd.m_rcVisible;
  plat::BlitFx fx;
  const CImageSurface* alphaFrame = alpha != nullptr ? alpha->GetFrameSurface(-1) : nullptr;
  if (alphaFrame != nullptr) {
    uint32_t flags = 0;
    // The alpha path takes only the window's opacity; its keyed-blit setting is not used here.
    if (wnd.m_nOpacity != 0) {
      flags = plat::kBlitOpacity;
      fx.opacity = static_cast<uint32_t>(wnd.m_nOpacity);
    }
    // The same visible rectangle is the source for both the image and the alpha frame, so the two
    // line up pixel for pixel.
    return image.DrawAlpha(target, -1, ox, oy, &source, *alphaFrame, &source, flags, &fx);
  }
  const uint32_t flags = WndBlitFlags(wnd, &fx);
  return image.Draw(target, -1, ox, oy, &source, flags, &fx);
}
