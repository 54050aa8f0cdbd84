// Input: the kit's key input (the hardware keys' list) and the main window,
// the event source of the window thread.
//
// The main window delivers the system's own messages (messages.h) with the
// device's parameter packing: pen messages in window (screen) coordinates,
// which the application turns into back-buffer points with
// Display::MapStylus; keys as virtual keys; characters as UTF-16 units;
// activation, the close command and the mouse wheel. The drivers feed it:
// platform/sdl from the SDL window, platform/null from a script.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/system/messages.h"
#include "platform/system/types.h"

namespace plat {

class Display;

// The kit's description of the hardware keys: eight virtual keys in the
// order up, down, left, right, start, A, B, C. The direction entries are
// turned to the display's orientation: entry kUp is the key that moves
// "up" in the back buffer's picture.
struct KeyList {
  enum Index { kUp, kDown, kLeft, kRight, kStart, kA, kB, kC, kCount };
  uint32_t code[kCount] = {};
  uint32_t operator[](int i) const { return code[i]; }
  // The index of a virtual key in the list, or -1.
  int Find(uint32_t vk) const {
    for (int i = 0; i < kCount; ++i)
      if (code[i] == vk) return i;
    return -1;
  }
};

// The key input. The application opens it while it is in the foreground and
// closes it when it suspends. Keys arrive as messages of the main window
// whether it is open or not; it only decides how the direction keys are
// turned (by the display's orientation, when it was given a display).
// Window thread only.
class KeyInput {
 public:
  // `display` (not owned, may be null = portrait) must outlive the input.
  explicit KeyInput(const Display* display = nullptr) : display_(display) {}
  virtual ~KeyInput() = default;

  ZRESULT Open() { open_ = true; return Z_OK; }
  void Close() { open_ = false; }
  bool IsOpen() const { return open_; }

  // The key list for the display's current orientation (also while
  // closed).
  KeyList GetKeyList() const;

 private:
  const Display* display_;
  bool open_ = false;
};

// The key list for an orientation mode (display.h).
KeyList KeyListForOrientation(uint32_t orientation);

// The display server going away (on X11: the connection to the X server
// lost, e.g. a logout that ends the server first). The windowing library
// cannot go on after it and gives the program no way back into its loop,
// so the driver calls DisplayLost on the thread whose call found the
// connection gone (the window thread: no other thread talks to the
// display). The program's handler takes that as its exit path: it makes
// the exit save without touching the display again and ends the process;
// it never returns. Without a handler (none installed, or it returned),
// DisplayLost says so on stderr and ends the process with status 1.
using DisplayLostHandler = void (*)();
// Installs the handler (null: none); any thread.
void SetDisplayLostHandler(DisplayLostHandler handler);
[[noreturn]] void DisplayLost();

// The main window: one per program, created and used by the window thread.
//
// Ownership: the window is owned by the driver set (drivers.h) and must
// outlive the display and key input of the same set. Create/Destroy, Show,
// Minimize, Raise, SetFullScreen, SetCoverScreen, ShowPointer, PollMessage
// and WaitMessage are called on the window thread only. PostMessage and
// PostQuit may be called from any thread.
//
// Order of messages: what was posted comes before input from the driver;
// each in the order it arrived.
//
// Create and Destroy deliver no create/destroy messages (on the device
// those are sent to the window procedure during the calls themselves, so
// the application calls its own handler).
class MainWindow {
 public:
  MainWindow() = default;
  virtual ~MainWindow() = default;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates and shows the window. With `doubleTaps` a quick second tap is
  // delivered as kMsgPenDoubleClick instead of a second kMsgPenDown (down,
  // up, double-click, up). ZE_FAIL when it cannot be made or already exists.
  virtual ZRESULT Create(const std::u16string& className, const std::u16string& title,
                         bool doubleTaps) = 0;
  // Destroys the window; queued messages are dropped except quits.
  virtual void Destroy() = 0;
  bool IsCreated() const { return created_; }
  const std::u16string& ClassName() const { return className_; }
  const std::u16string& Title() const { return title_; }
  bool DoubleTaps() const { return doubleTaps_; }

