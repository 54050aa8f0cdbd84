// What the screen saver asks the X11 desktop: the user's idle time (the
// screen-saver extension) and the window at the middle of the screen (its
// rectangle, the screen's size and the process that owns it, from the
// window's _NET_WM_PID). Each object holds its own display connection;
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
  // The top-level window under the screen's centre.
  CentreWindow WindowAtCentre();
  // The X server went away: every query answers "cannot tell" from then on
  // (the process goes on, where Xlib would have ended it).
  bool Lost() const;

 private:
  X11Desktop() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
