/*
 * Tests the seeding of the registry from a data package list. DataDir writes a list and one-byte
 * dummy packages into a testutil::TempHome, SeedDataRegistry turns the list into registry values,
 * and ResValues, ResVersion and the small lambdas read them back. The tests check four things:
 * seeding again without a change writes nothing; a new version or a moved folder rewrites the
 * paths; values someone set (filter, texts, paths to programs that exist) are kept; and bad lists
 * or missing packages fail with a message.
 */
#include "framework/core/data_seed.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/res_pack.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/system/temp_home.h"
#include "platform/system/text.h"

namespace {

// The key every default list names on its "key" line; ResValues and ResVersion read beneath it.
const char* kKey = "SOFTWARE\\Varnholt\\Zephyrholms VGA";

// ASSERT_NE in a void helper only returns from the helper, so the calling test carries on after a
// failed open.
void WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A data folder inside the test's home with a list and two (dummy) packages.
struct DataDir {
  std::string dir;
  // The packages hold one byte each: enough to exist as files, which seeding checks for, but they
  // are not packages CResPackList could open.
  explicit DataDir(const std::string& home, const std::string& name = "data") {
    dir = home + "/" + name;
    plat::CreateDirectories(dir);
    WriteText(dir + "/a.pak", "a");
    WriteText(dir + "/b.pak", "b");
  }
  // List(3) writes "version 3", the key, "filter 1.0", then "package gui a.pak" and "package sound
  // b.pak". Calling it again with a higher version stands for a new data build.
  void List(int version, const std::string& packages = "package gui a.pak\npackage sound b.pak\n") {
    WriteText(dir + "/packages.lst", "# list\nversion " + std::to_string(version) + "\nkey " + kKey +
                                         "\nfilter 1.0\n" + packages);
  }
};

// The pairs come in the order ValueNames gives, which the tests expect to follow the list's
// package order. The result is empty when there is no "Res" subkey.
std::vector<std::pair<std::string, std::string>> ResValues() {
  std::vector<std::pair<std::string, std::string>> out;
  auto res = plat::OpenRegistryKey(std::string(kKey) + "\\Res");
  if (!res) return out;
  for (const std::u16string& n : res->ValueNames()) {
    std::u16string v;
    res->ReadString(n, v);
    out.emplace_back(plat::Utf16ToUtf8(n), plat::Utf16ToUtf8(v));
  }
  return out;
}

// Yields 0 when either the key or the "ResVersion" value is absent.
uint32_t ResVersion() {
  uint32_t v = 0;
  auto key = plat::OpenRegistryKey(kKey);
  if (key) key->ReadDword("ResVersion", v);
  return v;
}

TEST(DataSeed, SeedsOnceAndUpdatesForANewDataBuild) {
  testutil::TempHome home;
  DataDir data(home.path());
  data.List(3);

  // The first seeding writes both packages as full paths under "Res", plus "ResVersion" 3 and
  // "ResFilter" from the list.
  DataSeedReport r = SeedDataRegistry(data.dir);
  ASSERT_EQ(r.result, Z_OK) << r.message;
  EXPECT_TRUE(r.changed);
  auto values = ResValues();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].first, "gui");
  EXPECT_EQ(values[0].second, data.dir + "/a.pak");
  EXPECT_EQ(values[1].first, "sound");
  EXPECT_EQ(ResVersion(), 3u);
  std::u16string filter;
  ASSERT_TRUE(plat::OpenRegistryKey(kKey)->ReadString("ResFilter", filter));
  EXPECT_EQ(filter, u"1.0");

  // Idempotent: nothing is written the second time.
  r = SeedDataRegistry(data.dir);
  // Same list, same folder: Z_OK with changed false.
  EXPECT_EQ(r.result, Z_OK);
  EXPECT_FALSE(r.changed);

  // A new version with another order replaces every value; a filter the
  // user set is kept.
  plat::OpenRegistryKey(kKey)->SetString("ResFilter", u"1.1");
  // This "extra" value must be gone afterwards: the size check of 2 below proves the old "Res"
  // values are replaced, not merged.
  plat::OpenRegistryKey(std::string(kKey) + "\\Res")->SetString("extra", u"/elsewhere/x.pak");
  data.List(4, "package sound b.pak\npackage gui a.pak\n");
  r = SeedDataRegistry(data.dir);
  EXPECT_TRUE(r.changed);
  values = ResValues();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].first, "sound");
  EXPECT_EQ(ResVersion(), 4u);
  ASSERT_TRUE(plat::OpenRegistryKey(kKey)->ReadString("ResFilter", filter));
  EXPECT_EQ(filter, u"1.1");

  // The same version from a moved data folder updates the paths.
  DataDir moved(home.path(), "moved");
  // The version is unchanged at 4, yet changed is true because the package paths now point into
  // the other folder.
  moved.List(4, "package sound b.pak\npackage gui a.pak\n");
  r = SeedDataRegistry(moved.dir);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(ResValues()[0].second, moved.dir + "/b.pak");
}

