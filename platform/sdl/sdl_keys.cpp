#include "platform/sdl/sdl_keys.h"

#include "platform/system/messages.h"

namespace plat {

uint32_t DeviceKeyForSdl(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: return kVkUp;
    case SDLK_DOWN: return kVkDown;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return kVkStart;
    // A, B and C sit on keys that type nothing, so typing a name into a
    // text box never presses a game key.
    case SDLK_F1: return kVkKeyA;
    case SDLK_F2: return kVkKeyB;
    case SDLK_F3: return kVkKeyC;
    case SDLK_F4: return kVkApp4;
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_TAB: return kVkTab;
    case SDLK_DELETE: return kVkDelete;
    case SDLK_INSERT: return kVkInsert;
    default: return 0;
  }
}

}  // namespace plat
