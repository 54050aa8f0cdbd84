// Finding a program's settings file without ever losing it: through the
// registry's value or at its fixed place, damaged files kept aside and told.
#include "framework/core/settings_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "framework/pack_test_util.h"
#include "platform/system/notices.h"
#include "platform/system/text.h"

namespace {

using testutil::TempDir;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

CWideString Wide(const std::string& path) { return CWideString(plat::Utf8ToUtf16(path).c_str()); }

// A settings file of ours with the given sections, each holding "owner".
void WriteSettings(const std::string& path, std::initializer_list<const char*> sections, const char* owner) {
  CInoFile f;
  const int doc = f.NewDocument(1);
  for (const char* name : sections) f.GetSection(f.AddSection(doc, name, 64))->SetValue("owner", owner);
  ASSERT_EQ(f.SaveDocument(doc, Wide(path).c_str()), 1);
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { plat::TakeNotices(); }
  void TearDown() override { plat::TakeNotices(); }
  std::string Path(const char* name) const { return dir_.path() + "/" + name; }
  CSettingsFileLoad Load(const std::string& registered) {
    store_.RemoveAll();
    return LoadSettingsFile(registered.empty() ? CWideString() : Wide(registered), Wide(Path("Settings.ino")), true,
                            {"main", "world_save"}, store_, "test");
  }
  std::string Owner() const {
    const CInoSection* main = store_.FindSection("main");
    return main && main->FindValue("owner") ? main->FindValue("owner") : "";
  }
  TempDir dir_;
  CInoFile store_;
};

TEST_F(SettingsFile, TheRegistrysFileElseTheOneAtItsPlace) {
  WriteSettings(Path("Settings.ino"), {"main", "world_save"}, "fixed");
  WriteSettings(Path("other.ino"), {"main", "world_save"}, "named");
  const struct {
    const char* what;
    std::string registered;
    const char* owner;
  } cases[] = {
      {"named", Path("other.ino"), "named"},
      {"no value", "", "fixed"},
      {"a stale value", Path("gone.ino"), "fixed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CSettingsFileLoad found = Load(c.registered);
    EXPECT_TRUE(found.loaded);
    EXPECT_EQ(Owner(), c.owner);
    EXPECT_TRUE(found.keptAside.empty());
  }
  EXPECT_TRUE(plat::TakeNotices().empty());
}

TEST_F(SettingsFile, ADamagedFileIsKeptAsideNeverReplacedAndTold) {
  // The registry's file damaged, the one at the place sound: that one loads.
  WriteSettings(Path("Settings.ino"), {"main", "world_save"}, "fixed");
  std::ofstream(Path("other.ino")) << "scribbled";
  CSettingsFileLoad found = Load(Path("other.ino"));
  EXPECT_TRUE(found.loaded);
  EXPECT_EQ(Owner(), "fixed");
  EXPECT_EQ(ReadText(Path("other.ino.broken")), "scribbled");
  ASSERT_EQ(plat::TakeNotices().size(), 1u);

  // The file at its place without a section it needs: kept aside (a second
  // time under a numbered name), and the place is free for a new one.
  WriteSettings(Path("Settings.ino"), {"main"}, "half");
  std::ofstream(Path("Settings.ino.broken")) << "older";
  const std::string half = ReadText(Path("Settings.ino"));
  found = Load("");
  EXPECT_FALSE(found.loaded);
  EXPECT_TRUE(found.error.empty());
  EXPECT_TRUE(found.path == Wide(Path("Settings.ino")));
  EXPECT_FALSE(std::filesystem::exists(Path("Settings.ino")));
  EXPECT_EQ(ReadText(Path("Settings.ino.broken.1")), half);
  EXPECT_EQ(ReadText(Path("Settings.ino.broken")), "older");
  const auto notices = plat::TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("Settings.ino.broken.1"), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("a new game starts"), std::string::npos) << notices[0];
}

TEST_F(SettingsFile, AnOwnFileThatIsDamagedIsKeptAsideAMissingOneIsNot) {
  CInoFile store;
  store.SetScramble(1);
  EXPECT_EQ(LoadOwnFile(store, Wide(Path("scores.ino")), "score list"), -3);
  EXPECT_TRUE(plat::TakeNotices().empty());
  std::ofstream(Path("scores.ino")) << "scribbled";
  EXPECT_EQ(LoadOwnFile(store, Wide(Path("scores.ino")), "score list"), -10);
  EXPECT_EQ(ReadText(Path("scores.ino.broken")), "scribbled");
  EXPECT_FALSE(std::filesystem::exists(Path("scores.ino")));
  const auto notices = plat::TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("score list"), std::string::npos);
}

}  // namespace
