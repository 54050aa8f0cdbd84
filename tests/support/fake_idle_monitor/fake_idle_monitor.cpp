// A desktop's idle monitor or session manager on the session bus, for the
// tests, on $DBUS_SESSION_BUS_ADDRESS:
//
//   zeph_fake_idle_monitor gnome|freedesktop|session-manager FILE [READY]
//                          [--refuse|--silent|--silent-from=N|--late=N|--late-from=N|
//                           --seconds|--fire-at-once|--flood|--end-when-asked]
//
// gnome: org.gnome.Mutter.IdleMonitor: GetIdletime (milliseconds, a 64-bit
//   number); AddUserActiveWatch, whose watch fires once, at the next input,
//   with the signal WatchFired(id) sent to the watch's owner; RemoveWatch.
// freedesktop: org.freedesktop.ScreenSaver: GetSessionIdleTime (a 32-bit
//   number of milliseconds; with --seconds, whole seconds, as the older
//   GNOME screen saver and its descendants answer).
// For both the user's last input is the modification time of FILE (the
// test touches it to type; a later time than before is input); without
// the file the call fails.
// session-manager: org.gnome.SessionManager: IsInhibited(flags) is true
//   when FILE holds a decimal number that has one of the flags (8: the
//   session must not go idle); no file is 0. A change of the file sends
//   InhibitorAdded when a flag came, InhibitorRemoved when one went.
//
// READY is written once the name is owned. --refuse answers every call
// with the error "not supported" (as a desktop that has nothing to give);
// --silent never answers, --silent-from=N answers the calls before the Nth
// (counting from 1) and none from it on (one that hangs); --late=N answers
// the Nth call kLateMs late, past any caller's wait, and the others at once
// (one held up once on a busy machine), --late-from=N every call from the
// Nth on (one that stays busy). Three that misbehave: --fire-at-once
// (gnome) fires every user-active watch right after giving it, input or
// not; --flood (session-manager), from its first answer on, sends
// InhibitorAdded and InhibitorRemoved in turn, 1000 a second by the clock
// (however slowly anyone reads them: what is due is sent, a batch at a
// time once the last has left for the bus, below the calls), the
// inhibitors unchanged, and at its end writes "SENT MS" into FILE.flood:
// the signals it sent and the milliseconds from the first to the last
// one's leaving for the bus; --end-when-asked ends at the first call,
// unanswered, as one that crashes (its name and its calls go with it). As
// each call comes it adds to FILE.calls a line "METHOD MS": the method and
// the time it came (CLOCK_MONOTONIC, in milliseconds). Ends at SIGTERM or
// SIGINT.
#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <string>

