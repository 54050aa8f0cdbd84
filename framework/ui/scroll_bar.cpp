/*
 * Implements a one-dimensional scroll bar on top of CScrollControl's range, style and track
 * handling. Creation loads or shares a track image and three thumb images and starts with a
 * provisional thumb. SetRange derives the thumb's length and the pixels-per-unit scale. The pen
 * handlers move the thumb through PlaceThumb, which turns the pixel offset back into a position,
 * and they notify the owner on a change. Draw paints the track, then stretches the current state's
 * thumb image over m_rcThumb, while Tick advances only the animations in use.
 */
#include "framework/ui/scroll_bar.h"

#include <algorithm>

#include "framework/core/res_pack.h"
#include "framework/ui/state_image.h"
#include "platform/kit/blit.h"

// --- CScrollBar ---------------------------------------------------------------------------

CScrollBar::CScrollBar() = default;

CScrollBar::~CScrollBar() = default;

ZRESULT CScrollBar::LoadById(Image& image, uint32_t id, bool* attempted) {
  *attempted = id != 0 && g_pWndPackList != nullptr;
  if (!*attempted) return Z_OK;
  return LoadImage(image, g_pWndPackList->FindPack(id), id);
}

void CScrollBar::SetupGeometry() {
  // This provisional thumb spans the full width and the upper half of the height until SetRange
  // replaces it.
  m_rcThumb = plat::Rect{0, 0, m_rcWindow.Width(), m_rcWindow.Height() / 2};
}

ZRESULT CScrollBar::CreateFromIds(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                  uint32_t trackId, uint32_t thumbId0, uint32_t thumbId1,
                                  uint32_t thumbId2, int32_t ticksPerFrame) {
  BeginCreate(id, rect, parent, style);
  SetupGeometry();
  ZRESULT result = Z_OK;
  bool attempted = false;
  ZRESULT r = LoadById(m_track, trackId, &attempted);
  // The overall result is that of the last load attempted. With a track id of 0 and thumb ids 5,
  // 0, 0, it is the result for thumb 5.
  if (attempted) result = r;
  const uint32_t thumbIds[3] = {thumbId0, thumbId1, thumbId2};
  for (int i = 0; i < 3; ++i) {
    r = LoadById(m_thumb[i], thumbIds[i], &attempted);
    if (!attempted) continue;
    result = r;
    if (m_thumb[i].loaded) m_thumb[i].sprite.SetAnimation(1, ticksPerFrame, 1, 0, 0);
  }
  // The released state lets the pen handlers accept input, since they reject states below it.
  m_nThumbState = kThumbReleased;
  return result;
}

ZRESULT CScrollBar::CreateFromSurfaces(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                       uint32_t style, const CSprite* track, const CSprite* thumb0,
                                       const CSprite* thumb1, const CSprite* thumb2) {
  BeginCreate(id, rect, parent, style);
  SetupGeometry();
  ZRESULT result = track != nullptr ? ShareImage(m_track, *track) : Z_OK;
  const CSprite* thumbs[3] = {thumb0, thumb1, thumb2};
  for (int i = 0; i < 3; ++i)
    if (thumbs[i] != nullptr) result = ShareImage(m_thumb[i], *thumbs[i]);
  m_nThumbState = kThumbReleased;
  return result;
}

int CScrollBar::ThumbOffset() const { return m_bVertical ? m_rcThumb.top : m_rcThumb.left; }

int CScrollBar::ThumbLength() const {
  return m_bVertical ? m_rcThumb.Height() : m_rcThumb.Width();
}

int32_t CScrollBar::PositionOf(int offset) const {
  return TruncToInt32(static_cast<float>(offset) / m_fScale);
}

