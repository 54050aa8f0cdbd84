// CMenuMenu: the third page of the main menu (menu_main.h), in the page
// frame of menu_page.h with the gui section "menu_menu": a strip of command
// buttons, each from its gui section (a missing section drops only that
// button), in this order: new game (11, "menu_menu_new_game_btn"), intro
// (14), help (15), about (13), options (12), exit (10).
//
//  - exit leaves command 64 in the root window at once (no sound);
//  - intro leaves command 4100;
//  - new game asks first (the box of "message_box_qerry", id 0x2000001,
//    text `mess_box_new_game_question1`); OK leaves command 4097;
//  - help, about and options open their windows (ids 35, 36, 52) over the
//    island screen, owned by the page.
// The button whose box or window is open shows its disabled look until the
// box answers or the window's close notification (125601, 14801, 17701)
// arrives.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "island/windows/menu_page.h"

class CMenuMenu : public CMenuPage {
 public:
  static constexpr int32_t kExitId = 10;
  static constexpr int32_t kNewGameId = 11;
  static constexpr int32_t kOptionsId = 12;
  static constexpr int32_t kAboutId = 13;
  static constexpr int32_t kIntroId = 14;
  static constexpr int32_t kHelpId = 15;
  static constexpr int32_t kHelpWndId = 35;
  static constexpr int32_t kAboutWndId = 36;
  static constexpr int32_t kOptionsWndId = 52;
  static constexpr int32_t kNewGameBoxId = 0x2000001;
  static constexpr uint32_t kNewGameBoxStyle = 0x2030200;

  CMenuMenu();
  // Deletes an open window or box of the page.
  ~CMenuMenu() override;

  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // The command button whose box or window is open, or null.
  CImageButton* GetRemembered() const;
  // The open box or window, or null.
  CBaseWnd* GetOpenWindow() const { return m_open.Get(); }

 protected:
  void BuildStrip() override;
  void OnCommand(intptr_t p, intptr_t a) override;
  // The view ignores input for 5 frames after the display came back.
  void OnRestored() override;

 private:
  // Remembers the button and shows it pressed (disabled look).
  void Remember(intptr_t p, bool pressed);
  void Forget();
  void OpenWindow(CBaseWnd* wnd, int32_t id);
  void AskNewGame();

  CWndRef m_remembered;
  CWndRef m_open;
};
