// The headless drivers for tests that run an application without its
// message loop: the null display, input and window, and a null speaker
// whose address goes to `*speaker` (when given) each time one is made.
#pragma once

#include <memory>

#include "framework/app/app_base.h"
#include "platform/null/null_drivers.h"
#include "platform/null/null_speaker.h"

inline void InstallNullAppDrivers(plat::NullSpeaker** speaker = nullptr) {
  CAppDrivers d;
  d.openDrivers = [] { return plat::OpenNullDrivers(plat::DriverOptions{}); };
  d.createSpeaker = [speaker]() -> std::unique_ptr<plat::Speaker> {
    auto s = std::make_unique<plat::NullSpeaker>();
    if (speaker) *speaker = s.get();
    return s;
  };
  SetAppDrivers(d);
}
