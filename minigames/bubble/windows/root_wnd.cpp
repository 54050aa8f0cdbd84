/*
 * Drives the bubble game's screens as a two-step state machine. OnMessage turns a command or game
 * notification into an action state in m_nState, and the next Tick runs RunState, which builds,
 * shows, hides or deletes screens and the game window and then sets a waiting state. Show, Hide
 * and Drop manage each screen pointer, which stays null until first use; NewGame, ShowGame and
 * DeleteGame do the same for the game window. GameParams are copied out of a screen or game before
 * it is deleted and handed to the next one, and the two score lists are picked by type, 1 meaning
 * puzzle.
 */
#include "minigames/bubble/windows/root_wnd.h"

#include <type_traits>

#include "framework/core/ino_file.h"
#include "framework/core/settings_file.h"
#include "framework/core/stores.h"
#include "framework/core/system_helpers.h"
#include "suite/game_services.h"
#include "minigames/bubble/windows/game_wnd.h"
#include "minigames/bubble/sounds.h"
#include "platform/sound/sound.h"
#include "platform/system/text.h"

namespace orbello {

namespace {

constexpr uint32_t kScreenStyle = 8;
constexpr uint32_t kOptionsStyle = 0x28;
constexpr int32_t kCloseZ = 1000;

// A score screen's display time: "showDelay" of its section (30 without
// the key), 90 without the section.
int DisplayTime(const char* section) {
  const CInoSection* s = GuiStore().FindSection(section);
  return s ? s->GetInt("showDelay", 30) : 90;
}

// The parameters of a game window's game (none without one).
GameParams ParamsOf(const CBubbleGameWnd* game) {
  // A null game yields a default GameParams, so callers can use this after the game window is gone
  // or was never made.
  GameParams p;
  if (game == nullptr) return p;
  p.type = game->GetGameType();
  p.difficulty = game->GetDifficultyName();
  p.puzzleSet = game->GetPuzzleSet();
  p.level = game->GetPuzzleLevel();
  p.score = game->GetScore();
  return p;
}

std::string PuzzleSetOf(const std::string& difficulty) {
  // Example: "hard" gives "hard_puzzle"; an empty difficulty stays empty so no puzzle set is
  // named.
  return difficulty.empty() ? std::string() : difficulty + "_puzzle";
}

}  // namespace

bool HasSavedBubbleGame() {
  CInoFile store;
  store.SetScramble(1);
  const std::string path = GetProgramFolder().ToUtf8() + "gamestate.ino";
  // Counts as a save only if the file both loads (a non-negative result, read with scramble mode 1
  // and capped at kMaxSavedGameBytes) and holds a "finalize" section.
  return LoadOwnFile(store, CWideString(plat::Utf8ToUtf16(path).c_str()), "saved game", kMaxSavedGameBytes) >= 0 &&
         store.FindSection("finalize") != nullptr;
}

CRootWnd::CRootWnd() {
  CSoundPool& pool = CSoundPool::Instance();
  pool.SetPreloadList(BubbleSoundPreloadList());
  // Preloading happens once per root window, at construction, before any screen exists.
  pool.PreloadAll();
}

CRootWnd::~CRootWnd() {
  DeleteGame(false);
  // The list covers shown and hidden screens alike, since Hide keeps the object; a null entry is
  // simply skipped by delete.
  for (CBaseWnd* w : std::initializer_list<CBaseWnd*>{m_pIntro, m_pClose, m_pMainMenu, m_pNewGame, m_pOptions,
                                                      m_pClassicScores, m_pPuzzleScores, m_pContinue, m_pAddScore,
                                                      m_pLose, m_pWin, m_pPuzzleLevel, m_pInstructions, m_pInGame})
    delete w;
  m_classic.reset();
  m_puzzle.reset();
  SetFocus(nullptr);
}

void CRootWnd::ApplySharedVolumes() {
  // Without a speaker nothing is set; otherwise the stored volumes are read anew on each call.
  if (g_pSpeaker == nullptr) return;
  g_pSpeaker->volumeMusics(ReadMusicVolume());
  g_pSpeaker->volumeSounds(ReadSoundVolume());
}

ZRESULT CRootWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // The base Create's result is not checked; this method returns Z_OK in every case.
  CBaseWnd::Create(id, rect, parent, style);
  ApplySharedVolumes();
  // Each list is created, named and loaded here; ListOf dereferences them without a null check, so
  // they must exist before any state runs.
  m_classic = std::make_unique<CLocalScoreList>(kBubbleScoreGame);
  m_classic->Init("hscores_classic");
  m_classic->Load();
  m_puzzle = std::make_unique<CLocalScoreList>(kBubbleScoreGame);
  m_puzzle->Init("hscores_puzzle");
  m_puzzle->Load();
  // Read once here, so the rotation times are fixed for the window's life.
  m_nClassicTime = DisplayTime("hs_classic_wnd");
  m_nPuzzleTime = DisplayTime("hs_puzzle_wnd");
  plat::Rect closeRect{};
  if (const CInoSection* s = GuiStore().FindSection("close_wnd")) {
    int v[4] = {0, 0, 0, 0};
    // The four ints are x, y, width, height: {10, 20, 100, 40} becomes the rect {10, 20, 110, 60}.
    // Without the section or key the overlay gets an empty rect.
    if (s->GetFourInts("close_wnd_rect", v)) closeRect = plat::Rect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
  }
  m_pClose = new CCloseScreen(kBubbleScreens);
  m_pClose->Create(kCloseId, closeRect, this, style);
  // The overlay's z order is set before sorting so it takes its place by that value; CurrentScreen
  // skips it when looking for the screen shown.
  m_pClose->m_nZOrder = kCloseZ;
  SortChildren();
  m_pIntro = new CIntroScreen();
  m_pIntro->Create(kIntroId, rect, this, style);
  // State 0 matches no case in RunState, so nothing happens until the intro reports kCmdIntroDone
  // (state 6).
  m_nState = 0;
  return Z_OK;
}

