// CIslandScreen: the root window of normal play and of the screen saver. It
// holds the island world window (id 4444000), the three menus (main
// 4444001, resources 4444002 over the world's goods, clock 4444003 with the
// player's inbox), the exit button (gui "exit_btn", id 0x10000) and, in screen-saver
// mode 2, the to-game button (gui "to_game_btn", id 0x20000).
//
// Its tick drives the slow timers (a countdown of N acts on every (N+1)-th
// tick): the backlight every 301 ticks while on external power, fast play
// (frame rate 2, tick rate 210, the clock's speed from the measured tick
// rates), the game clock (+120 game seconds every 31 ticks), the autosave
// (every 601 ticks the world goes into the store's "world_save" and the
// command 4098 asks the application to write the file) and, in
// screen-saver mode, the clock text every 31 ticks.
//
// In screen-saver mode the menus are hidden, the world takes no input, the
// strip under the sky is shown, a tap quits and a clock is drawn at the
// bottom centre: a skin from the registry's `time_skin` folder
// ("Time_font.bmp"/".png", "Time_back.png", "Time_night.png"), else the gui
// section "time_clock_skin" (font_chars, font, font_a, back, back_a, night,
// night_a); the night image shows unless the game clock's phase is day.
//
// Building has two halves so that the start-up loader can do the slow one
// without the application lock: Build makes the world and the buttons and
// loads the island (no global of the window tree is touched), Create puts
// the screen into the tree as the root and gives the world the focus.
// Create alone does both. The environment variable
// ZEPH_MINIGAME_REQUEST=<name> makes the screen ask once, at its first
// tick, for the mini-game of that registry subkey as the earn window does
// (the mini-games' whole-program tests use it; it prints "island: requester
// told" when told), and
// ZEPH_ISLAND_BUILD="name column row;..." places those buildings then
// ("island: built <n>") and ZEPH_ISLAND_REPAIR="name energy;..." starts
// the repair of the items of that name ("island: repairs <n>"). These are
// test hooks: only builds with ZEPH_TEST_HOOKS have them
// (framework/core/test_hooks.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/gfx/bitmap_font.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/image_button.h"
#include "island/core/island_world.h"
#include "island/windows/key_cursor.h"
#include "island/windows/menu_main.h"
#include "island/windows/menu_clock.h"
#include "island/windows/menu_resources.h"

// Window ids of the island state's screens.
constexpr int32_t kIslandScreenId = 10001;
constexpr int32_t kIntroScreenId = 10004;
constexpr int32_t kGameOverScreenId = 10005;
constexpr int32_t kStartupWndId = 3;
constexpr int32_t kMainMenuId = 4444001;
constexpr int32_t kResourcesMenuId = 4444002;
constexpr int32_t kClockMenuId = 4444003;
constexpr int32_t kExitButtonId = 0x10000;
constexpr int32_t kToGameButtonId = 0x20000;
// The autosave's command: the application writes the settings file.
constexpr int32_t kCmdSaveSettings = 4098;
constexpr int32_t kCmdQuitGame = 64;

class CIslandScreen : public CBaseWnd {
 public:
  CIslandScreen();
  // Saves the world into the store first.
  ~CIslandScreen() override;

  // The slow half: the world over `rect`, the menus, the buttons, the
  // island loaded. 0, or the error of the world (0xC8661000 without
  // packages) or of a menu (a menu whose section or picture is missing).
  ZRESULT Build(const plat::Rect& rect);
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface&, int, int, intptr_t) override { return 0; }
  ZRESULT DrawOverlay(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  // Outside screen-saver mode the key cursor's keys (key_cursor.h) over the
  // modal window, else an open dialog, else the screen's buttons; keys the
  // world does not use come here too. Always 0.
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t, uint32_t) override { return 0; }
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenDoubleClick(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenMove(int, int, const ZPoint*) override { return 0; }
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // The world into "world_save" of the user store (made in document 0 with
  // 1024 bytes of room when missing); the world's result. Refused unless the
  // world loaded.
  ZRESULT SaveWorld();
  // The world from "world_save"; without it the world stays empty and is
  // never saved.
  ZRESULT LoadWorld();
  // The screen-saver clock's text: "HH:mm", or "hh:mmam"/"hh:mmpm" without
  // a 24-hour clock; every second call blanks the first colon.
  void FormatClockText();

  CIslandWorld& GetWorld() { return m_world; }
  CMenuMain& GetMainMenu() { return m_mainMenu; }
  CImageButton& GetExitButton() { return m_exitButton; }
  CMenuClock& GetClockMenu() { return m_menuClock; }
  CMenuResources& GetResourcesMenu() { return m_menuResources; }
  CImageButton& GetToGameButton() { return m_toGameButton; }
  const CWideString& GetClockText() const { return m_sClockText; }
  bool IsFastPlay() const { return m_bFastPlay != 0; }
  bool IsBuilt() const { return m_bBuilt; }
  const CBitmapFont* GetClockFont() const { return m_pClockFont; }

  // Called after each child is made (the start-up window's step).
  std::function<void()> m_stepIt;

 protected:
  // The application's rates; a test screen records them instead.
  virtual void SetRates(uint32_t frameRate, uint32_t tickRate);
  virtual float MeasureTickRate();
  virtual bool OnExternalPower();

 private:
  void LoadClockSkin();
  void ClearClockSkin();
  void DrawClockImage(plat::Surface& target, const plat::Surface& image, const plat::Surface& alpha);
  void LeaveScreenSaver();
  // The resources and clock menus (Build's step), and their visibility.
  ZRESULT CreateBars();
  void ShowBars(bool show);
  // ZEPH_ISLAND_BUILD="name column row;...": the whole-program tests place
  // buildings through the world's placement at the first tick.
  void BuildFromEnvironment();
  // ZEPH_ISLAND_REPAIR="name energy;...": every item of that name starts
  // its repair to that energy, as the repair window's "ok" does ("island:
  // repairs <entries that found an item>").
  void RepairFromEnvironment();
  void StepIt() {
    if (m_stepIt) m_stepIt();
  }

  int32_t m_nBacklightCountdown = 300;
  int32_t m_nClockCountdown = 30;
  CMenuClock m_menuClock;
  CMenuResources m_menuResources;
  CIslandWorld m_world;
  CMenuMain m_mainMenu;
  CKeyCursor m_keyCursor;
  CImageButton m_exitButton;
  CImageButton m_toGameButton;
  uint32_t m_nSavedFrameRate = 30;
  uint32_t m_nSavedTickRate = 30;
  int32_t m_bFastPlay = 0;
  uint32_t m_nFastTickRate = 210;
  int32_t m_nFastClockCountdown = 30;
  float m_fStartTickRate = 0.0f;
  float m_fTickRate = 0.0f;
  int32_t m_nAutosaveCountdown = 600;
  int32_t m_bReleased = 0;
  std::unique_ptr<CBitmapFont> m_pSkinFont;
  const CBitmapFont* m_pClockFont = nullptr;
  CWideString m_sClockText;
  int32_t m_nClockTextCountdown = 30;
  int32_t m_bColon = 1;
  plat::Surface m_clockBack, m_clockBackA, m_night, m_nightA;
  bool m_bBuilt = false;
  bool m_bWorldLoaded = false;
  bool m_bHasToGame = false;
  bool m_bTicked = false;
};
