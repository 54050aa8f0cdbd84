// The user's idle time on this desktop session, from the sources that can
// tell it, and the services host's list of those sources.
//
// A source either sees the whole session's input (the X server's count on
// an X11 session, the compositor's idle notifications, the desktop's idle
// monitor on the session bus) or only part of it (our own programs' input
// stamp; on a Wayland session the X server, XWayland, which sees only the
// input of X clients). The whole-session sources are ranked: the first in
// the list that answers tells the session's idle time, and those after it
// are not asked (the freedesktop monitor, last, answers in seconds on some
// desktops and in milliseconds on others: it must not overrule a source
// whose unit is known). A partial source can show the user active, never
// idle by itself: the session's idle time is the least of the teller's and
// the partial sources'; with no teller, the idle time cannot be told and
// the screen saver must not start. Whether the session is asked not to go
// idle is another source's to say (SessionInhibition, dbus_idle.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/idle.h"

namespace plat {

class SessionBus;

class SessionIdle : public IdleSource {
 public:
  struct Source {
    std::string name;  // one word, as noted for the options program
    std::unique_ptr<IdleSource> source;
    bool wholeSession = true;
  };

  // `sources` in their rank. `note`: write the name of the source that
  // tells the idle time, at each change, for the options program
  // (NoteIdleSource), and remove the note at the end.
  explicit SessionIdle(std::vector<Source> sources, bool note = false);
  ~SessionIdle() override;
  SessionIdle(const SessionIdle&) = delete;
  SessionIdle& operator=(const SessionIdle&) = delete;

  // The idle time of the first whole-session source that answers, or less
  // when a partial source that answers saw input since; -1 while no
  // whole-session source answers.
  int64_t IdleMs() override;
  // The sources' wake descriptors in one (an epoll instance), readable when
  // any of them is. The session wakes its watcher when, at the last look,
  // the teller can wake it and every partial source that answered can.
  int WakeFd() override;
  void WakeOnInputAfterIdle(int64_t ms) override;
  bool TakeWakes() override;
  bool CanWake() override;
  // The first whole-session source (in list order) that answered at the
  // last look, kNoIdleSource when none did ("" before the first look).
  const std::string& Teller() const { return teller_; }
  const std::vector<Source>& sources() const { return sources_; }

 private:
  std::vector<Source> sources_;
  bool note_;
  std::string teller_;
  std::vector<bool> answered_;  // per source, at the last look
  int epoll_ = -1;
  std::vector<int> watched_;  // the descriptors in epoll_
};

// The sources of the session this process runs in, as the environment
// names it, in their rank: a Wayland session (XDG_SESSION_TYPE "wayland";
// without a type "wayland" or "x11", WAYLAND_DISPLAY set) asks the
// compositor, an X11 session its X server; after them GNOME's idle monitor,
// then the freedesktop one, on the session bus (`bus`, shared with the
// session's other questions there such as SessionInhibition; null: a
// connection of its own); the X server of a Wayland session and our own
// input stamp count as partial. Connects lazily, on the calling thread; use
// the object from that thread only.
std::unique_ptr<SessionIdle> OpenSessionIdle(bool note = true, std::shared_ptr<SessionBus> bus = nullptr);

}  // namespace plat
