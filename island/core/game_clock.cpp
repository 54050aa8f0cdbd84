/*
 * Keeps the game time as a count of seconds and derives the hour, the day and the darkness from
 * it. AdvanceFromSystemClock moves the time on by one fixed step per call, not by the seconds that
 * have passed. The system seconds it stores only serve to notice the system clock going back, and
 * that call then skips its step. Load reads both counts from a section and keeps the section for
 * Save. Start then gives a game whose time is 0 a starting time of day. DarknessAt turns a time
 * into a darkness and a phase: GetDarkness stores the phase of the game time, and GetPhase
 * computes the phase of the displayed time.
 */
#include "island/core/game_clock.h"

#include <algorithm>
#include <atomic>

#include "framework/core/ino_file.h"
#include "platform/system/time.h"

CGameClock g_GameClock;

namespace {

constexpr uint64_t kFileTimeUnitsPerSecond = 10000000;

// The source is atomic so that a replacement set from another thread is read whole. A null source
// falls back to the platform clock.
std::atomic<uint32_t (*)()> g_systemSecondsSource{nullptr};

const char kSysTimeKey[] = "sys_time_sec";
const char kCurTimeKey[] = "cur_time_sec";

}  // namespace

void CGameClock::SetSystemSecondsSource(uint32_t (*source)()) { g_systemSecondsSource = source; }

uint32_t CGameClock::SystemSeconds() {
  if (uint32_t (*source)() = g_systemSecondsSource.load()) return source();
  // The file time is counted in 100-nanosecond units, so dividing by ten million gives seconds,
  // which are then cut to 32 bits.
  return static_cast<uint32_t>(plat::SystemTimeAsFileTime() / kFileTimeUnitsPerSecond);
}

void CGameClock::AdvanceFromSystemClock() {
  const uint32_t now = SystemSeconds();
  // The new reading is stored even when it went back, so the next call compares against it and
  // advances again.
  const bool wentBack = now < m_nSystemSeconds;
  m_nSystemSeconds = now;
  if (wentBack) return;
  m_nGameTime += kGameClockStep;
  m_nDisplayedTime = m_nGameTime;
}

void CGameClock::Start() {
  if (m_nGameTime != 0) {
    AdvanceFromSystemClock();
  } else {
    // A new game: the system seconds are zeroed so that the first advance is not taken as the
    // clock going back. The time is then moved to one day plus 120 seconds, and its hour and
    // minute are adjusted.
    m_nSystemSeconds = 0;
    AdvanceFromSystemClock();
    m_nGameTime = kGameDay + 120;
    SetHourOfDay(10);
    AddMinutes(1);
    m_nDisplayedTime = m_nGameTime;
  }
  // GetDarkness is called here only because it stores the phase of the new time in m_nPhase.
  GetDarkness();
}

int CGameClock::Load(CInoSection* section) {
  m_pSection = section;
  if (section) {
    m_nSystemSeconds = section->GetUInt(kSysTimeKey, 0);
    m_nGameTime = section->GetUInt(kCurTimeKey, 0);
  } else {
    m_nSystemSeconds = 0;
    m_nGameTime = 0;
  }
  m_nDisplayedTime = m_nGameTime;
  Start();
  return 0;
}

ZRESULT CGameClock::Save() {
  if (!m_pSection) return ZE_FAIL;
  m_pSection->DeleteKey(kSysTimeKey);
  m_pSection->DeleteKey(kCurTimeKey);
  m_pSection->SetUInt(kSysTimeKey, m_nSystemSeconds);
  m_pSection->SetUInt(kCurTimeKey, m_nGameTime);
  return 0;
}

int CGameClock::HasNoSavedTime(const CInoSection* section) {
  // Returns 1 without a section, and also when sys_time_sec is missing or 0.
  return section && section->GetUInt(kSysTimeKey, 0) != 0 ? 0 : 1;
}

void CGameClock::SplitTime(uint32_t t, CGameTimeSplit& out) {
  out.total = t;
  const uint32_t inYear = t % kGameYear;
  const uint32_t inMonth = inYear % kGameMonth;
  const uint32_t inDay = inMonth % kGameDay;
  out.hour = static_cast<int32_t>(inDay / 3600);
  out.minute = static_cast<int32_t>(inDay % 3600 / 60);
  out.second = static_cast<int32_t>(t % 60);
  out.dayOfMonth = static_cast<int32_t>(inMonth / kGameDay);
  out.month = static_cast<int32_t>(inYear / kGameMonth);
  out.year = static_cast<int32_t>(t / kGameYear);
  out.absoluteDay = static_cast<int32_t>(t / kGameDay);
}

uint32_t CGameClock::GetDaysSinceStart() const {
  // This counts from the end of the first game day, so any time inside day 0 or day 1 gives 0;
  // FormatDay counts days from time 0 instead.
  return m_nGameTime < kGameDay ? 0 : (m_nGameTime - kGameDay) / kGameDay;
}

