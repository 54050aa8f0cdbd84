#include "platform/x11/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace plat {

struct X11Desktop::Impl {
  Display* display = nullptr;
  bool lost = false;    // the connection broke (the X server went away)
  bool failed = false;  // the server refused a request since the last check
  bool hasSaverExtension = false;
  bool hasMonitors = false;  // RandR 1.5 lists monitors
  XScreenSaverInfo* info = nullptr;
  // X-Resource 1.2: the server names the process of a local client.
  bool hasClientIds = false;
  Atom pidAtom = None;
  Atom wmStateAtom = None;
  // What a window manager says of the windows (the desktop's common
  // window-manager hints).
  Atom wmCheckAtom = None;         // _NET_SUPPORTING_WM_CHECK
  Atom supportedAtom = None;       // _NET_SUPPORTED
  Atom stateAtom = None;           // _NET_WM_STATE
  Atom fullScreenAtom = None;      // _NET_WM_STATE_FULLSCREEN
  Atom typeAtom = None;            // _NET_WM_WINDOW_TYPE
  Atom desktopTypeAtom = None;     // _NET_WM_WINDOW_TYPE_DESKTOP
  Atom dockTypeAtom = None;        // _NET_WM_WINDOW_TYPE_DOCK
  bool hasSync = false;
  int syncEventBase = 0;
  XSyncCounter idleCounter = None;
  XSyncAlarm inputAlarm = None;
};

namespace {

// Xlib's default error handler ends the process, as a request on a window
// that has just gone away would. One handler for the process notes the
// errors of our own connections on their objects and hands any other
// connection's to the handler it found (a toolkit's, or Xlib's default).
std::mutex g_errorMutex;
std::map<Display*, X11Desktop::Impl*>& OurDisplays() {
  static auto* displays = new std::map<Display*, X11Desktop::Impl*>();
  return *displays;
}
std::atomic<XErrorHandler> g_otherHandler{nullptr};

int NoteXError(Display* display, XErrorEvent* event) {
  {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    auto it = OurDisplays().find(display);
    if (it != OurDisplays().end()) {
      it->second->failed = true;
      return 0;
    }
  }
  const XErrorHandler other = g_otherHandler.load();
  return other ? other(display, event) : 0;
}

// Puts our handler in place again when another one replaced it meanwhile.
void EnsureErrorHandler() {
  const XErrorHandler before = XSetErrorHandler(NoteXError);
  if (before != NoteXError) g_otherHandler.store(before);
}

// Runs the requests and waits for the server's answer to them: false when
// it refused one or the connection broke.
template <typename Requests>
bool Checked(X11Desktop::Impl& d, Requests requests) {
  if (d.lost) return false;
  EnsureErrorHandler();
  d.failed = false;
  const bool ok = requests();
  if (!d.lost) XSync(d.display, False);
  return ok && !d.failed && !d.lost;
}

}  // namespace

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
  {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    OurDisplays()[display] = &d;
  }
  EnsureErrorHandler();
  int event = 0, error = 0;
  d.hasSaverExtension = XScreenSaverQueryExtension(display, &event, &error) != 0;
  if (d.hasSaverExtension) d.info = XScreenSaverAllocInfo();
  int major = 0, minor = 0;
  // RandR's monitors are read by the games' SDL window too (sdl/sdl_x11.cpp),
  // by the same rules (system/desktop.h). The games do not link the X
  // libraries as this library does: SDL picks its video driver when a game
  // starts (X11, Wayland, none), and an SDL that loads its X11 driver's
  // libraries at run time lets a game start where they are not installed;
  // so sdl_x11.cpp finds its X calls at run time.
  d.hasMonitors = XRRQueryExtension(display, &event, &error) &&
                  XRRQueryVersion(display, &major, &minor) && RandrListsMonitors(major, minor);
  d.hasClientIds = XResQueryExtension(display, &event, &error) &&
                   XResQueryVersion(display, &major, &minor) &&
                   (major > 1 || (major == 1 && minor >= 2));
  d.pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  d.wmStateAtom = XInternAtom(display, "WM_STATE", False);
  d.wmCheckAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  d.supportedAtom = XInternAtom(display, "_NET_SUPPORTED", False);
  d.stateAtom = XInternAtom(display, "_NET_WM_STATE", False);
  d.fullScreenAtom = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  d.typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  d.desktopTypeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  d.dockTypeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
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
  {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    OurDisplays().erase(impl_->display);
  }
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

std::vector<Monitor> X11Desktop::Monitors() {
  Impl& d = *impl_;
  std::vector<Monitor> monitors;
  if (d.lost || !d.hasMonitors) return monitors;
  Checked(d, [&] {
    int n = 0;
    XRRMonitorInfo* info = XRRGetMonitors(d.display, DefaultRootWindow(d.display), True, &n);
    monitors = MonitorsOfRandr(info, n);
    if (info) XRRFreeMonitors(info);
    return true;
  });
  return monitors;
}

