// CKeyCursor: the island screen's buttons reached by keys. The cursor stands
// on one button of a scope (the modal window when there is one, else an open
// dialog, else the screen without its world): Tab or Down moves it to the next button, Up or
// Left to the one before (both wrap), Return (the device's start key)
// presses it as a key press presses a button (pressed look, then the click
// to its owner). A button in a scrolling strip is scrolled into view when
// the cursor reaches it. The cursor is outlined over everything else; it
// shows only once a key has moved it, so a player of the stylus never sees
// it.
//
// Reachable: image buttons (also check and radio buttons) that are shown
// with every window above them, take input and are not disabled (state 0)
// or still appearing; a view's scroll buttons are left out (they scroll
// only while held; the cursor scrolls by itself).
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/ui/base_wnd.h"
#include "framework/ui/image_button.h"

class CKeyCursor {
 public:
  // Key codes of the window layer and the raw key that moves forward.
  static constexpr uint32_t kTabKey = 9;
  // The outline's colour (RGB565, a warm yellow).
  static constexpr uint16_t kOutline = 0xFF00;

  // Where the keys walk on a screen: the modal window; else the topmost
  // shown window of a dialog's z-order (20 and up: the building window, the
  // repair-all window), so that an open dialog is the next thing the keys
  // reach; else the screen.
  static CBaseWnd* ScopeOf(CBaseWnd* screen);
  // The reachable buttons under `scope` in tree order, `skip`'s subtree
  // left out.
  static std::vector<CImageButton*> Reachable(CBaseWnd* scope, const CBaseWnd* skip);

  // Handles a key for the scope: 0 when it moved or pressed, ZE_FAIL for a
  // key the cursor does not use.
  ZRESULT KeyDown(CBaseWnd* scope, const CBaseWnd* skip, int32_t code, uint32_t rawKey);
  // The button under the cursor while it is still reachable, else null.
  CImageButton* Current(CBaseWnd* scope, const CBaseWnd* skip) const;
  // Outlines the current button (screen coordinates: the tree's root draws
  // at 0, 0).
  void Draw(plat::Surface& target, CBaseWnd* scope, const CBaseWnd* skip) const;

 private:
  void Move(CBaseWnd* scope, const CBaseWnd* skip, int step);
  static void ScrollIntoView(CImageButton* button);

  CWndRef m_current;
};
