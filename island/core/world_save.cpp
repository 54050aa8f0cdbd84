// CIslandWorld::Save and CIslandWorld::Load: the island in the user store.
//
//   world_save   item_count, human_count, max_population,
//                last_reset_works_day, total_work_this_day, and what the
//                island behaviour and the boss keep there
//   "%d_item"    one per placed item (1..item_count, no gaps)
//   "%d_human"   one per walking person (1..human_count)
//   resources    the goods
//   options      draw_options (only when the section exists)
#include <algorithm>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/core/building.h"
#include "island/core/counts.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/core/island_world.h"

namespace {

constexpr uint32_t kSectionRoom = 1024;

std::string Numbered(int n, const char* suffix) { return std::to_string(n) + suffix; }

CInoSection* AddSection(CInoFile& store, const std::string& name) {
  if (store.AddSection(0, name.c_str(), kSectionRoom) < 0) return nullptr;
  return store.FindSection(name.c_str());
}

// A stored count of "%d_<suffix>" sections, cut to 0..the sections the store
// holds: a damaged count in the billions costs no more than the sections
// that are there.
int StoredSectionCount(const CInoSection* worldSave, const char* key, const CInoFile& store) {
  return std::clamp(worldSave->GetInt(key, 0), 0, store.GetSectionCount());
}

// The most people the island can have: what its buildings hold and house,
// and those walking.
int PopulationRoom(const CIslandWorld& world) {
  int room = world.GetWalkingHumanCount();
  for (const CMapItem* item : world.GetItems())
    room = AddSaturated(room, int64_t{std::max(0, item->GetCapacity())} + std::max(0, item->GetHousing()));
  return room;
}

// Writes each object into "%d_<suffix>" sections numbered without gaps; the
// number written.
int SaveList(CInoFile& store, const CPointerArray<CMapItem*>& list, const char* suffix) {
  int written = 0;
  for (CMapItem* object : list) {
    if (object == nullptr) continue;
    const std::string name = Numbered(written + 1, suffix);
    CInoSection* section = AddSection(store, name);
    if (section == nullptr) continue;
    if (ZFailed(object->Save(section))) {
      store.DeleteSectionsNamed(name.c_str());
      continue;
    }
    ++written;
  }
  return written;
}

}  // namespace

CMapItem* CIslandWorld::NewBuilding() {
  const ZWorldMakers& makers = GetWorldMakers();
  return makers.newBuilding != nullptr ? makers.newBuilding(*this) : new CBuilding;
}

CMapItem* CIslandWorld::PlaceFixedBuilding(const char* name, int top) {
  const ZWorldMakers& makers = GetWorldMakers();
  if (makers.fixedBuilding != nullptr) return makers.fixedBuilding(*this, name, top);
  auto* building = new CBuilding;
  if (ZFailed(building->LoadType(BuildingsStore().FindSection(name)))) {
    delete building;
    return nullptr;
  }
  ZItemRect& r = building->m_Rect;
  r = ZItemRect{0, top, r.right - r.left, top + r.bottom - r.top};
  building->LoadOrientation(1);
  if (PlaceItem(building) != 0) {
    delete building;
    return nullptr;
  }
  return building;
}

ZRESULT CIslandWorld::Save(CInoSection* worldSave) {
  if (g_nScreenSaverMode == 1) return 0;
  if (worldSave == nullptr || worldSave->GetStore() == nullptr) return ZE_FAIL;
  CInoFile& store = *worldSave->GetStore();

  // Every old item section goes, whatever the stored count says: one left
  // behind (a damaged count, a second section of a name) would shadow the
  // one written now and bring back a building the player never saw.
  store.DeleteNumberedSections("_item");
  worldSave = store.FindSection("world_save");
  if (worldSave == nullptr) return ZE_FAIL;
  worldSave->DeleteKey("item_count");
  // Sections are looked up by name again: deleting and adding may move them.
  worldSave = store.FindSection("world_save");
  if (worldSave == nullptr) return ZE_FAIL;
  const int items = SaveList(store, m_Items, "_item");
  worldSave = store.FindSection("world_save");
  if (worldSave == nullptr) return ZE_FAIL;
  worldSave->SetInt("item_count", items);

  store.DeleteNumberedSections("_human");
  worldSave = store.FindSection("world_save");
  if (worldSave == nullptr) return ZE_FAIL;
  worldSave->DeleteKey("human_count");
  worldSave->DeleteKey("max_population");
  const int people = SaveList(store, m_People, "_human");
  worldSave = store.FindSection("world_save");
  if (worldSave == nullptr) return ZE_FAIL;
  worldSave->SetInt("human_count", people);
  worldSave->SetInt("max_population", max_population);

  if (m_pIslandAi != nullptr) m_pIslandAi->SaveState(worldSave);
  if (m_pBoss != nullptr) m_pBoss->SaveState(worldSave);

  store.DeleteSectionsNamed("resources");
  if (CInoSection* resources = AddSection(store, "resources")) m_Resources.Save(resources);

  // The player's mail, with its read and deleted flags and the id counter.
  if (GetWorldMakers().saveInbox != nullptr) GetWorldMakers().saveInbox(*this, store);

  if (CInoSection* options = UserStore().FindSection("options")) {
    options->DeleteKey("draw_options");
    options->SetUInt("draw_options", m_nDrawFlags != 0 ? m_nDrawFlags : kDefaultDrawOptions);
  }

  worldSave = store.FindSection("world_save");
  if (worldSave == nullptr) return ZE_FAIL;
  worldSave->DeleteKey("last_reset_works_day");
  worldSave->DeleteKey("total_work_this_day");
  worldSave->SetInt("last_reset_works_day", last_reset_works_day);
  worldSave->SetInt("total_work_this_day", total_work_this_day);
  return 0;
}

