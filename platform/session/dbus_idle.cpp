#include "platform/session/dbus_idle.h"

#include <dbus/dbus.h>

#include "platform/session/steady_ms.h"

namespace plat {

namespace {

constexpr char kGnomeMonitor[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kSessionManager[] = "org.gnome.SessionManager";
const SessionBus::Call kGnomeIdle{kGnomeMonitor, "/org/gnome/Mutter/IdleMonitor/Core", kGnomeMonitor,
                                  "GetIdletime"};
const SessionBus::Call kGnomeActiveWatch{kGnomeMonitor, "/org/gnome/Mutter/IdleMonitor/Core", kGnomeMonitor,
                                         "AddUserActiveWatch"};
const SessionBus::Call kFreedesktopIdle{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                        "org.freedesktop.ScreenSaver", "GetSessionIdleTime"};
const SessionBus::Call kIsInhibited{kSessionManager, "/org/gnome/SessionManager", kSessionManager, "IsInhibited"};

// The bus's word that `name` has a new owner, or none.
std::string OwnerChangedRule(const char* name) {
  return std::string("type='signal',sender='" DBUS_SERVICE_DBUS "',interface='" DBUS_INTERFACE_DBUS
                     "',member='NameOwnerChanged',arg0='") +
         name + "'";
}

bool IsOwnerChange(const SessionBus::Signal& s, const char* name) {
  return s.interface == DBUS_INTERFACE_DBUS && s.member == "NameOwnerChanged" && s.text == name;
}

}  // namespace

DBusIdleSource::DBusIdleSource(std::shared_ptr<SessionBus> bus, Monitor monitor)
    : bus_(std::move(bus)), monitor_(monitor) {
  if (!bus_ || monitor_ != Monitor::kGnome) return;
  // The monitor sends WatchFired to the watch's owner only; a rule for it
  // also hears a monitor that tells everyone.
  listener_ = bus_->Listen(std::string("type='signal',interface='") + kGnomeMonitor + "',member='WatchFired'",
                           [this](const SessionBus::Signal& s) {
                             if (s.interface != kGnomeMonitor || s.member != "WatchFired") return;
                             // (It may come before the call that set it
                             // has returned the watch's id.)
                             lastFired_ = s.number;
                             if (watch_ != 0 && s.number == watch_) {
                               watch_ = 0;  // it fires once
                               news_ = true;
                             }
                           });
  ownerListener_ = bus_->Listen(OwnerChangedRule(kGnomeMonitor), [this](const SessionBus::Signal& s) {
    if (!IsOwnerChange(s, kGnomeMonitor)) return;
    watch_ = 0;
    nextTry_ = INT64_MIN;
    news_ = true;
  });
}

DBusIdleSource::~DBusIdleSource() {
  if (!bus_) return;
  bus_->Unlisten(listener_);
  bus_->Unlisten(ownerListener_);
}

int64_t DBusIdleSource::Ask() {
  const bool gnome = monitor_ == Monitor::kGnome;
  uint64_t idle = 0;
  if (bus_->CallForNumber(gnome ? kGnomeIdle : kFreedesktopIdle, gnome ? 't' : 'u', idle) !=
      SessionBus::Outcome::kAnswered) {
    nextTry_ = SteadyMs() + kRetryMs;
    watch_ = 0;
    watchPace_.Drop();
    return -1;
  }
  constexpr uint64_t kLongest = uint64_t{1} << 53;  // far beyond any session
  return static_cast<int64_t>(idle < kLongest ? idle : kLongest);
}

int64_t DBusIdleSource::IdleMs() {
  if (!bus_ || SteadyMs() < nextTry_) return -1;
  int64_t idle = Ask();
  if (idle < 0 || monitor_ != Monitor::kGnome || wakeAfter_ < 0) return idle;
  if (idle < wakeAfter_) {
    // Input came: a watch set before it has fired (its signal may still be
    // on the way) and is set again once the user is away.
    watch_ = 0;
    watchPace_.Drop();
    return idle;
  }
  if (WatchSet()) return idle;
  // However soon the monitor fires its watches (one that fires each at
  // once would have a watch asked for at every look): the next one when
  // kWatchEveryMs has passed, the bus waking the watcher for it.
  if (!watchPace_.MayAsk(*bus_, SteadyMs())) return idle;
  uint64_t id = 0;
  lastFired_ = 0;
  if (bus_->CallForNumber(kGnomeActiveWatch, 'u', id) != SessionBus::Outcome::kAnswered || id == 0) return idle;
  if (lastFired_ == id) {
    // Fired before its id came back.
    news_ = true;
    return idle;
  }
  watch_ = id;
  watchOn_ = bus_->Connection();
  // Input between the two questions set off no watch; the idle time shows it.
  idle = Ask();
  if (idle >= 0 && idle < wakeAfter_) watch_ = 0;
  return idle;
}

int DBusIdleSource::WakeFd() { return bus_ && monitor_ == Monitor::kGnome ? bus_->Fd() : -1; }

bool DBusIdleSource::TakeWakes() {
  if (!bus_ || monitor_ != Monitor::kGnome) return false;
  bus_->Dispatch();
  if (watch_ != 0 && (watchOn_ != bus_->Connection() || !bus_->Connected())) {
    watch_ = 0;
    news_ = true;
  }
  // News within kWatchEveryMs of the last watch (a monitor that fires each
  // watch at once) is kept until a new watch may be set.
  if (!watchPace_.Tell(*bus_, news_)) return false;
  news_ = false;
  return true;
}

bool DBusIdleSource::WatchSet() const {
  return watch_ != 0 && watchOn_ == bus_->Connection() && bus_->Connected();
}

bool DBusIdleSource::CanWake() {
  return monitor_ == Monitor::kGnome && bus_ && (WatchSet() || (watchPace_.held() && bus_->Connected()));
}

SessionInhibition::SessionInhibition(std::shared_ptr<SessionBus> bus) : bus_(std::move(bus)) {
  if (!bus_) return;
  ownerListener_ = bus_->Listen(OwnerChangedRule(kSessionManager), [this](const SessionBus::Signal& s) {
    if (!IsOwnerChange(s, kSessionManager)) return;
    // A manager gone, or another one: asked at once.
    heard_ = false;
    nextTry_ = INT64_MIN;
    News();
  });
  ListenForChanges();
}

SessionInhibition::~SessionInhibition() {
  if (!bus_) return;
  bus_->Unlisten(ownerListener_);
  for (int id : changeListeners_) bus_->Unlisten(id);
}

void SessionInhibition::News() {
  stale_ = true;
  news_ = true;
}

void SessionInhibition::ListenForChanges() {
  if (!changeListeners_.empty()) return;
  const auto change = [this](const SessionBus::Signal& s) {
    if (s.interface != kSessionManager || (s.member != "InhibitorAdded" && s.member != "InhibitorRemoved")) return;
    // (A manager that did not answer in time is asked again only at its
    // time: it is busy.)
    News();
    deaf_ = true;
  };
  for (const char* member : {"InhibitorAdded", "InhibitorRemoved"})
    changeListeners_.push_back(bus_->Listen(std::string("type='signal',sender='") + kSessionManager +
                                                "',interface='" + kSessionManager + "',member='" + member + "'",
                                            change));
}

void SessionInhibition::StopListeningForChanges() {
  deaf_ = false;
  for (int id : changeListeners_) bus_->Unlisten(id);
  changeListeners_.clear();
}

bool SessionInhibition::Inhibited() {
  if (!bus_ || !stale_) return inhibited_;
  const int64_t now = SteadyMs();
  // Within kAskEveryMs of the last question: asked when the time has come
  // (the bus wakes the watcher then).
  if (now < nextTry_ || !askPace_.MayAsk(*bus_, now)) return inhibited_;
  // Settled before the question: news that comes with the answer makes it
  // due again. The bus takes the rules before the question: a change after
  // the answer is news. The question covers the changes before it (one
  // read by another source's call may have left the rules in place): only
  // one that comes with the answer stops the listening.
  stale_ = false;
  deaf_ = false;
  ListenForChanges();
  uint64_t answer = 0;
  // (The bus may outlive this source.)
  const auto late = [this, alive = std::weak_ptr<bool>(alive_)](uint64_t value) {
    if (!alive.expired()) AnsweredLate(value != 0);
  };
  const SessionBus::Outcome outcome = bus_->CallForNumber(kIsInhibited, 'b', answer, 'u', kIdleFlag, late);
  if (deaf_) StopListeningForChanges();
  const uint64_t on = bus_->Connected() ? bus_->Connection() : 0;
  if (outcome == SessionBus::Outcome::kSilent) {
    // Asked again kRetryMs later. Its last answer stands meanwhile (a film
    // is not ended by a busy machine), or its answer to this question if it
    // comes; a manager that misses again without one, or never answered,
    // holds nothing off.
    if (answeredOn_ != on) heard_ = false;  // the last answer came over a connection since gone
    if (!heard_ || missed_) inhibited_ = false;
    missed_ = true;
    stale_ = true;
    nextTry_ = SteadyMs() + kRetryMs;
  } else {
    inhibited_ = outcome == SessionBus::Outcome::kAnswered && answer != 0;
    heard_ = outcome == SessionBus::Outcome::kAnswered;
    missed_ = false;
  }
  answeredOn_ = on;
  return inhibited_;
}

void SessionInhibition::AnsweredLate(bool inhibited) {
  // Busy, not hung: its answer is the last one. It is still asked again at
  // its time (a change may have gone unheard meanwhile).
  inhibited_ = inhibited;
  heard_ = true;
  missed_ = false;
  news_ = true;
}

int SessionInhibition::WakeFd() { return bus_ ? bus_->Fd() : -1; }

bool SessionInhibition::TakeWakes() {
  if (!bus_) return false;
  bus_->Dispatch();
  if (deaf_) StopListeningForChanges();
  // The answer came over a connection that is gone, or there is one now
  // that the answer did not come over (the manager's signals come on it).
  const bool gone = answeredOn_ != 0 && !bus_->Connected();
  const bool anew = bus_->Connected() && answeredOn_ != bus_->Connection();
  if (!stale_ && (gone || anew)) {
    stale_ = true;
    inhibited_ = false;
    nextTry_ = INT64_MIN;
    news_ = true;
  }
  // News within kAskEveryMs of the last question is kept until then: a
  // manager (or anyone in its name) that sends signal after signal gets a
  // question at most that often. News while the answer stands asks
  // nothing: it is told at once.
  if (!(stale_ ? askPace_.Tell(*bus_, news_) : news_)) return false;
  news_ = false;
  return true;
}

}  // namespace plat
