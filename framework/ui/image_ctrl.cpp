/*
 * Builds and runs the picture window. Each create variant makes the base window with input
 * disabled and fills m_image, and optionally m_alpha, either by loading package resources or by
 * sharing the caller's sprites. It then keys the image frames with the colour key and, for an
 * empty rectangle, sizes the window to the image. Tick advances both sprites, and Draw blits the
 * image through the alpha image when one is loaded. OnMessage drops and later reloads the
 * package-backed sprites while keeping their ids. The loaded flags gate every use of a sprite, and
 * the ids decide what can be reloaded: kFromSurface marks sprites owned by the caller.
 */
#include "framework/ui/image_ctrl.h"

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/ui/state_image.h"

CImageCtrl::CImageCtrl() = default;

CImageCtrl::CImageCtrl(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style, uint32_t imageId,
                       uint32_t alphaId, int32_t ticksPerFrame) {
  // The qualified call runs this class's loader. Its result is not kept, so users of this
  // constructor cannot see a failed load.
  CImageCtrl::CreateFromIds(id, rect, parent, style, imageId, alphaId, ticksPerFrame);
}

CImageCtrl::~CImageCtrl() = default;

void CImageCtrl::CreateBase(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style) {
  // A null rect gives an empty rectangle, which FitToImage later replaces with the image's size.
  // The disabled bit is added to whatever style is passed.
  CBaseWnd::Create(id, rect != nullptr ? *rect : plat::Rect{}, parent, style | kWndStyleDisabled);
}

void CImageCtrl::ApplyColorKey() {
  // The key is converted once to the 565 pixel format and set on every frame. Frames without a
  // surface are skipped. OnMessage repeats this after each reload.
  const uint16_t key = plat::ColorRefTo565(m_dwColorKey);
  for (int i = 0; i < m_image.GetFrameCount(); ++i)
    if (CImageSurface* frame = m_image.GetFrameSurface(i)) frame->SetColorKey(key);
}

void CImageCtrl::FitToImage() {
  // Only an empty rectangle is sized; a given rectangle stays even when it differs from the image.
  // Example: left 10, top 20 and a 64x32 image give right 74 and bottom 52, and the visible
  // rectangle follows.
  if (!m_rcWindow.IsEmpty()) return;
  const CSprite* source = m_bImageLoaded ? &m_image : m_bAlphaLoaded ? &m_alpha : nullptr;
  if (source == nullptr) return;
  int width = 0, height = 0;
  source->GetFrameSize(&width, &height, -1);
  m_rcWindow.right = m_rcWindow.left + width;
  m_rcWindow.bottom = m_rcWindow.top + height;
  m_rcVisible = m_rcWindow;
}

ZRESULT CImageCtrl::CreateFromIds(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                  uint32_t imageId, uint32_t alphaId, int32_t ticksPerFrame) {
  CreateBase(id, rect, parent, style);
  ZRESULT result = Z_OK;
  // Without a package list nothing loads, and the result stays Z_OK.
  if (g_pWndPackList != nullptr) {
    CResPack* pack = nullptr;
    if (imageId != 0) {
      // This pack is reused for the alpha image, even when the image load failed. The alpha id is
      // looked up on its own only when no image id was given.
      pack = g_pWndPackList->FindPack(imageId);
      result = m_image.LoadFromPack(pack, imageId);
      if (ZSucceeded(result)) {
        m_bImageLoaded = 1;
        m_nImageId = imageId;
        ApplyColorKey();
        // Playing, at the given ticks per frame, step 1, not play-once: the animation loops.
        m_image.SetAnimation(1, ticksPerFrame, 1, 0, 0);
      }
    }
    if (alphaId != 0) {
      if (pack == nullptr) pack = g_pWndPackList->FindPack(alphaId);
      result = m_alpha.LoadFromPack(pack, alphaId);
      if (ZSucceeded(result)) {
        m_bAlphaLoaded = 1;
        m_nAlphaId = alphaId;
        m_alpha.SetAnimation(1, ticksPerFrame, 1, 0, 0);
      }
    }
  }
  FitToImage();
  return result;
}

