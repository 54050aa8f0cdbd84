/*
 * Implements a button drawn from four looks (disabled, appearing, released, pressed), each a
 * CStateImage holding an image sprite and an optional alpha sprite, plus check and radio buttons
 * built on it. The Create methods load the looks from resource packs, sprites or a section, then
 * FinishCreate picks the first look and sizes an empty window from an image. Tick animates only
 * the current look, turns appearing into released when its animation ends and delivers deferred
 * clicks. Pen and key handlers move between released and pressed and notify the owner, else the
 * parent. Check and radio buttons keep their look in step with an integer that is their own or one
 * bound by the caller.
 */
#include "framework/ui/image_button.h"

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"

// --- CImageButton ---------------------------------------------------------------

CImageButton::CImageButton() = default;

// A button destroyed while holding the capture drops it instead of handing it back, so the
// remembered window is not given the capture by a dying button.
CImageButton::~CImageButton() {
  if (GetCaptureWnd() == this) {
    m_savedCapture.Reset();  // nothing to hand back while going away
    SetCapture(nullptr);
  }
}

// Must run after the looks are loaded: it picks the starting state, and an empty window rectangle
// takes the size of the first loaded look in array order (for example a 40x20 frame gives right =
// left + 40, bottom = top + 20).
void CImageButton::FinishCreate() {
  if (m_images[kButtonAppearing].IsLoaded()) {
    // Set directly instead of through SwitchState, so the appearing animation is not rewound and a
    // lazy style unloads nothing here.
    m_nState = kButtonAppearing;  // its animation runs as loaded
  } else {
    SwitchState(kButtonReleased, true);
  }
  if (!m_rcWindow.IsEmpty()) return;
  for (const CStateImage& image : m_images) {
    if (!image.IsLoaded()) continue;
    int width = 0, height = 0;
    image.m_image.GetFrameSize(&width, &height, -1);
    m_rcWindow.right = m_rcWindow.left + width;
    m_rcWindow.bottom = m_rcWindow.top + height;
    m_rcVisible = m_rcWindow;
    break;
  }
}

// Always Z_OK, even when a look fails to load; a null rect gives an empty rectangle that
// FinishCreate fills from an image.
ZRESULT CImageButton::CreateFromIds(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                    uint32_t disabledId, uint32_t appearingId, uint32_t releasedId,
                                    uint32_t pressedId, const AnimParams* params) {
  CBaseWnd::Create(id, rect != nullptr ? *rect : plat::Rect{}, parent, style);
  m_bTransparentTest = (style & kButtonStylePixelTest) ? 1 : 0;
  if (g_pWndPackList != nullptr) {
    const struct {
      int32_t state;
      uint32_t id;
    } order[] = {{kButtonAppearing, appearingId},
                 {kButtonReleased, releasedId},
                 {kButtonPressed, pressedId},
                 {kButtonDisabled, disabledId}};
    CResPack* pack = nullptr;
    for (const auto& o : order) {
      if (o.id == 0) continue;
      // The pack is looked up once, from the first non-zero id, and reused for every later look,
      // so all the ids must come from that one pack.
      if (pack == nullptr) pack = g_pWndPackList->FindPack(o.id);
      // The appearing look is never lazy: it is the first one shown.
      m_images[o.state].LoadFromPack(pack, o.id, 0, params, o.state == kButtonAppearing ? 0 : style);
    }
  }
  FinishCreate();
  return Z_OK;
}

// The sprites are passed to LoadFromSurfaces; such looks are skipped by kWndMsgReleaseSurfaces and
// kWndMsgRestoreSurfaces in OnMessage.
ZRESULT CImageButton::CreateFromSurfaces(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                         const CSprite* disabled, const CSprite* appearing,
                                         const CSprite* released, const CSprite* pressed,
                                         const AnimParams* params) {
  CBaseWnd::Create(id, rect != nullptr ? *rect : plat::Rect{}, parent, style);
  m_bTransparentTest = (style & kButtonStylePixelTest) ? 1 : 0;
  const struct {
    int32_t state;
    const CSprite* sprite;
  } order[] = {{kButtonAppearing, appearing},
               {kButtonReleased, released},
               {kButtonPressed, pressed},
               {kButtonDisabled, disabled}};
  for (const auto& o : order) {
    if (o.sprite == nullptr) continue;
    m_images[o.state].LoadFromSurfaces(o.sprite, nullptr, params, o.state == kButtonAppearing ? 0 : style);
  }
  FinishCreate();
  return Z_OK;
}

