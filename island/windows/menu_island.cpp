/*
 * Builds and switches the island page's two strips of type buttons. BuildStrip fills both lists
 * from the stores once, parking each button in the holder window, and ShowTab moves one list into
 * the scroll view. OnCommand maps a clicked id back to its list and index and passes the stored
 * entry to the main menu. Each list's buttons and entries stay parallel, index for index, and the
 * lists own the buttons until DeleteTypes.
 */
#include "island/windows/menu_island.h"

#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "platform/kit/blit.h"

namespace {

constexpr int32_t kBuildings = 0;
constexpr int32_t kTerrain = 1;

const CMenuPage::Names kIslandNames = {"menu_island",
                                       "menu_island_games_btn",
                                       kMenuTabGames,
                                       "menu_island_menu_btn",
                                       kMenuTabMenu,
                                       "menu_island_left_scroll_btn",
                                       "menu_island_right_scroll_btn",
                                       kScrollViewKeepItems};

}  // namespace

CMenuIsland::CMenuIsland() : CMenuPage(kIslandNames) {}

// Both lists are cleared, since BuildStrip made buttons for each and not only for the one shown.
CMenuIsland::~CMenuIsland() {
  DeleteTypes(kBuildings);
  DeleteTypes(kTerrain);
}

void CMenuIsland::CreateExtraControls() {
  AddButton(m_tabButtons[kBuildings], kBuildingsTabId, "menu_island_buildings_btn");
  AddButton(m_tabButtons[kTerrain], kTerrainTabId, "menu_island_terrain_btn");
  m_pSection->GetRect("buildings_active_rect", m_rcActive[kBuildings]);
  m_pSection->GetRect("terrain_active_rect", m_rcActive[kTerrain]);
  m_pSection->GetColor("buildings_active_color", m_active[kBuildings]);
  m_pSection->GetColor("terrain_active_color", m_active[kTerrain]);
}

void CMenuIsland::DeleteTypes(int32_t tab) {
  TypeList& list = m_lists[tab];
  for (CImageButton* button : list.buttons) {
    // The button leaves the view before the delete so the strip keeps no pointer to a freed
    // button; false leaves the deletion to the next line.
    m_view.RemoveItem(button->m_nId, false);
    delete button;
  }
  list.buttons.clear();
  list.entries.clear();
}

void CMenuIsland::BuildTypes(int32_t tab) {
  // Rebuilding starts from empty lists, so a second call does not duplicate buttons.
  DeleteTypes(tab);
  CInoFile& store = tab == kBuildings ? BuildingsStore() : TerrainStore();
  const CInoSection* types = store.FindSection(tab == kBuildings ? "main_build" : "main_terrain");
  if (types == nullptr) return;
  TypeList& list = m_lists[tab];
  const int32_t firstId = tab == kBuildings ? kFirstBuildingId : kFirstTerrainId;
  const plat::Rect none{};
  const int count = types->GetStoredCount("count");
  for (int i = 1; i <= count; ++i) {
    const char* name = types->FindValue(std::to_string(i).c_str());
    const CInoSection* type = name != nullptr ? store.FindSection(name) : nullptr;
    if (type == nullptr) continue;
    auto* button = new CImageButton;
    // The id counts made buttons, not keys. With count 3 and key "2" naming no section, the
    // buildings get 300 and 301 and repair-all gets 302, so OnCommand's index k always matches a
    // list slot.
    const uint32_t pressed = type->GetUInt("menu_btn_pr", 0);
    // Keyed: the looks are pictures with a transparent surround.
    if (ZFailed(button->CreateFromIds(firstId + static_cast<int32_t>(list.buttons.size()), &none, &m_holder,
                                      kWndStyleKeyedBlit, pressed, 0, type->GetUInt("menu_btn", 0), pressed,
                                      nullptr))) {
      delete button;
      continue;
    }
    list.buttons.push_back(button);
    // The entry holds the section's address, which the main menu casts back to the section for the
    // building window.
    list.entries.push_back(reinterpret_cast<intptr_t>(type));
  }
  // Repair-all comes from the gui store rather than the type store and is always last in its list.
  const CInoSection* repairAll =
      GuiStore().FindSection(tab == kBuildings ? "menu_island_rep_all_bil_btn" : "menu_island_rep_all_ter_btn");
  if (repairAll == nullptr) return;
  auto* button = new CImageButton;
  if (ZFailed(button->CreateFromSection(firstId + static_cast<int32_t>(list.buttons.size()), &none, &m_holder, 0,
                                        repairAll))) {
    delete button;
    return;
  }
  list.buttons.push_back(button);
  list.entries.push_back(kMenuRepairAllEntry);
}

void CMenuIsland::BuildStrip() {
  BuildTypes(kBuildings);
  BuildTypes(kTerrain);
  ShowTab(kBuildings);
}

// tab must be 0 or 1, because 1 - tab names the other sub-tab. The view's items are dropped
// without deleting them, since the lists still own the buttons.
void CMenuIsland::ShowTab(int32_t tab) {
  m_tabButtons[tab].SetState(kButtonDisabled, true);
  m_tabButtons[1 - tab].SetState(kButtonReleased, true);
  m_nActive = tab;
  m_view.RemoveAllItems(false);
  for (CImageButton* button : m_lists[tab].buttons) m_view.AddItem(button, kPlaceRight);
  m_view.UpdateLayout(true, true);
}

ZRESULT CMenuIsland::Draw(plat::Surface& target, int x, int y, intptr_t arg) {
  CMenuPage::Draw(target, x, y, arg);
  if (m_active[kBuildings] != m_active[kTerrain]) {
    const plat::Rect& a = m_rcActive[m_nActive];
    // The outline rectangle is shifted by the draw origin, like the frame's pictures.
    const plat::Rect r{a.left + x, a.top + y, a.right + x, a.bottom + y};
    plat::DrawRectOutline(target, r, plat::ColorRefTo565(m_active[m_nActive]));
  }
  return Z_OK;
}

void CMenuIsland::OnCommand(intptr_t p, intptr_t a) {
  // Sub-tab clicks are handled first; any other id is looked up in the two type ranges, and an id
  // in neither range is ignored.
  if (a == kBuildingsTabId || a == kTerrainTabId) {
    const int32_t tab = a == kBuildingsTabId ? kBuildings : kTerrain;
    // The active sub-tab is disabled; a click reaching here anyway changes nothing.
    if (tab == m_nActive) return;
    PlayPressSound();
    ShowTab(tab);
    return;
  }
  // The terrain range first, as the ids of a long building list may reach it.
  for (int32_t tab : {kTerrain, kBuildings}) {
    const int32_t first = tab == kBuildings ? kFirstBuildingId : kFirstTerrainId;
    // Example: with three terrain buttons, a = 502 gives k = 2, the third terrain entry; a = 503
    // falls outside that range and is then tried against 300.
    const intptr_t k = a - first;
    if (k < 0 || k >= static_cast<intptr_t>(m_lists[tab].buttons.size())) continue;
    PlayPressSound();
    NotifyParent(tab == kBuildings ? WM_OPEN_BUILDING_WND : WM_OPEN_TERRAIN_WND, p, m_lists[tab].entries[k]);
    return;
  }
}
