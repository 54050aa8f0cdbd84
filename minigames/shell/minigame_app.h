// CMiniGameApp: the application of every mini-game program. It loads the
// game's resource packages and its settings file, keeps one root window as
// the current window, forwards drawing, ticks and input to it under one
// lock, and carries out the result codes the root window leaves in its
// pending command. MiniGameMain is the programs' whole main around it.
//
// What differs between the games is a CMiniGameInfo record (names, keys,
// display sizes, the description types loaded and required, the settings
// file, the loading window) and a few virtual hooks: NewRootWindow (the
// game's root window, created by the application), LoadPackages (how the
// registry lists the packages) and AfterPackagesLoaded (what a game must
// find in its data before it starts).
//
// States (m_nState): 2 start (nothing shown), 3 the root window is current,
// 5 exit requested, 6 switching (inside SetState only).
//
// Result codes (the current window's pending command, offered after every
// draw, tick and input event; a code that is not handled stays and is
// offered again): 1 and 64 quit, 3 run the program named by the window's
// request text (a subkey of the product key with "exe") and wait for it,
// 48 minimise, 96 back to the previous state, 4097 throw the settings file
// away and rebuild the root window on a fresh one, 4098 save the settings
// file. A handled code is cleared on the window current after it ran.
//
// Threads: the window thread draws, dispatches input and switches states;
// the game thread ticks. Each entry holds the one recursive application
// lock for its whole body. OnExit stops and joins the game thread before it
// frees the windows.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "framework/app/threaded_app.h"
#include "framework/core/stores.h"
#include "framework/core/wide_string.h"
#include "suite/commands.h"
#include "suite/settings_saver.h"
#include "minigames/shell/loading_wnd.h"
#include "platform/system/thread.h"

// The free memory every mini-game needs, and its exit code without it.
constexpr uint64_t kMiniGameMinFreeMemory = 8000000;
constexpr uint32_t EXIT_CODE_LOW_MEMORY = kExitNoMemory;

// Result codes of the root window: the island's commands of the same
// numbers.
enum : int32_t {
  kMiniGameQuit = kCmdQuit,
  kMiniGameRunProgram = kCmdRunMiniGame,
  kMiniGameMinimize = kCmdMinimize,
  kMiniGameExit = kCmdExit,
  kMiniGameBack = kCmdBack,
  kMiniGameResetSettings = kCmdNewGame,
  kMiniGameSave = kCmdSave,
};

// States.
enum : int32_t {
  kMiniGameStateStart = 2,
  kMiniGameStateRoot = 3,
  kMiniGameStateExit = 5,
  kMiniGameStateSwitching = 6,
};

// The settings file a game keeps ("Settings.ino" in its program folder,
// named by the product key's "UserSettings").
enum class MiniGameSettings { kNone, kScrambled, kPlain };

struct CMiniGameInfo {
  const WCHAR* title;          // window title, also the caption of the memory box
  const WCHAR* instanceName;   // appended to the run-once guard's name
  const char* program;         // the program's file name (its folder, stderr)
  const WCHAR* productKey;     // under the local-machine root
  const WCHAR* errorCaption;   // caption of its other system boxes
  // The device's display size, then the two further display fields; when
  // the latter are set the display opens at that size (FillMiniGameConfig).
  int32_t displayWidth, displayHeight;
  int32_t displayWidth2, displayHeight2;
  std::vector<DescStoreId> loadedStores;    // the description types it loads
  std::vector<DescStoreId> requiredStores;  // each must get a section
  MiniGameSettings settings;
  bool loadingWindow;          // the "start_up_wnd" window while the root is built
  bool applyVolumes;           // the shared volumes go to the speaker at start
  bool beepOnPowerOn;          // the service's power-on message beeps
  int32_t rootWindowId;        // 10001
};

class CMiniGameApp : public CThreadedApp {
 public:
  // Steps of the loading bar while the root window is built.
  static constexpr int32_t kLoadingSteps = 7;
  static constexpr int32_t kLoadingWndId = 3;

  CMiniGameApp(const CMiniGameInfo& info, const CAppConfig& config, const CSoundConfig& soundConfig);
  ~CMiniGameApp() override;

