/*
 * Implements a map item that is a building or a piece of terrain, built from a type section of the
 * buildings or terrain store. LoadType reads the fixed description. SetPlaceState shows the
 * preview state. LoadOrientation adds the states, events, scripts, water, night lights and people
 * component of one orientation, and a repeated call drops what the earlier call added. Game codes
 * go through QueueEvent into m_Queue, and ProcessEvents matches them to CGameEvent objects in
 * m_Pending. Tick advances the states, the active scripts in m_Active, the cross-fade and the
 * people component, and Save and Load write and restore the orientation, energy and running
 * scripts.
 */
#include "island/core/building.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/gfx/text_draw.h"
#include "island/core/anim_script.h"
#include "island/core/building_water.h"
#include "island/core/game_clock.h"
#include "island/core/game_event.h"
#include "island/core/game_message.h"
#include "suite/game_services.h"
#include "island/core/inhabitants.h"
#include "island/core/island_world.h"
#include "island/core/item_state.h"
#include "island/core/mailbox.h"
#include "island/core/world_people.h"
#include "platform/system/random.h"

namespace {

// Shared by every building and set through SetScoreFont; while it is null, Draw uses the default
// text drawing for floating amounts.
const CBitmapFont* g_pScoreFont = nullptr;

// Builds keys of the form "<orientation>_<suffix>", so orientation 2 with "place_state" gives
// "2_place_state".
std::string OrientationKey(int orientation, const char* suffix) {
  return std::to_string(orientation) + "_" + suffix;
}

// Rounds to a multiple of step only when the remainder exceeds 4, not half the step: with step 16,
// 37 gives 48 and 36 gives 32; a negative v has a remainder of 0 or less, so it rounds toward
// zero.
int Snap(int v, int step) {
  const int q = v / step, r = v % step;
  return r > 4 ? (q + 1) * step : q * step;
}

// The flags a night light's state loses when the lights go off.
constexpr uint32_t kShownAndSound = CItemState::kShown | CItemState::kSoundOn;

}  // namespace

void CBuilding::SetScoreFont(const CBitmapFont* font) { g_pScoreFont = font; }

// The kind a building starts with; LoadType changes it for the terrain types.
CBuilding::CBuilding() { m_nKind = kItemBuilding; }

// States and events go first, then the owned scripts; m_Active only points into m_Scripts, so it
// is emptied, not deleted.
CBuilding::~CBuilding() {
  DeleteStatesAndEvents();
  DeleteAndRemoveAll(m_Scripts);
  m_Active.RemoveAll();
  DeleteAndRemoveAll(m_Resources);
  m_pWater.reset();
  CIslandWorld* world = CIslandWorld::Current();
  if (world != nullptr) {
    // Only a building the world placed holds cells: a preview that was
    // dropped, or one that never got a spot, must not free the cells (and
    // reset the removed ground) under its rectangle.
    if (m_bLive && m_bPlaced) world->ClearItemCells(this);
    // The held person is unlinked before the world removes it, so the building no longer refers to
    // it during the removal.
    if (m_pPersonOut != nullptr) {
      CMapItem* person = m_pPersonOut;
      m_pPersonOut = nullptr;
      world->RemoveHuman(person);
    }
  }
}

// --- Description -----------------------------------------------------------------------

ZRESULT CBuilding::LoadType(CInoSection* s) {
  // The type picks both the store and the kind: 100000 uses the buildings store, 100002 and 100003
  // use the terrain store with two terrain kinds, and any other type fails with a null store,
  // after which NamedSection always returns null.
  if (CMapItem::LoadType(s) != 0) return ZE_FAIL;
  m_nType = s->GetUInt("type", 0);
  switch (m_nType) {
    case 100000:
      m_nKind = kItemBuilding;
      m_pStore = &BuildingsStore();
      break;
    case 100002:
    case 100003:
      m_nKind = m_nType == 100002 ? kItemTerrain : kItemTerrain2;
      m_pStore = &TerrainStore();
      break;
    default:
      m_pStore = nullptr;
      return ZE_FAIL;
  }
  // Every description value falls back to 0 when its key is absent.
  m_dCost = s->GetDouble("cost", 0.0);
  m_dEnergy = s->GetDouble("energy", 0.0);
  pollution = s->GetInt("pollution", 0);
  economy = s->GetInt("economy", 0);
  happiness = s->GetInt("happiness", 0);
  s->GetIntArray("max_repair_pollution", max_repair_pollution);
  s->GetIntArray("min_repair_economy", min_repair_economy);
  s->GetIntArray("min_repair_happiness", min_repair_happiness);
  income_action_rate = s->GetDouble("income_action_rate", 0.0);
  income_reaction_radius = s->GetInt("income_reaction_radius", 0);
  s->GetFourInts("on_build_param", on_build_param);
  min_rate_to_build = s->GetInt("min_rate_to_build", 0);
  all_jobs_income = s->GetInt("all_jobs_income", 0);
  m_nJobsCount = s->GetInt("jobs_count", 0);
  plat::Rect r;
  // The ground rectangle is replaced only when the key exists; otherwise the earlier m_Rect stays.
  if (s->GetRect("ground_rect", r)) m_Rect = ZItemRect{r.left, r.top, r.right, r.bottom};
  // Used when sel_color is missing; AddState copies this colour into each state it adds.
  ZColorRef color = ZRGB(100, 100, 200);
  s->GetColor("sel_color", color);
  m_SelColor = color;
  s->GetIntArray("fixed_repair_step", fixed_repair_step);
  interaction_level = s->GetUInt("interaction_level", 0);
  // The resource list is rebuilt on each call from the keys "1_res_type", "1_res_build" and so on,
  // up to res_count; the id is only looked up while a world exists.
  DeleteAndRemoveAll(m_Resources);
  CIslandWorld* world = CIslandWorld::Current();
  const int count = s->GetStoredCount("res_count");
  for (int i = 1; i <= count; ++i) {
    auto* entry = new ZItemResource;
    const std::string n = std::to_string(i);
    if (const char* name = s->FindValue((n + "_res_type").c_str())) {
      // strncpy leaves no terminator when the name is kMaxName characters or longer, so the next
      // line ends it and the array must hold kMaxName + 1 characters.
      std::strncpy(entry->name, name, ZItemResource::kMaxName);  // longer names are cut
      entry->name[ZItemResource::kMaxName] = 0;
    }
    if (world != nullptr) world->GetResources().FindByName(entry->name, &entry->id);
    entry->build = s->GetUInt((n + "_res_build").c_str(), 0);
    entry->life = s->GetUInt((n + "_res_life").c_str(), 0);
    entry->return_rate = s->GetDouble((n + "_res_return").c_str(), 0.0);
    m_Resources.Add(entry);
  }
  return 0;
}

