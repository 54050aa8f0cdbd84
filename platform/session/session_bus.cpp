#include "platform/session/session_bus.h"

#include <dbus/dbus.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/session/steady_ms.h"

namespace plat {

namespace {

// The one value of `answerType` ('u', 't' or 'b') an answer holds.
bool NumberOf(DBusMessage* reply, char answerType, uint64_t& out) {
  DBusError error;
  dbus_error_init(&error);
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
  dbus_error_free(&error);
  return ok;
}

}  // namespace

struct SessionBus::Impl {
  struct Subscription {
    int id;
    std::string rule;
    Listener listener;
  };

  // A call not answered in time whose answer is still taken.
  struct Late {
    dbus_uint32_t serial;
    char answerType;
    LateAnswer late;
  };

  DBusConnection* connection = nullptr;
  std::deque<Late> lates;  // the newest last
  // The call that ends without an answer in time, while what came during
  // it is handed on: its answer, should it be among that.
  dbus_uint32_t ending = 0;
  std::optional<uint64_t> endingAnswer;
  int64_t nextTry = INT64_MIN;
  uint64_t connections = 0;
  std::vector<Subscription> subscriptions;
  int nextId = 1;

  // Fd(): the connection's descriptor (watched while it is not quiet) and
  // the timer, for the end of the quiet and the times given to WakeAt.
  int epoll = -1;
  int timer = -1;
  int watched = -1;       // the connection's descriptor in epoll, -1: none
  bool watching = false;  // it is watched for input
  int64_t quietUntil = INT64_MIN;
  int64_t wakeAt = INT64_MAX;   // the earliest time given to WakeAt still to come
  int64_t timerAt = INT64_MAX;  // the timer's time, INT64_MAX: not set

  bool Connect(const std::string& address);
  void Disconnect();
  // Asks the bus for the signals `rule` describes ("AddMatch"), or no more
  // ("RemoveMatch").
  void Match(const char* method, const std::string& rule);
  void Deliver(DBusMessage* message);
  // An answer to a call in `lates`.
  void TakeLate(DBusMessage* reply);
  // Hands what the connection holds already read to the listeners; notes a
  // connection that broke. Returns the number of messages taken.
  size_t DeliverQueued();
  // Puts the connection's descriptor into epoll (watched unless quiet) and
  // sets the timer for the next time something is due.
  void Watch(int64_t now);
  void SetTimer(int64_t at);
  // Sends what is queued without waiting; what came meanwhile is handed to
  // the listeners (it would not show on the descriptor).
  void Flush();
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
  for (const Subscription& s : subscriptions) Match("AddMatch", s.rule);
  return true;
}

void SessionBus::Impl::Disconnect() {
  if (!connection) return;
  if (watched >= 0) ::epoll_ctl(epoll, EPOLL_CTL_DEL, watched, nullptr);
  watched = -1;
  watching = false;
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
  connection = nullptr;
  lates.clear();
}

void SessionBus::Impl::Match(const char* method, const std::string& rule) {
  // Sent and not waited for; the bus takes it before anything sent later
  // on the connection. No reply: it would only wake the watcher.
  DBusMessage* message = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, method);
  const char* text = rule.c_str();
  if (message && dbus_message_append_args(message, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
    dbus_message_set_no_reply(message, TRUE);
    dbus_connection_send(connection, message, nullptr);
  }
  if (message) dbus_message_unref(message);
}

void SessionBus::Impl::TakeLate(DBusMessage* reply) {
  const dbus_uint32_t serial = dbus_message_get_reply_serial(reply);
  const auto it = std::find_if(lates.begin(), lates.end(), [serial](const Late& l) { return l.serial == serial; });
  if (it == lates.end()) return;
  const Late late = std::move(*it);
  lates.erase(it);
  uint64_t value = 0;
  if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN || !NumberOf(reply, late.answerType, value))
    return;
  if (late.serial == ending)
    endingAnswer = value;
  else if (late.late)
    late.late(value);
}

void SessionBus::Impl::Deliver(DBusMessage* message) {
  const int type = dbus_message_get_type(message);
  if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) return TakeLate(message);
  if (type != DBUS_MESSAGE_TYPE_SIGNAL) return;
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

size_t SessionBus::Impl::DeliverQueued() {
  if (!connection) return 0;
  size_t taken = 0;
  while (DBusMessage* message = dbus_connection_pop_message(connection)) {
    Deliver(message);
    dbus_message_unref(message);
    ++taken;
  }
  if (!dbus_connection_get_is_connected(connection)) {
    Disconnect();
    nextTry = SteadyMs() + kRetryMs;
  }
  return taken;
}

void SessionBus::Impl::Flush() {
  dbus_connection_read_write(connection, 0);
  DeliverQueued();
}

void SessionBus::Impl::Watch(int64_t now) {
  if (epoll < 0) return;
  int fd = -1;
  if (connection && !dbus_connection_get_unix_fd(connection, &fd)) fd = -1;
  if (fd != watched) {
    if (watched >= 0) ::epoll_ctl(epoll, EPOLL_CTL_DEL, watched, nullptr);
    watched = -1;
    watching = false;
    epoll_event ev{};
    ev.data.fd = fd;
    if (fd >= 0 && ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev) == 0) watched = fd;
  }
  const bool watch = watched >= 0 && now >= quietUntil;
  if (watch != watching) {
    epoll_event ev{};
    ev.events = watch ? static_cast<uint32_t>(EPOLLIN) : 0u;
    ev.data.fd = watched;
    if (::epoll_ctl(epoll, EPOLL_CTL_MOD, watched, &ev) == 0) watching = watch;
  }
  SetTimer(watched >= 0 && !watch ? std::min(wakeAt, quietUntil) : wakeAt);
}

