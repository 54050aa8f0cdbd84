// CIslandAi: the island behaviour. Every 61 world ticks it tells everyone
// the day phase; it gives a person who has to leave an exit cell on the
// island's edge, deletes the person who reached it, and brings as many new
// inhabitants into buildings with free places as persons left.
//
// Registrations (the buildings' answers with their free places) are kept
// one per building and dropped when the building leaves the world.
#pragma once

#include <vector>

#include "island/core/behaviour.h"
#include "island/core/island_world.h"

class CIslandAi : public CBehaviour, public CWorldAgent {
 public:
  CIslandAi() = default;

  void Update() override;
  int HandleEvent(CGameMessage* message) override;
  void ForgetObject(const void* object) override;
  // Removes the key DeadPeopleCount (the waiting people are not kept);
  // 0xC8660001 without section.
  ZRESULT SaveState(CInoSection* section) override;
  ZRESULT LoadState(CInoSection* section) override;

  struct Registration {
    CMapItem* building = nullptr;
    ZCell entry;
    int places = 0;
  };
  const std::vector<Registration>& GetRegistrations() const { return m_Registrations; }

  int m_nWaiting = 0;

 private:
  std::vector<Registration> m_Registrations;
};
