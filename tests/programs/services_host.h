// The services host as a desktop session starts it, for the whole-program
// tests: on the test's X display (which tells it the user's idle time), with
// no Wayland display and no session bus.
#pragma once

#include <memory>
#include <string>

#include "run_program.h"
#include "support/proc.h"
#include "support/wait.h"

namespace zeph_test {

// Whether the services host `pid` runs the screen saver's worker thread.
inline bool SaverWorkerRuns(int pid) {
  for (const auto& [tid, thread] : testutil::ContextSwitchesByThread(pid))
    if (thread.name == "saver worker") return true;
  return false;
}

// The times the worker thread of the host `pid` went to sleep (0 while it
// has none).
inline uint64_t WorkerSleeps(int pid) {
  for (const auto& [tid, thread] : testutil::ContextSwitchesByThread(pid))
    if (thread.name == "saver worker") return thread.voluntary;
  return 0;
}

// Starts the host with the X display of `displayEnv` (XSession::Env), as a
// desktop session does, behind `prefix` (testutil::OnlyItsUsersFileRights()).
inline std::unique_ptr<StartedProgram> StartHostInSession(ProgramRunner& runner, const std::string& displayEnv,
                                                          const std::string& prefix = "") {
  return runner.Start(BuiltProgram("VrnServices"), "", "", displayEnv,
                      prefix + "env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE=x11 ");
}

// Starts the host (StartHostInSession) and waits for its screen-saver
// worker: it runs once the host has made its entries (its own start reads
// the registry; after it only the worker does). Null with `why` set when it
// ends first or no worker comes within a minute (the host is ended then).
inline std::unique_ptr<StartedProgram> StartServicesHost(ProgramRunner& runner, const std::string& displayEnv,
                                                         std::string& why) {
  auto host = StartHostInSession(runner, displayEnv);
  if (host->pid() <= 0) {
    why = "the services host did not start";
    return nullptr;
  }
  testutil::WaitUntil(60000, [&] { return SaverWorkerRuns(host->pid()) || host->EndsWithin(0); });
  if (!SaverWorkerRuns(host->pid())) {
    why = "no screen-saver worker\n" + host->Output();
    return nullptr;
  }
  return host;
}

}  // namespace zeph_test
