// The scrolling list of a dialog: a scroll view, its up and down buttons
// (owned by the view, scrolling it while held) and a vertical scroll bar
// attached to it, as the help and shop windows make them.
//
// Keys of the dialog's section: the view's rectangle (key given), and
// `scroller_bar_rect`, `scroller_bar_back` (track), `scroller_bar_rel_btn`,
// `scroller_bar_pr_btn` (thumb released and pressed; none for disabled).
// The bar is vertical, keyed and drawn only while something can scroll;
// its thumb animates at 10 ticks per frame. The buttons scroll 5 pixels a
// frame, 10 after 30 ticks.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/ui/image_button.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/scroll_view.h"

class CDialogWnd;
class CInoSection;

struct ZDialogScrollIds {
  int32_t view, up, down, bar;
};

// Scroll steps of the list's buttons: slow, fast, and the ticks before fast.
constexpr int32_t kDialogScrollSlow = 5;
constexpr int32_t kDialogScrollFast = 10;
constexpr int32_t kDialogScrollDelay = 30;

// Makes the view (style 0, no background) at the section's `viewRectKey`,
// the buttons from the gui sections named, and the bar; children of the
// dialog. The bar's range follows the view's.
void CreateDialogScroll(CDialogWnd& dialog, const CInoSection& section, const ZDialogScrollIds& ids,
                        const char* viewRectKey, const char* upSection, const char* downSection, CScrollView& view,
                        CImageButton& up, CImageButton& down, CScrollBar& bar);
