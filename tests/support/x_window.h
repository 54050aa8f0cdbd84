// What a test asks of an X window.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testutil {

// The process a top-level window says it belongs to (_NET_WM_PID, one
// 32-bit value), 0 when it says none.
inline unsigned long WindowPid(Display* d, Window w) {
  if (w == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, rest = 0;
  unsigned char* data = nullptr;
  unsigned long pid = 0;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                         &n, &rest, &data) == Success &&
      data && n == 1 && format == 32)
    pid = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return pid;
}

// What a window asks of its window manager before it is mapped, as the
// desktop's window-manager hints say: its type ("_NET_WM_WINDOW_TYPE_" +
// type: "DESKTOP", "DOCK"; none when null) and its states
// ("_NET_WM_STATE_" + each: "FULLSCREEN", "MAXIMIZED_VERT", ...).
struct WindowWishes {
  const char* type = nullptr;
  std::vector<std::string> states = {};
};

// A black top-level window at the place, mapped and raised: one the window
// manager manages (the place asked as the user's), or an override-redirect
// one; naming `namedPid` in _NET_WM_PID unless that is 0 (as many programs
// never do).
inline Window MakeTopLevelWindow(Display* d, int x, int y, int width, int height, bool managed,
                                 unsigned long namedPid, const WindowWishes& wishes = {}) {
  XSetWindowAttributes attrs{};
  attrs.override_redirect = managed ? False : True;
  attrs.background_pixel = BlackPixel(d, DefaultScreen(d));
  const Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attrs);
  if (managed) {
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(d, w, &hints);
  }
  if (namedPid != 0)
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&namedPid), 1);
  if (wishes.type) {
    const Atom type = XInternAtom(d, ("_NET_WM_WINDOW_TYPE_" + std::string(wishes.type)).c_str(), False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
  }
  if (!wishes.states.empty()) {
    std::vector<Atom> states;
    for (const std::string& state : wishes.states)
      states.push_back(XInternAtom(d, ("_NET_WM_STATE_" + state).c_str(), False));
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
  }
  XMapRaised(d, w);
  XSync(d, False);
  return w;
}

// Whether the window's _NET_WM_STATE holds "_NET_WM_STATE_" + `state` (as
// the window manager keeps it on a window it manages).
inline bool HasWindowState(Display* d, Window w, const char* state) {
  const Atom wanted = XInternAtom(d, ("_NET_WM_STATE_" + std::string(state)).c_str(), False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, rest = 0;
  unsigned char* data = nullptr;
  bool has = false;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &n,
                         &rest, &data) == Success &&
      data && format == 32) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < n; ++i) has = has || atoms[i] == wanted;
  }
  if (data) XFree(data);
  return has;
}

// The top-level window that holds `w` (its frame under a window manager);
// None when `w` is gone.
inline Window TopLevelOf(Display* d, Window w) {
  for (;;) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return None;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
}

// Whether the top-level window that holds `w` lies at the place with the
// size, its border included (where a window manager put its frame).
inline bool TopLevelCovers(Display* d, Window w, int x, int y, int width, int height) {
  XWindowAttributes a{};
  const Window top = TopLevelOf(d, w);
  return top != None && XGetWindowAttributes(d, top, &a) && a.x == x && a.y == y &&
         a.width + 2 * a.border_width == width && a.height + 2 * a.border_width == height;
}

// A black override-redirect top-level window of this process (_NET_WM_PID)
// at the place, mapped and raised.
inline Window MakeOwnWindow(Display* d, int x, int y, int width, int height) {
  return MakeTopLevelWindow(d, x, y, width, height, false, static_cast<unsigned long>(::getpid()));
}

}  // namespace testutil
