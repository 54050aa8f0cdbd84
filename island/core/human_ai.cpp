/*
 * Drives an idle person one decision at a time. Update waits out delays and walks, frees a stuck
 * person, and finishes a pending talk, exit or building visit; otherwise Choose draws a new
 * activity. The searches only post messages. HandleEvent collects the offers into m_Replies and
 * m_Company, and a later kMsgAnswer makes TakeReply or ArrangeTalk pick from a list and clear it.
 * While m_bBusy or m_bLeaving is set, new offers and orders are ignored.
 */
#include "island/core/human_ai.h"

#include <algorithm>
#include <cmath>

#include "island/core/game_message.h"
#include "island/core/human.h"
#include "island/core/island_world.h"
#include "platform/system/random.h"

namespace {
// Uniform in [0, 1]; it reaches 1 only when Rand returns kRandMax.
double Draw01() { return static_cast<double>(plat::Rand()) / plat::kRandMax; }
int PercentDraw() { return plat::Rand() * 100 / plat::kRandMax; }
// Gives 0 to 3, and 4 only when Rand returns kRandMax; Choose sends 4 to its default case, which
// does nothing.
int QuarterDraw() { return plat::Rand() * 4 / plat::kRandMax; }
// Squared distance, so callers can compare without a root: (2,3) to (5,7) gives 9 + 16 = 25.
int SquaredDistance(ZCell a, ZCell b) {
  int dc = a.column - b.column, dr = a.row - b.row;
  return dc * dc + dr * dr;
}
}  // namespace

CHumanAi::CHumanAi(CHuman* person) : CBehaviour(person), m_pPerson(person) {}

// Every message names this person as sender; nothing is posted without a current world.
void CHumanAi::Post(int type, int param, ZCell point, int radius, CMapItem* receiver, ZCell second) {
  if (CIslandWorld* world = CIslandWorld::Current())
    world->PostMessage(new CGameMessage(type, param, point, radius, second, m_pPerson, receiver));
}

void CHumanAi::Update() {
  TickCountdown();
  CIslandWorld* world = CIslandWorld::Current();
  if (world == nullptr || m_pPerson == nullptr) return;
  // kMsgNewParticipant and kMsgRefuse reset m_nWait so the person acts at once.
  if (m_nWait > 0) {
    --m_nWait;
    return;
  }
  if (m_pPerson->m_nWalkState != kWalkIdle) return;
  const ZCell cell = m_pPerson->map_xy;
  // The tenth update in a row on one idle cell counts as stuck: the person walks to a random cell
  // and the countdown restarts at 10.
  if (cell == m_LastCell) {
    if (--m_nStuck <= 0) {
      m_nStuck = 10;
      if (WalkToRandomCell()) ++m_nHops;
      return;
    }
  } else {
    m_LastCell = cell;
    m_nStuck = 10;
  }
  if (m_nTalkTime > 0) {
    if (cell == m_TalkCell) {
      // The partner is not there yet.
      if (world->IsCellFreeFor(m_FacingCell.column, m_FacingCell.row, nullptr)) return;
      // The talk faces the partner's side, and its length is seconds times the tick rate: 4 s
      // gives 120 ticks.
      m_pPerson->StartWork(m_FacingCell.column < cell.column ? kTalkLeftId : kTalkRightId,
                           m_nTalkTime * kIslandTickRate);
    } else {
      m_pTarget = nullptr;
    }
    m_nTalkTime = 0;
    return;
  }
  // An exit is reached only on the first or last column; a walk that ended elsewhere cancels
  // leaving, and the person chooses again.
  if (m_bLeaving) {
    if (cell.column == 0 || cell.column == kGridColumns - 1)
      Post(kMsgPersonLeft, 0, cell, 0, kIslandAi);
    else
      m_bLeaving = 0;
    return;
  }
  if (m_pTarget != nullptr) {
    // The building must still be in the world and this cell must be one of its enter points;
    // otherwise the target is dropped.
    if (world->ContainsItem(m_pTarget) && m_pTarget->IsEnterPoint(cell.column, cell.row)) {
      m_bBusy = 1;
      Post(kMsgAskBuilding, 0, cell, 0, m_pTarget);
    } else {
      m_pTarget = nullptr;
      m_bBusy = 0;
    }
    return;
  }
  Choose();
}

