// CMenuMain: the menu bar at the bottom of the island screen (gui section
// "menu_main": `rect`, `tabs_sound`). It holds the three pages, one visible
// at a time: the island page (30001, the visible one at first), the games
// page (30002) and the menu page (30003). A tab's click switches the page
// and plays the tab sound (once, volume 30).
//
// It opens and owns the one build-side window that may be open: a type
// button's 65545 / 65555 with a description section opens the building
// window for that type, with a = 1 the repair-all window (id 201 each, over
// the island screen). Opening one closes the other; so does switching to
// the menu page and the window's own close request (32 with 101 or 201),
// which also shows the island page again and gives the menu its input back
// (the building window takes it away during placement). The button that
// asked shows its disabled look while its window is open.
//
// 66035 (`WM_EARN_RESOURCE`, p a good) brings the games page to the front
// and opens the earn window for that good; an open building window stays
// open below it.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/app/sound_object.h"
#include "framework/ui/base_wnd.h"
#include "island/core/island_world.h"
#include "island/windows/menu_games.h"
#include "island/windows/menu_island.h"
#include "island/windows/menu_menu.h"

class CResourceTable;

class CMenuMain : public CBaseWnd {
 public:
  static constexpr int32_t kIslandPageId = 30001;
  static constexpr int32_t kGamesPageId = 30002;
  static constexpr int32_t kMenuPageId = 30003;
  static constexpr int32_t kChildId = 201;
  static constexpr int32_t kBuildingCloseId = 101;
  static constexpr int32_t kZOrder = 10;

  CMenuMain();
  // Deletes an open child window (it must not outlive its owner).
  ~CMenuMain() override;

  // 0xC8661000 without packages, 0xC8660070 without "menu_main"; otherwise
  // the pages are made (their results do not count) and the result is 0.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface&, int, int, intptr_t) override { return 0; }
  ZRESULT PenDown(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenUp(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenDoubleClick(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenMove(int, int, const ZPoint*) override { return 0; }
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Set by the island screen before Create.
  void SetWorld(CIslandWorld* world) { m_pWorld = world; }
  void SetResourceTable(CResourceTable* table) { m_pTable = table; }

  CMenuIsland& IslandPage() { return m_island; }
  CMenuGames& GamesPage() { return m_games; }
  CMenuMenu& MenuPage() { return m_menu; }
  // The open building or repair-all window, or null.
  CBaseWnd* GetChild() const { return m_child.Get(); }
  CImageButton* GetPressed() const;
  const CSoundObject& GetTabSound() const { return m_tabSound; }

 protected:
  // Makes the building window for a type section (entry >= 11) or the
  // repair-all window (entry 1), created with id 201 over the root window:
  // the window, or null when it could not be made.
  virtual CBaseWnd* CreateChild(intptr_t entry);

 private:
  void ShowPage(CBaseWnd* page);
  void CloseChild();
  void OpenChild(intptr_t p, intptr_t a);

  CMenuIsland m_island;
  CMenuGames m_games;
  CMenuMenu m_menu;
  CIslandWorld* m_pWorld = nullptr;
  CWndRef m_child;
  CResourceTable* m_pTable = nullptr;
  CWndRef m_pressed;
  CSoundObject m_tabSound;
};
