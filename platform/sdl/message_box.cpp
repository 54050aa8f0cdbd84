#include "platform/sdl/message_box.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

#include "platform/sdl/sdl_x11.h"
#include "platform/system/text.h"

namespace plat {

namespace {

// Where no X server can measure the box's lines (SDL asks the desktop's
// own dialog program on Wayland): a line's characters at the most.
constexpr int kLineCharacters = 72;

int Characters(std::string_view utf8) {
  int count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

bool ShowDesktopMessageBox(const DriverOptions& options, const std::string& caption, const std::string& text) {
  if (options.video == "null" || !options.script.empty()) return false;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if (!(x && *x) && !(w && *w)) return false;
  // SDL's box sets each line as it stands, however wide: a long one would
  // run off the screen.
  std::string shown = text;
  if (!FitTextToX11MessageBox(shown)) shown = WrapText(text, kLineCharacters, Characters);
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), shown.c_str(), nullptr) == 0;
}

}  // namespace plat