TEST(DataSeed, BadListsAndMissingPackagesChangeNothing) {
  testutil::TempHome home;
  DataDir data(home.path());
  // Without packages.lst the result is ZE_NOFILE, not ZE_FAIL.
  EXPECT_EQ(SeedDataRegistry(data.dir).result, ZE_NOFILE);  // no list yet

  // gui's a.pak exists, but one missing package fails the whole seeding, and no "Res" value is
  // written at all.
  data.List(1, "package gui a.pak\npackage gone missing.pak\n");
  DataSeedReport r = SeedDataRegistry(data.dir);
  EXPECT_EQ(r.result, ZE_FAIL);
  EXPECT_NE(r.message.find("missing.pak"), std::string::npos);
  EXPECT_TRUE(ResValues().empty());

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"version 1\npackage gui a.pak\n", "l:2: package before the first key"},
      {"version x\n", "l:1: bad version"},
      {"version 1\nkey K\npackage gui\n", "l:3: expected \"package <name> <file>\""},
      {"version 1\nkey K\npackage gui a\npackage GUI b\n", "l:4: package name \"GUI\" used twice"},
      {"key K\n", "l: no version"},
      {"version 1\nsomething\n", "l:2: unknown statement \"something\""},
  };
  // Each error begins with the path passed ("l") and the line number; "no version" has none, as it
  // is found only at the end. "GUI" clashing with "gui" shows that names compare without regard to
  // case.
  for (const Case& c : cases) {
    DataPackageList list;
    std::string err;
    EXPECT_FALSE(ParseDataPackageList(c.text, "l", list, &err)) << c.text;
    EXPECT_EQ(err, c.error);
  }
}

TEST(DataSeed, FindsTheDataThroughTheEnvironmentOrBesideThePrograms) {
  // The variable is saved so the test can restore it at the end.
  const char* old = std::getenv("ZEPH_DATA_DIR");
  std::string saved = old ? old : "";
  ::setenv("ZEPH_DATA_DIR", "/some/where", 1);
  // The environment's value is returned as is, even though "/some/where" does not exist.
  EXPECT_EQ(FindDataDir(), "/some/where");
  ::unsetenv("ZEPH_DATA_DIR");
  // The test program lives in <build>/tests; the build's data in <build>/data.
  EXPECT_TRUE(plat::FileExists(FindDataDir() + "/" + kDataListFile)) << FindDataDir();
  if (old) ::setenv("ZEPH_DATA_DIR", saved.c_str(), 1);
}

