// What ties a program to the user's Wayland session: a socket connected to
// the session's compositor ($WAYLAND_DISPLAY: a name in $XDG_RUNTIME_DIR,
// or an absolute path). Nothing is sent over it; the compositor closes it
// when it ends, as it does at the end of the session, and the socket then
// reads as ended. (An X display's end shows on the X connection itself:
// platform/x11.) One thread.
#pragma once

#include <memory>

namespace plat {

// Whether this process runs in a Wayland session: the session's own word
// (XDG_SESSION_TYPE "wayland" or "x11") when it gives one, else whether a
// Wayland display is named (WAYLAND_DISPLAY set and not empty). One answer
// for every program: the services host picks its idle sources by it, the
// options program says what the screen saver can see there.
bool IsWaylandSession();

class WaylandSessionLink {
 public:
  // To $WAYLAND_DISPLAY ("wayland-0" when unset, as libwayland does);
  // null when no compositor takes the connection.
  static std::unique_ptr<WaylandSessionLink> Open();
  ~WaylandSessionLink();
  WaylandSessionLink(const WaylandSessionLink&) = delete;
  WaylandSessionLink& operator=(const WaylandSessionLink&) = delete;

  // Readable when the compositor may have ended (or sent something).
  int fd() const { return fd_; }
  // True once the compositor has closed the connection; reads and drops
  // whatever else came. Does not wait.
  bool Ended();

 private:
  explicit WaylandSessionLink(int fd) : fd_(fd) {}
  int fd_;
  bool ended_ = false;
};

}  // namespace plat
