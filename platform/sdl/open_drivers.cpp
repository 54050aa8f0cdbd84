#include <cctype>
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

DriverSet Failed(const char* name, ZRESULT result, std::string error) {
  DriverSet d;
  d.name = name;
  d.result = result;
  d.error = std::move(error);
  return d;
}

// A program nobody can see must not run on unnoticed: without a display it
// says so and how to run headless.
constexpr char kHowToRunHeadless[] = "; to run without a window, set ZEPH_VIDEO=null";

}  // namespace

DriverSet OpenDrivers(const DriverOptions& options) {
  std::string video = options.video;
  for (char& c : video) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!video.empty() && video != "sdl" && video != "null")
    return Failed("", Z_E_INVALIDARG, "unknown video driver '" + options.video + "' (use sdl or null)");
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
  if (video.empty() && !HaveDisplayServer())
    return Failed("sdl", ZE_FAIL,
                  std::string("no display: neither DISPLAY nor WAYLAND_DISPLAY is set") + kHowToRunHeadless);

  std::string error;
  if (!SdlMainWindow::InitVideo(error)) {
    if (video == "sdl") return Failed("sdl", ZE_FAIL, "SDL video cannot start: " + error);
    return Failed("sdl", ZE_FAIL, "the display cannot be opened (" + error + ")" + kHowToRunHeadless);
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
