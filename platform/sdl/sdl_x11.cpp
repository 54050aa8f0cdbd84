#include "platform/sdl/sdl_x11.h"

#include "platform/kit/input.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <vector>
#endif

namespace plat {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The program's X window; kBeingMade while SDL makes it anew.
constexpr unsigned long kBeingMade = ~0ul;
std::atomic<unsigned long> g_watched{0};
std::atomic<unsigned long> g_replaced{0};         // the X window being replaced
std::atomic<unsigned long> g_gone{0};             // the last window X said does not exist
std::atomic<bool> g_goneWhileMade{false};         // a new window went while being made
std::atomic<XErrorHandler> g_previous{nullptr};

// Called by Xlib, with its lock held, on the thread whose request failed:
// it may make no X call, only note what happened. A bad window or drawable
// can only be one destroyed behind SDL's back (ours, or another client's
// that a drag and drop named). Any error about our own window means the
// same; once our window is gone, every error (GLX's about its context,
// a graphics context of its own, ...) is a consequence, and the program is
// on its way out.
int OnXError(::Display* display, XErrorEvent* e) {
  const unsigned long watched = g_watched.load();
  const bool badWindow = e->error_code == BadWindow || e->error_code == BadDrawable;
  if (badWindow || (watched != 0 && e->resourceid == watched)) {
    g_gone.store(e->resourceid);
    if (watched == kBeingMade && e->resourceid != g_replaced.load()) g_goneWhileMade.store(true);
    return 0;
  }
  const bool ourWindowGone =
      watched == kBeingMade ? g_goneWhileMade.load() : watched != 0 && g_gone.load() == watched;
  if (ourWindowGone) return 0;
  XErrorHandler previous = g_previous.load();
  return previous ? previous(display, e) : 0;
}

// Called by Xlib when the connection to the X server is lost (the server
// ended). Xlib ends the process when this returns, so it does not: the
// program leaves through its exit path from here (kit/input.h).
int OnXIOError(::Display*) { DisplayLost(); }

// An Xlib call from the libX11 that SDL already uses (we do not link X11
// ourselves); null when it is not loaded.
template <typename F>
F FindXlib(const char* name) {
  void* lib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!lib) return nullptr;
  auto f = reinterpret_cast<F>(::dlsym(lib, name));
  ::dlclose(lib);  // SDL keeps the library loaded
  return f;
}
// A call from libXrandr (SDL's X11 driver depends on it), loaded once and
// kept: SDL may not have loaded it itself.
template <typename F>
F FindXrandr(const char* name) {
  static void* const lib = ::dlopen("libXrandr.so.2", RTLD_LAZY);
  return lib ? reinterpret_cast<F>(::dlsym(lib, name)) : nullptr;
}
using SetErrorHandlerFn = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandlerFn = XIOErrorHandler (*)(XIOErrorHandler);
using SyncFn = int (*)(::Display*, Bool);

// The X display and window of an SDL window on X11; false elsewhere.
bool X11Of(SDL_Window* window, ::Display** display, unsigned long* xWindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  if (display) *display = info.info.x11.display;
  if (xWindow) *xWindow = static_cast<unsigned long>(info.info.x11.window);
  return true;
}

}  // namespace

// The screen saver's X11 desktop reads RandR's monitors too
// (platform/x11), by the same rules (system/desktop.h). Unlike that
// desktop, the games do not link the X libraries: SDL picks its video
// driver when a game starts (X11, Wayland, none), and an SDL that loads its
// X11 driver's libraries at run time lets a game start where they are not
// installed. So the calls here are found at run time, in the libraries
// SDL's X11 driver uses.
bool X11MainMonitor(ScreenRect& out) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return false;
  using OpenFn = ::Display* (*)(const char*);
  using CloseFn = int (*)(::Display*);
  using RootFn = ::Window (*)(::Display*);
  using VersionFn = Status (*)(::Display*, int*, int*);
  using MonitorsFn = XRRMonitorInfo* (*)(::Display*, ::Window, Bool, int*);
  using FreeFn = void (*)(XRRMonitorInfo*);
  auto open = FindXlib<OpenFn>("XOpenDisplay");
  auto close = FindXlib<CloseFn>("XCloseDisplay");
  auto root = FindXlib<RootFn>("XDefaultRootWindow");
  auto version = FindXrandr<VersionFn>("XRRQueryVersion");
  auto getMonitors = FindXrandr<MonitorsFn>("XRRGetMonitors");
  auto freeMonitors = FindXrandr<FreeFn>("XRRFreeMonitors");
  if (!open || !close || !root || !version || !getMonitors || !freeMonitors) return false;
  ::Display* display = open(nullptr);
  if (!display) return false;
  std::vector<Monitor> monitors;
  int major = 0, minor = 0;
  // (A server without RandR answers no version.)
  if (version(display, &major, &minor) && RandrListsMonitors(major, minor)) {
    int n = 0;
    XRRMonitorInfo* info = getMonitors(display, root(display), True, &n);
    monitors = MonitorsOfRandr(info, n);
    if (info) freeMonitors(info);
  }
  close(display);
  if (monitors.empty()) return false;
  out = MainMonitor(monitors, 0, 0);
  return !out.Empty();
}

