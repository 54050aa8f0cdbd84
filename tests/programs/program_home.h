// What the whole-program tests read back from a run's suite home: registry
// values, the program's own folder, the earnings reports the island
// credits, and every file under a folder (to show nothing there changed).
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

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

// Every file and folder under `root` as it is now: owner, mode,
// modification time and bytes (a link: its target's path).
inline std::map<std::string, std::string> FilesUnder(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    // A folder's time changes with every file made or removed in it.
    std::string what = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
                       std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + " ";
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      what += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (S_ISLNK(st.st_mode)) {
      what += fs::read_symlink(path, ec).string();
    }
    out[path.substr(root.size())] = what;
  }
  return out;
}

// The files anywhere under `home` that were kept aside as damaged, below
// it ("tessel/PlugInData.ino.broken").
inline std::vector<std::string> KeptAside(const std::string& home) {
  std::vector<std::string> found;
  std::error_code ec;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(home, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename().string().find(".broken") != std::string::npos)
      found.push_back(it->path().string().substr(home.size() + 1));
  return found;
}

// What differs between two listings of FilesUnder ("" when nothing).
inline std::string Changes(const std::map<std::string, std::string>& before,
                           const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [path, what] : before)
    if (after.count(path) == 0)
      out += path + " gone; ";
    else if (after.at(path) != what)
      out += path + " changed; ";
  for (const auto& [path, what] : after)
    if (before.count(path) == 0) out += path + " new; ";
  return out;
}

}  // namespace zeph_test
