#include "platform/sdl/sdl_display.h"

#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_x11.h"

namespace plat {

SdlDisplay::~SdlDisplay() { Close(); }

ZRESULT SdlDisplay::OnOpen() {
  SDL_Window* w = window_ ? window_->Handle() : nullptr;
  if (!w) return ZE_FAIL;
  // A renderer the user names may make the X window anew (OpenGL): watch
  // the new one.
  BeginX11WindowChange(w);
  presenter_ = CreateSdlPresenter(w);
  WatchX11Window(w);
  if (!presenter_.renderer) return ZE_FAIL;
  // Mouse points arrive in the screen's own size from here on.
  SDL_RenderSetLogicalSize(presenter_.renderer, ScreenWidth(), ScreenHeight());
  if (!MakeTexture()) {
    SDL_DestroyRenderer(presenter_.renderer);
    presenter_.renderer = nullptr;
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
  if (presenter_.renderer) SDL_DestroyRenderer(presenter_.renderer);
  presenter_.renderer = nullptr;
  haveFrame_ = false;
}

bool SdlDisplay::MakeTexture() {
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = MakePresenterTexture(presenter_, Back().Width(), Back().Height());
  haveFrame_ = false;
  return texture_ != nullptr;
}

void SdlDisplay::OnOrientationChanged() {
  if (presenter_.renderer) MakeTexture();
}

ZRESULT SdlDisplay::Present() {
  if (!texture_) return ZE_FAIL;
  const Surface& b = Back();
  if (!UploadRgb565(texture_, presenter_.textureFormat, b.Pixels(), b.Width(), b.Height(), b.Pitch() * 2)) return ZE_FAIL;
  haveFrame_ = true;
  Draw();
  return Z_OK;
}

void SdlDisplay::Draw() {
  SDL_SetRenderDrawColor(presenter_.renderer, 0, 0, 0, 255);
  SDL_RenderClear(presenter_.renderer);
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
    SDL_RenderCopy(presenter_.renderer, texture_, nullptr, &dst);
  else
    SDL_RenderCopyEx(presenter_.renderer, texture_, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE);
  SDL_RenderPresent(presenter_.renderer);
}

void SdlDisplay::Repaint() {
  // Also while suspended (the program inactive or paused): a window the
  // desktop still shows gets its last frame back, not what covered it.
  if (presenter_.renderer && texture_ && haveFrame_ && IsOpen()) Draw();
}

}  // namespace plat