  // --- the application's hooks ------------------------------------------
  ZRESULT OnPreInit() override;
  ZRESULT CreateSurfaces(plat::Display* display, uintptr_t instance) override;
  ZRESULT RestoreSurfaces(plat::Display*, uintptr_t) override { return 0; }
  ZRESULT RenderFrame(plat::Surface* backBuffer, uint32_t frameFlags) override;
  ZRESULT OnInit() override;
  ZRESULT OnExit() override;
  ZRESULT OnSuspend() override { return 0; }
  ZRESULT OnKeyDown(uint32_t vk, const plat::KeyList& keys) override;
  ZRESULT OnKeyUp(uint32_t vk, const plat::KeyList& keys) override;
  ZRESULT OnStylusDown(int x, int y) override;
  ZRESULT OnStylusUp(int x, int y) override;
  ZRESULT OnStylusDoubleClick(int x, int y) override;
  ZRESULT OnStylusMove(int x, int y) override;
  bool OnEscape() override;
  ZRESULT OnPointerHover(int x, int y) override;
  intptr_t WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam,
                      intptr_t lParam) override;
  ZRESULT OnMouseWheel(int16_t keys, int16_t delta, uint16_t keyState, int notches) override;
  ZRESULT OnChar(WCHAR ch, intptr_t lParam) override;
  ZRESULT OnTick(uint32_t tickFlags) override;

  // --- states and result codes ------------------------------------------
  void SetState(int32_t state);
  void EnterState(int32_t state) {
    if (state != 0) SetState(state);
  }
  void RestorePreviousState() { SetState(m_nPrevState); }
  // 1 when the code was handled, else 0.
  int OnWindowResult(int32_t code);

  // --- the settings file ------------------------------------------------
  // Loads the file "UserSettings" names into the user store, or makes a new
  // one (a section "main") in the program folder when there is none or it
  // does not load. 0, or 0xC8660001 when the copy cannot be made.
  ZRESULT LoadUserSettings();
  // Deletes the root window and the settings file; with `recreate` a fresh
  // file and a new root window follow.
  void ResetUserSettings(bool recreate);
  // Writes the settings file now, after a queued write (the game's
  // WriteSettingsNow while this application lives); true when it is there.
  bool SaveSettingsNow();

  // --- for tests and the game -------------------------------------------
  const CMiniGameInfo& Info() const { return m_info; }
  int32_t GetState() const { return m_nState; }
  int32_t GetPreviousState() const { return m_nPrevState; }
  CBaseWnd* GetRootWindow() const { return m_pRoot; }
  CBaseWnd* GetCurrentWindow() const { return m_pCurrent; }
  CLoadingWnd* GetLoadingWindow() const { return m_pLoading.get(); }
  const plat::Rect& ScreenRect() const { return m_rcScreen; }
  const CWideString& GetSettingsPath() const { return m_sSettingsPath; }
  // Waits until a save of the settings file queued by a save command is on
  // the disk.
  void WaitForSettingsSave() { m_settingsSaver.Wait(); }
  int GetSettingsDocument() const { return m_nSettingsDoc; }
  plat::RecursiveLock& Lock() { return m_lock; }

 protected:
  plat::RecursiveLock* ApplicationLock() override { return &m_lock; }
  // The game's root window, allocated and created over `screen` (the
  // loading window, when the game has one, shows its bar meanwhile); null
  // when it cannot be made.
  virtual CBaseWnd* NewRootWindow(const plat::Rect& screen) = 0;
  // Registers the game's packages and fills the description stores: the
  // values of the product key's subkey "Res".
  virtual void LoadPackages();
  // After the packages and the settings file: 0 to start, or a failure
  // code that ends the run.
  virtual ZRESULT AfterPackagesLoaded() { return 0; }
  // Starts a program and waits for it: its exit code, or -1 when it did not
  // start.
  virtual int32_t RunProgram(const CWideString& path);

 private:
  template <class Dispatch>
  void Forward(Dispatch&& dispatch);
  using PenDispatch = ZRESULT (*)(CBaseWnd*, int, int, const ZPoint*);
  ZRESULT Pen(PenDispatch dispatch, int x, int y);
  // Runs the current window's pending command; the common tail of every entry.
  void OfferResult();
  void RunRequestedProgram();
  void DeleteWindow(CBaseWnd* wnd);
  // Deletes the root and the current window (the root's destructor writes
  // the scores and the report into the user store and the report file).
  void FreeWindows();

  CMiniGameInfo m_info;
  plat::RecursiveLock m_lock;
  int32_t m_nState = kMiniGameStateStart;
  int32_t m_nPrevState = kMiniGameStateStart;
  CBaseWnd* m_pRoot = nullptr;
  CBaseWnd* m_pCurrent = nullptr;
  std::unique_ptr<CLoadingWnd> m_pLoading;
  plat::Rect m_rcScreen;
  CWideString m_sSettingsPath;
  int m_nSettingsDoc = -1;
  CWideString m_sLaunchPath;
  bool m_bSurfacesMade = false;
  // Writes the settings file off the frame; last, so its writer finishes
  // before anything else goes.
  CSettingsSaver m_settingsSaver;
};

// The /NoCloseFS switch: the whole command line (its arguments joined by
// blanks, leaving out the driver switches that start with "--") equals
// "/NoCloseFS", case and all.
bool IsNoCloseFsCommandLine(int argc, const char* const* argv);

// Fills the configuration records of a mini-game.
void FillMiniGameConfig(const CMiniGameInfo& info, bool noCloseFs, CAppConfig& config, CSoundConfig& sound);

using MiniGameFactory =
    std::function<std::unique_ptr<CMiniGameApp>(const CAppConfig& config, const CSoundConfig& sound)>;

// A mini-game program's main: the run-once guard (a second copy raises the
// first and ends with 0), the free-memory check (EXIT_CODE_LOW_MEMORY; the
// box only without /NoCloseFS), the configuration, the application's run.
// Returns the 32-bit exit code.
uint32_t MiniGameMain(const CMiniGameInfo& info, int argc, const char* const* argv, const MiniGameFactory& make);
