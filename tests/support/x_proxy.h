// The X protocol as a test sees it from the outside: a stand-in display
// that passes a program's connections through to the test's X server,
// counting each connection's requests, noting the text they draw, and that
// can hold a connection still right after a given request (the program
// stopped there); and a
// bare client that asks the server one round trip with a time-out, as any
// other client of the desktop would.
#pragma once

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testutil {

namespace xwire {

// The socket file the X server of display ":N" listens on.
inline std::string SocketPath(const std::string& display) {
  return "/tmp/.X11-unix/X" + display.substr(display.find(':') + 1);
}

// A listening socket (non-blocking) of a display number that no server
// uses: neither its lock file nor its socket file exists, and the abstract
// name, where X clients look first, is free (the bind takes it). Its
// descriptor, with ":N" in `display`; -1 when none is free.
inline int ListenAsFreeDisplay(std::string& display) {
  for (int n = 1000 + ::getpid() % 4000, tries = 0; tries < 2000; ++n, ++tries) {
    const std::string number = std::to_string(n);
    struct stat st;
    if (::stat(("/tmp/.X" + number + "-lock").c_str(), &st) == 0 || ::stat(SocketPath(":" + number).c_str(), &st) == 0)
      continue;
    const std::string name = SocketPath(":" + number);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.c_str(), name.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0 && ::listen(fd, 16) == 0) {
      display = ":" + number;
      return fd;
    }
    ::close(fd);
  }
  return -1;
}

// A stream connection to the Unix socket at `path`; -1 when refused.
inline int Connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits at most `ms` for `events` on `fd`; true when they came.
inline bool PollFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left < 0) return false;
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return (p.revents & events) != 0;
    if (r < 0 && errno != EINTR) return false;
  }
}

