// CAppBase: the root of every game application. It owns the main window,
// the message loop and the per-frame step of the window thread, opens the
// display, the key input and the frame timer, puts the game into full
// screen (raising the shared counter propFSGameActive) and keeps one error
// text for the program's main to inspect after Run.
//
// Game behaviour comes in through the virtual hooks. Everything here runs
// on the window thread; the few words the game thread reads (active, quit,
// skip counter, run while inactive, self-pacing) are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/full_screen_counter.h"
#include "framework/core/wide_string.h"
#include "platform/kit/display.h"
#include "platform/kit/drivers.h"
#include "platform/kit/frame_timer.h"
#include "platform/kit/input.h"
#include "platform/sound/sound.h"
#include "platform/system/messages.h"
#include "platform/system/types.h"

class CInoSection;
namespace plat {
class WindowRegistration;
}

// The configuration record each program's main fills; copied whole by
// CAppBase.
struct CAppConfig {
  uintptr_t instance = 0;           // module instance; 0 is an invalid configuration
  const WCHAR* title = nullptr;     // window title (not owned); required
  const WCHAR* className = nullptr; // window class name (not owned) or none
  uint32_t frameRate = 30;          // display frames per second
  uint32_t tickRate = 30;           // game ticks per second; 0 = the frame rate
  uint32_t displayFlags = 0x8020;   // handed to the display; 0x1000 tests self-pacing
  uint32_t modeWord = 1;            // low 4 bits orientation; 0x100 keep state at exit; 0 skips
  uint32_t doubleTaps = 0;          // non-zero: the window receives double taps
  uint32_t runWhileInactive = 0;    // non-zero: frames and ticks run while inactive
  uint32_t keepForeground = 0;      // non-zero: take the foreground back instead of quitting
  int32_t displayWidth = 480, displayHeight = 640;
  int32_t displayWidth2 = 0, displayHeight2 = 0;
  int32_t bitDepth = 0;
  uint32_t icon = 101;
  const WCHAR* errorCaption = nullptr;  // caption of the box of a start that fails (not owned); none: the title
};

// Where the application gets its platform from. A program's main installs
// the real drivers (SDL or null, chosen at run time); tests install the null
// ones. Both functions are called once per application object, on the
// window thread.
struct CAppDrivers {
  std::function<plat::DriverSet()> openDrivers;
  std::function<std::unique_ptr<plat::Speaker>()> createSpeaker;
};
void SetAppDrivers(const CAppDrivers& drivers);
const CAppDrivers& GetAppDrivers();

// Orientation of the screen. Linux has no rotation: Get answers 0 and Set
// does nothing.
void SetScreenOrientation(uint32_t orientation);
uint32_t GetScreenOrientation();

class CAppBase;
// Full screen on or off for the application's window: the window follows
// (the SDL window covers the desktop only when the user asked for it) and
// the shared counter propFSGameActive under the service's settings key is
// raised by one (1 when absent) when entering and set to 0 when leaving.
// The counter is written by a thread of its own, in order (the registry
// waits for the disk, the window thread must not); any thread.
void SetFullScreen(CAppBase* app, bool on);
// Waits until every change of the counter asked so far is written (a
// program leaving its window, the tests).
void FlushFullScreenCounter();

// Frame flags handed to RenderFrame.
constexpr uint32_t kFrameLate = 1;
constexpr uint32_t kFrameAfterInactive = 2;
constexpr uint32_t kFrameSurfacesRestored = 4;

class CAppBase {
 public:
  explicit CAppBase(const CAppConfig& config);
  virtual ~CAppBase();
  CAppBase(const CAppBase&) = delete;
  CAppBase& operator=(const CAppBase&) = delete;

