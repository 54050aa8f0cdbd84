// A desktop message box that needs no window of ours: for a program that
// cannot start (or must say why it ends) before or after its window exists.
#pragma once

#include <string>

#include "platform/kit/drivers.h"

namespace plat {

// Shows the text in a modal box with an error icon and waits for the user;
// its lines are broken so that the box fits on the screen (sdl_x11.h).
// Nothing when the drivers would be headless (ZEPH_VIDEO=null, a script, or
// no display server); false then, or when the box cannot be shown.
bool ShowDesktopMessageBox(const DriverOptions& options, const std::string& caption, const std::string& text);

}  // namespace plat
