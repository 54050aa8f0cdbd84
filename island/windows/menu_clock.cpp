/*
 * Draws the island screen's clock panel and runs its mail and device-time buttons. Create reads
 * the "menu_clock" section and builds the hand surfaces, the optional centre, date and digits, the
 * five buttons and the two sounds; SetMailboxes must come before it. Draw splits the game time
 * once and draws each hand either as a line or as a turned picture that is halved against the
 * clock face. Tick polls the inbox once every 31 ticks to pick one of the three mail button looks.
 * OnMessage opens the mail and status windows on clicks and keeps them in CWndRefs. CloseWnd hides
 * and deletes those windows when they report closing and when the panel ends.
 */
#include "island/windows/menu_clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/core/system_helpers.h"
#include "framework/gfx/text_draw.h"
#include "framework/ui/message_box.h"
#include "island/core/game_clock.h"
#include "island/core/mailbox.h"
#include "island/windows/bar_images.h"
#include "island/windows/mail_wnd.h"
#include "island/windows/status_wnd.h"
#include "platform/kit/blit.h"
#include "platform/kit/reduce.h"
#include "platform/system/process.h"
#include "platform/system/text.h"
#include "platform/system/time.h"

namespace {

constexpr double kPi = 3.1415926535;
constexpr int kNoticeVolume = 30;
// The work surface is filled with this colour before each turned picture is drawn into it.
constexpr uint16_t kKey565 = 0xF81F;

const char* const kHandNames[3] = {"hour", "minute", "second"};
// Per hand: centre x, centre y, length, width. These values stay in place for a hand that is off
// or whose section has no geometry key.
const int32_t kHandDefaults[3][4] = {{14, 14, 8, 3}, {14, 14, 12, 1}, {14, 14, 12, 1}};
const uint32_t kHandColors[3] = {0xFFFFFF, 0xFFFF00, 0x00FF00};

// The placeholders must keep the order of the Format call in FormatSystemTime: the time string,
// the date string, then the battery number.
const WCHAR kDefaultSysTimeText[] = u"\\n \\nSystem time: %s %s\\nBattery status: %d%%";

// For example, HandKey(0, "_on") gives "hour_hand_on" and HandKey(1, "") gives "minute_hand".
std::string HandKey(int hand, const char* suffix) { return std::string(kHandNames[hand]) + "_hand" + suffix; }

// strftime of a broken-down local time.
CWideString FormatLocal(const char* format, const plat::LocalTime& now) {
  const std::tm tm = plat::ToTm(now);
  char text[64] = {};
  // strftime returns 0 when the result is empty or does not fit in 64 chars; the buffer is then
  // cleared, so the result is an empty string.
  if (std::strftime(text, sizeof text, format, &tm) == 0) text[0] = 0;
  return CWideString(plat::Utf8ToUtf16(text).c_str());
}

}  // namespace

CMenuClock::CMenuClock() { m_nZOrder = kZOrder; }

// The panel owns both windows, so they are hidden and deleted here rather than left pointing at a
// destroyed owner.
CMenuClock::~CMenuClock() {
  CloseWnd(m_mailWnd);
  CloseWnd(m_statusWnd);
}

void CMenuClock::CloseWnd(CWndRef& ref) {
  if (CBaseWnd* wnd = ref.Get()) {
    wnd->m_bVisible = 0;
    // The window may be inside its own notification: it leaves the tree now
    // and goes when the pass is over.
    if (!wnd->IsDeletePending()) wnd->DeleteLater();
  }
  // The ref is cleared even when the window is already gone, so the next click in OnMessage opens
  // a fresh window.
  ref.Reset();
}

// ==================================================================== creation

ZRESULT CMenuClock::LoadBackground() { return LoadBarBackground(*m_pSection, "sprite", "sprite_a", m_back, m_backA); }