  // --- virtual operations, in the application's slot order ---------------
  virtual ZRESULT Run();
  virtual ZRESULT RequestQuit();
  virtual ZRESULT RequestMinimize();
  virtual ZRESULT SetSkipFrames(int32_t count);
  virtual ZRESULT SetFrameRate(uint32_t rate);
  virtual ZRESULT SetDisplayMode(uint32_t modeWord);
  virtual ZRESULT SetErrorText(const WCHAR* text, uint32_t code);
  // A start that cannot go on: the text is shown in the system message
  // box under the configuration's error caption, when this run shows the
  // player what it finds (ShowsNotices: the screen saver's run does not,
  // nobody is there to read it), and becomes the run's error text, which
  // the program's main says on stderr before it ends with status 1.
  // Returns ZE_FAIL.
  ZRESULT FailStart(const WCHAR* text);
  virtual ZRESULT OnPreInit() { return 0; }
  virtual ZRESULT CreateSurfaces(plat::Display* display, uintptr_t instance) = 0;
  virtual ZRESULT RestoreSurfaces(plat::Display* display, uintptr_t instance) = 0;
  virtual ZRESULT RenderFrame(plat::Surface* backBuffer, uint32_t frameFlags) = 0;
  virtual ZRESULT OnInit() { return 0; }
  virtual ZRESULT OnExit() { return 0; }
  virtual ZRESULT OnSuspend() { return 0; }
  virtual ZRESULT OnResume() { return 0; }
  // A frame reached the screen: the display presented it (after the frame
  // step's flip, not while the display is suspended). Window thread.
  virtual void OnFrameShown() {}
  virtual ZRESULT OnKeyDown(uint32_t vk, const plat::KeyList& keys) { (void)vk; (void)keys; return 0; }
  virtual ZRESULT OnKeyUp(uint32_t vk, const plat::KeyList& keys) { (void)vk; (void)keys; return 0; }
  virtual ZRESULT OnStylusDown(int x, int y) { (void)x; (void)y; return 0; }
  virtual ZRESULT OnStylusUp(int x, int y) { (void)x; (void)y; return 0; }
  virtual ZRESULT OnStylusDoubleClick(int x, int y) { (void)x; (void)y; return 0; }
  virtual ZRESULT OnStylusMove(int x, int y) { (void)x; (void)y; return 0; }
  // A desktop pointer moving over the picture with no button held.
  virtual ZRESULT OnPointerHover(int x, int y) { (void)x; (void)y; return 0; }
  // The Escape key: true when an open dialog, box or menu screen took it
  // (CBaseWnd::DispatchEscape); otherwise Escape is the close key.
  virtual bool OnEscape() { return false; }
  // Whether this run shows the notices posted for the player in its window
  // (plat::PostNotice); one that does takes those a program without a
  // window kept for it (UnshownNoticesFile) at its start.
  virtual bool ShowsNotices() const { return true; }
  virtual intptr_t WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam,
                              intptr_t lParam);

  // --- accessors ----------------------------------------------------------
  plat::MainWindow* GetWindow() const { return m_hWnd ? m_drivers.window.get() : nullptr; }
  plat::Display* GetDisplay() const { return m_drivers.display.get(); }
  plat::Surface* GetBackBuffer() const {
    return m_drivers.display ? m_drivers.display->BackBuffer() : nullptr;
  }
  plat::KeyInput* GetInput() const { return m_drivers.input.get(); }
  plat::FrameTimer* GetFrameTimer() const { return m_pFrameTimer.get(); }
  const CAppConfig& GetConfig() const { return m_config; }
  const CWideString& GetErrorText() const { return m_sErrorText; }
  const CWideString& GetClassName() const { return m_sClassName; }
  bool IsActive() const { return m_bActive.load() != 0; }
  bool IsQuitting() const { return m_bQuit.load() != 0; }
  // The exit code of the quit message that ended the loop (0 without one).
  int32_t GetQuitCode() const { return m_nQuitCode; }
  // Posts a message to the application's own window from any thread; false
  // while there is no window.
  bool PostToWindow(uint32_t message, intptr_t wParam = 0, intptr_t lParam = 0);
  // Posts the quit message with the exit code (any thread).
  void PostQuit(int32_t exitCode);
  // The application that runs now (the one whose window exists), or null.
  static CAppBase* Current();
  // True once the display went away (LeaveForLostDisplay runs): nothing may
  // touch the display or the window any more.
  bool IsDisplayLost() const { return m_bDisplayLost.load(); }
  // The display went away (plat::DisplayLost, on the window thread, from
  // inside a driver call that cannot return): the same exit path as a
  // close, without the display. The quit and stop flags are set, the exit
  // hook runs (OnExit: the game's exit save), the full-screen counter and
  // the window's entry go as at the window's end, and the process ends with
  // status 0. The window thread may hold the application's lock here (a
  // driver call made under it): it keeps it until the end, so the game
  // thread cannot tick again, and nothing waits for a thread that waits
  // for that lock (CThreadedApp::StopGameThread).
  [[noreturn]] void LeaveForLostDisplay();

  // --- what the player is told at the end ---------------------------------
  // The exit hook's last step, on the window thread once the game thread
  // is stopped and the game's windows are gone: the notices posted for the
  // player and not shown yet (plat::PostNotice: a save at the end that
  // failed, one taken at the start by a run that ended before showing it).
  // With `boxSection` (the game's box for notices) and a player to answer
  // (CanAskBeforeLeaving), they are shown in that box over the last frame
  // until it is answered (OK, Return, Escape); nothing else of the game
  // runs meanwhile. Without, and when the run is ended while the box waits
  // (a quit signal, a quit message, the close command, the display lost,
  // a script's end), nothing waits: they are kept for the next window
  // (KeepUnshownNotices), as is whatever is posted after. `shown` hears
  // the notices the box shows as it opens (the game's log).
  using ShownFn = std::function<void(const std::vector<std::string>& notices)>;
  void SayAtExit(const CInoSection* boxSection, const ShownFn& shown = ShownFn());
  // Whether someone can answer a box at the end: a run that shows notices
  // (not the screen saver's), still on the screen (active), ended by the
  // player (not by a signal, a quit message, its window put out of sight
  // or the display gone), in a window that input may still come to.
  bool CanAskBeforeLeaving() const;
  // From now on the notices not shown are kept in the suite home's
  // notices.unshown for the next window that shows them (plat::KeepNoticesFor):
  // those posted and not shown yet, and every one posted later. A start
  // that stops does so, and so does the end of a run.
  void KeepUnshownNotices();

  // --- the window thread's operations ------------------------------------
  ZRESULT CreateMainWindow();
  void DestroyMainWindow();
  ZRESULT OpenDisplay();
  void CloseDisplay();
  ZRESULT ProcessFrame();

 protected:
  // Decrements the skip counter when it is above 0; true when a frame or
  // tick is to be skipped (both threads use it).
  bool TakeSkip();
  // Whether the display paces its own flips (frame timer at rate 0).
  bool IsSelfPacing() const { return m_bSelfPacing.load() != 0; }
  bool RunsWhileInactive() const { return m_config.runWhileInactive != 0; }
  // The hooks around the wait of an inactive frame step and the message
  // loop; a derived class may take messages from elsewhere.
  void DispatchMessage(const plat::Message& msg);
  // The run ends without the player's word (its window put out of sight):
  // no box at the end waits for an answer (CanAskBeforeLeaving).
  void NoteNobodyToAsk() { m_bNobodyToAsk = true; }

  CAppConfig m_config;
  plat::DriverSet m_drivers;
  std::unique_ptr<plat::FrameTimer> m_pFrameTimer;

  std::atomic<int32_t> m_bActive{1};
  std::atomic<int32_t> m_bDisplayModePending{0};
  std::atomic<int32_t> m_nSkipFrames{0};
  std::atomic<int32_t> m_bQuit{0};
  std::atomic<int32_t> m_bMinimizeRequest{0};
  int32_t m_bWasInactive = 0;
  uint32_t m_dwFrameFlags = 0;
  std::atomic<int32_t> m_bSelfPacing{0};
  std::atomic<bool> m_bDisplayLost{false};
  bool m_bExitHookRan = false;  // window thread only
  CWideString m_sErrorText;
  CWideString m_sClassName;
  uint32_t m_dwSavedOrientation = 0;
  int32_t m_nQuitCode = 0;
  bool m_hWnd = false;  // the main window exists
  bool m_bNobodyToAsk = false;  // window thread only
  bool m_bKeepsUnshown = false;  // KeepUnshownNotices ran; the keeping ends with the application
  // What the box at the end shows while it waits (window thread): kept
  // for the next window when the display goes meanwhile.
  std::vector<std::string> m_boxNotices;

 private:
  friend void SetFullScreen(CAppBase* app, bool on);
  void StartRegistryListener();
  void StopRegistryListener();

  std::unique_ptr<plat::WindowRegistration> m_pRegistration;
  std::thread m_listener;
  int m_wakePipe[2] = {-1, -1};
};
