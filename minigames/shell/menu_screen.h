// CMenuScreen: the base of the menu screens of the paddle and bubble games. A
// full-screen window that draws the background all menu screens share, a
// hanging sign (a head and two ropes, each through an optional mask) and a
// column of buttons that drop in one after another. A click plays the
// button's pressed look and the click sound; the button's command goes to
// the parent only when that look has played (35 with p = 3). A screen may
// close itself after a show time or on a tap by sending its close command.
//
// The two games differ in a few points, gathered in a `MenuScreenPolicy`
// given at construction (kPaddleMenuPolicy, kBubbleMenuPolicy): where the
// ropes are drawn, whether the screen preloads the sound pool, which looks
// play once, the click sound and menu music, whether the screen announces
// itself (10008) and whether it saves its menu state file when deleted.
//
// A screen's Create calls CreateFromDescription first, sets m_sMenuName,
// calls LoadSignDescription with its gui section and adds its buttons.
//
// Keys of a menu's gui section:
//   background            resource id of the shared background (only the
//                         first screen that finds none loaded reads it)
//   head_spt, head_mask, head_rect                   the sign's head
//   left_rope_spt, left_rope_mask, left_rope_rect    the ropes; a rect is
//   right_rope_spt, right_rope_mask, right_rope_rect read only with a mask,
//                                                    else the image is at 0, 0
//   ButtonsShowDelayTicks, BetweenButtonsTicks       when buttons appear
//   showTimeInTicks, closeOnTap                      closing by time or tap
// A button section holds the image button's keys (framework/ui/
// image_button.h) plus "play_sound" (default 1). Looks of a menu button: 0
// (dis_ID) the appearing animation, 2 the normal look, 3 the pressed
// animation; 1 is not used.
//
// Menu state file "<m_sMenuName>.ino" in the program folder, plain: section
// "menu" with "m_sMenuName", and per button a section named by its id in
// decimal with "visible" 1 or 0 (its wanted-visible flag).
//
// Ownership: a screen owns its buttons and child images; the shared
// background lives from the first LoadSignDescription that loads it until
// the last menu screen is destroyed or ReleaseSharedBackground is called.
// Threads: the window and game threads under the application lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/wide_string.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/image_button.h"

class CImageCtrl;

// How one game's menu screens behave where the games differ.
struct MenuScreenPolicy {
  // Ropes over the buttons: the window gets the overlay style and draws the
  // ropes in DrawOverlay; otherwise Draw puts them under the buttons.
  bool ropesOverButtons;
  // CreateFromDescription preloads the sound pool.
  bool preloadSounds;
  // The normal look plays once too (the appearing and pressed looks always).
  bool releasedPlaysOnce;
  uint32_t clickSound;
  int clickVolume;
  uint32_t menuMusic;
  int musicVolume;
  // PlayMenuMusic leaves a menu music that is current alone.
  bool keepCurrentMusic;
  // NotifyShown sends this command to the parent (0: nothing).
  int32_t shownCommand;
  // The destructor saves the menu state file.
  bool saveStateOnDestroy;
};

extern const MenuScreenPolicy kPaddleMenuPolicy;
extern const MenuScreenPolicy kBubbleMenuPolicy;

// Style bits every menu button gets besides the screen's button style:
// release accepted in any state, 35 when a play-once look ends, keyed.
constexpr uint32_t kMenuScreenButtonStyle = kButtonStyleReleaseAny | kButtonStyleNotifyAnimEnd | kWndStyleKeyedBlit;
// Looks of a menu button.
constexpr int32_t kMenuLookAppearing = 0;
constexpr int32_t kMenuLookNormal = 2;
constexpr int32_t kMenuLookPressed = 3;
// The first id of a screen's child images.
constexpr int32_t kMenuScreenFirstChildId = 150000;

// A look of the button back to its first frame, playing once.
void RestartMenuLook(CImageButton& button, int32_t look);

class CMenuButton : public CImageButton {
 public:
  CMenuButton(int32_t id, int32_t command) : m_nButtonId(id), m_nCommand(command) {}

  int32_t m_nButtonId;
  int32_t m_nCommand;
  int32_t m_nShowTick = 0;
  bool m_bWantedVisible = true;
  bool m_bPlaySound = true;
};