void CScrollBar::SetRange(const CScrollRange* range) {
  if (range == nullptr) return;
  m_range = *range;
  const int w = m_rcWindow.Width();
  const int h = m_rcWindow.Height();
  m_rcThumb = plat::Rect{0, 0, w, h};
  m_fScale = 1.0f;
  // In 64 bits: the limits may lie anywhere in the 32-bit range.
  const int64_t span = static_cast<int64_t>(range->max) - range->min;
  const int length = AxisLength();
  // An empty thumb makes Draw skip the thumb, and with kScrollStyleHideEmpty it skips the whole
  // bar.
  if (span <= 0 || length <= 0) {
    m_rcThumb = plat::Rect{};
    return;
  }
  if (length <= 10) {
    // No room to travel: the thumb fills the bar and stays at the start.
    m_range.position = 0;
    return;
  }
  // With a length of 100 and a span of 30, the thumb is 70 pixels long and moves one pixel per
  // unit.
  int thumbLength = length - static_cast<int>(std::min<int64_t>(span, length));
  // A span of 95 would leave a 5-pixel thumb, so the thumb becomes 10 pixels and the scale 90/95.
  // A span of 250 gives a scale of 0.36, so position 100 lies at offset 36.
  if (span + 10 > length) {
    thumbLength = 10;
    m_fScale = static_cast<float>(length - 10) / static_cast<float>(span);
  }
  // The stored position is used as given, and no clamp is applied here, unlike in PlaceThumb.
  const int offset = TruncToInt32(static_cast<float>(m_range.position) * m_fScale);
  if (m_bVertical)
    m_rcThumb = plat::Rect{0, offset, w, offset + thumbLength};
  else
    m_rcThumb = plat::Rect{offset, 0, offset + thumbLength, h};
}

void CScrollBar::PlaceThumb(int offset) {
  const int length = ThumbLength();
  const int bar = AxisLength();
  // The upper clamp comes first, so a thumb longer than the bar ends up at offset 0.
  if (offset > bar - length) offset = bar - length;
  if (offset < 0) offset = 0;
  if (m_bVertical)
    m_rcThumb = plat::Rect{m_rcThumb.left, offset, m_rcThumb.right, offset + length};
  else
    m_rcThumb = plat::Rect{offset, m_rcThumb.top, offset + length, m_rcThumb.bottom};
  // The position is derived back from the pixel, so it can differ from the one requested in
  // SetPosition.
  m_range.position = PositionOf(offset);
}

void CScrollBar::SetPosition(int32_t position) {
  if (position == m_range.position) return;
  PlaceThumb(TruncToInt32(static_cast<float>(position) * m_fScale));
}

void CScrollBar::ForceThumbState(int32_t state) {
  // A negative state is stored but touches no sprite.
  if (state >= 3) state = kThumbDisabled;
  m_nThumbState = state;
  if (state >= 0 && m_thumb[state].loaded) m_thumb[state].sprite.SetFrame(0);
}

void CScrollBar::SetThumbState(int32_t state) {
  // Once disabled, the bar leaves that state only through ForceThumbState.
  if (m_nThumbState == kThumbDisabled) return;
  ForceThumbState(state);
}

CSprite* CScrollBar::GetThumbSprite(int32_t state) {
  if (state < 0 || state >= 3 || !m_thumb[state].loaded) return nullptr;
  return &m_thumb[state].sprite;
}

bool CScrollBar::InThumb(int x, int y) const {
  return x >= m_rcThumb.left && x <= m_rcThumb.right && y >= m_rcThumb.top && y <= m_rcThumb.bottom;
}

bool CScrollBar::ThumbPixelIsKey(int x, int y) const {
  // States 3 and above use the released image, as in Draw.
  const int state = m_nThumbState >= 3 ? kThumbReleased : m_nThumbState;
  if (state < 0 || !m_thumb[state].loaded) return false;
  // The image is stretched over the thumb: the pen point is mapped back to
  // the image pixel drawn there.
  int iw = 0, ih = 0;
  m_thumb[state].sprite.GetFrameSize(&iw, &ih, -1);
  const int tw = m_rcThumb.Width();
  const int th = m_rcThumb.Height();
  if (iw <= 0 || ih <= 0 || tw <= 0 || th <= 0) return false;
  // InThumb accepts the right and bottom edges, where the offset equals tw or th, so the clamp
  // keeps the offset inside the image.
  const int64_t dx = std::clamp(x - m_rcThumb.left, 0, tw - 1);
  const int64_t dy = std::clamp(y - m_rcThumb.top, 0, th - 1);
  // Each thumb pixel maps through its centre: for a 20-pixel thumb over a 10-pixel image, dx 0
  // gives 0 and dx 19 gives 39 * 10 / 40 = 9.
  const int ix = static_cast<int>((2 * dx + 1) * iw / (2 * static_cast<int64_t>(tw)));
  const int iy = static_cast<int>((2 * dy + 1) * ih / (2 * static_cast<int64_t>(th)));
  return IsKeyPixel(m_thumb[state].sprite, ix, iy);
}