ZRESULT CIslandWorld::Load(CInoSection* worldSave) {
  if (worldSave == nullptr || worldSave->GetStore() == nullptr) return ZE_FAIL;
  CInoFile& store = *worldSave->GetStore();
  Clear();
  const ZWorldMakers& makers = GetWorldMakers();

  // The island and the tower, always the first two items.
  CMapItem* island = PlaceFixedBuilding("island_1", 0);
  CMapItem* tower = PlaceFixedBuilding("gravity_tower", 2 * m_nCellH);
  SetFixedItems(island, tower);

  last_reset_works_day = static_cast<int>(
      worldSave->GetUInt("last_reset_works_day", g_GameClock.GetDaysSinceStart()));
  total_work_this_day = worldSave->GetInt("total_work_this_day", 0);

  const int items = StoredSectionCount(worldSave, "item_count", store);
  for (int n = 1; n <= items; ++n) {
    CInoSection* section = store.FindSection(Numbered(n, "_item").c_str());
    if (section == nullptr) continue;
    const char* name = section->FindValue("name");
    if (name == nullptr) continue;
    const uint32_t type = section->GetUInt("type", 0);
    CInoFile* typeStore = type == 100000 ? &BuildingsStore()
                          : (type == 100002 || type == 100003) ? &TerrainStore()
                                                               : nullptr;
    if (typeStore == nullptr) continue;
    const std::string itemName = name;
    if (itemName == "gravity_tower") {
      if (m_pTower != nullptr) m_pTower->Load(section);
      continue;
    }
    // The island's own section never makes a second island.
    if (itemName == "island_1") continue;
    CInoSection* typeSection = typeStore->FindSection(itemName.c_str());
    if (typeSection == nullptr) continue;
    CMapItem* item = NewBuilding();
    if (item == nullptr) continue;
    if (ZFailed(item->LoadType(typeSection)) || ZFailed(item->Load(section))) {
      // Not placed: only what the item holds itself goes.
      if (!ContainsItem(item)) {
        delete item;
      } else {
        DestroyItem(item);
      }
    }
  }

  const int people = StoredSectionCount(worldSave, "human_count", store);
  for (int n = 1; n <= people; ++n) {
    CInoSection* section = store.FindSection(Numbered(n, "_human").c_str());
    if (section == nullptr || makers.clonePerson == nullptr) continue;
    CMapItem* person = makers.clonePerson(*this);
    if (person == nullptr) continue;
    if (ZFailed(person->Load(section))) {
      delete person;
      continue;
    }
    AddHuman(person);
  }

  // The saved population is held to what the island can have: at least
  // the people that did load (not the count the file claims), at most what
  // its buildings hold and house and those walking. A building's share of
  // it is held the same way.
  const int walking = m_People.GetSize();
  const int room = std::max(walking, PopulationRoom(*this));
  for (CMapItem* item : m_Items) item->add_on_build_humans = std::clamp(item->add_on_build_humans, 0, room);
  max_population = std::clamp(worldSave->GetInt("max_population", 0), walking, room);

  if (m_pIslandAi != nullptr) m_pIslandAi->LoadState(worldSave);
  if (m_pBoss != nullptr) m_pBoss->LoadState(worldSave);

  if (CInoSection* resources = store.FindSection("resources")) m_Resources.Load(resources);

  const CInoSection* options = UserStore().FindSection("options");
  ApplyDrawOptions(options != nullptr ? options->GetUInt("draw_options", kDefaultDrawOptions)
                                      : kDefaultDrawOptions);

  int missing = max_population - GetHumanCount();
  for (int i = 0; missing > 0 && i < m_Items.GetSize(); ++i) {
    CMapItem* item = m_Items[i];
    if (item->m_nKind == kItemBuilding || item->m_nKind == kItemTerrain || item->m_nKind == kItemTerrain2)
      missing = item->AddPeople(missing);
  }
  if (missing > 0 && m_pIslandAi != nullptr) m_pIslandAi->AddArrivals(missing);

  m_nDailyQuota = ComputeDailyWorkQuota();
  m_Resources.ImportPlugInEarnings();
  m_nDieSpeedTimer = static_cast<int>(DieSpeedPeriod(ComputePollution()));
  return 0;
}

ZRESULT CIslandWorld::BuildAt(const char* name, int column, int row) {
  CInoSection* type = BuildingsStore().FindSection(name);
  if (type == nullptr) type = TerrainStore().FindSection(name);
  if (type == nullptr) return ZE_NOSECTION;
  CMapItem* item = NewBuilding();
  if (item == nullptr) return kOutOfMemory;
  auto* building = dynamic_cast<CBuilding*>(item);
  if (ZFailed(item->LoadType(type)) || (building != nullptr && ZFailed(building->SetPlaceState(1)))) {
    delete item;
    return ZE_NOSECTION;
  }
  // The preview, moved to the cell as a drag would, then placed for real.
  BeginPlacement(item);
  ZItemRect& r = item->m_Rect;
  const int width = r.right - r.left, height = r.bottom - r.top;
  r = ZItemRect{column * m_nCellW, row * m_nCellH, column * m_nCellW + width, row * m_nCellH + height};
  if (building != nullptr) building->LoadOrientation(1);
  const ZRESULT hr = PlaceItem(item);
  if (hr != 0) {
    CancelPlacement();
    delete item;
    return hr;
  }
  if (const CItemResourceList* costs = item->GetResourceList()) {
    for (const ZItemResource* cost : *costs)
      if (CResource* good = m_Resources.FindById(cost->id)) good->Spend(cost->build);
  }
  OnItemBuilt(item);
  return 0;
}
