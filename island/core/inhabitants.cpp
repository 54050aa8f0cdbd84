/*
 * Gives a building its residents and work places. Load reads the capacity, the start count, the
 * timer ranges and the numbered work sections. HandleEvent answers day phases, searches and
 * requests with messages. Update counts down timers that send a person out or switch the night
 * lights, and times a worker's stay. Take accepts a walking person as the building's person out,
 * and SendOut clones the world's person prototype at the entry cell. Nothing runs unless the
 * building is working. AddPeople, LoadState and Take never raise m_nHumanCount above m_nMaxHumans.
 */
#include "island/core/inhabitants.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "framework/core/ino_file.h"
#include "island/core/building.h"
#include "island/core/game_message.h"
#include "island/core/human.h"
#include "island/core/island_world.h"
#include "platform/kit/blit.h"
#include "platform/system/random.h"

namespace {
// Returned by SaveState when it gets no section.
constexpr ZRESULT kInhabitantsFail = static_cast<ZRESULT>(0xC8660001u);

// What the inhabitants read and set on their building.
bool HasNightLights(const CBuilding* b) { return b->HasNightLights() != 0; }
bool LightsOn(const CBuilding* b) { return b->AreNightLightsOn() != 0; }
int& WorkerInside(CBuilding* b) { return b->m_bWorkerInside; }

double Draw01() { return static_cast<double>(plat::Rand()) / plat::kRandMax; }

// Every message posted here carries param 0, and nothing is posted without a current world.
void Post(int type, ZCell point, int radius, CMapItem* sender, CMapItem* receiver) {
  if (CIslandWorld* world = CIslandWorld::Current())
    world->PostMessage(new CGameMessage(type, 0, point, radius, sender, receiver));
}
}  // namespace

// Yields null when the allocation fails or Load does not return 1.
CBehaviour* CreateInhabitants(CBuilding* owner, CInoSection* section) {
  auto* inhabitants = new (std::nothrow) CInhabitants(owner);
  if (inhabitants != nullptr && inhabitants->Load(section) != 1) {
    delete inhabitants;
    return nullptr;
  }
  return inhabitants;
}

CInhabitants::CInhabitants(CBuilding* building) : CBehaviour(building), m_pBuilding(building) {}

// Only the first two of the four in/out values are kept. All four night values are kept;
// m_Night[0] and [1] bound the light delay, and m_Night[2] is the energy threshold.
int CInhabitants::Load(CInoSection* s) {
  if (CBehaviour::Load(s) != 1) return 0;
  m_nMaxHumans = s->GetInt("human_max_count", 0);
  m_nHumanCount = m_nHousingCount = s->GetInt("human_start_count", 0);
  int v[4];
  if (s->GetFourInts("human_in_out_rand", v)) {
    m_InOut[0] = v[0];
    m_InOut[1] = v[1];
  }
  if (s->GetFourInts("night_mode_on_off_rand", v)) std::copy(v, v + 4, m_Night);
  m_WorkPlaces.clear();
  const int count = s->GetStoredCount("work_count");
  CInoFile* store = s->GetStore();
  // Keys 1_work through N_work name sections in the store, and a section that is not found is
  // skipped. Event 0 marks a place at the entry cell, so its point is not read.
  for (int i = 1; i <= count && store != nullptr; ++i) {
    char key[24];
    std::snprintf(key, sizeof key, "%d_work", i);
    const CInoSection* ws = store->FindSection(s->FindValue(key) ? s->FindValue(key) : "");
    if (ws == nullptr) continue;
    WorkPlace place;
    place.event = ws->GetUInt("work_event", 0);
    place.price = ws->GetInt("work_price", 0);
    if (place.event != 0) ws->GetPoint("enter_pnt", place.point);
    m_WorkPlaces.push_back(place);
  }
  return 1;
}

// An event place converts its point to a cell; a place with event 0 is the entry cell.
ZCell CInhabitants::WorkCell(const WorkPlace& place) const {
  if (place.event == 0) return m_pBuilding->m_EntryCell;
  return m_pBuilding->GetCellFromPoint(place.point.x, place.point.y);
}

