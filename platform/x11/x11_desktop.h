// What the screen saver and its utilities ask the X11 desktop: the user's
// idle time (the screen-saver extension; input after idle time wakes a
// watcher through the SYNC extension's IDLETIME alarm), the monitors
// (RandR), the window at the middle of each monitor (its rectangle, the
// monitor it lies on, what the window manager says of it, and the process
// that owns it: the X server's answer for a local client, X-Resource, else
// the window's _NET_WM_PID), and the
// windows the utilities look for and place
// (DesktopWindows). Each object holds its own display connection; use one
// object from one thread. A broken connection does not end the process,
// and neither does a window that goes away under a request.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/system/desktop.h"
#include "platform/system/idle.h"

namespace plat {

class X11Desktop : public IdleSource, public DesktopWindows {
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
  // The active monitors (RandR 1.5); empty when the server does not list
  // them, which makes the whole screen one monitor.
  std::vector<Monitor> Monitors();
  // The top-level window under the middle of each monitor
  // (MonitorsMainFirst: the main monitor's first, the whole screen's
  // middle without monitors); empty after the connection broke. A window's
  // process is the one the X server knows for the client that made its
  // client window (below a window manager's frame); a server without
  // X-Resource 1.2 is asked the window's _NET_WM_PID instead. A remote
  // client's window is nobody's (pid 0). What a window manager says of the
  // client window is told as well: that it manages the window (WM_STATE,
  // from a manager that keeps the desktop's full-screen state: its check
  // window lives and it lists _NET_WM_STATE_FULLSCREEN), that it holds it
  // full screen (_NET_WM_STATE_FULLSCREEN) and that the window is the
  // desktop's or a panel (_NET_WM_WINDOW_TYPE_DESKTOP or _DOCK). The
  // monitors are asked one after another, other clients served in between:
  // a window that moves between monitors meanwhile may be found on neither
  // (a caller that acts on finding none looks again a moment later).
  std::vector<CentreWindow> WindowsAtCentres();
  // The first of them: the window under the centre of the main monitor.
  CentreWindow WindowAtCentre();
  // The X server went away: every query answers "cannot tell" from then on
  // (the process goes on, where Xlib would have ended it). A connection
  // that ends is noticed by the next call that reads it (TakeWakes after
  // WakeFd() became readable, or any query).
  bool Lost() const;

  // DesktopWindows
  NativeWindow ShownWindowOfProcess(uint32_t pid) override;
  NativeWindow ParentOf(NativeWindow window) override;
  bool RectOf(NativeWindow window, ScreenRect& out) override;
  bool ScreenOriginOf(NativeWindow window, int& x, int& y) override;
  bool MoveWindow(NativeWindow window, const ScreenRect& rect) override;
  bool LowerWindow(NativeWindow window) override;

  struct Impl;  // the connection and what it has found (the source's)

 private:
  X11Desktop() = default;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
