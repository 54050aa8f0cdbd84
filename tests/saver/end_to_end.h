// What the screen saver's end-to-end tests share: a suite home whose
// registry lists the real service library and the stand-in main program
// (fake_main/, which logs its starts to $ZEPH_FAKE_MAIN_LOG), with no power
// supply (on mains), and the log's lines; the services host started in the
// test's environment. The session is the test's to set: no display, no
// Wayland display, no session bus unless it makes one. The worker's cycles
// while the user is active are counted from /proc.
#pragma once

#include <signal.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/registry_key.h"
#include "platform/system/process.h"
#include "platform/system/temp_home.h"
#include "saver/service/worker/saver_worker.h"
#include "support/proc.h"
#include "support/wait.h"

namespace saver_e2e {

inline std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
  return n;
}

// The times the service's worker thread (named "saver worker") in process
// `pid` went to sleep; nothing while the process has no such thread.
inline std::optional<uint64_t> WorkerSleeps(int pid) {
  for (const auto& [tid, thread] : testutil::ContextSwitchesByThread(pid))
    if (thread.name == "saver worker") return thread.voluntary;
  return std::nullopt;
}

// Waits until the worker in the host `pid` has gone to sleep `times` more
// times. False when the thread is not there within 10 s, or a sleep does
// not come within 5 s.
inline bool WorkerSleepsMore(int pid, int times) {
  std::optional<uint64_t> from;
  if (!testutil::WaitUntil(10000, [&] { return (from = WorkerSleeps(pid)).has_value(); })) return false;
  return testutil::WaitUntil(5000u * static_cast<uint32_t>(times), [&] {
    const std::optional<uint64_t> now = WorkerSleeps(pid);
    return now && *now >= *from + static_cast<uint64_t>(times);
  });
}

// Waits for `cycles` cycles of the worker in the host `pid` while the user is
// active. Such a cycle asks nothing of the registry (that nothing starts
// then cannot be seen over idle cycles) and is one sleep of the thread: its
// second's pause with the activity event set, in which nothing else moves
// in the events folder. So a worker that does not run cannot pass for one
// that holds off.
inline bool ActiveCycles(int pid, int cycles) { return WorkerSleepsMore(pid, cycles); }

class SaverHome {
 public:
  // `timeoutSeconds`: the saver's idle time (below the options' minimum is
  // fine here).
  explicit SaverHome(uint32_t timeoutSeconds) {
    CRegistryKey product(RegRoot::kLocalMachine, kSaverProductKey, true);
    product.SetString(u"propNameAppPath", ZEPH_FAKE_MAIN_U);
    CRegistryKey settings(RegRoot::kLocalMachine, kSaverSettingsKey, true);
    settings.SetDWord(u"propNameScreenSaverTimeout", timeoutSeconds);
    CRegistryKey service(RegRoot::kLocalMachine, u"Services\\VrnZPH", true);
    service.SetString(u"DLL", ZEPH_ZPH_LIBRARY_U);
    service.SetString(u"Prefix", u"ZPH");
  }
  // Ends what the saver started, on every path of the test.
  ~SaverHome() { EndStartedPrograms(); }
  SaverHome(const SaverHome&) = delete;
  SaverHome& operator=(const SaverHome&) = delete;
  const std::string& path() const { return home_.path(); }
  // The main program's log.
  const std::string& log() const { return log_; }
  size_t Starts() const { return Count(Lines(log_), "start"); }
  // The main programs the saver started, by the log.
  std::vector<uint32_t> Started() const {
    std::vector<uint32_t> pids;
    for (const std::string& l : Lines(log_))
      if (l.compare(0, 6, "start ") == 0) pids.push_back(static_cast<uint32_t>(std::stoul(l.substr(6))));
    return pids;
  }
  // Ends the main programs the saver started (they outlive the host) with
  // SIGTERM and waits for their end; false when one did not end within
  // 10 s (it is killed then).
  bool EndStartedPrograms() const {
    const std::vector<uint32_t> started = Started();
    auto running = [&] {
      std::vector<uint32_t> left;
      for (uint32_t pid : started)
        if (plat::ProcessAlive(pid)) left.push_back(pid);
      return left;
    };
    for (uint32_t pid : running()) ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (testutil::WaitUntil(10000, [&] { return running().empty(); })) return true;
    for (uint32_t pid : running()) ::kill(static_cast<pid_t>(pid), SIGKILL);
    return false;
  }

 private:
  testutil::TempHome home_;
  testutil::EnvVar noDisplay_{"DISPLAY", nullptr}, noWayland_{"WAYLAND_DISPLAY", nullptr},
      noSessionType_{"XDG_SESSION_TYPE", nullptr}, noBus_{"DBUS_SESSION_BUS_ADDRESS", nullptr};
  std::string power_ = home_.path() + "/power_supply";  // no supply: on mains
  testutil::EnvVar powerDir_{"ZEPH_POWER_SUPPLY_DIR", power_.c_str()};
  std::string log_ = home_.path() + "/main.log";
  testutil::EnvVar logVar_{"ZEPH_FAKE_MAIN_LOG", log_.c_str()};
};

// The services host, started in the current environment; ended with
// SIGTERM by Stop() or at the end of the scope, and waited for: killed
// when it has not ended 20 s after the SIGTERM.
class Host {
 public:
  Host() : process_(plat::ChildProcess::Start(ZEPH_SERVICES_PROGRAM, {})) {}
  ~Host() { Stop(); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  bool started() const { return process_ != nullptr; }
  int pid() const { return process_ ? process_->pid() : -1; }
  // The host's exit code; kNotEnded when it did not end at the SIGTERM.
  static constexpr uint32_t kNotEnded = 0xDEADu;
  uint32_t Stop() {
    if (!process_ || stopped_) return code_;
    ::kill(process_->pid(), SIGTERM);
    stopped_ = true;
    if (testutil::WaitUntil(20000, [&] { return process_->TryWait(&code_); })) return code_;
    ::kill(process_->pid(), SIGKILL);
    process_->Wait();
    return code_ = kNotEnded;
  }

 private:
  std::unique_ptr<plat::ChildProcess> process_;
  bool stopped_ = false;
  uint32_t code_ = 0;
};

}  // namespace saver_e2e