ZRESULT CImageButton::CreateFromSection(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                        const CInoSection* section) {
  // Rejected before the base Create, so a null section leaves the window uncreated.
  if (section == nullptr) return Z_E_INVALIDARG;
  plat::Rect r{};
  if (rect != nullptr) {
    r = *rect;
  } else {
    section->GetRect("rect", r);
  }
  CBaseWnd::Create(id, r, parent, style);
  m_bTransparentTest = (style & kButtonStylePixelTest) ? 1 : 0;

  const struct {
    int32_t state;
    const char* imageKey;
    const char* alphaKey;
  } keys[] = {{kButtonDisabled, "dis_ID", "dis_AID"},
              {kButtonAppearing, "app_ID", "app_AID"},
              {kButtonReleased, "rel_ID", "rel_AID"},
              {kButtonPressed, "pres_ID", "pres_AID"}};

  int values[4] = {0, 0, 0, 0};
  // When "animpar" is missing the four values stay 0 and params is not passed to the loads.
  const bool hasParams = section->GetFourInts("animpar", values);
  AnimParams params;
  params.start = values[0];
  params.step = values[1];
  params.ticks = values[2];
  params.once = values[3];
  // Only read without "animpar"; a negative "animspeed" leaves the looks' animation as loaded.
  const int speed = hasParams ? 0 : section->GetInt("animspeed", 10);

  if (g_pWndPackList != nullptr) {
    CResPack* pack = nullptr;
    for (const auto& k : keys) {
      const uint32_t imageId = section->GetUInt(k.imageKey, 0);
      if (imageId == 0) continue;
      const uint32_t alphaId = section->GetUInt(k.alphaKey, 0);
      if (pack == nullptr) pack = g_pWndPackList->FindPack(imageId);
      m_images[k.state].LoadFromPack(pack, imageId, alphaId, hasParams ? &params : nullptr,
                                     k.state == kButtonAppearing ? 0 : style);
    }
  }
  if (!hasParams && speed >= 0) {
    // Without explicit parameters every look loops at the section's speed.
    for (CStateImage& image : m_images) {
      // Tested on the stored id rather than on IsLoaded, so every look with an id gets the loop.
      if (image.m_nImageId == 0) continue;
      image.m_image.SetAnimation(1, speed, 1, 0, 0);
      image.m_alpha.SetAnimation(1, speed, 1, 0, 0);
    }
  }
  SetPressSound(section->GetUInt("press_sound", 0));
  FinishCreate();
  return Z_OK;
}

ZRESULT CImageButton::SetState(int32_t state, bool restart) {
  // SwitchState also maps negative states to disabled, so any state outside 0 to 3 becomes
  // kButtonDisabled.
  if (state >= 4) state = kButtonDisabled;
  SwitchState(state, restart);
  return Z_OK;
}

// Out-of-range states become disabled. With the lazy style only the current look stays in memory:
// leaving a state unloads its look (m_nState is -1 meanwhile) and the target is reloaded if
// needed. restart rewinds image and alpha to frame 0 and plays them.
void CImageButton::SwitchState(int32_t state, bool restart) {
  if (m_nState != kButtonDisabled && state >= 4) state = kButtonDisabled;
  if (state < 0 || state >= 4) state = kButtonDisabled;
  if (m_dwStyle & kButtonStyleLazy) {
    if (state != m_nState && m_nState >= 0 && m_nState < 4) {
      m_images[m_nState].Unload();
      m_nState = -1;
    }
    if (!m_images[state].IsLoaded()) m_images[state].Reload();
  }
  m_nState = state;
  if (restart) {
    CStateImage& image = m_images[state];
    image.m_image.SetFrame(0);
    image.m_image.SetPlaying(1);
    image.m_alpha.SetFrame(0);
    image.m_alpha.SetPlaying(1);
  }
}

// These three getters give null for a state outside 0 to 3.
CSprite* CImageButton::GetStateSprite(int32_t state) {
  return state >= 0 && state < 4 ? &m_images[state].m_image : nullptr;
}

CSprite* CImageButton::GetStateAlphaSprite(int32_t state) {
  return state >= 0 && state < 4 ? &m_images[state].m_alpha : nullptr;
}

