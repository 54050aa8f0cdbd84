/*
 * Finds the compositor's socket and connects to it, then tells from that socket alone whether the
 * compositor has gone. Open builds the path from WAYLAND_DISPLAY and XDG_RUNTIME_DIR and returns
 * null on any failure. Ended never waits and latches its answer in ended_, so a caller can watch
 * fd() for readability and call Ended each time it fires, or simply every frame.
 */
#include "platform/system/session_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/unix_address.h"

namespace plat {

// A session type of "wayland" or "x11" decides at once; any other value, or none, falls through to
// WAYLAND_DISPLAY, where an empty string counts as unset.
bool IsWaylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (type && std::strcmp(type, "wayland") == 0) return true;
  if (type && std::strcmp(type, "x11") == 0) return false;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland && *wayland;
}

std::unique_ptr<WaylandSessionLink> WaylandSessionLink::Open() {
  // As libwayland: "wayland-0" when the variable is unset.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  std::string path = name && *name ? name : "wayland-0";
  // A relative name such as "wayland-0" becomes "$XDG_RUNTIME_DIR/wayland-0"; without that folder
  // there is nowhere to look, so there is no link.
  if (path[0] != '/') {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (!run || !*run) return nullptr;
    path = std::string(run) + "/" + path;
  }
  sockaddr_un addr;
  socklen_t addrLen = 0;
  if (!MakeUnixAddress(path, addr, addrLen)) return nullptr;
  // Non-blocking, so Ended's reads never wait; close-on-exec keeps the socket out of child
  // processes.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  // A local socket connects at once or not at all.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), addrLen) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<WaylandSessionLink>(new WaylandSessionLink(fd));
}

WaylandSessionLink::~WaylandSessionLink() { ::close(fd_); }

bool WaylandSessionLink::Ended() {
  if (ended_) return true;
  pollfd p{fd_, POLLIN, 0};
  // A zero timeout: nothing ready, or a failed poll, means the compositor is taken to be still
  // there.
  if (::poll(&p, 1, 0) <= 0) return false;
  // The assignment latches the answer, so later calls return before touching the socket.
  if (p.revents & (POLLHUP | POLLERR)) return ended_ = true;
  char buf[512];
  // Drains all that is readable. A zero-length read is the orderly close; EAGAIN, EWOULDBLOCK or
  // EINTR mean nothing more is there for now and the link stands; any other error counts as ended.
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return ended_ = true;
    if (n < 0) return ended_ = (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }
}

}  // namespace plat