// Two steps: the key in the type section gives a section name, which is then looked up in the
// store; the result is null when either step finds nothing.
CInoSection* CBuilding::NamedSection(const char* key) const {
  if (m_pTypeSection == nullptr || m_pStore == nullptr) return nullptr;
  const char* name = m_pTypeSection->FindValue(key);
  return name ? m_pStore->FindSection(name) : nullptr;
}

CInoSection* CBuilding::OrientationSection(int orientation, const char* suffix) const {
  return NamedSection(OrientationKey(orientation, suffix).c_str());
}

// Gives 0 with out filled, or ZE_FAIL when the type section or the four values are missing.
ZRESULT CBuilding::GetRotateTypes(int (&out)[4]) const {
  return m_pTypeSection != nullptr && m_pTypeSection->GetFourInts("rotate_types", out) ? 0 : ZE_FAIL;
}

namespace {
// A new state, event or script from its section; null when there is none
// or it does not load.
template <class T>
T* LoadNew(CInoSection* section) {
  if (section == nullptr) return nullptr;
  auto* made = new T;
  // Load returning 0 means success; an object that fails to load is deleted here, so the caller
  // never owns it.
  if (made->Load(section) == 0) return made;
  delete made;
  return nullptr;
}
}  // namespace

ZRESULT CBuilding::AddState(CInoSection* section) {
  CItemState* state = LoadNew<CItemState>(section);
  if (state == nullptr) return ZE_FAIL;
  // Each state takes the building's selection colour; m_States then owns it.
  state->select_color = m_SelColor;
  m_States.Add(state);
  return 0;
}

ZRESULT CBuilding::AddEvent(CInoSection* section) {
  CGameEvent* event = LoadNew<CGameEvent>(section);
  if (event == nullptr) return ZE_FAIL;
  m_Events.Add(event);
  // Timer events go straight into m_Pending without any trigger code, and ProcessEvents never
  // removes a timer from that list, so they run on every pass.
  if (event->GetType() == kEventTimer) m_Pending.Add(event);
  return 0;
}

ZRESULT CBuilding::AddAnim(CInoSection* section) {
  CAnimScript* script = LoadNew<CAnimScript>(section);
  if (script == nullptr) return ZE_FAIL;
  m_Scripts.Add(script);
  return 0;
}

// A list section: a count and the keys "1".."count", each naming a section
// of the store. A name that names nothing adds nothing.
ZRESULT CBuilding::LoadList(CInoSection* list, const char* countKey, ZRESULT (CBuilding::*add)(CInoSection*)) {
  // The result is 0 even when names are missing or the add function fails; those entries are
  // simply skipped.
  if (list == nullptr) return ZE_FAIL;
  const int n = list->GetStoredCount(countKey);
  for (int i = 1; i <= n; ++i) {
    const char* name = list->FindValue(std::to_string(i).c_str());
    if (name != nullptr) (this->*add)(m_pStore->FindSection(name));
  }
  return 0;
}

ZRESULT CBuilding::LoadPhase(const char* statesSuffix, const char* eventsSuffix) {
  // Always reports success: a missing states or events list adds nothing.
  LoadList(OrientationSection(m_nOrientation, statesSuffix), "state_count", &CBuilding::AddState);
  LoadList(OrientationSection(m_nOrientation, eventsSuffix), "event_count", &CBuilding::AddEvent);
  return 0;
}

