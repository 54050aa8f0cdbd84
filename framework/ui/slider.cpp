/*
 * Implements a scroll control whose thumb slides along one axis over an integer range. Creation
 * loads the track and up to three thumb looks (disabled, released, pressed), then sizes the thumb
 * from them or from a default box. SetRange maps the range onto the pixels the thumb can travel,
 * kept as the offset m_nMin, a span starting at 0 and a pixels-per-unit scale. SetInternalValue
 * and SetValueFromOffset convert between position and thumb offset, the pen handlers drive them
 * and notify, and Draw paints the track and then the current thumb look.
 */
#include "framework/ui/slider.h"

#include <algorithm>

#include "framework/core/res_pack.h"
#include "platform/kit/blit.h"

namespace {

// The default thumb box: fill, outline and inner outline per look.
struct BoxColors {
  // The colours are in the form ColorRefTo565 takes, and are converted when drawn.
  uint32_t fill, outline, inner;
};
// Indexed by the thumb state once DrawDefaultThumb has clamped it to 0..2.
constexpr BoxColors kDefaultThumb[3] = {
    {0x5A5A5A, 0x808080, 0x6C6C6C},  // disabled
    {0x5A6266, 0xFFFFFF, 0xDCDCDC},  // released
    {0xC8D0D4, 0x000000, 0x646464},  // pressed
};

// Default thumb sizes when no thumb image loaded: long side across the axis.
constexpr int kDefaultThumbLong = 10;
constexpr int kDefaultThumbShort = 6;

// The span between two int32 limits needs 64 bits. For example, -2147483648 to 2147483647 gives
// 4294967295, which is cut to INT32_MAX so it fits the range fields.
int32_t ClampSpan(int64_t span) {
  return static_cast<int32_t>(std::min<int64_t>(span, INT32_MAX));
}

// Only package ids count here, since those images can be released and loaded again; 0 and
// kSharedId never do.
bool FromPack(uint32_t id) { return id != 0 && id != CSlider::kSharedId; }

}  // namespace

// A zero scale makes SetValueFromOffset pin the position to 0 until SetRange computes a travel.
CSlider::CSlider() { m_fScale = 0.0f; }  // no travel before a range

CSlider::~CSlider() = default;

// --- Creation ------------------------------------------------------------------------------

void CSlider::StartCreate(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  BeginCreate(id, rect, parent, style);
  // The sizes restart at 0 so NoteThumbImage can take the maximum over all the looks.
  m_nThumbWidth = 0;
  m_nThumbHeight = 0;
  m_bNoThumbImage = 1;
}

void CSlider::NoteThumbImage(const CStateImage& image) {
  if (!image.IsLoaded() || image.m_image.GetFrameCount() == 0) return;
  int w = 0, h = 0;
  // Only frame 0 counts. For example, a released look of 12x20 and a pressed look of 14x18 give a
  // 14x20 thumb box, which is then used for hit tests, centring and travel.
  image.m_image.GetFrameSize(&w, &h, 0);
  m_bNoThumbImage = 0;
  m_nThumbWidth = std::max(m_nThumbWidth, w);
  m_nThumbHeight = std::max(m_nThumbHeight, h);
}

void CSlider::EndCreate() {
  for (const CStateImage& image : m_thumb) NoteThumbImage(image);
  // When no look has frames, the default box is 10 pixels across the axis and 6 along it: 10x6 for
  // a vertical slider, 6x10 for a horizontal one.
  if (m_bNoThumbImage) {
    m_nThumbWidth = m_bVertical ? kDefaultThumbLong : kDefaultThumbShort;
    m_nThumbHeight = m_bVertical ? kDefaultThumbShort : kDefaultThumbLong;
  }
  // Every creation leaves the thumb released.
  m_nThumbState = kThumbReleased;
}