class CMenuScreen : public CBaseWnd {
 public:
  explicit CMenuScreen(const MenuScreenPolicy& policy = kPaddleMenuPolicy);
  ~CMenuScreen() override;

  // Button show phase, background, head (and, under the buttons, the ropes
  // when the policy says so).
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // The ropes, over the buttons (the paddle game's screens).
  ZRESULT DrawOverlay(plat::Surface& target, int x, int y, intptr_t arg) override;
  // Once the show time has passed: the close command to the parent, every
  // tick until the screen is gone.
  ZRESULT Tick(uint32_t flags) override;
  // A tap on the screen itself: the close command when closing on tap. 0.
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  // From its buttons (a = id): 32 starts the pressed look (and the click
  // sound), 35 with p = 3 sends the button's command. Always 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  // Escape: the command of the screen's back button ("..._back_btn"), as
  // its click sends it; false for a screen without one.
  bool Escape() override;

  // CBaseWnd::Create (with the overlay style when the ropes lie over the
  // buttons), then PreloadSounds, OnCreated, PlayMenuMusic. 0.
  virtual ZRESULT CreateFromDescription(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                        uint32_t buttonStyle);
  // A button from the gui section `name` (null when there is none). It
  // appears on the show delay when it is the first, else on the previous
  // button's tick plus, with `advance`, BetweenButtonsTicks.
  virtual CMenuButton* AddButton(const char* name, int32_t id, int32_t command, bool wantedVisible, bool advance);
  // A still image from the gui section `name` (null when there is none);
  // keyed draws it with the colour key.
  virtual CImageCtrl* AddChild(const char* name, bool keyed);
  // The sign, the shared background and the timings of the gui section;
  // 0, or 0xC8660001 without the section.
  virtual ZRESULT LoadSignDescription(const char* section);
  // Frees the shared background (the next screen loads it again).
  virtual void ReleaseSharedBackground();
  virtual void SetCloseCommand(int32_t command) { m_nCloseCommand = command; }
  virtual CMenuButton* FindButton(int32_t id);
  // Called by CreateFromDescription before the menu music starts.
  virtual void OnCreated() {}
  virtual void PreloadSounds();
  virtual void PlayMenuMusic();
  virtual void StopMusic();
  // The policy's shown command to the parent.
  virtual void NotifyShown();

  // The menu state file; 0, or 0xC8660001 (no program folder, no file, a
  // file of another menu, a failed save).
  ZRESULT SaveMenuState() const;
  ZRESULT LoadMenuState();

  const MenuScreenPolicy& Policy() const { return m_policy; }
  int GetDrawCount() const { return m_nDrawCount; }
  int GetLastShowTick() const { return m_nLastShowTick; }
  int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
  CMenuButton* GetButton(int index) const { return m_buttons[static_cast<size_t>(index)].get(); }
  // Whether every button the menu wants shown has finished appearing (look 2).
  bool AllButtonsNormal() const;
  // The shared background (null while none is loaded) and the number of
  // living menu screens.
  static const CSprite* SharedBackground();
  static int LivingScreens();

  CWideString m_sMenuName;

 protected:
  // Draws an image at (x, y), through the mask when one is loaded, else keyed.
  static void DrawSignPart(plat::Surface& target, const CSprite& image, const CSprite& mask, int x, int y);
  void DrawRopes(plat::Surface& target, int x, int y) const;

  CSprite m_leftRope, m_leftRopeMask;
  plat::Rect m_leftRopeRect{};
  CSprite m_rightRope, m_rightRopeMask;
  plat::Rect m_rightRopeRect{};
  CSprite m_head, m_headMask;
  plat::Rect m_headRect{};
  std::vector<std::unique_ptr<CMenuButton>> m_buttons;
  std::vector<std::unique_ptr<CImageCtrl>> m_children;
  int m_nDrawCount = 0;
  int m_nLastShowTick = 0;
  int m_nButtonsShowDelay = 0;
  int m_nBetweenButtons = 0;
  int m_nShowTime = 0;
  int m_bCloseOnTap = 0;
  int32_t m_nCloseCommand = 0;
  int32_t m_nNextChildId = kMenuScreenFirstChildId;
  uint32_t m_nButtonStyle = 0;

 private:
  const MenuScreenPolicy m_policy;
  int32_t m_nEscapeCommand = 0;  // the back button's command, 0 without one
};
