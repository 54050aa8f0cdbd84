// The user's idle time from the desktop's idle monitor on the session bus:
// GNOME's (org.gnome.Mutter.IdleMonitor, GetIdletime) or the freedesktop
// screen saver's (org.freedesktop.ScreenSaver, GetSessionIdleTime, which
// KDE answers on X11), both in milliseconds. Only a running desktop is
// asked: no service is started for the question.
//
// The bus is $DBUS_SESSION_BUS_ADDRESS, else the user's bus socket
// "$XDG_RUNTIME_DIR/bus"; nothing is launched when neither is there. Use
// one object (and the bus it shares) from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/idle.h"

namespace plat {

// A private connection to the session bus, shared by the sources that ask
// over it. Connects on first use and, after a failure, again at most every
// kRetryMs.
class SessionBus {
 public:
  static constexpr int64_t kRetryMs = 10000;
  // The longest wait for an answer.
  static constexpr int kCallWaitMs = 500;

  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // The bus address this session names ("" when none).
  static std::string Address();

  struct Call {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
  };
  // Calls a method without arguments that answers one unsigned number of
  // 64 (`wide`) or 32 bits; false when there is no bus, no such service, an
  // error or no answer in time, or an answer of another shape.
  bool CallForNumber(const Call& call, bool wide, uint64_t& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class DBusIdleSource : public IdleSource {
 public:
  enum class Monitor { kGnome, kFreedesktop };
  // After a failed call the service is asked again only this much later.
  static constexpr int64_t kRetryMs = 5000;

  DBusIdleSource(std::shared_ptr<SessionBus> bus, Monitor monitor);
  // -1 when the monitor does not answer.
  int64_t IdleMs() override;

 private:
  std::shared_ptr<SessionBus> bus_;
  Monitor monitor_;
  int64_t nextTry_ = INT64_MIN;
};

}  // namespace plat