const CStateImage* CImageButton::GetStateImage(int32_t state) const {
  return state >= 0 && state < 4 ? &m_images[state] : nullptr;
}

ZRESULT CImageButton::SetPressSound(uint32_t id) { return m_pressSound.LoadSound(id, false); }

void CImageButton::PlayPressSound() { m_pressSound.PlaySound(1, kButtonPressVolume); }

intptr_t CImageButton::Notify(uint32_t type, intptr_t p, intptr_t a) {
  return SendTo(m_pOwner != nullptr ? m_pOwner : m_pParent, type, p, a);
}

// False unless the pixel-test style was given; a state of 4 or more is tested against the released
// look, a negative one is never transparent.
bool CImageButton::IsTransparentAt(int32_t state, int x, int y) const {
  if (!m_bTransparentTest) return false;
  if (state >= 4) state = kButtonReleased;
  if (state < 0) return false;
  return m_images[state].IsTransparentAt(x, y);
}

ZRESULT CImageButton::Draw(plat::Surface& target, int x, int y, intptr_t) {
  // State -1 is left only by a lazy switch; nothing is drawn then or while the look is not loaded.
  if (!m_bVisible || m_nState < 0) return Z_OK;
  const CStateImage& image = m_images[m_nState];
  if (!image.IsLoaded()) return Z_OK;
  DrawWndImage(*this, target, x, y, image.m_image, image.HasAlpha() ? &image.m_alpha : nullptr);
  return Z_OK;
}

ZRESULT CImageButton::Tick(uint32_t) {
  if (m_nState < 0) return Z_OK;
  const int32_t state = m_nState;
  CStateImage& image = m_images[state];
  ZRESULT r = Z_OK;
  if (image.IsLoaded()) {
    // Only the image's result matters; the alpha sprite is ticked to stay in step but its result
    // is ignored.
    r = image.m_image.Tick();
    image.m_alpha.Tick();
    if (r == ZE_ANIMEND) {
      // p carries the state whose animation ended, a the button's id.
      if (m_dwStyle & kButtonStyleNotifyAnimEnd) Notify(kWndMsgAnimationEnd, state, m_nId);
      if (state == kButtonAppearing) SwitchState(kButtonReleased, true);
    }
  } else if (state == kButtonAppearing) {
    SwitchState(kButtonReleased, true);
  }
  // r is the end of the look current when the tick began; the click is dropped, with the flag
  // cleared, if the button is hidden or has left the pressed look by then, unless the release-any
  // style is set.
  if (m_bClickPending && r == ZE_ANIMEND) {
    m_bClickPending = 0;
    if (m_bVisible && (m_nState == kButtonPressed || (m_dwStyle & kButtonStyleReleaseAny))) {
      SwitchState(kButtonReleased, true);
      Notify(kWndMsgReleased);
      Notify(kWndMsgClick);
    }
  }
  return Z_OK;
}

// Keys need no visibility or state: down shows pressed, up shows released and returns the owner's
// answer to the click.
int32_t CImageButton::KeyDown(int32_t, uint32_t) {
  SwitchState(kButtonPressed, true);
  return 0;
}

int32_t CImageButton::KeyUp(int32_t, uint32_t) {
  SwitchState(kButtonReleased, true);
  return static_cast<int32_t>(Notify(kWndMsgClick));
}

ZRESULT CImageButton::PenDown(int x, int y, const ZPoint*) {
  // ZE_FAIL when hidden or in any look other than released, including pressed, appearing and
  // disabled.
  if (!m_bVisible || m_nState != kButtonReleased) return ZE_FAIL;
  // A tap on a transparent pixel is taken and does nothing else.
  if (IsTransparentAt(kButtonReleased, x, y)) return Z_OK;
  PlayPressSound();
  SwitchState(kButtonPressed, true);
  CBaseWnd* previous = GetCaptureWnd();
  // The previous holder is kept through CWndRef so PenUp can hand the capture back; the button
  // itself is never remembered.
  m_savedCapture = CWndRef(previous != this ? previous : nullptr);
  SetCapture(this);
  Notify(kWndMsgPressed);
  // Set at the press as well, so with this style Tick can deliver the click once the pressed
  // look's animation ends, before the pen lifts.
  if (m_dwStyle & kButtonStyleDeferredClick) m_bClickPending = 1;
  return Z_OK;
}

