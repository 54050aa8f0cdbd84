// CIslandApp: the island game's application. It loads the resource packages
// named in the registry into the description stores, loads the player's
// settings file or starts a new game, keeps one screen at a time (intro,
// start-up window, island screen, game over) through a small state machine,
// runs the commands windows leave in the root window's pending command,
// builds the island screen on a loader thread behind the start-up window,
// starts a mini-game program and takes the device back from it, and saves
// the clock and the settings file at exit. The autosave's file is written by
// a background saver, so no frame waits for the disk; the exit save waits
// for it and writes synchronously.
//
// Screen states:
//   1 switching (inside SetState only)   2 initial
//   3 start: 4 or 5 at once              4 intro (window 10004)
//   5 game (island screen 10001)         7 quitting
//   8 game over requested: 9 at once     9 game over (window 10005)
//   10 loading: the loader builds the island screen behind the start-up window (3)
//   11 the island screen could not be made; the program quits
//
// Commands (the current screen's pending command, run after every input
// event, tick and frame): 1 quit, 3 run a mini-game, 48 minimise, 64 exit,
// 96 back to the previous state, 4097 new game, 4098 save, 4099 game over,
// 4100 intro, 4101 play, 4102 delete the game and quit. Any other number is
// no command and stays where it is. When a command is handled the pending
// command of the screen current *after* it is cleared.
//
// Threads and the lock: one recursive application lock orders the window
// thread (frames, input, a mini-game run), the game thread (ticks) and the
// loader thread (only while it installs the island screen). Every entry
// holds it for its whole run. The game thread is held while the island
// screen is built (a cooperative gate: a hold asked for by the game thread
// itself does nothing), and a loader still running at quit is told to stop
// between its steps and joined in OnExit, never while the lock is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/app/threaded_app.h"
#include "framework/core/wide_string.h"
#include "framework/ui/progress_wnd.h"
#include "island/core/island_screen.h"
#include "platform/system/safe_save.h"
#include "suite/commands.h"
#include "suite/program_main.h"
#include "suite/settings_saver.h"
#include "platform/system/thread.h"

// Messages of the island game.
constexpr uint32_t WM_PLUGIN_RETURNED = 0x1270F;          // to the modal window after a mini-game

// Screen states.
enum : int32_t {
  kStateSwitching = 1,
  kStateInitial = 2,
  kStateStart = 3,
  kStateIntro = 4,
  kStateGame = 5,
  kStateQuit = 7,
  kStateGameOverRequested = 8,
  kStateGameOver = 9,
  kStateLoading = 10,
  kStateNoIslandScreen = 11,
};

// The settings file's sections of a new game, in order, after "main".
extern const char* const kSettingsSections[12];

// Whether the frame-rate overlay is drawn (the world's draw option 0x100).
extern std::atomic<bool> g_bShowFrameRate;

class CIslandApp;
// The one application, set by its constructor.
extern CIslandApp* g_pIslandApp;
// The program's speaker (the application's own).
extern plat::Speaker* g_pIslandSpeaker;

class CIslandApp : public CThreadedApp {
 public:
  // `saveHooks` replace the settings writer's system calls (tests).
  CIslandApp(const CAppConfig& config, const CSoundConfig& soundConfig,
             plat::SafeSaveHooks saveHooks = plat::SafeSaveHooks());
  ~CIslandApp() override;

