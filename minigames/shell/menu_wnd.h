// CMenuWnd: the base of the territory game's menu windows. It builds itself
// from a gui section: decorative images, image buttons that appear one after
// another, an optional close button, and the one click sound all menus share.
// A click on a button sends the button's command number to the parent as a
// message type (the parent records it and switches screens later).
//
// Description keys of the window's section:
//   ButtonsShowDelayTicks  the tick the first button appears on (0: absent)
//   BetweenButtonsTicks    ticks between chained buttons (0: absent)
// With both absent no button ever appears, so every menu's data sets them.
// Each button section holds the image button's keys (framework/ui/
// image_button.h) and "play_sound" (default 1: the click sound plays at the
// press). Buttons are made with a deferred click, so their pressed look must
// play once, as must their appearing look; otherwise they never click.
//
// Threads: the window and game threads under the application lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/wide_string.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/image_button.h"

class CImageCtrl;
class CInoSection;

// The close button's id; its click goes straight to the main window.
constexpr int32_t kMenuCloseButtonId = 20001;
// The first id of a menu's own children.
constexpr int32_t kMenuFirstChildId = 100000;
// Style of the menu buttons: deferred click, keyed drawing, lazy looks.
constexpr uint32_t kMenuButtonStyle = kButtonStyleDeferredClick | kWndStyleKeyedBlit | kButtonStyleLazy;

class CMenuWnd : public CBaseWnd {
 public:
  struct Button {
    std::unique_ptr<CImageButton> wnd;
    int32_t id = 0;
    int32_t command = 0;
    int32_t showTick = 0;
    bool showWhenDue = true;
    bool playSound = true;
  };

  CMenuWnd();
  ~CMenuWnd() override;

  // CBaseWnd::Create; 0.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  // Nothing of its own: the children draw.
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // Shows the buttons that are due.
  ZRESULT Tick(uint32_t flags) override;
  // A tap on the window's own area is taken.
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  // 32 from a button: its command to the parent; 33: the click sound. 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  // Escape: the command of the window's back button ("..._back_btn"), as
  // its click sends it; false for a window without one.
  bool Escape() override;

  // A decorative image from the gui section `name`; flag 2 draws it keyed.
  virtual CImageCtrl* AddChild(const char* name, uint32_t flags);
  // A button from the gui section `name` sending `command`; it appears on
  // the first button's delay, or with `chained` BetweenButtonsTicks after
  // the previous one (else on the same tick).
  virtual CImageButton* AddButton(const char* name, int32_t command, bool showWhenDue, bool chained);
  // Finds and keeps the window's section and reads its two timings.
  virtual const CInoSection* LoadDescription(const char* name);
  virtual Button* FindButton(int32_t id);
  // From gui "close_x_btn" when present; its clicks go to the parent.
  virtual void CreateCloseButton();
  // Back to the first tick: every button hidden and appearing again.
  virtual void ResetButtons();

  void SetName(const CWideString& name) { m_name = name; }
  const CWideString& GetName() const { return m_name; }
  int32_t GetTickCount() const { return m_nTicks; }
  int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
  Button& GetButton(int index) { return m_buttons[static_cast<size_t>(index)]; }
  bool HasCloseButton() const { return m_bCloseButton; }
  CImageButton& GetCloseButton() { return m_closeButton; }

 protected:
  const CInoSection* m_pSection = nullptr;
  std::vector<Button> m_buttons;
  std::vector<std::unique_ptr<CImageCtrl>> m_controls;
  int32_t m_nTicks = 0;
  int32_t m_nMaxShowTick = 0;
  int32_t m_nShowDelay = 0;
  int32_t m_nBetween = 0;
  int32_t m_nNextChildId = kMenuFirstChildId;
  CWideString m_name;
  CImageButton m_closeButton;
  bool m_bCloseButton = false;
  int32_t m_nEscapeCommand = 0;  // the back button's command, 0 without one
};

// The click sound every menu button plays: the sound section `name`'s
// "soundRCID" (0 or absent: none) at its "sound_vol". Loading frees the one
// before.
void LoadMenuClickSound(const char* name);
void FreeMenuClickSound();
// Plays it once at volume 64 (nothing without one).
void PlayMenuClickSound();
bool HasMenuClickSound();
