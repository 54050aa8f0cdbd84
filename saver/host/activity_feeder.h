// Keeps the screen saver's events up to date: "user activity" is set while
// the user's idle time (the least any source reports) is under a second,
// while the session is asked not to go idle (a player shows a film: the
// inhibition source's Inhibited()) and for a second after that ends, so
// that the screen saver's time-out counts from its end, and while no
// source can tell the idle time; it is cleared otherwise. The power-on
// event is set when the machine has resumed from a suspend.
//
// Nothing is asked at an interval while the user is away or the session
// inhibited: the feeder looks when a source has news, input or a change of
// the inhibition (WakingSource::WakeFd, TakeWakes), when the machine
// resumes (plat::ResumeWatch), and, while the user is active, once more
// when the last input is a second old. Only a source that cannot wake it
// is asked again at kPollMs; while no source can tell, all are asked again
// at kRetryMs, for one that has come back.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/system/idle.h"
#include "platform/system/named_event.h"

class CActivityFeeder {
 public:
  // How long input keeps the user active.
  static constexpr int64_t kActiveMs = plat::kUserActiveMs;
  // How often a source without a wake descriptor is asked while the user
  // is away.
  static constexpr int64_t kPollMs = 500;
  // How often the sources are asked while none can tell the idle time.
  static constexpr int64_t kRetryMs = 5000;

  // Null sources are left out; `inhibition` may be null (never inhibited).
  CActivityFeeder(std::vector<plat::IdleSource*> sources, plat::InhibitionSource* inhibition,
                  plat::NamedEvent* activity, plat::NamedEvent* powerOn, int64_t resumeThresholdMs = 2000);

  // One look; suspendedMs is plat::SuspendedMs() now, nowMs the steady
  // clock's milliseconds. Returns the time (ms) after which the next look
  // is due if no source wakes the feeder first: while the user is active,
  // until the input (or the inhibition's end) is kActiveMs old; while the
  // session is inhibited, -1 (kPollMs when the inhibition source cannot
  // wake the feeder); while away, kPollMs when a source that told its idle
  // time, or the inhibition source, cannot wake the feeder, else -1 (no
  // look is due); kRetryMs while no source can tell.
  int64_t Step(int64_t suspendedMs, int64_t nowMs);

  // Looks until `stopFd` becomes readable (seen before every look and
  // every wait) or `stop` says so (asked at every wake): once at the
  // start, then whenever a source has news, the machine resumes or the
  // clock is set, the activity event is cleared by someone else, or the
  // time the last look asked for has passed. A wake without news (a bus
  // peer's signal that changes nothing) costs no look. `watchFds` only
  // wake it for `stop`.
  void Run(int stopFd, const std::vector<int>& watchFds, const std::function<bool()>& stop);

  // Called by Run on its thread after each look, before it takes what the
  // events' folder told up to then as the look's own; set before Run. For
  // tests: another program clearing the activity event just then.
  void SetAfterLook(std::function<void()> afterLook) { m_afterLook = std::move(afterLook); }

 private:
  // Every source, the inhibition's too, for their wakes.
  std::vector<plat::WakingSource*> Waking() const;

  std::vector<plat::IdleSource*> m_sources;
  plat::InhibitionSource* m_inhibition;
  plat::NamedEvent* m_activity;
  plat::NamedEvent* m_powerOn;
  plat::ResumeDetector m_resume;
  // Taken as set at the start, so that an event left set by a host that
  // ended abnormally is cleared at the first idle look.
  bool m_bActive = true;
  // The last look set the activity event (and it was there to be set).
  bool m_bHeld = false;
  bool m_bInhibited = false;
  // When the session's inhibition last ended (nowMs); none yet.
  int64_t m_releasedAt = INT64_MIN;
  std::function<void()> m_afterLook;
};
