// Thread helpers: a recursive lock with a scoped guard, an event (manual or
// automatic reset), a thread that runs jobs in order, sleeping and the
// current thread's id. Threads themselves are std::thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

// A lock the owning thread may take again; each Lock needs one Unlock.
class RecursiveLock {
 public:
  void Lock() {
    m_.lock();
    Took();
  }
  bool TryLock() {
    if (!m_.try_lock()) return false;
    Took();
    return true;
  }
  void Unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id());
    m_.unlock();
  }
  // Whether the calling thread holds the lock (any thread may ask).
  bool HeldByThisThread() const { return owner_.load() == std::this_thread::get_id(); }

 private:
  void Took() {
    if (depth_++ == 0) owner_.store(std::this_thread::get_id());
  }

  std::recursive_mutex m_;
  int depth_ = 0;  // guarded by m_
  std::atomic<std::thread::id> owner_{};
};

// Holds a RecursiveLock for its scope.
class ScopedLock {
 public:
  explicit ScopedLock(RecursiveLock& lock) : lock_(lock) { lock_.Lock(); }
  ~ScopedLock() { lock_.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  RecursiveLock& lock_;
};

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// A signal threads wait for. A manual-reset event stays set (releasing every
// waiter) until Reset; an automatic one releases a single waiter and clears
// itself. Any thread may call any operation.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySet = false)
      : manual_(manualReset), set_(initiallySet) {}
  void Set();
  void Reset();
  // Waits until the event is set or the time (ms; kWaitForever = no limit)
  // runs out. True when the event was set.
  bool Wait(uint32_t timeoutMs = kWaitForever);
  bool IsSet();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool manual_;
  bool set_;
};

// A thread of its own that runs the jobs handed to it one by one, in the
// order they came, for work the thread that hands it over must not wait
// for (the disk, another program's file). The thread starts with the first
// job; the object's end runs what was handed over, then ends it.
class JobThread {
 public:
  // `name`: the thread's name (NameThisThread).
  explicit JobThread(const char* name) : name_(name) {}
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Queues a job; returns at once. Any thread.
  void Post(std::function<void()> job);
  // Waits until every job posted so far has run. Any thread but the job
  // thread's.
  void Flush();

 private:
  void Run();

  const char* name_;
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;  // a job is under way
  bool stop_ = false;
  std::thread thread_;
};

// Sleeps at least ms milliseconds (0 yields the processor).
void Sleep(uint32_t ms);

// The kernel's id of the calling thread.
uint32_t CurrentThreadId();

// Names the calling thread as `top -H` and /proc show it (cut to 15 bytes).
void NameThisThread(const char* name);

}  // namespace plat