TEST(DataSeed, SeededPackagesRegisterAsAtStartUp) {
  testutil::TempHome home;
  const char* old = std::getenv("ZEPH_DATA_DIR");
  std::string saved = old ? old : "";
  ::unsetenv("ZEPH_DATA_DIR");
  // With no argument and no variable set, the data is found beside the test program, so the
  // build's real packages are seeded.
  DataSeedReport r = SeedDataRegistry();
  // The variable is restored before the assertion, so a failing ASSERT cannot leave it unset for
  // later tests.
  if (old) ::setenv("ZEPH_DATA_DIR", saved.c_str(), 1);
  ASSERT_EQ(r.result, Z_OK) << r.message;
  // Every "Res" value names a package that registers.
  auto res = plat::OpenRegistryKey(std::string(kKey) + "\\Res");
  ASSERT_NE(res, nullptr);
  CResPackList packs;
  for (const std::u16string& n : res->ValueNames()) {
    std::u16string path;
    ASSERT_TRUE(res->ReadString(n, path));
    EXPECT_GE(packs.AddPack(path.c_str()), 0) << plat::Utf16ToUtf8(path);
  }
  // At least five real packages must register, as the main program would register them.
  EXPECT_GE(packs.GetCount(), 5);
}

TEST(DataSeed, ProgramPathsAreWrittenUnlessTheyNameAProgramThatExists) {
  testutil::TempHome home;
  DataDir data(home.path());
  plat::CreateDirectories(home.path() + "/programs");
  WriteText(home.path() + "/programs/game", "x");
  // "program game\exe game" sets value "exe" of subkey "game" to programs/game. "appPath main" has
  // no subkey, so it sets a value on the second key itself.
  data.List(1, "package gui a.pak\nprogram game\\exe game\nprogram other\\exe other\n"
               "key SOFTWARE\\Service\\Product\nprogram appPath main\n");
  auto value = [](const std::string& key, const char* name) {
    std::u16string v;
    auto k = plat::OpenRegistryKey(key);
    if (k) k->ReadString(name, v);
    return plat::Utf16ToUtf8(v);
  };
  // Someone pointed "other" at an existing program: kept. "game" points at a
  // program that is gone: replaced.
  plat::CreateRegistryKey(std::string(kKey) + "\\other")->SetString("exe", plat::Utf8ToUtf16(data.dir + "/a.pak"));
  // /gone/game does not exist, so seeding replaces it with the program created above. The "other"
  // value names an existing file and stays.
  plat::CreateRegistryKey(std::string(kKey) + "\\game")->SetString("exe", u"/gone/game");

  DataSeedReport r = SeedDataRegistry(data.dir);
  ASSERT_EQ(r.result, Z_OK) << r.message;
  EXPECT_EQ(value(std::string(kKey) + "\\game", "exe"), home.path() + "/programs/game");
  EXPECT_EQ(value(std::string(kKey) + "\\other", "exe"), data.dir + "/a.pak");
  // "main" was never created, yet a value that was absent is written anyway.
  EXPECT_EQ(value("SOFTWARE\\Service\\Product", "appPath"), home.path() + "/programs/main");
  // A key without packages has no package list.
  EXPECT_EQ(plat::OpenRegistryKey("SOFTWARE\\Service\\Product\\Res"), nullptr);
  std::u16string filter;
  // A key with only program lines gets neither "Res" nor "ResFilter".
  EXPECT_FALSE(plat::OpenRegistryKey("SOFTWARE\\Service\\Product")->ReadString("ResFilter", filter));

  DataPackageList list;
  std::string error;
  EXPECT_FALSE(ParseDataPackageList("version 1\nprogram a b\n", "l", list, &error));
  EXPECT_EQ(error, "l:2: program before the first key");
  EXPECT_FALSE(ParseDataPackageList("version 1\nkey K\ntext Prefix\n", "l", list, &error));
  EXPECT_EQ(error, "l:3: expected \"text <value> <text>\"");
}