ZRESULT CSlider::CreateFromIds(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                               uint32_t trackId, uint32_t thumbId0, uint32_t thumbId1, uint32_t thumbId2,
                               const AnimParams* anim) {
  StartCreate(id, rect, parent, style);
  if (g_pWndPackList != nullptr) {
    // The track's package serves the released and pressed looks; without a
    // track, the package of the first of them does.
    CResPack* pack = nullptr;
    if (trackId != 0) {
      pack = PackOf(trackId);
      LoadImage(m_track, pack, trackId);
    } else {
      // Without a track, the released look's id chooses the package, or the pressed look's id when
      // the released one is 0.
      pack = PackOf(thumbId1 != 0 ? thumbId1 : thumbId2);
    }
    // Style 0: the thumb looks are all loaded now, whatever the orientation
    // bits say (0x1000 would mean lazy loading to a state image).
    if (thumbId1 != 0) m_thumb[1].LoadFromPack(pack, thumbId1, 0, anim, 0);
    if (thumbId2 != 0) m_thumb[2].LoadFromPack(pack, thumbId2, 0, anim, 0);
    // The disabled look always uses its own package.
    if (thumbId0 != 0) m_thumb[0].LoadFromPack(PackOf(thumbId0), thumbId0, 0, anim, 0);
  }
  EndCreate();
  // Load failures are not reported; the result is always Z_OK.
  return Z_OK;
}

ZRESULT CSlider::CreateFromSurfaces(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                    const CSprite* track, const CSprite* thumb0, const CSprite* thumb1,
                                    const CSprite* thumb2, const AnimParams* anim) {
  StartCreate(id, rect, parent, style);
  // Only the track's share result is returned; the thumb loads are not checked.
  ZRESULT result = Z_OK;
  if (track != nullptr) result = ShareImage(m_track, *track);
  const CSprite* thumbs[3] = {thumb0, thumb1, thumb2};
  for (int i = 0; i < 3; ++i)
    if (thumbs[i] != nullptr) m_thumb[i].LoadFromSurfaces(thumbs[i], nullptr, anim, 0);
  EndCreate();
  return result;
}

ZRESULT CSlider::CreateFromIdSet(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                 const CSliderImageSet* images) {
  StartCreate(id, rect, parent, style);
  if (images != nullptr && g_pWndPackList != nullptr) {
    // Every image comes from the package of the first id looked up.
    const uint32_t order[4] = {images->trackId, images->states[1].imageId, images->states[2].imageId,
                               images->states[0].imageId};
    CResPack* pack = nullptr;
    for (uint32_t first : order) {
      if (first != 0) {
        pack = PackOf(first);
        break;
      }
    }
    if (images->trackId != 0) LoadImage(m_track, pack, images->trackId);
    // Unlike CreateFromIds, the disabled look here uses the same package as the rest, and each
    // look brings its own alpha id and animation.
    for (int s : {1, 2, 0}) {
      const CSliderImageSet::State& st = images->states[s];
      if (st.imageId != 0) m_thumb[s].LoadFromPack(pack, st.imageId, st.alphaId, &st.anim, 0);
    }
  }
  EndCreate();
  return Z_OK;
}

// --- Range and value --------------------------------------------------------------------------

void CSlider::SetRange(int32_t a, int32_t b) {
  // The limits may arrive in either order.
  const int32_t lo = std::min(a, b);
  const int32_t hi = std::max(a, b);
  const int32_t span = ClampSpan(static_cast<int64_t>(hi) - lo);
  // m_nMin keeps the absolute lower limit while the range counts from 0. Setting a range resets
  // the position to 0 and sends no notification.
  m_nMin = lo;
  m_range.min = 0;
  m_range.max = span;
  m_range.position = 0;
  const int track = m_bVertical ? m_rcWindow.Height() : m_rcWindow.Width();
  const int thumb = m_bVertical ? m_nThumbHeight : m_nThumbWidth;
  // Travel is the track length minus the thumb length; a thumb longer than the track leaves a
  // travel of 1. Example: a horizontal slider 200 wide with a 10-wide thumb over 0..95 gets a
  // travel of 190 and a scale of 2.0.
  m_nTravel = track - thumb;
  if (m_nTravel < 0) m_nTravel = 1;
  // Equal limits leave nothing to travel over: the thumb stays at the start.
  m_fScale = span > 0 ? static_cast<float>(m_nTravel) / static_cast<float>(span) : 0.0f;
  // m_ptThumb holds the thumb's start along the axis and the window's centre across it.
  if (m_bVertical)
    m_ptThumb = ZPoint{m_rcWindow.Width() / 2, 0};
  else
    m_ptThumb = ZPoint{0, m_rcWindow.Height() / 2};
}