// Reads exactly `n` bytes within `ms`; false on a time-out or the end.
inline bool ReadAll(int fd, char* out, size_t n, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (n > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left < 0 || !PollFor(fd, POLLIN, static_cast<int>(left))) return false;
    const ssize_t r = ::read(fd, out, n);
    if (r <= 0) return false;
    out += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

inline bool WriteAll(int fd, const char* data, size_t n, int ms) {
  while (n > 0) {
    const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
    } else if (w < 0 && errno == EAGAIN) {
      if (!PollFor(fd, POLLOUT, ms)) return false;
    } else if (!(w < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

inline uint32_t Card(const std::string& b, size_t at, size_t size, bool little) {
  uint32_t v = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint32_t byte = static_cast<unsigned char>(b[at + (little ? size - 1 - i : i)]);
    v = (v << 8) | byte;
  }
  return v;
}

inline size_t Padded(size_t n) { return (n + 3) & ~size_t{3}; }

}  // namespace xwire

// A client of the X server of `display` that has done its connection setup
// (no authorisation: the test's own Xvfb takes local clients) and asks one
// round trip (GetInputFocus) when told.
class XBareClient {
 public:
  explicit XBareClient(const std::string& display) : fd_(xwire::Connect(xwire::SocketPath(display))) {
    // Setup: byte order, protocol 11.0, no authorisation.
    const char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::string head(8, '\0');
    if (fd_ < 0 || !xwire::WriteAll(fd_, setup, sizeof setup, 10000) || !xwire::ReadAll(fd_, &head[0], 8, 10000) ||
        head[0] != 1) {
      Close();
      return;
    }
    std::string rest(xwire::Card(head, 6, 2, true) * 4, '\0');
    if (!xwire::ReadAll(fd_, &rest[0], rest.size(), 10000)) Close();
  }
  ~XBareClient() { Close(); }
  XBareClient(const XBareClient&) = delete;
  XBareClient& operator=(const XBareClient&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Asks the server for the input focus and waits at most `ms` for the
  // answer, and for those of earlier round trips that came too late; true
  // when all came.
  bool RoundTrip(int ms) {
    const char request[4] = {43, 0, 1, 0};  // GetInputFocus, one unit long
    if (!ok() || !xwire::WriteAll(fd_, request, sizeof request, ms)) return false;
    ++owed_;
    for (char reply[32]; owed_ > 0; --owed_)
      if (!xwire::ReadAll(fd_, reply, sizeof reply, ms) || reply[0] != 1) return false;
    return true;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
  int owed_ = 0;  // answers not yet read
};

// A display of its own (":M", a Unix socket in the abstract name space where
// X clients look first) whose every connection is passed through to the X
// server of `display`, request by request. The requests of a connection
// come in bursts (a burst begins with the first request after `quietMs`
// without one), counted per connection. A connection can be held right
// after the nth request of a burst: that request has reached the server
// (the server has read it), a callback runs (the test stops the program),
// and nothing more of that connection's requests is passed on until
// Release(). The server's side is passed on all the while. The text the
// connections draw with the core text requests (PolyText8, ImageText8: how
// a desktop message box writes its lines) is noted, line by line.
class XProxy {
 public:
  explicit XProxy(const std::string& display, int quietMs = 300)
      : serverPath_(xwire::SocketPath(display)), quietMs_(quietMs) {
    listen_ = xwire::ListenAsFreeDisplay(display_);
    if (listen_ < 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      why_ = "no free display number for the proxy";
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~XProxy() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    for (Conn& c : conns_) c.Close();
    for (int fd : {listen_, wake_[0], wake_[1]})
      if (fd >= 0) ::close(fd);
  }
  XProxy(const XProxy&) = delete;
  XProxy& operator=(const XProxy&) = delete;

  bool ok() const { return thread_.joinable(); }
  const std::string& why() const { return why_; }
  // ":M", for a program's DISPLAY.
  const std::string& display() const { return display_; }

  // The request counts of each connection's bursts that have ended
  // (quietMs without a request since), the connections in the order they
  // came.
  std::vector<std::vector<int>> EndedBursts() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<int>> all;
    const auto now = std::chrono::steady_clock::now();
    for (const Conn& c : conns_) {
      all.push_back(c.bursts);
      if (!c.bursts.empty() && now - c.lastRequest < std::chrono::milliseconds(quietMs_)) all.back().pop_back();
    }
    return all;
  }
  // The lines of text drawn so far: per connection and window, each height
  // (baseline) at which text was drawn is a line, its pieces in the order
  // of their places from the left; what is drawn again at a place replaces
  // what was there.
  std::vector<std::string> TextDrawn() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    for (const Conn& c : conns_)
      for (const auto& [at, pieces] : c.text) {
        lines.emplace_back();
        for (const auto& [x, piece] : pieces) lines.back() += piece;
      }
    return lines;
  }
  // From now on, once connection `conn` (EndedBursts' index) has sent the
  // `n`th request of a burst: that request is passed on, `then` runs and
  // the connection is held.
  void HoldAfter(size_t conn, int n, std::function<void()> then) {
    std::lock_guard<std::mutex> lock(mutex_);
    trap_ = Trap{conn, n, std::move(then), true};
  }
  bool Holding() {
    std::lock_guard<std::mutex> lock(mutex_);
    return holding_;
  }
  // Passes the held connection's requests on again; disarms a hold not yet
  // taken.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      holding_ = false;
      trap_.armed = false;
    }
    Wake();
  }

 private:
  struct Conn {
    int client = -1, server = -1;
    std::string in;                   // the client's bytes not yet passed on
    std::string toServer, toClient;  // bytes waiting for their socket
    bool setUp = false, little = true;
    std::vector<int> bursts;
    // Text drawn: by window and baseline, the pieces by their left edge.
    std::map<std::pair<uint32_t, int>, std::map<int, std::string>> text;
    std::chrono::steady_clock::time_point lastRequest{};
    void Close() {
      for (int* fd : {&client, &server})
        if (*fd >= 0) ::close(*fd), *fd = -1;
    }
  };
  struct Trap {
    size_t conn = 0;
    int n = 0;
    std::function<void()> then;
    bool armed = false;
  };

  void Wake() {
    const char c = 0;
    if (wake_[1] >= 0) (void)::write(wake_[1], &c, 1);
  }

  // The length of the next whole unit of the client's stream (its setup,
  // then one request), 0 until it is all there.
  static size_t NextUnit(const Conn& c) {
    const std::string& b = c.in;
    if (!c.setUp) {
      if (b.size() < 12) return 0;
      const bool little = b[0] == 'l';
      const size_t n = 12 + xwire::Padded(xwire::Card(b, 6, 2, little)) + xwire::Padded(xwire::Card(b, 8, 2, little));
      return b.size() >= n ? n : 0;
    }
    if (b.size() < 4) return 0;
    size_t units = xwire::Card(b, 2, 2, c.little);
    if (units == 0) {  // a big request: its length follows
      if (b.size() < 8) return 0;
      units = xwire::Card(b, 4, 4, c.little);
    }
    const size_t n = units * 4;
    return n >= 4 && b.size() >= n ? n : 0;
  }

  // Passes on the client's whole units, counting requests, until the
  // connection is held. Called with the lock held.
  void Pass(size_t index, Conn& c) {
    while (!holding_) {
      const size_t n = NextUnit(c);
      if (n == 0) return;
      c.toServer.append(c.in, 0, n);
      if (!c.setUp) {
        c.setUp = true;
        c.little = c.in[0] == 'l';
        c.in.erase(0, n);
        continue;
      }
      NoteText(c, c.in.substr(0, n));
      c.in.erase(0, n);
      const auto now = std::chrono::steady_clock::now();
      if (c.bursts.empty() || now - c.lastRequest >= std::chrono::milliseconds(quietMs_)) c.bursts.push_back(0);
      ++c.bursts.back();
      c.lastRequest = now;
      if (trap_.armed && trap_.conn == index && c.bursts.back() == trap_.n) {
        // The request reaches the server, and the server has read it,
        // before the program is stopped.
        if (xwire::WriteAll(c.server, c.toServer.data(), c.toServer.size(), 5000)) c.toServer.clear();
        for (int waited = 0, queued = 1; waited < 5000; ++waited) {
          if (::ioctl(c.server, SIOCOUTQ, &queued) != 0 || queued == 0) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        trap_.armed = false;
        holding_ = true;
        if (trap_.then) trap_.then();
      }
    }
  }

  // Notes the text of a PolyText8 (its items: a length, a delta and the
  // bytes; 255 a change of font) or an ImageText8 (its length in the
  // header) request.
  static void NoteText(Conn& c, const std::string& request) {
    constexpr int kPolyText8 = 74, kImageText8 = 76;
    const int opcode = static_cast<unsigned char>(request[0]);
    if ((opcode != kPolyText8 && opcode != kImageText8) || request.size() < 16) return;
    const uint32_t window = xwire::Card(request, 4, 4, c.little);
    const int x = static_cast<int16_t>(xwire::Card(request, 12, 2, c.little));
    const int y = static_cast<int16_t>(xwire::Card(request, 14, 2, c.little));
    std::string drawn;
    if (opcode == kImageText8) {
      drawn = request.substr(16, static_cast<unsigned char>(request[1]));
    } else {
      for (size_t at = 16; at + 2 <= request.size();) {
        const size_t length = static_cast<unsigned char>(request[at]);
        if (length == 255) {
          at += 5;
          continue;
        }
        if (at + 2 + length > request.size()) break;
        drawn.append(request, at + 2, length);
        at += 2 + length;
      }
    }
    c.text[{window, y}][x] = drawn;
  }

  static bool Flush(int fd, std::string& out) {
    while (!out.empty()) {
      const ssize_t w = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      if (w < 0) return errno == EAGAIN || errno == EINTR;
      out.erase(0, static_cast<size_t>(w));
    }
    return true;
  }

  // Reads what the socket has; false at its end.
  static bool Take(int fd, std::string& into) {
    char buf[65536];
    for (;;) {
      const ssize_t r = ::read(fd, buf, sizeof buf);
      if (r > 0) {
        into.append(buf, static_cast<size_t>(r));
        continue;
      }
      return r < 0 && (errno == EAGAIN || errno == EINTR);
    }
  }

  void Run() {
    for (;;) {
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ending_) return;
        for (const Conn& c : conns_) {
          fds.push_back({c.client, static_cast<short>(POLLIN | (c.toClient.empty() ? 0 : POLLOUT)), 0});
          fds.push_back({c.server, static_cast<short>(POLLIN | (c.toServer.empty() ? 0 : POLLOUT)), 0});
        }
      }
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      char drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (ending_) return;
      if (fds[1].revents & POLLIN) Accept();
      size_t i = 0, at = 2;
      for (Conn& c : conns_) {
        // (A connection accepted in this round has no entries yet.)
        const bool polled = at + 1 < fds.size() && fds[at].fd == c.client;
        const short fromClient = polled ? fds[at].revents : 0, fromServer = polled ? fds[at + 1].revents : 0;
        if (polled) at += 2;
        if (c.client >= 0) {
          bool open = true;
          if (fromClient & (POLLIN | POLLHUP | POLLERR)) open = Take(c.client, c.in) && open;
          if (fromServer & (POLLIN | POLLHUP | POLLERR)) open = Take(c.server, c.toClient) && open;
          Pass(i, c);
          open = Flush(c.server, c.toServer) && Flush(c.client, c.toClient) && open;
          if (!open) c.Close();
        }
        ++i;
      }
    }
  }

  void Accept() {
    for (;;) {
      const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0) return;
      Conn c;
      c.client = client;
      c.server = xwire::Connect(serverPath_);
      if (c.server < 0 || ::fcntl(c.server, F_SETFL, O_NONBLOCK) != 0) {
        c.Close();
        continue;
      }
      conns_.push_back(std::move(c));
    }
  }

  std::string serverPath_, display_, why_;
  int quietMs_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::list<Conn> conns_;
  Trap trap_;
  bool holding_ = false, ending_ = false;
  std::thread thread_;
};

}  // namespace testutil
