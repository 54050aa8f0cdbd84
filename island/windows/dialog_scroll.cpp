/*
 * Wires up a dialog's scrolling list. The view is placed from the section's rectangle key, and the
 * up and down buttons come from the named gui sections. The buttons are handed to the view with
 * their ids registered as its scroll buttons, and a vertical bar built from the section's scroller
 * keys is attached to the view. The view is created first because the buttons and the bar point at
 * it, and the bar takes its range from the view at that moment.
 */
#include "island/windows/dialog_scroll.h"

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/windows/dialog_wnd.h"

namespace {

// The bar: vertical, hidden while nothing can scroll, keyed.
constexpr uint32_t kBarStyle = kScrollStyleHideEmpty | kScrollStyleVertical | kWndStyleKeyedBlit;

}  // namespace

void CreateDialogScroll(CDialogWnd& dialog, const CInoSection& section, const ZDialogScrollIds& ids,
                        const char* viewRectKey, const char* upSection, const char* downSection, CScrollView& view,
                        CImageButton& up, CImageButton& down, CScrollBar& bar) {
  plat::Rect viewRect;
  section.GetRect(viewRectKey, viewRect);
  view.CreateFromId(ids.view, viewRect, &dialog, 0, 0);

  up.CreateFromSection(ids.up, nullptr, &dialog, 0, GuiStore().FindSection(upSection));
  up.m_pOwner = &view;
  down.CreateFromSection(ids.down, nullptr, &dialog, 0, GuiStore().FindSection(downSection));
  down.m_pOwner = &view;
  view.SetScrollButtonId(kScrollButtonUp, ids.up);
  view.SetScrollButtonId(kScrollButtonDown, ids.down);

  AttachSectionScrollBar(view, bar, ids.bar, &dialog, kBarStyle, &section, kAxisVertical);
  view.SetScrollSteps(kAxisVertical, kDialogScrollSlow, kDialogScrollFast, kDialogScrollDelay);
}
