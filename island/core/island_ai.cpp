/*
 * Update broadcasts the clock's current phase to everyone. HandleEvent answers an exit request
 * with a random edge cell and removes the person who reached it. It then counts that person as
 * waiting and asks every building for free places. Answering buildings are registered, and on
 * kMsgAnswer the waiting count is handed to them in order.
 */
#include "island/core/island_ai.h"

#include <algorithm>

#include "framework/core/ino_file.h"
#include "island/core/game_clock.h"
#include "platform/system/random.h"

namespace {
constexpr ZRESULT kAiFail = static_cast<ZRESULT>(0xC8660001u);

// The island behaviour is the sender, and no receiver is named.
void Broadcast(int type, int param, int radius) {
  if (CIslandWorld* world = CIslandWorld::Current())
    world->PostMessage(new CGameMessage(type, param, ZCell{0, 0}, radius, kIslandAi, nullptr));
}
}  // namespace

void CIslandAi::Update() {
  TickCountdown();
  switch (g_GameClock.GetPhase()) {
    case kPhaseDawn:
      Broadcast(kMsgDawn, 0, 10000);
      break;
    case kPhaseDay:
      Broadcast(kMsgDay, 0, 10000);
      break;
    case kPhaseDusk:
      Broadcast(kMsgDusk, 0, 10000);
      break;
    default:
      // Any phase other than dawn, day or dusk is night, which has the wider radius.
      Broadcast(kMsgNight, 0, 100000);
      break;
  }
}

int CIslandAi::HandleEvent(CGameMessage* m) {
  if (m == nullptr) return 10;
  CIslandWorld* world = CIslandWorld::Current();
  // The island behaviour's own messages count as having no sender.
  CMapItem* sender = m->m_pSender == kIslandAi ? nullptr : m->m_pSender;
  switch (m->m_nType) {
    case kMsgNewParticipant:
      Update();
      break;
    case kMsgAnswer:
      if (m->m_nParam != kMsgAskFreePlaces) break;
      // AddPeople returns what did not fit. With 3 waiting and 1 place in the first building, the
      // next building is offered 2, and the loop stops at 0.
      for (size_t i = 0; i < m_Registrations.size() && m_nWaiting >= 1; ++i)
        m_nWaiting = m_Registrations[i].building->AddPeople(m_nWaiting);
      break;
    case kMsgOfferPlaces: {
      if (sender == nullptr) break;
      auto same = std::find_if(m_Registrations.begin(), m_Registrations.end(),
                               [sender](const Registration& r) { return r.building == sender; });
      Registration r{sender, m->m_Point, m->m_nRadius};
      // A repeated offer replaces the earlier one, keeping one registration per building.
      if (same == m_Registrations.end())
        m_Registrations.push_back(r);
      else
        *same = r;
      break;
    }
    case kMsgTargetCell: {
      if (sender == nullptr || world == nullptr) break;
      // The left edge is chosen when Rand is below 16383, and the right edge otherwise; the row
      // runs from 0 to 26.
      int x = plat::Rand() < 16383 ? 0 : kGridColumns - 1;
      int y = static_cast<int>(static_cast<double>(plat::Rand()) / plat::kRandMax * 26.0);
      world->PostMessage(new CGameMessage(kMsgExitCell, 0, ZCell{x, y}, 0, kIslandAi, sender));
      break;
    }
    case kMsgPersonLeft:
      // Only a person still among the walking people is removed and counted.
      if (sender == nullptr || world == nullptr || world->GetWalkingPeople().Find(sender) < 0) break;
      sender->m_bLive = 0;
      world->RemoveHuman(sender);
      ++m_nWaiting;
      Broadcast(kMsgAskFreePlaces, 4, 10000);
      break;
    default:
      break;
  }
  return 0;
}

void CIslandAi::ForgetObject(const void* object) {
  m_Registrations.erase(std::remove_if(m_Registrations.begin(), m_Registrations.end(),
                                       [object](const Registration& r) { return r.building == object; }),
                        m_Registrations.end());
}

ZRESULT CIslandAi::SaveState(CInoSection* section) {
  if (section == nullptr) return kAiFail;
  section->DeleteKey("DeadPeopleCount");
  return 0;
}

// Nothing is read; only a missing section fails.
ZRESULT CIslandAi::LoadState(CInoSection* section) { return section == nullptr ? kAiFail : 0; }
