// A Wayland display of a test's own that offers what an idle source asks
// for and nothing else: a seat and the idle notifier (ext-idle-notify-v1),
// each on request. It listens on a new socket in $XDG_RUNTIME_DIR (name())
// and serves on a thread of its own; the test says when the seat goes idle
// (SetIdle(true): "idled" to every notification) and when input comes again
// (SetIdle(false): "resumed"). Not a compositor: no surface, no input.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <list>
#include <string>
#include <thread>

#include "ext-idle-notify-v1-server-protocol.h"

namespace testutil {

class FakeCompositor {
 public:
  struct Options {
    bool seat = true;
    bool notifier = true;
  };

  FakeCompositor() : FakeCompositor(Options{}) {}
  explicit FakeCompositor(const Options& options) {
    display_ = wl_display_create();
    if (!display_) return;
    const char* name = wl_display_add_socket_auto(display_);
    if (!name || ::pipe2(control_, O_CLOEXEC) != 0) return;
    name_ = name;
    if (options.seat) wl_global_create(display_, &wl_seat_interface, 1, this, BindSeat);
    if (options.notifier) wl_global_create(display_, &ext_idle_notifier_v1_interface, 1, this, BindNotifier);
    control_source_ =
        wl_event_loop_add_fd(wl_display_get_event_loop(display_), control_[0], WL_EVENT_READABLE, OnControl, this);
    thread_ = std::thread([this] {
      while (!stopped_) {
        wl_event_loop_dispatch(wl_display_get_event_loop(display_), -1);
        wl_display_flush_clients(display_);
      }
    });
  }
  ~FakeCompositor() {
    if (thread_.joinable()) {
      Send('q');
      thread_.join();
    }
    if (control_source_) wl_event_source_remove(control_source_);
    if (display_) {
      wl_display_destroy_clients(display_);
      wl_display_destroy(display_);
    }
    for (int fd : control_)
      if (fd >= 0) ::close(fd);
  }
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;

  // The socket's name in $XDG_RUNTIME_DIR, as WAYLAND_DISPLAY takes it;
  // empty when the display could not be made.
  const std::string& name() const { return name_; }
  // Idle notifications the clients hold now.
  int notifications() const { return count_; }
  // Sends "idled" (true) or "resumed" (false) to every notification whose
  // state that changes.
  void SetIdle(bool idle) { Send(idle ? 'i' : 'r'); }
  // Closes every client's connection, as a compositor that ends.
  void DropClients() { Send('d'); }

 private:
  struct Notification {
    wl_resource* resource;
    bool idle;
  };

  void Send(char c) {
    if (control_[1] >= 0) (void)!::write(control_[1], &c, 1);
  }

  static int OnControl(int fd, uint32_t, void* data) {
    auto* self = static_cast<FakeCompositor*>(data);
    char c = 0;
    if (::read(fd, &c, 1) != 1) return 0;
    if (c == 'q') self->stopped_ = true;
    if (c == 'd') wl_display_destroy_clients(self->display_);
    for (Notification& n : self->live_) {
      if (c == 'i' && !n.idle) ext_idle_notification_v1_send_idled(n.resource);
      if (c == 'r' && n.idle) ext_idle_notification_v1_send_resumed(n.resource);
      if (c == 'i' || c == 'r') n.idle = c == 'i';
    }
    return 0;
  }

  static void DestroyRequest(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

  static void BindSeat(wl_client* client, void*, uint32_t version, uint32_t id) {
    // The idle source sends no request on the seat: no implementation.
    wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
  }

  static void GetNotification(wl_client* client, wl_resource* notifier, uint32_t id, uint32_t /*timeout*/,
                              wl_resource* /*seat*/) {
    auto* self = static_cast<FakeCompositor*>(wl_resource_get_user_data(notifier));
    wl_resource* r = wl_resource_create(client, &ext_idle_notification_v1_interface, 1, id);
    if (!r) return;
    self->live_.push_back(Notification{r, false});
    static const struct ext_idle_notification_v1_interface kImpl = {DestroyRequest};
    wl_resource_set_implementation(r, &kImpl, self, [](wl_resource* gone) {
      auto* owner = static_cast<FakeCompositor*>(wl_resource_get_user_data(gone));
      owner->live_.remove_if([gone](const Notification& n) { return n.resource == gone; });
      --owner->count_;
    });
    ++self->count_;
  }

  static void BindNotifier(wl_client* client, void* data, uint32_t version, uint32_t id) {
    wl_resource* r = wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id);
    if (!r) return;
    static const struct ext_idle_notifier_v1_interface kImpl = {DestroyRequest, GetNotification};
    wl_resource_set_implementation(r, &kImpl, data, nullptr);
  }

  wl_display* display_ = nullptr;
  std::string name_;
  int control_[2] = {-1, -1};
  wl_event_source* control_source_ = nullptr;
  std::thread thread_;
  bool stopped_ = false;  // on the server's thread only
  std::atomic<int> count_{0};
  std::list<Notification> live_;  // on the server's thread only
};

}  // namespace testutil