ZRESULT CImageCtrl::CreateFromSurfaces(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                       const CSprite* image, const CSprite* alpha) {
  CreateBase(id, rect, parent, style);
  ZRESULT result = Z_OK;
  if (image != nullptr) {
    // Assign shares the caller's frames. kFromSurface keeps the release and restore messages away
    // from them.
    result = m_image.Assign(*image);
    m_bImageLoaded = 1;
    m_nImageId = kFromSurface;
    ApplyColorKey();
    if (alpha != nullptr) {
      result = m_alpha.Assign(*alpha);
      m_bAlphaLoaded = 1;
      m_nAlphaId = kFromSurface;
    }
  }
  FitToImage();
  return result;
}

ZRESULT CImageCtrl::CreateFromSection(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                      const CInoSection* section) {
  if (section == nullptr) return Z_E_INVALIDARG;
  plat::Rect r{};
  if (rect != nullptr) {
    r = *rect;
  } else {
    section->GetRect("image_rect", r);
  }
  return CreateFromIds(id, &r, parent, style, section->GetUInt("image", 0), section->GetUInt("image_a", 0),
                       section->GetInt("image_speed", 0));
}

ZRESULT CImageCtrl::SetAnimation(int playing, int ticksPerFrame, int step, int playOnce) {
  // The alpha sprite follows only while it is loaded. The image's result is returned either way.
  if (m_bAlphaLoaded) m_alpha.SetAnimation(playing, ticksPerFrame, step, playOnce, 0);
  return m_image.SetAnimation(playing, ticksPerFrame, step, playOnce, 0);
}

CSprite* CImageCtrl::GetSprite() { return m_bImageLoaded ? &m_image : nullptr; }

CSprite* CImageCtrl::GetAlphaSprite() { return m_bAlphaLoaded ? &m_alpha : nullptr; }

ZRESULT CImageCtrl::Draw(plat::Surface& target, int x, int y, intptr_t) {
  // Drawing needs the image; an alpha image alone shows nothing.
  if (!m_bVisible || !m_bImageLoaded) return Z_OK;
  DrawWndImage(*this, target, x, y, m_image, m_bAlphaLoaded ? &m_alpha : nullptr);
  return Z_OK;
}

ZRESULT CImageCtrl::Tick(uint32_t) {
  if (m_bImageLoaded) m_image.Tick();
  if (m_bAlphaLoaded) m_alpha.Tick();
  return Z_OK;
}

intptr_t CImageCtrl::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // A zero answer from the base is returned at once, and no sprite changes.
  const intptr_t base = CBaseWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  if (type == kWndMsgReleaseSurfaces) {
    // The animation fields stay, so that the reload goes on where it was.
    if (m_bImageLoaded && m_nImageId != kFromSurface) {
      m_bImageLoaded = 0;
      m_image.Release(false);
      m_image.SetResetOnLoad(0);
    }
    if (m_bAlphaLoaded && m_nAlphaId != kFromSurface) {
      m_bAlphaLoaded = 0;
      m_alpha.Release(false);
      m_alpha.SetResetOnLoad(0);
    }
  } else if (type == kWndMsgRestoreSurfaces && g_pWndPackList != nullptr) {
    CResPack* pack = nullptr;
    // Only released package images reload: id 0 means none was given. A failed reload leaves the
    // flag clear, so Draw skips the image and a later restore tries again.
    if (!m_bImageLoaded && m_nImageId != 0 && m_nImageId != kFromSurface) {
      pack = g_pWndPackList->FindPack(m_nImageId);
      if (ZSucceeded(m_image.LoadFromPack(pack, m_nImageId))) {
        m_bImageLoaded = 1;
        ApplyColorKey();
      }
    }
    if (!m_bAlphaLoaded && m_nAlphaId != 0 && m_nAlphaId != kFromSurface) {
      // The same pack reuse as at creation.
      if (pack == nullptr) pack = g_pWndPackList->FindPack(m_nAlphaId);
      if (ZSucceeded(m_alpha.LoadFromPack(pack, m_nAlphaId))) m_bAlphaLoaded = 1;
    }
  }
  return kWndAnswer;
}