// h selects the activity: 0 is a random walk, 1 a building search, 2 a company search and 3 a
// rest. With work left, any other h becomes 1 with a chance of about 80%. Without work, a drawn 1
// survives only at a percent above 94; otherwise h is drawn again. Passing the hop limit forces 1
// before this step.
void CHumanAi::Choose() {
  CIslandWorld* world = CIslandWorld::Current();
  m_bBusy = 0;
  int h = QuarterDraw();
  if (m_nHops > m_pPerson->max_human_hop_count) h = 1;
  if (world->GetRemainingWork() >= 1) {
    if (h != 1 && PercentDraw() < 80) h = 1;
  } else if (h == 1 && !(PercentDraw() > 94)) {
    h = QuarterDraw();
  }
  const ZCell cell = m_pPerson->map_xy;
  switch (h) {
    case 1:
      m_Replies.clear();
      // A radius of 100000 reaches every building. The list is cleared first, so only this
      // search's offers are ranked.
      Post(kMsgFindBuilding, 4, cell, 100000, nullptr);
      m_nHops = 0;
      break;
    case 2:
      m_Company.clear();
      Post(kMsgNearby, 4, cell, 10, nullptr);
      ++m_nHops;
      break;
    case 3: {
      int shortest = m_pPerson->rand_param[0], longest = m_pPerson->rand_param[1];
      // The integers truncate whole seconds before the tick scaling. With params 2 and 6 and a
      // half-range draw, 2 + 4·0.5 = 4 s, which is 120 ticks.
      m_pPerson->StartWork(-1, shortest + (longest - shortest) * plat::Rand() / plat::kRandMax * kIslandTickRate);
      ++m_nHops;
      break;
    }
    case 0:
      if (WalkToRandomCell()) ++m_nHops;
      break;
    default:
      break;
  }
}

// Tries up to 20 cells on a 48 by 27 grid for one within max_walk_radius. If none passes, the last
// cell drawn is walked to anyway.
int CHumanAi::WalkToRandomCell() {
  const ZCell cell = m_pPerson->map_xy;
  const float radius = static_cast<float>(m_pPerson->max_walk_radius);
  int x = cell.column, y = cell.row;
  for (int i = 0; i < 20; ++i) {
    x = static_cast<int>(static_cast<float>(Draw01()) * 48.0f);
    y = static_cast<int>(static_cast<float>(Draw01()) * 27.0f);
    float dx = static_cast<float>(x - cell.column), dy = static_cast<float>(y - cell.row);
    if (std::sqrt(dx * dx + dy * dy) <= radius) break;
  }
  return m_pPerson->WalkTo(x, y);
}

// The island behaviour answers with kMsgExitCell, which HandleEvent walks to.
int CHumanAi::RequestLeave() {
  if (m_bBusy || m_bLeaving || CIslandWorld::Current() == nullptr) return 0;
  Post(kMsgTargetCell, 0, m_pPerson->map_xy, 0, kIslandAi);
  return 1;
}

void CHumanAi::ForgetObject(const void* object) {
  if (m_pTarget == object) {
    m_pTarget = nullptr;
    m_bBusy = 0;
  }
  auto gone = [object](const Offer& o) { return o.sender == object; };
  m_Replies.erase(std::remove_if(m_Replies.begin(), m_Replies.end(), gone), m_Replies.end());
  m_Company.erase(std::remove_if(m_Company.begin(), m_Company.end(), gone), m_Company.end());
}

// The search for work came back with the offers the buildings made.
void CHumanAi::TakeReply() {
  // Under load (above 6), offers were inserted in rising countdown order. If the front offer is
  // already counting down, it is taken. Otherwise the nearest offer at the front with no countdown
  // is taken, and the scan stops at the first that has one. Offers at squared distance 10000 or
  // more are never chosen.
  CIslandWorld* world = CIslandWorld::Current();
  if (m_Replies.empty()) return;
  const Offer* chosen = nullptr;
  const ZCell cell = m_pPerson->map_xy;
  if (world->GetWorkLoad() > 6) {
    if (m_Replies.front().sender->GetAiCountdown() > 0) {
      chosen = &m_Replies.front();
    } else {
      int best = 10000;
      for (const Offer& o : m_Replies) {
        if (o.sender->GetAiCountdown() > 0) break;
        int d = SquaredDistance(o.point, cell);
        if (d < best) {
          best = d;
          chosen = &o;
        }
      }
    }
  } else {
    int count = static_cast<int>(m_Replies.size());
    // Uniform pick with one extra outcome: with 3 offers, n runs over 0..3, and 3 picks nothing.
    int n = std::min(count, plat::Rand() * (count + 1) / plat::kRandMax);
    if (n < count) chosen = &m_Replies[static_cast<size_t>(n)];
  }
  m_bBusy = 0;
  if (chosen != nullptr && world->ContainsItem(chosen->sender) && m_pPerson->WalkTo(chosen->point.column, chosen->point.row)) {
    m_pTarget = chosen->sender;
    // The seconds of this walk are added to the building's countdown, which pushes later offers
    // from it back under load.
    m_pTarget->SetAiCountdown(m_pTarget->GetAiCountdown() + m_pPerson->GetPathTicks() / kIslandTickRate);
    m_bBusy = 1;
  }
  m_Replies.clear();
}

