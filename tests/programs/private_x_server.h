// A private X server for a test that opens real windows: Xvfb picks a free
// display and tells us which; the server ends with the object. `screen` is
// its size and depth, as Xvfb takes it ("1366x768x24").
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace zeph_test {

class PrivateXServer {
 public:
  explicit PrivateXServer(const char* screen = "800x700x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      if (fds[1] != 3) {
        dup2(fds[1], 3);
        close(fds[1]);
      }
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t got = 0, n;
    while (got < static_cast<ssize_t>(sizeof buf) - 1 && (n = read(fds[0], buf + got, 1)) > 0 && buf[got] != '\n')
      ++got;
    close(fds[0]);
    if (got > 0) display_ = ":" + std::string(buf, static_cast<size_t>(got));
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }
  // The environment a GTK program needs to open its windows there (no
  // accessibility bus: CI has no session bus to find one on).
  std::string Env() const { return "DISPLAY='" + display_ + "' GDK_BACKEND=x11 NO_AT_BRIDGE=1"; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace zeph_test
