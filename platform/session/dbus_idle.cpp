#include "platform/session/dbus_idle.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/session/steady_ms.h"

namespace plat {

struct SessionBus::Impl {
  DBusConnection* connection = nullptr;
  int64_t nextTry = INT64_MIN;

  bool Connect();
  void Disconnect();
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

bool SessionBus::Impl::Connect() {
  const std::string address = Address();
  if (address.empty()) return false;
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
  if (!ok) Disconnect();
  return ok;
}

void SessionBus::Impl::Disconnect() {
  if (!connection) return;
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
  connection = nullptr;
}

SessionBus::SessionBus() : impl_(std::make_unique<Impl>()) {}

SessionBus::~SessionBus() { impl_->Disconnect(); }

bool SessionBus::CallForNumber(const Call& call, bool wide, uint64_t& out) {
  Impl& d = *impl_;
  if (!d.connection) {
    if (SteadyMs() < d.nextTry) return false;
    if (!d.Connect()) {
      d.nextTry = SteadyMs() + kRetryMs;
      return false;
    }
  }
  DBusMessage* message = dbus_message_new_method_call(call.service, call.path, call.interface, call.method);
  if (!message) return false;
  // Only a desktop that runs answers: no service is started for this.
  dbus_message_set_auto_start(message, FALSE);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(d.connection, message, kCallWaitMs, &error);
  dbus_message_unref(message);
  bool ok = false;
  if (reply) {
    if (wide) {
      dbus_uint64_t value = 0;
      ok = dbus_message_get_args(reply, &error, DBUS_TYPE_UINT64, &value, DBUS_TYPE_INVALID);
      out = value;
    } else {
      dbus_uint32_t value = 0;
      ok = dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID);
      out = value;
    }
    dbus_message_unref(reply);
  }
  dbus_error_free(&error);
  // What else came in (the bus's signals to this connection) is not read.
  while (DBusMessage* other = dbus_connection_pop_message(d.connection)) dbus_message_unref(other);
  if (!dbus_connection_get_is_connected(d.connection)) {
    d.Disconnect();
    d.nextTry = SteadyMs() + kRetryMs;
  }
  return ok;
}

DBusIdleSource::DBusIdleSource(std::shared_ptr<SessionBus> bus, Monitor monitor)
    : bus_(std::move(bus)), monitor_(monitor) {}

int64_t DBusIdleSource::IdleMs() {
  if (!bus_ || SteadyMs() < nextTry_) return -1;
  static const SessionBus::Call kGnome{"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                       "org.gnome.Mutter.IdleMonitor", "GetIdletime"};
  static const SessionBus::Call kFreedesktop{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                             "org.freedesktop.ScreenSaver", "GetSessionIdleTime"};
  const bool gnome = monitor_ == Monitor::kGnome;
  uint64_t idle = 0;
  if (!bus_->CallForNumber(gnome ? kGnome : kFreedesktop, gnome, idle)) {
    nextTry_ = SteadyMs() + kRetryMs;
    return -1;
  }
  constexpr uint64_t kLongest = uint64_t{1} << 53;  // far beyond any session
  return static_cast<int64_t>(idle < kLongest ? idle : kLongest);
}

}  // namespace plat
