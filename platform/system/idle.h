// What the screen saver watches: how long the user has been idle, whether
// the session is asked not to go idle, and whether the machine has just
// woken from a suspend.
//
// Idle time comes from sources behind one interface: the desktop's own
// count (the X11 screen-saver extension, platform/x11; the compositor's idle
// notifications and the desktop's idle monitor on the session bus,
// platform/session) and the input stamp that our own programs leave in the
// runtime folder at every key, pen or wheel event; the session's
// inhibition (a film) behind an interface of its own. Tests use the fakes.
// A source may also wake its watcher when there is news (WakeFd), so that
// nothing needs to ask while the user is away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/desktop.h"

namespace plat {

// The user counts as active until the last input is this old: the screen
// saver's user-activity event stays set so long, so that whoever sees it
// clear knows the user's idle time began this long before.
constexpr int64_t kUserActiveMs = 1000;

// What a watcher waits on between its looks at a source: news the source
// can tell without being asked, so that nobody asks it over and over.
// Called on the watcher's thread only.
class WakingSource {
 public:
  virtual ~WakingSource() = default;
  // A descriptor that becomes readable when there is news; -1 (the
  // default): the source cannot say, and is asked again at an interval.
  virtual int WakeFd() { return -1; }
  // Takes what is pending on WakeFd() and what the source holds already
  // read (so that a wait does not sleep on news taken in by a look);
  // called after every wake and before every wait. True when there was
  // news: a look would find something changed.
  virtual bool TakeWakes() { return false; }
  // True when WakeFd() tells of all the news a look would find (as of the
  // last look), so that the source need not be asked at an interval.
  virtual bool CanWake() { return WakeFd() >= 0; }
};

// How long the user has been idle. A watcher asks IdleMs() when it wants to
// know; between its looks it waits for WakeFd(), whose news is input after
// the user has been idle for at least the time given to
// WakeOnInputAfterIdle; CanWake() then says that WakeFd() tells of all the
// input that IdleMs() would show after idle time.
class IdleSource : public WakingSource {
 public:
  // Milliseconds since the last user input this source saw; -1 when it
  // cannot tell.
  virtual int64_t IdleMs() = 0;
  // Sets that time (ms); called once, before the first wait.
  virtual void WakeOnInputAfterIdle(int64_t /*ms*/) {}
};

// Whether the session is asked not to go idle (a player shows a film): the
// user then counts as active, whatever the idle time. Its end is news on
// WakeFd(), so that nobody asks while it lasts.
class InhibitionSource : public WakingSource {
 public:
  virtual bool Inhibited() = 0;
};

// Sources the test sets.
class FakeIdleSource : public IdleSource {
 public:
  explicit FakeIdleSource(int64_t idleMs = -1) : idle_(idleMs) {}
  int64_t IdleMs() override { return idle_; }
  void SetIdleMs(int64_t ms) { idle_ = ms; }

 private:
  int64_t idle_;
};

// Its answer stands until the test sets another (CanWake).
class FakeInhibitionSource : public InhibitionSource {
 public:
  bool Inhibited() override { return inhibited_; }
  bool CanWake() override { return true; }
  void SetInhibited(bool inhibited) { inhibited_ = inhibited; }

 private:
  bool inhibited_ = false;
};

// The input stamp of our own programs ("<runtime folder>/input-stamp").
// It wakes its watcher through inotify on the runtime folder.
class InputStampSource : public IdleSource {
 public:
  InputStampSource() = default;
  ~InputStampSource() override;
  InputStampSource(const InputStampSource&) = delete;
  InputStampSource& operator=(const InputStampSource&) = delete;

  int64_t IdleMs() override;
  int WakeFd() override;
  bool TakeWakes() override;

 private:
  int inotify_ = -1;
  bool triedWatch_ = false;
};

// Notes user input of this program in the stamp (at most every 250 ms; any
// thread).
void StampUserInput();

// The least idle time the sources report (-1 when none can tell).
int64_t LeastIdleMs(const std::vector<IdleSource*>& sources);

// What tells the user's idle time on the session of the running services
// host, for the options program to show: the host notes the name of the
// source ("<runtime folder>/idle-source", one word), kNoIdleSource when no
// source can tell (the screen saver then never starts), and removes the
// note when it ends.
constexpr char kNoIdleSource[] = "none";
// Writes the note; an empty name removes it. False when it cannot be written.
bool NoteIdleSource(const std::string& name);
// The noted name; "" when there is no note or it is not one word of
// letters, digits and '-'.
std::string NotedIdleSource();

// The top-level window under the middle of a monitor (the main one is
// MainMonitor: the primary one; the whole screen without monitor
// information), as the desktop reports it (platform/x11).
struct CentreWindow {
  bool found = false;       // a window of some program lies at the centre
  uint32_t pid = 0;         // its process (0 when that cannot be told: a remote client's)
  int x = 0, y = 0, width = 0, height = 0;  // its rectangle on the screen
  int screenWidth = 0, screenHeight = 0;
  ScreenRect monitor;       // the monitor it lies on (MonitorOfWindow); empty: none known
  // What a window manager says of it (of the program's own window below
  // the manager's frame):
  bool managed = false;     // a window manager that marks full-screen windows manages it
  bool managerFullScreen = false;  // that manager holds it full screen, as the program asked
  bool desktopOrPanel = false;     // the desktop's icons or background, or a panel

  // The window is a program's full-screen window. A managed window is so
  // only when its manager holds it full screen: a maximised or tiled window
  // fills a monitor without a panel exactly, and the desktop's icon window
  // fills a monitor or the whole screen. A window that no manager manages
  // (one that placed itself: override-redirect, or no window manager runs)
  // is so when it covers the whole of the monitor it lies on, or the whole
  // screen. The desktop's own window or a panel never is.
  bool FullScreen() const {
    if (!found || desktopOrPanel) return false;
    if (managed) return managerFullScreen;
    const ScreenRect rect{x, y, width, height};
    return rect == ScreenRect{0, 0, screenWidth, screenHeight} || (!monitor.Empty() && rect == monitor);
  }
};

// Time the machine spent suspended since boot, in ms: CLOCK_BOOTTIME runs
// on through a suspend, CLOCK_MONOTONIC does not.
int64_t SuspendedMs();

// A descriptor that becomes readable when the machine has resumed from a
// suspend or the wall clock was set (a timer that the kernel cancels then:
// timerfd's cancel-on-set, which a resume triggers too), so that a resume
// is seen without asking the clocks at an interval. Take() reads it and
// arms it again. One thread.
class ResumeWatch {
 public:
  ResumeWatch();
  ~ResumeWatch();
  ResumeWatch(const ResumeWatch&) = delete;
  ResumeWatch& operator=(const ResumeWatch&) = delete;
  // -1 when the kernel offers no such timer.
  int fd() const { return fd_; }
  void Take();

 private:
  void Arm();
  int fd_ = -1;
};

// Tells a resume from the growth of SuspendedMs between two polls.
class ResumeDetector {
 public:
  explicit ResumeDetector(int64_t thresholdMs = 2000);
  // True when the suspended time grew by the threshold or more since the
  // last poll (or since construction).
  bool Poll() { return PollWith(SuspendedMs()); }
  bool PollWith(int64_t suspendedMs);

 private:
  int64_t threshold_;
  int64_t last_;
};

}  // namespace plat
