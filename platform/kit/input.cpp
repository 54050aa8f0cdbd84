/*
 * Holds MainWindow's message queues, the handler for a lost display, and the orientation-aware key
 * mapping. Messages sit in two deques under mutex_, with posted_ always served before input_. The
 * wakes_ counter and cv_ let WaitPosted end early on any post or Wake. PumpInput and WaitForInput
 * are only called with the lock released.
 */
#include "platform/kit/input.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/kit/display.h"

namespace plat {

namespace {

// Atomic so that setting and calling the handler may happen on different threads.
std::atomic<DisplayLostHandler> g_displayLost{nullptr};

}  // namespace

void SetDisplayLostHandler(DisplayLostHandler handler) { g_displayLost.store(handler); }

// The handler runs first, then the message is printed and all stdio streams are flushed. This
// order matters because _exit skips atexit handlers and static destructors and never returns.
void DisplayLost() {
  if (DisplayLostHandler handler = g_displayLost.load()) handler();
  std::fprintf(stderr, "%s: the display went away\n", program_invocation_short_name);
  std::fflush(nullptr);
  ::_exit(1);
}

// Only the four arrows are remapped for the orientation; Start, A, B and C stay fixed, and unknown
// orientations keep the portrait mapping.
KeyList KeyListForOrientation(uint32_t orientation) {
  KeyList l;
  uint32_t up = kVkUp, down = kVkDown, left = kVkLeft, right = kVkRight;
  switch (orientation) {
    case kOrientClockwise:  // the buffer's top is at the screen's right
      up = kVkRight, down = kVkLeft, left = kVkUp, right = kVkDown;
      break;
    case kOrientUpsideDown:
      up = kVkDown, down = kVkUp, left = kVkRight, right = kVkLeft;
      break;
    case kOrientAnticlockwise:  // the buffer's top is at the screen's left
      up = kVkLeft, down = kVkRight, left = kVkDown, right = kVkUp;
      break;
    default:
      break;
  }
  l.code[KeyList::kUp] = up;
  l.code[KeyList::kDown] = down;
  l.code[KeyList::kLeft] = left;
  l.code[KeyList::kRight] = right;
  l.code[KeyList::kStart] = kVkStart;
  l.code[KeyList::kA] = kVkKeyA;
  l.code[KeyList::kB] = kVkKeyB;
  l.code[KeyList::kC] = kVkKeyC;
  return l;
}

KeyList KeyInput::GetKeyList() const {
  // Without a display the portrait mapping is used.
  return KeyListForOrientation(display_ ? display_->Orientation() : kOrientPortrait);
}

// ---------------------------------------------------------------------------

bool MainWindow::PollMessage(Message& out) {
  {
    // The queues are checked once under the lock, then PumpInput runs with mutex_ released, then
    // they are checked again.
    std::lock_guard<std::mutex> lock(mutex_);
    if (posted_.empty() && input_.empty()) {
      // Fall through to the driver below, outside the lock.
    } else {
      std::deque<Message>& q = posted_.empty() ? input_ : posted_;
      out = q.front();
      q.pop_front();
      return true;
    }
  }
  PumpInput();
  std::lock_guard<std::mutex> lock(mutex_);
  std::deque<Message>& q = posted_.empty() ? input_ : posted_;
  if (q.empty()) return false;
  out = q.front();
  q.pop_front();
  return true;
}

bool MainWindow::WaitMessage(uint32_t ms) {
  if (HasQueued()) return true;
  PumpInput();
  if (HasQueued()) return true;
  // With ms of 0 this is a poll: it returns after one pump without waiting.
  if (ms == 0) return false;
  WaitForInput(ms);
  return HasQueued();
}

bool MainWindow::PostMessage(const Message& m) {
  // Posting is refused before SetCreated and after SetDestroyed; PostQuit has no such check.
  if (!created_) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(m);
    // Counting wakes lets a WaitPosted that began earlier see a change even if the message was
    // taken before it looked.
    ++wakes_;
  }
  cv_.notify_all();
  Wake();
  return true;
}

void MainWindow::PostQuit(int32_t exitCode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(Message{kMsgQuit, static_cast<intptr_t>(exitCode), 0});
    ++wakes_;
  }
  cv_.notify_all();
  Wake();
}

// A Wake with nothing queued makes WaitPosted return early with false.
void MainWindow::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakes_;
  }
  cv_.notify_all();
}

void MainWindow::SetCreated(const std::u16string& className, const std::u16string& title,
                            bool doubleTaps) {
  std::lock_guard<std::mutex> lock(mutex_);
  className_ = className;
  title_ = title;
  doubleTaps_ = doubleTaps;
  created_ = true;
}

void MainWindow::SetDestroyed() {
  std::lock_guard<std::mutex> lock(mutex_);
  created_ = false;
  input_.clear();
  std::deque<Message> quits;
  // Only quit messages survive destruction, so a quit posted beforehand still reaches PollMessage.
  for (const Message& m : posted_)
    if (m.id == kMsgQuit) quits.push_back(m);
  posted_.swap(quits);
}

void MainWindow::QueueInput(const Message& m) {
  std::lock_guard<std::mutex> lock(mutex_);
  input_.push_back(m);
}

void MainWindow::QueueKey(uint32_t vk, bool down, bool repeat) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (down) {
    // The character message, when KeyMakesChar allows one, is queued right after its key-down;
    // key-up queues only the up message.
    input_.push_back(Message{kMsgKeyDown, static_cast<intptr_t>(vk), PackKeyDown(repeat)});
    // The key's character carries the key's repeat bit, as the key does.
    if (KeyMakesChar(vk)) input_.push_back(Message{kMsgChar, static_cast<intptr_t>(vk), PackKeyDown(repeat)});
  } else {
    input_.push_back(Message{kMsgKeyUp, static_cast<intptr_t>(vk), PackKeyUp()});
  }
}

void MainWindow::QueueChars(std::u16string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (char16_t c : text) input_.push_back(Message{kMsgChar, static_cast<intptr_t>(c), 1});
}

bool MainWindow::HasQueued() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !posted_.empty() || !input_.empty();
}

bool MainWindow::WaitPosted(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // wakes_ is snapshotted under the lock, and the predicate also covers spurious wakeups and
  // messages that were already queued. The result reports only whether something is queued, so a
  // timeout or a bare Wake gives false.
  const uint64_t seen = wakes_;
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    return wakes_ != seen || !posted_.empty() || !input_.empty();
  });
  return !posted_.empty() || !input_.empty();
}

}  // namespace plat