void CBuilding::DeleteStatesAndEvents() {
  // The fade and current-state pointers are cleared before the states are deleted, and m_Pending
  // is emptied before the events it points to are deleted.
  m_pFadeOut = m_pFadeIn = m_pPrevState = m_pCurState = nullptr;
  m_nSpeedOut = 0;
  DeleteAndRemoveAll(m_States);
  m_Pending.RemoveAll();
  DeleteAndRemoveAll(m_Events);
}

// Takes back what an earlier LoadOrientation added, so that loading an
// orientation again (a placement retried after a refused spot) neither
// doubles the states, events and scripts nor leaks the people component.
void CBuilding::DropOrientation() {
  // Deletes entries from the end until keep remain. Example: with one base state and five added by
  // the orientation, six states shrink back to one.
  auto truncate = [](auto& list, int keep) {
    while (list.GetSize() > keep) {
      auto* p = list[list.GetSize() - 1];
      list.RemoveAt(list.GetSize() - 1);
      delete p;
    }
  };
  m_Active.RemoveAll();
  m_Pending.RemoveAll();
  m_Queue.clear();
  m_pFadeOut = m_pFadeIn = m_pPrevState = m_pCurState = nullptr;
  m_nSpeedOut = 0;
  // The min keeps the target in range if a list shrank below its recorded base since then.
  truncate(m_States, std::min(m_nBaseStates, m_States.GetSize()));
  truncate(m_Events, std::min(m_nBaseEvents, m_Events.GetSize()));
  truncate(m_Scripts, std::min(m_nBaseScripts, m_Scripts.GetSize()));
  // Timer events that survive go back into m_Pending, matching what AddEvent does when it first
  // adds them.
  for (CGameEvent* e : m_Events)
    if (e->GetType() == kEventTimer) m_Pending.Add(e);
  m_pWater.reset();
  m_bWaterOn = 0;
  m_NightLights.clear();
  m_bHasNightLights = m_bLightsOn = 0;
  // Detaches the people component; LoadOrientation may create a new one afterward.
  SetBehaviour(nullptr);
}

// The preview starts from empty lists and marks the orientation unloaded, so the next
// LoadOrientation records the place state as part of the base and keeps it.
ZRESULT CBuilding::SetPlaceState(int n) {
  if (m_pTypeSection == nullptr || m_pStore == nullptr) return ZE_FAIL;
  DeleteStatesAndEvents();
  m_bOrientationLoaded = false;
  CInoSection* place = OrientationSection(n, "place_state");
  if (place == nullptr) return ZE_FAIL;
  plat::Rect r;
  if (m_pTypeSection->GetRect(OrientationKey(n, "ground_rect").c_str(), r))
    m_Rect = ZItemRect{r.left, r.top, r.right, r.bottom};
  if (AddState(place) != 0) return ZE_FAIL;
  // Defaults used when "<n>_place_play" is absent; only the first three values reach StartAnim.
  int play[4] = {0, 1, 0, 0};
  m_pTypeSection->GetFourInts(OrientationKey(n, "place_play").c_str(), play);
  // The lists were just emptied, so index 0 is the place state that was added.
  CItemState* state = m_States[0];
  state->LoadSprites();
  state->StartAnim(play[0], play[1], play[2]);
  return 0;
}

ZRESULT CBuilding::LoadOrientation(int n) {
  if (m_pTypeSection == nullptr || m_pStore == nullptr) return ZE_FAIL;
  // The first call records how much existed before; each later call removes what the previous call
  // added before adding again.
  if (m_bOrientationLoaded) {
    DropOrientation();
  } else {
    m_nBaseStates = m_States.GetSize();
    m_nBaseEvents = m_Events.GetSize();
    m_nBaseScripts = m_Scripts.GetSize();
  }
  m_bOrientationLoaded = true;
  m_nOrientation = n;
  LoadPhase("build_states", "build_events");
  LoadList(OrientationSection(n, "anim"), "anim_count", &CBuilding::AddAnim);
  if (CInoSection* water = OrientationSection(n, "water")) {
    m_pWater = std::make_unique<CBuildingWater>();
    // A failing water load returns here with the orientation marked loaded, so a retry still drops
    // what this call already added.
    ZRESULT r = m_pWater->Load(water, *m_pStore);
    if (r != 0) return r;
  }
  // Moves the rectangle onto the cell grid and keeps its size, because the same shift is added to
  // both edges. Example: cell width 16 and left 37 give Snap 48, so dx is 11 and right also moves
  // by 11.
  if (CIslandWorld* world = CIslandWorld::Current()) {
    const int w = world->GetCellWidth(), h = world->GetCellHeight();
    const int dx = Snap(m_Rect.left, w) - m_Rect.left, dy = Snap(m_Rect.top, h) - m_Rect.top;
    m_Rect.left += dx;
    m_Rect.right += dx;
    m_Rect.top += dy;
    m_Rect.bottom += dy;
  }
  ZPoint enter;
  // The entry cell changes only when the key exists; otherwise the previous cell is kept.
  if (m_pTypeSection->GetPoint(OrientationKey(n, "human_enter_pnt").c_str(), enter))
    m_EntryCell = GetCellFromPoint(enter.x, enter.y);
  m_NightLights.clear();
  if (CInoSection* lights = OrientationSection(n, "night_light")) {
    const int count = lights->GetStoredCount("light_count");
    for (int i = 1; i <= count; ++i) {
      NightLight light;
      // A light's first value is the id of the state it drives, and lines whose first value is 0
      // are skipped; SetNightLight uses the next three values as the animation start.
      if (lights->GetEightInts(std::to_string(i).c_str(), light.line) && light.line[0] != 0)
        m_NightLights.push_back(light);
    }
  }
  m_bHasNightLights = m_NightLights.empty() ? 0 : 1;
  interaction_level = m_pTypeSection->GetUInt("interaction_level", 0);
  SetBehaviour(nullptr);
  if (m_pTypeSection->FindValue("AI") != nullptr) {
    // A type with an AI key must produce a people component, or the whole orientation load fails
    // with no behaviour attached.
    CBehaviour* people = CreateInhabitants(this, NamedSection("AI"));
    if (people == nullptr) return ZE_FAIL;
    SetBehaviour(people);
  }
  // May be null; PostMailMessage returns 0 for a null section.
  m_pMailSection = NamedSection("mail_msg");
  // Queued only, so the placed event runs on the next ProcessEvents.
  QueueEvent(kEventPlaced);
  return 0;
}