int CInhabitants::IsWorkPoint(int column, int row) const {
  for (const WorkPlace& p : m_WorkPlaces)
    if (WorkCell(p) == ZCell{column, row}) return 1;
  return 0;
}

// Returns the people that did not fit. With max 5, count 3 and n 4, room is 2, so count becomes 5
// and 2 is returned. A full building returns n unchanged.
int CInhabitants::AddPeople(int n) {
  if (m_nHumanCount >= m_nMaxHumans) return n;
  // Compared before adding: a count in the billions must not wrap.
  const int room = m_nMaxHumans - m_nHumanCount;
  if (n <= room) {
    m_nHumanCount += n;
    return 0;
  }
  m_nHumanCount = m_nMaxHumans;
  return n - room;
}

// The person currently out is left out of the count, which never goes below 0. The key is deleted
// first so that one value remains.
ZRESULT CInhabitants::SaveState(CInoSection* s) {
  if (s == nullptr) return kInhabitantsFail;
  int count = m_nHumanCount;
  if (m_pBuilding->GetPersonOut() != nullptr) count = std::max(0, count - 1);
  s->DeleteKey("CurHumanCount");
  s->SetInt("CurHumanCount", count);
  return 0;
}

// Unlike SaveState, a missing section is not a failure. A saved 9 with 5 places loads as 5 and is
// reported, and a negative maximum clamps to 0.
ZRESULT CInhabitants::LoadState(CInoSection* s) {
  if (s == nullptr) return 0;
  // A saved count is held to what the building can hold.
  const int saved = s->GetInt("CurHumanCount", 0);
  m_nHumanCount = std::clamp(saved, 0, std::max(0, m_nMaxHumans));
  if (m_nHumanCount != saved)
    std::fprintf(stderr, "zephyrholms: a building saved %d people for %d places; it holds %d\n", saved,
                 m_nMaxHumans, m_nHumanCount);
  return 0;
}

bool CInhabitants::HasTimer(int type) const {
  return std::any_of(m_Timers.begin(), m_Timers.end(), [type](const Timer& t) { return t.type == type; });
}

// At most one send-out is pending, and only while someone is inside. With a range of 10..30 and a
// draw of 0.25, the delay is 15 updates.
void CInhabitants::ScheduleSendOut() {
  if (m_nHumanCount < 1 || HasTimer(kTimerSendOut)) return;
  m_Timers.push_back(Timer{kTimerSendOut, m_InOut[0] + static_cast<int>(Draw01() * (m_InOut[1] - m_InOut[0]))});
}

// Nothing is scheduled if the lights are already in the wanted state or the same timer is pending.
void CInhabitants::ScheduleNightLight(bool on) {
  if (!HasNightLights(m_pBuilding)) return;
  const int type = on ? kTimerLightsOn : kTimerLightsOff;
  if (LightsOn(m_pBuilding) == on || HasTimer(type)) return;
  m_Timers.push_back(Timer{type, m_Night[0] + static_cast<int>(Draw01() * (m_Night[1] - m_Night[0]))});
}

int CInhabitants::SendOut() {
  CIslandWorld* world = CIslandWorld::Current();
  const auto* prototype = world ? dynamic_cast<const CHuman*>(world->GetPersonPrototype()) : nullptr;
  const ZCell entry = m_pBuilding->m_EntryCell;
  // One person out at a time: a second would leave the first parked for good.
  if (prototype == nullptr || m_nHumanCount < 1 || m_pBuilding->GetPersonOut() != nullptr ||
      !world->IsCellFreeFor(entry.column, entry.row, nullptr))
    return 0;
  auto* person = new (std::nothrow) CHuman;
  if (person == nullptr) return 0;
  if (person->CloneFrom(*prototype, entry.column, entry.row) != 0 || !person->SetCell(entry.column, entry.row, true)) {
    delete person;
    return 0;
  }
  person->m_bLive = 0;  // the building's lines release it
  world->AddHuman(person);
  // The announcement lets the new person's behaviour act at once.
  world->PostMessage(new CGameMessage(kMsgNewParticipant, 0, nullptr, person));
  --m_nHumanCount;
  m_pBuilding->SetPersonOut(person);
  m_pBuilding->QueueEvent(kEventPersonSentOut);
  return 1;
}

