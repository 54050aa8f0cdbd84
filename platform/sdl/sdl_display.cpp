#include "platform/sdl/sdl_display.h"

#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_x11.h"

namespace plat {

SdlDisplay::~SdlDisplay() { Close(); }

ZRESULT SdlDisplay::OnOpen() {
  SDL_Window* w = window_ ? window_->Handle() : nullptr;
  if (!w) return ZE_FAIL;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // An OpenGL renderer may make the X window anew: watch the new one.
  BeginX11WindowChange(w);
  renderer_ = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  WatchX11Window(w);
  if (!renderer_) return ZE_FAIL;
  // Mouse points arrive in the screen's own size from here on.
  SDL_RenderSetLogicalSize(renderer_, ScreenWidth(), ScreenHeight());
  if (!MakeTexture()) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return ZE_FAIL;
  }
  window_->SetPictureSize(ScreenWidth(), ScreenHeight());
  window_->SetRepaintHandler([this] { Repaint(); });
  window_->RendererReady();
  haveFrame_ = false;
  return Z_OK;
}

void SdlDisplay::OnClose() {
  if (window_) {
    window_->SetRepaintHandler(nullptr);
    window_->SetPictureSize(0, 0);
  }
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  haveFrame_ = false;
}

bool SdlDisplay::MakeTexture() {
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                               Back().Width(), Back().Height());
  haveFrame_ = false;
  return texture_ != nullptr;
}

void SdlDisplay::OnOrientationChanged() {
  if (renderer_) MakeTexture();
}

ZRESULT SdlDisplay::Present() {
  if (!texture_) return ZE_FAIL;
  const Surface& b = Back();
  if (SDL_UpdateTexture(texture_, nullptr, b.Pixels(), b.Pitch() * 2) != 0) return ZE_FAIL;
  haveFrame_ = true;
  Draw();
  return Z_OK;
}

void SdlDisplay::Draw() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // The buffer centred on the screen, turned about its centre.
  const int bw = Back().Width(), bh = Back().Height();
  const SDL_Rect dst{(ScreenWidth() - bw) / 2, (ScreenHeight() - bh) / 2, bw, bh};
  double angle = 0;
  switch (Orientation()) {
    case kOrientClockwise: angle = 90; break;
    case kOrientUpsideDown: angle = 180; break;
    case kOrientAnticlockwise: angle = 270; break;
    default: break;
  }
  if (angle == 0)
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  else
    SDL_RenderCopyEx(renderer_, texture_, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE);
  SDL_RenderPresent(renderer_);
}

void SdlDisplay::Repaint() {
  // Also while suspended (the program inactive or paused): a window the
  // desktop still shows gets its last frame back, not what covered it.
  if (renderer_ && texture_ && haveFrame_ && IsOpen()) Draw();
}

}  // namespace plat