// The search for company came back: meet the nearest person two columns to
// the left, or else two to the right.
void CHumanAi::ArrangeTalk() {
  CIslandWorld* world = CIslandWorld::Current();
  if (m_Company.empty()) return;
  int shortest = m_pPerson->talk_rand_param[0], longest = m_pPerson->talk_rand_param[1];
  // The talk length in seconds is drawn between the two talk params.
  int t = shortest + static_cast<int>(Draw01() * (longest - shortest));
  const ZCell cell = m_pPerson->map_xy;
  const Offer* nearest = nullptr;
  double best = 10000.0;
  for (const Offer& o : m_Company) {
    double d = std::sqrt(static_cast<double>(SquaredDistance(o.point, cell)));
    if (d < best) {
      best = d;
      nearest = &o;
    }
  }
  if (nearest != nullptr) {
    CMapItem* partner = nearest->sender;
    for (int side : {-2, 2}) {
      ZCell meet{cell.column + side, cell.row};
      // The meeting cell is two columns to the left, or else two to the right, and must be free
      // for the partner. If neither is free, no talk is arranged.
      if (!world->IsCellFreeFor(meet.column, meet.row, partner)) continue;
      // Both get an order: the partner walks to the meeting cell facing this person, and this
      // person stays facing the meeting cell.
      Post(kMsgTalkOrder, 0, meet, t, partner, cell);
      Post(kMsgTalkOrder, 0, cell, t, m_pPerson, meet);
      break;
    }
  }
  m_Company.clear();
}

int CHumanAi::HandleEvent(CGameMessage* m) {
  // A null message returns 10; every other path returns 0.
  if (m == nullptr) return 10;
  CIslandWorld* world = CIslandWorld::Current();
  if (world == nullptr || m_pPerson == nullptr) return 0;
  const bool blocked = m_bBusy || m_bLeaving;
  switch (m->m_nType) {
    case kMsgNewParticipant:
      m_nWait = 0;
      Update();
      break;
    case kMsgRefuse:
      m_bBusy = 0;
      m_pTarget = nullptr;
      m_nWait = 0;
      m_nHops = 0;
      Update();
      break;
    case kMsgAnswer:
      if (m->m_nParam == kMsgPlaceNearby || m->m_nParam == kMsgFindBuilding)
        TakeReply();
      else if (m->m_nParam == kMsgNearby)
        ArrangeTalk();
      break;
    // Offers from the island behaviour are ignored. Under load, each offer is inserted before the
    // first one whose countdown is at least its own.
    case kMsgTargetCell: {
      if (blocked || m->m_pSender == nullptr || m->m_pSender == kIslandAi) break;
      Offer offer{m->m_Point, m->m_pSender};
      auto at = m_Replies.end();
      if (world->GetWorkLoad() > 6) {
        int mine = offer.sender->GetAiCountdown();
        at = std::find_if(m_Replies.begin(), m_Replies.end(),
                          [mine](const Offer& o) { return o.sender->GetAiCountdown() >= mine; });
      }
      m_Replies.insert(at, offer);
      break;
    }
    case kMsgExitCell:
      if (blocked) break;
      // If the walk cannot start, both flags clear and the person chooses again.
      if (m_pPerson->WalkTo(m->m_Point.column, m->m_Point.row)) {
        m_bLeaving = 1;
      } else {
        m_bLeaving = 0;
        m_bBusy = 0;
      }
      break;
    case kMsgNearby:
      // The person answers any nearby search except its own.
      if (blocked || m->m_pSender == m_pPerson || m->m_pSender == nullptr || m->m_pSender == kIslandAi) break;
      Post(kMsgReply, 0, m_pPerson->map_xy, 0, m->m_pSender);
      break;
    case kMsgTalkOrder:
      if (blocked) break;
      // The order is accepted if the person is already on the cell or a walk there starts;
      // m_nRadius carries the talk seconds.
      if (m_pPerson->map_xy == m->m_Point || m_pPerson->WalkTo(m->m_Point.column, m->m_Point.row)) {
        m_nTalkTime = m->m_nRadius;
        m_TalkCell = m->m_Point;
        m_FacingCell = m->m_Point2;
        m_bBusy = 1;
      }
      break;
    case kMsgReply:
      if (blocked || m->m_pSender == nullptr || m->m_pSender == kIslandAi) break;
      m_Company.push_back(Offer{m->m_Point, m->m_pSender});
      break;
    default:
      break;
  }
  return 0;
}
