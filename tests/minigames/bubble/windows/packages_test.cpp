// The bubble game's packages: the values "1".."ResCount" of its own key,
// read as the program reads them at start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/package_loader.h"
#include "framework/core/registry_key.h"
#include "framework/core/stores.h"
#include "platform/system/temp_home.h"
#include "platform/system/text.h"
#include "minigames/bubble/windows/orbello_app.h"

namespace {

std::u16string Pak(const char* name) { return plat::Utf8ToUtf16(std::string(ZEPH_BINARY_DIR) + "/data/" + name); }

// A missing value is skipped, values beyond the count are not read, and a
// huge count reads no further than the cap; a fresh key gets its defaults.
TEST(OrbelloPackages, OnlyTheNumberedValuesUpToResCountLoad) {
  const struct Case {
    const char* what;
    bool setCount;
    uint32_t count;
    std::vector<std::pair<const char16_t*, const char*>> values;
    int registered;
  } cases[] = {
      {"a fresh key", false, 0, {}, 0},
      {"a gap at 2", true, 3, {{u"1", "orbello_sound.pak"}, {u"3", "orbello_gui.pak"}}, 2},
      {"4 beyond the count", true, 2, {{u"1", "orbello_sound.pak"}, {u"2", "orbello_gui.pak"}, {u"4", "caromix_gui.pak"}},
       2},
      {"a huge count", true, 0xFFFFFFFFu,
       {{u"1", "orbello_sound.pak"}, {u"1024", "orbello_gui.pak"}, {u"1025", "caromix_gui.pak"}}, 2},
  };
  for (const Case& c : cases) {
    testutil::TempHome home;
    ResetAllStores();
    DeclareDescStores({DescStoreId::kGui, DescStoreId::kAddon, DescStoreId::kSound});
    {
      CRegistryKey key(RegRoot::kLocalMachine, orbello::kOrbelloInfo.productKey, true);
      if (c.setCount) key.SetDWord(u"ResCount", c.count);
      for (const auto& v : c.values) key.SetString(v.first, Pak(v.second).c_str());
    }
    CResPackList list;
    const CPackageLoadReport report = LoadNumberedPackages(orbello::kOrbelloInfo.productKey, list);
    EXPECT_EQ(report.registered, c.registered) << c.what;
    EXPECT_EQ(list.GetCount(), c.registered) << c.what;
    CRegistryKey key(RegRoot::kLocalMachine, orbello::kOrbelloInfo.productKey, false);
    EXPECT_EQ(key.GetDWord(u"ResCount", 77), c.setCount ? c.count : 0u) << c.what;
    if (!c.setCount) {
      EXPECT_EQ(key.GetDWord(u"ResVersion", 0), 1u);
      CWideString filter;
      key.GetString(filter, u"ResFilter", nullptr);
      EXPECT_EQ(filter, CWideString(u"1.0"));
    }
    if (c.registered > 0) {
      EXPECT_NE(GuiStore().FindSection("OrbelloStdStore"), nullptr) << c.what;
    }
    ResetAllStores();
  }
}

}  // namespace
