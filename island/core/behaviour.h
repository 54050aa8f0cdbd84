// CBehaviour: the decision-making part attached to a map item (a building's
// inhabitants, a person's AI) or to the world (the island behaviour, the
// boss). The base answers game messages with nothing, counts people,
// capacity and housing, keeps the event mask of its description section and
// a countdown the people's AI reads as "how busy is this building".
//
// Ownership: an item owns its behaviour (CMapItem::SetBehaviour); the world
// owns the island behaviour and the boss. Everything runs on the game thread
// under the application lock.
#pragma once

#include <cstdint>

#include "platform/system/types.h"

class CMapItem;
class CGameMessage;
class CInoSection;

class CBehaviour {
 public:
  explicit CBehaviour(CMapItem* owner = nullptr) : m_pOwner(owner) {}
  virtual ~CBehaviour() = default;
  CBehaviour(const CBehaviour&) = delete;
  CBehaviour& operator=(const CBehaviour&) = delete;

  virtual void Update() { TickCountdown(); }
  // 10 without a message, else 0 (not taken).
  virtual int HandleEvent(CGameMessage* message) { return message == nullptr ? 10 : 0; }
  // 0 without a section; else the event mask is the OR of the hexadecimal
  // "%d_event" values for 1..event_count, the section is kept; 1.
  virtual int Load(CInoSection* section);
  // The answers of AddPeople and RemovePeople are the numbers not taken and
  // not removed.
  virtual int AddPeople(int n) { return n; }
  virtual int RemovePeople(int n);
  virtual int GetPeopleCount() const { return m_nHumanCount; }
  virtual int GetCapacity() const { return m_nMaxHumans; }
  virtual int GetHousing() const { return m_nHousingCount; }
  virtual ZRESULT SaveState(CInoSection*) { return 0; }
  virtual ZRESULT LoadState(CInoSection*) { return 0; }
  virtual int GetCountdown() const { return m_nCountdown; }
  virtual void SetCountdown(int n) { m_nCountdown = n; }
  // 1 when people work at that cell.
  virtual int IsWorkPoint(int /*column*/, int /*row*/) const { return 0; }
  // An object is leaving the world: drop every pointer to it.
  virtual void ForgetObject(const void*) {}

  void TickCountdown() {
    if (m_nCountdown > 0) --m_nCountdown;
  }
  CMapItem* GetOwner() const { return m_pOwner; }
  uint32_t GetEventMask() const { return m_nEventMask; }
  CInoSection* GetSection() const { return m_pSection; }

 protected:
  CMapItem* m_pOwner = nullptr;
  int m_nMaxHumans = 0;
  int m_nHumanCount = 0;
  int m_nHousingCount = 0;
  uint32_t m_nEventMask = 0;
  CInoSection* m_pSection = nullptr;
  int m_nCountdown = 0;
};
