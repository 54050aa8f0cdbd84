// A fresh suite home per test and direct registry access to check what the
// options program wrote (and that it wrote nothing else).
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fake_view.h"
#include "options/options_env.h"
#include "platform/system/registry.h"
#include "platform/system/temp_home.h"
#include "platform/system/text.h"
#include "suite/service_keys.h"

namespace optest {

// Each test gets its own TempHome, built before SetUp runs because it is the first member. The
// static helpers read and write the registry directly, without the options code, so a test can
// seed stored values and check what was written.
class OptionsTest : public ::testing::Test {
 public:
  void SetUp() override {
    env.programFolder = home.path() + "/prog";
    std::filesystem::create_directories(env.programFolder);
    env.host = &host;
    // Launch requests are only recorded in `launched`, in call order, so a test can check the
    // argument vector without anything being started.
    env.launch = [this](const std::vector<std::string>& argv) { launched.push_back(argv); };
  }

  static bool HasValue(const char* key, const char* name) {
    auto k = plat::OpenRegistryKey(key);
    plat::RegValue v;
    return k && k->Query(name, v);
  }
  static uint32_t Dword(const char* key, const char* name) {
    auto k = plat::OpenRegistryKey(key);
    // Starts at 0xFFFFFFFF, so a key that cannot be opened reads as that value and not as 0, which
    // the tests use as a real setting.
    uint32_t v = 0xFFFFFFFF;
    if (k) k->ReadDword(name, v);
    return v;
  }
  static std::string Text(const char* key, const char* name) {
    auto k = plat::OpenRegistryKey(key);
    std::u16string v;
    // "<absent>" stands for a missing key or value, which keeps it apart from a stored empty
    // string such as the one written for the default skin.
    if (!k || !k->ReadString(name, v)) return "<absent>";
    return plat::Utf16ToUtf8(v);
  }
  // A failing ASSERT_TRUE inside this helper returns from the helper only; the calling test goes
  // on running.
  static void SetDword(const char* key, const char* name, uint32_t v) {
    ASSERT_TRUE(plat::CreateRegistryKey(key)->SetDword(name, v));
  }
  static void SetText(const char* key, const char* name, const std::string& v) {
    ASSERT_TRUE(plat::CreateRegistryKey(key)->SetString(name, plat::Utf8ToUtf16(v)));
  }
  static size_t ValueCount(const char* key) {
    auto k = plat::OpenRegistryKey(key);
    return k ? k->ValueNames().size() : 0;
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testutil::TempHome home;
  FakeHost host;
  options::OptionsEnv env;
  std::vector<std::vector<std::string>> launched;
};

}  // namespace optest
