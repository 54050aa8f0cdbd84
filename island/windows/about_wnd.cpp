/*
 * Builds the about dialog from its "about_wnd" section: the OK button, the scroll view with its
 * text, and the four auto-scroll values in m_nParams. Tick counts m_nCountdown down and, each time
 * it runs out, moves the view by the step and reloads the countdown with the interval. OnMessage
 * lets the dialog base answer first and closes the window on OK.
 */
#include "island/windows/about_wnd.h"

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"

const WCHAR CAboutWnd::kVersionText[] = u"Version 1.1 (672)\\nApr 19 2006 13:29:14";

CAboutWnd::CAboutWnd() : CDialogWnd("about_wnd") {}

CAboutWnd::~CAboutWnd() = default;

ZRESULT CAboutWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_bHeaderSticky = 0;
  AddButton(m_ok, kOkId, "about_wnd_ok_btn");
  plat::Rect viewRect;
  m_pSection->GetRect("scroller_wnd_rect", viewRect);
  m_view.CreateFromId(kViewId, viewRect, this, 0, 0);
  int params[4] = {0, 0, 0, 0};
  m_pSection->GetFourInts("auto_scroll_param", params);
  for (int i = 0; i < 4; ++i) m_nParams[i] = params[i];
  // The text rests before its first move too.
  m_nCountdown = m_nParams[0];
  m_view.AddTextSubstitution(u"@V", kVersionText);
  m_view.LoadContent(GuiStore().FindSection("about_text_1"));
  EndCreate(true);
  return Z_OK;
}

ZRESULT CAboutWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  DrawOvershadow(target);
  DrawBack(target, x, y, false);
  return Z_OK;
}

ZRESULT CAboutWnd::Tick(uint32_t) {
  if (m_back.GetFrameCount() > 0) m_back.Tick();
  if (m_nCountdown > 0) {
    --m_nCountdown;
    return Z_OK;
  }
  m_nCountdown = m_nParams[1];
  const CScrollRange* range = m_view.GetScrollRange(kAxisVertical);
  // The sum is taken in 64 bits so a large step cannot overflow. With max 500, position 495 and
  // step 8, the sum 503 is pinned to 500, the step turns to -8 and the rest starts over.
  int64_t pos = static_cast<int64_t>(m_view.GetScrollPos(kAxisVertical)) + m_nParams[2];
  if (pos > range->max) {
    pos = range->max;
    m_nParams[2] = -m_nParams[2];
    m_nCountdown = m_nParams[0];
  } else if (pos < range->min) {
    pos = range->min;
    m_nParams[2] = -m_nParams[2];
    m_nCountdown = m_nParams[0];
  }
  m_view.RequestScrollY(static_cast<int32_t>(pos));
  return Z_OK;
}

intptr_t CAboutWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  // A message the dialog base answers with 0 goes no further.
  if (base == 0) return 0;
  if (type == kWndMsgClick) {
    if (a == kOkId) CloseSelf(kWndMsgClick, p, kOkId);
    return 0;
  }
  return kWndAnswer;
}