ZRESULT CImageButton::PenUp(int x, int y, const ZPoint*) {
  if (GetCaptureWnd() == this) {
    // The remembered window may have died since the press (Get() is null
    // then, even when a new window took its address): nobody gets the
    // capture back. Our CaptureLost keeps the state: it is the remembered
    // window.
    SetCapture(m_savedCapture.Get());
    m_savedCapture.Reset();
  }
  // A check that follows the capture hand-back, so the capture is restored even when the release
  // is refused.
  if (!m_bVisible || (m_nState != kButtonPressed && !(m_dwStyle & kButtonStyleReleaseAny))) return ZE_FAIL;
  if (m_dwStyle & kButtonStyleDeferredClick) {
    m_bClickPending = 1;  // the click follows when the pressed look has played
    return Z_OK;
  }
  SwitchState(kButtonReleased, true);
  // The test uses the released look at the release point: outside its opaque pixels the look is
  // released but nothing is notified.
  if (IsTransparentAt(m_nState, x, y)) return Z_OK;
  Notify(kWndMsgReleased);
  Notify(kWndMsgClick);
  return Z_OK;
}

// Drops the capture without handing it back and sends only a click, no released notification.
ZRESULT CImageButton::PenDoubleClick(int x, int y, const ZPoint*) {
  if (GetCaptureWnd() == this) {
    m_savedCapture.Reset();
    SetCapture(nullptr);
  }
  if (!m_bVisible || m_nState < kButtonReleased) return ZE_FAIL;
  SwitchState(kButtonReleased, true);
  if (IsTransparentAt(m_nState, x, y)) return Z_OK;
  Notify(kWndMsgClick);
  return Z_OK;
}

// Losing the capture to any window other than the remembered one cancels the press; the hand-back
// in PenUp keeps the pressed look.
void CImageButton::CaptureLost(CBaseWnd* newCapture) {
  if (newCapture != m_savedCapture.Get()) SwitchState(kButtonReleased, true);
}

intptr_t CImageButton::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CBaseWnd::OnMessage(type, p, a);
  // A 0 from the base stops the message here with no surface work.
  if (base == 0) return 0;
  if (type == kWndMsgReleaseSurfaces) {
    for (CStateImage& image : m_images)
      if (image.IsLoaded() && image.m_nImageId != CStateImage::kFromSurface) image.Release();
    m_pressSound.UnloadSound(false);
  } else if (type == kWndMsgRestoreSurfaces) {
    if (g_pWndPackList != nullptr) {
      CResPack* pack = nullptr;
      for (CStateImage& image : m_images) {
        // Reloads every unloaded look with a pack id, including ones a lazy button unloaded, with
        // no animation parameters and no lazy style.
        if (image.IsLoaded() || image.m_nImageId == 0 || image.m_nImageId == CStateImage::kFromSurface)
          continue;
        if (pack == nullptr) pack = g_pWndPackList->FindPack(image.m_nImageId);
        image.LoadFromPack(pack, image.m_nImageId, image.m_nAlphaId, nullptr, 0);
      }
    }
    m_pressSound.LoadSound(0, false);
  }
  return kWndAnswer;
}

// Used by check and radio buttons: plays the sound, takes the capture and notifies pressed, but
// leaves the look alone and remembers no previous holder.
ZRESULT CImageButton::PressKeepingLook(int x, int y) {
  if (!m_bVisible || m_nState < kButtonReleased) return ZE_FAIL;
  if (IsTransparentAt(m_nState, x, y)) return Z_OK;
  PlayPressSound();
  SetCapture(this);
  Notify(kWndMsgPressed);
  return Z_OK;
}

void CImageButton::ReleaseOwnCapture() {
  if (GetCaptureWnd() == this) SetCapture(nullptr);
}

// --- CCheckButton -----------------------------------------------------------------

CCheckButton::CCheckButton() : m_pValue(&m_nOwnValue) {}

CCheckButton::~CCheckButton() = default;

// Null binds the button back to its own integer.
void CCheckButton::Bind(int32_t* value) { m_pValue = value != nullptr ? value : &m_nOwnValue; }

void CCheckButton::SetChecked(int32_t value) {
  *m_pValue = value;
  // The look changes only in states above disabled; a non-zero value shows pressed.
  if (m_nState > kButtonDisabled) SwitchState(value != 0 ? kButtonPressed : kButtonReleased, true);
}

