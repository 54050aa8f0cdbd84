// Monitors on a test's X display (support/x_session.h): the server's one
// screen cut into monitors side by side, as RandR lists a desktop's
// screens to its programs and window manager. Link Xrandr.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <string>
#include <vector>

namespace testutil {

struct TestMonitor {
  std::string name;
  int x = 0, width = 0, height = 0;  // at the top of the screen
  bool primary = false;
};

// Sets the monitors, the first one holding the server's output; false when
// the server lists no output or does not list the monitors back.
inline bool SetMonitors(Display* d, const std::vector<TestMonitor>& monitors) {
  XRRScreenResources* resources = XRRGetScreenResources(d, DefaultRootWindow(d));
  if (!resources || resources->noutput < 1) {
    if (resources) XRRFreeScreenResources(resources);
    return false;
  }
  for (size_t i = 0; i < monitors.size(); ++i) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(d, i == 0 ? 1 : 0);
    monitor->name = XInternAtom(d, monitors[i].name.c_str(), False);
    monitor->x = monitors[i].x;
    monitor->y = 0;
    monitor->width = monitors[i].width;
    monitor->height = monitors[i].height;
    monitor->mwidth = monitors[i].width / 4;
    monitor->mheight = monitors[i].height / 4;
    monitor->primary = monitors[i].primary;
    if (i == 0) monitor->outputs[0] = resources->outputs[0];
    XRRSetMonitor(d, DefaultRootWindow(d), monitor);
    XRRFreeMonitors(monitor);
  }
  XRRFreeScreenResources(resources);
  XSync(d, False);
  int listed = 0;
  XRRMonitorInfo* list = XRRGetMonitors(d, DefaultRootWindow(d), True, &listed);
  if (list) XRRFreeMonitors(list);
  return listed == static_cast<int>(monitors.size());
}

}  // namespace testutil
