/*
 * Chooses monitors from a listed set by plain rectangle geometry, falling back to the whole screen
 * when the list yields nothing.
 */
#include "platform/system/desktop.h"

#include <algorithm>

namespace plat {

bool RandrListsMonitors(int major, int minor) { return major > 1 || (major == 1 && minor >= 5); }

ScreenRect MainMonitor(const std::vector<Monitor>& monitors, int screenWidth, int screenHeight) {
  for (const Monitor& m : monitors)
    if (m.primary && !m.rect.Empty()) return m.rect;
  for (const Monitor& m : monitors)
    if (!m.rect.Empty()) return m.rect;
  return ScreenRect{0, 0, screenWidth, screenHeight};
}

std::vector<ScreenRect> MonitorsMainFirst(const std::vector<Monitor>& monitors, int screenWidth,
                                          int screenHeight) {
  std::vector<ScreenRect> all{MainMonitor(monitors, screenWidth, screenHeight)};
  // Mirrored monitors share one rectangle, so exact equality drops them; the main one stays first.
  for (const Monitor& m : monitors)
    if (!m.rect.Empty() && std::find(all.begin(), all.end(), m.rect) == all.end()) all.push_back(m.rect);
  return all;
}

namespace {

int64_t OverlapArea(const ScreenRect& a, const ScreenRect& b) {
  // Edges are summed in 64 bits so x plus width cannot overflow int; a {0,0,100,100} and b
  // {50,50,100,100} overlap 50 by 50, giving 2500.
  const int64_t w = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width) - std::max(a.x, b.x);
  const int64_t h = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

ScreenRect MonitorOfWindow(const std::vector<Monitor>& monitors, const ScreenRect& window,
                           int screenWidth, int screenHeight) {
  const int cx = static_cast<int>(window.x + int64_t{window.width} / 2);
  const int cy = static_cast<int>(window.y + int64_t{window.height} / 2);
  // The first listed monitor that holds the centre wins, even if another holds more of the window.
  for (const Monitor& m : monitors)
    if (m.rect.Contains(cx, cy)) return m.rect;
  const Monitor* best = nullptr;
  int64_t bestArea = 0;
  for (const Monitor& m : monitors) {
    const int64_t area = OverlapArea(m.rect, window);
    // Strictly greater, so ties go to the earlier monitor and zero overlap leaves best null.
    if (area > bestArea) {
      best = &m;
      bestArea = area;
    }
  }
  return best ? best->rect : ScreenRect{0, 0, screenWidth, screenHeight};
}

}  // namespace plat
