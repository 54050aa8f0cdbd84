#include "island/windows/dialog_scroll.h"

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/windows/dialog_wnd.h"

namespace {

// The bar: vertical, hidden while nothing can scroll, keyed.
constexpr uint32_t kBarStyle = kScrollStyleHideEmpty | kScrollStyleVertical | kWndStyleKeyedBlit;
constexpr int32_t kBarTicksPerFrame = 10;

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

  plat::Rect barRect;
  section.GetRect("scroller_bar_rect", barRect);
  bar.CreateFromIds(ids.bar, barRect, &dialog, kBarStyle, section.GetUInt("scroller_bar_back", 0), 0,
                    section.GetUInt("scroller_bar_rel_btn", 0), section.GetUInt("scroller_bar_pr_btn", 0),
                    kBarTicksPerFrame);
  bar.m_pOwner = &view;
  view.AttachScroller(kAxisVertical, ids.bar, &bar);
  bar.SetRange(view.GetScrollRange(kAxisVertical));
  view.SetScrollSteps(kAxisVertical, kDialogScrollSlow, kDialogScrollFast, kDialogScrollDelay);
}
