/*
 * Drives the paddle game's screens as a state machine kept in m_nState. OnMessage turns a screen's
 * command into a transition state and touches no window. The next Tick runs RunState, which
 * removes the old screen, shows or creates the next one, and settles on a resting state (1 game, 2
 * main menu, 7 or 8 options, and so on). A screen that is left has its pointer nulled, so it is
 * rebuilt fresh the next time it is shown. The game window survives the in-game menu because it is
 * removed from the children but kept.
 */
#include "minigames/paddle/windows/screen_manager.h"

#include <type_traits>

#include "framework/app/sound_object.h"
#include "framework/core/stores.h"
#include "framework/core/system_helpers.h"
#include "suite/game_services.h"
#include "minigames/paddle/windows/game_wnd.h"
#include "minigames/paddle/windows/menu_screens.h"
#include "platform/sound/sound.h"

namespace {

// Style of every screen the manager creates except the intro, which gets the caller's style.
constexpr uint32_t kScreenStyle = kWndStyleReverseHit;
// With 300, the first refresh comes on the 301st tick: m_nBacklight starts at 300 and must count
// down to 0 first.
constexpr int kBacklightTicks = 300;
// The close screen's z order. Create sets it before sorting the children.
constexpr int32_t kCloseScreenZ = 1000;

}  // namespace

CScreenManagerWnd::CScreenManagerWnd() {
  // Without a speaker the shared volumes are not applied.
  if (g_pSpeaker != nullptr) {
    g_pSpeaker->volumeMusics(ReadMusicVolume());
    g_pSpeaker->volumeSounds(ReadSoundVolume());
  }
}

CScreenManagerWnd::~CScreenManagerWnd() {
  // Focus is cleared before the screens it may point at are deleted.
  SetFocus(nullptr);
  delete m_pClose;
  delete m_pGame;
  delete m_pMainMenu;
  m_pScores.reset();
  delete m_pHighScores;
  delete m_pIntro;
  delete m_pContinue;
  delete m_pInstructions;
  delete m_pInGame;
  delete m_pAddScore;
  delete m_pWin;
  delete m_pLose;
  delete m_pOptions;
}

ZRESULT CScreenManagerWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  CBaseWnd::Create(id, rect, parent, style | kWndStyleReverseHit);
  // The score list is loaded once here. It serves the lose, win and add-score paths of OnMessage
  // and RunState.
  m_pScores = std::make_unique<CLocalScoreList>(kPaddleScoreGame);
  m_pScores->Init("hscores_classic");
  m_pScores->Load();
  m_pIntro = new CIntroScreen();
  m_pIntro->Create(kIntroScreenId, m_rcWindow, this, style);
  // State 0 has no case in RunState, so nothing changes until the intro sends kCmdIntroDone.
  m_nState = 0;
  // If the close_wnd section is missing, the rect stays all zero.
  plat::Rect closeRect{};
  if (const CInoSection* s = GuiStore().FindSection("close_wnd")) s->GetRect("close_wnd_rect", closeRect);
  m_pClose = new CCloseScreen(kPaddleScreens);
  m_pClose->Create(kCloseScreenId, closeRect, this, kScreenStyle);
  m_pClose->m_nZOrder = kCloseScreenZ;
  SortChildren();
  return Z_OK;
}