void CSlider::SetInternalValue(int64_t value) {
  // The comparison happens before clamping; an unchanged position leaves the thumb point as it is.
  if (value == m_range.position) return;
  value = std::clamp<int64_t>(value, 0, m_range.max);
  m_range.position = static_cast<int32_t>(value);
  // At scale 2.0, position 40 puts the thumb's start at 80.
  const int32_t offset = TruncToInt32(static_cast<float>(m_range.position) * m_fScale);
  if (m_bVertical)
    m_ptThumb = ZPoint{m_rcWindow.Width() / 2, offset};
  else
    m_ptThumb = ZPoint{offset, m_rcWindow.Height() / 2};
}

// The subtraction is done in 64 bits, so a value far from m_nMin cannot overflow before it is
// clamped.
void CSlider::SetValue(int32_t value) { SetInternalValue(static_cast<int64_t>(value) - m_nMin); }

void CSlider::SetRangeAndValue(const CScrollRange* range) {
  if (range == nullptr) return;
  // The range's min and max are absolute limits and its position an absolute value, which SetValue
  // converts through m_nMin.
  SetRange(range->min, range->max);
  SetValue(range->position);
}

bool CSlider::SetValueFromOffset(int offset) {
  const int32_t before = m_range.position;
  // This is the inverse of SetInternalValue, with truncation: offset 81 at scale 2.0 gives 40.
  if (m_fScale == 0.0f)
    SetInternalValue(0);
  else
    SetInternalValue(TruncToInt32(static_cast<float>(offset) / m_fScale));
  // True only when the position changed; callers use this to decide whether to notify.
  return m_range.position != before;
}

// --- Thumb ----------------------------------------------------------------------------------------

void CSlider::ForceThumbState(int32_t state, bool restart) {
  // Any state from 3 upward becomes disabled.
  if (state >= 3) state = kThumbDisabled;
  m_nThumbState = state;
  // A restart rewinds both the image and the alpha sprite of that look to frame 0 and sets them
  // playing; negative states skip it.
  if (!restart || state < 0) return;
  CStateImage& look = m_thumb[state];
  look.m_image.SetFrame(0);
  look.m_image.SetPlaying(1);
  look.m_alpha.SetFrame(0);
  look.m_alpha.SetPlaying(1);
}

void CSlider::SetThumbState(int32_t state, bool restart) {
  // A disabled thumb stays disabled here; ForceThumbState changes it regardless.
  if (m_nThumbState == kThumbDisabled) return;
  ForceThumbState(state, restart);
}

CSprite* CSlider::GetThumbSprite(int32_t state) {
  // Null for a state outside 0..2 or a look that did not load.
  if (state < 0 || state >= 3 || !m_thumb[state].IsLoaded()) return nullptr;
  return &m_thumb[state].m_image;
}

CSprite* CSlider::GetThumbAlphaSprite(int32_t state) {
  if (state < 0 || state >= 3 || !m_thumb[state].HasAlpha()) return nullptr;
  return &m_thumb[state].m_alpha;
}

ZPoint CSlider::GetThumbScreenCentre() const {
  // m_ptThumb sits at the thumb's start along the axis, so half the thumb's length is added there;
  // across the axis it is already centred.
  ZPoint p = m_ptThumb;
  if (m_bVertical)
    p.y += m_nThumbHeight / 2;
  else
    p.x += m_nThumbWidth / 2;
  LocalToScreenPoint(&p);
  return p;
}

ZPoint CSlider::ThumbImageOrigin() const {
  // Gives the thumb box's top-left by taking half the cross size off the centre. For a horizontal
  // slider 20 high with a thumb 10 high, m_ptThumb.y is 10, so the box starts at y 5.
  if (m_bVertical) return ZPoint{m_ptThumb.x - m_nThumbWidth / 2, m_ptThumb.y};
  return ZPoint{m_ptThumb.x, m_ptThumb.y - m_nThumbHeight / 2};
}

