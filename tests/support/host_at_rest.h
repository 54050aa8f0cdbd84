// The services host at rest (the user away, the screen saver's time not yet
// come), as its threads' wake-ups over a window show it (proc.h).
#pragma once

#include <string>

#include "support/proc.h"

namespace testutil {

// "" when the idle feeder woke at most 0.1 times a second (it waits for
// its sources' news), the service's worker woke for its cycles, between
// 0.5 and 1.5 times a second (a cycle a second, fewer when a busy machine
// runs it late, now and then one more for a read that waits) and any other
// thread at most 0.1 times; else the threads that did not, one a line.
inline std::string HostNotAtRest(const ProcessLoad& rest) {
  return WakeUpsOutside(rest, {{"idle feeder", {0, 0.1}}, {"saver worker", {0.5, 1.5}}}, {0, 0.1});
}

}  // namespace testutil