ZRESULT CBuilding::ApplyGroundRemoval() {
  if (m_pTypeSection == nullptr) return ZE_FAIL;
  CInoSection* s = OrientationSection(m_nOrientation, "ground_remove");
  CIslandWorld* world = CIslandWorld::Current();
  if (s == nullptr || world == nullptr) return ZE_FAIL;
  const int count = s->GetStoredCount("rect_count");
  for (int i = 1; i <= count; ++i) {
    plat::Rect r;
    if (!s->GetRect(std::to_string(i).c_str(), r)) continue;
    // The stored rectangles are relative to the building's top-left corner. Example: (0,0,32,16)
    // on a building at (64,96) flags (64,96,96,112) with 2.
    world->SetCellFlags(ZItemRect{r.left + m_Rect.left, r.top + m_Rect.top, r.right + m_Rect.left,
                                  r.bottom + m_Rect.top},
                        2);
  }
  return 0;
}

int CBuilding::IsWaterLoaded() const { return m_pWater && m_pWater->IsLoaded() ? 1 : 0; }

// --- Slots --------------------------------------------------------------------------------

ZRESULT CBuilding::FastForward(int n) {
  // Each step is 30 ticks, so FastForward(2) runs Tick 60 times.
  for (int i = 0; i < n * 30; ++i) Tick();
  return 0;
}

ZRESULT CBuilding::StartRepair(double target) {
  // The target is applied when an energy event is matched: MatchEvent copies RepairEnergy into
  // m_dEnergy while the state is repair.
  RepairEnergy = target;
  CurItemState = kStateRepair;
  QueueEvent(kEventRepairStarted);
  return 0;
}

int CBuilding::StartDestroy() {
  QueueEvent(kEventDestroyRequested);
  return 1;
}

int CBuilding::OnGameMessage(CGameMessage* m) {
  // A null message gives 10. A message meant for another receiver reaches this building only when
  // the squared cell distance is within the squared radius. Example: the building at (10,10), the
  // point at (13,14) and radius 5 give 9+16=25, which is not above 25, so the message passes.
  if (m == nullptr) return 10;
  if (m->m_pReceiver != this) {
    const int dc = map_xy.column - m->m_Point.column, dr = map_xy.row - m->m_Point.row;
    // The people's searches reach 100000 cells: square in 64 bits.
    const int64_t radius = m->m_nRadius;
    if (dc * dc + dr * dr > radius * radius) return 0;
  }
  CBehaviour* people = GetBehaviour();
  return people ? people->HandleEvent(m) : 0;
}

int CBuilding::IsEnterPoint(int column, int row) const {
  // The building's own entry cell counts, and so does any work point its people component reports.
  if (column == m_EntryCell.column && row == m_EntryCell.row) return 1;
  const CBehaviour* people = GetBehaviour();
  return people && people->IsWorkPoint(column, row) ? 1 : 0;
}

void CBuilding::ForgetObject(const void* object) {
  if (object == m_pPersonOut) m_pPersonOut = nullptr;
  CMapItem::ForgetObject(object);
}

ZRESULT CBuilding::HitTest(int x, int y) {
  // A second call fails until m_bHitTested is cleared again. A water hit wins first, then only the
  // first shown state on stage 0 decides the result.
  if (m_bHitTested) return ZE_FAIL;
  m_bHitTested = 1;
  if (IsWaterLoaded() && m_pWater->IsHit(x, y)) return 0;
  for (CItemState* state : m_States)
    if ((state->flags & CItemState::kShown) && state->stage_level == 0) return state->HitTest(x, y);
  return ZE_FAIL;
}

