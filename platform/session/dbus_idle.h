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
// The sources share a connection to the session bus (session_bus.h). Use
// one object (and the bus it shares) from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/session/session_bus.h"
#include "platform/system/idle.h"

namespace plat {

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
  // (a PacedQuestion), when the bus wakes the watcher to look again.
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
  PacedQuestion watchPace_{kWatchEveryMs};  // the user-active watches
  uint64_t lastFired_ = 0;                   // the last watch WatchFired named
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
  // this much later, whatever it announces meanwhile (it is busy; the
  // watcher looks at an interval). Until then its last answer stands, and
  // its answer to the question if that comes late (the bus hands it on):
  // on a busy machine a film's hold does not end. One that never answered,
  // whose name changed owner since, whose last answer came over another
  // connection, or that left the question before unanswered too (hung)
  // leaves the session not inhibited: it holds nothing off for good. One
  // that answers an error, or a bus that cannot be reached, counts as no
  // manager until news.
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
  bool CanWake() override { return !stale_ || askPace_.held(); }

 private:
  void News();
  // The answer to a question that was not answered in time came after all.
  void AnsweredLate(bool inhibited);
  // The signals InhibitorAdded and InhibitorRemoved, heard from now on or
  // no more.
  void ListenForChanges();
  void StopListeningForChanges();

  std::shared_ptr<SessionBus> bus_;
  bool stale_ = true;  // an answer is due
  bool inhibited_ = false;
  bool news_ = false;
  uint64_t answeredOn_ = 0;  // the connection the answer came over (0: none)
  bool heard_ = false;       // the name's owner answered (also late), over answeredOn_
  bool missed_ = false;      // the last question is unanswered, also late
  int64_t nextTry_ = INT64_MIN;
  PacedQuestion askPace_{kAskEveryMs};
  int ownerListener_ = -1;
  std::vector<int> changeListeners_;  // empty while not listening for changes
  bool deaf_ = false;                 // a change came: stop listening for more
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the late answers the bus hands on
};

}  // namespace plat
