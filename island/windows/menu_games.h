// CMenuGames: the second page of the main menu (menu_main.h), in the page
// frame of menu_page.h with the gui section "menu_games". Its strip starts
// with the exchange button (65537, "menu_games_exch_wnd_btn", when the
// section exists) and goes on with one button per good that the mini-games
// can earn (`can_earn_res`), in the table's order, with the ids 65635 + k
// and the good's `menu_btn_dis`, `menu_btn` and `menu_btn_pr` looks.
//
// A good's button opens the earn window for it (earn_wnd.h, id 65636, owned
// by the page, which deletes it at its close request 101); the exchange
// button opens the exchange window (id 57294, closing with 7701). The
// button whose window is open shows its disabled look until then. An earn
// window that cannot be made is deleted at once and its button released.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>
#include <vector>

#include "island/windows/menu_page.h"

class CEarnWnd;
class CIslandWorld;
class CResource;
class CResourceTable;

class CMenuGames : public CMenuPage {
 public:
  static constexpr int32_t kExchangeBtnId = 65537;
  static constexpr int32_t kFirstResourceId = 65635;
  static constexpr int32_t kEarnWndId = 65636;
  static constexpr int32_t kExchangeWndId = 57294;
  static constexpr int32_t kExchangeCloseId = 7701;

  struct Entry {
    CResource* resource;
    CImageButton* button;
  };

  CMenuGames();
  // Deletes an open earn or exchange window.
  ~CMenuGames() override;

  // Set by the main menu before Create.
  void SetResourceTable(CResourceTable* table) { m_pTable = table; }
  void SetWorld(CIslandWorld* world) { m_pWorld = world; }

  // Taps the button of every entry of the good, as the player would; 1, or
  // 0 for a null good.
  int32_t SelectResource(CResource* resource);

  const std::vector<Entry>& GetEntries() const { return m_entries; }
  CImageButton* GetExchangeButton() const { return m_pExchange; }
  CEarnWnd* GetEarnWnd() const;
  CImageButton* GetRemembered() const;

 protected:
  void BuildStrip() override;
  void OnCommand(intptr_t p, intptr_t a) override;
  // Makes the exchange window (id 57294, parent the root, style 0, the
  // world): the window, or null when it could not be made.
  virtual CBaseWnd* CreateExchangeWnd();

 private:
  void OpenExchange(intptr_t p);
  void OpenEarn(size_t k);
  void CloseWindows();
  void Press(CBaseWnd* button);

  CResourceTable* m_pTable = nullptr;
  CIslandWorld* m_pWorld = nullptr;
  std::vector<Entry> m_entries;
  CImageButton* m_pExchange = nullptr;
  CWndRef m_earn;
  CWndRef m_exchange;  // only to take it along when the page goes
  CWndRef m_remembered;
};
