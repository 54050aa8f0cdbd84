// What the screen saver's desktop tests share: a suite home whose registry
// lists the real service library and main program, the environment the real
// programs need on the test's X display, the services host started there,
// a user's key press, a titled window at the centre, and where a program's
// window lies.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "platform/system/process.h"
#include "platform/system/temp_home.h"
#include "platform/system/thread.h"
#include "platform/system/window_registry.h"
#include "saver/service/worker/saver_worker.h"
#include "support/wait.h"
#include "support/x_session.h"
#include "support/x_window.h"

namespace saver_desktop {

// The main program's window, found by its class.
inline bool MainWindow(plat::WindowHandle* out) { return plat::FindWindow(kMainWindowClass, u"", out); }

// The top-level X window under the screen's centre.
inline Window CentreWindow(Display* d) {
  Window root = DefaultRootWindow(d), child = None;
  int x, y;
  XTranslateCoordinates(d, root, root, DisplayWidth(d, 0) / 2, DisplayHeight(d, 0) / 2, &x, &y, &child);
  return child;
}

using testutil::WindowPid;

// A window's place and size on the screen.
struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Geometry& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
  std::string Text() const {
    return std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
  }
};

// The top-level client window of process `pid` (_NET_CLIENT_LIST, _NET_WM_PID).
inline Window ClientOf(Display* d, int pid) {
  Atom type;
  int format;
  unsigned long n = 0, rest;
  unsigned char* data = nullptr;
  Window found = None;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 1024, False,
                         XA_WINDOW, &type, &format, &n, &rest, &data) != Success)
    return None;
  const Window* clients = reinterpret_cast<const Window*>(data);
  for (unsigned long i = 0; i < n && found == None; ++i)
    if (testutil::WindowPid(d, clients[i]) == static_cast<unsigned long>(pid)) found = clients[i];
  if (data) XFree(data);
  return found;
}

// Where the window of process `pid` lies on the screen (nothing while it
// has none: its renderer may make the X window anew).
inline Geometry GeometryOf(Display* d, int pid) {
  Geometry g;
  XWindowAttributes a;
  Window child;
  const Window w = ClientOf(d, pid);
  if (w == None || !XGetWindowAttributes(d, w, &a) ||
      !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child))
    return g;
  g.w = a.width;
  g.h = a.height;
  return g;
}

// Whether the top-level window under the screen's centre is the window
// titled `title` or its window manager's frame.
inline bool TitledWindowAtCentre(Display* d, const char* title) {
  const Window top = CentreWindow(d);
  if (top == None) return false;
  std::vector<Window> windows{top};
  Window root = None, parent = None, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, top, &root, &parent, &children, &n) && children) {
    windows.insert(windows.end(), children, children + n);
    XFree(children);
  }
  for (Window w : windows) {
    char* name = nullptr;
    const bool titled = XFetchName(d, w, &name) && name && std::string(name) == title;
    if (name) XFree(name);
    if (titled) return true;
  }
  return false;
}

// Waits for `cycles` idle cycles of the service, seen in the settings it
// reads each idle second: the mode value is taken away and the service
// writes its default (6) back. False when a cycle does not come within
// 10 s.
inline bool IdleCycles(int cycles) {
  for (int i = 0; i < cycles; ++i) {
    CRegistryKey settings(RegRoot::kLocalMachine, kSaverSettingsKey, true);
    settings.GetHandle()->DeleteValue(u"propNameScreenSaverMode");
    if (!testutil::WaitUntil(10000, [&] {
          uint32_t mode = 0;
          return settings.GetHandle()->ReadDword(u"propNameScreenSaverMode", mode) && mode == 6;
        }))
      return false;
  }
  return true;
}

// A key press as the user's: the window gets the focus and the key.
inline void PressKey(Display* d, Window w, KeySym key = XK_Return) {
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  plat::Sleep(200);
  for (int type : {KeyPress, KeyRelease}) {
    XKeyEvent ev{};
    ev.type = type;
    ev.display = d;
    ev.window = w;
    ev.root = DefaultRootWindow(d);
    ev.subwindow = None;
    ev.time = CurrentTime;
    ev.same_screen = True;
    ev.keycode = XKeysymToKeycode(d, key);
    XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&ev));
    XSync(d, False);
  }
}

// A fresh suite home and the environment of the real programs on `session`:
// an X11 session (no Wayland display, no session bus: the X server tells the
// user's idle time), the X11 video driver, no sound, the build's data, no
// power supply (on mains). The registry lists the service library and, as
// the saver's main program, `mainProgram` (the real island game by default);
// with kEmpty it holds nothing, as for a user none of whose programs has run
// yet.
class SaverHome {
 public:
  enum class Registry { kListed, kEmpty };
  explicit SaverHome(const testutil::XSession& session, const char16_t* mainProgram = ZEPH_MAIN_PROGRAM_U,
                     Registry registry = Registry::kListed)
      : display_("DISPLAY", session.display().c_str()),
        wayland_("WAYLAND_DISPLAY", nullptr),
        sessionType_("XDG_SESSION_TYPE", "x11"),
        bus_("DBUS_SESSION_BUS_ADDRESS", nullptr),
        video_("ZEPH_VIDEO", nullptr),
        sdl_("SDL_VIDEODRIVER", "x11"),
        audio_("ZEPH_AUDIO", "null"),
        data_("ZEPH_DATA_DIR", ZEPH_DATA_DIR) {
    // The programs' SDL brings in D-Bus, whose allocations at exit are its own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    asan_.emplace("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str());
    power_.emplace("ZEPH_POWER_SUPPLY_DIR", (home_.path() + "/power_supply").c_str());
    if (registry == Registry::kEmpty) return;
    CRegistryKey product(RegRoot::kLocalMachine, kSaverProductKey, true);
    product.SetString(u"propNameAppPath", mainProgram);
    CRegistryKey service(RegRoot::kLocalMachine, u"Services\\VrnZPH", true);
    service.SetString(u"DLL", ZEPH_ZPH_LIBRARY_U);
    service.SetString(u"Prefix", u"ZPH");
  }
  const std::string& path() const { return home_.path(); }

  // The saver's time-out (seconds) and mode bits.
  void SetSaver(uint32_t timeoutSeconds, uint32_t mode) {
    CRegistryKey settings(RegRoot::kLocalMachine, kSaverSettingsKey, true);
    settings.SetDWord(u"propNameScreenSaverTimeout", timeoutSeconds);
    settings.SetDWord(u"propNameScreenSaverMode", mode);
  }

 private:
  testutil::TempHome home_;
  testutil::EnvVar display_, wayland_, sessionType_, bus_, video_, sdl_, audio_, data_;
  std::optional<testutil::EnvVar> asan_, power_;
};

// The services host, started in the current environment; ended with
// SIGTERM by Stop() or at the end of the scope.
class Host {
 public:
  Host() : process_(plat::ChildProcess::Start(ZEPH_SERVICES_PROGRAM, {})) {}
  ~Host() {
    if (process_ && !ended_) Stop();
  }
  bool started() const { return process_ != nullptr; }
  int pid() const { return process_ ? process_->pid() : -1; }
  plat::ChildProcess& process() { return *process_; }
  // SIGTERM; the host's exit code.
  uint32_t Stop() {
    ::kill(process_->pid(), SIGTERM);
    ended_ = true;
    return process_->Wait();
  }

 private:
  std::unique_ptr<plat::ChildProcess> process_;
  bool ended_ = false;
};

}  // namespace saver_desktop
