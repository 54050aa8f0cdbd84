#include "island/windows/help_wnd.h"

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/windows/dialog_scroll.h"

CHelpWnd::CHelpWnd() : CDialogWnd("help_wnd") {}

CHelpWnd::~CHelpWnd() = default;

ZRESULT CHelpWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_bHeaderSticky = 0;
  AddButton(m_exit, kExitId, "help_wnd_exit_btn");

  CreateDialogScroll(*this, *m_pSection, ZDialogScrollIds{kViewId, kUpId, kDownId, kBarId}, "scroller_wnd_rect",
                     "help_wnd_up_scroll_btn", "help_wnd_down_scroll_btn", m_view, m_up, m_down, m_bar);
  ShowPage("help_text_1");
  EndCreate(true);
  return Z_OK;
}

void CHelpWnd::ShowPage(const char* name) {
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
    ShowPage(reinterpret_cast<const char*>(a));
    return kWndAnswer;
  }
  return kWndAnswer;
}
