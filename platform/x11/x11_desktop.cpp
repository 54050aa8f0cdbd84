#include "platform/x11/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace plat {

struct X11Desktop::Impl {
  Display* display = nullptr;
  bool lost = false;  // the connection broke (the X server went away)
  bool hasSaverExtension = false;
  XScreenSaverInfo* info = nullptr;
  Atom pidAtom = None;
};

std::unique_ptr<X11Desktop> X11Desktop::Open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<X11Desktop> desktop(new X11Desktop());
  desktop->impl_ = std::make_unique<Impl>();
  Impl& d = *desktop->impl_;
  d.display = display;
  // Xlib ends the whole process when the connection breaks; a service
  // only loses the desktop's facts and goes on without them. (The handler
  // is the process's; returning from it hands over to the display's exit
  // handler below, which marks the connection lost.)
  XSetIOErrorHandler([](Display*) { return 0; });
  XSetIOErrorExitHandler(
      display, [](Display*, void* impl) { static_cast<Impl*>(impl)->lost = true; }, &d);
  int event = 0, error = 0;
  d.hasSaverExtension = XScreenSaverQueryExtension(display, &event, &error) != 0;
  if (d.hasSaverExtension) d.info = XScreenSaverAllocInfo();
  d.pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  return desktop;
}

X11Desktop::~X11Desktop() {
  if (!impl_) return;
  if (impl_->info) XFree(impl_->info);
  if (impl_->display) XCloseDisplay(impl_->display);
}

bool X11Desktop::Lost() const { return impl_->lost; }

int64_t X11Desktop::IdleMs() {
  Impl& d = *impl_;
  if (d.lost || !d.hasSaverExtension || !d.info) return -1;
  if (!XScreenSaverQueryInfo(d.display, DefaultRootWindow(d.display), d.info)) return -1;
  return static_cast<int64_t>(d.info->idle);
}

namespace {

// _NET_WM_PID of the window or, below a window manager's frame, of the
// first descendant that has it (two levels deep).
uint32_t PidOf(Display* display, Window window, Atom pidAtom, int depth) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  uint32_t pid = 0;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count == 1)
      pid = static_cast<uint32_t>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  if (pid != 0 || depth == 0) return pid;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &n)) {
    for (unsigned int i = n; i-- > 0 && pid == 0;)
      pid = PidOf(display, children[i], pidAtom, depth - 1);
    if (children) XFree(children);
  }
  return pid;
}

}  // namespace

CentreWindow X11Desktop::WindowAtCentre() {
  Impl& d = *impl_;
  CentreWindow out;
  if (d.lost) return out;
  const int screen = DefaultScreen(d.display);
  out.screenWidth = DisplayWidth(d.display, screen);
  out.screenHeight = DisplayHeight(d.display, screen);
  Window root = RootWindow(d.display, screen);
  Window child = None;
  int x = 0, y = 0;
  if (!XTranslateCoordinates(d.display, root, root, out.screenWidth / 2, out.screenHeight / 2,
                             &x, &y, &child) ||
      child == None)
    return out;
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d.display, child, &attrs)) return out;
  out.found = true;
  out.x = attrs.x;
  out.y = attrs.y;
  out.width = attrs.width + 2 * attrs.border_width;
  out.height = attrs.height + 2 * attrs.border_width;
  out.pid = PidOf(d.display, child, d.pidAtom, 2);
  return out;
}

}  // namespace plat
