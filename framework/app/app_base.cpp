#include "framework/app/app_base.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "framework/app/full_screen_counter.h"
#include "framework/app/process_helpers.h"
#include "framework/app/start_commit.h"
#include "framework/core/registry_key.h"
#include "framework/core/res_pack.h"
#include "framework/core/settings_file.h"
#include "platform/system/notices.h"
#include "platform/system/process.h"
#include "platform/system/thread.h"
#include "platform/system/window_registry.h"

namespace {

constexpr int kErrorTextChars = 259;  // the error text keeps at most this many characters

std::mutex g_driversMutex;
CAppDrivers g_drivers;

std::atomic<CAppBase*> g_currentApp{nullptr};

bool PostToCurrentApp(const plat::Message& msg) {
  CAppBase* app = g_currentApp.load();
  return app && app->PostToWindow(msg.id, msg.wParam, msg.lParam);
}

// The display went away while an application runs: it leaves from here.
// Without one (before its window exists, after it went) nothing is kept at
// exit and the platform ends the process.
void LeaveCurrentAppForLostDisplay() {
  if (CAppBase* app = g_currentApp.load()) app->LeaveForLostDisplay();
}

}  // namespace

void SetAppDrivers(const CAppDrivers& drivers) {
  std::lock_guard<std::mutex> lock(g_driversMutex);
  g_drivers = drivers;
}

const CAppDrivers& GetAppDrivers() {
  std::lock_guard<std::mutex> lock(g_driversMutex);
  return g_drivers;
}

void SetScreenOrientation(uint32_t) {}
uint32_t GetScreenOrientation() { return 0; }

namespace {

CFullScreenCounterWriter& FullScreenCounterWriter() {
  static CFullScreenCounterWriter writer;
  return writer;
}

}  // namespace

void SetFullScreen(CAppBase* app, bool on) {
  if (app && app->GetWindow()) app->GetWindow()->SetFullScreen(on);
  FullScreenCounterWriter().Post(on);
}

void FlushFullScreenCounter() { FullScreenCounterWriter().Flush(); }

CAppBase* CAppBase::Current() { return g_currentApp.load(); }

CAppBase::CAppBase(const CAppConfig& config) : m_config(config) {
  if (m_config.className)
    m_sClassName = m_config.className;
  else if (m_config.title)
    m_sClassName = CWideString(m_config.title) + u" WndCls";
  const CAppDrivers& drivers = GetAppDrivers();
  if (drivers.openDrivers) m_drivers = drivers.openDrivers();
  m_pFrameTimer = std::make_unique<plat::FrameTimer>();
  // The window thread's timer paces scripted runs in virtual time.
  m_pFrameTimer->SetVirtualRole(plat::FrameTimer::VirtualRole::kPacer);
}

CAppBase::~CAppBase() {
  StopRegistryListener();
  // The keeping of what no window showed ends with the application.
  if (m_bKeepsUnshown) plat::KeepNoticesFor("");
  if (g_currentApp.load() == this) {
    SetOwnWindowPoster(nullptr);
    g_currentApp.store(nullptr);
  }
  m_pFrameTimer.reset();
  m_drivers.input.reset();
  m_drivers.display.reset();
  m_drivers.window.reset();
}

ZRESULT CAppBase::RequestQuit() {
  m_bQuit = 1;
  return 0;
}

ZRESULT CAppBase::RequestMinimize() {
  m_bMinimizeRequest = 1;
  return 0;
}

ZRESULT CAppBase::SetSkipFrames(int32_t count) {
  if (count == 0) return Z_E_FAIL;
  m_nSkipFrames = count;
  return 0;
}