bool CSlider::InThumb(int x, int y) const {
  const ZPoint o = ThumbImageOrigin();
  return x >= o.x && x <= o.x + m_nThumbWidth && y >= o.y && y <= o.y + m_nThumbHeight;
}

bool CSlider::ThumbPixelIsKey(int x, int y) const {
  // States from 3 upward are tested with the released look, just as Draw draws them.
  const int state = m_nThumbState >= 3 ? kThumbReleased : m_nThumbState;
  if (state < 0 || !m_thumb[state].IsLoaded()) return false;
  // The look is drawn from the thumb's top-left: test the pixel under the pen.
  const ZPoint o = ThumbImageOrigin();
  return m_thumb[state].IsTransparentAt(x - o.x, y - o.y);
}

// --- Input -------------------------------------------------------------------------------------

ZRESULT CSlider::PenDown(int x, int y, const ZPoint*) {
  if (!m_bVisible || m_nThumbState <= kThumbDisabled) return ZE_FAIL;
  if (InThumb(x, y)) {
    // With pixel testing on, a press on a key pixel of the thumb returns 0 but neither presses nor
    // captures the thumb.
    if (m_bPixelTest && ThumbPixelIsKey(x, y)) return Z_OK;
    SetThumbState(kThumbPressed, true);
    SetCapture(this);
    // The grab offset keeps the same point of the thumb under the pen while PenMove drags it.
    m_ptGrab = ZPoint{x - m_ptThumb.x, y - m_ptThumb.y};
    Notify(kWndMsgPressed, reinterpret_cast<intptr_t>(this));
    return Z_OK;
  }
  // Beside the thumb: centre it on the pen, without grabbing it.
  const int offset = m_bVertical ? y - m_nThumbHeight / 2 : x - m_nThumbWidth / 2;
  // Example: a vertical slider with a thumb 6 high and the pen at y 53 gives offset 50, which at
  // scale 2.0 is position 25. The slider notifies only when the position moved.
  if (SetValueFromOffset(offset)) Notify(kWndMsgSliderChanged, GetValue());
  return Z_OK;
}

ZRESULT CSlider::PenMove(int x, int y, const ZPoint*) {
  // Dragging needs both the pressed state and the capture that PenDown took.
  if (!m_bVisible || m_nThumbState != kThumbPressed || GetCaptureWnd() != this) return ZE_FAIL;
  const int offset = m_bVertical ? y - m_ptGrab.y : x - m_ptGrab.x;
  if (SetValueFromOffset(offset)) Notify(kWndMsgSliderChanged, GetValue());
  return Z_OK;
}

ZRESULT CSlider::PenUp(int, int, const ZPoint*) {
  if (!m_bVisible || m_nThumbState <= kThumbDisabled) return ZE_FAIL;
  // Any pen-up on a visible, enabled slider releases the thumb, drops the capture and sends both
  // released and click, wherever the pen went down.
  SetThumbState(kThumbReleased, true);
  ReleaseCaptureIfHeld();
  Notify(kWndMsgReleased, reinterpret_cast<intptr_t>(this));
  Notify(kWndMsgClick, reinterpret_cast<intptr_t>(this));
  return Z_OK;
}

ZRESULT CSlider::PenDoubleClick(int x, int y, const ZPoint*) {
  if (!m_bVisible || m_nThumbState <= kThumbDisabled) return ZE_FAIL;
  SetThumbState(kThumbReleased, true);
  ReleaseCaptureIfHeld();
  // The release happens in any case, but a click is sent only for a double click on an opaque
  // pixel of the thumb.
  if (InThumb(x, y) && !(m_bPixelTest && ThumbPixelIsKey(x, y)))
    Notify(kWndMsgClick, reinterpret_cast<intptr_t>(this));
  return Z_OK;
}

// --- Drawing and ticking ------------------------------------------------------------------------

void CSlider::DrawDefaultThumb(plat::Surface& target, int x, int y) const {
  // Clamping lets any state index the colour table.
  const int state = std::clamp(m_nThumbState, 0, 2);
  const BoxColors& c = kDefaultThumb[state];
  const plat::Rect box{x, y, x + m_nThumbWidth, y + m_nThumbHeight};
  plat::FillRect(target, &box, plat::ColorRefTo565(c.fill));
  plat::DrawRectOutline(target, box, plat::ColorRefTo565(c.outline));
  const plat::Rect inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  // The inner outline sits one pixel inside; a thumb 2 pixels or less across leaves it empty, so
  // it is skipped.
  if (!inner.IsEmpty()) plat::DrawRectOutline(target, inner, plat::ColorRefTo565(c.inner));
}

