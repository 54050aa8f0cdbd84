// Frame timers and the process-wide virtual time.
//
// A FrameTimer paces a loop at n frames per second. Its schedule counts
// from the last Start: frame k is due at start + k / rate. Wait sleeps until
// the next frame is due. When that moment has already passed, Wait returns
// ZS_LATE at once and restarts the schedule from the present: frames that
// were missed are dropped, never caught up in a burst. A rate of 0 never
// waits.
//
// Threads: each timer has one waiting thread; Start, ActualRate and Rate may
// be called from any thread. A Start while another thread waits ends that
// wait at once (Z_OK), so a stopping thread sees its flags without waiting
// out a frame.
//
// Virtual time. Scripted headless runs (the null drivers with a script) turn
// it on for the whole process: then no timer sleeps on the real clock, and
// time only moves when the program has finished a frame:
//  - A pacing timer (the one the display's thread waits on; see below)
//    moves the virtual clock forward to its next frame time and returns at
//    once with Z_OK. Around that it lets the followers run: before moving
//    the clock it waits until every follower that is running is back at its
//    Wait, and after moving it until every follower that was due has run
//    and is back. (It waits for real, at most kVirtualHandshakeMs; a
//    follower that takes longer, say because its thread stopped elsewhere
//    without Park, is parked. A follower whose thread ended is not waited
//    for.)
//  - Any other timer is a follower: its Wait blocks until the virtual clock
//    reaches its next frame time (returning Z_OK), a Start, or the end of
//    virtual time. Its wait is bounded by kVirtualStallMs of real time
//    without the clock moving, so a program whose frames stopped does not
//    hang; it then returns Z_OK.
//  - Late frames are measured on the virtual clock: a timer whose frame
//    time was passed while it was not waiting (the clock moved through an
//    idle period, say) returns ZS_LATE and restarts as usual.
// So with a frame timer and a tick timer at the same rate, each frame lets
// exactly one tick run, and that tick is done before the next frame is
// drawn: the run is the same every time.
//
// Roles: a timer set with SetVirtualRole(kPacer) paces, one set kFollower
// follows. With the default kAuto a timer paces when it is waited on by the
// thread that last flipped a display that drives virtual time (the null
// display calls NoteVirtualFrameThread), and follows otherwise.
// A Start of a follower (kFollower, or kAuto once it has waited as one)
// means its thread is about to come to Wait: pacers wait for it. When its
// thread is going to stay away (created or kept suspended, gone to sleep
// elsewhere), Park() the timer: pacers then leave it out until its next
// Wait or Start.
//
// The virtual clock itself (switching it, reading it) is in
// system/time.h. Null-driver idle waits move it too (input.h WaitMessage);
// they let due followers run but do not wait for running ones.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/system/time.h"
#include "platform/system/types.h"

namespace plat {

// ---------------------------------------------------------------------------
// Virtual time: how the timers move the clock.

constexpr uint32_t kVirtualHandshakeMs = 1000;
constexpr uint32_t kVirtualStallMs = 5000;

// Moves the virtual clock forward by `us` (idle waits), releasing due
// followers and waiting for them like a pacer does. Nothing when off.
void AdvanceVirtualTime(uint64_t us);
// The calling thread flips the display: its kAuto timers pace.
void NoteVirtualFrameThread();

// ---------------------------------------------------------------------------

class FrameTimer {
 public:
  enum class VirtualRole { kAuto, kPacer, kFollower };

  FrameTimer() = default;
  ~FrameTimer();
  FrameTimer(const FrameTimer&) = delete;
  FrameTimer& operator=(const FrameTimer&) = delete;

  // Starts (or restarts) the schedule at `rate` frames per second from the
  // present; 0 = Wait never waits. Ends another thread's wait at once and
  // unparks the timer.
  void Start(uint32_t rate);
  uint32_t Rate() const;

  // Waits for the next frame: Z_OK when on time, ZS_LATE (a success code)
  // when the frame time had passed; the schedule then restarts from now.
  ZRESULT Wait();

  // Frames per second actually reached: measured over the waits of the
  // last second (on the virtual clock in virtual time); before two waits
  // have been measured, the rate given to Start.
  float ActualRate() const;

  void SetVirtualRole(VirtualRole role);
  // Virtual time: the waiting thread will not come back to this timer for a
  // while; pacers stop waiting for it until the next Start or Wait.
  void Park();

 private:
  friend struct VirtualClockAccess;
  ZRESULT WaitReal();
  ZRESULT WaitVirtual(std::unique_lock<std::mutex>& clockLock);
  void Record(uint64_t nowUs);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  uint32_t rate_ = 0;
  uint64_t startUs_ = 0;     // schedule origin (real or virtual clock)
  uint64_t epoch_ = 0;       // time base of the origin: 0 real, else the virtual run
  uint64_t frame_ = 0;       // frames since the origin
  uint64_t generation_ = 0;  // bumped by Start: ends a wait in progress
  VirtualRole role_ = VirtualRole::kAuto;

  // Completion times of the latest waits, for ActualRate.
  static constexpr int kSamples = 256;
  std::array<uint64_t, kSamples> samples_{};
  int sampleCount_ = 0;
  int sampleNext_ = 0;
};

}  // namespace plat