ZRESULT CMenuClock::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // Packages are checked before anything is made; nothing is created on this path.
  if (g_pWndPackList == nullptr || g_pWndPackList->GetCount() == 0) return ZE_RESNOTREADY;
  m_pSection = GuiStore().FindSection("menu_clock");
  if (m_pSection == nullptr) return ZE_NOSECTION;
  const CInoSection& s = *m_pSection;
  plat::Rect r = rect;
  if (r.IsEmpty()) s.GetRect("rect", r);
  CBaseWnd::Create(id, r, parent, style);
  // Each later image load overwrites result, so Create returns the result of the last load
  // attempted.
  ZRESULT result = LoadBackground();

  int size = 0;
  for (int i = 0; i < 3; ++i) {
    HandData& hand = m_hands[i];
    // The defaults are copied first on every Create, so an off hand or a missing key never keeps
    // stale geometry.
    std::copy(std::begin(kHandDefaults[i]), std::end(kHandDefaults[i]), hand.geometry);
    hand.color = kHandColors[i];
    hand.on = s.GetBool(HandKey(i, "_on").c_str(), false) ? 1 : 0;
    if (!hand.on) continue;
    int geometry[4];
    // GetFourInts only replaces the defaults when it succeeds.
    if (s.GetFourInts(HandKey(i, "").c_str(), geometry)) std::copy(geometry, geometry + 4, hand.geometry);
    s.GetColor(HandKey(i, "_color").c_str(), hand.color);
    const uint32_t imageId = s.GetUInt(HandKey(i, "_img").c_str(), 0);
    if (imageId != 0) {
      result = LoadBarImage(imageId, hand.image);
      // size becomes the largest side of any loaded hand picture. For example, pictures of 40x36
      // and 28x60 give 60.
      if (hand.image) size = std::max({size, hand.image->Width(), hand.image->Height()});
    }
  }
  m_nHandSize = size;
  // With no picture, no reduced surface is made, and DrawHand draws every hand as a line.
  if (size > 0) {
    // Pictures are turned at full size and shown at half size; a size of 60 gives a 60x60 work
    // surface and 30x30 outputs.
    const int half = size / 2;
    m_work.Create(size, size);
    for (HandData& hand : m_hands)
      if (hand.on) hand.reduced.Create(half, half);
    if (!s.GetRect("img_hand_out_rect", m_rcHandOut)) m_rcHandOut = plat::Rect{0, 0, half, half};
    // The face holds the background part under the hand output rectangle. It is cleared to 0
    // first, so it is defined even without a background.
    m_face.Create(half, half);
    const plat::Rect clip{0, 0, half, half};
    m_face.SetClip(&clip);
    m_face.Fill(0);
    if (m_back) {
      const plat::Rect part = plat::Rect::XYWH(m_rcHandOut.left, m_rcHandOut.top, half, half);
      plat::Blit(m_face, 0, 0, *m_back, &part);
    }
  }

  m_bDrawCenter = s.GetBool("draw_clock_center", false) ? 1 : 0;
  if (m_bDrawCenter) {
    s.GetRect("clock_center_rect", m_rcCenter);
    result = LoadBarImage(s.GetUInt("clock_center_img", 0), m_center);
  }
  m_bDigitOn = s.GetBool("digit_clock_on", false) ? 1 : 0;
  if (m_bDigitOn) s.GetPoint("digit_clock_draw_left", m_ptDigit);
  m_bDateOn = s.GetBool("date_draw_on", false) ? 1 : 0;
  if (m_bDateOn) {
    s.GetPoint("day_month_draw_center", m_ptDayMonth);
    s.GetPoint("year_draw_center", m_ptYear);
    s.GetColor("date_draw_font_color", m_nDateColor);
    // The font may come back null; DrawText then falls back to default text in m_nDateColor.
    m_pDateFont = CreateFontFromSection(g_pWndPackList, &m_dateFont, m_pSection, "date_draw_font",
                                        "date_draw_font_a", "date_draw_font_chars");
  }

  const CInoFile& gui = GuiStore();
  m_speed.CreateFromSection(kSpeedId, nullptr, this, 0, gui.FindSection("menu_clock_tspeed_btn"));
  // The toggle is bound to the clock's fast-play flag and then shows the flag's current state.
  m_speed.Bind(g_GameClock.FastPlayFlag());
  m_speed.SetChecked(g_GameClock.IsFastPlay() ? 1 : 0);
  // All three mail looks share kMailId, so whichever one is visible opens the mail window. Only
  // the empty look starts visible, matching the initial kLookEmpty state.
  m_alert.CreateFromSection(kMailId, nullptr, this, 0, gui.FindSection("menu_mail_btn_alert"));
  m_alert.m_bVisible = 0;
  m_mail.CreateFromSection(kMailId, nullptr, this, 0, gui.FindSection("menu_mail_btn_mail"));
  m_mail.m_bVisible = 0;
  m_empty.CreateFromSection(kMailId, nullptr, this, 0, gui.FindSection("menu_mail_btn_empty"));
  m_status.CreateFromSection(kStatusId, nullptr, this, 0, gui.FindSection("menu_mail_btn_status"));
  m_time.CreateFromSection(kTimeId, nullptr, this, 0, gui.FindSection("menu_clock_cur_time_btn"));

  m_msgSound.LoadSound(s.GetUInt("msg_sound", 0), false);
  m_alertSound.LoadSound(s.GetUInt("alert_sound", 0), false);
  return result;
}

