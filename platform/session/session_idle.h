// The user's idle time on this desktop session, from every source that
// can tell it, and the services host's list of those sources.
//
// A source either sees the whole session's input (the X server's count on
// an X11 session, the compositor's idle notifications, the desktop's idle
// monitor on the session bus) or only part of it (our own programs' input
// stamp; on a Wayland session the X server, XWayland, which sees only the
// input of X clients). A partial source can show the user active, never
// idle by itself: the session's idle time is the least that any source
// reports, but only while a whole-session source answers; with none, the
// idle time cannot be told and the screen saver must not start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/idle.h"

namespace plat {

class SessionIdle : public IdleSource {
 public:
  struct Source {
    std::string name;  // one word, as noted for the options program
    std::unique_ptr<IdleSource> source;
    bool wholeSession = true;
  };

  // `note`: write the name of the source that tells the idle time, at each
  // change, for the options program (NoteIdleSource), and remove the note
  // at the end.
  explicit SessionIdle(std::vector<Source> sources, bool note = false);
  ~SessionIdle() override;
  SessionIdle(const SessionIdle&) = delete;
  SessionIdle& operator=(const SessionIdle&) = delete;

  // The least idle time of the sources that answer; -1 while no
  // whole-session source answers.
  int64_t IdleMs() override;
  // The first whole-session source (in list order) that answered at the
  // last look, kNoIdleSource when none did ("" before the first look).
  const std::string& Teller() const { return teller_; }
  const std::vector<Source>& sources() const { return sources_; }

 private:
  std::vector<Source> sources_;
  bool note_;
  std::string teller_;
};

// The sources of the session this process runs in, as the environment
// names it: a Wayland session (XDG_SESSION_TYPE "wayland"; without a type
// "wayland" or "x11", WAYLAND_DISPLAY set) asks the compositor, an X11
// session its X server; both ask the session bus's idle monitors; the X
// server of a Wayland session and our own input stamp count as partial. Connects lazily, on the calling thread;
// use the object from that thread only.
std::unique_ptr<SessionIdle> OpenSessionIdle(bool note = true);

}  // namespace plat
