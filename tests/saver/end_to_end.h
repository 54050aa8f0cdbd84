// What the screen saver's end-to-end tests share: a suite home whose
// registry lists the real service library and the stand-in main program
// (fake_main/, which logs its starts to $ZEPH_FAKE_MAIN_LOG), with no power
// supply (on mains), and the log's lines; the services host started in the
// test's environment. The session is the test's to set: no display, no
// Wayland display, no session bus unless it makes one.
#pragma once

#include <signal.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/registry_key.h"
#include "platform/system/process.h"
#include "platform/system/temp_home.h"
#include "saver/service/worker/saver_worker.h"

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
  const std::string& path() const { return home_.path(); }
  // The main program's log.
  const std::string& log() const { return log_; }
  size_t Starts() const { return Count(Lines(log_), "start"); }

 private:
  testutil::TempHome home_;
  testutil::EnvVar noDisplay_{"DISPLAY", nullptr}, noWayland_{"WAYLAND_DISPLAY", nullptr},
      noSessionType_{"XDG_SESSION_TYPE", nullptr}, noBus_{"DBUS_SESSION_BUS_ADDRESS", nullptr};
  std::string power_ = home_.path() + "/power_supply";  // no supply: on mains
  testutil::EnvVar powerDir_{"ZEPH_POWER_SUPPLY_DIR", power_.c_str()};
  std::string log_ = home_.path() + "/main.log";
  testutil::EnvVar logVar_{"ZEPH_FAKE_MAIN_LOG", log_.c_str()};
};

// The services host of the test, started in the current environment;
// ended with SIGTERM by Stop() or at the end of the scope.
class Host {
 public:
  Host() : process_(plat::ChildProcess::Start(ZEPH_SERVICES_PROGRAM, {})) {}
  ~Host() { Stop(); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  bool started() const { return process_ != nullptr; }
  int pid() const { return process_ ? process_->pid() : -1; }
  // The host's exit code.
  uint32_t Stop() {
    if (!process_ || stopped_) return code_;
    ::kill(process_->pid(), SIGTERM);
    stopped_ = true;
    return code_ = process_->Wait();
  }

 private:
  std::unique_ptr<plat::ChildProcess> process_;
  bool stopped_ = false;
  uint32_t code_ = 0;
};

// Ends the main programs the saver started (they outlive the host).
inline void EndStartedPrograms(const SaverHome& home) {
  for (const std::string& l : Lines(home.log()))
    if (l.compare(0, 6, "start ") == 0) ::kill(static_cast<pid_t>(std::stol(l.substr(6))), SIGTERM);
}

}  // namespace saver_e2e
