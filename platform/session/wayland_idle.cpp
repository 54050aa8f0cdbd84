/*
 * Reads the seat's idle state from a Wayland compositor. It binds a seat and the idle notifier
 * from the registry, then asks for a notification that fires after kNotifyAfterMs without input;
 * the idled and resumed callbacks set a flag and a timestamp. IdleMs polls: each call reads
 * pending events without waiting, and a broken connection or a removed global tears everything
 * down and blocks reconnecting for kRetryMs. The callbacks run only inside Pump, on the calling
 * thread.
 */
#include "platform/session/wayland_idle.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "platform/session/steady_ms.h"

namespace plat {

struct WaylandIdleSource::Impl {
  std::string name;
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  ext_idle_notifier_v1* notifier = nullptr;
  ext_idle_notification_v1* notification = nullptr;
  // Kept so that a later global removal can be matched to what was bound.
  uint32_t seatName = 0, notifierName = 0;  // their globals
  bool lost = false;                        // one of those globals went away
  bool idle = false;
  int64_t idledAt = 0;
  // INT64_MIN lets the first IdleMs connect at once.
  int64_t nextTry = INT64_MIN;

  bool Connect();
  void Disconnect();
  bool Pump(int timeoutMs);
  bool Roundtrip(int timeoutMs);

  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, uint32_t name);
  static void OnIdled(void* data, ext_idle_notification_v1* notification);
  static void OnResumed(void* data, ext_idle_notification_v1* notification);
  static void OnSyncDone(void* data, wl_callback* callback, uint32_t serial);
  static const wl_registry_listener kRegistryListener;
  static const ext_idle_notification_v1_listener kNotificationListener;
  static const wl_callback_listener kSyncListener;
};

// Only the first seat and the first notifier announced are bound; later globals of the same
// interface are ignored.
void WaylandIdleSource::Impl::OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                                       uint32_t /*version*/) {
  Impl& d = *static_cast<Impl*>(data);
  // Version 1 of both is all that is used; every compositor offers it.
  if (!d.seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
    d.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    d.seatName = name;
  } else if (!d.notifier && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
    d.notifier = static_cast<ext_idle_notifier_v1*>(
        wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    d.notifierName = name;
  }
}

void WaylandIdleSource::Impl::OnGlobalRemove(void* data, wl_registry* /*registry*/, uint32_t name) {
  Impl& d = *static_cast<Impl*>(data);
  // Only globals that were bound count; IdleMs checks `lost` after each pump and reconnects.
  if ((d.seat && name == d.seatName) || (d.notifier && name == d.notifierName)) d.lost = true;
}

void WaylandIdleSource::Impl::OnIdled(void* data, ext_idle_notification_v1* /*notification*/) {
  Impl& d = *static_cast<Impl*>(data);
  d.idle = true;
  // Stamped when the event is dispatched, which is at or after the moment the compositor sent it.
  d.idledAt = SteadyMs();
}

void WaylandIdleSource::Impl::OnResumed(void* data, ext_idle_notification_v1* /*notification*/) {
  static_cast<Impl*>(data)->idle = false;
}

// Here the data is Roundtrip's local `done` flag, not the Impl.
void WaylandIdleSource::Impl::OnSyncDone(void* data, wl_callback* /*callback*/, uint32_t /*serial*/) {
  *static_cast<bool*>(data) = true;
}

const wl_registry_listener WaylandIdleSource::Impl::kRegistryListener = {OnGlobal, OnGlobalRemove};
const ext_idle_notification_v1_listener WaylandIdleSource::Impl::kNotificationListener = {OnIdled, OnResumed};
const wl_callback_listener WaylandIdleSource::Impl::kSyncListener = {OnSyncDone};

// Reads what the compositor sent within `timeoutMs` and hands it to the
// listeners; false when the connection is broken.
bool WaylandIdleSource::Impl::Pump(int timeoutMs) {
  // libwayland's read protocol: prepare_read fails while events are still queued, so those are
  // dispatched first. After it succeeds, exactly one of read_events or cancel_read must follow,
  // and each path below does exactly one.
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0) return false;
  // EAGAIN means the outgoing buffer is full, not that the connection is broken; the rest is sent
  // on a later flush.
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return false;
  }
  pollfd p{wl_display_get_fd(display), POLLIN, 0};
  const int r = ::poll(&p, 1, timeoutMs);
  if (r > 0) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
    // A timeout (r == 0) or an interrupted poll is not a failure: the queued events are still
    // dispatched.
    if (r < 0 && errno != EINTR) return false;
  }
  return wl_display_dispatch_pending(display) >= 0 && wl_display_get_error(display) == 0;
}

