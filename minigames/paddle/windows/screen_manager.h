// CScreenManagerWnd: the paddle game's root window (id 10001). It owns the
// intro, the menu screens, the close-button screen (z 1000, always on top)
// and the game window, shows one of them at a time, and switches between
// them in its tick: a screen's command only records the next state
// (OnMessage), and the next Tick carries it out, so the last command before
// a tick wins and no screen is deleted inside its own notification. It also
// owns the local score list "hscores_classic", applies the shared volumes
// when it is made, keeps the backlight alive on external power, and asks the
// application to quit with the request code 64.
//
// Threads: Tick on the game thread, commands from input and ticks, all under
// the application lock.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/base_wnd.h"
#include "minigames/shell/local_score_list.h"

class CIntroScreen;
class CCloseScreen;
class CMainMenuScreen;
class COptionsScreen;
class CHighScoresScreen;
class CContinueScreen;
class CAddHighScoreScreen;
class CYouLoseScreen;
class CYouWinScreen;
class CInstructionsScreen;
class CInGameMenuScreen;
class CPaddleGameWnd;
class CMenuScreen;

constexpr int32_t kScreenManagerId = 10001;
constexpr int32_t kPaddleGameWndId = 4444000;
// The request code that ends the application.
constexpr int32_t kPaddleRequestQuit = 64;

class CScreenManagerWnd : public CBaseWnd {
 public:
  // Applies the shared sound and music volumes to the speaker.
  CScreenManagerWnd();
  ~CScreenManagerWnd() override;

  // Base Create with style 8, the score list, the intro and the close
  // screen; ZE_RESNOTREADY without the window layer's packages. 0.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // The backlight, then the pending state.
  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t code, uint32_t rawKey) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  // The commands of the screens: the next state; 0 when handled, else 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  void SetState(int state) { m_nState = state; }
  int GetState() const { return m_nState; }

  // The screen shown now (the topmost child under the close screen), or null.
  CBaseWnd* CurrentScreen() const;
  CLocalScoreList* ScoreList() const { return m_pScores.get(); }
  CPaddleGameWnd* GameWindow() const { return m_pGame; }
  CIntroScreen* Intro() const { return m_pIntro; }
  CCloseScreen* CloseScreen() const { return m_pClose; }
  CMainMenuScreen* MainMenu() const { return m_pMainMenu; }
  CAddHighScoreScreen* AddScoreScreen() const { return m_pAddScore; }
  CYouWinScreen* WinScreen() const { return m_pWin; }
  CInGameMenuScreen* InGameMenu() const { return m_pInGame; }

 private:
  void RunState();
  // Shows the screen: inserts it again, or creates it (then `created`).
  template <class T>
  T* Show(T*& screen, int32_t id, bool* created = nullptr);
  // Takes the screen out of the children and deletes it.
  template <class T>
  void Leave(T*& screen);
  // The same, releasing the shared menu background first.
  template <class T>
  void LeaveReleasing(T*& screen);
  CPaddleGameWnd* ShowGame(bool* created);
  void DeleteGame();

  int m_nState = 0;
  int m_nBacklight = 300;
  std::unique_ptr<CLocalScoreList> m_pScores;
  CIntroScreen* m_pIntro = nullptr;
  CCloseScreen* m_pClose = nullptr;
  CMainMenuScreen* m_pMainMenu = nullptr;
  COptionsScreen* m_pOptions = nullptr;
  CHighScoresScreen* m_pHighScores = nullptr;
  CContinueScreen* m_pContinue = nullptr;
  CAddHighScoreScreen* m_pAddScore = nullptr;
  CYouLoseScreen* m_pLose = nullptr;
  CYouWinScreen* m_pWin = nullptr;
  CInstructionsScreen* m_pInstructions = nullptr;
  CInGameMenuScreen* m_pInGame = nullptr;
  CPaddleGameWnd* m_pGame = nullptr;
};