// The look wins: in the released or pressed look the integer is overwritten from it, so a value
// written straight into a bound integer (1 while the look is released) is reset to 0 by the next
// Tick; SetChecked is the way to change it.
int32_t CCheckButton::IsChecked() {
  if (m_nState == kButtonReleased) {
    SetChecked(0);
  } else if (m_nState == kButtonPressed) {
    SetChecked(1);
  }
  return *m_pValue;
}

ZRESULT CCheckButton::Tick(uint32_t flags) {
  const ZRESULT r = CImageButton::Tick(flags);
  IsChecked();  // the integer follows the look
  return r;
}

int32_t CCheckButton::KeyDown(int32_t, uint32_t) { return 0; }

int32_t CCheckButton::KeyUp(int32_t, uint32_t) {
  // Returns ZE_FAIL through the int32_t key result when hidden or in a look numbered below
  // released.
  if (!m_bVisible || m_nState < kButtonReleased) return ZE_FAIL;
  SetChecked(IsChecked() ? 0 : 1);
  return 0;
}

ZRESULT CCheckButton::PenDown(int x, int y, const ZPoint*) { return PressKeepingLook(x, y); }

// Flips the value on pen up (released and click) or double click (click only); a transparent point
// still releases the capture but changes nothing.
ZRESULT CCheckButton::Toggle(int x, int y, bool released, bool click) {
  if (!m_bVisible || m_nState < kButtonReleased) return ZE_FAIL;
  ReleaseOwnCapture();
  if (IsTransparentAt(m_nState, x, y)) return Z_OK;
  SetChecked(IsChecked() ? 0 : 1);
  if (released) Notify(kWndMsgReleased);
  if (click) Notify(kWndMsgClick);
  return Z_OK;
}

ZRESULT CCheckButton::PenUp(int x, int y, const ZPoint*) { return Toggle(x, y, true, true); }

ZRESULT CCheckButton::PenDoubleClick(int x, int y, const ZPoint*) { return Toggle(x, y, false, true); }

// Empty so that losing the capture never changes the look, which shows the checked value.
void CCheckButton::CaptureLost(CBaseWnd*) {}

// --- CRadioButton -----------------------------------------------------------------

CRadioButton::CRadioButton() : m_pGroup(&m_nOwnGroup) {}

CRadioButton::~CRadioButton() = default;

void CRadioButton::Bind(int32_t* group) { m_pGroup = group != nullptr ? group : &m_nOwnGroup; }

// Pressed when the shared group integer equals this button's own value, released otherwise.
void CRadioButton::ShowGroupLook() {
  SwitchState(*m_pGroup == m_nValue ? kButtonPressed : kButtonReleased, true);
}

// Writing the shared integer updates only this button's look; the other buttons of the group
// follow on their next Tick.
void CRadioButton::SetGroupValue(int32_t value) {
  *m_pGroup = value;
  if (m_nState > kButtonDisabled) ShowGroupLook();
}

ZRESULT CRadioButton::Tick(uint32_t flags) {
  const ZRESULT r = CImageButton::Tick(flags);
  // Every tick: this also ends an appearing look on the first one.
  if (m_nState > kButtonDisabled) ShowGroupLook();
  return r;
}

int32_t CRadioButton::KeyDown(int32_t, uint32_t) { return 0; }

int32_t CRadioButton::KeyUp(int32_t, uint32_t) {
  if (!m_bVisible || m_nState < kButtonReleased) return ZE_FAIL;
  // Selecting never clears: a selected button stays selected when chosen again.
  SetGroupValue(m_nValue);
  return 0;
}

ZRESULT CRadioButton::PenDown(int x, int y, const ZPoint*) { return PressKeepingLook(x, y); }

ZRESULT CRadioButton::Select(int x, int y, bool released, bool click) {
  if (!m_bVisible || m_nState < kButtonReleased) return ZE_FAIL;
  ReleaseOwnCapture();
  if (IsTransparentAt(m_nState, x, y)) return Z_OK;
  SetGroupValue(m_nValue);
  if (released) Notify(kWndMsgReleased);
  if (click) Notify(kWndMsgClick);
  return Z_OK;
}

ZRESULT CRadioButton::PenUp(int x, int y, const ZPoint*) { return Select(x, y, true, true); }

ZRESULT CRadioButton::PenDoubleClick(int x, int y, const ZPoint*) { return Select(x, y, false, true); }

// Empty so that losing the capture leaves the selection look.
void CRadioButton::CaptureLost(CBaseWnd*) {}