int CBuilding::GetIncomeValue() const {
  // There is no income without jobs income or below 50 energy. Otherwise v = jobs +
  // |jobs|·economy/50, worked out in 64 bits and clamped to int. Example: jobs 100 and economy 25
  // give 150; jobs -100 give -50. A positive bonus multiplies only positive incomes, and the
  // product is cut toward zero.
  if (all_jobs_income == 0 || m_dEnergy < 50.0) return 0;
  CIslandWorld* world = CIslandWorld::Current();
  const int economyNow = world ? world->GetEconomy() : 0;
  const int64_t jobs = all_jobs_income;
  int v = static_cast<int>(std::clamp<int64_t>(jobs + (jobs < 0 ? -jobs : jobs) * economyNow / 50, INT32_MIN, INT32_MAX));
  if (all_jobs_income > 0 && world != nullptr) {
    const double bonus = world->GetIncomeBonusAt(map_xy.column, map_xy.row);
    if (bonus > 0.0) v = static_cast<int>(v * bonus);
  }
  return v;
}

// --- Saving ---------------------------------------------------------------------------------

ZRESULT CBuilding::Save(CInoSection* section) {
  // Previews are never saved. Queued events are flushed before the orientation and energy are
  // written.
  if (CurItemState == kStatePreview) return ZE_FAIL;
  if (CMapItem::Save(section) != 0) return ZE_FAIL;
  ProcessEvents(0);
  section->SetInt("CurOrient", m_nOrientation);
  section->SetDouble("RepairEnergy", RepairEnergy);
  if (CurItemState == kStateBuilding || CurItemState == kStateRepair) {
    // Running scripts are written only while building or repairing, as "1_anim", "2_anim" and so
    // on: id, start line, line count and end event, padded with zeros.
    int n = 0;
    for (const CAnimScript* script : m_Active) {
      const int line[8] = {static_cast<int>(script->GetId()), script->GetStartLine(), script->GetLineCount(),
                           script->m_nEndEvent, 0, 0, 0, 0};
      section->SetEightInts((std::to_string(++n) + "_anim").c_str(), line);
    }
    section->SetInt("anim_count", n);
  }
  if (CBehaviour* people = GetBehaviour()) people->SaveState(section);
  return 0;
}

namespace {
// StartAnim returns without effect for an id with no script, so saved scripts that no longer exist
// are skipped.
void RestartSavedScripts(CBuilding& b, const CInoSection* s) {
  const int n = s->GetStoredCount("anim_count");
  for (int i = 1; i <= n; ++i) {
    int line[8];
    if (s->GetEightInts((std::to_string(i) + "_anim").c_str(), line))
      b.StartAnim(static_cast<uint32_t>(line[0]), line[1], line[2], line[3]);
  }
}
// An energy from a saved file: finite and within what a game can reach.
double SavedEnergy(const CInoSection* s, const char* key, double def) {
  const double v = s->GetDouble(key, def);
  // NaN and infinity give the default; any other value is clamped to ±1e6.
  return std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : def;
}

// Under repair when saved: its energy, its target and its scripts again.
void RestoreRepair(CBuilding& b, const CInoSection* s, double energy) {
  b.CurItemState = kStateRepair;
  b.m_dEnergy = energy;
  b.RepairEnergy = SavedEnergy(s, "RepairEnergy", b.RepairEnergy);
  // The restored event runs instantly before the scripts restart, so the scripts start on top of
  // the restored states.
  b.RunEvent(kEventRestored, 1);
  RestartSavedScripts(b, s);
}
}  // namespace

ZRESULT CBuilding::Load(CInoSection* s) {
  CIslandWorld* world = CIslandWorld::Current();
  if (s == nullptr || world == nullptr) return ZE_FAIL;
  add_on_build_humans = s->GetInt("add_on_build_humans", 0);
  const int state = s->GetInt("CurItemState", kStateBuilding);
  const double savedEnergy = SavedEnergy(s, "energy", m_dEnergy);
  // Items with interaction level 1 are neither moved nor placed. Only the working and repair
  // states are restored; any other saved state leaves them as they are and still returns 0.
  if (interaction_level == 1) {
    // The island and the tower: the world has placed them already.
    if (state == kStateWorking) {
      CurItemState = kStateWorking;
      m_dEnergy = savedEnergy;
      RunEvent(kEventRestored, 1);
    } else if (state == kStateRepair) {
      RestoreRepair(*this, s, savedEnergy);
    }
    return 0;
  }
  ZPoint cell;
  if (!s->GetPoint("left_map_xy", cell)) return ZE_FAIL;
  // The item moves to the saved cell and keeps its loaded width and height.
  const int w = m_Rect.right - m_Rect.left, h = m_Rect.bottom - m_Rect.top;
  m_Rect.left = cell.x * world->GetCellWidth();
  m_Rect.top = cell.y * world->GetCellHeight();
  m_Rect.right = m_Rect.left + w;
  m_Rect.bottom = m_Rect.top + h;
  if (LoadOrientation(s->GetInt("CurOrient", 1)) != 0) return ZE_FAIL;
  // Placement must succeed before the people component reads its saved state.
  if (world->PlaceItem(this) != 0) return ZE_FAIL;
  if (CBehaviour* people = GetBehaviour()) people->LoadState(s);
  switch (state) {
    case kStateBuilding:
      CurItemState = kStateBuilding;
      RestartSavedScripts(*this, s);
      return 0;
    case kStateWorking:
      CurItemState = kStateWorking;
      RunEvent(kEventRestored, 1);
      // The saved energy is reached again by decay steps, which also pick
      // the states that go with it.
      for (int i = 0; i < kMaxRestoreRounds && m_dEnergy > savedEnergy; ++i) {
        ApplyEnergyDecay(nullptr);
        ProcessEvents(1);
      }
      return 0;
    case kStateRepair:
      RestoreRepair(*this, s, savedEnergy);
      return 0;
    default:
      return ZE_FAIL;
  }
}

