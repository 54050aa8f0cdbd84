// CMenuIsland: the first page of the main menu (menu_main.h), in the page
// frame of menu_page.h with the gui section "menu_island". Two sub-tabs
// (buildings 2001, terrain 2002) switch a strip between one button per
// building type and one per terrain type, each list ending in a repair-all
// button. A type's button asks the main menu to open the building window
// (65545 for a building, 65555 for terrain, p the button, a the type's
// description section); the repair-all button asks the same with a = 1.
//
// The types come from the buildings store's "main_build" and the terrain
// store's "main_terrain" (`count`, then "1".."count" naming type sections);
// a key without a section is skipped and the ids stay contiguous (300 + n,
// 500 + n). A type's button shows its section's `menu_btn` (`menu_btn_pr`
// pressed and disabled). The repair-all buttons come from
// "menu_island_rep_all_bil_btn" and "menu_island_rep_all_ter_btn".
//
// The page owns the type buttons: they wait in a holder window that joins
// no tree and are moved into the strip when their sub-tab shows (the view,
// style 0x10, never deletes them). The active sub-tab shows its disabled
// look; with differing `buildings_active_color` and `terrain_active_color`
// ("r g b") the active sub-tab's `*_active_rect` is outlined in its colour.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/ino_file.h"
#include "island/windows/building_wnd.h"
#include "island/windows/menu_page.h"

// Messages to the main menu: WM_OPEN_BUILDING_WND, WM_OPEN_TERRAIN_WND
// (island/windows/building_wnd.h).
// The entry of the repair-all buttons.
constexpr intptr_t kMenuRepairAllEntry = 1;

class CMenuIsland : public CMenuPage {
 public:
  static constexpr int32_t kBuildingsTabId = 2001;
  static constexpr int32_t kTerrainTabId = 2002;
  static constexpr int32_t kFirstBuildingId = 300;
  static constexpr int32_t kFirstTerrainId = 500;

  CMenuIsland();
  // Deletes the type buttons of both lists.
  ~CMenuIsland() override;

  // The frame's Draw, then the active sub-tab's outline.
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;

  // 0 buildings, 1 terrain.
  int32_t GetActiveTab() const { return m_nActive; }
  // Shows a sub-tab's strip (0 buildings, 1 terrain).
  void ShowTab(int32_t tab);
  int GetButtonCount(int32_t tab) const { return static_cast<int>(m_lists[tab].buttons.size()); }
  CImageButton* GetButton(int32_t tab, int i) const { return m_lists[tab].buttons[i]; }
  intptr_t GetEntry(int32_t tab, int i) const { return m_lists[tab].entries[i]; }
  CImageButton& BuildingsTab() { return m_tabButtons[0]; }
  CImageButton& TerrainTab() { return m_tabButtons[1]; }

 protected:
  void CreateExtraControls() override;
  void BuildStrip() override;
  void OnCommand(intptr_t p, intptr_t a) override;

 private:
  struct TypeList {
    std::vector<CImageButton*> buttons;
    std::vector<intptr_t> entries;  // the type's section, or 1 for repair-all
  };
  void BuildTypes(int32_t tab);
  void DeleteTypes(int32_t tab);

  CImageButton m_tabButtons[2];
  plat::Rect m_rcActive[2];
  ZColorRef m_active[2] = {0, 0};
  int32_t m_nActive = 0;
  CBaseWnd m_holder;
  TypeList m_lists[2];
};
