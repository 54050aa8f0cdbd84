#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/kit/drivers.h"
#include "platform/null/null_drivers.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_window.h"

namespace plat {

namespace {

bool HaveDisplayServer() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

DriverSet OpenDrivers(const DriverOptions& options) {
  std::string video = options.video;
  for (char& c : video) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!video.empty() && video != "sdl" && video != "null") {
    DriverSet d;
    d.result = Z_E_INVALIDARG;
    d.error = "unknown video driver '" + options.video + "' (use sdl or null)";
    return d;
  }
  // A script always runs headless.
  if (!options.script.empty()) {
    DriverSet d = OpenNullDrivers(options);
    if (d) {
      // Programs this one starts must not replay its script.
      ::setenv("ZEPH_VIDEO", "null", 1);
      ::setenv("ZEPH_SCRIPT", "/dev/null", 1);
      ::unsetenv(ProgramScriptVariable().c_str());
    }
    return d;
  }
  if (video == "null") return OpenNullDrivers(options);
  // Asked for SDL by name, it is tried even without a display server (SDL
  // may have a driver of its own, e.g. SDL_VIDEODRIVER=offscreen).
  if (video.empty() && !HaveDisplayServer()) return OpenNullDrivers(options);

  std::string error;
  if (!SdlMainWindow::InitVideo(error)) {
    if (video == "sdl") {
      DriverSet d;
      d.name = "sdl";
      d.result = ZE_FAIL;
      d.error = "SDL video cannot start: " + error;
      return d;
    }
    std::fprintf(stderr, "No display (%s): running without a window.\n", error.c_str());
    return OpenNullDrivers(options);
  }
  DriverSet d;
  d.name = "sdl";
  auto window = std::make_unique<SdlMainWindow>(options.fullScreen, true);
  auto display = std::make_unique<SdlDisplay>(window.get());
  d.input = std::make_unique<KeyInput>(display.get());
  d.display = std::move(display);
  d.window = std::move(window);
  return d;
}

}  // namespace plat