void SessionBus::Impl::SetTimer(int64_t at) {
  if (timer < 0 || at == timerAt) return;
  itimerspec when{};
  // A time that has passed still sets it (it fires at once); zero would not.
  const int64_t ms = at == INT64_MAX ? 0 : std::max<int64_t>(at, 1);
  when.it_value.tv_sec = static_cast<time_t>(ms / 1000);
  when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
  if (::timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr) == 0) timerAt = at;
}

SessionBus::SessionBus() : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.epoll = ::epoll_create1(EPOLL_CLOEXEC);
  // The steady clock's own (SteadyMs).
  d.timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = d.timer;
  if (d.epoll >= 0 && d.timer >= 0) ::epoll_ctl(d.epoll, EPOLL_CTL_ADD, d.timer, &ev);
}

SessionBus::~SessionBus() {
  impl_->Disconnect();
  if (impl_->timer >= 0) ::close(impl_->timer);
  if (impl_->epoll >= 0) ::close(impl_->epoll);
}

SessionBus::Outcome SessionBus::CallForNumber(const Call& call, char answerType, uint64_t& out, char argType,
                                              uint64_t arg, LateAnswer late) {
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
  const dbus_uint32_t serial = dbus_message_get_serial(message);  // set as it was sent
  dbus_message_unref(message);
  Outcome outcome = Outcome::kFailed;
  if (reply) {
    if (NumberOf(reply, answerType, out)) outcome = Outcome::kAnswered;
    dbus_message_unref(reply);
  } else if (dbus_error_has_name(&error, DBUS_ERROR_NAME_HAS_NO_OWNER) ||
             dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN)) {
    outcome = Outcome::kNobody;
  } else if (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT)) {
    outcome = Outcome::kSilent;
    // Its answer, should it come, is no longer awaited: it comes as any
    // other message.
    if (serial != 0 && d.connection) {
      d.lates.push_back({serial, answerType, std::move(late)});
      if (d.lates.size() > kLateCalls) d.lates.pop_front();
      d.ending = serial;
    }
  }
  dbus_error_free(&error);
  // Signals, and late answers, that came while waiting for the answer; an
  // answer to this call among them (it came just after the wait) is its
  // answer.
  d.endingAnswer.reset();
  d.DeliverQueued();
  d.ending = 0;
  if (d.endingAnswer) {
    out = *d.endingAnswer;
    outcome = Outcome::kAnswered;
  }
  d.Watch(SteadyMs());
  return outcome;
}

int SessionBus::Listen(const std::string& matchRule, Listener listener) {
  Impl& d = *impl_;
  const int id = d.nextId++;
  d.subscriptions.push_back({id, matchRule, std::move(listener)});
  if (d.connection) {
    d.Match("AddMatch", matchRule);
    d.Flush();
    // What the rule brings is news at once, not after the quiet.
    d.quietUntil = INT64_MIN;
    d.Watch(SteadyMs());
  }
  return id;
}

void SessionBus::Unlisten(int id) {
  Impl& d = *impl_;
  std::vector<Impl::Subscription>& subs = d.subscriptions;
  const auto it = std::find_if(subs.begin(), subs.end(), [id](const Impl::Subscription& s) { return s.id == id; });
  if (it == subs.end()) return;
  const std::string rule = it->rule;
  subs.erase(it);
  // The bus stops sending what nobody listens to any more.
  if (!d.connection ||
      std::any_of(subs.begin(), subs.end(), [&rule](const Impl::Subscription& s) { return s.rule == rule; }))
    return;
  d.Match("RemoveMatch", rule);
  d.Flush();
}

void SessionBus::Dispatch() {
  Impl& d = *impl_;
  uint64_t expired = 0;
  if (d.timer >= 0 && ::read(d.timer, &expired, sizeof expired) == static_cast<ssize_t>(sizeof expired))
    d.timerAt = INT64_MAX;
  const int64_t now = SteadyMs();
  if (d.wakeAt <= now) d.wakeAt = INT64_MAX;
  if (d.connection && now >= d.quietUntil) {
    // A bounded number of reads: the rest of a flood is read at the next
    // wake.
    size_t taken = 0;
    for (int round = 0; round < 64 && d.connection; ++round) {
      dbus_connection_read_write(d.connection, 0);
      const bool more = dbus_connection_get_dispatch_status(d.connection) == DBUS_DISPATCH_DATA_REMAINS;
      taken += d.DeliverQueued();  // notes a broken connection
      if (!more) break;
    }
    if (taken > 0) d.quietUntil = Beat(now + kQuietMs);
  }
  d.Watch(now);
}

int SessionBus::Fd() const { return impl_->epoll; }

int64_t SessionBus::Beat(int64_t ms) { return (ms + kQuietMs - 1) / kQuietMs * kQuietMs; }

void SessionBus::WakeAt(int64_t steadyMs) {
  Impl& d = *impl_;
  d.wakeAt = std::min(d.wakeAt, steadyMs);
  if (steadyMs < d.timerAt) d.SetTimer(steadyMs);
}

uint64_t SessionBus::Connection() const { return impl_->connections; }

bool SessionBus::Connected() const { return impl_->connection != nullptr; }

bool PacedQuestion::MayAsk(SessionBus& bus, int64_t now) {
  if (now < next_) {
    held_ = true;
    bus.WakeAt(next_);
    return false;
  }
  held_ = false;
  next_ = SessionBus::Beat(now + everyMs_);
  return true;
}

bool PacedQuestion::Tell(SessionBus& bus, bool news) {
  if (!news && !held_) return false;
  if (SteadyMs() < next_) {
    held_ = true;
    bus.WakeAt(next_);
    return false;
  }
  held_ = false;
  return true;
}

}  // namespace plat