  // --- the application's hooks ------------------------------------------------
  ZRESULT OnPreInit() override;
  ZRESULT CreateSurfaces(plat::Display* display, uintptr_t instance) override;
  ZRESULT RestoreSurfaces(plat::Display*, uintptr_t) override { return 0; }
  ZRESULT RenderFrame(plat::Surface* backBuffer, uint32_t frameFlags) override;
  ZRESULT OnInit() override;
  ZRESULT OnExit() override;
  ZRESULT OnSuspend() override { return 0; }  // the speaker keeps running
  ZRESULT OnResume() override;
  void OnFrameShown() override;
  ZRESULT OnKeyDown(uint32_t vk, const plat::KeyList& keys) override;
  ZRESULT OnKeyUp(uint32_t vk, const plat::KeyList& keys) override;
  ZRESULT OnStylusDown(int x, int y) override;
  ZRESULT OnStylusUp(int x, int y) override;
  ZRESULT OnStylusDoubleClick(int x, int y) override;
  ZRESULT OnStylusMove(int x, int y) override;
  bool OnEscape() override;
  intptr_t WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam,
                      intptr_t lParam) override;
  ZRESULT OnMouseWheel(int16_t keys, int16_t delta, uint16_t keyState, int notches) override;
  ZRESULT OnChar(WCHAR ch, intptr_t lParam) override;
  ZRESULT OnTick(uint32_t tickFlags) override;

  // --- settings -----------------------------------------------------------------
  // Loads the settings file named by `UserSettings` (in screen-saver mode 1
  // `SS_UserSettings` when that file exists) or starts a new game. A file
  // that does not load, or has no section "main", is renamed aside first
  // (never overwritten). 0, or ZE_FAIL. A file that cannot be used and must
  // not be written over (one that cannot be read now, one damaged that
  // cannot be moved): ZE_FAIL, with what and where in `error` when given
  // (the start says it and ends), else in a box.
  ZRESULT LoadSettingsFile(CWideString* error = nullptr);
  // Throws the island away; with recreate a new game follows.
  void ResetGame(bool recreate);
  // The saved island's fixed place: "Settings.ino" in the program folder.
  static CWideString FixedSettingsPath();

  // --- states and commands ------------------------------------------------------
  void SetState(int32_t state);
  void ReturnToPreviousState() { SetState(m_nPrevState); }
  // 1 when handled, else 0.
  int RunCommand(int32_t command);

  // --- mini-games ---------------------------------------------------------------
  // Runs a pending launch (from RenderFrame, lock held).
  void LaunchMiniGame();
  // Darkens the back buffer and shows the "plugin_load_wnd" picture. 0, or
  // ZE_FAIL without the description or the back buffer.
  ZRESULT DrawPluginSplash();

  // --- the screen saver's input -------------------------------------------------
  // How far (screen pixels) the pointer may stray from where it first stood
  // before the first screen-saver mode ends (a nudged desk is no user).
  static constexpr int kPointerSlack = 8;

  // --- for tests and the program -------------------------------------------------
  int32_t GetState() const { return m_nState; }
  int32_t GetPreviousState() const { return m_nPrevState; }
  CBaseWnd* GetCurrentScreen() const { return m_pCurrentScreen; }
  CIslandScreen* GetIslandScreen() const { return m_pIslandScreen; }
  CProgressWnd* GetStartupWnd() const { return m_pStartupWnd.get(); }
  // Writes the settings file now (the clock first), after a background save
  // under way: the exit save and a mini-game's credit (the autosave hands
  // its bytes to the background saver instead). True when it is on disk.
  // The player is told once when saving starts to fail, and once when it
  // works again.
  bool WriteSettingsFile();
  const CWideString& GetSettingsPath() const { return m_sSettingsPath; }
  int GetSettingsDocument() const { return m_nSettingsDoc; }
  bool IsLaunchPending() const { return m_bLaunchPending; }
  plat::RecursiveLock& Lock() { return m_lock; }
  // Waits for a loader thread to end (never with the lock held). Leaving
  // for a lost display with the lock held, the loader is told to stop and
  // not waited for: false then while it still runs.
  bool JoinLoader();
  bool IsLoaderRunning() const { return m_loader.joinable() && !m_bLoaderDone.load(); }
  // The settings file's last background save (the autosave): its result and
  // how many have finished; safe to poll from any thread.
  plat::BackgroundSaver::Status LastSettingsSave() const { return m_settingsSaver.LastStatus(); }
  // Waits until a background save of the settings file is on the disk.
  void WaitForSettingsSave() { m_settingsSaver.Wait(); }

 protected:
  plat::RecursiveLock* ApplicationLock() override { return &m_lock; }
  // The screen saver (either mode, until the to-game button makes it normal
  // play) ends when another window takes the focus, as at any input: it
  // never waits minimised with the desktop uncovered. A played game
  // minimises itself and waits.
  bool EndsAtFocusLoss() const override;
  // The screen saver shows no notices: those a program without a window
  // kept wait for the next played game.
  bool ShowsNotices() const override;
  // The screens of other states (the intro and the game-over window); null
  // when there is none to show (the state machine then falls back as for a
  // failed creation).
  virtual CBaseWnd* NewIntroScreen();
  virtual CBaseWnd* NewGameOverScreen();
  virtual CIslandScreen* NewIslandScreen() { return new CIslandScreen; }
  // Starts the mini-game and waits for it: the exit code, or -1 when it did
  // not start.
  virtual int32_t RunMiniGameProcess(const CWideString& path);

  // The autosave: the settings document into bytes here (lock held), the
  // file written by the saver's thread.
  void AutosaveSettings();

 private:
  using PenDispatch = ZRESULT (*)(CBaseWnd*, int, int, const ZPoint*);
  // The entries' common frame: under the lock, when there is a screen and
  // no switch runs, hand it to the window tree, then run its command.
  template <class Dispatch>
  void Forward(Dispatch&& dispatch);
  ZRESULT Pen(PenDispatch dispatch, int x, int y);
  void LoaderThreadProc();
  // In screen-saver mode: the exit command (any key, button or wheel turn).
  void EndScreenSaverAtInput();
  // The desktop's keys, buttons and pointer the device has no message for
  // (messages.h): a key or button ends the screen saver, and so does in its
  // first mode a pointer moved more than kPointerSlack from its first place;
  // in the second mode such a move shows the pointer (for the to-game button).
  void OnDesktopInput(intptr_t kind, intptr_t lParam);
  // Gives the window back to normal play once the to-game button ended the
  // screen saver.
  void FollowScreenSaverMode();
  // Moves the start-up window's bar (and with `shown` lets a frame show it).
  void ShowLoadingStep(int32_t position, bool shown);
  void LeaveCurrentScreen();
  // Runs the current screen's pending command; the common tail of every entry.
  void RunPendingCommand();
  void DrawFrameRate(plat::Surface& back);
  void ShowErrorBox(const char* key, const WCHAR* fallback);
  void DeleteScreen(CBaseWnd* screen);
  // Writes the settings file now, after any background save; true when saved.
  bool SaveSettingsNow();
  plat::Speaker* Speaker() const { return g_pIslandSpeaker; }

  uint32_t m_nFrameRate = 30;
  CIslandScreen* m_pIslandScreen = nullptr;
  CBaseWnd* m_pCurrentScreen = nullptr;
  int32_t m_nState = kStateInitial;
  int32_t m_nPrevState = kStateInitial;
  CWideString m_sMiniGamePath;
  bool m_bLaunchPending = false;
  plat::Rect m_rcScreen;
  plat::RecursiveLock m_lock;
  int m_nSettingsDoc = -1;
  CWideString m_sSettingsPath;
  std::unique_ptr<CProgressWnd> m_pStartupWnd;
  std::thread m_loader;
  std::atomic<bool> m_bLoaderDone{false};
  std::atomic<bool> m_bLoaderCancel{false};
  bool m_bApplySettings = true;
  bool m_bSurfacesMade = false;
  bool m_bIslandDrawn = false;  // the island screen was drawn into a frame
  bool m_bFrameShown = false;    // a frame reached the screen
  bool m_bIslandShown = false;   // a frame with the island reached the screen
  // Inactive activations until this tick count (and before the first active
  // one) come from the mini-game's time in front and are not the user leaving.
  uint32_t m_nIgnoreInactiveUntil = 0;
  bool m_bIgnoreInactive = false;
  // The window covers the screen without the pointer (screen-saver mode).
  bool m_bSaverLook = false;
  // The screen saver shows no notices: it keeps them for the next played
  // game (plat::KeepNoticesFor) until the to-game button makes it one.
  bool m_bKeepingNotices = false;
  // Where the pointer first stood (screen pixels), once heard of.
  bool m_bPointerSeen = false;
  int m_nPointerX = 0, m_nPointerY = 0;
  // Writes the settings file off the frame; last member, so its writer
  // finishes before anything else goes.
  CSettingsSaver m_settingsSaver;
};