// The manager draws nothing and ignores every key and pen event.
ZRESULT CScreenManagerWnd::Draw(plat::Surface&, int, int, intptr_t) { return Z_OK; }
int32_t CScreenManagerWnd::KeyDown(int32_t, uint32_t) { return 0; }
int32_t CScreenManagerWnd::KeyUp(int32_t, uint32_t) { return 0; }
ZRESULT CScreenManagerWnd::PenDown(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CScreenManagerWnd::PenUp(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CScreenManagerWnd::PenDoubleClick(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CScreenManagerWnd::PenMove(int, int, const ZPoint*) { return Z_OK; }

// Walks all children and keeps the last one that is not the close screen. The answer therefore
// depends on the children's order, and it is null when only the close screen is there.
CBaseWnd* CScreenManagerWnd::CurrentScreen() const {
  CBaseWnd* current = nullptr;
  for (int i = 0; i < m_children.GetSize(); ++i)
    if (m_children[i] != m_pClose) current = m_children[i];
  return current;
}

intptr_t CScreenManagerWnd::OnMessage(uint32_t type, intptr_t p, intptr_t) {
  // Each command only picks a transition state, and RunState carries it out on the next Tick. If
  // two commands arrive before one tick, only the second takes effect.
  int next = -1;
  switch (type) {
    case kPaddleGameLost:
      // p carries the final score. A score the list accepts leads to 17 (enter a name), otherwise
      // 20 (lose screen); with no score list it is always 20.
      next = m_pScores && m_pScores->Qualifies(static_cast<int32_t>(p)) ? 17 : 20;
      break;
    case kPaddleGameWon: next = 24; break;
    case kCmdIntroDone: next = 5; break;
    case kPaddleGameMenu: next = 32; break;
    case kCmdMainNewGame: next = 3; break;
    case kCmdMainBack:
    case kCmdContinueBack:
      // The quit is only recorded in m_nPendingCommand; the state is left as it is.
      m_nPendingCommand = kPaddleRequestQuit;
      return 0;
    case kCmdMainOptions: next = 6; break;
    case kCmdMainHighScores: next = 11; break;
    case kCmdMainInstructions: next = 29; break;
    case kCmdOptionsBack:
      // Options opened from the main menu rest in 7 and those opened from the in-game menu rest in
      // 8. Back returns to where options came from, and in any other state it is ignored.
      if (m_nState == 7) next = 9;
      else if (m_nState == 8) next = 10;
      else return 0;
      break;
    case kCmdHighScoresBack: next = 13; break;
    case kCmdContinue: next = 15; break;
    case kCmdContinueMenu: next = 16; break;
    case kCmdAddScoreOk: next = 19; break;
    case kCmdLosePlayAgain: next = 22; break;
    case kCmdLoseMainMenu: next = 23; break;
    case kCmdWinClosed: next = 26; break;
    case kCmdInstructionsBack: next = 31; break;
    case kCmdClose: next = 40; break;
    case kCmdInGameMainMenu: next = 36; break;
    case kCmdInGamePlayAgain: next = 35; break;
    case kCmdInGameOptions: next = 37; break;
    case kCmdInGameBack: next = 34; break;
    // Unknown messages return kWndAnswer and leave the state unchanged.
    default: return kWndAnswer;
  }
  m_nState = next;
  return 0;
}

ZRESULT CScreenManagerWnd::Tick(uint32_t) {
  // The counter drops by one per tick. At 0 it restarts and, only on external power, sets the
  // backlight level again.
  if (m_nBacklight != 0) {
    --m_nBacklight;
  } else {
    m_nBacklight = kBacklightTicks;
    if (IsOnExternalPower()) SetBacklightLevel(-1);
  }
  // Pending transitions run after the backlight, at most one per tick.
  RunState();
  return Z_OK;
}

template <class T>
T* CScreenManagerWnd::Show(T*& screen, int32_t id, bool* created) {
  // Reports whether this call built the screen, so callers set it up only once.
  if (created != nullptr) *created = screen == nullptr;
  if (screen != nullptr) {
    // A kept screen, such as the game window after the in-game menu, is put back among the
    // children instead of being rebuilt.
    InsertChild(screen);
  } else {
    if constexpr (std::is_constructible_v<T, const MenuScreenSet&>)
      screen = new T(kPaddleScreens);
    else
      screen = new T();
    // A new screen gets kPaddleScreens when its constructor takes a MenuScreenSet, otherwise
    // nothing. It covers the manager's whole window.
    screen->Create(id, m_rcWindow, this, kScreenStyle);
  }
  return screen;
}

template <class T>
void CScreenManagerWnd::Leave(T*& screen) {
  if (screen == nullptr) return;
  // The tick pass may still hold it: it goes when the pass has ended.
  screen->DeleteLater();
  // Nulling the pointer makes the next Show build a new screen.
  screen = nullptr;
}

template <class T>
void CScreenManagerWnd::LeaveReleasing(T*& screen) {
  // The shared menu background is released while the screen still exists, and then the screen
  // leaves like any other.
  if (screen != nullptr) screen->ReleaseSharedBackground();
  Leave(screen);
}

CPaddleGameWnd* CScreenManagerWnd::ShowGame(bool* created) { return Show(m_pGame, kPaddleGameWndId, created); }

void CScreenManagerWnd::DeleteGame() { Leave(m_pGame); }

// Runs the transition picked by OnMessage, then stores the resting state the new screen waits in.
// Resting and unknown states fall to the default and do nothing, so each transition runs once.
void CScreenManagerWnd::RunState() {
  bool created = false;
  switch (m_nState) {
    case 3:
      ShowGame(&created);
      // Only a newly built game window starts a new game.
      if (created) m_pGame->StartNewGame();
      Leave(m_pMainMenu);
      m_nState = 1;
      break;
    case 5:
      Leave(m_pIntro);
      // A saved game first offers the continue screen (14); otherwise the main menu is shown (2).
      if (HasSavedPaddleGame()) {
        Show(m_pContinue, kContinueScreenId);
        m_nState = 14;
      } else {
        Show(m_pMainMenu, kMainMenuScreenId);
        m_nState = 2;
      }
      break;
    case 6:
      Leave(m_pMainMenu);
      Show(m_pOptions, kOptionsScreenId);
      m_nState = 7;
      break;
    case 9:
      Leave(m_pOptions);
      Show(m_pMainMenu, kMainMenuScreenId);
      m_nState = 2;
      break;
    case 10:
      Leave(m_pOptions);
      Show(m_pInGame, kInGameMenuScreenId);
      m_nState = 33;
      break;
    case 11:
      Leave(m_pMainMenu);
      Show(m_pHighScores, kHighScoresScreenId, &created);
      // The screen is handed the list's entries only when it is first built.
      if (created && m_pScores) m_pHighScores->SetEntries(&m_pScores->GetEntries());
      m_nState = 12;
      break;
    case 13:
      Leave(m_pHighScores);
      Show(m_pMainMenu, kMainMenuScreenId);
      m_nState = 2;
      break;
    case 15:
      LeaveReleasing(m_pContinue);
      ShowGame(&created);
      if (created) m_pGame->ContinueSavedGame();
      m_nState = 1;
      break;
    case 16:
      Leave(m_pContinue);
      Show(m_pMainMenu, kMainMenuScreenId);
      m_nState = 2;
      break;
    case 17: {
      // The score is read before DeleteGame nulls m_pGame, and the saved state is dropped so none
      // outlives the finished game.
      const int score = m_pGame != nullptr ? m_pGame->State().GetScore() : 0;
      if (m_pGame != nullptr) m_pGame->DeleteSavedState();
      DeleteGame();
      Show(m_pAddScore, kAddScoreScreenId, &created);
      // The score is set only on a newly built screen.
      if (created) m_pAddScore->SetScore(score);
      m_nState = 18;
      break;
    }
    case 19:
      // Name and score are read from the screen before Leave nulls it.
      if (m_pAddScore != nullptr && m_pScores) m_pScores->AddScore(m_pAddScore->GetName(), m_pAddScore->GetScore());
      Leave(m_pAddScore);
      Show(m_pMainMenu, kMainMenuScreenId);
      m_nState = 2;
      break;
    case 20:
      if (m_pGame != nullptr) m_pGame->DeleteSavedState();
      DeleteGame();
      Show(m_pLose, kLoseScreenId);
      m_nState = 21;
      break;
    case 22:
      LeaveReleasing(m_pLose);
      ShowGame(&created);
      // StartNewGame runs whether or not the window was just built.
      m_pGame->StartNewGame();
      m_nState = 1;
      break;
    case 23:
      Leave(m_pLose);
      Show(m_pMainMenu, kMainMenuScreenId);
      m_nState = 2;
      break;
    case 24: {
      const int score = m_pGame != nullptr ? m_pGame->State().GetScore() : 0;
      if (m_pGame != nullptr) m_pGame->DeleteSavedState();
      DeleteGame();
      // Built here rather than through Show, so that SetScore is called before Create.
      if (m_pWin == nullptr) {
        m_pWin = new CYouWinScreen(kPaddleScreens);
        m_pWin->SetScore(score);
        m_pWin->Create(kWinScreenId, m_rcWindow, this, kScreenStyle);
      } else {
        InsertChild(m_pWin);
      }
      m_nState = 25;
      break;
    }
    case 26: {
      // The score is read before Leave nulls m_pWin. A score the list accepts goes to the
      // add-score screen (18), otherwise to the main menu.
      const int score = m_pWin != nullptr ? m_pWin->GetScore() : 0;
      Leave(m_pWin);
      if (m_pScores && m_pScores->Qualifies(score)) {
        Show(m_pAddScore, kAddScoreScreenId, &created);
        if (created) m_pAddScore->SetScore(score);
        m_nState = 18;
      } else {
        Show(m_pMainMenu, kMainMenuScreenId);
        m_nState = 2;
      }
      break;
    }
    case 29:
      Leave(m_pMainMenu);
      Show(m_pInstructions, kInstructionsScreenId);
      m_nState = 30;
      break;
    case 31:
      Leave(m_pInstructions);
      Show(m_pMainMenu, kMainMenuScreenId);
      m_nState = 2;
      break;
    case 32:
      // The game is paused and taken out of the children but kept, so state 34 can put it back.
      // With no game the menu still opens.
      if (m_pGame != nullptr) {
        m_pGame->PauseGame();
        RemoveChild(m_pGame);
      }
      Show(m_pInGame, kInGameMenuScreenId);
      m_nState = 33;
      break;
    case 34:
      // The game returns among the children before the menu leaves, and only then resumes.
      if (m_pGame != nullptr) InsertChild(m_pGame);
      LeaveReleasing(m_pInGame);
      if (m_pGame != nullptr) m_pGame->ResumeGame();
      m_nState = 1;
      break;
    case 35:
      // The menu is taken out of the children and a fresh game is started; only after that is the
      // menu released and deleted.
      if (m_pInGame != nullptr) RemoveChild(m_pInGame);
      DeleteGame();
      ShowGame(&created);
      m_pGame->StartNewGame();
      LeaveReleasing(m_pInGame);
      m_nState = 1;
      break;
    case 36:
      // Leaving from the in-game menu deletes the paused game window.
      Leave(m_pInGame);
      DeleteGame();
      Show(m_pMainMenu, kMainMenuScreenId);
      m_nState = 2;
      break;
    case 37:
      Leave(m_pInGame);
      Show(m_pOptions, kOptionsScreenId);
      // State 8 marks options opened from the game, so back leads to the in-game menu through
      // state 10. The paused game stays out of the children meanwhile.
      m_nState = 8;
      break;
    case 40:
      // The state stays 40, so every later tick records the quit request again.
      m_nPendingCommand = kPaddleRequestQuit;
      break;
    default:
      break;
  }
}
