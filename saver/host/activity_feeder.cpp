#include "saver/host/activity_feeder.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/session/steady_ms.h"

CActivityFeeder::CActivityFeeder(std::vector<plat::IdleSource*> sources, plat::InhibitionSource* inhibition,
                                 plat::NamedEvent* activity, plat::NamedEvent* powerOn, int64_t resumeThresholdMs)
    : m_inhibition(inhibition), m_activity(activity), m_powerOn(powerOn), m_resume(resumeThresholdMs) {
  for (plat::IdleSource* source : sources)
    if (source) m_sources.push_back(source);
}

std::vector<plat::WakingSource*> CActivityFeeder::Waking() const {
  std::vector<plat::WakingSource*> all(m_sources.begin(), m_sources.end());
  if (m_inhibition) all.push_back(m_inhibition);
  return all;
}

int64_t CActivityFeeder::Step(int64_t suspendedMs, int64_t nowMs) {
  if (m_resume.PollWith(suspendedMs) && m_powerOn) m_powerOn->Set();
  int64_t idle = -1;
  bool polled = false;
  for (plat::IdleSource* source : m_sources) {
    const int64_t ms = source->IdleMs();
    if (ms < 0) continue;
    if (idle < 0 || ms < idle) idle = ms;
    // A source that cannot wake the feeder is asked at an interval.
    if (!source->CanWake()) polled = true;
  }
  const bool inhibited = m_inhibition && m_inhibition->Inhibited();
  const bool inhibitionPolled = m_inhibition && !m_inhibition->CanWake();
  // The end of an inhibition counts as input: the screen saver's time-out
  // runs from it, not from the last key before the film.
  if (m_bInhibited && !inhibited) m_releasedAt = nowMs;
  m_bInhibited = inhibited;
  if (idle >= 0 && m_releasedAt != INT64_MIN) idle = std::min(idle, std::max<int64_t>(0, nowMs - m_releasedAt));
  // When nothing can tell the user's idle time the user counts as active:
  // the screen saver never starts over someone at work. Nor over a film.
  const bool active = idle < kActiveMs || inhibited;
  // Cleared only when this feeder set it, so that a set by another program
  // (a test standing in for the user) is seen by the service first.
  m_bHeld = active && m_activity && m_activity->Set();
  if (!active && m_bActive && m_activity) m_activity->Reset();
  m_bActive = active;
  if (idle < 0) return kRetryMs;
  if (inhibited) return inhibitionPolled ? kPollMs : -1;  // its end wakes the feeder
  if (active) return kActiveMs - idle;
  return polled || inhibitionPolled ? kPollMs : -1;
}

void CActivityFeeder::Run(int stopFd, const std::vector<int>& watchFds, const std::function<bool()>& stop) {
  plat::ResumeWatch resume;
  for (plat::IdleSource* source : m_sources) source->WakeOnInputAfterIdle(kActiveMs);
  // The events' folder: an activity event this feeder holds set (the user
  // active, or nothing can tell) and someone else clears is set again at
  // once.
  int events = m_activity ? ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK) : -1;
  if (events >= 0 && ::inotify_add_watch(events, m_activity->dir().c_str(), IN_DELETE | IN_MOVED_FROM) < 0) {
    std::fprintf(stderr, "VrnServices: cannot watch %s (%s); a cleared activity is set again only at the next look\n",
                 m_activity->dir().c_str(), std::strerror(errno));
    ::close(events);
    events = -1;
  }
  const std::vector<plat::WakingSource*> waking = Waking();
  const auto news = [&waking] {
    bool any = false;
    for (plat::WakingSource* source : waking) any = source->TakeWakes() || any;
    return any;
  };
  const auto stopped = [stopFd] {
    pollfd p{stopFd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  };
  bool look = true;      // the first look
  int64_t due = -1;      // when the next look is due without news (steady ms), -1: none
  for (;;) {
    look = news() || look || (due >= 0 && plat::SteadyMs() >= due);
    if (look) {
      // However much news comes, the stop is seen before every look.
      if (stopped()) break;
      look = false;
      resume.Take();
      const int64_t now = plat::SteadyMs();
      const int64_t wait = Step(plat::SuspendedMs(), now);
      due = wait < 0 ? -1 : now + wait;
      if (m_afterLook) m_afterLook();
      // What the folder told up to here is no news: the look set the event
      // where it holds it, and its own clear (the user gone idle) would
      // wake it for nothing. A clear by someone else since the look shows
      // in the event itself.
      char drained[1024];
      while (events >= 0 && ::read(events, drained, sizeof drained) > 0) {
      }
      look = m_bHeld && !m_activity->IsSet();
    }
    if (stop && stop()) break;
    // News the look's own questions took in would not show on the
    // descriptors: look again at once.
    if (look || news()) {
      look = true;
      continue;
    }
    // A source found lost while its news was taken has left the wait
    // (its descriptor with it): its loss may be the session's end.
    if (stop && stop()) break;
    std::vector<pollfd> fds{{stopFd, POLLIN, 0}};
    if (resume.fd() >= 0) fds.push_back({resume.fd(), POLLIN, 0});
    if (events >= 0) fds.push_back({events, POLLIN, 0});
    const size_t looked = fds.size();  // the descriptors above ask for a look
    for (int fd : watchFds) fds.push_back({fd, POLLIN, 0});
    for (plat::WakingSource* source : waking)
      if (source->WakeFd() >= 0) fds.push_back({source->WakeFd(), POLLIN, 0});
    const int64_t left = due < 0 ? -1 : std::max<int64_t>(0, due - plat::SteadyMs());
    const int r = ::poll(fds.data(), fds.size(), left < 0 ? -1 : static_cast<int>(std::min<int64_t>(left, 60000)));
    if ((r < 0 && errno != EINTR) || (r > 0 && fds[0].revents)) break;
    for (size_t i = 1; r > 0 && i < looked; ++i) look = look || fds[i].revents != 0;
  }
  if (events >= 0) ::close(events);
}