bool CAppBase::TakeSkip() {
  int32_t n = m_nSkipFrames.load();
  while (n > 0) {
    if (m_nSkipFrames.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

ZRESULT CAppBase::SetFrameRate(uint32_t rate) {
  plat::Display* display = GetDisplay();
  if (display && (display->Capabilities() & plat::kDisplayCapsPacesFlips) && IsSelfPacing()) rate = 0;
  m_config.frameRate = rate;
  m_pFrameTimer->Start(rate);
  return 0;
}

ZRESULT CAppBase::SetDisplayMode(uint32_t modeWord) {
  m_config.modeWord = modeWord;
  m_bDisplayModePending = 1;
  return 0;
}

ZRESULT CAppBase::SetErrorText(const WCHAR* text, uint32_t code) {
  ZRESULT result = 0;
  CWideString s;
  if (!text) {
    s = u"Invalid error code description.";
    result = Z_E_FAIL;
  } else if (code == static_cast<uint32_t>(ZE_NEEDS16BIT)) {
    s = u"This application requires a 16-bit Pocket PC or Smartphone.";
  } else if (code == static_cast<uint32_t>(ZE_NOGX)) {
    s = u"Missing or incorrect file: \"gx.dll\". Please copy this file to the \\windows folder on this device.";
  } else {
    s = text;
    if (code != 0) {
      CWideString tail;
      tail.Format(u"\nError code=0x%x.", code);
      s += tail;
    }
  }
  m_sErrorText = s.Left(kErrorTextChars);
  return result;
}

void CAppBase::KeepUnshownNotices() {
  m_bKeepsUnshown = true;
  plat::KeepNoticesFor(UnshownNoticesFile());
}

ZRESULT CAppBase::FailStart(const WCHAR* text) {
  // What the start wrote is kept (or not) before the box waits for the
  // player: the registry is not held meanwhile.
  CStartCommit::End();
  // The start stops: what it took to show, and what it was told since,
  // waits for the next window from now on, not once the box is answered.
  KeepUnshownNotices();
  if (ShowsNotices()) ShowSystemMessageBox(text, m_config.errorCaption ? m_config.errorCaption : m_config.title);
  SetErrorText(text, 0);
  return ZE_FAIL;
}

bool CAppBase::PostToWindow(uint32_t message, intptr_t wParam, intptr_t lParam) {
  plat::MainWindow* window = m_drivers.window.get();
  if (!window || !window->IsCreated()) return false;
  return window->PostMessage(plat::Message{message, wParam, lParam});
}

void CAppBase::PostQuit(int32_t exitCode) {
  if (m_drivers.window) m_drivers.window->PostQuit(exitCode);
}

ZRESULT CAppBase::Run() {
  // SIGINT, SIGTERM and SIGHUP end the run the way a close does (below), so
  // the exit hook keeps what the user did, with or without a window.
  plat::QuitSignalScope quitSignals;
  // The start's writes are one commit, made once it is ready to play or as
  // it stops (start_commit.h).
  struct StartEnds {
    ~StartEnds() { CStartCommit::End(); }
  } startEnds;
  if (!m_drivers || !m_pFrameTimer) {
    // A driver that could not start says why (a bad input script, say).
    if (m_drivers.error.empty())
      SetErrorText(u"Out of memory.", 0);
    else
      SetErrorText(plat::Utf8ToUtf16(m_drivers.error).c_str(), 0);
    return Z_E_FAIL;
  }
  if (m_config.instance == 0 || !m_config.title) {
    SetErrorText(u"Invalid configuration.", 0);
    return Z_E_FAIL;
  }
  // Another instance with our class and title: bring it to the front. A
  // program that holds its single-instance guard is the only copy: a window
  // entry found then is stale or forged and must not end this start.
  plat::WindowHandle other;
  if (plat::FindWindow(m_sClassName.c_str(), m_config.title, &other)) {
    if (!HoldsSingleInstance()) {
      plat::PostToWindow(other, plat::Message{plat::kMsgRaiseWindow, 0, 0});
      return 0;
    }
    std::fprintf(stderr, "a window entry of this program's class and title belongs to no running copy; ignored\n");
  }

  // Every program keeps its settings in the suite home's registry.
  std::string homeError;
  if (!plat::Registry::Home(&homeError)) return FailStart(plat::Utf8ToUtf16(homeError).c_str());
  // What a program without a window found (the services host, a damaged
  // registry) is said here.
  if (ShowsNotices()) plat::TakeKeptNotices(UnshownNoticesFile());
  // A start that stops from here on (a saved game it may not read, no
  // window or display) has shown none of them, nor what it found itself:
  // they wait for the next window.
  const auto stopped = [this](ZRESULT hr) {
    KeepUnshownNotices();
    return hr;
  };

  ZRESULT hr = OnPreInit();
  if (ZFailed(hr)) return stopped(hr);
  plat::SetDisplayLostHandler(&LeaveCurrentAppForLostDisplay);
  hr = CreateMainWindow();
  if (ZFailed(hr)) return stopped(hr);
  hr = OpenDisplay();
  if (ZFailed(hr)) {
    DestroyMainWindow();
    return stopped(hr);
  }
  hr = GetInput()->Open();
  if (ZFailed(hr)) {
    CloseDisplay();
    DestroyMainWindow();
    return stopped(hr);
  }

  m_bQuit = 0;
  if (ZFailed(OnInit())) {
    m_bQuit = 1;
  } else {
    if (ZFailed(CreateSurfaces(GetDisplay(), m_config.instance))) m_bQuit = 1;
    if (ZFailed(RestoreSurfaces(GetDisplay(), m_config.instance))) m_bQuit = 1;
  }
  // Ready to play: what the start wrote is kept, in one commit.
  CStartCommit::End();
  m_pFrameTimer->Start(m_config.frameRate);

  bool quitMessage = false;
  m_nQuitCode = 0;
  plat::MainWindow* window = m_drivers.window.get();
  while (!m_bQuit.load()) {
    if (plat::TakeQuitSignal() != 0) {
      // The same path as the window's close button, and the quit flag as
      // well, so that no handler can keep a signalled program running. A
      // logout or a kill waits for no box.
      NoteNobodyToAsk();
      DispatchMessage(plat::Message{plat::kMsgSysCommand, static_cast<intptr_t>(plat::kSysCommandClose), 0});
      RequestQuit();
      continue;
    }
    plat::Message msg;
    if (window->PollMessage(msg)) {
      if (msg.id == plat::kMsgQuit) {
        quitMessage = true;
        NoteNobodyToAsk();
        m_nQuitCode = static_cast<int32_t>(msg.wParam);
        break;
      }
      DispatchMessage(msg);
    } else if (ZFailed(ProcessFrame())) {
      m_bQuit = 1;
    }
  }

  if (!(quitMessage && m_nQuitCode == plat::kQuitCodeNoExitHook)) {
    m_bExitHookRan = true;
    OnExit();
  } else {
    // Ended without its exit hook (a package that could not be read): what
    // it did not show waits for the next window.
    KeepUnshownNotices();
  }

  CloseDisplay();
  GetInput()->Close();
  DestroyMainWindow();
  return 0;
}

void CAppBase::LeaveForLostDisplay() {
  // Once: a second loss on the way out (another connection of the same
  // display) changes nothing; another thread that meets it waits for this
  // one to end the process.
  static std::atomic<bool> leaving{false};
  static std::atomic<std::thread::id> leaver{};
  if (leaving.exchange(true)) {
    if (leaver.load() == std::this_thread::get_id()) {
      std::fprintf(stderr, "%s: the display went away again while leaving\n", program_invocation_short_name);
      std::fflush(nullptr);
      ::_exit(1);
    }
    for (;;) pause();
  }
  leaver.store(std::this_thread::get_id());
  std::fprintf(stderr, "%s: the display went away; leaving as at a close\n", program_invocation_short_name);
  m_bDisplayLost = true;
  // The window went with the display: nothing below may reach it.
  m_hWnd = false;
  RequestQuit();
  // (Lost while the window was closing, after the exit hook: it ran.)
  if (!m_bExitHookRan) OnExit();
  // Lost while the box at the end waited for the player: what it said
  // waits for the next window.
  for (const std::string& notice : m_boxNotices) plat::PostNotice(notice);
  m_boxNotices.clear();
  KeepUnshownNotices();
  if (!(m_config.modeWord & 0x100)) SetFullScreen(this, false);
  FlushFullScreenCounter();
  StopRegistryListener();
  std::fflush(nullptr);
  ::_exit(0);
}

void CAppBase::DispatchMessage(const plat::Message& msg) {
  WindowProc(m_drivers.window.get(), msg.id, msg.wParam, msg.lParam);
}

ZRESULT CAppBase::CreateMainWindow() {
  plat::MainWindow* window = m_drivers.window.get();
  if (ZFailed(window->Create(m_sClassName.c_str(), m_config.title, m_config.doubleTaps != 0))) {
    SetErrorText(u"Could not create main window.", 0);
    return Z_E_FAIL;
  }
  m_hWnd = true;
  g_currentApp.store(this);
  SetOwnWindowPoster(&PostToCurrentApp);
  StartRegistryListener();
  window->Show();
  SetFullScreen(this, true);
  m_dwSavedOrientation = GetScreenOrientation();
  SetScreenOrientation(0);
  return 0;
}

void CAppBase::DestroyMainWindow() {
  if (!m_hWnd) return;
  if (!(m_config.modeWord & 0x100)) {
    SetScreenOrientation(m_dwSavedOrientation);
    SetFullScreen(this, false);
  }
  // The screen saver finds the counter as this program leaves it.
  FlushFullScreenCounter();
  StopRegistryListener();
  if (g_currentApp.load() == this) {
    SetOwnWindowPoster(nullptr);
    g_currentApp.store(nullptr);
  }
  m_drivers.window->Destroy();
  m_hWnd = false;
}

ZRESULT CAppBase::OpenDisplay() {
  plat::Display* display = GetDisplay();
  if (m_config.modeWord != 0) {
    ZRESULT hr = display->SetMode(m_config.modeWord);
    if (ZFailed(hr)) {
      SetErrorText(u"Could not change display mode.", static_cast<uint32_t>(hr));
      return hr;
    }
  }
  ZRESULT hr = display->Open(m_config.displayFlags, m_config.displayWidth, m_config.displayHeight,
                             m_config.displayWidth2, m_config.displayHeight2, m_config.bitDepth);
  if (ZFailed(hr)) {
    SetErrorText(u"Could not open display.", static_cast<uint32_t>(hr));
    return hr;
  }
  if ((m_config.displayFlags & 0x1000) && (display->Capabilities() & plat::kDisplayCapsPacesFlips)) {
    m_config.frameRate = 0;
    m_bSelfPacing = 1;
  }
  return 0;
}

void CAppBase::CloseDisplay() {
  if (GetDisplay()) GetDisplay()->Close();
}

ZRESULT CAppBase::ProcessFrame() {
  plat::Display* display = GetDisplay();
  if (m_bDisplayModePending.load()) {
    ZRESULT hr = display->SetMode(m_config.modeWord);
    if (ZFailed(hr)) {
      SetErrorText(u"Could not change display mode.", static_cast<uint32_t>(hr));
      return hr;
    }
    hr = CreateSurfaces(display, m_config.instance);
    if (ZFailed(hr)) return hr;
    hr = RestoreSurfaces(display, m_config.instance);
    if (ZFailed(hr)) return hr;
    m_pFrameTimer->Start(m_config.frameRate);
    m_bDisplayModePending = 0;
  }
  if (m_bMinimizeRequest.load()) {
    PostToWindow(plat::kMsgSuspendApp, 0, 0);
    m_bMinimizeRequest = 0;
  }
  const bool active = IsActive();
  const bool running = active || RunsWhileInactive();
  if (running && !TakeSkip()) {
    ZRESULT hr = RenderFrame(GetBackBuffer(), m_dwFrameFlags);
    if (ZFailed(hr)) return hr;
  }
  if (active && !ZFailed(display->Flip()) && !display->IsSuspended()) OnFrameShown();

  m_dwFrameFlags &= ~kFrameLate;
  if (running && m_pFrameTimer->Wait() == ZS_LATE) m_dwFrameFlags |= kFrameLate;

  m_dwFrameFlags &= ~kFrameAfterInactive;
  if (!running) {
    m_drivers.window->WaitMessage(250);
    m_bWasInactive = 1;
  } else if (m_bWasInactive) {
    m_bWasInactive = 0;
    m_dwFrameFlags |= kFrameAfterInactive;
  }

  m_dwFrameFlags &= ~kFrameSurfacesRestored;
  if (active && display->Status() == ZE_SURFACELOST) {
    display->Restore();
    ZRESULT hr = RestoreSurfaces(display, m_config.instance);
    if (ZFailed(hr)) return hr;
    m_dwFrameFlags |= kFrameSurfacesRestored;
  }
  std::this_thread::yield();
  return 0;
}

intptr_t CAppBase::WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam,
                              intptr_t lParam) {
  switch (message) {
    case plat::kMsgCreate:
      return 0;
    case plat::kMsgDestroy:
      PostQuit(0);
      return 0;
    case plat::kMsgActivate:
      if (plat::ActivateStateOf(wParam) != plat::kActivateInactive) {
        if (m_bActive.load() == 0) {
          SetFullScreen(this, true);
          GetInput()->Open();
          GetDisplay()->Resume();
          m_bActive = 1;
          OnResume();
          m_pFrameTimer->Start(m_config.frameRate);
        }
      } else if (m_config.keepForeground == 0) {
        RequestMinimize();
      }
      // With keep foreground the game goes on behind the other window; on a
      // desktop it never takes the focus back.
      return 0;
    case plat::kMsgKeyDown:
      if (plat::IsKeyRepeat(lParam)) return 0;
      if (static_cast<uint32_t>(wParam) == plat::kVkEscape) {
        // Escape backs out of the topmost open dialog; with none it is the
        // device's close key.
        if (!OnEscape())
          WindowProc(window, plat::kMsgSysCommand, static_cast<intptr_t>(plat::kSysCommandClose), 0);
        return 0;
      }
      if (static_cast<uint32_t>(wParam) != plat::kVkF21)
        OnKeyDown(static_cast<uint32_t>(wParam), GetInput()->GetKeyList());
      return 0;
    case plat::kMsgKeyUp:
      if (static_cast<uint32_t>(wParam) == plat::kVkEscape) return 0;
      OnKeyUp(static_cast<uint32_t>(wParam), GetInput()->GetKeyList());
      return 0;
    case plat::kMsgSysCommand:
      if ((static_cast<uint32_t>(wParam) & plat::kSysCommandMask) == plat::kSysCommandClose) m_bQuit = 1;
      return 0;
    case plat::kMsgPenDown:
    case plat::kMsgPenUp:
    case plat::kMsgPenDoubleClick:
    case plat::kMsgPenMove: {
      if (message == plat::kMsgPenMove && !IsActive()) return 0;
      int x = plat::PointX(lParam), y = plat::PointY(lParam);
      GetDisplay()->MapStylus(x, y);
      if (message == plat::kMsgPenMove && (static_cast<uint32_t>(wParam) & plat::kMkLeftButton) == 0)
        OnPointerHover(x, y);
      else if (message == plat::kMsgPenDown) OnStylusDown(x, y);
      else if (message == plat::kMsgPenUp) OnStylusUp(x, y);
      else if (message == plat::kMsgPenDoubleClick) OnStylusDoubleClick(x, y);
      else OnStylusMove(x, y);
      return 0;
    }
    case plat::kMsgSuspendApp:
      if (m_bActive.load()) {
        OnSuspend();
        m_bActive = 0;
        SetFullScreen(this, false);
        if (window) window->Minimize();
        GetInput()->Close();
        GetDisplay()->Suspend();
      }
      return 0;
    case plat::kMsgRaiseWindow:
      if (window) window->Raise();
      return 0;
    default:
      return 0;
  }
}

// Messages from other programs arrive on the window's registry socket; a
// small thread hands them to the window's queue. Receive passes only the
// cross-process list of messages.h, so nothing another program sends can
// quit, close, type or hand over a pointer.
void CAppBase::StartRegistryListener() {
  m_pRegistration = plat::WindowRegistration::Register(m_sClassName.c_str(), m_config.title);
  if (!m_pRegistration) return;
  if (pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    m_wakePipe[0] = m_wakePipe[1] = -1;
    return;
  }
  m_listener = std::thread([this] {
    for (;;) {
      pollfd fds[2] = {{m_pRegistration->fd(), POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
      int n = poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (fds[1].revents & (POLLIN | POLLHUP))) return;
      plat::Message msg;
      while (m_pRegistration->Receive(msg)) PostToWindow(msg.id, msg.wParam, msg.lParam);
    }
  });
}

void CAppBase::StopRegistryListener() {
  if (m_listener.joinable()) {
    char c = 1;
    (void)!write(m_wakePipe[1], &c, 1);
    m_listener.join();
  }
  for (int& fd : m_wakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  m_pRegistration.reset();
}
