// A tap on a session bus for the programs a test starts: a socket of the
// test's own (address(), to name in their DBUS_SESSION_BUS_ADDRESS) that
// passes everything between each program that connects and the bus, and
// counts the signals the bus sends through it by member: what those
// programs are made to read, whatever they do with it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testutil {

class BusTap {
 public:
  // `busAddress`: the bus's "unix:path=..." address; the tap's socket is
  // `folder`/`socket`.
  BusTap(const std::string& busAddress, const std::string& folder, const std::string& socket = "bus-tap")
      : path_(folder + "/" + socket), bus_(BusPath(busAddress)) {
    sockaddr_un addr{};
    if (bus_.empty() || bus_.size() >= sizeof addr.sun_path || path_.size() >= sizeof addr.sun_path) return;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listen_ < 0 || stop_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 8) != 0)
      return;
    thread_ = std::thread([this] { Run(); });
  }
  ~BusTap() {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(stop_, &one, sizeof one);
      thread_.join();
    }
    for (const Link& l : links_) {
      ::close(l.program);
      ::close(l.bus);
    }
    for (int fd : {listen_, stop_})
      if (fd >= 0) ::close(fd);
    ::unlink(path_.c_str());
  }
  BusTap(const BusTap&) = delete;
  BusTap& operator=(const BusTap&) = delete;

  bool ok() const { return thread_.joinable(); }
  std::string address() const { return "unix:path=" + path_; }

  // The signals named `member` the bus has sent through the tap so far.
  uint64_t Signals(const std::string& member) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = signals_.find(member);
    return it == signals_.end() ? 0 : it->second;
  }

 private:
  // One program's connection and the tap's own to the bus for it.
  struct Link {
    int program = -1, bus = -1;
    std::string toBus, toProgram;
    std::string unread;  // what the bus sent, from the start of a message or a line
  };
  static constexpr size_t kBacklog = 1 << 20;  // read no more from a side while this much waits for the other

  // The socket of a "unix:path=" address (with the address's escapes).
  static std::string BusPath(const std::string& address) {
    const std::string prefix = "unix:path=";
    if (address.compare(0, prefix.size(), prefix) != 0) return "";
    std::string path;
    for (size_t i = prefix.size(); i < address.size() && address[i] != ','; ++i) {
      if (address[i] == '%' && i + 2 < address.size()) {
        path += static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        path += address[i];
      }
    }
    return path;
  }

  static uint32_t Number(const std::string& m, size_t at, bool little) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
      n |= static_cast<uint32_t>(static_cast<unsigned char>(m[at + (little ? i : 3 - i)])) << (8 * i);
    return n;
  }

  // The member a message's header names; "" when it names none.
  static std::string Member(const std::string& m, size_t fieldsEnd, bool little) {
    size_t at = 16;
    while (at < fieldsEnd) {
      at = (at + 7) / 8 * 8;  // each field is a struct
      if (at + 3 > fieldsEnd) break;
      const int code = static_cast<unsigned char>(m[at]);
      const size_t signatureLength = static_cast<unsigned char>(m[at + 1]);
      const char type = m[at + 2];
      at += 3 + signatureLength;  // the code, the signature with its length and end
      if (at >= fieldsEnd) break;
      if (type == 's' || type == 'o') {
        at = (at + 3) / 4 * 4;
        if (at + 4 > fieldsEnd) break;
        const uint32_t length = Number(m, at, little);
        if (at + 4 + length > fieldsEnd) break;
        if (code == 3) return m.substr(at + 4, length);  // MEMBER
        at += 4 + length + 1;
      } else if (type == 'g') {
        at += 1 + static_cast<unsigned char>(m[at]) + 1;
      } else if (type == 'u') {
        at = (at + 3) / 4 * 4 + 4;
      } else {
        break;
      }
    }
    return "";
  }

  // Counts the signals among the messages `link` has whole from the bus.
  // Before the first message the bus sends lines of its handshake ("OK",
  // "AGREE_UNIX_FD"); a message begins with its byte order, 'l' or 'B'.
  void Take(Link& link) {
    std::string& u = link.unread;
    for (;;) {
      if (u.empty()) return;
      if (u[0] != 'l' && u[0] != 'B') {
        const size_t end = u.find("\r\n");
        if (end == std::string::npos) return;
        u.erase(0, end + 2);
        continue;
      }
      if (u.size() < 16) return;
      const bool little = u[0] == 'l';
      const size_t fieldsEnd = 16 + Number(u, 12, little);
      const size_t size = (fieldsEnd + 7) / 8 * 8 + Number(u, 4, little);
      if (u.size() < size) return;
      if (u[1] == 4) {  // a signal
        const std::string member = Member(u, fieldsEnd, little);
        std::lock_guard<std::mutex> lock(mutex_);
        ++signals_[member];
      }
      u.erase(0, size);
    }
  }

  // Moves what `from` has to `out` (and, from the bus, to `link`'s
  // count); false when `from` has closed.
  bool Read(int from, std::string& out, Link* fromBus) {
    char buffer[65536];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    if (n < 0) return true;
    out.append(buffer, static_cast<size_t>(n));
    if (fromBus) {
      fromBus->unread.append(buffer, static_cast<size_t>(n));
      Take(*fromBus);
    }
    return true;
  }

  static bool Write(int to, std::string& pending) {
    const ssize_t n = ::send(to, pending.data(), pending.size(), MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    pending.erase(0, static_cast<size_t>(n));
    return true;
  }

  void Connect(int program) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, bus_.c_str(), bus_.size() + 1);
    const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bus < 0 || ::connect(bus, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      if (bus >= 0) ::close(bus);
      ::close(program);
      return;
    }
    ::fcntl(bus, F_SETFL, ::fcntl(bus, F_GETFL) | O_NONBLOCK);
    links_.push_back(Link{program, bus, {}, {}, {}});
  }

  void Run() {
    for (;;) {
      std::vector<pollfd> fds{{stop_, POLLIN, 0}, {listen_, POLLIN, 0}};
      for (const Link& l : links_) {
        const auto events = [](bool in, bool out) {
          return static_cast<short>((in ? POLLIN : 0) | (out ? POLLOUT : 0));
        };
        fds.push_back({l.program, events(l.toBus.size() < kBacklog, !l.toProgram.empty()), 0});
        fds.push_back({l.bus, events(l.toProgram.size() < kBacklog, !l.toBus.empty()), 0});
      }
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (fds[0].revents) return;
      size_t i = 2;
      for (auto l = links_.begin(); l != links_.end(); i += 2) {
        const short p = fds[i].revents, b = fds[i + 1].revents;
        bool open = true;
        if (p & POLLOUT) open = Write(l->program, l->toProgram);
        if (open && (b & POLLOUT)) open = Write(l->bus, l->toBus);
        if (open && (p & (POLLIN | POLLHUP | POLLERR))) open = Read(l->program, l->toBus, nullptr);
        if (open && (b & (POLLIN | POLLHUP | POLLERR))) open = Read(l->bus, l->toProgram, &*l);
        if (open) {
          ++l;
          continue;
        }
        ::close(l->program);
        ::close(l->bus);
        l = links_.erase(l);
      }
      if (fds[1].revents & POLLIN) {
        int program;
        while ((program = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0)
          Connect(program);
      }
    }
  }

  std::string path_, bus_;
  int listen_ = -1, stop_ = -1;
  std::list<Link> links_;  // the tap's thread's
  mutable std::mutex mutex_;
  std::map<std::string, uint64_t> signals_;
  std::thread thread_;
};

}  // namespace testutil
