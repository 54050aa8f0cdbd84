// Keeps the screen saver's events up to date: "user activity" is set while
// the user's idle time (the least any source reports) is under a second or
// no source can tell it, and cleared otherwise; the power-on event is set
// when the machine has resumed from a suspend.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system/idle.h"
#include "platform/system/named_event.h"

class CActivityFeeder {
 public:
  CActivityFeeder(std::vector<plat::IdleSource*> sources, plat::NamedEvent* activity,
                  plat::NamedEvent* powerOn, int64_t resumeThresholdMs = 2000)
      : m_sources(std::move(sources)),
        m_activity(activity),
        m_powerOn(powerOn),
        m_resume(resumeThresholdMs) {}

  // One look; suspendedMs is plat::SuspendedMs() now.
  void Step(int64_t suspendedMs);

 private:
  std::vector<plat::IdleSource*> m_sources;
  plat::NamedEvent* m_activity;
  plat::NamedEvent* m_powerOn;
  plat::ResumeDetector m_resume;
  // Taken as set at the start, so that an event left set by a host that
  // ended abnormally is cleared at the first idle look.
  bool m_bActive = true;
};
