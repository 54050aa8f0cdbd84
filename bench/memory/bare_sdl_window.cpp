// A bare SDL window set up as the SDL drivers set up the game's: SDL's video
// started with the suite's hints, a resizable 480 x 640 window (with
// --cover, covering the screen as the screen saver's does), made hidden,
// the renderer and texture the display presents through
// (platform/sdl/sdl_presenter.h), then shown. It prints "bare: mapped" once
// SDL_ShowWindow has returned (on X11 SDL waits there for the X server's
// MapNotify) and "bare: first frame" once its first frame is presented, then
// presents 30 frames a second for the given seconds (5 by default; 0 ends
// at once).
//
// Not shipped and not a benchmark (no bench_ prefix): the floor the
// benchmarks hold the game against, its windowed start
// (bench_window_startup) and its memory (bench/README.md).
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/sdl_init.h"
#include "platform/sdl/sdl_presenter.h"

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "bare_sdl_window: %s: %s\n", what, SDL_GetError());
  return 1;
}

void Say(const char* line) {
  std::printf("bare: %s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 5;
  bool cover = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cover") == 0)
      cover = true;
    else
      seconds = std::atoi(argv[i]);
  }
  if (plat::InitSdlSubSystem(SDL_INIT_VIDEO) != 0) return Fail("SDL_Init");
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | (cover ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_Window* window =
      SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 480, 640, flags);
  if (!window) return Fail("SDL_CreateWindow");
  SDL_SetWindowMinimumSize(window, 120, 160);
  SDL_StartTextInput();
  if (cover) SDL_ShowCursor(SDL_DISABLE);
  const plat::SdlPresenter presenter = plat::CreateSdlPresenter(window);
  if (!presenter.renderer) return Fail("SDL_CreateRenderer");
  SDL_RenderSetLogicalSize(presenter.renderer, 480, 640);
  SDL_Texture* texture = plat::MakePresenterTexture(presenter, 480, 640);
  if (!texture) return Fail("SDL_CreateTexture");
  SDL_ShowWindow(window);
  Say("mapped");

  std::vector<uint16_t> frame(480 * 640);
  const Uint32 end = SDL_GetTicks() + Uint32(seconds) * 1000;
  for (uint16_t n = 0;; ++n) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) return 0;
    }
    for (auto& p : frame) p = n;
    if (!plat::UploadRgb565(texture, presenter.textureFormat, frame.data(), 480, 640, 480 * 2))
      return Fail("texture upload");
    SDL_SetRenderDrawColor(presenter.renderer, 0, 0, 0, 255);
    SDL_RenderClear(presenter.renderer);
    SDL_RenderCopy(presenter.renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(presenter.renderer);
    if (n == 0) {
      SDL_RendererInfo info;
      if (SDL_GetRendererInfo(presenter.renderer, &info) == 0) SDL_Log("bare_sdl_window: renderer %s", info.name);
      Say("first frame");
    }
    if (SDL_TICKS_PASSED(SDL_GetTicks(), end)) break;
    SDL_Delay(33);
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(presenter.renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
