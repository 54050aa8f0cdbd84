// Image buttons: windows drawn entirely from images.
//
//  - CImageButton: a push button with four looks (disabled, appearing,
//    released, pressed), each optionally animated and with an optional
//    alpha image, an optional press sound, and notifications to its owner
//    (33 pressed, 34 released, 32 click, 35 a play-once look ended).
//  - CCheckButton: toggles an integer its owner binds to it; the look
//    (2 unchecked, 3 checked) is copied into the integer on every tick.
//  - CRadioButton: buttons of one group share an integer; each writes its
//    own value into it and shows 3 when the integer holds its value.
//
// Most buttons are made from a description section of the gui store:
//   rect        "x y w h" (absent: empty, the first image gives the size)
//   dis_ID app_ID rel_ID pres_ID       image ids of the four looks
//   dis_AID app_AID rel_AID pres_AID   their alpha images
//   animpar     "start step ticks once", for every look
//   animspeed   ticks per frame when animpar is absent (default 10; -1
//               keeps the sprite defaults); the looks then loop
//   press_sound resource id of the sound played at a press
// An appearing look must play once: a looping one never ends, and such a
// button stays in state 1 and takes no pen.
//
// Notifications go to the owner when there is one, else to the parent, with
// p = the button and a = its id (35: p = the look's state number).
//
// Threads: the window thread and the game thread under the application lock.
#pragma once

#include <cstdint>

#include "framework/app/sound_object.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/state_image.h"

class CInoSection;

// States (looks) of a button.
constexpr int32_t kButtonDisabled = 0;
constexpr int32_t kButtonAppearing = 1;
constexpr int32_t kButtonReleased = 2;
constexpr int32_t kButtonPressed = 3;

// Style bits of the buttons.
constexpr uint32_t kButtonStylePixelTest = 0x100;    // the pen is taken only on opaque pixels
constexpr uint32_t kButtonStyleNotifyAnimEnd = 0x200;  // 35 when a play-once look ends
constexpr uint32_t kButtonStyleDeferredClick = 0x400;  // click when the pressed look has played
constexpr uint32_t kButtonStyleReleaseAny = 0x800;     // pen up accepted in any state
constexpr uint32_t kButtonStyleLazy = kStateImageLazy;  // only the current look stays loaded

// Volume of the press sound.
constexpr int kButtonPressVolume = 30;

class CImageButton : public CBaseWnd {
 public:
  CImageButton();
  // Releases the pen capture when the button holds it.
  ~CImageButton() override;

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t code, uint32_t rawKey) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  void CaptureLost(CBaseWnd* newCapture) override;
  // 21 releases the package images and the press sound's clip, 22 loads
  // them again; every message answers 2 (24: 0).
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Loads the looks from the window layer's packages, without alpha images
  // (ids 0: none). rect null: empty. Always 0.
  virtual ZRESULT CreateFromIds(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                uint32_t disabledId, uint32_t appearingId, uint32_t releasedId,
                                uint32_t pressedId, const AnimParams* params);
  // Shares the frames of the owner's sprites (null: none); the owner keeps
  // them alive as long as the button. Always 0.
  virtual ZRESULT CreateFromSurfaces(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                     const CSprite* disabled, const CSprite* appearing,
                                     const CSprite* released, const CSprite* pressed,
                                     const AnimParams* params);
  // From a description section (see the file comment); rect null: the
  // section's `rect`. Z_E_INVALIDARG without a section, else 0.
  virtual ZRESULT CreateFromSection(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style,
                                    const CInoSection* section);

  // Owners use 0 to disable and 2 to enable; 4 or more becomes 0.
  ZRESULT SetState(int32_t state, bool restart);
  int32_t GetState() const { return m_nState; }
  CSprite* GetStateSprite(int32_t state);
  CSprite* GetStateAlphaSprite(int32_t state);
  const CStateImage* GetStateImage(int32_t state) const;
  ZRESULT SetPressSound(uint32_t id);
  const CSoundObject& GetPressSound() const { return m_pressSound; }
  bool IsClickPending() const { return m_bClickPending != 0; }
  // What a tap on the button reports, without the pen: the click (32) to
  // the owner, else the parent.
  void Click() { Notify(kWndMsgClick); }
  // Whether the button was made and is shown.
  bool IsShown() const { return m_pParent != nullptr && m_bVisible != 0; }

 protected:
  // The internal state switch: lazy styles swap the loaded looks; with
  // restart the new look starts again at frame 0.
  void SwitchState(int32_t state, bool restart);
  // The transparent-pixel test (style 0x100) on a look at a local point.
  bool IsTransparentAt(int32_t state, int x, int y) const;
  // Sends a notification to the owner, else to the parent.
  intptr_t Notify(uint32_t type, intptr_t p, intptr_t a);
  intptr_t Notify(uint32_t type) { return Notify(type, reinterpret_cast<intptr_t>(this), m_nId); }
  // Plays the press sound once.
  void PlayPressSound();
  // The start state and, for an empty rect, the size of the first look.
  void FinishCreate();
  // The press of the check and radio buttons: the look stays, the capture
  // is taken without remembering the previous holder. 0, or ZE_FAIL when
  // the button is hidden or not enabled (state below 2).
  ZRESULT PressKeepingLook(int x, int y);
  // Gives the capture up when the button holds it.
  void ReleaseOwnCapture();

  // --- Members (in the system's order) -----------------------------------------
  CStateImage m_images[4];
  int32_t m_nState = -1;
  int32_t m_bTransparentTest = 0;
  CSoundObject m_pressSound;
  int32_t m_bClickPending = 0;
  CWndRef m_savedCapture;  // the capture to hand back, if it still exists
};

class CCheckButton : public CImageButton {
 public:
  CCheckButton();
  ~CCheckButton() override;

  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t code, uint32_t rawKey) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  void CaptureLost(CBaseWnd* newCapture) override;

  // Binds the owner's integer (null: the button's own storage again).
  void Bind(int32_t* value);
  // Writes the integer; an enabled button shows 3 (non-zero) or 2.
  void SetChecked(int32_t value);
  // Copies the look into the integer (2 writes 0, 3 writes 1), then
  // returns the integer.
  int32_t IsChecked();

 protected:
  // Pen up and double tap: the toggle, with the notifications given.
  ZRESULT Toggle(int x, int y, bool released, bool click);

  int32_t* m_pValue;
  int32_t m_nOwnValue = 0;
};

class CRadioButton : public CImageButton {
 public:
  CRadioButton();
  ~CRadioButton() override;

  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t code, uint32_t rawKey) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  void CaptureLost(CBaseWnd* newCapture) override;

  // Binds the group's shared integer (null: the button's own storage).
  void Bind(int32_t* group);
  // Writes the group integer; an enabled button shows 3 when it equals the
  // button's own value, else 2.
  void SetGroupValue(int32_t value);
  int32_t GetGroupValue() const { return *m_pGroup; }

  int32_t* m_pGroup;
  int32_t m_nOwnGroup = 0;
  // The value this button writes into the group (owners set it directly).
  int32_t m_nValue = 0;

 protected:
  // Pen up and double tap: the selection, with the notifications given.
  ZRESULT Select(int x, int y, bool released, bool click);
  // The look of an enabled button: 3 when the group holds its value, else 2.
  void ShowGroupLook();
};
