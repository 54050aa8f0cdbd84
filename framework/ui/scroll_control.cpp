/*
 * Shared support for one-axis controls with a track image and a thumb. TruncToInt32 turns floats
 * into pixel values, and IsKeyPixel tests a sprite's current frame for its colour key. Images are
 * loaded by package id or shared from a sprite. Only id-loaded images are released and restored,
 * so they can be reloaded from their recorded id. BeginCreate must run before any image is loaded.
 * DrawTrack returns the blit settings that the thumb draw reuses. OnMessage turns the position and
 * range messages into the pure virtual hooks that each derived control implements.
 */
#include "framework/ui/scroll_control.h"

#include <algorithm>
#include <cmath>

#include "framework/core/res_pack.h"
#include "framework/ui/state_image.h"
#include "platform/kit/blit.h"

// --- Helpers ---------------------------------------------------------------------------------

int32_t TruncToInt32(float value) {
  // NaN gives 0. The float literal 2147483647.0f rounds to 2^31, so this test catches every value
  // whose cast would overflow: 3e9f gives INT32_MAX, and -2.7f truncates to -2.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool IsKeyPixel(const CSprite& sprite, int x, int y) {
  // Frame -1 is the sprite's current frame. A missing frame or a coordinate that ReadPixel refuses
  // counts as not a key pixel.
  const CImageSurface* frame = sprite.GetFrameSurface(-1);
  uint16_t pixel = 0;
  if (frame == nullptr || !plat::ReadPixel(*frame, x, y, &pixel)) return false;
  return pixel == frame->ColorKey();
}

// --- Images ------------------------------------------------------------------------------------

CResPack* CScrollControl::PackOf(uint32_t id) {
  // Id 0 never reaches the package list.
  return (id == 0 || g_pWndPackList == nullptr) ? nullptr : g_pWndPackList->FindPack(id);
}

ZRESULT CScrollControl::LoadImage(Image& image, CResPack* pack, uint32_t id) {
  const ZRESULT r = image.sprite.LoadFromPack(pack, id);
  // The loaded flag, id and key change only on success, so a failed load leaves any previous state
  // in place.
  if (r == Z_OK) {
    image.loaded = 1;
    image.id = id;
    if (const CImageSurface* frame = image.sprite.GetFrameSurface(0)) image.colorKey = frame->ColorKey();
  }
  return r;
}

ZRESULT CScrollControl::ShareImage(Image& image, const CSprite& sprite) {
  const ZRESULT r = image.sprite.Assign(sprite);
  // The image is marked loaded whatever Assign returned, and kSharedId keeps ReleaseImage and
  // RestoreImage away from it.
  image.loaded = 1;
  image.id = kSharedId;
  if (const CImageSurface* frame = image.sprite.GetFrameSurface(0)) image.colorKey = frame->ColorKey();
  return r;
}

void CScrollControl::ReleaseImage(Image& image) {
  // Shared images and id 0 have no package id to reload from, so they are never released.
  if (!image.loaded || image.id == kSharedId || image.id == 0) return;
  // The animation settings stay for the reload.
  image.sprite.SetResetOnLoad(0);
  image.sprite.Release(false);
  image.loaded = 0;
}

void CScrollControl::RestoreImage(Image& image, CResPack* pack) {
  // Only images that ReleaseImage unloaded are reloaded. If the load fails, loaded stays 0, so the
  // next restore tries again.
  if (image.loaded || image.id == kSharedId || image.id == 0) return;
  LoadImage(image, pack, image.id);
}

// Only the track is handled here. The hook is virtual, so a derived control can add its own
// images.
void CScrollControl::ReleaseImages() { ReleaseImage(m_track); }

void CScrollControl::RestoreImages() {
  // Without packages, nothing is restored and the images stay released.
  if (g_pWndPackList == nullptr) return;
  RestoreImage(m_track, PackOf(m_track.id));
}

// --- Creation and geometry ------------------------------------------------------------------

void CScrollControl::BeginCreate(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CBaseWnd::Create(id, rect, parent, style);
  // Style 0 and 0x3000 are vertical; only 0x2000 without 0x1000 is horizontal.
  m_bVertical = IsVerticalStyle(style) ? 1 : 0;
  m_bPixelTest = (style & kScrollStylePixelTest) ? 1 : 0;
}

int CScrollControl::AxisLength() const { return m_bVertical ? m_rcWindow.Height() : m_rcWindow.Width(); }

uint32_t CScrollControl::DrawTrack(plat::Surface& target, int x, int y, plat::BlitFx* fx,
                                   ZPoint* origin) const {
  *origin = ZPoint{x + std::max(m_rcWindow.left, 0), y + std::max(m_rcWindow.top, 0)};
  const uint32_t flags = WndBlitFlags(*this, fx);
  // Frame -1 is drawn, clipped to m_rcVisible.
  if (m_track.loaded) m_track.sprite.Draw(target, -1, origin->x, origin->y, &m_rcVisible, flags, fx);
  return flags;
}

void CScrollControl::Notify(uint32_t type, intptr_t p) {
  // The control's id goes as the third argument so the receiver knows which control sent it.
  SendTo(m_pOwner != nullptr ? m_pOwner : m_pParent, type, p, m_nId);
}

void CScrollControl::ReleaseCaptureIfHeld() {
  // The capture is cleared only when this control holds it, so another window's capture survives.
  if (GetCaptureWnd() == this) SetCapture(nullptr);
}

// --- Handlers ------------------------------------------------------------------------------------

ZRESULT CScrollControl::DrawSnapshot(plat::Surface&, int, int, intptr_t) { return Z_OK; }

int32_t CScrollControl::KeyDown(int32_t, uint32_t) {
  ShowThumbState(kThumbPressed);
  return 0;
}

int32_t CScrollControl::KeyUp(int32_t, uint32_t) {
  ShowThumbState(kThumbReleased);
  return 0;
}

void CScrollControl::CaptureLost(CBaseWnd*) { ShowThumbState(kThumbReleased); }

intptr_t CScrollControl::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  switch (type) {
    // Both surface messages break rather than return, so the parent sees them as well.
    case kWndMsgReleaseSurfaces:
      ReleaseImages();
      break;
    case kWndMsgRestoreSurfaces:
      RestoreImages();
      break;
    case kWndMsgSetValue:
      TakePosition(static_cast<int32_t>(p));
      return 0;
    case kWndMsgSetScrollRange:
      // A null record is skipped, but the message is still answered with 0 and not passed on.
      if (const auto* range = reinterpret_cast<const CScrollRange*>(p)) TakeRange(*range);
      return 0;
    default:
      break;
  }
  return NotifyParent(type, p, a);
}
