// What the screen saver's end-to-end tests share: a suite home whose
// registry lists the real service library and the stand-in main program
// (fake_main/, which logs its starts to $ZEPH_FAKE_MAIN_LOG), with no power
// supply (on mains), and the log's lines. The session is the test's to set:
// no display, no Wayland display, no session bus unless it makes one.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "framework/core/registry_key.h"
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

}  // namespace saver_e2e
