// CRootWnd: the bubble game's root window (id 10001). It owns every screen
// (screens.h) and the game window (minigames/bubble/windows/game_wnd.h), shows one
// at a time as its child, and switches between them: a command only records
// the next state (OnMessage), and the next Tick carries it out and moves to
// a waiting state, so no screen is deleted inside its own notification. It
// owns the two local score lists, applies the shared volumes when it is
// made, preloads the game's sounds, keeps the backlight alive on external
// power, and asks the application to quit with the request code 64.
//
// Game parameters (type, difficulty, puzzle set, level, score) travel
// through the screens, since a finished game window is deleted before the
// next one starts.
//
// Threads: Tick on the game thread, commands from input and ticks, all under
// the application lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/ui/base_wnd.h"
#include "minigames/shell/local_score_list.h"
#include "minigames/bubble/windows/screens.h"

class CBubbleGameWnd;

namespace orbello {

constexpr int32_t kRootId = 10001;
constexpr int32_t kGameWndId = 10001;
constexpr int32_t kRequestQuit = 64;
constexpr int kBacklightTicks = 300;

// Whether "gamestate.ino" of the program folder loads and has "finalize".
bool HasSavedBubbleGame();

class CRootWnd : public CBaseWnd {
 public:
  // Preloads the game's sounds into the pool.
  CRootWnd();
  // The game window first (it saves and reports), then the screens, then
  // the score lists (each saves itself).
  ~CRootWnd() override;

  // The shared volumes, the score lists, the score screens' display times,
  // the close overlay (z 1000) and the intro; state 0. 0.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface&, int, int, intptr_t) override { return Z_OK; }
  // The backlight, then the current state's action.
  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t, uint32_t) override { return 0; }
  int32_t KeyUp(int32_t, uint32_t) override { return 0; }
  ZRESULT PenDown(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenUp(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenDoubleClick(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenMove(int, int, const ZPoint*) override { return 0; }
  // The commands: the next state. 0 when mapped, else 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  void SetScreenState(int state) { m_nState = state; }
  int GetScreenState() const { return m_nState; }
  static void ApplySharedVolumes();

  // For tests.
  CBubbleGameWnd* GameWindow() const { return m_pGame; }
  CLocalScoreList& ClassicScores() { return *m_classic; }
  CLocalScoreList& PuzzleScores() { return *m_puzzle; }
  // The screen shown now (the first child under the close overlay), or null.
  CBaseWnd* CurrentScreen() const;
  CNewGameScreen* NewGameScreen() const { return m_pNewGame; }
  CAddHighScoreScreen* AddScoreScreen() const { return m_pAddScore; }
  CInGameMenuScreen* InGameMenu() const { return m_pInGame; }
  CPuzzleLevelScreen* PuzzleLevelScreen() const { return m_pPuzzleLevel; }
  int GetDisplayTime(bool puzzle) const { return puzzle ? m_nPuzzleTime : m_nClassicTime; }

 private:
  void RunState();
  template <class T, class... A>
  T* Show(T*& screen, int32_t id, A&&... args);
  template <class T>
  void Hide(T* screen);
  template <class T>
  void Drop(T*& screen, bool releaseBackground = false);
  CBubbleGameWnd* NewGame(const GameParams& p, int request);
  void ShowGame();
  void DeleteGame(bool gameOver);
  CLocalScoreList& ListOf(int type) { return type == 1 ? *m_puzzle : *m_classic; }
  void ShowScores(bool puzzle);
  // A new win screen with the finished game's parameters (an old one goes).
  void NewWinScreen(const GameParams& p);

  int m_nState = 0;
  int m_nBacklight = kBacklightTicks;
  int m_nRotation = 0;
  int m_nClassicTime = 30, m_nPuzzleTime = 30;
  std::unique_ptr<CLocalScoreList> m_classic, m_puzzle;
  CIntroScreen* m_pIntro = nullptr;
  CCloseScreen* m_pClose = nullptr;
  CMainMenuScreen* m_pMainMenu = nullptr;
  CNewGameScreen* m_pNewGame = nullptr;
  COptionsScreen* m_pOptions = nullptr;
  CHighScoresScreen* m_pClassicScores = nullptr;
  CHighScoresScreen* m_pPuzzleScores = nullptr;
  CContinueScreen* m_pContinue = nullptr;
  CAddHighScoreScreen* m_pAddScore = nullptr;
  CYouLoseScreen* m_pLose = nullptr;
  CYouWinScreen* m_pWin = nullptr;
  CPuzzleLevelScreen* m_pPuzzleLevel = nullptr;
  CInstructionsScreen* m_pInstructions = nullptr;
  CInGameMenuScreen* m_pInGame = nullptr;
  CBubbleGameWnd* m_pGame = nullptr;
};

}  // namespace orbello
