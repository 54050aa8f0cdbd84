// The user's idle time from a Wayland compositor, through its idle
// notifications (the ext-idle-notify-v1 protocol): the compositor says when
// the seat has seen no input for a second ("idled") and when input comes
// again ("resumed"). A compositor honours idle inhibitors here, so a video
// that keeps the screen on keeps the user active too.
//
// Connects on first use and, after a failure (no compositor, the protocol
// not offered, the connection lost), again at most every kRetryMs. Use one
// object from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/idle.h"

namespace plat {

class WaylandIdleSource : public IdleSource {
 public:
  // The idle time after which the compositor reports the seat idle.
  static constexpr uint32_t kNotifyAfterMs = 1000;
  // The longest wait for the compositor's answer while connecting.
  static constexpr int kConnectWaitMs = 1000;
  static constexpr int64_t kRetryMs = 10000;

  // `display`: the compositor's socket, a name in $XDG_RUNTIME_DIR or an
  // absolute path, as $WAYLAND_DISPLAY says it ("": libwayland's default).
  explicit WaylandIdleSource(std::string display);
  ~WaylandIdleSource() override;
  WaylandIdleSource(const WaylandIdleSource&) = delete;
  WaylandIdleSource& operator=(const WaylandIdleSource&) = delete;

  // 0 while the seat is not idle; after "idled", the time since the last
  // input. -1 without a connection that offers the notifications.
  int64_t IdleMs() override;
  // Connected to a compositor that offers the notifications.
  bool Connected() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
