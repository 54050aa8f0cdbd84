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
#include <vector>

#include "platform/system/idle.h"

namespace plat {

// A private connection to the session bus, shared by the sources that ask
// over it. Connects on first call and, after a failure, again at most every
// kRetryMs. What the bus sends besides answers (the signals the listeners
// asked for) is read without waiting by Dispatch() and handed to them.
class SessionBus {
 public:
  static constexpr int64_t kRetryMs = 10000;
  // The longest wait for an answer.
  static constexpr int kCallWaitMs = 500;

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
  struct Signal {
    std::string interface, member;
    std::string text;     // the first argument when it is a string or an object path
    uint64_t number = 0;  // the first argument when it is an unsigned number
  };
  using Listener = std::function<void(const Signal&)>;
  // Asks the bus for the signals `matchRule` describes (on every connection
  // made from now on) and hands every signal that comes to `listener`, on
  // this thread, within Dispatch() or a call. Returns an id for Unlisten.
  int Listen(const std::string& matchRule, Listener listener);
  void Unlisten(int id);
  // Reads what has come in, without waiting, and hands it to the listeners.
  void Dispatch();
  // The connection's descriptor, readable when something came; -1 without
  // a connection.
  int Fd() const;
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

  DBusIdleSource(std::shared_ptr<SessionBus> bus, Monitor monitor);
  ~DBusIdleSource() override;
  DBusIdleSource(const DBusIdleSource&) = delete;
  DBusIdleSource& operator=(const DBusIdleSource&) = delete;

  // -1 when the monitor does not answer. GNOME's: once the user has been
  // idle for the time given to WakeOnInputAfterIdle, a user-active watch is
  // set, and the idle time asked again after it (so that input between the
  // two questions is not lost).
  int64_t IdleMs() override;
  // GNOME's: the bus's descriptor; the freedesktop monitor cannot wake.
  int WakeFd() override;
  void WakeOnInputAfterIdle(int64_t ms) override { wakeAfter_ = ms; }
  // News: the watch fired, the monitor came or went, or the connection the
  // watch was set on is gone.
  bool TakeWakes() override;
  // A user-active watch is set.
  bool CanWake() override;

 private:
  int64_t Ask();

  std::shared_ptr<SessionBus> bus_;
  Monitor monitor_;
  int64_t nextTry_ = INT64_MIN;
  int64_t wakeAfter_ = -1;    // no watches until set
  uint64_t watch_ = 0;        // the user-active watch, 0 when none is set
  uint64_t watchOn_ = 0;      // the connection it was set on
  bool news_ = false;
  int listener_ = -1, ownerListener_ = -1;
};

// Whether the session is asked not to go idle (a player shows a film): GNOME's
// session manager (org.gnome.SessionManager, IsInhibited with the idle flag),
// whose inhibitors players set through it or through the freedesktop screen
// saver's Inhibit. The answer is kept until the manager says an inhibitor
// came or went (InhibitorAdded, InhibitorRemoved) or its name changes owner,
// so nothing is asked at an interval; a bus without the manager costs one
// question. It tells no idle time (IdleMs is -1).
class SessionInhibition : public IdleSource {
 public:
  // The session manager's flag for "the session must not go idle".
  static constexpr uint32_t kIdleFlag = 8;
  // A manager that did not answer in time is asked again at the next look
  // this much later (and the watcher looks at an interval meanwhile); until
  // then the session counts as not inhibited. One that answers an error,
  // or a bus that cannot be reached, counts as no manager until news.
  static constexpr int64_t kRetryMs = 5000;

  explicit SessionInhibition(std::shared_ptr<SessionBus> bus);
  ~SessionInhibition() override;
  SessionInhibition(const SessionInhibition&) = delete;
  SessionInhibition& operator=(const SessionInhibition&) = delete;

  int64_t IdleMs() override { return -1; }
  // Asks when there was news since the last answer; else the last answer.
  bool Inhibited() override;
  int WakeFd() override;
  bool TakeWakes() override;
  // Its answer stands until news comes (false while one is due after a
  // call that was not answered in time).
  bool CanWake() override { return !stale_; }

 private:
  std::shared_ptr<SessionBus> bus_;
  bool stale_ = true;  // an answer is due
  bool inhibited_ = false;
  bool news_ = false;
  uint64_t answeredOn_ = 0;  // the connection the answer came over (0: none)
  int64_t nextTry_ = INT64_MIN;
  std::vector<int> listeners_;
};

}  // namespace plat
