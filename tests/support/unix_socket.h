// A Unix socket for the tests that need a peer which never answers (it
// takes the connection and says nothing), a stand-in that answers as the
// test scripts it, or a socket nobody serves.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace testutil {

// A Unix socket of the type (a stream, or SOCK_SEQPACKET as the services
// host's) bound at `path`, listening when asked; its descriptor, or -1.
// Closed without listening it is a socket nobody serves.
inline int BoundSocket(const std::string& path, bool listening, int type = SOCK_STREAM) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listening && ::listen(fd, 4) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket file at `path` that nobody serves (the socket is closed at
// once; its file stays). False when it cannot be made.
inline bool MakeSocketFile(const std::string& path) {
  const int fd = BoundSocket(path, false);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

}  // namespace testutil
