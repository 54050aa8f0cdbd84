/*
 * Sets up the help dialog. After the dialog pattern's BeginCreate it adds the exit button, then a
 * scroll view with up and down buttons and a section-styled bar, sets its steps and loads the
 * first page before EndCreate. Link messages reach OnMessage with the page name in a and reload
 * the view through ShowPage. The exit click closes the window through CloseSelf.
 */
#include "island/windows/help_wnd.h"

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"

namespace {

// The bar: vertical, hidden while nothing can scroll, keyed.
constexpr uint32_t kBarStyle = kScrollStyleHideEmpty | kScrollStyleVertical | kWndStyleKeyedBlit;

}  // namespace

CHelpWnd::CHelpWnd() : CDialogWnd("help_wnd") {}

CHelpWnd::~CHelpWnd() = default;

ZRESULT CHelpWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_bHeaderSticky = 0;
  AddButton(m_exit, kExitId, "help_wnd_exit_btn");

  plat::Rect viewRect;
  m_pSection->GetRect("scroller_wnd_rect", viewRect);
  m_view.CreateFromId(kViewId, viewRect, this, 0, 0);

  AddScrollButton(m_up, kUpId, "help_wnd_up_scroll_btn", m_view, kScrollButtonUp);
  AddScrollButton(m_down, kDownId, "help_wnd_down_scroll_btn", m_view, kScrollButtonDown);
  AttachSectionScrollBar(m_view, m_bar, kBarId, this, kBarStyle, m_pSection, kAxisVertical);

  m_view.SetScrollSteps(kAxisVertical, kSlowStep, kFastStep, kFastDelay);
  ShowPage("help_text_1");
  EndCreate(true);
  return Z_OK;
}

void CHelpWnd::ShowPage(const char* name) {
  // A null name loads a null page, which takes the same path as a missing section.
  const CInoSection* page = name != nullptr ? GuiStore().FindSection(name) : nullptr;
  // A missing page leaves the view emptied; its layout then hides the bar.
  if (ZFailed(m_view.LoadContent(page))) m_view.UpdateLayout(true, true);
}

intptr_t CHelpWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  if (type == kWndMsgClick) {
    if (a == kExitId) CloseSelf(kWndMsgClick, p, kExitId);
    return 0;
  }
  if (type == kWndMsgLinkSelected) {
    // a carries the linked page's name as 8-bit text.
    ShowPage(reinterpret_cast<const char*>(a));
    return kWndAnswer;
  }
  return kWndAnswer;
}
