// What a test asks of an X window.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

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

// A black top-level window at the place, mapped and raised: one the window
// manager manages (the place asked as the user's), or an override-redirect
// one; naming `namedPid` in _NET_WM_PID unless that is 0 (as many programs
// never do).
inline Window MakeTopLevelWindow(Display* d, int x, int y, int width, int height, bool managed,
                                 unsigned long namedPid) {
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
  XMapRaised(d, w);
  XSync(d, False);
  return w;
}

// A black override-redirect top-level window of this process (_NET_WM_PID)
// at the place, mapped and raised.
inline Window MakeOwnWindow(Display* d, int x, int y, int width, int height) {
  return MakeTopLevelWindow(d, x, y, width, height, false, static_cast<unsigned long>(::getpid()));
}

}  // namespace testutil
