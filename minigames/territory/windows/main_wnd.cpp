/*
 * Runs the territory game's root window. Create loads the background, scores, game screen and
 * musics, then opens the intro through the state machine. OnMessage only records a target state
 * with SetState, or leaves a quit or save request. RunStateMachine, driven by each Draw after
 * creation, then closes and opens menus through OpenMenu, which builds them from the layouts in
 * menu_windows.cpp. m_pMenu holds the current menu, and m_pCovered keeps the menu an options
 * window hides until the options close.
 */
#include "minigames/territory/windows/main_wnd.h"

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/core/system_helpers.h"
#include "minigames/shell/earnings.h"
#include "minigames/shell/high_score_table.h"
#include "minigames/shell/kept_score.h"
#include "platform/sound/sound.h"
#include "platform/system/thread.h"

namespace tessel {

namespace {

// Music volumes below this count as off: leaving the options window with a lower music volume
// unloads every music.
constexpr int kMusicOnVolume = 5;
constexpr uint32_t kMenuStyle = 8;

// Picks the window class for a menu id; ids without a class of their own, such as the main and
// continue menus, get a plain CTesselMenuWnd. Only the you-win window gets the frame rate and back
// buffer, the options window the sound bank, and the high-score window the list.
std::unique_ptr<CMenuWnd> MakeMenu(int32_t id, int fps, CSoundBank* sounds, const CHighScoreList* scores,
                                   plat::Surface* backBuffer) {
  switch (id) {
    case kAddScoreWnd:
      return std::make_unique<CAddHighScoreWnd>();
    case kHighScoresWnd:
      return std::make_unique<CHighScoresWnd>(scores);
    case kOptionsWnd:
      return std::make_unique<CMenuOptionsWnd>(sounds);
    case kIntroWnd:
      return std::make_unique<CMenuIntroWnd>();
    case kYouWinWnd:
      return std::make_unique<CYouWinWnd>(fps, backBuffer);
    case kInGameMenuWnd:
      return std::make_unique<CInGameMenuWnd>();
    case kYouLoseWnd:
      return std::make_unique<CYouLoseWnd>();
    case kInstructionsWnd:
      return std::make_unique<CInstructionsWnd>();
    default:
      return std::make_unique<CTesselMenuWnd>();
  }
}

}  // namespace

CMainWnd::CMainWnd() = default;

// The scores are saved and exported and unreported points written before the sound bank is emptied
// and the menus are deleted, so a window closed mid-game still records them.
CMainWnd::~CMainWnd() {
  FreeMenuClickSound();
  SaveAndExportHighScores(m_scores, UserStore(), GetProgramFolder());
  ReportPoints();
  m_sounds.DeleteAll();
  SetFocus(nullptr);
  CloseMenuWindow();
  m_pCovered.reset();
}

ZRESULT CMainWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // Each stage advances the loading window, if one was set, and pauses 10 ms.
  auto step = [this] {
    if (m_pLoading) m_pLoading->StepIt();
    plat::Sleep(10);
  };
  // Without a window package list nothing is created and an error code is returned.
  if (g_pWndPackList == nullptr) return ZR(0xC8661000);
  CBaseWnd::Create(id, rect, parent, style | 8);
  step();
  m_pSection = GuiStore().FindSection("main_wnd");
  if (m_pSection) {
    const uint32_t backId = m_pSection->GetUInt("back_img", 0);
    if (backId != 0) m_background.LoadFromPack(g_pWndPackList->FindPack(backId), backId);
  }
  step();
  m_scores.Load(UserStore());
  step();
  // A failed game screen ends Create with its code; m_bCreated then stays false, so Draw never
  // runs the state machine.
  const ZRESULT made = m_screen.Create(kGameScreenId, rect, this, 0);
  if (made != Z_OK) return made;
  m_screen.OnMessage(kWndMsgSetVisible, 0, 0);
  m_screen.SetBackgroundSprite(&m_background);
  step();
  LoadMenuClickSound("menu_btn_sound");
  m_sounds.AddMusicFromSection(kMenuMusic, SoundStore().FindSection("menu_music"), true);
  m_sounds.AddMusicFromSection(kGameMusic, SoundStore().FindSection("game_music"), true);
  PlayMenuMusic();
  step();
  // Set before the first run so that later draws drive the machine; state 4 makes this run close
  // any menu and open the intro, leaving state 5 with 0 recorded as the previous state.
  m_bCreated = true;
  SetState(4);
  RunStateMachine();
  step();
  step();
  return Z_OK;
}

void CMainWnd::PlayMenuMusic() { m_sounds.PlayMusic(kMenuMusic, -1, true, true); }

void CMainWnd::KeepScore(const CWideString& name, int32_t score) {
  // The list is copied first so that a failed write can put it back.
  const CHighScoreList before = m_scores;
  m_scores.Insert(name, score);
  m_scores.Save(UserStore());
  if (!WriteSettingsNow()) {
    // Not kept: the page shows what the next start shows.
    m_scores = before;
    m_scores.Save(UserStore());
    TellScoreNotSaved(GetProgramFolder().ToUtf8() + "Settings.ino");
    return;
  }
  const CWideString folder = GetProgramFolder();
  // The export runs with its own copies of the folder and of a score table made from m_scores now,
  // so later changes to the list do not reach it.
  ExportKeptScore(folder, [folder, table = TesselScoreTable(m_scores)] { return table.WriteFile(folder, false); });
}

