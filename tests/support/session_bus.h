// A session bus of a test's own: dbus-daemon listening on a socket in a
// folder of the test, with no services to start on demand (so nothing of
// the machine answers in place of the test's programs), named in
// DBUS_SESSION_BUS_ADDRESS for the object's life (unless told not to).
// `./zeph` installs dbus-daemon; a bus that does not start says why
// (why()), and the test fails with that. Stop() ends the bus early, as the
// end of a session does.
//
// FakeIdleMonitor runs the test program zeph_fake_idle_monitor
// (support/fake_idle_monitor/) on the bus: a desktop's idle monitor whose
// user's last input is the modification time of a file, or GNOME's session
// manager whose inhibitors a file holds (SetInhibited); either may
// misbehave as a peer on a user's bus can (a monitor that fires every
// watch at once, a manager that floods the bus with its signals, ends when
// asked, answers late or stops answering).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/process.h"
#include "platform/system/temp_home.h"
#include "support/wait.h"

namespace testutil {

class SessionBus {
 public:
  // `socket`: the socket's name in `folder`; `named`: set
  // DBUS_SESSION_BUS_ADDRESS to it.
  explicit SessionBus(const std::string& folder, const std::string& socket = "session-bus", bool named = true) {
    const std::string config = folder + "/" + socket + ".conf";
    {
      std::ofstream out(config);
      out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
          << folder << "/" << socket
          << "</listen>\n  <auth>EXTERNAL</auth>\n"
             "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
             "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
      if (!out) {
        why_ = "cannot write " + config;
        return;
      }
    }
    int fds[2];
    if (::pipe(fds) != 0) {
      why_ = "no pipe for dbus-daemon";
      return;
    }
    std::vector<std::string> args{"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                  "--print-address=" + std::to_string(fds[1])};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    daemon_ = ::fork();
    if (daemon_ == 0) {
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      ::fcntl(fds[1], F_SETFD, 0);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string address;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(fds[0]);
    if (daemon_ < 0 || address.empty()) {
      why_ = "dbus-daemon did not report its address within 20 s (is the package dbus-daemon installed?)";
      Stop();
      return;
    }
    address_ = address;
    if (named) env_.emplace("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
  }
  ~SessionBus() { Stop(); }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool ok() const { return !address_.empty(); }
  const std::string& address() const { return address_; }
  const std::string& why() const { return why_; }

  void Stop() {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
    daemon_ = -1;
  }

 private:
  pid_t daemon_ = -1;
  std::string address_, why_;
  std::optional<EnvVar> env_;
};

class FakeIdleMonitor {
 public:
  // `monitor`: "gnome", "freedesktop" or "session-manager"; `stamp`: the
  // file whose modification time is the user's last input (for the session
  // manager: the file SetInhibited writes); `mode`: "", "--refuse",
  // "--silent", "--silent-from=N" (it answers the calls before the Nth,
  // counting from 1, and none from it on), "--late=N" (it answers the Nth
  // call 4 s late, past the caller's wait, and the others at once),
  // "--late-from=N" (it answers every call from the Nth on 4 s late),
  // "--seconds" (the freedesktop monitor answers whole seconds),
  // "--fire-at-once" (GNOME's monitor fires each watch as it gives it),
  // "--flood" (the session manager sends its signals 1000 a second from
  // its first answer on; FloodRate) or "--end-when-asked" (it ends at the first call,
  // unanswered, as one that crashes; Ended). Started on the bus
  // DBUS_SESSION_BUS_ADDRESS names; ok() once it owns its name (waited for
  // at most 20 s). Its calls are noted as they come (Calls).
  FakeIdleMonitor(const std::string& program, const std::string& monitor, const std::string& stamp,
                  const std::string& mode = "")
      : file_(stamp), ready_(stamp + "." + monitor + ".ready") {
    std::vector<std::string> args{monitor, stamp, ready_};
    if (!mode.empty()) args.push_back(mode);
    ::unlink(ready_.c_str());  // one that came before on the same file
    process_ = plat::ChildProcess::Start(program, args);
    ok_ = process_ && WaitUntil(20000, [&] { return ::access(ready_.c_str(), F_OK) == 0; });
  }
  ~FakeIdleMonitor() { Stop(); }
  FakeIdleMonitor(const FakeIdleMonitor&) = delete;
  FakeIdleMonitor& operator=(const FakeIdleMonitor&) = delete;

  bool ok() const { return ok_; }

  // Ends it (SIGTERM) and waits for its end.
  void Stop() {
    if (process_) {
      if (!process_->TryWait(nullptr)) ::kill(process_->pid(), SIGTERM);
      process_->Wait();
    }
    process_.reset();
  }

  // After Stop(), a flooding manager's signals a second from its first to
  // its last; 0 when it wrote no count.
  double FloodRate() const {
    std::ifstream in(file_ + ".flood");
    double sent = 0, ms = 0;
    return in >> sent >> ms && ms > 0 ? sent * 1000 / ms : 0;
  }

  // It has ended by itself (waited for at most `timeoutMs`).
  bool Ended(uint32_t timeoutMs) {
    uint32_t code = 0;
    return process_ && WaitUntil(timeoutMs, [&] { return process_->TryWait(&code); });
  }

  // When `method` was called so far, first to last: the steady clock's
  // milliseconds (std::chrono::steady_clock, CLOCK_MONOTONIC) as each call
  // came; empty when it never was.
  std::vector<int64_t> Calls(const std::string& method) const {
    std::ifstream in(file_ + ".calls");
    std::vector<int64_t> at;
    // Whole lines only: one may be half written.
    for (std::string line; std::getline(in, line) && !in.eof();) {
      std::istringstream fields(line);
      std::string name;
      int64_t ms = 0;
      if (fields >> name >> ms && name == method) at.push_back(ms);
    }
    return at;
  }

 private:
  std::string file_, ready_;
  std::unique_ptr<plat::ChildProcess> process_;
  bool ok_ = false;
};

// The user's last input, as the fake monitor reads it: `agoMs` before now.
inline bool SetLastInput(const std::string& stamp, int64_t agoMs = 0) {
  const int fd = ::open(stamp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec - agoMs * 1000000;
  const timespec when{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  const timespec times[2] = {when, when};
  const bool ok = ::futimens(fd, times) == 0;
  ::close(fd);
  return ok;
}

// The inhibitors of the fake session manager whose file is `file`: the
// flags the session is inhibited for (8: going idle), 0 for none.
inline bool SetInhibited(const std::string& file, uint32_t flags) {
  if (flags == 0) return ::unlink(file.c_str()) == 0 || errno == ENOENT;
  const std::string temp = file + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << flags << "\n";
    if (!out) return false;
  }
  return ::rename(temp.c_str(), file.c_str()) == 0;
}

// A session bus in `folder` with an idle monitor on it whose user's last
// input (the file `lastInput`) is now.
struct IdleMonitorSession {
  IdleMonitorSession(const std::string& folder, const std::string& program, const std::string& monitorName,
                     const std::string& mode = "")
      : bus(folder),
        lastInput(folder + "/last-input"),
        stamped(SetLastInput(lastInput)),
        monitor(program, monitorName, lastInput, mode) {}
  // Why the session cannot be used; empty when it can.
  std::string why() const {
    if (!bus.ok()) return bus.why();
    if (!stamped) return "cannot write " + lastInput;
    return monitor.ok() ? "" : "the idle monitor did not start";
  }

  SessionBus bus;
  std::string lastInput;
  bool stamped;
  FakeIdleMonitor monitor;
};

}  // namespace testutil