void CInhabitants::Update() {
  TickCountdown();
  if (m_pBuilding->CurItemState != kStateWorking) return;
  CIslandWorld* world = CIslandWorld::Current();
  // A timer reaching zero is handled once. i advances only when nothing was erased, so no timer is
  // skipped.
  for (size_t i = 0; i < m_Timers.size();) {
    Timer& t = m_Timers[i];
    if (t.countdown > 0) {
      --t.countdown;
      ++i;
      continue;
    }
    bool remove = true;
    switch (t.type) {
      case kTimerSendOut:
        if (m_pBuilding->m_dEnergy >= 50.0 && !WorkerInside(m_pBuilding) && world != nullptr &&
            world->GetRemainingWork() > 0)
          remove = SendOut() == 1;
        break;
      case kTimerLightsOn:
        // A lights-on timer is dropped even when the energy is too low to switch them.
        if (m_pBuilding->m_dEnergy >= m_Night[2]) m_pBuilding->SetNightLight(1);
        break;
      case kTimerLightsOff:
        m_pBuilding->SetNightLight(0);
        break;
      default:
        remove = false;
        break;
    }
    if (remove)
      m_Timers.erase(m_Timers.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  // m_nStay is -1 when no stay is timed. It counts down while the worker is inside, and at 0 the
  // building sends the worker away. A worker gone early ends the timing.
  if (m_nStay >= 0) {
    if (!WorkerInside(m_pBuilding)) {
      m_nStay = -1;
    } else if (m_nStay > 0) {
      --m_nStay;
    } else {
      m_nStay = -1;
      m_pBuilding->QueueEvent(kEventSendPersonAway);
    }
  }
}

// A priced place is open only while work remains, and an entry-cell place only while there is
// room. With a cell given, only places on that cell are kept.
std::vector<const CInhabitants::WorkPlace*> CInhabitants::OpenPlaces(const ZCell* cell) const {
  CIslandWorld* world = CIslandWorld::Current();
  const bool workLeft = world != nullptr && world->GetRemainingWork() > 0;
  std::vector<const WorkPlace*> out;
  for (const WorkPlace& p : m_WorkPlaces) {
    if (p.price != 0 && !workLeft) continue;
    if (p.event == 0 && m_nHumanCount >= m_nMaxHumans) continue;
    if (cell != nullptr && !(WorkCell(p) == *cell)) continue;
    out.push_back(&p);
  }
  return out;
}

const CInhabitants::WorkPlace* CInhabitants::DrawPlace(const std::vector<const WorkPlace*>& places) const {
  if (places.empty()) return nullptr;
  const int k = static_cast<int>(places.size());
  // The last place also takes the draw k: with 2 places, draws 0..2 give index 1 about twice as
  // often as index 0.
  return places[static_cast<size_t>(std::min(k - 1, plat::Rand() * (k + 1) / plat::kRandMax))];
}

void CInhabitants::Refuse(CMapItem* person) { Post(kMsgRefuse, ZCell{}, 0, m_pBuilding, person); }

void CInhabitants::Take(CGameMessage* m) {
  CIslandWorld* world = CIslandWorld::Current();
  CMapItem* sender = m->m_pSender;
  // Only a sender in the world's walking people is taken; any other sender gets no answer.
  CHuman* person = world && world->GetWalkingPeople().Find(sender) >= 0 ? dynamic_cast<CHuman*>(sender) : nullptr;
  if (person == nullptr) return;
  if (WorkerInside(m_pBuilding) || m_WorkPlaces.empty() || m_pBuilding->m_dEnergy <= 49.9 ||
      m_pBuilding->GetPersonOut() != nullptr) {
    Refuse(person);
    return;
  }
  // The building's countdown is zeroed, so it is no longer ranked as busy.
  SetCountdown(0);
  const WorkPlace* place = DrawPlace(OpenPlaces(&m->m_Point));
  if (place == nullptr) {
    Refuse(person);
    return;
  }
  // An event place keeps the person as a worker for kWorkerStay updates and queues that place's
  // event. An entry-cell place makes the person a resident instead.
  if (place->event != 0) {
    m_nStay = kWorkerStay;
    person->m_bActive = 0;
    m_pBuilding->SetPersonOut(person);
    m_pBuilding->QueueEvent(static_cast<int>(place->event));
    WorkerInside(m_pBuilding) = 1;
    return;
  }
  if (m_nHumanCount >= m_nMaxHumans) {
    Refuse(person);
    return;
  }
  ++m_nHumanCount;
  person->m_bActive = 0;
  m_pBuilding->SetPersonOut(person);
  m_pBuilding->QueueEvent(kEventPersonIn);
}

int CInhabitants::HandleEvent(CGameMessage* m) {
  // This check comes before the null check, so a building that is not working returns 0 even for
  // null.
  if (m_pBuilding->CurItemState != kStateWorking) return 0;
  if (m == nullptr) return 10;
  // Messages whose type bits miss the event mask are ignored.
  if ((static_cast<uint32_t>(m->m_nType) & m_nEventMask) == 0) return 0;
  const double energy = m_pBuilding->m_dEnergy;
  CMapItem* asker = m->m_pSender;
  switch (m->m_nType) {
    case kMsgNewParticipant:
      Update();
      break;
    case kMsgDawn:
    case kMsgDay:
    case kMsgDusk:
      ScheduleNightLight(false);
      ScheduleSendOut();
      break;
    case kMsgNight:
      // At night the lights turn on only above the energy threshold, and otherwise they turn off;
      // the other phases always turn them off.
      ScheduleNightLight(energy > m_Night[2]);
      ScheduleSendOut();
      break;
    case kMsgPlaceNearby:
      // Nearby searches take energy above 49.9, and building searches need above 50.0 and at least
      // one work place.
      if (asker != nullptr && !WorkerInside(m_pBuilding) && energy > 49.9)
        Post(kMsgTargetCell, m_pBuilding->m_EntryCell, 0, m_pBuilding, asker);
      break;
    case kMsgFindBuilding:
      if (asker != nullptr && !WorkerInside(m_pBuilding) && energy > 50.0 && !m_WorkPlaces.empty())
        if (const WorkPlace* place = DrawPlace(OpenPlaces(nullptr)))
          Post(kMsgTargetCell, WorkCell(*place), 0, m_pBuilding, asker);
      break;
    case kMsgAskBuilding:
      Take(m);
      break;
    case kMsgAskFreePlaces:
      if (asker != nullptr && m_nHumanCount < m_nMaxHumans)
        Post(kMsgOfferPlaces, m_pBuilding->m_EntryCell, m_nMaxHumans - m_nHumanCount, m_pBuilding, asker);
      break;
    default:
      break;
  }
  return 0;
}

void CInhabitants::DrawWorkPlaces(CImageSurface* target, int originX, int originY) const {
  CIslandWorld* world = CIslandWorld::Current();
  if (target == nullptr || world == nullptr) return;
  const int w = world->GetCellWidth(), h = world->GetCellHeight();
  for (const WorkPlace& p : m_WorkPlaces) {
    const ZCell c = WorkCell(p);
    // One cell per place: with 16-pixel cells and origin 0, cell (2,1) fills 32,16 to 48,32.
    plat::Rect r{originX + c.column * w, originY + c.row * h, originX + (c.column + 1) * w, originY + (c.row + 1) * h};
    plat::FillRect(*target, &r, 0xFFFF);
  }
}
