// Starting a part of SDL the way every program of the suite needs it.
#pragma once

#include <SDL.h>

namespace plat {

// SDL_InitSubSystem with the suite's hints set first:
// - the desktop's screen saver stays allowed while a game runs, or the
//   suite's own idle watcher would never see the user leave;
// - SDL installs no SIGINT/SIGTERM handlers: the programs handle those
//   themselves (QuitSignalScope, system/process.h), and outside their run
//   a signal ends the process as usual instead of becoming an SDL_QUIT
//   event that nobody reads.
// Returns SDL_InitSubSystem's result (0 on success).
inline int InitSdlSubSystem(Uint32 flags) {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(flags);
}

}  // namespace plat
