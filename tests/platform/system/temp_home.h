// A fresh suite home for one test: a new temporary folder set as
// ZEPHYRHOLMS_HOME for the test's life, removed afterwards (the previous value
// of the variable is restored). Also lets a test run its own program again as
// a child that performs one role and ends with an exit code.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/process.h"

namespace testutil {

class TempHome {
 public:
  // `parent`: the folder to make it in (default: the system temp folder).
  explicit TempHome(std::string parent = "") {
    const char* old = std::getenv("ZEPHYRHOLMS_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    if (parent.empty()) parent = std::filesystem::temp_directory_path().string();
    std::string base = parent + "/zeph-home-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (char* made = ::mkdtemp(buf.data())) path_ = made;
    EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
    ::setenv("ZEPHYRHOLMS_HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    if (hadOld_)
      ::setenv("ZEPHYRHOLMS_HOME", old_.c_str(), 1);
    else
      ::unsetenv("ZEPHYRHOLMS_HOME");
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_;
  bool hadOld_ = false;
};

// Runs this test program again with only the named test (a DISABLED_ test
// that acts as the child's role), inheriting the environment; returns the
// started child or null.
inline std::unique_ptr<plat::ChildProcess> StartChildRole(const std::string& fullTestName) {
  return plat::ChildProcess::Start(plat::OwnExecutablePath(),
                                   {"--gtest_filter=" + fullTestName,
                                    "--gtest_also_run_disabled_tests", "--gtest_brief=1"});
}

}  // namespace testutil
