// What the whole-program tests of the mini-games read back from a run's
// suite home: registry values, the program's own folder, and the earnings
// reports the island credits.
#pragma once

#include <cstdlib>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "platform/system/text.h"
#include "run_program.h"

namespace zeph_test {

// The runner's suite home as this process's home while the object lives.
class ProgramHome {
 public:
  ProgramHome(const ProgramRunner& runner, const std::string& program) : home_(runner.Home()), program_(program) {
    setenv("ZEPHYRHOLMS_HOME", home_.c_str(), 1);
  }
  ~ProgramHome() { unsetenv("ZEPHYRHOLMS_HOME"); }
  ProgramHome(const ProgramHome&) = delete;
  ProgramHome& operator=(const ProgramHome&) = delete;

  // The program's own folder, ending in '/'.
  std::string Folder() const { return home_ + "/" + program_ + "/"; }
  std::string String(const WCHAR* key, const WCHAR* name) const {
    CRegistryKey k(RegRoot::kLocalMachine, key, true);
    CWideString v;
    k.GetString(v, name, nullptr);
    return v.ToUtf8();
  }
  void SetString(const WCHAR* key, const WCHAR* name, const std::string& value) const {
    CRegistryKey(RegRoot::kLocalMachine, key, true).SetString(name, plat::Utf8ToUtf16(value).c_str());
  }

 private:
  std::string home_, program_;
};

// The sections "ZephPlugInInfo" of a report file, as "name:resource:amount;"
// ("unreadable" when the file does not load).
inline std::string PlugInReports(const std::string& path) {
  CInoFile f;
  f.SetScramble(1);
  if (f.LoadFile(plat::Utf8ToUtf16(path).c_str()) < 0) return "unreadable";
  std::string out;
  for (int i = 0; i < f.GetSectionCount(); ++i) {
    const CInoSection* s = f.GetSection(i);
    if (std::string(s->GetName()) != "ZephPlugInInfo") continue;
    out += std::string(s->FindValue("plugin_name")) + ":" + s->FindValue("1_res_name") + ":" +
           std::to_string(s->GetInt("1_res_add", 0)) + ";";
  }
  return out;
}

}  // namespace zeph_test