CBaseWnd* CRootWnd::CurrentScreen() const {
  // With only the overlay present the result is null.
  for (int i = 0; i < m_children.GetSize(); ++i)
    if (m_children[i] != m_pClose) return m_children[i];
  return nullptr;
}

template <class T, class... A>
T* CRootWnd::Show(T*& screen, int32_t id, A&&... args) {
  // First use builds the screen over the whole window from the shared screen set plus any extra
  // constructor arguments; only the options screen gets style 0x28. Later calls just re-insert the
  // kept object, so it keeps its state from the last showing.
  if (screen == nullptr) {
    screen = new T(kBubbleScreens, std::forward<A>(args)...);
    screen->Create(id, plat::Rect{0, 0, m_rcWindow.Width(), m_rcWindow.Height()}, this,
                   id == kOptionsId ? kOptionsStyle : kScreenStyle);
  } else {
    InsertChild(screen);
  }
  return screen;
}

template <class T>
void CRootWnd::Hide(T* screen) {
  // The object is kept, so a later Show or InsertChild brings it back as it was.
  if (screen != nullptr) RemoveChild(screen);
}

template <class T>
void CRootWnd::Drop(T*& screen, bool releaseBackground) {
  if (screen == nullptr) return;
  RemoveChild(screen);
  // Only menu screens have a shared background to release; the compile-time check lets other types
  // use Drop too.
  if constexpr (std::is_base_of_v<CMenuScreen, T>) {
    if (releaseBackground) screen->ReleaseSharedBackground();
  }
  delete screen;
  // Nulling the caller's pointer is what makes the next Show build a fresh screen.
  screen = nullptr;
}

CBubbleGameWnd* CRootWnd::NewGame(const GameParams& p, int request) {
  // Any current game is deleted without the game-over mark before the new one is made.
  DeleteGame(false);
  m_pGame = new CBubbleGameWnd();
  m_pGame->SetGameType(p.type);
  // An empty difficulty leaves the game's own default; puzzle set and level apply only to type 1
  // (puzzle).
  if (!p.difficulty.empty()) m_pGame->SetDifficulty(p.difficulty.c_str());
  if (p.type == 1) {
    m_pGame->SetPuzzleSet(p.puzzleSet);
    m_pGame->SetPuzzleLevel(p.level);
  }
  // The start request (classic, puzzle or continue) is set before Create.
  m_pGame->SetGameState(request);
  m_pGame->Create(kGameWndId, plat::Rect{0, 0, m_rcWindow.Width(), m_rcWindow.Height()}, this, kScreenStyle);
  return m_pGame;
}

