/*
 * Reads one building event from its section and tells, tick by tick, when its timer is due. Load
 * fills in the code and either the energy range or the four timer values, then calls ResetTimer.
 * PollTimer returns 0 when due: when a tick countdown runs out, or when the game day enters a new
 * period of m_Timer[1] seconds. FirstAction and NextAction read action lines "1", "2" and so on,
 * until one is missing.
 */
#include "island/core/game_event.h"

#include <cstdlib>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/typed_values.h"
#include "island/core/game_clock.h"
#include "platform/system/random.h"

namespace {
constexpr int kTickRate = 30;
}

// Years and months are whole numbers of days, so this equals t % kGameDay; for example, 2 days
// plus 3600 seconds gives 3600.
uint32_t CGameEvent::SecondsOfDay(uint32_t t) { return t % 31104000u % 2592000u % kGameDay; }

ZRESULT CGameEvent::Load(CInoSection* section) {
  m_pSection = section;
  if (section == nullptr) return ZE_FAIL;
  m_nCode = section->GetUInt("event", 0);
  if (m_nCode == kEventEnergyRange) {
    m_dEnergyMin = section->GetDouble("energy_min", 0.0);
    m_dEnergyMax = section->GetDouble("energy_max", 0.0);
  } else if (m_nCode == kEventTimer) {
    int timer[4] = {0, 0, 0, 0};
    if (const char* text = section->FindValue("timer")) TextReadInts(text, timer, 4);
    for (int i = 0; i < 4; ++i) m_Timer[i] = timer[i];
    // Leaving before ResetTimer keeps the period mode from dividing by a zero m_Timer[1].
    if (m_Timer[0] == -1 && m_Timer[1] == 0) {
      m_Timer[0] = 0;  // a period of 0 seconds: never polled as a time of day
      return ZE_FAIL;
    }
  }
  ResetTimer();
  return 0;
}

void CGameEvent::ResetTimer() {
  if (m_nCode != kEventTimer) return;
  int a = m_Timer[0], b = m_Timer[1];
  // Countdown mode is a plus a random share of |b − a|; with a = 10, b = 20 and Rand() = 32767 it
  // is 20.
  if (a >= 1)
    m_nCountdown = a + plat::Rand() * std::abs(b - a) / 32767;
  else if (a == -1)
    m_nPeriodIndex = SecondsOfDay(g_GameClock.GetGameTime()) / static_cast<uint32_t>(b);
  m_nTickCounter = 0;
}

int CGameEvent::PollTimer() {
  if (m_nCode == kEventTimer && m_Timer[0] >= 1) {
    // The countdown drops once every 31 calls and then stays at 0 until ResetTimer.
    if (++m_nTickCounter > kTickRate) {
      m_nTickCounter = 0;
      if (m_nCountdown != 0) --m_nCountdown;
    }
    return m_nCountdown;
  }
  if (m_nCode == kEventTimer && m_Timer[0] == -1) {
    uint32_t p = SecondsOfDay(g_GameClock.GetGameTime()) / static_cast<uint32_t>(m_Timer[1]);
    // Period 0 of each day never fires; any other period fires once, on the call that first sees
    // it.
    if (p == 0) {
      m_nPeriodIndex = 0;
      return 1;
    }
    if (p == m_nPeriodIndex) return 1;
    m_nPeriodIndex = p;
    return 0;
  }
  return m_nCountdown;
}

bool CGameEvent::FirstAction(int (&out)[8]) {
  m_nActionLine = 1;
  return ReadActionLine(out, 1);
}

bool CGameEvent::NextAction(int (&out)[8]) { return ReadActionLine(out, ++m_nActionLine); }

bool CGameEvent::ReadActionLine(int (&out)[8], int n) const {
  return m_pSection != nullptr && m_pSection->GetEightInts(std::to_string(n).c_str(), out);
}
