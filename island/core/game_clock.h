// CGameClock: the island's time. Game seconds on a calendar of 86,400-second
// days, 30-day months and 360-day years, advanced in steps of 120 game
// seconds (the island screen steps it every 31 ticks; loading a game and
// coming back from a mini-game step it too), saved in the settings file
// and turned into a day phase and a darkness level for the night shading.
//
// A step happens at every call unless the system clock went back since the
// last one: the real time between calls does not matter.
//
// Saved keys, section "game_physics" of the user-settings store (unsigned
// decimal): "sys_time_sec" (the system time of the last step, seconds since
// 1601, low 32 bits) and "cur_time_sec" (the game time).
//
// One global clock lives for the whole process (g_GameClock). Threads: used
// under the application lock (the loader thread loads it before the game
// thread runs).
#pragma once

#include <cstdint>

#include "framework/core/wide_string.h"

class CInoSection;

// Calendar lengths in game seconds.
constexpr uint32_t kGameYear = 31104000;
constexpr uint32_t kGameMonth = 2592000;
constexpr uint32_t kGameDay = 86400;
// One step of the clock.
constexpr uint32_t kGameClockStep = 120;

// Day phases.
enum : int32_t { kPhaseDawn = 0, kPhaseDay = 1, kPhaseDusk = 2, kPhaseNight = 3 };

// A game time split into its calendar parts (day of month and month count
// from 0; the absolute day is whole days since time 0).
struct CGameTimeSplit {
  uint32_t total = 0;
  int32_t hour = 0, minute = 0, second = 0;
  int32_t dayOfMonth = 0, month = 0, year = 0;
  int32_t absoluteDay = 0;
};

class CGameClock {
 public:
  CGameClock() = default;
  virtual ~CGameClock() = default;
  CGameClock(const CGameClock&) = delete;
  CGameClock& operator=(const CGameClock&) = delete;

  // Records the present system time; one step unless it went back.
  void AdvanceFromSystemClock();
  // With a game time: one step. Without (a new game): the island starts on
  // day 1 at 10:03:00. Then the phase is set from the darkness.
  void Start();
  // Section := it; with a section the saved times are read (0 when absent);
  // then Start. 0.
  int Load(CInoSection* section);
  // 0xC8660001 without a section; otherwise both keys are rewritten. 0.
  ZRESULT Save();
  // 0 when the section exists and its "sys_time_sec" is not 0, else 1.
  static int HasNoSavedTime(const CInoSection* section);

  void SetSpeedPercent(int32_t percent) { m_nSpeedPercent = percent == 0 ? 100 : percent; }
  int32_t GetSpeedPercent() const { return m_nSpeedPercent; }

  // Darkness 0..150 of the game time; stores the phase.
  int32_t GetDarkness();
  // The phase of the displayed time (not stored).
  int32_t GetPhase() const;
  int32_t GetStoredPhase() const { return m_nPhase; }

  void SplitTime(CGameTimeSplit& out) const { SplitTime(m_nGameTime, out); }
  static void SplitTime(uint32_t seconds, CGameTimeSplit& out);

  // Whole days after day 1 (0 during day 1).
  uint32_t GetDaysSinceStart() const;
  static uint32_t GetDayOneStart() { return kGameDay; }
  static uint32_t GetNewGameStart() { return kGameDay + 10 * 3600 + 60; }

  void SetHourOfDay(int32_t hour) { m_nGameTime = SetHourOfDay(m_nGameTime, hour); }
  void AddMinutes(int32_t minutes) { m_nGameTime = AddMinutes(m_nGameTime, minutes); }
  static uint32_t SetHourOfDay(uint32_t seconds, int32_t hour);
  static uint32_t AddMinutes(uint32_t seconds, int32_t minutes);

  // "%02d:%02d%sday %d": hour, minute, the separator (" " when none) and
  // the absolute day.
  static CWideString FormatTimeAndDay(const CGameTimeSplit& split, const WCHAR* separator);
  static CWideString FormatSecondsTimeAndDay(uint32_t seconds, const WCHAR* separator);
  // "day %d" of the absolute day, or "%d" when bare.
  static CWideString FormatDay(uint32_t seconds, bool bare);
  static CWideString FormatTime(uint32_t seconds);       // "%02d:%02d"
  static CWideString FormatDayNumber(uint32_t seconds);  // "day %d"

  uint32_t GetGameTime() const { return m_nGameTime; }
  void SetGameTime(uint32_t t) { m_nGameTime = t; }
  uint32_t GetDisplayedTime() const { return m_nDisplayedTime; }
  void SetDisplayedTime(uint32_t t) { m_nDisplayedTime = t; }
  uint32_t GetSystemSeconds() const { return m_nSystemSeconds; }
  CInoSection* GetSection() const { return m_pSection; }
  bool IsFastPlay() const { return m_bFastPlay != 0; }
  void SetFastPlay(bool on) { m_bFastPlay = on ? 1 : 0; }
  // The flag itself, for the clock menu's toggle, which keeps it.
  int32_t* FastPlayFlag() { return &m_bFastPlay; }
  bool IsPaused() const { return m_bPause != 0; }

  // Where the present system time comes from (seconds since 1601, low 32
  // bits); tests set their own. Null restores the system clock.
  static void SetSystemSecondsSource(uint32_t (*source)());
  static uint32_t SystemSeconds();

 private:
  int32_t DarknessAt(uint32_t seconds, int32_t* phase) const;

  uint32_t m_nSystemSeconds = 0;
  CInoSection* m_pSection = nullptr;
  int32_t m_bPause = 0;
  int32_t m_bFastPlay = 0;
  int32_t m_nMorningHour = 5;
  int32_t m_nEveningHour = 20;
  int32_t m_nTransition = 3600;
  int32_t m_nMinDarkness = 0;
  int32_t m_nMaxDarkness = 150;
  int32_t m_nPhase = kPhaseDay;
  int32_t m_nSpeedPercent = 100;
  uint32_t m_nGameTime = 0;
  uint32_t m_nDisplayedTime = 0;
};

// The island's clock.
extern CGameClock g_GameClock;
