/*
 * Runs a main window with no screen. Created and destroyed state and the message queue come from
 * MainWindow; this class adds active, minimized and full-screen flags and turns injected input
 * into queued messages. Each Inject call drops input while the window does not exist. An optional
 * script player attaches at construction; PumpInput and WaitForInput hand control to it, so
 * scripted events reach the queue when the application pumps or waits.
 */
#include "platform/null/null_window.h"

#include "platform/null/script_player.h"

namespace plat {

NullMainWindow::NullMainWindow(std::shared_ptr<ScriptPlayer> player) : player_(std::move(player)) {
  if (player_) player_->AttachWindow(this);
}

NullMainWindow::~NullMainWindow() {
  // Detaches so the player no longer calls into a window that is being destroyed.
  if (player_) player_->AttachWindow(nullptr);
}

ZRESULT NullMainWindow::Create(const std::u16string& className, const std::u16string& title,
                               bool doubleTaps) {
  // A second Create on a live window fails without consuming a pending FailNextCreate.
  if (IsCreated()) return ZE_FAIL;
  if (ZFailed(failCreate_)) {
    // The failure applies to one call only; it is cleared before returning, so the next Create can
    // succeed.
    const ZRESULT r = failCreate_;
    failCreate_ = Z_OK;
    return r;
  }
  SetCreated(className, title, doubleTaps);
  // The window becomes active without an activation message, as the header says the application
  // base expects.
  active_ = true;
  minimized_ = false;
  return Z_OK;
}

void NullMainWindow::Destroy() {
  if (!IsCreated()) return;
  SetDestroyed();
  // Destroying leaves minimized_ as it is and clears only the active and full-screen flags.
  active_ = false;
  fullScreen_ = false;
}

// With no player, this is always false.
bool NullMainWindow::InputMayCome() const { return player_ && !player_->Done(); }

void NullMainWindow::Show() { minimized_ = false; }

void NullMainWindow::Minimize() {
  if (!IsCreated()) return;
  minimized_ = true;
  // exchange makes the message depend on a real change: minimizing an inactive window sends
  // nothing, and minimizing an active one sends a single inactive activation that says the window
  // went out of sight.
  if (active_.exchange(false))
    QueueInput(Message{kMsgActivate, PackActivate(kActivateInactive, true), 0});
}

void NullMainWindow::Raise() {
  if (!IsCreated()) return;
  minimized_ = false;
  // Raise mirrors Minimize: only an inactive window receives an active activation.
  if (!active_.exchange(true))
    QueueInput(Message{kMsgActivate, PackActivate(kActivateActive), 0});
}

void NullMainWindow::InjectPen(uint32_t id, int x, int y) {
  if (!IsCreated()) return;
  if (id == kMsgPenDoubleClick && !DoubleTaps()) id = kMsgPenDown;
  // Every pen message except pen up carries the left button in wParam, as a button held down
  // would.
  const intptr_t keys = id == kMsgPenUp ? 0 : static_cast<intptr_t>(kMkLeftButton);
  QueueInput(Message{id, keys, PackPoint(x, y)});
}

void NullMainWindow::InjectHover(int x, int y) {
  if (!IsCreated()) return;
  QueueInput(Message{kMsgPenMove, 0, PackPoint(x, y)});
  // A second message gives the pointer's place as desktop input, because the null window's
  // coordinates are used directly as screen coordinates.
  InjectDesktop(kDesktopPointer, x, y);
}

void NullMainWindow::InjectDesktop(DesktopInput kind, int x, int y) {
  if (!IsCreated()) return;
  // Only the pointer kind carries a point; keys and buttons get an lParam of 0.
  QueueInput(Message{kMsgDesktopInput, static_cast<intptr_t>(kind),
                     kind == kDesktopPointer ? PackPoint(x, y) : 0});
}

void NullMainWindow::InjectKey(uint32_t vk, bool down, bool repeat) {
  if (!IsCreated()) return;
  QueueKey(vk, down, repeat);
}

void NullMainWindow::InjectChars(std::u16string_view text) {
  if (!IsCreated()) return;
  QueueChars(text);
}

void NullMainWindow::InjectWheel(int delta, int x, int y) {
  if (!IsCreated()) return;
  QueueInput(Message{kMsgWheel, PackWheel(delta, 0), PackPoint(x, y)});
}

void NullMainWindow::InjectActivate(bool active, bool minimized) {
  if (!IsCreated()) return;
  // Unlike Minimize and Raise, this always queues a message, even when the state is unchanged. The
  // minimized flag in the message is set only for an inactive activation.
  active_ = active;
  if (active) minimized_ = false;
  QueueInput(Message{kMsgActivate, PackActivate(active ? kActivateActive : kActivateInactive, !active && minimized), 0});
}

void NullMainWindow::Inject(const Message& m) {
  if (!IsCreated()) return;
  QueueInput(m);
}

void NullMainWindow::PumpInput() {
  if (player_) player_->Pump();
}

void NullMainWindow::WaitForInput(uint32_t ms) {
  // If the player used the wait to play a scripted frame, the call returns at once; otherwise it
  // blocks on posted messages for up to ms.
  if (player_ && player_->IdleFrame(ms)) return;
  WaitPosted(ms);
}

}  // namespace plat
