// A desktop's idle monitor on the session bus, for the tests: owns GNOME's
// org.gnome.Mutter.IdleMonitor (GetIdletime, milliseconds as a 64-bit
// number) or the freedesktop org.freedesktop.ScreenSaver
// (GetSessionIdleTime, a 32-bit number), on $DBUS_SESSION_BUS_ADDRESS.
//
//   zeph_fake_idle_monitor gnome|freedesktop STAMP [READY] [--refuse|--silent]
//
// The user's last input is the modification time of the file STAMP (the
// test touches it to type); without the file the call fails. READY is
// written once the name is owned. --refuse answers every call with the
// error "not supported" (as a desktop that has no idle time to give);
// --silent never answers. Ends at SIGTERM or SIGINT.
#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Monitor {
  const char* bus;
  const char* path;
  const char* interface;
  const char* method;
  const char* type;  // of the answer
};

const Monitor kGnome{"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                     "org.gnome.Mutter.IdleMonitor", "GetIdletime", "t"};
const Monitor kFreedesktop{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", "GetSessionIdleTime", "u"};

struct State {
  const Monitor* monitor = nullptr;
  std::string stamp, ready;
  bool refuse = false, silent = false;
  GMainLoop* loop = nullptr;
};

// Milliseconds since the stamp's modification; -1 without the file.
long long IdleMs(const std::string& stamp) {
  struct stat st {};
  if (::stat(stamp.c_str(), &st) != 0) return -1;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long ms = (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1000 +
                       (now.tv_nsec - st.st_mtim.tv_nsec) / 1000000;
  return ms < 0 ? 0 : ms;
}

void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
            GDBusMethodInvocation* invocation, gpointer data) {
  const State& s = *static_cast<State*>(data);
  if (s.silent) {
    g_object_ref(invocation);  // kept unanswered for good
    return;
  }
  const long long idle = IdleMs(s.stamp);
  if (s.refuse || std::strcmp(method, s.monitor->method) != 0 || idle < 0) {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               s.refuse ? "org.freedesktop.DBus.Error.NotSupported"
                                                        : "org.freedesktop.DBus.Error.Failed",
                                               "no idle time");
    return;
  }
  GVariant* answer = s.monitor->type[0] == 't' ? g_variant_new("(t)", static_cast<guint64>(idle))
                                               : g_variant_new("(u)", static_cast<guint32>(idle));
  g_dbus_method_invocation_return_value(invocation, answer);
}

void OnNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
  const State& s = *static_cast<State*>(data);
  if (s.ready.empty()) return;
  if (FILE* f = std::fopen(s.ready.c_str(), "w")) std::fclose(f);
}

void OnNameLost(GDBusConnection*, const gchar* name, gpointer data) {
  std::fprintf(stderr, "fake idle monitor: lost or could not own %s\n", name);
  g_main_loop_quit(static_cast<State*>(data)->loop);
}

gboolean OnSignal(gpointer data) {
  g_main_loop_quit(static_cast<State*>(data)->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

extern "C" const char* __lsan_default_suppressions() {
  // GLib's type system and the bus's worker thread live as long as the
  // process.
  return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n";
}

int main(int argc, char** argv) {
  State s;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--refuse")
      s.refuse = true;
    else if (a == "--silent")
      s.silent = true;
    else if (positional == 0 && (a == "gnome" || a == "freedesktop"))
      s.monitor = a == "gnome" ? &kGnome : &kFreedesktop;
    else if (positional == 1)
      s.stamp = a;
    else if (positional == 2)
      s.ready = a;
    else
      positional = -2;
    if (a[0] != '-') ++positional;
  }
  if (!s.monitor || s.stamp.empty() || positional < 0) {
    std::fprintf(stderr, "usage: %s gnome|freedesktop STAMP [READY] [--refuse|--silent]\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "fake idle monitor: no session bus: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  const std::string xml = std::string("<node><interface name='") + s.monitor->interface + "'><method name='" +
                          s.monitor->method + "'><arg type='" + s.monitor->type +
                          "' direction='out'/></method></interface></node>";
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
  static const GDBusInterfaceVTable kVTable = {OnCall, nullptr, nullptr, {}};
  const guint object =
      g_dbus_connection_register_object(bus, s.monitor->path, node->interfaces[0], &kVTable, &s, nullptr, &error);
  if (!object) {
    std::fprintf(stderr, "fake idle monitor: %s\n", error->message);
    return 1;
  }
  s.loop = g_main_loop_new(nullptr, FALSE);
  const guint owner = g_bus_own_name_on_connection(bus, s.monitor->bus, G_BUS_NAME_OWNER_FLAGS_NONE, OnNameAcquired,
                                                   OnNameLost, &s, nullptr);
  g_unix_signal_add(SIGTERM, OnSignal, &s);
  g_unix_signal_add(SIGINT, OnSignal, &s);
  g_main_loop_run(s.loop);
  g_bus_unown_name(owner);
  g_dbus_connection_unregister_object(bus, object);
  g_dbus_node_info_unref(node);
  g_main_loop_unref(s.loop);
  g_object_unref(bus);
  return 0;
}
