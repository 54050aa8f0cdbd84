// An X display of a test's own, as a user's desktop: Xvfb on a free display
// number, and on request a window manager (openbox) managing it. Both end
// with the object; Stop() ends the server early, as a logout does.
// `./zeph` installs both programs: a session that does not start says why
// (why()), and the test fails with that.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/wait.h"

namespace testutil {

class XSession {
 public:
  struct Options {
    int width = 800;
    int height = 700;
    bool windowManager = false;
    // Further arguments for Xvfb, after ours: "-listen tcp" (clients that
    // connect through TCP are remote ones to the server), "-extension
    // NAME" (a server without that extension).
    std::vector<std::string> serverArgs = {};
  };

  XSession() : XSession(Options{}) {}
  explicit XSession(const Options& options) {
    int fds[2];
    if (::pipe(fds) != 0) {
      why_ = "no pipe for Xvfb";
      return;
    }
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                  "-nolisten", "tcp", "-noreset"};
    args.insert(args.end(), options.serverArgs.begin(), options.serverArgs.end());
    server_ = Spawn(args, fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      why_ = "Xvfb did not report a display within 20 s (is it installed?)";
      return;
    }
    display_ = ":" + number;
    if (options.windowManager && !StartWindowManager()) display_.clear();
  }
  ~XSession() { Stop(); }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ok() const { return !display_.empty(); }
  // ":N", empty when the session did not start.
  const std::string& display() const { return display_; }
  // Why the session did not start.
  const std::string& why() const { return why_; }
  // The environment a program needs to open its windows here, as
  // "NAME='value' ..." (a GTK program: no accessibility bus, which CI lacks).
  std::string Env() const { return "DISPLAY='" + display_ + "' GDK_BACKEND=x11 NO_AT_BRIDGE=1"; }
  pid_t serverPid() const { return server_; }

  // Ends the window manager and the X server, and waits for both.
  void Stop() {
    if (probeConnection_) {
      XCloseDisplay(probeConnection_);
      probeConnection_ = nullptr;
    }
    for (pid_t* pid : {&wm_, &server_}) {
      if (*pid <= 0) continue;
      ::kill(*pid, SIGTERM);
      ::waitpid(*pid, nullptr, 0);
      *pid = -1;
    }
  }

 private:
  // Starts argv[0] from the PATH with stdout and stderr on /dev/null; keeps
  // `keepFd` open in the child.
  static pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  }

  // The window manager is up once it manages a window: a probe window,
  // mapped, is put into its frame. (Openbox sets its check window on the
  // root before it takes map requests, and loses one that comes in
  // between: the probe asks again until it is taken.)
  bool StartWindowManager() {
    // The environment is made before the fork: the test may run threads.
    std::string display = "DISPLAY=" + display_;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).compare(0, 8, "DISPLAY=") != 0) envp.push_back(*e);
    envp.push_back(&display[0]);
    envp.push_back(nullptr);
    char name[] = "openbox", flag[] = "--sm-disable";
    char* argv[] = {name, flag, nullptr};
    wm_ = ::fork();
    if (wm_ == 0) {
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      ::execvpe(argv[0], argv, envp.data());
      ::_exit(127);
    }
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) {
      why_ = "cannot open " + display_;
      return false;
    }
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    int polls = 0;
    const bool up = WaitUntil(20000, [&] {
      int status = 0;
      if (::waitpid(wm_, &status, WNOHANG) == wm_) {
        wm_ = -1;
        return true;  // ended: said below
      }
      Window root = None, parent = None, *children = nullptr;
      unsigned int n = 0;
      const bool framed = XQueryTree(d, probe, &root, &parent, &children, &n) && parent != root;
      if (children) XFree(children);
      if (!framed && polls++ % 10 == 0) {
        XMapWindow(d, probe);
        XSync(d, False);
      }
      return framed;
    });
    XDestroyWindow(d, probe);
    XSync(d, False);
    // The connection stays open while the session runs: closed, its window
    // ids would be handed to the next client, and a window manager still
    // working through the probe's map requests would take the next client's
    // first window for the probe (framed as a 10x10 window in a corner).
    probeConnection_ = d;
    if (wm_ <= 0) {
      why_ = "the window manager openbox ended at its start (is it installed?)";
      return false;
    }
    if (!up) why_ = "the window manager openbox did not take the display within 20 s";
    return up;
  }

  pid_t server_ = -1, wm_ = -1;
  Display* probeConnection_ = nullptr;
  std::string display_, why_;
};

}  // namespace testutil