// --- Events -----------------------------------------------------------------------------------

void CBuilding::ReleasePersonOut(bool live) {
  if (m_pPersonOut == nullptr) return;
  // The flag sets whether the person ticks and draws again; either way the building stops holding
  // it.
  m_pPersonOut->m_bLive = live ? 1 : 0;
  m_pPersonOut->m_bActive = 1;
  m_pPersonOut = nullptr;
}

void CBuilding::QueueEvent(int code) {
  // Person codes act at once and never enter the queue, and 0 is ignored. Sending a person away
  // posts a refuse message to them first, and clears m_bWorkerInside even when no person is held.
  switch (code) {
    case 0:
      return;
    case kEventReleasePerson:
      ReleasePersonOut(true);
      return;
    case kEventDeletePerson:
      if (m_pPersonOut != nullptr) {
        CMapItem* person = m_pPersonOut;
        person->m_bLive = 0;
        m_pPersonOut = nullptr;
        if (CIslandWorld* world = CIslandWorld::Current()) world->RemoveHuman(person);
      }
      return;
    case kEventSendPersonAway:
      if (m_pPersonOut != nullptr) {
        if (CIslandWorld* world = CIslandWorld::Current())
          world->PostMessage(new CGameMessage(kMsgRefuse, 0, this, m_pPersonOut));
        ReleasePersonOut(true);
      }
      m_bWorkerInside = 0;
      return;
    default:
      m_Queue.push_back(code);
  }
}

int CBuilding::RunEvent(int code, int instant) {
  // Any codes queued earlier are dropped, so only this code is processed.
  m_Queue.clear();
  QueueEvent(code);
  return ProcessEvents(instant);
}

CGameEvent* CBuilding::MatchEvent(int code) {
  // Codes below 500 are matched only when they are in the listed set. Person codes
  // (kEventPersonIn, 5001–5009) need a held person.
  const bool needsPerson = code == kEventPersonIn || (code >= 5001 && code <= 5009);
  if (code < 500 && code != kEventEnergy && code != kEventRepairStarted && !(code >= 204 && code <= 207) &&
      code != kEventPersonSentOut && code != kEventPersonIn)
    return nullptr;
  if (needsPerson && m_pPersonOut == nullptr) return nullptr;
  for (CGameEvent* e : m_Events) {
    if (static_cast<int>(e->GetType()) != code) continue;
    if (code == kEventEnergy) {
      // Meeting any energy event leaves repair for the working state, even if no event's range
      // then matches. The first event whose range holds the energy wins.
      if (CurItemState == kStateRepair) m_dEnergy = RepairEnergy;
      CurItemState = kStateWorking;
      if (!e->IsEnergyInRange(m_dEnergy)) continue;
    }
    if (needsPerson) {
      // The person is parked inside: it neither ticks nor draws.
      m_pPersonOut->m_bLive = 0;
      m_pPersonOut->m_bActive = 1;
    }
    return e;
  }
  return nullptr;
}

int CBuilding::ProcessEvents(int instant) {
  // At most two passes: codes queued by actions in the first pass get a second pass, and later
  // ones stay in m_Queue. A queued destroy returns at once without running anything and leaves the
  // queue untouched.
  for (int pass = 0; pass < 2; ++pass) {
    if (std::find(m_Queue.begin(), m_Queue.end(), static_cast<int>(kEventDestroyed)) != m_Queue.end())
      return kEventDestroyed;
    std::vector<int> codes;
    codes.swap(m_Queue);
    // The newest codes are matched first, and each event enters m_Pending only once.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
      CGameEvent* e = MatchEvent(*it);
      if (e != nullptr && m_Pending.Find(e) < 0) m_Pending.Add(e);
    }
    // Action lines may empty and rebuild the lists (1031, 1028-1030): the
    // bounds are checked at every step and a rebuild ends the walk.
    const uint32_t generation = m_nListsGeneration;
    for (int i = m_Pending.GetSize() - 1; i >= 0; --i) {
      if (i >= m_Pending.GetSize()) continue;
      CGameEvent* e = m_Pending[i];
      const ZRESULT r = RunEventActions(e, instant);
      if (generation != m_nListsGeneration) break;
      // Events whose actions fail stay pending for the next call; events that succeed are removed,
      // except timers.
      if (r == 0 && e->GetType() != kEventTimer) {
        const int at = m_Pending.Find(e);
        if (at >= 0) m_Pending.RemoveAt(at);
      }
    }
    if (m_Queue.empty()) break;
  }
  return 0;
}

