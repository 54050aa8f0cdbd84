#include "platform/sdl/sdl_presenter.h"

#include "platform/kit/surface.h"

namespace plat {

SdlPresenter CreateSdlPresenter(SDL_Window* window) {
  SdlPresenter p;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // No OpenGL window to test how a window surface is best backed (the
  // environment's SDL_FRAMEBUFFER_ACCELERATION still decides when set).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  // SDL picks the renderer the user named; otherwise the software one.
  p.renderer = SDL_CreateRenderer(window, -1, named && *named ? 0 : SDL_RENDERER_SOFTWARE);
  if (!p.renderer) return p;
  SDL_RendererInfo info;
  const Uint32 windowFormat = SDL_GetWindowPixelFormat(window);
  if (SDL_GetRendererInfo(p.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
      windowFormat != SDL_PIXELFORMAT_UNKNOWN && !SDL_ISPIXELFORMAT_INDEXED(windowFormat))
    p.textureFormat = windowFormat;
  return p;
}

SDL_Texture* MakePresenterTexture(const SdlPresenter& presenter, int w, int h) {
  return SDL_CreateTexture(presenter.renderer, presenter.textureFormat, SDL_TEXTUREACCESS_STREAMING, w, h);
}

bool UploadRgb565(SDL_Texture* texture, Uint32 textureFormat, const uint16_t* pixels, int w, int h, int pitch) {
  if (textureFormat == SDL_PIXELFORMAT_RGB565) return SDL_UpdateTexture(texture, nullptr, pixels, pitch) == 0;
  void* target = nullptr;
  int targetPitch = 0;
  if (SDL_LockTexture(texture, nullptr, &target, &targetPitch) != 0) return false;
  bool converted = true;
  const bool rgb = textureFormat == SDL_PIXELFORMAT_RGB888 || textureFormat == SDL_PIXELFORMAT_ARGB8888;
  const bool bgr = textureFormat == SDL_PIXELFORMAT_BGR888 || textureFormat == SDL_PIXELFORMAT_ABGR8888;
  if (rgb || bgr) {
    // Each channel's top bits repeated into its low ones, as the kit reads
    // colours back (From565): white stays white (SDL's own conversion
    // makes full green 0xFE).
    for (int y = 0; y < h; ++y) {
      const uint16_t* from = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels) + y * pitch);
      uint32_t* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + y * targetPitch);
      for (int x = 0; x < w; ++x) {
        const uint32_t c = From565(from[x]);
        to[x] = 0xFF000000u | (rgb ? c : ((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16));
      }
    }
  } else {
    converted =
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB565, pixels, pitch, textureFormat, target, targetPitch) == 0;
  }
  SDL_UnlockTexture(texture);
  return converted;
}

}  // namespace plat