ZRESULT CSlider::Draw(plat::Surface& target, int x, int y, intptr_t) {
  if (!m_bVisible || m_nThumbState == kThumbNone) return Z_OK;
  plat::BlitFx fx;
  ZPoint origin;
  // DrawTrack paints the track and supplies the blit flags, the effects and the origin that the
  // thumb is placed from.
  const uint32_t flags = DrawTrack(target, x, y, &fx, &origin);
  const int ox = origin.x;
  const int oy = origin.y;

  const ZPoint o = ThumbImageOrigin();
  const int dx = ox + o.x;
  const int dy = oy + o.y;
  const int state = m_nThumbState >= 3 ? kThumbReleased : m_nThumbState;
  const CStateImage& look = m_thumb[state];
  if (look.IsLoaded() && look.m_image.GetFrameCount() > 0) {
    const CImageSurface* alpha = look.HasAlpha() ? look.m_alpha.GetFrameSurface(-1) : nullptr;
    // A look with an alpha image is drawn through it, with opacity only when m_nOpacity is not 0;
    // otherwise the track's flags apply.
    if (alpha != nullptr) {
      const uint32_t alphaFlags = m_nOpacity != 0 ? plat::kBlitOpacity : 0;
      look.m_image.DrawAlpha(target, -1, dx, dy, nullptr, *alpha, nullptr, alphaFlags, &fx);
    } else {
      look.m_image.Draw(target, -1, dx, dy, nullptr, flags, &fx);
    }
  } else if (m_bNoThumbImage) {
    DrawDefaultThumb(target, dx, dy);
  }
  return Z_OK;
}

ZRESULT CSlider::Tick(uint32_t) {
  // Only the current state's look animates; the others keep their frames until ForceThumbState
  // restarts them.
  if (m_track.loaded) m_track.sprite.Tick();
  if (m_nThumbState >= 0 && m_nThumbState < 3 && m_thumb[m_nThumbState].IsLoaded()) {
    m_thumb[m_nThumbState].m_image.Tick();
    m_thumb[m_nThumbState].m_alpha.Tick();
  }
  return Z_OK;
}

// --- Messages ------------------------------------------------------------------------------------

void CSlider::ReleaseImages() {
  CScrollControl::ReleaseImages();
  // Only looks loaded from packages are released, since RestoreImages can reload only those.
  for (CStateImage& look : m_thumb)
    if (look.IsLoaded() && FromPack(look.m_nImageId)) look.Release();
}

void CSlider::RestoreImages() {
  if (g_pWndPackList == nullptr) return;
  // The track's package serves the thumb looks too.
  CScrollControl::RestoreImages();
  // The track's package is used when the track came from one. Otherwise the first look that needs
  // reloading chooses the package, and the remaining looks reuse it.
  CResPack* pack = FromPack(m_track.id) ? PackOf(m_track.id) : nullptr;
  for (CStateImage& look : m_thumb) {
    if (look.IsLoaded() || !FromPack(look.m_nImageId)) continue;
    if (pack == nullptr) pack = PackOf(look.m_nImageId);
    // Looks are reloaded without animation parameters.
    look.LoadFromPack(pack, look.m_nImageId, look.m_nAlphaId, nullptr, 0);
  }
}

intptr_t CSlider::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  switch (type) {
    case kSliderMsgSetLower:
      // SetRange sorts its arguments, so the new range lies between p and the current span
      // m_range.max, which counts from 0. The position restarts at 0.
      SetRange(m_range.max, static_cast<int32_t>(p));
      return 0;
    case kSliderMsgSetUpper:
      // The new range runs from 0 to p, and the position restarts at 0.
      SetRange(static_cast<int32_t>(p), 0);
      return 0;
    default:
      // Every other message goes to the scroll control.
      return CScrollControl::OnMessage(type, p, a);
  }
}
