#include "saver/host/activity_feeder.h"

void CActivityFeeder::Step(int64_t suspendedMs) {
  if (m_resume.PollWith(suspendedMs) && m_powerOn) m_powerOn->Set();
  const int64_t idle = plat::LeastIdleMs(m_sources);
  // When nothing can tell the user's idle time the user counts as active:
  // the screen saver never starts over someone at work.
  const bool active = idle < 1000;
  // Cleared only when this feeder set it, so that a set by another program
  // (a test standing in for the user) is seen by the service first.
  if (active && m_activity) m_activity->Set();
  if (!active && m_bActive && m_activity) m_activity->Reset();
  m_bActive = active;
}