namespace {

// --late, --late-from: how late the answer comes.
constexpr guint kLateMs = 4000;

struct Service {
  const char* kind;
  const char* bus;
  const char* path;
  const char* xml;  // the interface
};

const Service kServices[] = {
    {"gnome", "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
     "<node><interface name='org.gnome.Mutter.IdleMonitor'>"
     "<method name='GetIdletime'><arg type='t' direction='out'/></method>"
     "<method name='AddUserActiveWatch'><arg type='u' direction='out'/></method>"
     "<method name='RemoveWatch'><arg type='u' direction='in'/></method>"
     "<signal name='WatchFired'><arg type='u'/></signal>"
     "</interface></node>"},
    {"freedesktop", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
     "<node><interface name='org.freedesktop.ScreenSaver'>"
     "<method name='GetSessionIdleTime'><arg type='u' direction='out'/></method>"
     "</interface></node>"},
    {"session-manager", "org.gnome.SessionManager", "/org/gnome/SessionManager",
     "<node><interface name='org.gnome.SessionManager'>"
     "<method name='IsInhibited'><arg type='u' direction='in'/><arg type='b' direction='out'/></method>"
     "<signal name='InhibitorAdded'><arg type='o'/></signal>"
     "<signal name='InhibitorRemoved'><arg type='o'/></signal>"
     "</interface></node>"},
};

struct State {
  const Service* service = nullptr;
  const char* interface = nullptr;
  std::string file, ready;
  bool refuse = false, silent = false, seconds = false, fireAtOnce = false, flood = false, endWhenAsked = false;
  unsigned long silentFrom = 0, lateAt = 0, lateFrom = 0;  // the call's number from 1; 0: none
  std::deque<GDBusMethodInvocation*> late;                 // the calls whose answers wait, oldest first
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  // gnome: the user-active watches by id, with their owners; the last
  // input seen.
  std::map<guint32, std::string> watches;
  guint32 nextWatch = 1;
  long long lastInputNs = -1;
  // session-manager: the flags inhibited now; inhibitors made so far.
  guint32 flags = 0;
  unsigned inhibitors = 0;
  // --flood: when it began (monotonic, us) and the signals sent so far.
  gint64 floodStart = -1;
  unsigned long long sent = 0;
  bool flushing = false;  // a batch has not yet left for the bus
  // The calls so far, and FILE.calls, where each is noted as it comes.
  unsigned long calls = 0;
  std::ofstream callLog;
};

// The file's modification time in ns; -1 without the file.
long long ModifiedNs(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Milliseconds since the file's modification; -1 without the file.
long long IdleMs(const std::string& file) {
  const long long modified = ModifiedNs(file);
  if (modified < 0) return -1;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long ms = (static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec - modified) / 1000000;
  return ms < 0 ? 0 : ms;
}

guint32 InhibitedFlags(const std::string& file) {
  std::ifstream in(file);
  unsigned long flags = 0;
  return in >> flags ? static_cast<guint32>(flags) : 0;
}

void Fail(GDBusMethodInvocation* invocation, bool refused) {
  g_dbus_method_invocation_return_dbus_error(
      invocation, refused ? "org.freedesktop.DBus.Error.NotSupported" : "org.freedesktop.DBus.Error.Failed",
      "no answer");
}

void Answer(State& s, GDBusMethodInvocation* invocation);
gboolean OnFloodTick(gpointer data);

// --late, --late-from: the oldest waiting call's answer, its time come.
gboolean OnLateAnswer(gpointer data) {
  State& s = *static_cast<State*>(data);
  GDBusMethodInvocation* invocation = s.late.front();
  s.late.pop_front();
  Answer(s, invocation);
  return G_SOURCE_REMOVE;
}

void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
            GDBusMethodInvocation* invocation, gpointer data) {
  State& s = *static_cast<State*>(data);
  const unsigned long call = ++s.calls;
  s.callLog << method << " " << g_get_monotonic_time() / 1000 << std::endl;
  if (s.endWhenAsked) ::_exit(0);
  if (s.silent || (s.silentFrom != 0 && call >= s.silentFrom)) {
    g_object_ref(invocation);  // kept unanswered for good
    return;
  }
  if (call == s.lateAt || (s.lateFrom != 0 && call >= s.lateFrom)) {
    s.late.push_back(invocation);
    g_timeout_add(kLateMs, OnLateAnswer, &s);
    return;
  }
  Answer(s, invocation);
}

void Answer(State& s, GDBusMethodInvocation* invocation) {
  const std::string sender = g_dbus_method_invocation_get_sender(invocation);
  GVariant* parameters = g_dbus_method_invocation_get_parameters(invocation);
  if (s.refuse) return Fail(invocation, true);
  const std::string m = g_dbus_method_invocation_get_method_name(invocation);
  const std::string kind = s.service->kind;
  if (kind == "session-manager" && m == "IsInhibited") {
    guint32 asked = 0;
    g_variant_get(parameters, "(u)", &asked);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", (InhibitedFlags(s.file) & asked) != 0));
    if (s.flood && s.floodStart < 0) {
      s.floodStart = g_get_monotonic_time();
      g_timeout_add_full(G_PRIORITY_LOW, 5, OnFloodTick, &s, nullptr);
    }
    return;
  }
  if (kind == "gnome" && m == "AddUserActiveWatch") {
    const guint32 id = s.nextWatch++;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    if (s.fireAtOnce)
      g_dbus_connection_emit_signal(s.bus, sender.c_str(), s.service->path, s.interface, "WatchFired",
                                    g_variant_new("(u)", id), nullptr);
    else
      s.watches[id] = sender;
    return;
  }
  if (kind == "gnome" && m == "RemoveWatch") {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    s.watches.erase(id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  const long long idle = IdleMs(s.file);
  if (idle < 0) return Fail(invocation, false);
  if (kind == "gnome" && m == "GetIdletime") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(t)", static_cast<guint64>(idle)));
  } else if (kind == "freedesktop" && m == "GetSessionIdleTime") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u)", static_cast<guint32>(s.seconds ? idle / 1000 : idle)));
  } else {
    Fail(invocation, false);
  }
}