namespace {

// The 32-bit values of a window's property of the type, at most `max` of
// them; none when the window has no such property (or has gone).
std::vector<unsigned long> Values32(Display* display, Window window, Atom property, Atom type, long max) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, property, 0, max, False, type, &actualType, &format, &count, &after,
                         &data) == Success &&
      data) {
    // Xlib hands 32-bit values over as longs.
    if (actualType == type && format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      values.assign(longs, longs + count);
    }
    XFree(data);
  }
  return values;
}

bool Holds(const std::vector<unsigned long>& values, Atom atom) {
  return std::find(values.begin(), values.end(), atom) != values.end();
}

// The process a window names in _NET_WM_PID (one 32-bit value); 0 when it
// names none.
uint32_t NamedPid(Display* display, Window window, Atom pidAtom) {
  const std::vector<unsigned long> pid = Values32(display, window, pidAtom, XA_CARDINAL, 1);
  return pid.size() == 1 ? static_cast<uint32_t>(pid[0]) : 0;
}

bool HasProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool has = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type,
                                      &format, &count, &after, &data) == Success &&
                   type != None;
  if (data) XFree(data);
  return has;
}

// The program's own window in a top-level window.
struct Client {
  Window window = None;
  bool managed = false;  // a window manager marked it as one it manages (WM_STATE)
};

// The client window of a top-level window: under a window manager the
// top-level window is the manager's frame (owned by the manager's process)
// and the program's own window lies below it, one or two levels deep,
// marked by the WM_STATE the manager puts on every window it manages. A
// window that names its process (_NET_WM_PID) stands in where none is so
// marked; without either, the top-level window is the program's own (an
// override-redirect window, or no window manager).
Client ClientWindow(const X11Desktop::Impl& d, Window top) {
  std::vector<Window> level{top}, next;
  Window named = None;
  for (int depth = 0; depth <= 2 && !level.empty(); ++depth) {
    for (Window w : level) {
      if (HasProperty(d.display, w, d.wmStateAtom)) return Client{w, true};
      if (named == None && NamedPid(d.display, w, d.pidAtom) != 0) named = w;
      if (depth == 2) continue;
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(d.display, w, &root, &parent, &children, &n)) continue;
      // From the top of the stack down.
      for (unsigned int i = n; i-- > 0;) next.push_back(children[i]);
      if (children) XFree(children);
    }
    level.swap(next);
    next.clear();
  }
  return Client{named != None ? named : top, false};
}

// A window manager runs that tells which windows are full screen: the
// root names the manager's check window, which names itself (a manager
// that has ended leaves the names on the root, but its window went with
// it), and the manager lists the full-screen state among those it keeps.
// Only then does a managed window's state say whether it is full screen.
bool ManagerMarksFullScreen(X11Desktop::Impl& d, Window root) {
  bool marks = false;
  // (A check window that is gone makes its request fail: no manager.)
  const bool answered = Checked(d, [&] {
    const std::vector<unsigned long> check = Values32(d.display, root, d.wmCheckAtom, XA_WINDOW, 1);
    if (check.size() != 1) return true;
    const std::vector<unsigned long> self = Values32(d.display, check[0], d.wmCheckAtom, XA_WINDOW, 1);
    if (self.size() != 1 || self[0] != check[0]) return true;
    // The list of what the manager supports is a few hundred names at most.
    marks = Holds(Values32(d.display, root, d.supportedAtom, XA_ATOM, 4096), d.fullScreenAtom);
    return true;
  });
  return answered && marks;
}

// The process that made the window: the X server knows it for a local
// client (X-Resource); a remote client's it does not, and its _NET_WM_PID
// would name a process of another machine, so it is nobody's. Only a
// server without X-Resource is asked through the window's _NET_WM_PID.
uint32_t OwnerPid(const X11Desktop::Impl& d, Window client) {
  if (!d.hasClientIds) return NamedPid(d.display, client, d.pidAtom);
  XResClientIdSpec spec{client, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  uint32_t pid = 0;
  if (XResQueryClientIds(d.display, 1, &spec, &count, &ids) == Success) {
    for (long i = 0; i < count && pid == 0; ++i)
      if (ids[i].spec.mask & XRES_CLIENT_ID_PID_MASK) {
        const pid_t p = XResGetClientPid(&ids[i]);
        if (p > 0) pid = static_cast<uint32_t>(p);
      }
    XResClientIdsDestroy(count, ids);
  }
  return pid;
}

// The window's outer rectangle in its parent.
bool OuterRect(Display* display, Window window, ScreenRect& out, XWindowAttributes* attrsOut = nullptr) {
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(display, window, &attrs)) return false;
  out = ScreenRect{attrs.x, attrs.y, attrs.width + 2 * attrs.border_width,
                   attrs.height + 2 * attrs.border_width};
  if (attrsOut) *attrsOut = attrs;
  return true;
}

}  // namespace

