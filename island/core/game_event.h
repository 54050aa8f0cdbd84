// CGameEvent: one event of a building, read from a section of its
// description: the event code (key "event"), a condition (an energy range for
// 201, a timer for 203) and the numbered action lines "1".."n" of eight ints
// that the building runs when the event fires.
#pragma once

#include <cstdint>

#include "platform/system/types.h"

class CInoSection;

enum : uint32_t { kEventEnergyRange = 201, kEventTimer = 203 };

class CGameEvent {
 public:
  CGameEvent() = default;
  virtual ~CGameEvent() = default;

  ZRESULT Load(CInoSection* section);
  uint32_t GetType() const { return m_nCode; }
  void ResetTimer();
  // Called once per tick; 0 means due.
  int PollTimer();
  const int (&GetTimerRecord() const)[4] { return m_Timer; }
  int IsEnergyInRange(double energy) const { return energy >= m_dEnergyMin && energy <= m_dEnergyMax ? 1 : 0; }
  bool FirstAction(int (&out)[8]);
  bool NextAction(int (&out)[8]);
  bool ReadActionLine(int (&out)[8], int n) const;

  int GetCountdown() const { return m_nCountdown; }

  // The seconds of the game day of a game time.
  static uint32_t SecondsOfDay(uint32_t gameSeconds);

 private:
  CInoSection* m_pSection = nullptr;
  uint32_t m_nCode = 0;
  int m_Timer[4] = {0, 0, 0, 0};
  int m_nCountdown = 0;
  double m_dEnergyMin = 0.0;
  double m_dEnergyMax = 0.0;
  int m_nActionLine = 1;
  int m_nTickCounter = 0;
  uint32_t m_nPeriodIndex = 0;
};
