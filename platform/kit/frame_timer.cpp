#include "platform/kit/frame_timer.h"

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <list>
#include <thread>

namespace plat {

namespace {

uint64_t RealNowUs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Frame k of a schedule at `rate` from `origin`, in microseconds. Computed
// from the origin each time, so the schedule never drifts.
uint64_t FrameTime(uint64_t origin, uint64_t k, uint32_t rate) {
  return origin + (k * 1000000ull) / rate;
}

}  // namespace

// The timers' side of the virtual clock (system/time.h): which followers
// pacers wait for, and which thread paces. Guarded by the clock's mutex,
// which is always taken before a timer's own mutex. What belongs to one run
// of virtual time is tagged with the clock's epoch and counts as cleared in
// a later run.
struct VirtualClockAccess {
  using State = VirtualClock;
  // What the clock knows of a follower.
  struct TimerState {
    FrameTimer* timer = nullptr;
    uint64_t epoch = 0;    // the run the flags below belong to
    bool waiting = false;  // blocked in Wait
    bool out = false;      // running between two waits: pacers wait for it
    bool parked = false;   // its thread is away: pacers do not wait for it
    uint64_t target = 0;   // while waiting: the frame time it waits for
    pid_t tid = 0;         // the thread that last returned from its Wait
    bool follower = false; // has waited as a follower
  };
  // The thread that flips the display, in the run `epoch`.
  struct FrameThread {
    uint64_t epoch = 0;
    std::thread::id id;
  };

  static State& S() { return TheVirtualClock(); }
  static FrameThread& Flipper() {
    static FrameThread* f = new FrameThread();
    return *f;
  }
  // The followers, their flags cleared when virtual time was switched since.
  static std::list<TimerState>& Timers() {
    static std::list<TimerState>* t = new std::list<TimerState>();
    const uint64_t epoch = S().epoch;
    for (TimerState& ts : *t) {
      if (ts.epoch == epoch) continue;
      ts.epoch = epoch;
      ts.out = false;
      ts.parked = false;
    }
    return *t;
  }
  static TimerState* Find(FrameTimer* t) {
    for (TimerState& ts : Timers())
      if (ts.timer == t) return &ts;
    return nullptr;
  }
  static TimerState& Get(FrameTimer* t) {
    if (TimerState* ts = Find(t)) return *ts;
    Timers().push_back(TimerState{t, S().epoch});
    return Timers().back();
  }
  static void Remove(FrameTimer* t) {
    Timers().remove_if([t](const TimerState& ts) { return ts.timer == t; });
  }

  static bool ThreadGone(pid_t tid) {
    if (tid == 0) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d", static_cast<int>(tid));
    return access(path, F_OK) != 0;
  }

  // Waits until no follower is out (each came back to its Wait, was parked,
  // or its thread ended). One that stays out for kVirtualHandshakeMs is
  // parked. Called with the lock.
  static void WaitForFollowers(std::unique_lock<std::mutex>& lock) {
    State& s = S();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kVirtualHandshakeMs);
    for (;;) {
      bool any = false;
      for (TimerState& ts : Timers()) {
        if (!ts.out || ts.parked) continue;
        if (ThreadGone(ts.tid)) {
          ts.out = false;
          continue;
        }
        any = true;
      }
      if (!any || !s.on) return;
      if (std::chrono::steady_clock::now() >= deadline) {
        for (TimerState& ts : Timers())
          if (ts.out) {
            ts.out = false;
            ts.parked = true;
          }
        return;
      }
      s.cv.wait_for(lock, std::chrono::milliseconds(5));
    }
  }

  // Moves the clock to `to` (never back), lets the followers due by then
  // run and waits until they are back. A pacer first waits for followers
  // still running from before, so every follower is at its Wait when time
  // moves. Called with the lock.
  static void AdvanceLocked(std::unique_lock<std::mutex>& lock, uint64_t to, bool pacer) {
    State& s = S();
    if (pacer) WaitForFollowers(lock);
    if (to > s.now) s.now = to;
    for (TimerState& ts : Timers())
      if (ts.waiting && !ts.parked && ts.target <= s.now) ts.out = true;
    s.cv.notify_all();
    WaitForFollowers(lock);
  }