// ===================================================================== drawing

double CMenuClock::HandAngle(int hand, int hour, int minute, int second) {
  // Returns radians. For example, 3:30 gives pi x (30/360 + 3/6), about 0.583 pi (105°). Hour 15
  // gives 2.5 pi, one turn past 0.5 pi.
  switch (hand) {
    case kHour:
      return kPi * (minute / 360.0 + hour / 6.0);
    case kMinute:
      return kPi * minute / 30.0;
    default:
      return kPi * second / 30.0;
  }
}

// Truncates toward zero without wrapping: 0.5 pi gives 9000 and 2.5 pi gives 45000.
int32_t CMenuClock::HandHundredths(double angle) { return static_cast<int32_t>(angle / kPi * 180.0 * 100.0); }

void CMenuClock::DrawHand(plat::Surface& target, int x, int y, HandData& hand, double angle) {
  // A hand without a reduced surface is a line from its centre to the tip (0, -length) turned by
  // the angle, drawn in its colour converted to 565.
  if (!hand.reduced.IsValid()) {
    ZPoint d{0, 0};
    RotatePoint(d, 0, -hand.geometry[2], angle);
    const int cx = x + hand.geometry[0], cy = y + hand.geometry[1];
    plat::DrawLine(target, cx, cy, cx + d.x, cy + d.y, plat::ColorRefTo565(hand.color));
    return;
  }
  const int32_t hundredths = HandHundredths(angle);
  // The picture is turned and halved again only when the hundredths change. lastAngle starts at
  // kNoAngle, so the first draw always renders.
  if (hundredths != hand.lastAngle) {
    hand.lastAngle = hundredths;
    m_work.Fill(kKey565);
    if (hand.image) {
      plat::BlitFx fx;
      fx.rotation = hundredths;
      plat::StretchBlit(m_work, plat::Rect{0, 0, m_work.Width(), m_work.Height()}, *hand.image, nullptr,
                        plat::kBlitRotate, &fx);
    }
    // Halves the turned picture against the face into this hand's own surface, which is kept for
    // the following frames.
    plat::Reduce2to1(m_work, m_face, hand.reduced);
    ++m_nRotations;
  }
  plat::Blit(target, x + m_rcHandOut.left, y + m_rcHandOut.top, hand.reduced, nullptr, plat::kBlitKeySrc);
}

