// CAboutWnd: the island game's about dialog. The about text (gui section
// "about_text_1") scrolls by itself in a scroll view, slowly down and back
// up, resting at either end; an item whose whole text is "@V" shows the
// program's version and build stamp. OK (14801) tells the owner and deletes
// the window.
//
// Keys of "about_wnd" besides the dialog pattern's (dialog_wnd.h):
// `scroller_wnd_rect` (the view) and `auto_scroll_param`: the rest at either
// end in ticks, the ticks between steps, the step in pixels (positive
// scrolls down) and an unused fourth value; absent, all are 0 and the text
// stays still. Button section "about_wnd_ok_btn".
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/ui/image_button.h"
#include "framework/ui/scroll_view.h"
#include "island/windows/dialog_wnd.h"

class CAboutWnd : public CDialogWnd {
 public:
  static constexpr int32_t kOkId = 14801;
  static constexpr int32_t kViewId = 110;
  // The text an "@V" item shows ("\n" is the labels' two-character break).
  static const WCHAR kVersionText[];

  CAboutWnd();
  ~CAboutWnd() override;

  // The dialog pattern's Create (an empty rect: the section's), the OK button, the view with the about
  // text, the auto-scroll parameters; modal. 0, 0xC8661000 without
  // packages, 0xC8660070 without "about_wnd".
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // The background's animation and the auto-scroll.
  ZRESULT Tick(uint32_t flags) override;
  // 32 from OK closes the window (answers 0, as every 32); else 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  CScrollView& View() { return m_view; }
  int32_t GetStep() const { return m_nParams[2]; }
  int32_t GetCountdown() const { return m_nCountdown; }

 private:
  CScrollView m_view;
  int32_t m_nParams[4] = {0, 0, 0, 0};
  int32_t m_nCountdown = 0;
  CImageButton m_ok;
};
