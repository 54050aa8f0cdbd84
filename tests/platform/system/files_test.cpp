#include "platform/system/files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/temp_home.h"

namespace {

using testutil::EnvVar;

void WriteFile(const std::string& path, const std::string& content) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

TEST(Files, SuiteHomeComesFromTheEnvironment) {
  testutil::TempHome home;
  EXPECT_EQ(plat::SuiteHome(), home.path());

  std::string nested = home.path() + "/a/b";
  {
    EnvVar h("ZEPHYRHOLMS_HOME", nested.c_str());
    EXPECT_EQ(plat::SuiteHome(), nested);
    EXPECT_TRUE(plat::IsDirectory(nested));  // created on demand
  }
  {
    EnvVar h("ZEPHYRHOLMS_HOME", "");  // empty counts as unset
    EnvVar x("XDG_DATA_HOME", (home.path() + "/xdg").c_str());
    EXPECT_EQ(plat::SuiteHome(), home.path() + "/xdg/zephyrholms");
  }
  {
    EnvVar h("ZEPHYRHOLMS_HOME", nullptr);
    EnvVar x("XDG_DATA_HOME", nullptr);
    EnvVar u("HOME", (home.path() + "/user").c_str());
    EXPECT_EQ(plat::SuiteHome(), home.path() + "/user/.local/share/zephyrholms");
    EXPECT_TRUE(plat::IsDirectory(home.path() + "/user/.local/share/zephyrholms"));
  }
}

TEST(Files, ProgramFoldersLiveInTheHome) {
  testutil::TempHome home;
  EXPECT_EQ(plat::ProgramFolder("paddle"), home.path() + "/paddle");
  EXPECT_TRUE(plat::IsDirectory(home.path() + "/paddle"));
}

TEST(Files, JoinPath) {
  struct Case {
    const char *a, *b, *joined;
  } cases[] = {
      {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "//b", "a/b"},
      {"", "b", "b"},    {"a", "", "a"},     {"/", "b", "/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST(Files, FileHelpers) {
  testutil::TempHome home;
  std::string file = home.path() + "/f.bin";
  std::string dir = home.path() + "/d/e/f";
  std::vector<uint8_t> data;

  EXPECT_FALSE(plat::FileExists(file));
  EXPECT_FALSE(plat::ReadWholeFile(file, data));
  EXPECT_FALSE(plat::DeleteFile(file));

  WriteFile(file, std::string("ab\0c", 4));
  EXPECT_TRUE(plat::FileExists(file));
  EXPECT_FALSE(plat::IsDirectory(file));
  ASSERT_TRUE(plat::ReadWholeFile(file, data));
  EXPECT_EQ(data, (std::vector<uint8_t>{'a', 'b', 0, 'c'}));

  WriteFile(file, "");
  data.push_back(1);
  ASSERT_TRUE(plat::ReadWholeFile(file, data));
  EXPECT_TRUE(data.empty());

  // A file in the way of a folder path.
  EXPECT_FALSE(plat::CreateDirectories(file + "/sub"));

  EXPECT_TRUE(plat::CreateDirectories(dir));
  EXPECT_TRUE(plat::CreateDirectories(dir));  // already there
  EXPECT_TRUE(plat::IsDirectory(dir));
  EXPECT_FALSE(plat::FileExists(dir));
  EXPECT_FALSE(plat::ReadWholeFile(dir, data));
  EXPECT_FALSE(plat::DeleteFile(dir));  // never removes folders
  EXPECT_TRUE(plat::IsDirectory(dir));

  EXPECT_TRUE(plat::DeleteFile(file));
  EXPECT_FALSE(plat::FileExists(file));
}

TEST(Files, OwnExecutablePathNamesThisProgram) {
  std::string self = plat::OwnExecutablePath();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self[0], '/');
  EXPECT_NE(self.find("test_platform_system"), std::string::npos);
  EXPECT_TRUE(plat::FileExists(self));
}

}  // namespace