uint32_t CGameClock::SetHourOfDay(uint32_t t, int32_t hour) {
  CGameTimeSplit s;
  SplitTime(t, s);
  // The time is rebuilt with the hour replaced, counting 24 hours per day, 720 per month and 8640
  // per year, while minutes and seconds are kept. Example: day 2 at 14:35:10 with hour 9 gives 2 *
  // 24 + 9 = 57 hours, plus 35:10, which is day 2 at 09:35:10.
  const int64_t hours = static_cast<int64_t>(s.year) * 8640 + s.month * 720 + s.dayOfMonth * 24 + hour;
  return static_cast<uint32_t>(hours * 3600 + t % 3600);
}

uint32_t CGameClock::AddMinutes(uint32_t t, int32_t minutes) {
  CGameTimeSplit s;
  SplitTime(t, s);
  // The same scheme counts in minutes (1440 per day, 43200 per month, 518400 per year), so the
  // added minutes carry into the hours and days. Example: 23:59 plus 2 minutes becomes 00:01 of
  // the next day.
  const int64_t total = static_cast<int64_t>(s.year) * 518400 + s.month * 43200 + s.dayOfMonth * 1440 +
                        s.hour * 60 + s.minute + minutes;
  return static_cast<uint32_t>(total * 60 + t % 60);
}

int32_t CGameClock::DarknessAt(uint32_t t, int32_t* phase) const {
  CGameTimeSplit s;
  SplitTime(t, s);
  // Only hours strictly between the morning and evening hours count as day. The morning and
  // evening hours themselves go through the night computation below.
  if (s.hour > m_nMorningHour && s.hour < m_nEveningHour) {
    *phase = kPhaseDay;
    return 0;
  }
  // Hours before the evening hour are shifted by 24, so `since` counts the seconds from the start
  // of the evening hour onward, across midnight.
  const int32_t hour = s.hour < m_nEveningHour ? s.hour + 24 : s.hour;
  const int32_t since = (hour - m_nEveningHour) * 3600 + s.minute * 60 + s.second;
  const int32_t lo = std::min(m_nMinDarkness, m_nMaxDarkness);
  const int32_t hi = std::max(m_nMinDarkness, m_nMaxDarkness);
  // A transition of 0 or less is treated as 1 second, so the divisions below never divide by zero.
  const int32_t transition = m_nTransition > 0 ? m_nTransition : 1;
  // Dawn begins `transition` seconds before the morning hour starts. Example: evening at 20,
  // morning at 6 and a transition of 1800 give 10 * 3600 - 1800 = 34200, which is 05:30. At 05:45,
  // with a low of 0 and a high of 200, darkness is 200 - 900 * 200 / 1800 = 100.
  const int32_t dawnBegins = (m_nMorningHour - m_nEveningHour + 24) * 3600 - transition;
  int32_t d;
  if (since >= dawnBegins) {
    *phase = kPhaseDawn;
    d = hi - (since - dawnBegins) * (hi - lo) / transition;
  } else if (since < transition) {
    *phase = kPhaseDusk;
    // Dusk rises from the low to the high value. Example: at 20:15 with the values above, darkness
    // is 200 * 900 / 1800 + 0 = 100.
    d = (hi - lo) * since / transition + lo;
  } else {
    *phase = kPhaseNight;
    d = hi;
  }
  // During the morning hour the dawn formula goes below the low value, and the clamp holds it at
  // the low value.
  return std::clamp(d, lo, hi);
}

int32_t CGameClock::GetDarkness() { return DarknessAt(m_nGameTime, &m_nPhase); }

int32_t CGameClock::GetPhase() const {
  int32_t phase = kPhaseDay;
  // The phase uses the displayed time, which Load and each advance set equal to the game time.
  DarknessAt(m_nDisplayedTime, &phase);
  return phase;
}

CWideString CGameClock::FormatTimeAndDay(const CGameTimeSplit& split, const WCHAR* separator) {
  CWideString s;
  // A null separator becomes one space, giving a text such as "09:05 day 3".
  s.Format(u"%02d:%02d%sday %d", split.hour, split.minute, separator ? separator : u" ",
           split.absoluteDay);
  return s;
}

CWideString CGameClock::FormatSecondsTimeAndDay(uint32_t seconds, const WCHAR* separator) {
  CGameTimeSplit split;
  SplitTime(seconds, split);
  return FormatTimeAndDay(split, separator);
}

CWideString CGameClock::FormatDay(uint32_t seconds, bool bare) {
  CWideString s;
  // Days are counted from 0 at time 0, and `bare` drops the word "day".
  s.Format(bare ? u"%d" : u"day %d", static_cast<int32_t>(seconds / kGameDay));
  return s;
}

CWideString CGameClock::FormatTime(uint32_t seconds) {
  CGameTimeSplit split;
  SplitTime(seconds, split);
  CWideString s;
  s.Format(u"%02d:%02d", split.hour, split.minute);
  return s;
}

CWideString CGameClock::FormatDayNumber(uint32_t seconds) { return FormatDay(seconds, false); }
