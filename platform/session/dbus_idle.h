// The user's idle time from the desktop's idle monitor on the session bus:
// GNOME's (org.gnome.Mutter.IdleMonitor, GetIdletime, in milliseconds) or
// the freedesktop screen saver's (org.freedesktop.ScreenSaver,
// GetSessionIdleTime, read as milliseconds: KDE answers so on X11, while
// the older GNOME screen saver and its descendants answer whole seconds,
// which is why the session asks it last; session_idle.h). Only a running
// desktop is asked: no service is started for the question.
//
// GNOME's monitor also says when input comes: a user-active watch
// (AddUserActiveWatch) fires once, with the signal WatchFired, at the next
// input, so that nothing asks it at an interval while the user is away.
//
// The bus is $DBUS_SESSION_BUS_ADDRESS, else the user's bus socket
// "$XDG_RUNTIME_DIR/bus"; nothing is launched when neither is there. Use
// one object (and the bus it shares) from one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/idle.h"

namespace plat {

// A private connection to the session bus, shared by the sources that ask
// over it. Connects on first call and, after a failure, again at most every
// kRetryMs. What the bus sends besides answers (the signals the listeners
// asked for) is read without waiting by Dispatch() and handed to them.
//
// Any program of the user may send to the bus as much as it likes: after a
// Dispatch() that read something, the connection wakes its watcher again
// only kQuietMs later, and what came meanwhile is read then in one go, so a
// flood of signals costs a few reads a second.
class SessionBus {
 public:
  static constexpr int64_t kRetryMs = 10000;
  // The longest wait for an answer.
  static constexpr int kCallWaitMs = 500;
  // The least time between two wakes by what came over the connection.
  static constexpr int64_t kQuietMs = 200;

  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // The bus address this session names ("" when none).
  static std::string Address();

  struct Call {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
  };
  enum class Outcome {
    kAnswered,
    kNobody,  // no bus named, or nobody owns the service's name
    kSilent,  // no answer within kCallWaitMs
    kFailed,  // no connection, an error, an answer of another shape
  };
  // Calls a method with no argument, or one unsigned number (`argType` 'u'
  // for 32 bits, 't' for 64), that answers one value of `answerType`: 'u',
  // 't' (unsigned numbers) or 'b' (a truth, 1 or 0).
  Outcome CallForNumber(const Call& call, char answerType, uint64_t& out, char argType = 0, uint64_t arg = 0);

