// Registering the packages of the "Res" list and loading their description
// texts into the stores.
#include <gtest/gtest.h>

#include "framework/core/package_loader.h"
#include "framework/core/registry_key.h"
#include "framework/core/stores.h"
#include "tests/framework/pack_test_util.h"
#include "tests/framework/pack_writer.h"
#include "tests/platform/system/temp_home.h"

namespace {

using testutil::BuildPack;
using testutil::PackItem;
using testutil::ToBytes;

// Wraps an id and its bytes as one pack item, moving the data in rather than copying it.
PackItem Item(uint32_t id, testutil::Bytes data) {
  PackItem it;
  it.id = id;
  it.data = std::move(data);
  return it;
}

// Root key of the test: the loader reads its "Res" subkey as the package list and writes
// ResVersion and ResFilter here.
const WCHAR kKey[] = u"SOFTWARE\\Varnholt\\Loader Test";

// A description text: a compiled data file with one section.
testutil::Bytes Ino(const char* section, const char* key, const char* value) {
  CInoFile f;
  int doc = f.NewDocument(0);
  int s = f.AddSection(doc, section, 64);
  f.GetSection(s)->SetValue(key, value);
  uint8_t* image = nullptr;
  int size = f.Serialize(doc, &image);
  testutil::Bytes out(image, image + size);
  std::free(image);
  return out;
}

// A null filter or type leaves that value out, which is how notype.pak gets a description with no
// type; "count" 2 lists the text id and then a 0 entry.
testutil::Bytes Description(const char* filter, const char* type, uint32_t textId) {
  CInoFile f;
  int doc = f.NewDocument(0);
  CInoSection* main = f.GetSection(f.AddSection(doc, "main", 64));
  if (filter) main->SetValue("filter", filter);
  if (type) main->SetValue("type", type);
  main->SetValue("count", "2");
  main->SetValue("1", std::to_string(textId).c_str());
  main->SetValue("2", "0");  // 0 is skipped
  uint8_t* image = nullptr;
  int size = f.Serialize(doc, &image);
  testutil::Bytes out(image, image + size);
  std::free(image);
  return out;
}

TEST(PackageLoader, RegistersInOrderRemovesOtherFiltersAndFillsStores) {
  testutil::TempHome home;
  testutil::TempDir dir;
  // The stores are global, so they are cleared before and after the test so that no sections from
  // other tests show up in GuiStore.
  ResetAllStores();
  const std::string gui = dir.Write(
      "gui.pak", BuildPack({Item(1000, Description("1.0", "gui", 1001)), Item(1001, Ino("hello_wnd", "rect", "1 2 3 4"))}));
  const std::string other = dir.Write(
      "other.pak", BuildPack({Item(2000, Description("1.1", "gui", 2001)), Item(2001, Ino("other_wnd", "rect", "0 0 1 1"))}));
  const std::string notype = dir.Write(
      "notype.pak", BuildPack({Item(3000, Description("1.0", nullptr, 3001)), Item(3001, Ino("x", "a", "b"))}));
  // broken.pak is not a pack at all; it ends up neither in the list nor in the removed count.
  const std::string broken = dir.Write("broken.pak", ToBytes("not a package"));
  {
    // The braces close the key before LoadRegisteredPackages reads the list; the value names 1 to
    // 4 set the registration order.
    CWideString res(kKey);
    res += u"\\Res";
    CRegistryKey key(RegRoot::kLocalMachine, res.c_str(), true);
    key.SetString(u"1", testutil::Wide(gui).c_str());
    key.SetString(u"2", testutil::Wide(broken).c_str());
    key.SetString(u"3", testutil::Wide(other).c_str());
    key.SetString(u"4", testutil::Wide(notype).c_str());
  }
  CResPackList list;
  CPackageLoadReport r = LoadRegisteredPackages(kKey, list);
  // other.pak is the removed one: its filter "1.1" differs from the "1.0" that is later found in
  // ResFilter.
  EXPECT_EQ(r.removed, 1);
  EXPECT_EQ(r.descriptions, 1);
  ASSERT_EQ(list.GetCount(), 2);  // gui and the one without a type (its items stay reachable)
  EXPECT_NE(list.FindPack(1001), nullptr);
  EXPECT_EQ(list.FindPack(2001), nullptr);
  EXPECT_NE(list.FindPack(3001), nullptr);
  EXPECT_NE(GuiStore().FindSection("hello_wnd"), nullptr);
  EXPECT_EQ(GuiStore().FindSection("other_wnd"), nullptr);

  // The defaults were written back.
  CRegistryKey key(RegRoot::kLocalMachine, kKey, false);
  // REG_DWORD_NO_DEFAULT reads the value without writing a default of its own.
  EXPECT_EQ(key.GetDWord(u"ResVersion", REG_DWORD_NO_DEFAULT), 1u);
  CWideString filter;
  key.GetString(filter, u"ResFilter", nullptr);
  EXPECT_TRUE(filter == u"1.0");
  ResetAllStores();
}

}  // namespace
