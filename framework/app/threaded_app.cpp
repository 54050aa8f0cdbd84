#include "framework/app/threaded_app.h"

#include "platform/system/thread.h"

CThreadedApp::CThreadedApp(const CAppConfig& config, const CSoundConfig& soundConfig)
    : CSoundApp(config, soundConfig) {}

CThreadedApp::~CThreadedApp() { StopGameThread(); }

uint32_t CThreadedApp::EffectiveTickRate() const {
  return m_config.tickRate != 0 ? m_config.tickRate : m_config.frameRate;
}

ZRESULT CThreadedApp::RequestQuit() {
  CSoundApp::RequestQuit();
  m_bStop = 1;
  return 0;
}

ZRESULT CThreadedApp::SetTickRate(uint32_t rate) {
  if (rate == 0) return Z_E_FAIL;
  m_config.tickRate = rate;
  m_tickTimer.Start(rate);
  return 0;
}

void CThreadedApp::SuspendGameThread() {
  if (!m_thread.joinable() || IsGameThread()) return;
  std::lock_guard<std::mutex> lock(m_gateMutex);
  ++m_nSuspendCount;
}

void CThreadedApp::ResumeGameThread() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    if (m_nSuspendCount > 0) --m_nSuspendCount;
  }
  m_gateCv.notify_all();
  m_tickTimer.Start(EffectiveTickRate());
}

int CThreadedApp::GetSuspendCount() const {
  std::lock_guard<std::mutex> lock(m_gateMutex);
  return m_nSuspendCount;
}

bool CThreadedApp::WaitWhileSuspended() {
  if (!IsGameThread()) return true;
  std::unique_lock<std::mutex> lock(m_gateMutex);
  if (m_nSuspendCount > 0 && !m_bStop.load()) {
    m_tickTimer.Park();
    m_gateCv.wait(lock, [this] { return m_nSuspendCount == 0 || m_bStop.load(); });
  }
  return !m_bStop.load();
}

intptr_t CThreadedApp::WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam,
                                  intptr_t lParam) {
  if (message == plat::kMsgActivate && plat::ActivateStateOf(wParam) != plat::kActivateInactive &&
      !IsActive())
    m_tickTimer.Start(EffectiveTickRate());
  if (message == plat::kMsgSysCommand &&
      (static_cast<uint32_t>(wParam) & plat::kSysCommandMask) == plat::kSysCommandClose)
    m_bStop = 1;
  return CSoundApp::WindowProc(window, message, wParam, lParam);
}

ZRESULT CThreadedApp::Run() {
  m_bStop = 0;
  {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_nSuspendCount = 1;  // created held: the game resumes it when its first screen exists
  }
  m_tickTimer.Start(EffectiveTickRate());
  m_tickTimer.SetVirtualRole(plat::FrameTimer::VirtualRole::kFollower);
  m_tickTimer.Park();
  try {
    m_thread = std::thread([this] { GameThreadProc(); });
  } catch (...) {
    SetErrorText(u"Could not create game thread.", 0);
    return Z_E_FAIL;
  }
  m_threadId = m_thread.get_id();

  CAppBase::Run();

  StopGameThread();
  return 0;
}

void CThreadedApp::StopGameThread() {
  if (!m_thread.joinable()) return;
  {
    // Under the gate's lock: a thread between testing the flag and
    // sleeping on the gate would otherwise miss the wake-up for good.
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_bStop = 1;
  }
  m_gateCv.notify_all();
  // Rate 0: ends a wait in progress, and every later one returns at once. A
  // thread that looked at the flag before it was set (in its tick) comes to
  // its wait after this: it must not wait for a tick that never comes (in
  // virtual time the clock stands still while this thread waits for it).
  m_tickTimer.Start(0);
  if (LeavingWithLockHeld())
    m_thread.detach();
  else
    m_thread.join();
  m_threadId = std::thread::id();
}

bool CThreadedApp::LeavingWithLockHeld() {
  plat::RecursiveLock* lock = ApplicationLock();
  return IsDisplayLost() && lock && lock->HeldByThisThread();
}

void CThreadedApp::GameThreadProc() {
  uint32_t flags = 0;
  // Wait for the first resume before anything else.
  {
    std::unique_lock<std::mutex> lock(m_gateMutex);
    m_gateCv.wait(lock, [this] { return m_nSuspendCount == 0 || m_bStop.load(); });
  }
  while (!m_bStop.load()) {
    if (!WaitWhileSuspended()) break;
    const bool active = IsActive();
    if (active || RunsWhileInactive()) {
      if (!TakeSkip()) {
        if (ZFailed(OnTick(flags))) {
          // A failing tick ends the game: the window must not go on drawing a
          // frozen game.
          CAppBase::RequestQuit();
          break;
        }
      }
    }
    flags = 0;
    if (active || RunsWhileInactive()) {
      // The game thread stays paced by its own timer even when the display
      // paces its flips.
      if (m_tickTimer.Wait() == ZS_LATE) {
        flags |= kTickLate;
        plat::Sleep(1);
      }
    }
    if (m_bStop.load()) break;
    if (!IsActive() && !RunsWhileInactive()) {
      m_tickTimer.Park();
      while (!m_bStop.load() && !IsActive() && !RunsWhileInactive()) plat::Sleep(250);
      flags |= kTickAfterInactive;
    }
  }
  m_tickTimer.Park();
}