std::vector<CentreWindow> X11Desktop::WindowsAtCentres() {
  Impl& d = *impl_;
  std::vector<CentreWindow> all;
  if (d.lost) return all;
  // The server is not grabbed for the look: a watcher stopped while it held
  // the grab (a debugger, a frozen cgroup, Ctrl-Z) would stop every other
  // client of the desktop.
  const int screen = DefaultScreen(d.display);
  const int screenWidth = DisplayWidth(d.display, screen);
  const int screenHeight = DisplayHeight(d.display, screen);
  const std::vector<Monitor> monitors = Monitors();
  const Window root = RootWindow(d.display, screen);
  const bool managerMarks = ManagerMarksFullScreen(d, root);
  for (const ScreenRect& monitor : MonitorsMainFirst(monitors, screenWidth, screenHeight)) {
    CentreWindow out;
    out.screenWidth = screenWidth;
    out.screenHeight = screenHeight;
    Checked(d, [&] {
      Window child = None;
      int x = 0, y = 0;
      ScreenRect rect;
      XWindowAttributes attrs{};
      if (!XTranslateCoordinates(d.display, root, root, monitor.x + monitor.width / 2,
                                 monitor.y + monitor.height / 2, &x, &y, &child) ||
          child == None || !OuterRect(d.display, child, rect, &attrs))
        return false;
      out.found = true;
      out.x = rect.x;
      out.y = rect.y;
      out.width = rect.width;
      out.height = rect.height;
      out.monitor = MonitorOfWindow(monitors, rect, screenWidth, screenHeight);
      const Client client = ClientWindow(d, child);
      out.pid = OwnerPid(d, client.window);
      // The manager keeps the state and the type on the program's window.
      out.managed = managerMarks && client.managed && !attrs.override_redirect;
      if (out.managed)
        out.managerFullScreen =
            Holds(Values32(d.display, client.window, d.stateAtom, XA_ATOM, 64), d.fullScreenAtom);
      const std::vector<unsigned long> types = Values32(d.display, client.window, d.typeAtom, XA_ATOM, 64);
      out.desktopOrPanel = Holds(types, d.desktopTypeAtom) || Holds(types, d.dockTypeAtom);
      return true;
    });
    // A window that went away while it was asked about is no window.
    if (d.failed || d.lost) out = CentreWindow{};
    all.push_back(out);
  }
  return all;
}

CentreWindow X11Desktop::WindowAtCentre() {
  std::vector<CentreWindow> all = WindowsAtCentres();
  return all.empty() ? CentreWindow{} : all.front();
}

NativeWindow X11Desktop::ShownWindowOfProcess(uint32_t pid) {
  Impl& d = *impl_;
  Window shown = None;
  if (pid == 0) return 0;
  Checked(d, [&] {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d.display, DefaultRootWindow(d.display), &root, &parent, &children, &n))
      return false;
    // From the top of the stack down; a window that goes away meanwhile is
    // passed over.
    for (unsigned int i = n; i-- > 0 && shown == None;) {
      const Window client = ClientWindow(d, children[i]).window;
      XWindowAttributes attrs{};
      if (XGetWindowAttributes(d.display, client, &attrs) && attrs.map_state == IsViewable &&
          attrs.c_class == InputOutput && OwnerPid(d, client) == pid)
        shown = client;
    }
    if (children) XFree(children);
    return true;
  });
  return shown;
}

NativeWindow X11Desktop::ParentOf(NativeWindow window) {
  Impl& d = *impl_;
  Window parent = None;
  if (window == 0) return 0;
  const bool ok = Checked(d, [&] {
    Window root = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d.display, static_cast<Window>(window), &root, &parent, &children, &n))
      return false;
    if (children) XFree(children);
    return true;
  });
  return ok ? parent : 0;
}

bool X11Desktop::RectOf(NativeWindow window, ScreenRect& out) {
  Impl& d = *impl_;
  ScreenRect rect;
  if (window == 0 || !Checked(d, [&] { return OuterRect(d.display, static_cast<Window>(window), rect); }))
    return false;
  out = rect;
  return true;
}

bool X11Desktop::ScreenOriginOf(NativeWindow window, int& x, int& y) {
  Impl& d = *impl_;
  int sx = 0, sy = 0;
  if (window == 0 || !Checked(d, [&] {
        Window child = None;
        return XTranslateCoordinates(d.display, static_cast<Window>(window),
                                     DefaultRootWindow(d.display), 0, 0, &sx, &sy, &child) != 0;
      }))
    return false;
  x = sx;
  y = sy;
  return true;
}

bool X11Desktop::MoveWindow(NativeWindow window, const ScreenRect& rect) {
  Impl& d = *impl_;
  if (window == 0) return false;
  return Checked(d, [&] {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(d.display, static_cast<Window>(window), &attrs)) return false;
    // X sizes a window inside its border; a window is at least one pixel.
    const int width = std::max(1, rect.width - 2 * attrs.border_width);
    const int height = std::max(1, rect.height - 2 * attrs.border_width);
    XMoveResizeWindow(d.display, static_cast<Window>(window), rect.x, rect.y,
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
    return true;
  });
}

bool X11Desktop::LowerWindow(NativeWindow window) {
  Impl& d = *impl_;
  if (window == 0) return false;
  return Checked(d, [&] {
    XLowerWindow(d.display, static_cast<Window>(window));
    return true;
  });
}

}  // namespace plat
