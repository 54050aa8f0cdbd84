#include "platform/sdl/sdl_window.h"

#include <algorithm>

#include "platform/sdl/sdl_init.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_x11.h"
#include "platform/kit/display.h"
#include "platform/system/idle.h"
#include "platform/system/text.h"

namespace plat {

bool SdlMainWindow::InitVideo(std::string& error) {
  if (InitSdlSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  HandleX11WindowErrors();
  return true;
}

SdlMainWindow::SdlMainWindow(bool userFullScreen, bool ownsVideo)
    : userFullScreen_(userFullScreen), ownsVideo_(ownsVideo) {}

SdlMainWindow::~SdlMainWindow() {
  Destroy();
  if (!ownsVideo_) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last SDL user shuts SDL down whole (its helpers, D-Bus among them,
  // only go with SDL_Quit).
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

ZRESULT SdlMainWindow::Create(const std::u16string& className, const std::u16string& title,
                              bool doubleTaps) {
  if (window_) return ZE_FAIL;
  // The device's screen, made smaller when the desktop cannot show it
  // whole (the picture keeps its aspect; the window can be resized).
  int w = kScreenWidth, h = kScreenHeight;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 100 && usable.w > 100) {
    const int room = usable.h - 48;  // leave space for the title bar
    if (room < h) {
      w = std::max(kScreenWidth / 2, w * room / h);
      h = std::max(kScreenHeight / 2, room);
    }
  }
  // A window that covers the screen is made so (no window flashes up first);
  // it covers the monitor it is centred on. The screen saver's is centred
  // on the main monitor: SDL's first display need not be that one, nor
  // only one monitor (one output may show several RandR monitors).
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  ScreenRect main;
  if (CoversScreen() && X11MainMonitor(main)) {
    x = main.x + (main.width - w) / 2;
    y = main.y + (main.height - h) / 2;
  }
  const Uint32 flags =
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | (FullScreenWanted() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window_ = SDL_CreateWindow(Utf16ToUtf8(title).c_str(), x, y, w, h, flags);
  if (!window_) return ZE_FAIL;
  showWanted_ = rendererReady_ = false;
  ApplyLook();
  SDL_SetWindowMinimumSize(window_, kScreenWidth / 4, kScreenHeight / 4);
  WatchX11Window(window_);
  goneReported_ = false;
  if (!wakeEvent_) {
    const Uint32 ev = SDL_RegisterEvents(1);
    wakeEvent_ = ev == static_cast<Uint32>(-1) ? 0 : ev;
  }
  SDL_StartTextInput();
  active_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
  penDown_ = false;
  SetCreated(className, title, doubleTaps);
  // Where the pointer stands as the window comes: moves are measured from it.
  QueuePointer();
  return Z_OK;
}

void SdlMainWindow::Destroy() {
  if (!window_) return;
  SetDestroyed();
  SDL_StopTextInput();
  DestroyX11Window(window_);
  window_ = nullptr;
  active_ = false;
  penDown_ = false;
}

void SdlMainWindow::Show() {
  showWanted_ = true;
  if (window_ && rendererReady_) SDL_ShowWindow(window_);
}

void SdlMainWindow::RendererReady() {
  rendererReady_ = true;
  if (window_ && showWanted_) SDL_ShowWindow(window_);
}

void SdlMainWindow::Minimize() {
  if (window_) SDL_MinimizeWindow(window_);
}

void SdlMainWindow::Hide() {
  if (window_) SDL_HideWindow(window_);
}

void SdlMainWindow::Raise() {
  if (!window_) return;
  SDL_RestoreWindow(window_);
  SDL_RaiseWindow(window_);
}

void SdlMainWindow::SetFullScreen(bool on) {
  fullScreenAsked_ = on;
  if (!window_) return;
  // Off only on the window's way out of sight (a suspend minimises it
  // next, the end destroys it): the pointer stays where the user left it.
  if (!FullScreenWanted()) LeaveWithoutMovingThePointer(window_);
  SDL_SetWindowFullscreen(window_, FullScreenWanted() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlMainWindow::ApplyLook() {
  SDL_ShowCursor(PointerShown() ? SDL_ENABLE : SDL_DISABLE);
  if (window_) SDL_SetWindowFullscreen(window_, FullScreenWanted() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlMainWindow::QueuePointer() {
  // The screen's pixels, not the picture's: a window that moves or changes
  // size under a still pointer does not move it.
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  QueueInput(Message{kMsgDesktopInput, static_cast<intptr_t>(kDesktopPointer), PackPoint(x, y)});
}

void SdlMainWindow::SetPictureSize(int w, int h) {
  pictureW_ = w;
  pictureH_ = h;
}

void SdlMainWindow::PictureSize(int& w, int& h) const {
  w = pictureW_;
  h = pictureH_;
  if ((w <= 0 || h <= 0) && window_) SDL_GetWindowSize(window_, &w, &h);
}

bool SdlMainWindow::InPicture(int x, int y) const {
  int w, h;
  PictureSize(w, h);
  return x >= 0 && y >= 0 && x < w && y < h;
}

void SdlMainWindow::ClampToPicture(int& x, int& y) const {
  int w, h;
  PictureSize(w, h);
  x = std::clamp(x, 0, std::max(0, w - 1));
  y = std::clamp(y, 0, std::max(0, h - 1));
}

uint32_t SdlMainWindow::KeyState() const {
  const SDL_Keymod mod = SDL_GetModState();
  uint32_t k = penDown_ ? kMkLeftButton : 0;
  if (mod & KMOD_SHIFT) k |= kMkShift;
  if (mod & KMOD_CTRL) k |= kMkControl;
  return k;
}

void SdlMainWindow::Translate(const SDL_Event& e) {
  if (!window_) return;
  const Uint32 myId = SDL_GetWindowID(window_);
  const Message close{kMsgSysCommand, static_cast<intptr_t>(kSysCommandClose), 0};
  switch (e.type) {
    case SDL_QUIT:
      QueueInput(close);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != myId) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          QueueInput(close);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          active_ = true;
          QueueInput(Message{kMsgActivate, PackActivate(kActivateActive), 0});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          active_ = false;
          const bool minimized = (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
          if (penDown_) {
            // The pen cannot stay down in a window that lost the input.
            penDown_ = false;
            QueueInput(Message{kMsgPenUp, 0, PackPoint(penX_, penY_)});
          }
          QueueInput(Message{kMsgActivate, PackActivate(kActivateInactive, minimized), 0});
          break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          // Out of sight while it had the focus: another program has the
          // foreground. (A window not yet shown reports itself hidden too.)
          if (!active_) break;
          active_ = false;
          QueueInput(Message{kMsgActivate, PackActivate(kActivateInactive, true), 0});
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (repaint_) repaint_();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.windowID != myId) break;
      const bool down = e.type == SDL_KEYDOWN;
      if (e.key.keysym.sym == SDLK_ESCAPE) {
        // The application decides: it closes the topmost dialog, or acts
        // as the close command when none is open.
        QueueKey(kVkEscape, down, down && e.key.repeat != 0);
        break;
      }
      const uint32_t vk = DeviceKeyForSdl(e.key.keysym.sym);
      if (vk)
        QueueKey(vk, down, down && e.key.repeat != 0);
      else if (down && e.key.repeat == 0)
        QueueDesktop(kDesktopKey);
      break;
    }
    case SDL_TEXTINPUT:
      if (e.text.windowID != myId) break;
      QueueChars(Utf8ToUtf16(e.text.text));
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.windowID != myId) break;
      if (e.button.button != SDL_BUTTON_LEFT || !InPicture(e.button.x, e.button.y)) {
        QueueDesktop(kDesktopButton);
        break;
      }
      penDown_ = true;
      penX_ = e.button.x;
      penY_ = e.button.y;
      // With double taps the second press of a double click is the
      // double-click message (down, up, double click, up).
      QueueInput(Message{DoubleTaps() && e.button.clicks >= 2 && e.button.clicks % 2 == 0
                             ? kMsgPenDoubleClick
                             : kMsgPenDown,
                         static_cast<intptr_t>(kMkLeftButton), PackPoint(penX_, penY_)});
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.windowID != myId || e.button.button != SDL_BUTTON_LEFT || !penDown_) break;
      penDown_ = false;
      penX_ = e.button.x;
      penY_ = e.button.y;
      ClampToPicture(penX_, penY_);
      QueueInput(Message{kMsgPenUp, 0, PackPoint(penX_, penY_)});
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.windowID != myId) break;
      if (e.motion.which != SDL_TOUCH_MOUSEID) QueuePointer();
      if (!penDown_) {
        // A mouse moving with no button held: a hover (wParam 0) that the
        // programs may follow. A touch screen's pointer never hovers.
        if (e.motion.which == SDL_TOUCH_MOUSEID || !InPicture(e.motion.x, e.motion.y)) break;
        penX_ = e.motion.x;
        penY_ = e.motion.y;
        QueueInput(Message{kMsgPenMove, 0, PackPoint(penX_, penY_)});
        break;
      }
      penX_ = e.motion.x;
      penY_ = e.motion.y;
      ClampToPicture(penX_, penY_);
      QueueInput(Message{kMsgPenMove, static_cast<intptr_t>(kMkLeftButton), PackPoint(penX_, penY_)});
      break;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.windowID != myId) break;
      int notches = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) break;
      const int delta = std::clamp(notches * kWheelDelta, -32768, 32767);
      QueueInput(Message{kMsgWheel, PackWheel(delta, KeyState()), PackPoint(penX_, penY_)});
      break;
    }
    default:
      break;
  }
}

void SdlMainWindow::CheckWindowGone() {
  // Destroyed by someone else (sdl_x11.h): closed, as by its close button.
  if (!window_ || goneReported_ || !X11WindowGone(window_)) return;
  goneReported_ = true;
  QueueInput(Message{kMsgSysCommand, static_cast<intptr_t>(kSysCommandClose), 0});
}

void SdlMainWindow::Take(const SDL_Event& e) {
  // The screen saver counts our own programs' input too (on a display
  // that does not tell it the idle time itself), however it was taken:
  // between waits or as the event that ended one. Not pointer motion: a
  // window appearing under a resting pointer reports motion too.
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
      StampUserInput();
      break;
    default:
      break;
  }
  Translate(e);
}

void SdlMainWindow::PumpInput() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Take(e);
  CheckWindowGone();
}

void SdlMainWindow::WaitForInput(uint32_t ms) {
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(std::min<uint32_t>(ms, 0x7FFFFFFF)))) {
    Take(e);
    PumpInput();
  }
  CheckWindowGone();
}

void SdlMainWindow::Wake() {
  MainWindow::Wake();
  if (!wakeEvent_) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = wakeEvent_;
  SDL_PushEvent(&e);
}

}  // namespace plat