void CBuilding::ApplyEnergyDecay(CResourceTable*) {
  // Does nothing unless the item is working and not cross-fading; energy at or below 0 queues the
  // destroy code instead of an energy event.
  if (CurItemState != kStateWorking || IsCrossFading()) return;
  m_dEnergy += m_dEnergyStep;
  QueueEvent(m_dEnergy <= 0.0 ? kEventDestroyed : kEventEnergy);
}

// --- States and cross-fades -------------------------------------------------------------------

CItemState* CBuilding::FindState(int stateId) const {
  for (CItemState* s : m_States)
    if (s->state_id == stateId) return s;
  return nullptr;
}

CAnimScript* CBuilding::FindActiveScript(uint32_t id) const {
  for (CAnimScript* s : m_Active)
    if (s->GetId() == id) return s;
  return nullptr;
}

int CBuilding::IsCrossFading() const {
  // A fade counts as running only with a nonzero speed and both states set.
  return m_nSpeedOut != 0 && m_pFadeOut != nullptr && m_pFadeIn != nullptr ? 1 : 0;
}

void CBuilding::ClearStage(int stage, uint32_t flags) {
  for (CItemState* s : m_States)
    if (s->stage_level == stage) s->flags &= ~flags;
}

// Shows both states and sets the out state opaque and the in state transparent. The speed is not
// set here, and FinishCrossFade only swaps the alphas while m_nSpeedOut is nonzero.
void CBuilding::SetUpCrossFade(CItemState* out, CItemState* in, int instant) {
  for (CItemState* s : {out, in}) {
    s->LoadSprites();
    s->flags = (s->flags | CItemState::kShown | CItemState::kFaded) & ~CItemState::kReportEnd;
  }
  out->alpha = 255;
  in->alpha = 0;
  m_pFadeOut = out;
  m_pFadeIn = in;
  if (instant) FinishCrossFade();
}

void CBuilding::FinishCrossFade() {
  if (IsCrossFading()) {
    m_pFadeOut->alpha = 0;
    m_pFadeIn->alpha = 255;
    m_pFadeOut->flags &= ~(CItemState::kShown | CItemState::kFaded);
    m_pFadeIn->flags &= ~CItemState::kFaded;
    // The end event is cleared before it is queued, so it fires once per fade.
    const int end = m_nCrossFadeEndEvent;
    m_nCrossFadeEndEvent = 0;
    QueueEvent(end);
  }
  m_nSpeedOut = 0;
}

void CBuilding::TickCrossFade() {
  if (m_nSpeedOut == 0) return;
  if (m_pFadeOut == nullptr || m_pFadeIn == nullptr) {
    m_nSpeedOut = 0;
    return;
  }
  // The out state drops by m_nSpeedOut and the in state rises by m_nSpeedIn. Example: a speed of
  // 64 takes the out state 255→191→127→63→0, and the fade finishes on the following tick.
  if (m_pFadeOut->alpha == 0 && m_pFadeIn->alpha == 255) {
    FinishCrossFade();
    return;
  }
  if (m_pFadeOut->alpha > 0) m_pFadeOut->alpha = std::max(0, m_pFadeOut->alpha - m_nSpeedOut);
  if (m_pFadeIn->alpha < 255) m_pFadeIn->alpha = std::min(255, m_pFadeIn->alpha + m_nSpeedIn);
}

// --- Tick and drawing --------------------------------------------------------------------------

ZRESULT CBuilding::Tick() {
  // Order per tick: water, state end events, scripts from the end, cross-fade, the people
  // component, then the floating text.
  if (!m_bLive || !m_bActive) return 0;
  if (IsWaterOn()) m_pWater->Tick();
  for (int i = 0; i < m_States.GetSize(); ++i) {
    CItemState* s = m_States[i];
    if (s->Tick() == 1) QueueEvent(s->end_event);
  }
  for (int i = m_Active.GetSize() - 1; i >= 0; --i) {
    if (i >= m_Active.GetSize()) continue;
    CAnimScript* script = m_Active[i];
    // A nonzero result means the script ended, so it leaves m_Active.
    if (RunAnimActions(script) != 0) {
      const int at = m_Active.Find(script);
      if (at >= 0) m_Active.RemoveAt(at);
    }
  }
  TickCrossFade();
  // The counter climbs 0..30 and resets on the next call, so the people component updates once
  // every 31 ticks.
  if (m_nBehaviourTicks < 30) {
    ++m_nBehaviourTicks;
  } else {
    m_nBehaviourTicks = 0;
    if (CBehaviour* people = GetBehaviour()) people->Update();
  }
  if (m_bFloatingOn && --m_nFloatingTicks <= 0) m_bFloatingOn = 0;
  return 0;
}