  // A signal as a listener hears it: whoever sent it (another program of
  // the user may send any), so it is news to look again, never an answer.
  // Its texts hold only during the listener's call.
  struct Signal {
    std::string_view interface, member;
    std::string_view text;  // the first argument when it is a string or an object path
    uint64_t number = 0;    // the first argument when it is an unsigned number
  };
  using Listener = std::function<void(const Signal&)>;
  // Asks the bus for the signals `matchRule` describes (on every connection
  // made from now on) and hands every signal that comes to `listener`, on
  // this thread, within Dispatch() or a call (a listener neither listens
  // nor stops listening). Returns an id for Unlisten.
  int Listen(const std::string& matchRule, Listener listener);
  void Unlisten(int id);
  // Reads what has come in, without waiting (nothing while the connection
  // is quiet, after the last read), and hands it to the listeners.
  void Dispatch();
  // Readable when something came over the connection (at most every
  // kQuietMs) or a time given to WakeAt has come; the same descriptor for
  // the object's life (-1 only when the kernel gave none). Dispatch()
  // takes what made it readable.
  int Fd() const;
  // Makes Fd() readable at `steadyMs` (SteadyMs()'s clock): a source that
  // holds a question back until then is woken to ask it.
  void WakeAt(int64_t steadyMs);
  // The first beat of the bus at or after `ms` (a multiple of kQuietMs), the
  // end of a quiet or of what a source holds back: what is due at the same
  // beat is read and asked in one look.
  static int64_t Beat(int64_t ms);
  // Counts the connections made: what was set up on an earlier one (a
  // watch) is gone. 0 before the first.
  uint64_t Connection() const;
  bool Connected() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class DBusIdleSource : public IdleSource {
 public:
  enum class Monitor { kGnome, kFreedesktop };
  // After a failed call the service is asked again only this much later
  // (at once when its name changes owner).
  static constexpr int64_t kRetryMs = 5000;
  // GNOME's: the least time between two user-active watches, however soon
  // the monitor fires them.
  static constexpr int64_t kWatchEveryMs = 200;

  DBusIdleSource(std::shared_ptr<SessionBus> bus, Monitor monitor);
  ~DBusIdleSource() override;
  DBusIdleSource(const DBusIdleSource&) = delete;
  DBusIdleSource& operator=(const DBusIdleSource&) = delete;

  // -1 when the monitor does not answer. GNOME's: once the user has been
  // idle for the time given to WakeOnInputAfterIdle, a user-active watch is
  // set, and the idle time asked again after it (so that input between the
  // two questions is not lost); within kWatchEveryMs of the last watch the
  // next one is held back until the bus's next beat after that time
  // (SessionBus::Beat), when the bus wakes the watcher to look again.
  int64_t IdleMs() override;
  // GNOME's: the bus's descriptor; the freedesktop monitor cannot wake.
  int WakeFd() override;
  void WakeOnInputAfterIdle(int64_t ms) override { wakeAfter_ = ms; }
  // News: the watch fired, the monitor came or went, the connection the
  // watch was set on is gone; reported once a new watch may be set.
  bool TakeWakes() override;
  // A user-active watch is set, or one held back will be.
  bool CanWake() override;

 private:
  int64_t Ask();
  bool WatchSet() const;

  std::shared_ptr<SessionBus> bus_;
  Monitor monitor_;
  int64_t nextTry_ = INT64_MIN;
  int64_t wakeAfter_ = -1;    // no watches until set
  uint64_t watch_ = 0;        // the user-active watch, 0 when none is set
  uint64_t watchOn_ = 0;      // the connection it was set on
  int64_t nextWatch_ = INT64_MIN;  // no watch is asked for before this time
  uint64_t lastFired_ = 0;         // the last watch WatchFired named
  bool held_ = false;              // a watch is held back until kWatchEveryMs after it
  bool news_ = false;
  int listener_ = -1, ownerListener_ = -1;
};

// Whether the session is asked not to go idle (a player shows a film): GNOME's
// session manager (org.gnome.SessionManager, IsInhibited with the idle flag),
// whose inhibitors players set through it or through the freedesktop screen
// saver's Inhibit. The answer is kept until the manager says an inhibitor
// came or went (InhibitorAdded, InhibitorRemoved) or its name changes owner,
// so nothing is asked at an interval; a bus without the manager costs one
// question. The manager is asked at most every kAskEveryMs, however many
// signals come: news within that time is kept, and asked about once at the
// bus's next beat after it (the bus wakes the watcher then). Once a change is
// announced the bus is told to stop sending the manager's signals until
// the question, which covers every change before it: a peer that floods
// the bus with them costs a few a question.
class SessionInhibition : public InhibitionSource {
 public:
  // The session manager's flag for "the session must not go idle".
  static constexpr uint32_t kIdleFlag = 8;
  // The least time between two questions.
  static constexpr int64_t kAskEveryMs = 200;
  // A manager that did not answer in time is asked again at the next look
  // this much later (and the watcher looks at an interval meanwhile); until
  // then the session counts as not inhibited. One that answers an error,
  // or a bus that cannot be reached, counts as no manager until news.
  static constexpr int64_t kRetryMs = 5000;

  explicit SessionInhibition(std::shared_ptr<SessionBus> bus);
  ~SessionInhibition() override;
  SessionInhibition(const SessionInhibition&) = delete;
  SessionInhibition& operator=(const SessionInhibition&) = delete;

  // Asks when there was news since the last answer; else (and while the
  // question is held back) the last answer.
  bool Inhibited() override;
  int WakeFd() override;
  // News: a change the manager announced, its coming or going, or the
  // connection's; reported once the manager may be asked again.
  bool TakeWakes() override;
  // Its answer stands until news comes, or the bus wakes the watcher for a
  // question held back (false while one is due after a call that was not
  // answered in time).
  bool CanWake() override { return !stale_ || held_; }

 private:
  void News();
  // The signals InhibitorAdded and InhibitorRemoved, heard from now on or
  // no more.
  void ListenForChanges();
  void StopListeningForChanges();

  std::shared_ptr<SessionBus> bus_;
  bool stale_ = true;  // an answer is due
  bool inhibited_ = false;
  bool news_ = false;
  uint64_t answeredOn_ = 0;  // the connection the answer came over (0: none)
  int64_t nextTry_ = INT64_MIN;
  int64_t nextAsk_ = INT64_MIN;  // the manager is not asked before this time
  bool held_ = false;            // a question waits for kAskEveryMs after it
  int ownerListener_ = -1;
  std::vector<int> changeListeners_;  // empty while not listening for changes
  bool deaf_ = false;                 // a change came: stop listening for more
};

}  // namespace plat
