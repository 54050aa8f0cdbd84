#include "platform/sdl/message_box.h"

#include <SDL.h>

#include <cstdlib>

namespace plat {

bool ShowDesktopMessageBox(const DriverOptions& options, const std::string& caption, const std::string& text) {
  if (options.video == "null" || !options.script.empty()) return false;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if (!(x && *x) && !(w && *w)) return false;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace plat
