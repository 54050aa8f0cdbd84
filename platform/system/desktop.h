// The desktop as a window system shows it: the monitors that divide the
// screen, and the windows on it, behind a small interface that the X11
// desktop implements (platform/x11) and tests may fake.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

// A rectangle in some window's coordinates (the screen's for monitors and
// top-level windows).
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;

  bool Empty() const { return width <= 0 || height <= 0; }
  bool Contains(int px, int py) const {
    return px >= x && py >= y && px - x < width && py - y < height;
  }
  bool operator==(const ScreenRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  bool operator!=(const ScreenRect& o) const { return !(*this == o); }
};

// One monitor of the screen, as the window system lists it (RandR).
struct Monitor {
  ScreenRect rect;
  bool primary = false;
};

// The monitor the user looks at first: the primary one, else the first one
// listed; the whole screen when no monitor is listed.
ScreenRect MainMonitor(const std::vector<Monitor>& monitors, int screenWidth, int screenHeight);

// Every monitor once (mirrored ones list the same rectangle), the main one
// first; the whole screen alone when no monitor is listed.
std::vector<ScreenRect> MonitorsMainFirst(const std::vector<Monitor>& monitors, int screenWidth,
                                          int screenHeight);

// RandR, the X server's list of monitors, has two readers: the screen
// saver's X11 desktop (platform/x11) and the games' SDL window
// (sdl/sdl_x11.cpp). The rules both follow are kept here, where no X header
// is needed.
//
// A server lists its monitors from RandR 1.5 on; an older one refuses the
// request.
bool RandrListsMonitors(int major, int minor);
// The monitors of RandR's list (XRRMonitorInfo records: x, y, width,
// height, primary), `count` of them from `list` (none when null). The main
// one of them is MainMonitor's.
template <typename RandrMonitor>
std::vector<Monitor> MonitorsOfRandr(const RandrMonitor* list, int count) {
  std::vector<Monitor> monitors;
  for (int i = 0; list && i < count; ++i)
    monitors.push_back(
        Monitor{ScreenRect{list[i].x, list[i].y, list[i].width, list[i].height}, list[i].primary != 0});
  return monitors;
}

// The monitor a window lies on: the one that holds the window's centre,
// else the one that holds the most of it; the whole screen when no monitor
// is listed or none holds any of it.
ScreenRect MonitorOfWindow(const std::vector<Monitor>& monitors, const ScreenRect& window,
                           int screenWidth, int screenHeight);

// A window of the window system (an X11 window id); 0 is none.
using NativeWindow = uint64_t;

// What the suite's utilities ask of the windows on the desktop. Rectangles
// are the window's outer edges (its border included) in its parent's
// coordinates. One object belongs to one thread; a window that has gone
// makes a call fail, never the process.
class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;
  // The shown top-level window of the process (the one that names the
  // process, below a window manager's frame too); 0 when it shows none.
  virtual NativeWindow ShownWindowOfProcess(uint32_t pid) = 0;
  // The window's parent; 0 for the root window or a window that is gone.
  virtual NativeWindow ParentOf(NativeWindow window) = 0;
  // The window's rectangle in its parent; false when it is gone.
  virtual bool RectOf(NativeWindow window, ScreenRect& out) = 0;
  // Where the window's own (0, 0) lies on the screen; false when it is gone.
  virtual bool ScreenOriginOf(NativeWindow window, int& x, int& y) = 0;
  // Moves and sizes the window in its parent, its place among its siblings
  // unchanged; false when it is gone.
  virtual bool MoveWindow(NativeWindow window, const ScreenRect& rect) = 0;
  // Puts the window below every sibling, without moving or activating it;
  // false when it is gone.
  virtual bool LowerWindow(NativeWindow window) = 0;
};

}  // namespace plat
