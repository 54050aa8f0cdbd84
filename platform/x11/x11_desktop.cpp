#include "platform/x11/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>

#include <cstring>

namespace plat {

struct X11Desktop::Impl {
  Display* display = nullptr;
  bool lost = false;  // the connection broke (the X server went away)
  bool hasSaverExtension = false;
  XScreenSaverInfo* info = nullptr;
  Atom pidAtom = None;
  bool hasSync = false;
  int syncEventBase = 0;
  XSyncCounter idleCounter = None;
  XSyncAlarm inputAlarm = None;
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
  int major = 0, minor = 0;
  if (XSyncQueryExtension(display, &d.syncEventBase, &error) &&
      XSyncInitialize(display, &major, &minor)) {
    int count = 0;
    XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
    for (int i = 0; counters && i < count; ++i)
      if (std::strcmp(counters[i].name, "IDLETIME") == 0) d.idleCounter = counters[i].counter;
    if (counters) XSyncFreeSystemCounterList(counters);
    d.hasSync = d.idleCounter != None;
  }
  return desktop;
}

int X11Desktop::WakeFd() {
  const Impl& d = *impl_;
  return d.lost || d.inputAlarm == None ? -1 : ConnectionNumber(d.display);
}

void X11Desktop::WakeOnInputAfterIdle(int64_t ms) {
  Impl& d = *impl_;
  if (d.lost || !d.hasSync) return;
  // Fires each time the counter falls from at least `ms` to below it: the
  // first input after that much idle time. (Delta 0: it stays armed.)
  XSyncAlarmAttributes attrs;
  std::memset(&attrs, 0, sizeof attrs);
  attrs.trigger.counter = d.idleCounter;
  attrs.trigger.value_type = XSyncAbsolute;
  XSyncIntToValue(&attrs.trigger.wait_value, static_cast<int>(ms));
  attrs.trigger.test_type = XSyncNegativeTransition;
  XSyncIntToValue(&attrs.delta, 0);
  attrs.events = True;
  const unsigned long mask =
      XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType | XSyncCADelta | XSyncCAEvents;
  if (d.inputAlarm != None)
    XSyncChangeAlarm(d.display, d.inputAlarm, mask, &attrs);
  else
    d.inputAlarm = XSyncCreateAlarm(d.display, mask, &attrs);
  XFlush(d.display);
}

bool X11Desktop::TakeWakes() {
  Impl& d = *impl_;
  if (d.lost) return false;
  bool news = false;
  // XPending reads what the socket holds; a broken connection marks the
  // desktop lost on the way (the exit handler above).
  while (!d.lost && XPending(d.display) > 0) {
    XEvent ev;
    XNextEvent(d.display, &ev);
    if (ev.type == d.syncEventBase + XSyncAlarmNotify) news = true;
  }
  return news;
}

X11Desktop::~X11Desktop() {
  if (!impl_) return;
  if (impl_->inputAlarm != None && !impl_->lost) XSyncDestroyAlarm(impl_->display, impl_->inputAlarm);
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
