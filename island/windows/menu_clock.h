// CMenuClock: the island screen's clock panel (id 4444003). An analog clock
// of the game time, optionally the time as digits and the game day, and
// five buttons: fast play (a toggle bound to the game clock's fast-play
// flag), mail (one of three looks: alert, new mail, empty, chosen from the
// player's inbox), status, and the device's time and battery.
//
// Hands are lines (the point (0, -length) turned by the hand's angle) or
// pictures. A picture is drawn turned into a work surface of twice the
// output size and halved against the clock face cut from the background
// (plat::Reduce2to1), which smooths its edges; the halved picture is kept
// per hand and made again only when the hand's angle, in hundredths of a
// degree, changes (the hour and minute hands once a game minute, the second
// hand once a game second). Angles: hour pi x (minute / 360 + hour / 6),
// minute pi x minute / 30, second pi x second / 30, clockwise from twelve;
// an hour of 12 or more lies one turn further on.
//
// Gui section "menu_clock":
//   rect, sprite, sprite_a                   place, background, its alpha
//   img_hand_out_rect                        where halved hand pictures go
//   {hour,minute,second}_hand_on             the hand is drawn (default 0)
//   {hour,minute,second}_hand                centre x, centre y, length,
//                                            width (unused)
//   {hour,minute,second}_hand_color          r g b of a line hand
//   {hour,minute,second}_hand_img            the hand's picture, pointing up
//                                            from its centre
//   draw_clock_center, clock_center_rect, clock_center_img
//   date_draw_on, day_month_draw_center, year_draw_center,
//   date_draw_font_color, date_draw_font, date_draw_font_a,
//   date_draw_font_chars                     "day" and the game day
//   digit_clock_on, digit_clock_draw_left    "HH:MM" (only with the date)
//   alert_sound, msg_sound                   the mail notices
//   mess_box_sys_time                        the system-time box's format
// Button sections: "menu_clock_tspeed_btn" (100), "menu_mail_btn_alert",
// "menu_mail_btn_mail", "menu_mail_btn_empty" (all 101),
// "menu_mail_btn_status" (104), "menu_clock_cur_time_btn" (105).
//
// Mail: every 31 ticks, with an inbox set: unread alerts (flags 0x200, 0x1
// and 0x20) show the alert look, else unread messages (0x200 and 0x1) the
// mail look, else the empty look. Entering the alert or mail state, or
// more such messages than last time, plays the state's sound once and
// refreshes an open mail window.
//
// The mail window and the status window it opens belong to it: closing
// (5601, 900) or the panel's end deletes them.
//
// Threads: built with the island screen (on the loader thread, before the
// screen joins the tree); otherwise the window tree's passes under the
// application lock.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/sound_object.h"
#include "framework/core/wide_string.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/image_surface.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/image_button.h"
#include "platform/system/time.h"

class CInoSection;
class CMailbox;

class CMenuClock : public CBaseWnd {
 public:
  static constexpr int32_t kSpeedId = 100;
  static constexpr int32_t kMailId = 101;
  static constexpr int32_t kMailWndId = 102;
  static constexpr int32_t kStatusWndId = 103;
  static constexpr int32_t kStatusId = 104;
  static constexpr int32_t kTimeId = 105;
  static constexpr int32_t kStatusClosed = 900;
  static constexpr int32_t kMailClosed = 5601;
  static constexpr int32_t kZOrder = 10;
  static constexpr int32_t kNoAngle = -100000;
  enum MailLook : int32_t { kLookAlert = 0, kLookNew = 1, kLookEmpty = 2 };
  enum Hand : int { kHour = 0, kMinute = 1, kSecond = 2 };

  CMenuClock();
  ~CMenuClock() override;

