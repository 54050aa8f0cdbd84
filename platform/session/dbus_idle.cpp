#include "platform/session/dbus_idle.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "platform/session/steady_ms.h"

namespace plat {

struct SessionBus::Impl {
  struct Subscription {
    int id;
    std::string rule;
    Listener listener;
  };

  DBusConnection* connection = nullptr;
  int64_t nextTry = INT64_MIN;
  uint64_t connections = 0;
  std::vector<Subscription> subscriptions;
  int nextId = 1;

  bool Connect(const std::string& address);
  void Disconnect();
  void AddMatch(const std::string& rule);
  void Deliver(DBusMessage* message);
  // Hands what the connection holds already read to the listeners; notes a
  // connection that broke.
  void DeliverQueued();
};

std::string SessionBus::Address() {
  const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (named && *named) return named;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (!run || !*run) return "";
  const std::string path = std::string(run) + "/bus";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return "";
  char* escaped = dbus_address_escape_value(path.c_str());
  if (!escaped) return "";
  const std::string address = std::string("unix:path=") + escaped;
  dbus_free(escaped);
  return address;
}

bool SessionBus::Impl::Connect(const std::string& address) {
  DBusError error;
  dbus_error_init(&error);
  connection = dbus_connection_open_private(address.c_str(), &error);
  dbus_error_free(&error);
  if (!connection) return false;
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  // The handshake first, within our wait: a message sent before it is done
  // would wait for it without end (libdbus flushes with no time-out).
  const int64_t until = SteadyMs() + kCallWaitMs;
  while (!dbus_connection_get_is_authenticated(connection)) {
    const int64_t left = until - SteadyMs();
    if (left <= 0 || !dbus_connection_get_is_connected(connection)) {
      Disconnect();
      return false;
    }
    dbus_connection_read_write(connection, static_cast<int>(left));
  }
  // The bus's greeting, asked with a time-out of ours (dbus_bus_register
  // would wait 25 s for a bus that does not answer).
  DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  DBusMessage* reply =
      hello ? dbus_connection_send_with_reply_and_block(connection, hello, kCallWaitMs, &error) : nullptr;
  const char* name = nullptr;
  const bool ok = reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
                  dbus_bus_set_unique_name(connection, name);
  if (reply) dbus_message_unref(reply);
  if (hello) dbus_message_unref(hello);
  dbus_error_free(&error);
  if (!ok) {
    Disconnect();
    return false;
  }
  ++connections;
  for (const Subscription& s : subscriptions) AddMatch(s.rule);
  return true;
}

void SessionBus::Impl::Disconnect() {
  if (!connection) return;
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
  connection = nullptr;
}

void SessionBus::Impl::AddMatch(const std::string& rule) {
  // Without an error to fill the rule is sent and not waited for; the bus
  // takes it before anything sent later on the connection.
  dbus_bus_add_match(connection, rule.c_str(), nullptr);
}

void SessionBus::Impl::Deliver(DBusMessage* message) {
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL) return;
  Signal signal;
  const char* interface = dbus_message_get_interface(message);
  const char* member = dbus_message_get_member(message);
  signal.interface = interface ? interface : "";
  signal.member = member ? member : "";
  DBusMessageIter args;
  if (dbus_message_iter_init(message, &args)) {
    switch (dbus_message_iter_get_arg_type(&args)) {
      case DBUS_TYPE_STRING:
      case DBUS_TYPE_OBJECT_PATH: {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&args, &text);
        signal.text = text ? text : "";
        break;
      }
      case DBUS_TYPE_UINT32: {
        dbus_uint32_t value = 0;
        dbus_message_iter_get_basic(&args, &value);
        signal.number = value;
        break;
      }
      case DBUS_TYPE_UINT64: {
        dbus_uint64_t value = 0;
        dbus_message_iter_get_basic(&args, &value);
        signal.number = value;
        break;
      }
      default:
        break;
    }
  }
  // A copy: a listener may listen or stop listening.
  const std::vector<Subscription> now = subscriptions;
  for (const Subscription& s : now) s.listener(signal);
}

void SessionBus::Impl::DeliverQueued() {
  if (!connection) return;
  while (DBusMessage* message = dbus_connection_pop_message(connection)) {
    Deliver(message);
    dbus_message_unref(message);
  }
  if (!dbus_connection_get_is_connected(connection)) {
    Disconnect();
    nextTry = SteadyMs() + kRetryMs;
  }
}

SessionBus::SessionBus() : impl_(std::make_unique<Impl>()) {}

SessionBus::~SessionBus() { impl_->Disconnect(); }