void CRootWnd::ShowGame() {
  // Re-inserts the kept game window and gives it focus; without a game nothing happens.
  if (m_pGame != nullptr) {
    InsertChild(m_pGame);
    SetFocus(m_pGame);
  }
}

void CRootWnd::DeleteGame(bool gameOver) {
  if (m_pGame == nullptr) return;
  RemoveChild(m_pGame);
  // The mark is set only where a game was lost or a classic round or a whole puzzle set was
  // cleared, not when it is abandoned, replaced or continued at the next level.
  if (gameOver) m_pGame->SetGameOver();
  delete m_pGame;
  m_pGame = nullptr;
}

void CRootWnd::NewWinScreen(const GameParams& p) {
  delete m_pWin;
  m_pWin = new CYouWinScreen(kBubbleScreens);
  // Parameters are set before Create so the screen has them while it is built.
  m_pWin->m_params = p;
  m_pWin->Create(kWinId, plat::Rect{0, 0, m_rcWindow.Width(), m_rcWindow.Height()}, this, kScreenStyle);
}

void CRootWnd::ShowScores(bool puzzle) {
  CHighScoresScreen* s = puzzle ? Show(m_pPuzzleScores, kPuzzleScoresId, true)
                                : Show(m_pClassicScores, kClassicScoresId, false);
  // The screen reads the entries of the matching list; resetting m_nRotation makes the display
  // time count from this showing.
  s->SetEntries(&(puzzle ? m_puzzle : m_classic)->GetEntries());
  m_nRotation = 0;
}

intptr_t CRootWnd::OnMessage(uint32_t type, intptr_t p, intptr_t) {
  // Each mapped command only sets the next state (or the quit request) and returns 0; RunState
  // acts on it at the next tick.
  switch (type) {
    case kCmdIntroDone: m_nState = 6; return 0;
    case kCmdMainNewGame: m_nState = 3; return 0;
    case kCmdMainBack:
    case kCmdContinueBack:
    // Back from the main menu or continue screen only requests quit; the close button also sets
    // state 52, which repeats the request on each tick.
    case kCmdClose: m_nPendingCommand = kRequestQuit; if (type == kCmdClose) m_nState = 52; return 0;
    case kCmdMainOptions: m_nState = 8; return 0;
    case kCmdMainHighScores: m_nState = 13; return 0;
    case kCmdMainInstructions: m_nState = 41; return 0;
    case kCmdNewGameStart: m_nState = 7; return 0;
    case kCmdNewGameBack: m_nState = 5; return 0;
    case kCmdOptionsBack:
      // One options screen serves two menus: state 9 means it was opened from the main menu, 10
      // from the in-game menu, and back returns there.
      if (m_nState == 9) m_nState = 11;
      else if (m_nState == 10) m_nState = 12;
      return 0;
    case kCmdClassicScoresBack: m_nState = 15; return 0;
    case kCmdPuzzleScoresBack: m_nState = 18; return 0;
    case kCmdContinue: m_nState = 20; return 0;
    case kCmdContinueMenu: m_nState = 21; return 0;
    case kCmdAddScoreOk: m_nState = 24; return 0;
    case kCmdLosePlayAgain: m_nState = 28; return 0;
    case kCmdLoseMainMenu: m_nState = 29; return 0;
    case kCmdWinClosed: m_nState = 32; return 0;
    case kCmdNextLevel: m_nState = 38; return 0;
    // The level screen leaves the children now; state 40 still reads its parameters before
    // deleting it.
    case kCmdNoNextLevel: Hide(m_pPuzzleLevel); m_nState = 40; return 0;
    case kCmdInstructionsBack: m_nState = 43; return 0;
    case CBubbleGameWnd::kNotifyLost:
      // p carries the final score: one that qualifies for the game type's list goes to name entry
      // (27), else to the lose screen (25); without a game the notification is ignored.
      if (m_pGame != nullptr) m_nState = ListOf(m_pGame->GetGameType()).Qualifies(static_cast<int32_t>(p)) ? 27 : 25;
      return 0;
    case CBubbleGameWnd::kNotifyClassicCleared: m_nState = 30; return 0;
    case CBubbleGameWnd::kNotifyPuzzleCleared: m_nState = 35; return 0;
    case CBubbleGameWnd::kNotifyMenu: m_nState = 44; return 0;
    case kCmdInGameMainMenu: m_nState = 48; return 0;
    case kCmdInGamePlayAgain: m_nState = 47; return 0;
    case kCmdInGameOptions: m_nState = 49; return 0;
    case kCmdInGameBack: m_nState = 46; return 0;
    default: return kWndAnswer;
  }
}

