// The null main window: a message queue without a screen. Input comes from
// the script player or from a test through the Inject calls (any thread);
// posts work as with every main window.
//
// It starts inactive, is active once created (without a message, as the
// application base expects), and Minimize / Raise send the activation
// messages a real window gets.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "platform/kit/input.h"

namespace plat {

class ScriptPlayer;

class NullMainWindow : public MainWindow {
 public:
  explicit NullMainWindow(std::shared_ptr<ScriptPlayer> player = nullptr);
  ~NullMainWindow() override;

  ZRESULT Create(const std::u16string& className, const std::u16string& title,
                 bool doubleTaps) override;
  void Destroy() override;
  void Show() override;
  void Minimize() override;
  void Raise() override;
  void SetFullScreen(bool on) override { fullScreen_ = on; }
  bool IsActive() const override { return active_; }
  // While its script has events left; never without a script.
  bool InputMayCome() const override;

  bool IsFullScreen() const { return fullScreen_; }
  bool IsMinimized() const { return minimized_; }
  // The next Create fails with `code` (once).
  void FailNextCreate(ZRESULT code) { failCreate_ = code; }

  // Input as the device would deliver it (window coordinates). Dropped
  // while the window does not exist.
  // A double click becomes a plain pen down when the window has no double
  // taps.
  void InjectPen(uint32_t id, int x, int y);
  // A pointer moving with no button held (a desktop mouse): the hover and,
  // as the SDL window sends it too, the pointer's place (the null window's
  // points are the screen's).
  void InjectHover(int x, int y);
  // Desktop input (messages.h): a key or a button the device has no message
  // for, or the pointer's place at (x, y).
  void InjectDesktop(DesktopInput kind, int x = 0, int y = 0);
  // A key down (with its character for backspace, tab, return) or up.
  void InjectKey(uint32_t vk, bool down, bool repeat = false);
  void InjectChars(std::u16string_view text);
  void InjectWheel(int delta, int x, int y);
  // Activation as the system reports it; the window's state follows.
  // minimized: an inactive activation that says the window went out of
  // sight (minimised or hidden), not a mere loss of the focus.
  void InjectActivate(bool active, bool minimized = false);
  void Inject(const Message& m);

 protected:
  void PumpInput() override;
  void WaitForInput(uint32_t ms) override;

 private:
  std::shared_ptr<ScriptPlayer> player_;
  std::atomic<bool> active_{false};
  std::atomic<bool> fullScreen_{false};
  std::atomic<bool> minimized_{false};
  ZRESULT failCreate_ = Z_OK;
};

}  // namespace plat
