// What the screen saver asks the X11 desktop: the user's idle time (the
// screen-saver extension; input after idle time wakes a watcher through the
// SYNC extension's IDLETIME alarm) and the window at the middle of the
// screen (its rectangle, the screen's size and the process that owns it,
// from the window's _NET_WM_PID). Each object holds its own display connection;
// use one object from one thread. A broken connection does not end the
// process.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/system/idle.h"

namespace plat {

class X11Desktop : public IdleSource {
 public:
  // Connects to $DISPLAY; null when there is no display.
  static std::unique_ptr<X11Desktop> Open();
  ~X11Desktop() override;
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  // Idle time from the screen-saver extension; -1 without it.
  int64_t IdleMs() override;
  // Input after idle time wakes through the display connection: an alarm
  // of the SYNC extension's IDLETIME counter. Without that counter the
  // source has no descriptor (it is asked at an interval); after the
  // connection broke neither.
  int WakeFd() override;
  void WakeOnInputAfterIdle(int64_t ms) override;
  bool TakeWakes() override;
  // The top-level window under the screen's centre.
  CentreWindow WindowAtCentre();
  // The X server went away: every query answers "cannot tell" from then on
  // (the process goes on, where Xlib would have ended it). A connection
  // that ends is noticed by the next call that reads it (TakeWakes after
  // WakeFd() became readable, or any query).
  bool Lost() const;

 private:
  X11Desktop() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