ZRESULT CRootWnd::Tick(uint32_t) {
  // Counts down kBacklightTicks ticks, then on the next one sets the backlight with -1 (only on
  // external power) and restarts: one check every 301 ticks.
  if (m_nBacklight > 0) {
    --m_nBacklight;
  } else {
    if (IsOnExternalPower()) SetBacklightLevel(-1);
    m_nBacklight = kBacklightTicks;
  }
  RunState();
  return Z_OK;
}

void CRootWnd::RunState() {
  const plat::Rect screen{0, 0, m_rcWindow.Width(), m_rcWindow.Height()};
  // Each action state works in one tick and ends in a waiting state (1 playing, 2 main menu, 4, 9,
  // 10, 19, 23, 26, 31, 36, 42, 45) that RunState ignores until a command sets another; 14 and 17
  // instead count ticks.
  switch (m_nState) {
    case 3:
      Show(m_pNewGame, kNewGameId);
      Drop(m_pMainMenu);
      m_nState = 4;
      break;
    case 5:
      Drop(m_pNewGame);
      Show(m_pMainMenu, kMainMenuId);
      m_nState = 2;
      break;
    case 6:
      Drop(m_pIntro);
      // A loadable save with "finalize" offers the continue screen; otherwise the main menu comes
      // straight up.
      if (HasSavedBubbleGame()) {
        Show(m_pContinue, kContinueId);
        m_nState = 19;
      } else {
        Show(m_pMainMenu, kMainMenuId);
        m_nState = 2;
      }
      break;
    case 7: {
      GameParams p;
      // Difficulty and mode are read before Drop deletes the screen; without the screen the game
      // is classic with no difficulty.
      const std::string d = m_pNewGame ? m_pNewGame->Difficulty() : std::string();
      p.type = m_pNewGame && !m_pNewGame->IsClassic() ? 1 : 0;
      Drop(m_pNewGame, true);
      // An existing game window is shown as it is instead of starting another.
      if (m_pGame != nullptr) {
        ShowGame();
      } else {
        if (!d.empty()) {
          // Example: "medium" gives difficulty "medium_lvl" and puzzle set "medium_puzzle";
          // NewGame passes the set only for puzzle games.
          p.difficulty = d + "_lvl";
          p.puzzleSet = PuzzleSetOf(d);
        }
        NewGame(p, p.type == 1 ? CBubbleGameWnd::kStartPuzzle : CBubbleGameWnd::kStartClassic);
      }
      m_nState = 1;
      break;
    }
    case 8:
      Drop(m_pMainMenu);
      Show(m_pOptions, kOptionsId);
      m_nState = 9;
      break;
    case 11:
      Drop(m_pOptions);
      Show(m_pMainMenu, kMainMenuId);
      m_nState = 2;
      break;
    case 12:
      Drop(m_pOptions);
      Show(m_pInGame, kInGameMenuId);
      m_nState = 45;
      break;
    case 13:
      Drop(m_pMainMenu);
      ShowScores(false);
      m_nState = 14;
      break;
    case 14:
      // The classic table shows for m_nClassicTime ticks, then the puzzle table for m_nPuzzleTime,
      // and back; with 30 and 90 the cycle is 120 ticks, since ShowScores resets the count.
      if (++m_nRotation == m_nClassicTime) {
        Drop(m_pClassicScores);
        ShowScores(true);
        m_nState = 17;
      }
      break;
    case 17:
      if (++m_nRotation == m_nPuzzleTime) {
        Drop(m_pPuzzleScores);
        ShowScores(false);
        m_nState = 14;
      }
      break;
    case 15:
      Drop(m_pClassicScores);
      Show(m_pMainMenu, kMainMenuId);
      m_nState = 2;
      break;
    case 18:
      Drop(m_pPuzzleScores);
      Show(m_pMainMenu, kMainMenuId);
      m_nState = 2;
      break;
    case 20:
      Drop(m_pContinue, true);
      // An existing game is shown; otherwise a game is made with default parameters and the
      // continue request.
      if (m_pGame != nullptr)
        ShowGame();
      else
        NewGame(GameParams{}, CBubbleGameWnd::kStartContinue);
      m_nState = 1;
      break;
    case 21:
      Drop(m_pContinue);
      Show(m_pMainMenu, kMainMenuId);
      m_nState = 2;
      break;
    case 22: {
      // Parameters are copied before the win screen is deleted.
      const GameParams p = m_pWin ? m_pWin->m_params : GameParams{};
      Show(m_pAddScore, kAddScoreId)->m_params = p;
      Drop(m_pWin);
      m_nState = 23;
      break;
    }
    case 24:
      // The entered name and score go into the list of the finished game's type.
      if (m_pAddScore != nullptr)
        ListOf(m_pAddScore->m_params.type).AddScore(m_pAddScore->GetName(), m_pAddScore->m_params.score);
      Drop(m_pAddScore);
      Show(m_pMainMenu, kMainMenuId);
      m_nState = 2;
      break;
    case 25: {
      // Parameters are taken from the game before it is deleted.
      const GameParams p = ParamsOf(m_pGame);
      Hide(m_pGame);
      // A kept lose screen is re-inserted as it is, without new parameters.
      if (m_pLose == nullptr) {
        m_pLose = new CYouLoseScreen(kBubbleScreens);
        m_pLose->m_params = p;
        m_pLose->Create(kLoseId, screen, this, kScreenStyle);
      } else {
        InsertChild(m_pLose);
      }
      // The game is deleted with the game-over mark only after its parameters are in the screen.
      DeleteGame(true);
      m_nState = 26;
      break;
    }
    case 27: {
      const GameParams p = ParamsOf(m_pGame);
      // A qualifying loss skips the lose screen and goes straight to name entry with the game's
      // parameters.
      DeleteGame(true);
      Show(m_pAddScore, kAddScoreId)->m_params = p;
      m_nState = 23;
      break;
    }
    case 28: {
      const GameParams p = m_pLose ? m_pLose->m_params : GameParams{};
      Hide(m_pLose);
      // Released here because both branches below call Drop without the release flag.
      if (m_pLose) m_pLose->ReleaseSharedBackground();
      if (m_pGame != nullptr) {
        Drop(m_pLose);
        ShowGame();
      } else {
        GameParams q = p;
        // Play again restarts at level 0 with the same type, difficulty and puzzle set.
        q.level = 0;
        Drop(m_pLose);
        NewGame(q, p.type == 1 ? CBubbleGameWnd::kStartPuzzle : CBubbleGameWnd::kStartClassic);
      }
      m_nState = 1;
      break;
    }
    case 29:
      Drop(m_pLose);
      Show(m_pMainMenu, kMainMenuId);
      m_nState = 2;
      break;
    case 30:
      Hide(m_pGame);
      // Parameters are read before DeleteGame destroys the game.
      NewWinScreen(ParamsOf(m_pGame));
      DeleteGame(true);
      m_nState = 31;
      break;
    case 32:
      Hide(m_pWin);
      // A qualifying score runs state 22 in this same tick, moving the win screen's parameters to
      // name entry; otherwise the main menu comes back.
      if (m_pWin != nullptr && ListOf(m_pWin->m_params.type).Qualifies(m_pWin->m_params.score)) {
        m_nState = 22;
        RunState();
      } else {
        Drop(m_pWin);
        Show(m_pMainMenu, kMainMenuId);
        m_nState = 2;
      }
      break;
    case 35: {
      Hide(m_pGame);
      Drop(m_pPuzzleLevel);
      // Parameters are set before Create because Create fails when the gui data has no section for
      // the next level.
      m_pPuzzleLevel = new CPuzzleLevelScreen();
      m_pPuzzleLevel->m_params = ParamsOf(m_pGame);
      if (m_pPuzzleLevel->Create(kPuzzleLevelId, screen, this, kScreenStyle) != Z_OK) {
        // The set is done: the win screen with the puzzle score.
        DeleteGame(true);
        // Without a next level the set is finished: the game ends with the game-over mark, and
        // states 37 then 40 run now to show the win screen.
        m_nState = 37;
        RunState();
      } else {
        // With a next level the game is deleted without the game-over mark; state 36 waits for the
        // level screen's notification.
        DeleteGame(false);
        m_nState = 36;
      }
      break;
    }
    case 37:
      m_nState = 40;
      // m_pPuzzleLevel is set by state 35 even when its Create failed, so that path reaches state
      // 40 in the same tick.
      if (m_pPuzzleLevel != nullptr) RunState();
      break;
    case 38: {
      const GameParams p = m_pPuzzleLevel ? m_pPuzzleLevel->m_params : GameParams{};
      Hide(m_pPuzzleLevel);
      if (m_pPuzzleLevel) m_pPuzzleLevel->ReleaseSharedBackground();
      if (m_pGame == nullptr) {
        GameParams q = p;
        q.type = 1;
        // Example: clearing level 2 with score 1500 starts level 3 with a start score of 1500,
        // carrying the score over.
        q.level = p.level + 1;
        NewGame(q, CBubbleGameWnd::kStartPuzzle)->SetStartScore(p.score);
      } else {
        ShowGame();
      }
      Drop(m_pPuzzleLevel);
      m_nState = 1;
      break;
    }
    case 40: {
      const GameParams p = m_pPuzzleLevel ? m_pPuzzleLevel->m_params : GameParams{};
      Hide(m_pPuzzleLevel);
      if (m_pPuzzleLevel) m_pPuzzleLevel->ReleaseSharedBackground();
      // The win screen gets the level screen's parameters, including the score carried through the
      // set.
      NewWinScreen(p);
      Drop(m_pPuzzleLevel);
      m_nState = 31;
      break;
    }
    case 41:
      Drop(m_pMainMenu);
      Show(m_pInstructions, kInstructionsId);
      m_nState = 42;
      break;
    case 43:
      Drop(m_pInstructions);
      Show(m_pMainMenu, kMainMenuId);
      m_nState = 2;
      break;
    case 44:
      Hide(m_pGame);
      // Focus is cleared only if the game held it, so the hidden game keeps no focus.
      if (GetFocusWnd() == m_pGame) SetFocus(nullptr);
      Show(m_pInGame, kInGameMenuId);
      m_nState = 45;
      break;
    case 46:
      ShowGame();
      Drop(m_pInGame, true);
      if (m_pGame != nullptr) m_pGame->PlayGameMusic();
      m_nState = 1;
      break;
    case 47: {
      // Restarts with the same parameters, puzzle level included; the old game goes without the
      // game-over mark.
      const GameParams p = ParamsOf(m_pGame);
      Hide(m_pInGame);
      DeleteGame(false);
      NewGame(p, p.type == 1 ? CBubbleGameWnd::kStartPuzzle : CBubbleGameWnd::kStartClassic);
      if (m_pInGame) m_pInGame->ReleaseSharedBackground();
      Drop(m_pInGame);
      m_nState = 1;
      break;
    }
    case 48:
      Drop(m_pInGame);
      // Leaving for the main menu abandons the game without the game-over mark.
      DeleteGame(false);
      Show(m_pMainMenu, kMainMenuId);
      m_nState = 2;
      break;
    case 49:
      Drop(m_pInGame);
      Show(m_pOptions, kOptionsId);
      // State 10 makes options' back return to the in-game menu through state 12.
      m_nState = 10;
      break;
    case 52:
      // Repeated on every tick while the state stays 52.
      m_nPendingCommand = kRequestQuit;
      break;
    default:
      break;
  }
}

}  // namespace orbello
