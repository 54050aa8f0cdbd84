// How the suite's SDL windows present a 480 x 640 RGB565 picture: the
// renderer made for such a window and the upload of a frame into its
// texture. The display driver uses it, and so does the bare window the
// benchmarks hold the game's windowed start and memory against.
//
// The renderer is SDL's software renderer, which draws into the window's
// own surface (shared memory with the X server) and costs next to nothing
// to make. An OpenGL renderer gains nothing for one streamed texture and
// costs a start-up: on a machine whose OpenGL is Mesa's software rasteriser
// (no GPU, a virtual machine, Xvfb) it loads LLVM and compiles shaders,
// 0.5 to 1 s before the first frame. SDL itself would also make a hidden
// OpenGL window to decide how to back a window surface; that test is
// turned off here (SDL_HINT_FRAMEBUFFER_ACCELERATION "0"). The user may
// still name another renderer with SDL's own SDL_RENDER_DRIVER (and
// SDL_FRAMEBUFFER_ACCELERATION) variables.
//
// The texture takes the window's own pixel format when the renderer draws
// into the window (the frame is converted from RGB565 as it is uploaded,
// each channel's top bits repeated into its low ones), so that scaling it
// to the window is a plain stretch of equal pixels rather than SDL's
// per-pixel converting blit: at 1920 x 1080 a present takes about 1.3 ms
// instead of 7 to 12.
//
// Window thread only.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace plat {

struct SdlPresenter {
  SDL_Renderer* renderer = nullptr;
  Uint32 textureFormat = SDL_PIXELFORMAT_RGB565;  // what MakePresenterTexture makes
};

// Makes the renderer for `window` (nearest scaling, no vsync) and picks
// its texture format; renderer null (SDL_GetError says why) when none can
// be made.
SdlPresenter CreateSdlPresenter(SDL_Window* window);

// A streaming texture of `w` x `h` pixels in the presenter's format.
SDL_Texture* MakePresenterTexture(const SdlPresenter& presenter, int w, int h);

// Puts an RGB565 picture (`pitch` in bytes) into the texture, converted to
// its format when that differs. False when SDL refused.
bool UploadRgb565(SDL_Texture* texture, Uint32 textureFormat, const uint16_t* pixels, int w, int h, int pitch);

}  // namespace plat
