// A fresh suite home for one test: a new temporary folder set as
// ZEPHYRHOLMS_HOME for the test's life, removed afterwards (the previous value
// of the variable is restored). XDG_RUNTIME_DIR points into it as well, so
// the runtime folder goes with it. Also lets a test run its own program again as
// a child that performs one role and ends with an exit code.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/process.h"

namespace testutil {

// Sets or clears one environment variable for a scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class TempHome {
 public:
  // `parent`: the folder to make it in (default: the system temp folder).
  explicit TempHome(std::string parent = "") {
    if (parent.empty()) parent = std::filesystem::temp_directory_path().string();
    std::string base = parent + "/zeph-home-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (char* made = ::mkdtemp(buf.data())) path_ = made;
    EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
    home_.emplace("ZEPHYRHOLMS_HOME", path_.c_str());
    std::string run = path_ + "/xdg-run";
    ::mkdir(run.c_str(), 0700);
    runtime_.emplace("XDG_RUNTIME_DIR", run.c_str());
  }
  ~TempHome() {
    runtime_.reset();
    home_.reset();
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<EnvVar> home_, runtime_;
};

// The suite home's registry cannot be opened while this lives: a file
// stands where the home's folder should be (ZEPHYRHOLMS_HOME names it; the
// home is left as it was and serves again afterwards).
class HomeGone {
 public:
  explicit HomeGone(const TempHome& home) : file_(home.path() + "/not-a-folder") {
    std::ofstream(file_) << "a file where the suite home should be";
    env_.emplace("ZEPHYRHOLMS_HOME", file_.c_str());
  }

 private:
  std::string file_;
  std::optional<EnvVar> env_;
};

// The names of the entries of a folder, sorted ("." and ".." left out).
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs this test program again with only the named test (a DISABLED_ test
// that acts as the child's role), inheriting the environment; returns the
// started child or null.
inline std::unique_ptr<plat::ChildProcess> StartChildRole(const std::string& fullTestName) {
  return plat::ChildProcess::Start(plat::OwnExecutablePath(),
                                   {"--gtest_filter=" + fullTestName,
                                    "--gtest_also_run_disabled_tests", "--gtest_brief=1"});
}

}  // namespace testutil
