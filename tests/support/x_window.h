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

// Whether a window manager has marked the window as one it manages: the
// WM_STATE it puts on a window once it has taken it in.
inline bool ManagerMarked(Display* d, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, rest = 0;
  unsigned char* data = nullptr;
  const Atom state = XInternAtom(d, "WM_STATE", False);
  const bool marked = XGetWindowProperty(d, w, state, 0, 2, False, state, &type, &format, &n, &rest, &data) == Success &&
                      type == state && n > 0;
  if (data) XFree(data);
  return marked;
}

// Whether the top-level window that holds `w` lies at the place with the
// size, its border included (where a window manager put its frame).
inline bool TopLevelCovers(Display* d, Window w, int x, int y, int width, int height) {
  XWindowAttributes a{};
  const Window top = TopLevelOf(d, w);
  return top != None && XGetWindowAttributes(d, top, &a) && a.x == x && a.y == y &&
         a.width + 2 * a.border_width == width && a.height + 2 * a.border_width == height;
}

// A window's title: _NET_WM_NAME, else WM_NAME ("" for none).
inline std::string WindowName(Display* d, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, rest = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &n, &rest, &data) == Success &&
      data && format == 8)
    name.assign(reinterpret_cast<const char*>(data), n);
  if (data) XFree(data);
  if (!name.empty()) return name;
  char* old = nullptr;
  if (XFetchName(d, w, &old) && old) name = old;
  if (old) XFree(old);
  return name;
}

// The programs' windows on the screen: each viewable top-level window that
// has a title, or for a window manager's frame the titled window it holds
// (a few levels down). Windows may go while this looks: the caller ignores
// X errors (XSetErrorHandler).
inline std::vector<Window> ShownClientWindows(Display* d) {
  std::vector<Window> out;
  auto children = [d](Window w) {
    std::vector<Window> list;
    Window root = None, parent = None, *kids = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n) && kids) list.assign(kids, kids + n);
    if (kids) XFree(kids);
    return list;
  };
  for (Window top : children(DefaultRootWindow(d))) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, top, &a) || a.map_state != IsViewable) continue;
    std::vector<Window> level{top};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
      std::vector<Window> below;
      for (Window w : level) {
        if (!WindowName(d, w).empty()) {
          out.push_back(w);
          continue;
        }
        for (Window c : children(w)) below.push_back(c);
      }
      level = below;
    }
  }
  return out;
}

// The window `w` says it belongs to (WM_TRANSIENT_FOR); None for none.
inline Window TransientFor(Display* d, Window w) {
  Window owner = None;
  return XGetTransientForHint(d, w, &owner) ? owner : None;
}

// Where a window lies on the screen, its border left out.
struct ScreenPlace {
  int x = 0, y = 0, width = 0, height = 0;
  int CentreX() const { return x + width / 2; }
  int CentreY() const { return y + height / 2; }
  std::string Text() const {
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
  }
};
inline ScreenPlace PlaceOf(Display* d, Window w) {
  ScreenPlace p;
  XWindowAttributes a{};
  Window child = None;
  if (!XGetWindowAttributes(d, w, &a) ||
      !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &p.x, &p.y, &child))
    return ScreenPlace{};
  p.width = a.width;
  p.height = a.height;
  return p;
}

// Asks a window to close, as its close button does (WM_DELETE_WINDOW).
inline void AskToClose(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XSync(d, False);
}

// A black override-redirect top-level window of this process (_NET_WM_PID)
// at the place, mapped and raised.
inline Window MakeOwnWindow(Display* d, int x, int y, int width, int height) {
  return MakeTopLevelWindow(d, x, y, width, height, false, static_cast<unsigned long>(::getpid()));
}

}  // namespace testutil