  static bool IsPacer(FrameTimer::VirtualRole role) {
    State& s = S();
    if (role == FrameTimer::VirtualRole::kPacer) return true;
    if (role == FrameTimer::VirtualRole::kFollower) return false;
    return Flipper().epoch == s.epoch && Flipper().id == std::this_thread::get_id();
  }

  // A follower leaves its Wait: it runs until it comes back.
  static void LeaveWait(FrameTimer* t) {
    TimerState& ts = Get(t);
    ts.waiting = false;
    ts.out = true;
    ts.follower = true;
    ts.tid = static_cast<pid_t>(syscall(SYS_gettid));
  }
};

using VC = VirtualClockAccess;

void AdvanceVirtualTime(uint64_t us) {
  VC::State& s = VC::S();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.on) return;
  VC::AdvanceLocked(lock, s.now + us, false);
}

void NoteVirtualFrameThread() {
  VC::State& s = VC::S();
  std::lock_guard<std::mutex> lock(s.mutex);
  VC::Flipper() = VC::FrameThread{s.epoch, std::this_thread::get_id()};
}

// ---------------------------------------------------------------------------

FrameTimer::~FrameTimer() {
  VC::State& s = VC::S();
  std::lock_guard<std::mutex> lock(s.mutex);
  VC::Remove(this);
  s.cv.notify_all();
}

void FrameTimer::Start(uint32_t rate) {
  VC::State& s = VC::S();
  {
    std::lock_guard<std::mutex> glock(s.mutex);
    std::lock_guard<std::mutex> lock(mutex_);
    rate_ = rate;
    epoch_ = s.on ? s.epoch : 0;
    startUs_ = epoch_ ? s.now : RealNowUs();
    frame_ = 0;
    ++generation_;
    VC::TimerState* ts = VC::Find(this);
    if (ts) ts->parked = false;
    const bool follower =
        role_ == VirtualRole::kFollower || (role_ == VirtualRole::kAuto && ts && ts->follower);
    if (s.on && follower) {
      // Its thread is expected at Wait soon (a waiting thread leaves its
      // wait now): pacers wait for it.
      VC::TimerState& f = VC::Get(this);
      if (!f.waiting) {
        f.out = true;
        f.tid = 0;
      }
    }
    s.cv.notify_all();
  }
  cv_.notify_all();
}

uint32_t FrameTimer::Rate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rate_;
}

void FrameTimer::SetVirtualRole(VirtualRole role) {
  VC::State& s = VC::S();
  std::lock_guard<std::mutex> glock(s.mutex);
  std::lock_guard<std::mutex> lock(mutex_);
  role_ = role;
}

void FrameTimer::Park() {
  VC::State& s = VC::S();
  std::lock_guard<std::mutex> glock(s.mutex);
  VC::TimerState& ts = VC::Get(this);
  ts.parked = true;
  ts.out = false;
  s.cv.notify_all();
}

ZRESULT FrameTimer::Wait() {
  VC::State& s = VC::S();
  std::unique_lock<std::mutex> glock(s.mutex);
  if (VC::TimerState* ts = VC::Find(this)) {
    // Back at the wait: pacers no longer wait for this timer. (The lock is
    // kept until the timer is registered as waiting, so that no pacer can
    // move the clock in between.)
    if (ts->out) s.cv.notify_all();
    ts->out = false;
    ts->parked = false;
  }
  if (s.on) return WaitVirtual(glock);
  glock.unlock();
  return WaitReal();
}

void FrameTimer::Record(uint64_t nowUs) {
  samples_[sampleNext_] = nowUs;
  sampleNext_ = (sampleNext_ + 1) % kSamples;
  if (sampleCount_ < kSamples) ++sampleCount_;
}