void CMainWnd::SetState(int32_t state) {
  m_nPreviousState = m_nScreenState;
  m_nScreenState = state;
}

void CMainWnd::CloseMenuWindow() {
  if (!m_pMenu) return;
  m_pMenu->OnMessage(kWndMsgSetVisible, 0, 0);
  m_pMenu.reset();
}

void CMainWnd::OpenMenu(int32_t id) {
  const MenuLayout* layout = FindMenuLayout(id);
  auto menu = MakeMenu(id, m_nFramesPerSecond, &m_sounds, &m_scores, m_pDisplay ? m_pDisplay->BackBuffer() : nullptr);
  // A menu is built only when its id has a layout; every id this class opens has one in
  // menu_windows.cpp.
  if (layout) {
    auto* built = static_cast<CTesselMenuWnd*>(menu.get());
    built->Build(*layout, m_rcWindow, this, kMenuStyle);
  }
  // Replaces m_pMenu; callers close the old menu first, except state 6, which moves it into
  // m_pCovered.
  m_pMenu = std::move(menu);
}

// Used when a new game, a saved game or the in-game menu hands over to play; each then sets state
// 1.
void CMainWnd::StartPlay() {
  m_screen.ResumeGame();
  m_sounds.PlayMusic(kGameMusic, -1, true, true);
  m_screen.OnMessage(kWndMsgSetVisible, 1, 0);
}

void CMainWnd::StopPlayAndClear() {
  m_screen.OnMessage(kWndMsgSetVisible, 0, 0);
  m_screen.ClearField();
}

void CMainWnd::ReportPoints() { WriteGameReport(kTesselEarnings, m_screen.PointsSinceLastReport()); }

ZRESULT CMainWnd::Draw(plat::Surface&, int, int, intptr_t) {
  if (m_bCreated) RunStateMachine();
  return Z_OK;
}

// Example: kCmdNewGame sets 23; the next draw closes the menu and starts a game, leaving 1 on
// success, or clears the screen and goes to 2, which the following draw turns into the main menu
// at 3.
void CMainWnd::RunStateMachine() {
  // State changes here keep the previous state: only commands set it.
  auto go = [this](int32_t state) { m_nScreenState = state; };
  switch (m_nScreenState) {
    // State 0 renews the quit request on every draw it stays in.
    case 0:
      m_nPendingCommand = kRequestQuit;
      break;
    case 2:
      CloseMenuWindow();
      DeleteGameSave(UserStore());
      OpenMenu(kMainMenuWnd);
      go(3);
      break;
    case 4:
      CloseMenuWindow();
      OpenMenu(kIntroWnd);
      go(5);
      break;
    case 6:
      if (m_pMenu) m_pMenu->OnMessage(kWndMsgSetVisible, 0, 0);
      m_pCovered = std::move(m_pMenu);
      OpenMenu(kOptionsWnd);
      go(7);
      break;
    case 8:
      // With no covered menu to return to, state 0 asks the application to quit.
      m_pMenu.reset();
      if (!m_pCovered) {
        go(0);
        break;
      }
      m_pMenu = std::move(m_pCovered);
      // The covered menu's buttons are reset before it is shown again, and the state returns to
      // the one saved when options opened: 3 for the main menu, 14 for the in-game menu.
      m_pMenu->ResetButtons();
      m_pMenu->OnMessage(kWndMsgSetVisible, 1, 0);
      go(m_nReturnState);
      break;
    case 9:
      CloseMenuWindow();
      OpenMenu(kHighScoresWnd);
      go(10);
      break;
    case 11:
      CloseMenuWindow();
      OpenMenu(kInstructionsWnd);
      go(12);
      break;
    case 13:
      CloseMenuWindow();
      m_screen.OnMessage(kWndMsgSetVisible, 0, 0);
      OpenMenu(kInGameMenuWnd);
      go(14);
      break;
    case 15:
      CloseMenuWindow();
      OpenMenu(kContinueWnd);
      go(16);
      break;
    case 17:
      CloseMenuWindow();
      OpenMenu(kAddScoreWnd);
      go(18);
      break;
    case 19:
      CloseMenuWindow();
      OpenMenu(kYouLoseWnd);
      go(20);
      break;
    case 21:
      CloseMenuWindow();
      OpenMenu(kYouWinWnd);
      go(22);
      break;
    case 23:
      CloseMenuWindow();
      if (m_screen.NewGame(1, 1) == Z_OK) {
        StartPlay();
        go(1);
      } else {
        StopPlayAndClear();
        go(2);
      }
      break;
    case 24: {
      // m_nPreviousState is the state kCmdLevelDone replaced, so a level end advances only from
      // play (1); otherwise state 24 stays and each draw does nothing.
      if (m_nPreviousState != 1) break;
      const ZRESULT next = m_screen.NextLevel();
      if (next == Z_OK) {
        m_screen.OnMessage(kWndMsgSetVisible, 1, 0);
        go(1);
      } else {
        StopPlayAndClear();
        // After the last level the you-win window opens in this same draw by running the machine
        // again for state 21; any other failure returns to the main menu.
        go(next == kResultLastLevelPassed ? 21 : 2);
        if (m_nScreenState == 21) RunStateMachine();
      }
      break;
    }
    case 25:
      CloseMenuWindow();
      // A save that fails to load leads to state 2, whose draw deletes it; one that loads is
      // deleted before play starts.
      if (m_screen.ContinueSavedGame() != Z_OK) {
        StopPlayAndClear();
        go(2);
      } else {
        DeleteGameSave(UserStore());
        StartPlay();
        go(1);
      }
      break;
    case 26:
      CloseMenuWindow();
      StartPlay();
      // Images released when the in-game menu opened are loaded again on return.
      m_screen.LoadImages();
      go(1);
      break;
    default:
      break;
  }
}

