// CHelpWnd: the island game's help dialog. The help pages are gui sections
// in the scroll view's content form (help_text_1 first); an item with a link
// names another page, and a tap on it loads that page into the view (a link
// to a page that does not exist leaves the view empty). A vertical scroll
// bar and up and down buttons (5 pixels a frame, 10 after a second) scroll
// the page; the exit button (125601) tells the owner and deletes the window.
//
// Keys of "help_wnd" besides the dialog pattern's (dialog_wnd.h; the header
// drag is never sticky): `scroller_wnd_rect`, `scroller_bar_rect`,
// `scroller_bar_back`, `scroller_bar_rel_btn`, `scroller_bar_pr_btn`. Button
// sections "help_wnd_exit_btn", "help_wnd_up_scroll_btn",
// "help_wnd_down_scroll_btn".
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/ui/image_button.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/scroll_view.h"
#include "island/windows/dialog_scroll.h"
#include "island/windows/dialog_wnd.h"

class CHelpWnd : public CDialogWnd {
 public:
  static constexpr int32_t kExitId = 125601;
  static constexpr int32_t kViewId = 110;
  static constexpr int32_t kBarId = 112;
  static constexpr int32_t kUpId = 113;
  static constexpr int32_t kDownId = 114;
  // Scroll steps of the buttons: slow, fast, and the ticks before fast.
  static constexpr int32_t kSlowStep = kDialogScrollSlow;
  static constexpr int32_t kFastStep = kDialogScrollFast;
  static constexpr int32_t kFastDelay = kDialogScrollDelay;

  CHelpWnd();
  ~CHelpWnd() override;

  // The dialog pattern's Create (an empty rect: the section's), the exit button, the view with its buttons
  // and bar, the first page; modal. 0, 0xC8661000 without packages,
  // 0xC8660070 without "help_wnd".
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;

  // 32 from exit closes the window (every 32 answers 0); 112 (a = the
  // page's name as 8-bit text) loads the linked page; else 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Loads a page by its gui section name (empty view when there is none).
  void ShowPage(const char* name);

  CScrollView& View() { return m_view; }
  CScrollBar& Bar() { return m_bar; }
  CImageButton& UpButton() { return m_up; }
  CImageButton& DownButton() { return m_down; }

 private:
  CScrollView m_view;
  CImageButton m_up;
  CImageButton m_down;
  CScrollBar m_bar;
  CImageButton m_exit;
};
