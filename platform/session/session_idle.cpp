/*
 * Merges several idle sources into one ranked answer. IdleMs asks the sources in list order,
 * records which ones answered, and returns the least idle time among them, but only when a
 * whole-session source answered. CanWake works from that record, so it reflects the last IdleMs
 * call. WakeFd folds every source's descriptor into one epoll instance that is kept across calls
 * and brought up to date on each call. OpenSessionIdle builds the ranked list from the
 * environment, and both bus monitors share one SessionBus.
 */
#include "platform/session/session_idle.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/session/dbus_idle.h"
#include "platform/session/wayland_idle.h"
#include "platform/system/session_link.h"
#include "platform/x11/x11_desktop.h"

namespace plat {

SessionIdle::SessionIdle(std::vector<Source> sources, bool note) : sources_(std::move(sources)), note_(note) {}

SessionIdle::~SessionIdle() {
  // An empty name removes the note this object kept up to date.
  if (note_) NoteIdleSource("");
  if (epoll_ >= 0) ::close(epoll_);
}

int64_t SessionIdle::IdleMs() {
  int64_t least = -1;
  const Source* teller = nullptr;
  // Reset on every look, so CanWake judges only by the sources that answered this time.
  answered_.assign(sources_.size(), false);
  for (size_t i = 0; i < sources_.size(); ++i) {
    const Source& s = sources_[i];
    // Below the teller a whole-session source is not asked: it could only
    // overrule a better one.
    if (!s.source || (s.wholeSession && teller)) continue;
    const int64_t idle = s.source->IdleMs();
    // A negative answer means the source cannot tell now: it is not marked answered and cannot
    // become the teller.
    if (idle < 0) continue;
    answered_[i] = true;
    if (s.wholeSession) teller = &s;
    // Partial sources after the teller are still asked. For example, wayland answering 30000 and
    // input-stamp answering 5000 gives 5000; input-stamp alone gives -1, because there is no
    // teller.
    if (least < 0 || idle < least) least = idle;
  }
  const std::string name = teller ? teller->name : std::string(kNoIdleSource);
  // The note is written only when the teller's name differs from the last one, so a steady teller
  // costs no writes.
  if (name != teller_) {
    teller_ = name;
    if (note_) NoteIdleSource(teller_);
  }
  return teller ? least : -1;
}

int SessionIdle::WakeFd() {
  std::vector<int> fds;
  for (const Source& s : sources_)
    if (s.source && s.source->WakeFd() >= 0) fds.push_back(s.source->WakeFd());
  if (fds.empty()) return -1;
  // Created once, on the first call that finds a descriptor, and closed only by the destructor.
  if (epoll_ < 0) epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return -1;
  // A source's descriptor may change (a connection made again, or lost),
  // and a new one may have the number of one closed meanwhile, which the
  // kernel took out of the set with it: each is added again (EEXIST for one
  // still in), the others taken out.
  for (int fd : watched_)
    if (std::find(fds.begin(), fds.end(), fd) == fds.end()) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  watched_.clear();
  for (int fd : fds) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    // watched_ is rebuilt from the descriptors that are now in the set; a descriptor whose add
    // fails for another reason is left out.
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0 || errno == EEXIST) watched_.push_back(fd);
  }
  return epoll_;
}

void SessionIdle::WakeOnInputAfterIdle(int64_t ms) {
  for (const Source& s : sources_)
    if (s.source) s.source->WakeOnInputAfterIdle(ms);
}

bool SessionIdle::TakeWakes() {
  bool news = false;
  // The call comes before `||` so that every source's TakeWakes runs; `news || ...` would skip the
  // rest after the first true.
  for (const Source& s : sources_)
    if (s.source) news = s.source->TakeWakes() || news;
  return news;
}

// At most one whole-session source can be marked answered (the teller), so the result is its
// answer, provided every answering partial source can wake. Before the first look, answered_ is
// empty and the result is false.
bool SessionIdle::CanWake() {
  bool teller = false;
  for (size_t i = 0; i < sources_.size() && i < answered_.size(); ++i) {
    if (!answered_[i]) continue;
    const bool wakes = sources_[i].source->CanWake();
    if (sources_[i].wholeSession)
      teller = wakes;
    else if (!wakes)
      return false;
  }
  return teller;
}

std::unique_ptr<SessionIdle> OpenSessionIdle(bool note, std::shared_ptr<SessionBus> bus) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool onWayland = IsWaylandSession();
  std::vector<SessionIdle::Source> sources;
  if (onWayland)
    sources.push_back({"wayland", std::make_unique<WaylandIdleSource>(wayland ? wayland : ""), true});
  // On a Wayland session the X server sees only X clients' input, so it counts as partial and is
  // named "xwayland".
  if (std::unique_ptr<X11Desktop> x = X11Desktop::Open())
    sources.push_back({onWayland ? "xwayland" : "x11", std::move(x), !onWayland});
  // One connection serves both monitors; the caller may pass one that it also shares with other
  // bus users.
  if (!bus) bus = std::make_shared<SessionBus>();
  sources.push_back({"gnome", std::make_unique<DBusIdleSource>(bus, DBusIdleSource::Monitor::kGnome), true});
  sources.push_back(
      {"freedesktop", std::make_unique<DBusIdleSource>(bus, DBusIdleSource::Monitor::kFreedesktop), true});
  sources.push_back({"input-stamp", std::make_unique<InputStampSource>(), false});
  return std::make_unique<SessionIdle>(std::move(sources), note);
}

}  // namespace plat
