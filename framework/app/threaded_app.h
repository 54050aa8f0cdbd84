// CThreadedApp: adds the game thread, which calls OnTick at the tick rate
// with its own frame timer while the window thread draws.
//
// The game thread starts held (it does not tick until the game resumes it
// for the first time). A thread cannot be stopped from outside here, so the
// hold is a counted gate that the game thread checks before each tick:
// every SuspendGameThread from another thread needs one ResumeGameThread;
// a suspend from the game thread itself does nothing. Derived classes whose
// tick takes a lock that a suspending thread holds call WaitWhileSuspended
// right after taking that lock, so a thread that was blocked on the lock
// while being suspended does not tick.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/app/sound_app.h"
#include "platform/system/thread.h"

// Tick flags handed to OnTick.
constexpr uint32_t kTickLate = 1;
constexpr uint32_t kTickAfterInactive = 2;

class CThreadedApp : public CSoundApp {
 public:
  CThreadedApp(const CAppConfig& config, const CSoundConfig& soundConfig);
  ~CThreadedApp() override;

  ZRESULT Run() override;
  ZRESULT RequestQuit() override;
  intptr_t WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam,
                      intptr_t lParam) override;

  virtual ZRESULT SetTickRate(uint32_t rate);
  virtual void SuspendGameThread();
  virtual void ResumeGameThread();
  virtual ZRESULT OnTick(uint32_t tickFlags) { (void)tickFlags; return 0; }

  // Stops and joins the game thread (stop flag, release the gate, wait).
  // Derived exit hooks call it before freeing what their tick uses; later
  // calls find no thread and do nothing. Leaving for a lost display with
  // the application's lock held, the thread is stopped but not waited for:
  // it ticks under that lock, which this thread keeps until the process
  // ends (CAppBase::LeaveForLostDisplay).
  void StopGameThread();
  // Whether the calling thread may not wait for a thread that takes the
  // application's lock: the display went away while it held that lock.
  bool LeavingWithLockHeld();

  // On the game thread: blocks while the thread is suspended; returns false
  // when the thread is being stopped. Elsewhere: returns true at once.
  bool WaitWhileSuspended();

  bool IsGameThread() const { return std::this_thread::get_id() == m_threadId; }
  bool HasGameThread() const { return m_thread.joinable(); }
  int GetSuspendCount() const;
  plat::FrameTimer* GetTickTimer() { return &m_tickTimer; }

 protected:
  // The lock the game's ticks run under (the application's), or null.
  virtual plat::RecursiveLock* ApplicationLock() { return nullptr; }
  void GameThreadProc();
  // The configured tick rate, with 0 meaning the frame rate.
  uint32_t EffectiveTickRate() const;

  std::atomic<int32_t> m_bStop{0};

 private:
  std::thread m_thread;
  std::thread::id m_threadId;
  plat::FrameTimer m_tickTimer;
  mutable std::mutex m_gateMutex;
  std::condition_variable m_gateCv;
  int m_nSuspendCount = 0;
};
