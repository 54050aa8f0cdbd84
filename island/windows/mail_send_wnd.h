// CMailSendWnd: a small window that shows mail being sent. It waits a random
// number of ticks (`send_rand_time`: minimum and maximum) and then reports
// every tick that the sending is done, until its user closes it; its cancel
// button reports a cancel. Reports go to the owner, else the parent:
// message 3467 with p = the window and a = 671 (done) or 672 (cancelled).
// Nothing in the game opens it yet; whoever does deletes it.
//
// The window is modal from Create on (SetShown hides it and gives the modal
// slot back, or shows it and takes the slot again), counts as an open
// dialog and sits at z-order 999.
//
// Keys of "mail_send_wnd_process": `rect`, `back_sprite`, the picture's
// `image_rect`, `image`, `image_a`, `image_speed` (an image control),
// `cancel_bnt` (the name of the cancel button's section; the button is
// centred with its bottom 10 pixels above the window's), `send_rand_time`
// ("min max" in ticks).
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/ui/image_button.h"
#include "framework/ui/image_ctrl.h"
#include "island/windows/dialog_wnd.h"

// The report of the mail-sending window: p = the window, a = what.
constexpr uint32_t kWndMsgMailSend = 3467;

class CMailSendWnd : public CDialogWnd {
 public:
  static constexpr int32_t kImageId = 100;
  static constexpr int32_t kCancelId = 672;
  static constexpr int32_t kDone = 671;
  static constexpr int32_t kZOrder = 999;
  static constexpr int32_t kCancelBottom = 10;

  CMailSendWnd();
  ~CMailSendWnd() override;

  // 0, 0xC8661000 without packages, 0xC8660070 without the section; modal.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  // The countdown, then a report each tick.
  ZRESULT Tick(uint32_t flags) override;
  // Overshadow and background (its animation advanced here).
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // Cancel reports 672 (answers 0); every other message goes on to the
  // owner (else the parent), whose answer is returned; 21 and 22 stay here.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // A new countdown: min + trunc(rand / 32767 × |max - min|).
  void RandomizeTime();
  void SetShown(bool shown);
  int32_t GetCountdown() const { return m_nCountdown; }
  bool HasCancel() const { return m_cancel.m_pParent == this; }
  CImageButton& CancelButton() { return m_cancel; }

 private:
  CBaseWnd* ReportTarget() const { return m_pOwner != nullptr ? m_pOwner : m_pParent; }

  CImageCtrl m_image;
  CImageButton m_cancel;
  int32_t m_nCountdown = 30;
  int32_t m_nMin = 0;
  int32_t m_nMax = 0;
  bool m_bShown = true;
};