ZRESULT CScrollBar::PenDown(int x, int y, const ZPoint*) {
  // A hidden bar, or a thumb state below released, rejects the pen.
  if (!m_bVisible || m_nThumbState < kThumbReleased) return ZE_FAIL;
  if (InThumb(x, y)) {
    // A key pixel of the thumb gives Z_OK with no press and no capture.
    if (m_bPixelTest && ThumbPixelIsKey(x, y)) return Z_OK;
    SetThumbState(kThumbPressed);
    SetCapture(this);
    // The grab offset keeps the same thumb point under the pen while it drags.
    m_ptGrab = ZPoint{x - m_rcThumb.left, y - m_rcThumb.top};
    return Z_OK;
  }
  SetThumbState(kThumbPressed);
  SetCapture(this);
  const int32_t before = m_range.position;
  // A tap on the track puts the thumb's leading edge at the pen, clamped into the bar, and the
  // grab taken afterwards lets the drag continue from there.
  PlaceThumb(m_bVertical ? y : x);
  m_ptGrab = ZPoint{x - m_rcThumb.left, y - m_rcThumb.top};
  if (m_range.position != before) Notify(kWndMsgScrollChanged, m_range.position);
  return Z_OK;
}

ZRESULT CScrollBar::PenMove(int x, int y, const ZPoint*) {
  // Only a drag that PenDown started, with the capture still held, moves the thumb.
  if (!m_bVisible || m_nThumbState != kThumbPressed || GetCaptureWnd() != this) return ZE_FAIL;
  const int32_t before = m_range.position;
  // With a grab y of 4 and the pen at 50, the thumb's top goes to 46.
  PlaceThumb(m_bVertical ? y - m_ptGrab.y : x - m_ptGrab.x);
  if (m_range.position != before) Notify(kWndMsgScrollChanged, m_range.position);
  return Z_OK;
}

ZRESULT CScrollBar::PenUp(int, int, const ZPoint*) {
  if (!m_bVisible || m_nThumbState < kThumbReleased) return ZE_FAIL;
  SetThumbState(kThumbReleased);
  ReleaseCaptureIfHeld();
  return Z_OK;
}

ZRESULT CScrollBar::PenDoubleClick(int x, int y, const ZPoint* screenPt) {
  return PenUp(x, y, screenPt);
}

ZRESULT CScrollBar::Draw(plat::Surface& target, int x, int y, intptr_t) {
  if (!m_bVisible || m_nThumbState == kThumbNone) return Z_OK;
  if ((m_dwStyle & kScrollStyleHideEmpty) && m_rcThumb.IsEmpty()) return Z_OK;
  plat::BlitFx fx;
  ZPoint origin;
  // DrawTrack fills in the effects and the origin and returns the blit flags, and the thumb is
  // drawn with the same ones.
  const uint32_t flags = DrawTrack(target, x, y, &fx, &origin);
  const int ox = origin.x;
  const int oy = origin.y;
  const int state = m_nThumbState >= 3 ? kThumbReleased : m_nThumbState;
  if (state >= 0 && m_thumb[state].loaded && !m_rcThumb.IsEmpty()) {
    const plat::Rect dest{m_rcThumb.left + ox, m_rcThumb.top + oy, m_rcThumb.right + ox,
                          m_rcThumb.bottom + oy};
    m_thumb[state].sprite.DrawStretched(target, -1, &dest, nullptr, flags, &fx);
  }
  return Z_OK;
}

ZRESULT CScrollBar::Tick(uint32_t) {
  if (m_track.loaded) m_track.sprite.Tick();
  // Only the current state's thumb animation advances.
  if (m_nThumbState >= 0 && m_nThumbState < 3 && m_thumb[m_nThumbState].loaded)
    m_thumb[m_nThumbState].sprite.Tick();
  return Z_OK;
}

void CScrollBar::ReleaseImages() {
  CScrollControl::ReleaseImages();
  for (Image& image : m_thumb) ReleaseImage(image);
}

void CScrollBar::RestoreImages() {
  // Without packages nothing is restored, the base images included.
  if (g_pWndPackList == nullptr) return;
  CScrollControl::RestoreImages();
  for (Image& image : m_thumb) RestoreImage(image, PackOf(image.id));
}
