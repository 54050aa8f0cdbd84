/*
 * Gives the grid-item base its non-virtual helpers and default behaviour: it numbers each
 * instance, owns the behaviour component, takes the name from the type section, writes the shared
 * save keys, turns points into grid cells and reads per-level repair limits from lists.
 */
#include "island/core/map_item.h"

#include <atomic>

#include "framework/core/ino_file.h"
#include "island/core/island_world.h"

namespace {
// The counter is atomic, so items built on different threads still get distinct numbers.
std::atomic<uint32_t> g_nItemInstances{0};

// Out-of-range indices, including negative levels, return the fallback instead of reading the
// list.
int ListValue(const CIntArray& list, int index, int outside) {
  if (index < 0 || index >= list.GetSize()) return outside;
  return list[index];
}
}  // namespace

CMapItem::CMapItem() : m_nInstance(g_nItemInstances++) {}

CMapItem::~CMapItem() { delete m_pBehaviour; }

void CMapItem::SetBehaviour(CBehaviour* behaviour) {
  // Setting the same component again must not delete it.
  if (behaviour == m_pBehaviour) return;
  delete m_pBehaviour;
  m_pBehaviour = behaviour;
}

ZRESULT CMapItem::LoadType(CInoSection* section) {
  m_pTypeSection = section;
  m_nSelected = 0;
  m_nSelectionMode = 0;
  // Selection is reset and the section recorded even when the call fails.
  if (section == nullptr) return ZE_FAIL;
  m_pName = section->GetName();
  m_bLive = 1;
  return 0;
}

ZRESULT CMapItem::Draw(CImageSurface*, int, int, int, CImageSurface*) { return 0; }

ZRESULT CMapItem::SetSelected(uint32_t selected, uint32_t mode) {
  m_nSelected = selected;
  m_nSelectionMode = mode;
  m_nBlinkCounter = 10;
  // The result is always kItemSelectedResult, not 0, and the blink counter restarts at 10.
  return kItemSelectedResult;
}

ZRESULT CMapItem::Save(CInoSection* section) {
  // Only a SetValue result of 1 counts as success; a null name is saved as an empty one.
  if (section == nullptr || section->SetValue("name", m_pName ? m_pName : "") != 1) return ZE_FAIL;
  section->SetUInt("type", m_nType);
  ZPoint left{left_map_xy.column, left_map_xy.row};
  ZPoint centre{map_xy.column, map_xy.row};
  section->SetPoint("left_map_xy", left);
  section->SetPoint("map_xy", centre);
  section->SetInt("CurItemState", CurItemState);
  section->SetDouble("energy", m_dEnergy);
  section->SetDouble("add_on_build_humans", add_on_build_humans);
  return 0;
}

ZCell CMapItem::GetCellFromPoint(int x, int y) const {
  // The cell size falls back to 10 by 9 when there is no current world. Example: x 25, y 20 with
  // m_Rect left 5 and top -2 gives cell (3, 2).
  int w = 10, h = 9;
  if (CIslandWorld* world = CIslandWorld::Current()) {
    w = world->GetCellWidth();
    h = world->GetCellHeight();
  }
  return ZCell{(x + m_Rect.left) / w, (y + m_Rect.top) / h};
}

int CMapItem::GetMaxRepairPollution(int level) const {
  int v = ListValue(max_repair_pollution, level, 0);
  // A level with no entry, or an entry of 0, gives 9999999.
  return v == 0 ? 9999999 : v;
}

int CMapItem::GetMinRepairEconomy(int level) const { return ListValue(min_repair_economy, level, 0); }

int CMapItem::GetMinRepairHappiness(int level) const { return ListValue(min_repair_happiness, level, 0); }