  // Shows the window normally.
  virtual void Show() = 0;
  // Minimises the window; it loses activation (a kMsgActivate inactive
  // follows when it was active).
  virtual void Minimize() = 0;
  // Takes the window out of sight while another program has the screen and
  // this one pumps no messages (Show brings it back). The focus it loses is
  // reported as usual. The default does nothing (no window to hide).
  virtual void Hide() {}
  // Restores the window and brings it to the front (the platform's "set
  // foreground window"); it gains activation (kMsgActivate active).
  virtual void Raise() = 0;
  // Full screen on or off. The SDL window goes full screen only when the
  // user asked for it (drivers.h); off always returns to a window (unless
  // it covers the screen, below). Off comes on the window's way out of
  // sight (minimised at a suspend, destroyed at the end): the SDL window
  // leaves the pointer where it is, as it does when it is destroyed or
  // minimised full screen (sdl/sdl_x11.h).
  virtual void SetFullScreen(bool on) = 0;
  // A screen saver's window: with `on` it covers the whole screen it is on,
  // whatever the user chose and SetFullScreen asked, the picture scaled with
  // black bars, and the pointer is hidden over it; off gives the window back
  // to SetFullScreen and shows the pointer. Called before Create, the window
  // is made covering the screen.
  void SetCoverScreen(bool on) {
    coverScreen_ = on;
    pointerShown_ = !on;
    ApplyLook();
  }
  // Shows or hides the pointer over the window.
  void ShowPointer(bool show) {
    pointerShown_ = show;
    ApplyLook();
  }
  bool CoversScreen() const { return coverScreen_; }
  bool PointerShown() const { return pointerShown_; }
  // Whether the window has the input focus (is the active window).
  virtual bool IsActive() const = 0;
  // Whether input may still come: a desktop window's user may always answer
  // it; a headless one that nothing drives any more (its script played to
  // the end, or none) has nobody to answer a box.
  virtual bool InputMayCome() const { return true; }

  // Takes the next message without waiting; false when there is none.
  bool PollMessage(Message& out);
  // Waits up to `ms` milliseconds for a message (or a post) without taking
  // it; true when one is waiting. 0 only looks. (The null window playing a
  // script does not sleep: each such wait is one idle frame of the script
  // and `ms` of virtual time.)
  bool WaitMessage(uint32_t ms);

  // Queues a message for the window from any thread; false when the window
  // does not exist.
  bool PostMessage(const Message& m);
  // Queues kMsgQuit with the exit code (accepted with or without a window).
  void PostQuit(int32_t exitCode);

 protected:
  // Driver hooks, window thread.
  // Moves what the driver has (events, due script input) into the queue
  // without waiting.
  virtual void PumpInput() = 0;
  // Waits up to `ms` for driver input or a Wake(), moving what arrives into
  // the queue. Called with the queue empty.
  virtual void WaitForInput(uint32_t ms) = 0;
  // Ends a WaitForInput early (called by PostMessage from any thread). The
  // default wakes WaitPosted.
  virtual void Wake();
  // Puts the screen and the pointer in line with SetCoverScreen and
  // ShowPointer (also before Create). The default has no screen.
  virtual void ApplyLook() {}

  // Helpers for drivers.
  void SetCreated(const std::u16string& className, const std::u16string& title, bool doubleTaps);
  void SetDestroyed();
  void QueueInput(const Message& m);
  // A key down or up, followed, for a key down of backspace, tab or return,
  // by its character (the system's translation step).
  void QueueKey(uint32_t vk, bool down, bool repeat);
  // One kMsgChar per UTF-16 unit.
  void QueueChars(std::u16string_view text);
  bool HasQueued();
  // Waits up to `ms` real milliseconds for a post or Wake(); true when a
  // message is queued.
  bool WaitPosted(uint32_t ms);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Message> posted_;
  std::deque<Message> input_;
  uint64_t wakes_ = 0;
  std::atomic<bool> created_{false};
  bool doubleTaps_ = false;
  bool coverScreen_ = false;
  bool pointerShown_ = true;
  std::u16string className_;
  std::u16string title_;
};

}  // namespace plat