ZRESULT CBuilding::Draw(CImageSurface* target, int originX, int originY, int flags, CImageSurface* light) {
  // m_bDrawn stops a second draw until it is cleared again.
  if (!m_bLive || m_bDrawn || target == nullptr) return 0;
  m_bDrawn = 1;
  const int x = m_Rect.left + originX, y = m_Rect.top + originY;
  if (IsWaterOn()) m_pWater->Draw(*target, x, y);
  if (m_nSelected) {
    // With a selection mode set, the counter runs 10 down to -10 and jumps back to 10, adding flag
    // 2 for 10 frames and leaving it off for 11. With mode 0, the counter stays where it is.
    if (m_nBlinkCounter >= 1) flags |= 2;
    if (m_nSelectionMode != 0 && --m_nBlinkCounter <= -11) m_nBlinkCounter = 10;
  }
  for (CItemState* s : m_States) s->Draw(*target, x, y, flags, light);
  if (m_bFloatingOn) {
    const int tx = x + m_nFloatingX, ty = y + m_nFloatingY;
    if (g_pScoreFont != nullptr)
      DrawBitmapText(*target, tx, ty, m_sFloatingText.c_str(), g_pScoreFont, plat::kTextCenter);
    else
      DrawDefaultText(*target, tx, ty, m_sFloatingText.c_str(), ZRGB(255, 255, 255), plat::kTextCenter);
  }
  return 0;
}

int CBuilding::SetNightLight(int on) {
  on = on ? 1 : 0;
  // Returns 1 without work when the lights are already in the requested state; lights whose state
  // is missing are skipped.
  if (on == m_bLightsOn) return 1;
  for (const NightLight& light : m_NightLights) {
    CItemState* s = FindState(light.line[0]);
    if (s == nullptr) continue;
    if (on) {
      s->flags &= ~CItemState::kReportEnd;
      s->LoadSprites();
      s->StartAnim(light.line[1], light.line[2], light.line[3]);
      s->alpha = 255;
    } else {
      s->flags &= ~kShownAndSound;
    }
  }
  m_bLightsOn = on;
  return 1;
}

void CBuilding::ShowFloatingText(int amount, int x, int y, int ticks) {
  char text[16];
  if (amount >= 0)
    std::snprintf(text, sizeof text, "+%d", amount);
  else
    std::snprintf(text, sizeof text, "-%u", 0u - static_cast<unsigned>(amount));
  m_sFloatingText = CWideString::FromUtf8(text);
  m_nFloatingX = x;
  m_nFloatingY = y;
  m_nFloatingTicks = ticks;
  // A tick count of 0 or less hides the text at once.
  m_bFloatingOn = ticks > 0 ? 1 : 0;
}

int CBuilding::PostMailMessage(CInoSection* section, int n, uint32_t kind) {
  // n must lie in 1..msg_count, and both "<n>_subj" and "<n>_msg" must exist before a message is
  // made.
  if (section == nullptr || n < 1 || n > section->GetStoredCount("msg_count")) return 0;
  CWideString subject, text;
  const std::string key = std::to_string(n);
  if (!section->GetString((key + "_subj").c_str(), subject) || !section->GetString((key + "_msg").c_str(), text))
    return 0;
  auto* message = new CMailMessage;
  // The caller's kind is combined with the unread and valid flags, and the message goes to the
  // island inbox.
  message->Fill(kind | kMailUnread | kMailValid, subject, text);
  IslandInbox().AddMessage(message);
  return 1;
}

// --- Scripts ----------------------------------------------------------------------------------

ZRESULT CBuilding::StartAnim(uint32_t id, int startLine, int lineCount, int endEvent) {
  CAnimScript* script = nullptr;
  for (CAnimScript* s : m_Scripts)
    if (s->GetId() == id) {
      script = s;
      break;
    }
  // An unknown id returns 0, but a script that is already running returns ZE_FAIL.
  if (script == nullptr) return 0;
  if (m_Active.Find(script) >= 0) return ZE_FAIL;
  script->Start(startLine, lineCount);
  script->m_nEndEvent = endEvent;
  // The first step runs at once; a script that ends on that step never enters m_Active.
  if (RunAnimActions(script) == 0) m_Active.Add(script);
  return 0;
}

void CBuilding::StopAnim(uint32_t id, int clearEndEvent) {
  // Id 0 stops every active script; any other id stops only the first match. Each stopped script
  // gets a zero delay and its current position set to 1024.
  for (int i = 0; i < m_Active.GetSize();) {
    CAnimScript* s = m_Active[i];
    if (id != 0 && s->GetId() != id) {
      ++i;
      continue;
    }
    m_Active.RemoveAt(i);
    s->SetDelay(0);
    s->SetCurrent(1024);
    if (clearEndEvent) s->m_nEndEvent = 0;
    if (id != 0) break;
  }
}
