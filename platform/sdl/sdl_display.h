// The SDL display: presents the back buffer through one streaming texture
// (sdl_presenter.h: SDL's software renderer, the texture in the window's
// pixel format), nearest-neighbour scaled to the window with the device
// screen's aspect (logical size = the screen, black bars around), turned
// for the landscape orientations. No vsync: the frame timer paces the
// frames. A window exposed or resized shows the last presented frame again,
// also while the display is suspended.
//
// Window thread only (SDL renderers belong to their thread).
#pragma once

#include <SDL.h>

#include "platform/kit/display.h"
#include "platform/sdl/sdl_presenter.h"

namespace plat {

class SdlMainWindow;

class SdlDisplay : public Display {
 public:
  // `window` (not owned) must outlive the display.
  explicit SdlDisplay(SdlMainWindow* window) : window_(window) {}
  ~SdlDisplay() override;

 protected:
  ZRESULT OnOpen() override;
  void OnClose() override;
  ZRESULT Present() override;
  void OnOrientationChanged() override;

 private:
  bool MakeTexture();
  void Draw();
  void Repaint();

  SdlMainWindow* window_;
  SdlPresenter presenter_;
  SDL_Texture* texture_ = nullptr;
  bool haveFrame_ = false;
};

}  // namespace plat