void CMenuClock::DrawText(plat::Surface& target, int x, int y, const WCHAR* text, uint32_t align) {
  if (m_pDateFont != nullptr)
    DrawBitmapText(target, x, y, text, m_pDateFont, align);
  else
    DrawDefaultText(target, x, y, text, m_nDateColor, plat::kTextCenter);
}

void CMenuClock::DrawDate(plat::Surface& target, int x, int y, int hour, int minute, int day) {
  if (m_bDigitOn) {
    // For example, 9 and 5 give "09:05". DrawDate is only called when the date is on, so the
    // digits need the date too.
    const std::u16string digits = plat::FormatW(u"%02d:%02d", hour, minute);
    DrawText(target, x + m_ptDigit.x, y + m_ptDigit.y, digits.c_str(), plat::kTextLeft);
  }
  DrawText(target, x + m_ptDayMonth.x, y + m_ptDayMonth.y, u"day", plat::kTextCenter);
  const std::u16string number = plat::FormatW(u"%d", day);
  DrawText(target, x + m_ptYear.x, y + m_ptYear.y, number.c_str(), plat::kTextCenter);
}

ZRESULT CMenuClock::Draw(plat::Surface& target, int x, int y, intptr_t) {
  const int left = x + m_rcWindow.left, top = y + m_rcWindow.top;
  DrawBarBackground(target, left, top, m_back.get(), m_backA.get());
  CGameTimeSplit now;
  // The time is split once, so all hands and the date show the same instant.
  g_GameClock.SplitTime(now);
  for (int i = 0; i < 3; ++i)
    if (m_hands[i].on) DrawHand(target, left, top, m_hands[i], HandAngle(i, now.hour, now.minute, now.second));
  if (m_bDateOn) DrawDate(target, left, top, now.hour, now.minute, now.absoluteDay);
  if (m_bDrawCenter && m_center)
    plat::Blit(target, left + m_rcCenter.left, top + m_rcCenter.top, *m_center, nullptr, plat::kBlitKeySrc);
  return 0;
}

// ======================================================================== mail

ZRESULT CMenuClock::Tick(uint32_t) {
  // The countdown runs from 30 down to 0, so RefreshMail runs on one tick in 31. The countdown is
  // reset even without an inbox.
  if (m_nMailCountdown > 0) {
    --m_nMailCountdown;
    return 0;
  }
  m_nMailCountdown = 30;
  if (m_pInbox != nullptr) RefreshMail();
  return 0;
}

void CMenuClock::RefreshMail() {
  // Unread alerts take priority over plain unread mail.
  int n = m_pInbox->CountMessages(kMailUnread, kMailValid, kMailAlert);
  if (n > 0) {
    m_alert.m_bVisible = 1;
    m_mail.m_bVisible = 0;
    m_empty.m_bVisible = 0;
    // A sound plays on entering the state or when the count rises. From 2 alerts, 3 plays a sound
    // and 1 does not; the stored 1 then lets a later rise to 2 sound again.
    if (m_nMailState != kLookAlert || n > m_nLastMailCount) {
      PlayMailSound(true);
      m_nMailState = kLookAlert;
      if (CBaseWnd* wnd = m_mailWnd.Get()) RefreshMailWnd(wnd);
    }
    m_nLastMailCount = n;
    return;
  }
  n = m_pInbox->CountMessages(kMailUnread, kMailValid, kMailValid);
  m_alert.m_bVisible = 0;
  if (n == 0) {
    m_mail.m_bVisible = 0;
    m_empty.m_bVisible = 1;
    // The state and count are reset, so the next unread message sounds again.
    m_nMailState = kLookEmpty;
    m_nLastMailCount = 0;
    return;
  }
  m_empty.m_bVisible = 0;
  m_mail.m_bVisible = 1;
  if (m_nMailState != kLookNew || n > m_nLastMailCount) {
    PlayMailSound(false);
    m_nMailState = kLookNew;
    if (CBaseWnd* wnd = m_mailWnd.Get()) RefreshMailWnd(wnd);
  }
  m_nLastMailCount = n;
}