// Waits until the compositor has answered everything sent so far, at most
// `timeoutMs` (a compositor that accepts and never answers does not hold
// the caller).
bool WaylandIdleSource::Impl::Roundtrip(int timeoutMs) {
  bool done = false;
  // The callback fires once the compositor has handled every earlier request, including the
  // registry request, so by then all globals have been announced.
  wl_callback* callback = wl_display_sync(display);
  if (!callback) return false;
  wl_callback_add_listener(callback, &kSyncListener, &done);
  const int64_t until = SteadyMs() + timeoutMs;
  bool ok = true;
  while (ok && !done) {
    const int64_t left = until - SteadyMs();
    if (left <= 0) break;
    // Each pump waits only for what is left of the deadline, e.g. 1000 ms in total across however
    // many reads it takes.
    ok = Pump(static_cast<int>(left));
  }
  // Destroyed before returning because its listener points at the local `done`; a reply that came
  // later would otherwise write to a dead stack slot.
  wl_callback_destroy(callback);
  return ok && done;
}

bool WaylandIdleSource::Impl::Connect() {
  display = wl_display_connect(name.empty() ? nullptr : name.c_str());
  if (!display) return false;
  registry = wl_display_get_registry(display);
  if (registry) wl_registry_add_listener(registry, &kRegistryListener, this);
  // The seat and notifier are set only by OnGlobal during this roundtrip; a compositor without
  // either is dropped.
  if (!registry || !Roundtrip(WaylandIdleSource::kConnectWaitMs) || !seat || !notifier) {
    Disconnect();
    return false;
  }
  notification = ext_idle_notifier_v1_get_idle_notification(notifier, WaylandIdleSource::kNotifyAfterMs, seat);
  if (!notification) {
    Disconnect();
    return false;
  }
  // Adding the listener after creation loses nothing, because events are dispatched only within
  // Pump.
  ext_idle_notification_v1_add_listener(notification, &kNotificationListener, this);
  return true;
}

// Proxies are destroyed before the display. `lost` and `idle` are reset so that a new connection
// starts from active.
void WaylandIdleSource::Impl::Disconnect() {
  if (notification) ext_idle_notification_v1_destroy(notification);
  if (notifier) ext_idle_notifier_v1_destroy(notifier);
  if (seat) wl_seat_destroy(seat);
  if (registry) wl_registry_destroy(registry);
  if (display) wl_display_disconnect(display);
  notification = nullptr;
  notifier = nullptr;
  seat = nullptr;
  registry = nullptr;
  display = nullptr;
  lost = false;
  idle = false;
}

WaylandIdleSource::WaylandIdleSource(std::string display) : impl_(std::make_unique<Impl>()) {
  impl_->name = std::move(display);
}

WaylandIdleSource::~WaylandIdleSource() { impl_->Disconnect(); }

bool WaylandIdleSource::Connected() const { return impl_->display != nullptr; }

int64_t WaylandIdleSource::IdleMs() {
  Impl& d = *impl_;
  if (!d.display) {
    // Within the retry window no connect is tried, so a missing compositor costs nothing per call.
    if (SteadyMs() < d.nextTry) return -1;
    if (!d.Connect()) {
      d.nextTry = SteadyMs() + kRetryMs;
      return -1;
    }
  }
  // Pump(0) reads only what has already arrived and never blocks.
  if (!d.Pump(0) || d.lost) {
    d.Disconnect();
    d.nextTry = SteadyMs() + kRetryMs;
    return -1;
  }
  // Idle since the last input, which lay kNotifyAfterMs before "idled".
  return d.idle ? SteadyMs() - d.idledAt + kNotifyAfterMs : 0;
}

}  // namespace plat
