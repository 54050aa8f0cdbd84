// The PC keyboard as the device's keys (platform/README.md has the table).
#pragma once

#include <SDL.h>

#include <cstdint>

namespace plat {

// The device's virtual key for an SDL key, or 0 for keys the device does
// not have (their characters still arrive as text). Escape is not a key: the
// window turns it into the close command.
uint32_t DeviceKeyForSdl(SDL_Keycode key);

}  // namespace plat
