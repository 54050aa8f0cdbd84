#include "saver/host/activity_feeder.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

CActivityFeeder::CActivityFeeder(std::vector<plat::IdleSource*> sources, plat::NamedEvent* activity,
                                 plat::NamedEvent* powerOn, int64_t resumeThresholdMs)
    : m_activity(activity), m_powerOn(powerOn), m_resume(resumeThresholdMs) {
  for (plat::IdleSource* source : sources)
    if (source) m_sources.push_back(source);
}

int64_t CActivityFeeder::Step(int64_t suspendedMs) {
  if (m_resume.PollWith(suspendedMs) && m_powerOn) m_powerOn->Set();
  int64_t idle = -1;
  bool polled = false;
  for (plat::IdleSource* source : m_sources) {
    const int64_t ms = source->IdleMs();
    if (ms < 0) continue;
    if (idle < 0 || ms < idle) idle = ms;
    // A source that cannot tell is not asked more often than the others'
    // news bring.
    if (source->WakeFd() < 0) polled = true;
  }
  const bool active = idle >= 0 && idle < kActiveMs;
  // Cleared only when this feeder set it, so that a set by another program
  // (a test standing in for the user) is seen by the service first.
  if (active && m_activity) m_activity->Set();
  if (!active && m_bActive && m_activity) m_activity->Reset();
  m_bActive = active;
  if (active) return kActiveMs - idle;
  return polled ? kPollMs : -1;
}

void CActivityFeeder::Run(int stopFd, const std::vector<int>& watchFds,
                          const std::function<bool()>& stop) {
  plat::ResumeWatch resume;
  for (plat::IdleSource* source : m_sources) source->WakeOnInputAfterIdle(kActiveMs);
  for (;;) {
    for (plat::IdleSource* source : m_sources) source->TakeWakes();
    resume.Take();
    const int64_t wait = Step(plat::SuspendedMs());
    if (stop && stop()) return;
    // News the look's own questions took in would not show on the
    // descriptors: look again at once.
    bool news = false;
    for (plat::IdleSource* source : m_sources) news = source->TakeWakes() || news;
    if (news) continue;
    std::vector<pollfd> fds{{stopFd, POLLIN, 0}};
    if (resume.fd() >= 0) fds.push_back({resume.fd(), POLLIN, 0});
    for (int fd : watchFds) fds.push_back({fd, POLLIN, 0});
    for (plat::IdleSource* source : m_sources)
      if (source->WakeFd() >= 0) fds.push_back({source->WakeFd(), POLLIN, 0});
    const int timeout = wait < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait, 60000));
    const int r = ::poll(fds.data(), fds.size(), timeout);
    if (r < 0 && errno != EINTR) return;
    if (r > 0 && fds[0].revents) return;
  }
}