// The file changed: input fires the user-active watches; a change of the
// inhibited flags is announced.
void OnFileChanged(State& s) {
  const std::string kind = s.service->kind;
  if (kind == "gnome") {
    const long long modified = ModifiedNs(s.file);
    if (modified > s.lastInputNs) {
      for (const auto& [id, owner] : s.watches)
        g_dbus_connection_emit_signal(s.bus, owner.c_str(), s.service->path, s.interface, "WatchFired",
                                      g_variant_new("(u)", id), nullptr);
      s.watches.clear();
    }
    if (modified >= 0) s.lastInputNs = modified;
  } else if (kind == "session-manager") {
    const guint32 flags = InhibitedFlags(s.file);
    const std::string inhibitor = std::string(s.service->path) + "/Inhibitor" + std::to_string(s.inhibitors);
    if (flags & ~s.flags) {
      ++s.inhibitors;
      g_dbus_connection_emit_signal(s.bus, nullptr, s.service->path, s.interface, "InhibitorAdded",
                                    g_variant_new("(o)", inhibitor.c_str()), nullptr);
    }
    if (s.flags & ~flags)
      g_dbus_connection_emit_signal(s.bus, nullptr, s.service->path, s.interface, "InhibitorRemoved",
                                    g_variant_new("(o)", inhibitor.c_str()), nullptr);
    s.flags = flags;
  }
  g_dbus_connection_flush_sync(s.bus, nullptr, nullptr);
}

gboolean OnInotify(gint fd, GIOCondition, gpointer data) {
  State& s = *static_cast<State*>(data);
  const std::string name = s.file.substr(s.file.rfind('/') + 1);
  alignas(inotify_event) char buf[4096];
  bool ours = false;
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0)
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      if (ev->len > 0 && name == ev->name) ours = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  if (ours) OnFileChanged(s);
  return G_SOURCE_CONTINUE;
}

// --flood: the signals due by the clock since the flood began, a batch at
// a time once the last has left, at a lower priority than the calls: a
// flood that fell behind on a busy machine holds an answer up by a batch,
// not by its backlog.
void OnFlushed(GObject* bus, GAsyncResult* result, gpointer data) {
  g_dbus_connection_flush_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  static_cast<State*>(data)->flushing = false;
}

gboolean OnFloodTick(gpointer data) {
  State& s = *static_cast<State*>(data);
  if (s.flushing) return G_SOURCE_CONTINUE;
  constexpr unsigned long long kBatch = 50;
  const unsigned long long due = static_cast<unsigned long long>(g_get_monotonic_time() - s.floodStart) / 1000;
  for (const unsigned long long until = std::min(due, s.sent + kBatch); s.sent < until; ++s.sent) {
    const std::string inhibitor = std::string(s.service->path) + "/Inhibitor" + std::to_string(s.sent);
    g_dbus_connection_emit_signal(s.bus, nullptr, s.service->path, s.interface,
                                  s.sent % 2 ? "InhibitorRemoved" : "InhibitorAdded",
                                  g_variant_new("(o)", inhibitor.c_str()), nullptr);
  }
  s.flushing = true;
  g_dbus_connection_flush(s.bus, nullptr, OnFlushed, &s);
  return G_SOURCE_CONTINUE;
}

void OnNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
  State& s = *static_cast<State*>(data);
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
    if (a == "--refuse") {
      s.refuse = true;
    } else if (a == "--silent") {
      s.silent = true;
    } else if (a == "--seconds") {
      s.seconds = true;
    } else if (a == "--fire-at-once") {
      s.fireAtOnce = true;
    } else if (a == "--flood") {
      s.flood = true;
    } else if (a == "--end-when-asked") {
      s.endWhenAsked = true;
    } else if (a.rfind("--silent-from=", 0) == 0 || a.rfind("--late=", 0) == 0 || a.rfind("--late-from=", 0) == 0) {
      unsigned long& call = a[2] == 's' ? s.silentFrom : a[6] == '=' ? s.lateAt : s.lateFrom;
      call = std::strtoul(a.c_str() + a.find('=') + 1, nullptr, 10);
      if (call == 0) {
        positional = -1;
        break;
      }
    } else if (positional == 0) {
      for (const Service& service : kServices)
        if (a == service.kind) s.service = &service;
      ++positional;
    } else if (positional == 1) {
      s.file = a;
      ++positional;
    } else if (positional == 2) {
      s.ready = a;
      ++positional;
    } else {
      positional = -1;
      break;
    }
  }
  if (!s.service || s.file.empty() || s.file.find('/') == std::string::npos || positional < 0) {
    std::fprintf(stderr,
                 "usage: %s gnome|freedesktop|session-manager /path/FILE [READY]\n"
                 "       [--refuse|--silent|--silent-from=N|--late=N|--late-from=N|--seconds|--fire-at-once|\n"
                 "        --flood|--end-when-asked]\n",
                 argv[0]);
    return 2;
  }
  s.callLog.open(s.file + ".calls", std::ios::trunc);
  GError* error = nullptr;
  s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!s.bus) {
    std::fprintf(stderr, "fake idle monitor: no session bus: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(s.service->xml, nullptr);
  s.interface = node->interfaces[0]->name;
  static const GDBusInterfaceVTable kVTable = {OnCall, nullptr, nullptr, {}};
  const guint object =
      g_dbus_connection_register_object(s.bus, s.service->path, node->interfaces[0], &kVTable, &s, nullptr, &error);
  if (!object) {
    std::fprintf(stderr, "fake idle monitor: %s\n", error->message);
    return 1;
  }
  // The file's folder, for the changes the test makes.
  const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify < 0 || ::inotify_add_watch(inotify, s.file.substr(0, s.file.rfind('/')).c_str(),
                                         IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO |
                                             IN_MOVED_FROM) < 0) {
    std::fprintf(stderr, "fake idle monitor: cannot watch %s\n", s.file.c_str());
    return 1;
  }
  s.lastInputNs = ModifiedNs(s.file);
  s.flags = InhibitedFlags(s.file);
  g_unix_fd_add(inotify, G_IO_IN, OnInotify, &s);
  s.loop = g_main_loop_new(nullptr, FALSE);
  const guint owner = g_bus_own_name_on_connection(s.bus, s.service->bus, G_BUS_NAME_OWNER_FLAGS_NONE,
                                                   OnNameAcquired, OnNameLost, &s, nullptr);
  g_unix_signal_add(SIGTERM, OnSignal, &s);
  g_unix_signal_add(SIGINT, OnSignal, &s);
  g_main_loop_run(s.loop);
  if (s.floodStart >= 0) {
    // What was sent has left for the bus.
    g_dbus_connection_flush_sync(s.bus, nullptr, nullptr);
    const gint64 ms = (g_get_monotonic_time() - s.floodStart) / 1000;
    std::ofstream(s.file + ".flood") << s.sent << " " << ms << "\n";
  }
  g_bus_unown_name(owner);
  g_dbus_connection_unregister_object(s.bus, object);
  g_dbus_node_info_unref(node);
  g_main_loop_unref(s.loop);
  g_object_unref(s.bus);
  ::close(inotify);
  return 0;
}