ZRESULT FrameTimer::WaitReal() {
  std::unique_lock<std::mutex> lock(mutex_);
  uint64_t now = RealNowUs();
  if (epoch_ != 0) {
    // Started in virtual time: restart on the real clock.
    epoch_ = 0;
    startUs_ = now;
    frame_ = 0;
  }
  if (rate_ == 0) {
    Record(now);
    return Z_OK;
  }
  const uint64_t target = FrameTime(startUs_, frame_ + 1, rate_);
  if (now > target) {
    startUs_ = now;
    frame_ = 0;
    Record(now);
    return ZS_LATE;
  }
  const uint64_t gen = generation_;
  const auto deadline = std::chrono::steady_clock::time_point(std::chrono::microseconds(target));
  cv_.wait_until(lock, deadline, [&] { return generation_ != gen; });
  if (generation_ == gen) ++frame_;
  Record(RealNowUs());
  return Z_OK;
}

ZRESULT FrameTimer::WaitVirtual(std::unique_lock<std::mutex>& glock) {
  VC::State& s = VC::S();
  const bool pacer = VC::IsPacer(role_);
  uint64_t target = 0;
  uint64_t gen = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (epoch_ != s.epoch) {
      // Started on the real clock or in an earlier virtual run.
      epoch_ = s.epoch;
      startUs_ = s.now;
      frame_ = 0;
    }
    ZRESULT at_once = 1;
    if (rate_ == 0) {
      at_once = Z_OK;
    } else {
      target = FrameTime(startUs_, frame_ + 1, rate_);
      if (s.now > target) {
        startUs_ = s.now;
        frame_ = 0;
        at_once = ZS_LATE;
      } else if (!pacer && s.now == target) {
        ++frame_;
        at_once = Z_OK;
      }
    }
    if (at_once != 1) {
      Record(s.now);
      if (!pacer) VC::LeaveWait(this);
      return at_once;
    }
    gen = generation_;
    if (pacer) ++frame_;
  }
  if (pacer) {
    VC::AdvanceLocked(glock, target, true);
    std::lock_guard<std::mutex> lock(mutex_);
    Record(s.now);
    return Z_OK;
  }

  // A follower: wait for the clock.
  VC::TimerState& reg = VC::Get(this);
  reg.waiting = true;
  reg.target = target;
  const uint64_t epoch = s.epoch;
  uint64_t lastNow = s.now;
  auto stallDeadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kVirtualStallMs);
  for (;;) {
    bool restarted;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      restarted = generation_ != gen;
    }
    if (restarted || !s.on || s.epoch != epoch || s.now >= target) break;
    if (s.cv.wait_until(glock, stallDeadline) == std::cv_status::timeout && s.now == lastNow)
      break;  // the clock stopped moving: give up waiting
    if (s.now != lastNow) {
      lastNow = s.now;
      stallDeadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(kVirtualStallMs);
    }
  }
  VC::LeaveWait(this);
  std::lock_guard<std::mutex> lock(mutex_);
  if (generation_ == gen) ++frame_;
  Record(s.now);
  return Z_OK;
}

float FrameTimer::ActualRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sampleCount_ < 2) return static_cast<float>(rate_);
  const int lastIdx = (sampleNext_ + kSamples - 1) % kSamples;
  const uint64_t last = samples_[lastIdx];
  uint64_t first = last;
  int k = 1;
  for (int i = 1; i < sampleCount_; ++i) {
    const uint64_t t = samples_[(lastIdx + kSamples - i) % kSamples];
    if (t > last || last - t > 1000000ull) break;
    first = t;
    ++k;
  }
  if (k < 2 || last == first) return static_cast<float>(rate_);
  return static_cast<float>(static_cast<double>(k - 1) * 1e6 / static_cast<double>(last - first));
}

}  // namespace plat