void HandleX11WindowErrors() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  auto set = FindXlib<SetErrorHandlerFn>("XSetErrorHandler");
  if (!set) return;
  XErrorHandler previous = set(&OnXError);
  if (previous != &OnXError) g_previous.store(previous);
  if (auto setIO = FindXlib<SetIOErrorHandlerFn>("XSetIOErrorHandler")) setIO(&OnXIOError);
}

void WatchX11Window(SDL_Window* window) {
  unsigned long xWindow = 0;
  if (X11Of(window, nullptr, &xWindow)) g_watched.store(xWindow);
}

void BeginX11WindowChange(SDL_Window* window) {
  unsigned long xWindow = 0;
  if (!X11Of(window, nullptr, &xWindow)) return;
  g_replaced.store(xWindow);
  g_goneWhileMade.store(false);
  g_watched.store(kBeingMade);
}

bool X11WindowGone(SDL_Window* window) {
  unsigned long xWindow = 0;
  if (!X11Of(window, nullptr, &xWindow)) return false;
  return g_goneWhileMade.load() || (g_gone.load() != 0 && g_gone.load() == xWindow);
}

void LeaveWithoutMovingThePointer(SDL_Window* window) {
  // SDL takes a full-screen window out of full screen as it destroys,
  // hides or minimises it, and then puts the pointer back where it last saw
  // it over the window: a warp, which the X server takes for the user's
  // input (its idle time starts again), to a place that moved with the
  // window. The window is going out of sight: the pointer has left it, and
  // told so first, SDL puts it nowhere. (What is already queued is read
  // before, so that no older event over the window hands it back.)
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) || SDL_GetMouseFocus() != window) return;
  ::Display* display = nullptr;
  unsigned long xWindow = 0;
  using PutBackFn = int (*)(::Display*, XEvent*);
  auto putBack = FindXlib<PutBackFn>("XPutBackEvent");
  if (!putBack || !X11Of(window, &display, &xWindow)) return;
  SDL_PumpEvents();
  XEvent left{};
  left.xcrossing.type = LeaveNotify;
  left.xcrossing.display = display;
  left.xcrossing.window = xWindow;
  left.xcrossing.mode = NotifyNormal;
  left.xcrossing.detail = NotifyNonlinear;
  left.xcrossing.same_screen = True;
  SDL_GetMouseState(&left.xcrossing.x, &left.xcrossing.y);
  putBack(display, &left);
  SDL_PumpEvents();
}

void DestroyX11Window(SDL_Window* window) {
  ::Display* display = nullptr;
  X11Of(window, &display, nullptr);
  LeaveWithoutMovingThePointer(window);
  SDL_DestroyWindow(window);
  auto sync = display ? FindXlib<SyncFn>("XSync") : nullptr;
  if (sync) sync(display, False);
}

#else

bool X11MainMonitor(ScreenRect&) { return false; }
void HandleX11WindowErrors() {}
void WatchX11Window(SDL_Window*) {}
void BeginX11WindowChange(SDL_Window*) {}
bool X11WindowGone(SDL_Window*) { return false; }
void LeaveWithoutMovingThePointer(SDL_Window*) {}
void DestroyX11Window(SDL_Window* window) { SDL_DestroyWindow(window); }

#endif

}  // namespace plat