ZRESULT CMainWnd::Tick(uint32_t) {
  if (m_nBacklightCountdown > 0) {
    --m_nBacklightCountdown;
  } else {
    m_nBacklightCountdown = 300;
    // The backlight level is renewed only while on external power.
    if (IsOnExternalPower()) SetBacklightLevel(-1);
  }
  if (m_nSaveCountdown > 0) {
    --m_nSaveCountdown;
  } else {
    m_nSaveCountdown = 600;
    m_nPendingCommand = kRequestSave;
  }
  return Z_OK;
}

intptr_t CMainWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // The base class's 0 means it took the message, and the command table is skipped.
  if (CBaseWnd::OnMessage(type, p, a) == 0) return 0;
  if (type == kWndMsgClick && a == kMenuCloseButtonId) {
    m_nPendingCommand = kRequestQuit;
    return 0;
  }
  switch (type) {
    case kCmdMenuButton:
      // Opening the in-game menu pauses play and releases the game images; state 26 loads them
      // again.
      m_screen.OnMessage(kWndMsgSetVisible, 0, 0);
      m_screen.PauseGame();
      m_screen.ReleaseImages();
      PlayMenuMusic();
      SetState(13);
      return 0;
    case kCmdLevelDone:
      SetState(24);
      return 0;
    case kCmdIntroDone:
      SetState(HasGameSave(UserStore()) ? 15 : 2);
      return 0;
    case kCmdNewGame:
    case kCmdLosePlayAgain:
      SetState(23);
      return 0;
    case kCmdExit:
    case kCmdContinueExit:
      m_nPendingCommand = kRequestQuit;
      return 0;
    case kCmdOptions:
    case kCmdInGameOptions:
      // The state in force, such as 3 or 14, is kept so that state 8 can return to it.
      m_nReturnState = m_nScreenState;
      SetState(6);
      return 0;
    case kCmdHighScores:
      SetState(9);
      return 0;
    case kCmdInstructions:
      SetState(11);
      return 0;
    case kCmdOptionsBack:
      if (g_pSpeaker) {
        WriteSoundVolume(g_pSpeaker->volumeSounds());
        WriteMusicVolume(g_pSpeaker->volumeMusics());
        if (g_pSpeaker->volumeMusics() < kMusicOnVolume) m_sounds.UnloadAllMusic();
      }
      SetState(8);
      return 0;
    case kCmdContinue:
      SetState(HasGameSave(UserStore()) ? 25 : 2);
      return 0;
    case kCmdContinueMainMenu:
    case kCmdLoseMainMenu:
    case kCmdBack:
      SetState(2);
      return 0;
    case kCmdAddScoreOk:
      // Only the first OK in state 18 keeps the score: SetState(2) changes the state, so an OK
      // from both the button and the edit box's key before the next draw is kept once. The id
      // check guards the cast.
      if (m_nScreenState == 18 && m_pMenu && m_pMenu->m_nId == kAddScoreWnd)
        KeepScore(static_cast<CAddHighScoreWnd*>(m_pMenu.get())->GetName(), m_screen.Field().m_nScore);
      SetState(2);
      return 0;
    case kCmdWinNext:
      ReportPoints();
      // Winning reports the points first, then offers name entry (17) if the score reaches the
      // list, or goes to the main menu.
      SetState(m_scores.Qualifies(m_screen.Field().m_nScore) ? 17 : 2);
      return 0;
    case kCmdInGameMainMenu:
      StopPlayAndClear();
      ReportPoints();
      SetState(2);
      return 0;
    case kCmdInGamePlayAgain:
      ReportPoints();
      SetState(23);
      return 0;
    case kCmdInGameBack:
      SetState(26);
      return 0;
    case kCmdGameLost:
      StopPlayAndClear();
      ReportPoints();
      PlayMenuMusic();
      // A losing score that qualifies leads to name entry, otherwise to the you-lose window (19).
      SetState(m_scores.Qualifies(m_screen.Field().m_nScore) ? 17 : 19);
      return 0;
    default:
      return 2;
  }
}

}  // namespace tessel