  // 0xC8661000 without packages, 0xC8660070 without "menu_clock"; else
  // the result of the last image load tried.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // The mail look, every 31 ticks.
  ZRESULT Tick(uint32_t flags) override;
  ZRESULT PenDown(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenUp(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenDoubleClick(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenMove(int, int, const ZPoint*) override { return 0; }
  // 21/22 the background and the sounds; 32 from the buttons and the
  // windows it opened (answers 0); 34 keeps the capture on the fast-play
  // toggle while fast play is on; else 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // The player's inbox and the boss's mailbox, before Create (not owned).
  void SetMailboxes(CMailbox* inbox, CMailbox* second) {
    m_pInbox = inbox;
    m_pSecondBox = second;
  }

  // Hundredths of a degree of a hand at a game time (hour 0..23).
  static double HandAngle(int hand, int hour, int minute, int second);
  static int32_t HandHundredths(double angle);
  // The system-time box's text: the format (from data) with the time, the
  // date and the battery (above 100, as a missing battery's 255, shows 100).
  static CWideString FormatSystemTime(const WCHAR* format, const plat::LocalTime& now, int battery);

  int32_t GetMailState() const { return m_nMailState; }
  int32_t GetLastMailCount() const { return m_nLastMailCount; }
  int32_t GetHandSize() const { return m_nHandSize; }
  int32_t GetLastAngle(int hand) const { return m_hands[hand].lastAngle; }
  // How often a hand picture was turned and halved.
  int32_t GetRotations() const { return m_nRotations; }
  CImageButton& AlertButton() { return m_alert; }
  CImageButton& MailButton() { return m_mail; }
  CImageButton& EmptyButton() { return m_empty; }
  CImageButton& StatusButton() { return m_status; }
  CImageButton& TimeButton() { return m_time; }
  CCheckButton& SpeedButton() { return m_speed; }
  CBaseWnd* GetMailWnd() const { return m_mailWnd.Get(); }
  CBaseWnd* GetStatusWnd() const { return m_statusWnd.Get(); }

 protected:
  // The mail and status windows (made with new, parent the root; null when
  // they cannot be made), the refresh of an open mail window, and the
  // mail notices (alert or new mail).
  virtual CBaseWnd* OpenMailWnd();
  virtual CBaseWnd* OpenStatusWnd();
  virtual void RefreshMailWnd(CBaseWnd* wnd);
  virtual void PlayMailSound(bool alert);
  // The device's battery, 0..100, or 255 when unknown.
  virtual int ReadBattery() const;
  void RefreshMail();
  void ShowSystemTime();

 private:
  struct HandData {
    int32_t on = 0;
    int32_t geometry[4] = {14, 14, 8, 3};  // centre x, centre y, length, width
    uint32_t color = 0xFFFFFF;
    std::unique_ptr<CImageSurface> image;
    plat::Surface reduced;
    int32_t lastAngle = kNoAngle;
  };
  ZRESULT LoadBackground();
  void DrawHand(plat::Surface& target, int x, int y, HandData& hand, double angle);
  void DrawDate(plat::Surface& target, int x, int y, int hour, int minute, int day);
  void DrawText(plat::Surface& target, int x, int y, const WCHAR* text, uint32_t align);
  void CloseWnd(CWndRef& wnd);

  const CInoSection* m_pSection = nullptr;
  std::unique_ptr<CImageSurface> m_back;
  std::unique_ptr<CImageSurface> m_backA;
  plat::Rect m_rcHandOut;
  plat::Surface m_face;
  plat::Surface m_work;
  int32_t m_nHandSize = 0;
  HandData m_hands[3];
  int32_t m_bDrawCenter = 0;
  plat::Rect m_rcCenter;
  std::unique_ptr<CImageSurface> m_center;
  int32_t m_bDateOn = 0;
  ZPoint m_ptDayMonth{0, 0};
  ZPoint m_ptYear{0, 0};
  uint32_t m_nDateColor = 0;
  CBitmapFont m_dateFont;
  CBitmapFont* m_pDateFont = nullptr;
  int32_t m_bDigitOn = 0;
  ZPoint m_ptDigit{0, 0};
  CCheckButton m_speed;
  CImageButton m_alert;
  CImageButton m_mail;
  CImageButton m_empty;
  CImageButton m_status;
  CImageButton m_time;
  CSoundObject m_alertSound;
  CSoundObject m_msgSound;
  CWndRef m_mailWnd;
  CWndRef m_statusWnd;
  CMailbox* m_pInbox = nullptr;
  CMailbox* m_pSecondBox = nullptr;
  int32_t m_nMailCountdown = 30;
  int32_t m_nMailState = kLookEmpty;
  int32_t m_nLastMailCount = 0;
  int32_t m_nRotations = 0;
};
