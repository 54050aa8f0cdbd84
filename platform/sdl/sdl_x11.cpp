#include "platform/sdl/sdl_x11.h"

#include "platform/kit/input.h"
#include "platform/system/text.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <string_view>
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
// A call from a library of SDL's X11 driver that this loads once and
// keeps: SDL may not have loaded it itself (libXrandr), or not yet
// (libX11, for a box shown before SDL's video starts).
template <typename F>
F FindInLibrary(void* lib, const char* name) {
  return lib ? reinterpret_cast<F>(::dlsym(lib, name)) : nullptr;
}
void* Xrandr() {
  static void* const lib = ::dlopen("libXrandr.so.2", RTLD_LAZY);
  return lib;
}
void* Xlib() {
  static void* const lib = ::dlopen("libX11.so.6", RTLD_LAZY);
  return lib;
}
template <typename F>
F FindXrandr(const char* name) {
  return FindInLibrary<F>(Xrandr(), name);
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

// The main monitor of an open display (RandR's monitors, as MainMonitor
// picks it); false when the server lists none (RandR before 1.5).
bool MainMonitorOf(::Display* display, ::Window root, ScreenRect& out) {
  using VersionFn = Status (*)(::Display*, int*, int*);
  using MonitorsFn = XRRMonitorInfo* (*)(::Display*, ::Window, Bool, int*);
  using FreeFn = void (*)(XRRMonitorInfo*);
  auto version = FindXrandr<VersionFn>("XRRQueryVersion");
  auto getMonitors = FindXrandr<MonitorsFn>("XRRGetMonitors");
  auto freeMonitors = FindXrandr<FreeFn>("XRRFreeMonitors");
  if (!version || !getMonitors || !freeMonitors) return false;
  std::vector<Monitor> monitors;
  int major = 0, minor = 0;
  // (A server without RandR answers no version.)
  if (version(display, &major, &minor) && RandrListsMonitors(major, minor)) {
    int n = 0;
    XRRMonitorInfo* info = getMonitors(display, root, True, &n);
    monitors = MonitorsOfRandr(info, n);
    if (info) freeMonitors(info);
  }
  if (monitors.empty()) return false;
  out = MainMonitor(monitors, 0, 0);
  return !out.Empty();
}

// The font SDL's own box on X11 asks the server for (SDL 2's message box,
// made in the user's locale): the box's lines are measured in it.
constexpr char kX11BoxFont[] = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";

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
  auto open = FindXlib<OpenFn>("XOpenDisplay");
  auto close = FindXlib<CloseFn>("XCloseDisplay");
  auto root = FindXlib<RootFn>("XDefaultRootWindow");
  if (!open || !close || !root) return false;
  ::Display* display = open(nullptr);
  if (!display) return false;
  const bool found = MainMonitorOf(display, root(display), out);
  close(display);
  return found;
}

bool FitTextToX11MessageBox(std::string& text) {
  using OpenFn = ::Display* (*)(const char*);
  using CloseFn = int (*)(::Display*);
  using RootFn = ::Window (*)(::Display*);
  using ScreenFn = int (*)(::Display*);
  using WidthFn = int (*)(::Display*, int);
  using CreateFontSetFn = XFontSet (*)(::Display*, const char*, char***, int*, char**);
  using FreeFontSetFn = void (*)(::Display*, XFontSet);
  using FreeListFn = void (*)(char**);
  using FontSetExtentsFn = XFontSetExtents* (*)(XFontSet);
  using TextExtentsFn = int (*)(XFontSet, const char*, int, XRectangle*, XRectangle*);
  void* const lib = Xlib();
  auto open = FindInLibrary<OpenFn>(lib, "XOpenDisplay");
  auto close = FindInLibrary<CloseFn>(lib, "XCloseDisplay");
  auto root = FindInLibrary<RootFn>(lib, "XDefaultRootWindow");
  auto screen = FindInLibrary<ScreenFn>(lib, "XDefaultScreen");
  auto screenWidth = FindInLibrary<WidthFn>(lib, "XDisplayWidth");
  auto createFontSet = FindInLibrary<CreateFontSetFn>(lib, "XCreateFontSet");
  auto freeFontSet = FindInLibrary<FreeFontSetFn>(lib, "XFreeFontSet");
  auto freeList = FindInLibrary<FreeListFn>(lib, "XFreeStringList");
  auto fontSetExtents = FindInLibrary<FontSetExtentsFn>(lib, "XExtentsOfFontSet");
  auto textExtents = FindInLibrary<TextExtentsFn>(lib, "Xutf8TextExtents");
  if (!open || !close || !root || !screen || !screenWidth || !createFontSet || !freeFontSet || !freeList ||
      !fontSetExtents || !textExtents)
    return false;
  ::Display* display = open(nullptr);
  if (!display) return false;
  // The locale's character set decides the font set's, as for the box.
  // Only that part is switched: the program's other threads may be
  // writing or reading numbers meanwhile.
  const char* was = std::setlocale(LC_CTYPE, nullptr);
  const std::string locale = was ? was : "C";
  std::setlocale(LC_CTYPE, "");
  char** missing = nullptr;
  int missingCount = 0;
  XFontSet font = createFontSet(display, kX11BoxFont, &missing, &missingCount, nullptr);
  if (missing) freeList(missing);
  const bool fitted = font != nullptr;
  if (fitted) {
    ScreenRect monitor;
    const int across =
        MainMonitorOf(display, root(display), monitor) ? monitor.width : screenWidth(display, screen(display));
    // The box sets its text in by a line's height at each side, and a
    // window manager's frame takes a little more.
    const int line = fontSetExtents(font)->max_logical_extent.height + 2;
    text = WrapText(text, across - 4 * line, [&](std::string_view part) {
      XRectangle ink{}, logical{};
      textExtents(font, part.data(), static_cast<int>(part.size()), &ink, &logical);
      return static_cast<int>(logical.width);
    });
    freeFontSet(display, font);
  }
  std::setlocale(LC_CTYPE, locale.c_str());
  close(display);
  return fitted;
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
bool FitTextToX11MessageBox(std::string&) { return false; }
void HandleX11WindowErrors() {}
void WatchX11Window(SDL_Window*) {}
void BeginX11WindowChange(SDL_Window*) {}
bool X11WindowGone(SDL_Window*) { return false; }
void LeaveWithoutMovingThePointer(SDL_Window*) {}
void DestroyX11Window(SDL_Window* window) { SDL_DestroyWindow(window); }

#endif

}  // namespace plat