void CMenuClock::PlayMailSound(bool alert) { (alert ? m_alertSound : m_msgSound).PlaySound(1, kNoticeVolume); }

CBaseWnd* CMenuClock::OpenMailWnd() { return CMailWnd::Open(this, m_pInbox); }

CBaseWnd* CMenuClock::OpenStatusWnd() { return CStatusWnd::Open(this); }

void CMenuClock::RefreshMailWnd(CBaseWnd* wnd) {
  // The cast leaves alone any window of another type that an override of OpenMailWnd returned.
  if (auto* mail = dynamic_cast<CMailWnd*>(wnd)) mail->Refresh();
}

// ================================================================ system time

int CMenuClock::ReadBattery() const { return plat::BatteryPercent(); }

CWideString CMenuClock::FormatSystemTime(const WCHAR* format, const plat::LocalTime& now, int battery) {
  // Uses a 24-hour or a 12-hour time depending on the system setting, and the locale's date (%x).
  const CWideString time = FormatLocal(plat::Is24HourClock() ? "%H:%M" : "%I:%M %p", now);
  const CWideString date = FormatLocal("%x", now);
  CWideString text;
  // The battery is clamped to 0..100, so an unknown 255 shows 100.
  text.Format(format, time, date, std::clamp(battery, 0, 100));
  return text;
}

void CMenuClock::ShowSystemTime() {
  CWideString format(kDefaultSysTimeText);
  // A "mess_box_sys_time" key in the section replaces the built-in format.
  if (m_pSection != nullptr) m_pSection->GetString("mess_box_sys_time", format);
  const CWideString text = FormatSystemTime(format.c_str(), plat::GetLocalTime(), ReadBattery());
  CMessageBox::Open(kMsgBoxId, text.c_str(), 0x30000, GuiStore().FindSection("message_box_info"));
}

// ==================================================================== messages

intptr_t CMenuClock::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // The base class sees each message first; when it answers 0, the message is handled.
  if (CBaseWnd::OnMessage(type, p, a) == 0) return 0;
  switch (type) {
    case kWndMsgReleaseSurfaces:
      m_back.reset();
      m_backA.reset();
      m_alertSound.UnloadSound(false);
      m_msgSound.UnloadSound(false);
      return kWndAnswer;
    case kWndMsgRestoreSurfaces:
      // The background is reloaded only while the section and the packages still exist.
      if (m_pSection != nullptr && g_pWndPackList != nullptr) LoadBackground();
      m_alertSound.LoadSound(0, false);
      m_msgSound.LoadSound(0, false);
      return kWndAnswer;
    case kWndMsgReleased:
      if (g_GameClock.IsFastPlay() && p == reinterpret_cast<intptr_t>(&m_speed)) SetCapture(&m_speed);
      return kWndAnswer;
    // Only clicks reach the id switch below; any other type gets kWndAnswer.
    case kWndMsgClick:
      break;
    default:
      return kWndAnswer;
  }
  switch (a) {
    case kMailId:
      // Only one window of each kind: a click opens one only while the ref holds no window.
      if (m_mailWnd.Get() == nullptr) m_mailWnd = CWndRef(OpenMailWnd());
      break;
    case kStatusId:
      if (m_statusWnd.Get() == nullptr) m_statusWnd = CWndRef(OpenStatusWnd());
      break;
    case kTimeId:
      ShowSystemTime();
      break;
    case kStatusClosed:
      CloseWnd(m_statusWnd);
      break;
    // 5601 is the exit notice the mail window sends its owner.
    case kMailClosed:
      CloseWnd(m_mailWnd);
      break;
    default:
      break;
  }
  // Clicks are answered 0 even for ids that are not handled.
  return 0;
}
