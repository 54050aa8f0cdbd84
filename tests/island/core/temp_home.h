// A fresh suite home (ZEPHYRHOLMS_HOME) for one test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace island_test {

class TempHome {
 public:
  TempHome() {
    char tmpl[] = "/tmp/zeph-island-XXXXXX";
    path_ = mkdtemp(tmpl);
    setenv("ZEPHYRHOLMS_HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    unsetenv("ZEPHYRHOLMS_HOME");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace island_test
