// The SDL main window: one resizable window that shows the device's screen
// scaled, and turns mouse, keyboard and window events into the device's
// messages (platform/README.md, "Keys and the stylus").
//
// Pen points are window points in the device screen's own size: with a
// display open, SDL maps mouse points through the renderer's logical size;
// a press outside the shown picture (on the black bars) is ignored, and
// moves and the release of a pen that went down inside are clamped to the
// picture. Moves are only reported while the pen is down, as on a touch
// screen. What the device has no message for (other keys and buttons, a
// press on the bars, the pointer's place on the screen) comes as desktop
// input (kMsgDesktopInput, messages.h).
//
// Threads: everything on the thread that created the window, except
// PostMessage/PostQuit (any thread: they push an SDL event to wake a wait).
#pragma once

#include <SDL.h>

#include <functional>

#include "platform/kit/input.h"

namespace plat {

class SdlMainWindow : public MainWindow {
 public:
  // Starts SDL's video (with the screen saver left allowed); false with
  // `error` when there is no video. Each success is paired with the quit
  // in the destructor of the window that takes it over (`ownsVideo`).
  static bool InitVideo(std::string& error);

  SdlMainWindow(bool userFullScreen, bool ownsVideo);
  ~SdlMainWindow() override;

  ZRESULT Create(const std::u16string& className, const std::u16string& title,
                 bool doubleTaps) override;
  void Destroy() override;
  void Show() override;
  void Minimize() override;
  void Hide() override;
  void Raise() override;
  void SetFullScreen(bool on) override;
  bool IsActive() const override { return active_; }

  SDL_Window* Handle() const { return window_; }
  // The size of the picture pen points are limited to (the display's
  // screen size); 0 x 0 = the window's size.
  void SetPictureSize(int w, int h);
  // Called when the window needs its picture again (exposed, resized).
  void SetRepaintHandler(std::function<void()> f) { repaint_ = std::move(f); }
  // The display's renderer is made. The window is created hidden and
  // shown (when Show() asked for it) only from here on: making an OpenGL
  // renderer may replace the X window, and a window mapped before that
  // would vanish for a moment and come back a second later.
  void RendererReady();

  // Turns one SDL event into messages (public for tests).
  void Translate(const SDL_Event& e);

 protected:
  void PumpInput() override;
  void WaitForInput(uint32_t ms) override;
  void Wake() override;
  void ApplyLook() override;

 private:
  // Translates an event taken from SDL's queue, stamping the user's input
  // (system/idle.h) on the way.
  void Take(const SDL_Event& e);
  bool InPicture(int x, int y) const;
  void ClampToPicture(int& x, int& y) const;
  void PictureSize(int& w, int& h) const;
  uint32_t KeyState() const;
  void CheckWindowGone();
  bool FullScreenWanted() const { return CoversScreen() || (fullScreenAsked_ && userFullScreen_); }
  // The pointer's place on the screen, as desktop input.
  void QueuePointer();
  void QueueDesktop(DesktopInput kind) { QueueInput(Message{kMsgDesktopInput, static_cast<intptr_t>(kind), 0}); }

  SDL_Window* window_ = nullptr;
  bool userFullScreen_;
  bool fullScreenAsked_ = false;
  bool ownsVideo_;
  bool active_ = false;
  bool penDown_ = false;
  bool showWanted_ = false;     // Show() was called
  bool rendererReady_ = false;  // RendererReady() was called
  int penX_ = 0, penY_ = 0;
  int pictureW_ = 0, pictureH_ = 0;
  uint32_t wakeEvent_ = 0;
  bool goneReported_ = false;
  std::function<void()> repaint_;
};

}  // namespace plat