TEST(DataSeed, AnInstalledSuitePointsAtItsBinAndLibFolders) {
  // <prefix>/share/zephyrholms holds the data; no "programs" beside it.
  testutil::TempHome home;
  const std::string prefix = home.path() + "/prefix";
  // With no "programs" folder beside <prefix>/share/zephyrholms, programs resolve to <prefix>/bin
  // and libraries to <prefix>/lib/zephyrholms.
  DataDir data(prefix + "/share", "zephyrholms");
  data.List(1, "package gui a.pak\nprogram game\\exe game\n"
               "key Services\\Saver\nlibrary DLL libsaver.so\ntext Prefix SAV\n");
  plat::CreateRegistryKey("Services\\Saver")->SetString("Prefix", u"OWN");
  ASSERT_EQ(SeedDataRegistry(data.dir).result, Z_OK);
  auto text = [](const std::string& key, const char* name) {
    std::u16string v;
    auto k = plat::OpenRegistryKey(key);
    return k && k->ReadString(name, v) ? plat::Utf16ToUtf8(v) : std::string("<absent>");
  };
  EXPECT_EQ(text(std::string(kKey) + "\\game", "exe"), prefix + "/bin/game");
  EXPECT_EQ(text("Services\\Saver", "DLL"), prefix + "/lib/zephyrholms/libsaver.so");
  EXPECT_EQ(text("Services\\Saver", "Prefix"), "OWN");  // a text someone set is kept
  plat::DeleteRegistryKey("Services\\Saver");
  // The list version is unchanged, yet a text whose value is absent is written again on this
  // seeding.
  ASSERT_EQ(SeedDataRegistry(data.dir).result, Z_OK);
  EXPECT_EQ(text("Services\\Saver", "Prefix"), "SAV");
}

}  // namespace

namespace {

// A numbered key keeps its packages in "1".."ResCount" of the key itself,
// rewrites them for a shorter list without leaving the old ones, and has no
// "Res" subkey.
TEST(DataSeed, NumberedKeysKeepPackagesInTheKey) {
  testutil::TempHome home;
  DataDir data(home.path());
  // The "numbered" line makes the key keep its packages as values "1", "2"… with "ResCount", in
  // list order.
  data.List(3, "numbered\npackage sound a.pak\npackage gui b.pak\n");
  DataSeedReport r = SeedDataRegistry(data.dir);
  ASSERT_EQ(r.result, Z_OK) << r.message;
  auto key = plat::OpenRegistryKey(kKey);
  ASSERT_TRUE(key);
  uint32_t count = 0;
  ASSERT_TRUE(key->ReadDword("ResCount", count));
  EXPECT_EQ(count, 2u);
  std::u16string one, two;
  ASSERT_TRUE(key->ReadString(u"1", one));
  ASSERT_TRUE(key->ReadString(u"2", two));
  EXPECT_EQ(plat::Utf16ToUtf8(one), data.dir + "/a.pak");
  EXPECT_EQ(plat::Utf16ToUtf8(two), data.dir + "/b.pak");
  EXPECT_FALSE(plat::OpenRegistryKey(std::string(kKey) + "\\Res"));
  // Seeding the same numbered list again changes nothing.
  EXPECT_FALSE(SeedDataRegistry(data.dir).changed);

  // After shrinking to one package, "ResCount" drops to 1 and the stale value "2" is deleted, not
  // left behind.
  data.List(4, "numbered\npackage gui b.pak\n");
  r = SeedDataRegistry(data.dir);
  ASSERT_EQ(r.result, Z_OK) << r.message;
  EXPECT_TRUE(r.changed);
  key = plat::OpenRegistryKey(kKey);
  ASSERT_TRUE(key->ReadDword("ResCount", count));
  EXPECT_EQ(count, 1u);
  ASSERT_TRUE(key->ReadString(u"1", one));
  EXPECT_EQ(plat::Utf16ToUtf8(one), data.dir + "/b.pak");
  EXPECT_FALSE(key->ReadString(u"2", two));
}

}  // namespace
