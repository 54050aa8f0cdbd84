/*
 * Runs a modal dialog that counts down and then reports mail sending to its owner, else its
 * parent. Create builds the picture and an optional centred cancel button and draws a countdown
 * from send_rand_time. Tick counts it down and then sends the done report on every tick. OnMessage
 * reports cancel and forwards other messages to the same target.
 */
#include "island/windows/mail_send_wnd.h"

#include <cstdlib>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "platform/system/random.h"

CMailSendWnd::CMailSendWnd() : CDialogWnd("mail_send_wnd_process") { m_nZOrder = kZOrder; }

CMailSendWnd::~CMailSendWnd() = default;

ZRESULT CMailSendWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_nZOrder = kZOrder;
  m_image.CreateFromSection(kImageId, nullptr, this, kWndStyleKeyedBlit, m_pSection);
  CWideString cancelName;
  if (m_pSection->GetString("cancel_bnt", cancelName)) {
    if (const CInoSection* cancel = GuiStore().FindSection(cancelName.GetAnsi())) {
      m_cancel.CreateFromSection(kCancelId, nullptr, this, 0, cancel);
      SetEscapeButton(m_cancel);
      const plat::Rect& b = m_cancel.m_rcWindow;
      // Example: a 200×120 window and a 60×20 button give x = 70 and y = 120 - 10 - 20 = 90.
      m_cancel.MoveTo((m_rcWindow.Width() - b.Width()) / 2, m_rcWindow.Height() - kCancelBottom - b.Height());
    }
  }
  int range[4] = {0, 0, 0, 0};
  // Without the key both bounds stay at their defaults of 0, so the countdown is 0 and the very
  // first tick already reports.
  if (m_pSection->GetFourInts("send_rand_time", range)) {
    m_nMin = range[0];
    m_nMax = range[1];
  }
  RandomizeTime();
  EndCreate(true);
  return Z_OK;
}

void CMailSendWnd::RandomizeTime() {
  const double spread = std::abs(static_cast<double>(m_nMax) - m_nMin);
  // Example: min 20, max 60 and Rand at half of kRandMax give 20 + 20 = 40 ticks. With max below
  // min, the spread is still added on top of min.
  m_nCountdown = m_nMin + static_cast<int32_t>(plat::Rand() * (1.0 / plat::kRandMax) * spread);
}

ZRESULT CMailSendWnd::Tick(uint32_t) {
  if (m_nCountdown > 0) {
    --m_nCountdown;
    return Z_OK;
  }
  SendTo(ReportTarget(), kWndMsgMailSend, reinterpret_cast<intptr_t>(this), kDone);
  return Z_OK;
}

ZRESULT CMailSendWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  DrawOvershadow(target);
  DrawBack(target, x, y, true);
  return Z_OK;
}

void CMailSendWnd::SetShown(bool shown) {
  if (shown == m_bShown) return;
  m_bShown = shown;
  m_bVisible = shown ? 1 : 0;
  if (shown) PushModal(this);
  else PopModal(this);
}

intptr_t CMailSendWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  if (type == kWndMsgClick && a == kCancelId) {
    SendTo(ReportTarget(), kWndMsgMailSend, reinterpret_cast<intptr_t>(this), kCancelId);
    return 0;
  }
  // The surfaces' messages reach every window of the tree by themselves.
  if (type == kWndMsgReleaseSurfaces || type == kWndMsgRestoreSurfaces) return base;
  return SendTo(ReportTarget(), type, p, a);
}
