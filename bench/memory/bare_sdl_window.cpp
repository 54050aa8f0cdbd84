// A bare SDL window set up as the SDL display driver sets up the game's:
// a resizable 480 x 640 window, an accelerated renderer (software when there
// is none), a streaming RGB565 texture presented 30 times a second. Its
// resident memory is what SDL and the X libraries cost before the game has
// any of its own; see bench/README.md for the comparison. Not shipped and
// not a benchmark: it runs for the given seconds (5 by default) and exits.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_Log("bare_sdl_window: SDL_Init: %s", SDL_GetError());
    return 1;
  }
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        480, 640, SDL_WINDOW_RESIZABLE);
  if (!window) {
    SDL_Log("bare_sdl_window: SDL_CreateWindow: %s", SDL_GetError());
    return 1;
  }
  SDL_StartTextInput();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    SDL_Log("bare_sdl_window: SDL_CreateRenderer: %s", SDL_GetError());
    return 1;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) == 0) SDL_Log("bare_sdl_window: renderer %s", info.name);
  SDL_RenderSetLogicalSize(renderer, 480, 640);
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, 480, 640);
  std::vector<uint16_t> frame(480 * 640);
  const Uint32 end = SDL_GetTicks() + Uint32(seconds) * 1000;
  for (uint16_t n = 0; SDL_GetTicks() < end; ++n) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) return 0;
    }
    for (auto& p : frame) p = n;
    SDL_UpdateTexture(texture, nullptr, frame.data(), 480 * 2);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    SDL_Delay(33);
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
