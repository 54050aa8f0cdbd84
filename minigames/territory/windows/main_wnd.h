// CMainWnd: the territory game's root window. It owns the game screen (child
// 20011), at most one menu window (and the menu an options window covers),
// the menu and game music, and the screen state machine.
//
// Screens switch late: a command from a menu or the game screen only sets
// the next screen state; the next draw carries it out (creating, showing,
// hiding and deleting windows), under the application lock. Even states ask
// for a window, odd ones mean it is open, 1 is play.
//
// Points go into the earnings report when a game is lost, after the last
// level, when the in-game menu leaves the game, and when the window is
// destroyed; each report holds only what was gained since the one before.
//
// A name entered for a high score goes into the list, and the settings file
// that holds it is written at once, then HighScores.sco is (kept_score.h,
// on a thread of its own); a score the file cannot keep leaves the list as
// it was, and the player is told.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/sound_object.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/progress_wnd.h"
#include "suite/game_services.h"
#include "minigames/territory/windows/game_screen.h"
#include "platform/kit/display.h"
#include "minigames/territory/windows/menu_windows.h"

namespace tessel {

constexpr int32_t kGameScreenId = 20011;
constexpr int32_t kCmdLevelDone = 20006;
// Result codes the main window leaves for the application.
constexpr int32_t kRequestQuit = 64;
constexpr int32_t kRequestSave = 4098;
// Sound-bank keys of the two musics.
constexpr uint32_t kMenuMusic = 2;
constexpr uint32_t kGameMusic = 3;

class CMainWnd : public CBaseWnd {
 public:
  CMainWnd();
  ~CMainWnd() override;

  // Builds the window in seven stages, stepping `loading` (when given)
  // after each. 0 or the first failure.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  // Runs the state machine; draws nothing itself.
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // Backlight keep-alive every 301 ticks, a save request every 601.
  ZRESULT Tick(uint32_t flags) override;
  ZRESULT PenDown(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenUp(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenDoubleClick(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenMove(int, int, const ZPoint*) override { return 0; }
  // The command table; 0 when handled, 2 when not.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  void SetLoadingWindow(CProgressWnd* loading) { m_pLoading = loading; }
  // The display the game screen draws on; its back buffer is darkened under
  // the all-levels-done window.
  void SetDisplay(plat::Display* display) {
    m_pDisplay = display;
    m_screen.SetDisplay(display);
  }
  void SetFramesPerSecond(int fps) { m_nFramesPerSecond = fps; }
  // Runs the state machine once (what a draw does).
  void RunStateMachine();

  int32_t GetScreenState() const { return m_nScreenState; }
  int32_t GetPreviousState() const { return m_nPreviousState; }
  CMenuWnd* GetMenuWindow() const { return m_pMenu.get(); }
  CGameScreen& GameScreen() { return m_screen; }
  CHighScoreList& HighScores() { return m_scores; }
  CSoundBank& Sounds() { return m_sounds; }

 private:
  // Sets a state from a command, keeping the one before.
  void SetState(int32_t state);
  void CloseMenuWindow();
  void OpenMenu(int32_t id);
  void StartPlay();
  void StopPlayAndClear();
  void ReportPoints();
  void PlayMenuMusic();
  // The name entered for a new high score (see the file comment).
  void KeepScore(const CWideString& name, int32_t score);

  const CInoSection* m_pSection = nullptr;
  CSprite m_background;
  CGameScreen m_screen;
  std::unique_ptr<CMenuWnd> m_pMenu;
  std::unique_ptr<CMenuWnd> m_pCovered;
  int32_t m_nScreenState = 0;
  int32_t m_nPreviousState = 0;
  // The state an options window returns to.
  int32_t m_nReturnState = 0;
  int32_t m_nBacklightCountdown = 300;
  int32_t m_nSaveCountdown = 600;
  bool m_bCreated = false;
  CHighScoreList m_scores;
  CSoundBank m_sounds;
  CProgressWnd* m_pLoading = nullptr;
  plat::Display* m_pDisplay = nullptr;
  int m_nFramesPerSecond = 25;
};

}  // namespace tessel
