#include "platform/session/session_idle.h"

#include <cstdlib>
#include <cstring>

#include "platform/session/dbus_idle.h"
#include "platform/session/wayland_idle.h"
#include "platform/x11/x11_desktop.h"

namespace plat {

SessionIdle::SessionIdle(std::vector<Source> sources, bool note)
    : sources_(std::move(sources)), note_(note) {}

SessionIdle::~SessionIdle() {
  if (note_) NoteIdleSource("");
}

int64_t SessionIdle::IdleMs() {
  int64_t least = -1;
  const Source* teller = nullptr;
  for (const Source& s : sources_) {
    const int64_t idle = s.source ? s.source->IdleMs() : -1;
    if (idle < 0) continue;
    if (s.wholeSession && !teller) teller = &s;
    if (least < 0 || idle < least) least = idle;
  }
  const std::string name = teller ? teller->name : std::string(kNoIdleSource);
  if (name != teller_) {
    teller_ = name;
    if (note_) NoteIdleSource(teller_);
  }
  return teller ? least : -1;
}

std::unique_ptr<SessionIdle> OpenSessionIdle(bool note) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  // The session's own word first; without it, a Wayland display named.
  const bool typed = type && (std::strcmp(type, "wayland") == 0 || std::strcmp(type, "x11") == 0);
  const bool onWayland = typed ? std::strcmp(type, "wayland") == 0 : (wayland && *wayland);
  std::vector<SessionIdle::Source> sources;
  if (onWayland)
    sources.push_back({"wayland", std::make_unique<WaylandIdleSource>(wayland ? wayland : ""), true});
  if (std::unique_ptr<X11Desktop> x = X11Desktop::Open())
    sources.push_back({onWayland ? "xwayland" : "x11", std::move(x), !onWayland});
  auto bus = std::make_shared<SessionBus>();
  sources.push_back({"gnome", std::make_unique<DBusIdleSource>(bus, DBusIdleSource::Monitor::kGnome), true});
  sources.push_back(
      {"freedesktop", std::make_unique<DBusIdleSource>(bus, DBusIdleSource::Monitor::kFreedesktop), true});
  sources.push_back({"input-stamp", std::make_unique<InputStampSource>(), false});
  return std::make_unique<SessionIdle>(std::move(sources), note);
}

}  // namespace plat