SessionBus::Outcome SessionBus::CallForNumber(const Call& call, char answerType, uint64_t& out, char argType,
                                              uint64_t arg) {
  Impl& d = *impl_;
  if (!d.connection) {
    const std::string address = Address();
    if (address.empty()) return Outcome::kNobody;
    if (SteadyMs() < d.nextTry) return Outcome::kFailed;
    if (!d.Connect(address)) {
      d.nextTry = SteadyMs() + kRetryMs;
      return Outcome::kFailed;
    }
  }
  DBusMessage* message = dbus_message_new_method_call(call.service, call.path, call.interface, call.method);
  if (!message) return Outcome::kFailed;
  // Only a desktop that runs answers: no service is started for this.
  dbus_message_set_auto_start(message, FALSE);
  const dbus_uint32_t narrow = static_cast<dbus_uint32_t>(arg);
  const dbus_uint64_t wide = arg;
  if ((argType == 'u' && !dbus_message_append_args(message, DBUS_TYPE_UINT32, &narrow, DBUS_TYPE_INVALID)) ||
      (argType == 't' && !dbus_message_append_args(message, DBUS_TYPE_UINT64, &wide, DBUS_TYPE_INVALID))) {
    dbus_message_unref(message);
    return Outcome::kFailed;
  }
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(d.connection, message, kCallWaitMs, &error);
  dbus_message_unref(message);
  Outcome outcome = Outcome::kFailed;
  if (reply) {
    bool ok = false;
    if (answerType == 't') {
      dbus_uint64_t value = 0;
      ok = dbus_message_get_args(reply, &error, DBUS_TYPE_UINT64, &value, DBUS_TYPE_INVALID);
      out = value;
    } else if (answerType == 'u' || answerType == 'b') {
      dbus_uint32_t value = 0;  // dbus_bool_t is one, 0 or 1
      ok = dbus_message_get_args(reply, &error, answerType == 'u' ? DBUS_TYPE_UINT32 : DBUS_TYPE_BOOLEAN, &value,
                                 DBUS_TYPE_INVALID);
      out = value;
    }
    if (ok) outcome = Outcome::kAnswered;
    dbus_message_unref(reply);
  } else if (dbus_error_has_name(&error, DBUS_ERROR_NAME_HAS_NO_OWNER) ||
             dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN)) {
    outcome = Outcome::kNobody;
  } else if (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT)) {
    outcome = Outcome::kSilent;
  }
  dbus_error_free(&error);
  // Signals that came while waiting for the answer.
  d.DeliverQueued();
  return outcome;
}

int SessionBus::Listen(const std::string& matchRule, Listener listener) {
  Impl& d = *impl_;
  const int id = d.nextId++;
  d.subscriptions.push_back({id, matchRule, std::move(listener)});
  if (d.connection) {
    d.AddMatch(matchRule);
    dbus_connection_read_write(d.connection, 0);  // sends it
  }
  return id;
}

void SessionBus::Unlisten(int id) {
  std::vector<Impl::Subscription>& subs = impl_->subscriptions;
  for (auto it = subs.begin(); it != subs.end(); ++it)
    if (it->id == id) {
      subs.erase(it);
      return;
    }
}

void SessionBus::Dispatch() {
  Impl& d = *impl_;
  // A bounded number of reads: a flood is read at the next wake.
  for (int round = 0; round < 64 && d.connection; ++round) {
    dbus_connection_read_write(d.connection, 0);
    if (dbus_connection_get_dispatch_status(d.connection) != DBUS_DISPATCH_DATA_REMAINS) {
      d.DeliverQueued();  // notes a broken connection
      break;
    }
    d.DeliverQueued();
  }
}

int SessionBus::Fd() const {
  int fd = -1;
  if (!impl_->connection || !dbus_connection_get_unix_fd(impl_->connection, &fd)) return -1;
  return fd;
}

uint64_t SessionBus::Connection() const { return impl_->connections; }

bool SessionBus::Connected() const { return impl_->connection != nullptr; }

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
                             if (s.interface == kGnomeMonitor && s.member == "WatchFired" && watch_ != 0 &&
                                 s.number == watch_) {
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
    return idle;
  }
  if (CanWake()) return idle;
  uint64_t id = 0;
  if (bus_->CallForNumber(kGnomeActiveWatch, 'u', id) != SessionBus::Outcome::kAnswered || id == 0) return idle;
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
  const bool news = news_;
  news_ = false;
  return news;
}

bool DBusIdleSource::CanWake() {
  return monitor_ == Monitor::kGnome && watch_ != 0 && watchOn_ == bus_->Connection() && bus_->Connected();
}

SessionInhibition::SessionInhibition(std::shared_ptr<SessionBus> bus) : bus_(std::move(bus)) {
  if (!bus_) return;
  const auto news = [this](const SessionBus::Signal& s) {
    const bool changed = (s.interface == kSessionManager &&
                          (s.member == "InhibitorAdded" || s.member == "InhibitorRemoved")) ||
                         IsOwnerChange(s, kSessionManager);
    if (!changed) return;
    stale_ = true;
    nextTry_ = INT64_MIN;
    news_ = true;
  };
  for (const char* member : {"InhibitorAdded", "InhibitorRemoved"})
    listeners_.push_back(bus_->Listen(std::string("type='signal',sender='") + kSessionManager + "',interface='" +
                                          kSessionManager + "',member='" + member + "'",
                                      news));
  listeners_.push_back(bus_->Listen(OwnerChangedRule(kSessionManager), news));
}

SessionInhibition::~SessionInhibition() {
  if (!bus_) return;
  for (int id : listeners_) bus_->Unlisten(id);
}

bool SessionInhibition::Inhibited() {
  if (!bus_ || !stale_ || SteadyMs() < nextTry_) return inhibited_;
  // Settled before the question: news that comes with the answer makes it
  // due again.
  stale_ = false;
  uint64_t answer = 0;
  const SessionBus::Outcome outcome = bus_->CallForNumber(kIsInhibited, 'b', answer, 'u', kIdleFlag);
  inhibited_ = outcome == SessionBus::Outcome::kAnswered && answer != 0;
  if (outcome == SessionBus::Outcome::kSilent) {
    stale_ = true;
    nextTry_ = SteadyMs() + kRetryMs;
  }
  answeredOn_ = bus_->Connected() ? bus_->Connection() : 0;
  return inhibited_;
}

int SessionInhibition::WakeFd() { return bus_ ? bus_->Fd() : -1; }

bool SessionInhibition::TakeWakes() {
  if (!bus_) return false;
  bus_->Dispatch();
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
  const bool news = news_;
  news_ = false;
  return news;
}

}  // namespace plat
