#include "platform/system/registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/temp_home.h"

namespace {

using plat::RegType;
using plat::RegValue;

constexpr char16_t kGame[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

std::vector<uint8_t> Utf16Bytes(const std::u16string& s) {
  std::vector<uint8_t> b;
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  return b;
}

TEST(Registry, CreateOpenAndPathSpelling) {
  testutil::TempHome home;
  EXPECT_EQ(plat::OpenRegistryKey(kGame), nullptr);  // absent

  bool created = false;
  auto key = plat::CreateRegistryKey(kGame, &created);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(created);
  EXPECT_TRUE(plat::FileExists(home.path() + "/registry.db"));

  ASSERT_NE(plat::CreateRegistryKey(u"software\\VARNHOLT\\zephyrholms vga", &created), nullptr);
  EXPECT_FALSE(created);  // same key, other case
  // Empty components are skipped; UTF-8 paths name the same keys.
  EXPECT_NE(plat::OpenRegistryKey(u"\\SOFTWARE\\\\Varnholt\\Zephyrholms VGA\\"), nullptr);
  EXPECT_NE(plat::OpenRegistryKey("SOFTWARE\\Varnholt"), nullptr);
  EXPECT_EQ(plat::OpenRegistryKey(u"SOFTWARE\\Varnholt\\Zephyrholms"), nullptr);

  // The parent lists the child in its stored spelling.
  auto parent = plat::OpenRegistryKey(u"software\\varnholt");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->SubkeyNames(), std::vector<std::u16string>{u"Zephyrholms VGA"});
}

TEST(Registry, ValuesKeepTheirBytesAndTypes) {
  testutil::TempHome home;
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);

  ASSERT_TRUE(key->SetString(u"Path", u"/opt/z\u00e9"));
  ASSERT_TRUE(key->SetDword(u"Count", 0x12345678u));
  ASSERT_TRUE(key->SetBinary(u"Blob", {1, 2, 3, 4, 5}));
  ASSERT_TRUE(key->SetBinary(u"Empty", {}));
  ASSERT_TRUE(key->SetValue(u"Short", RegType::kBinary, "\x07\x01", 2));

  RegValue v;
  ASSERT_TRUE(key->Query(u"path", v));  // names ignore case
  EXPECT_EQ(v.type, RegType::kString);
  std::vector<uint8_t> text = Utf16Bytes(u"/opt/z\u00e9");
  text.push_back(0);
  text.push_back(0);
  EXPECT_EQ(v.data, text);  // the characters and the terminator
  EXPECT_EQ(v.AsString(), u"/opt/z\u00e9");

  ASSERT_TRUE(key->Query(u"COUNT", v));
  EXPECT_EQ(v.type, RegType::kDword);
  EXPECT_EQ(v.data, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));

  ASSERT_TRUE(key->Query(u"Empty", v));
  EXPECT_EQ(v.type, RegType::kBinary);
  EXPECT_TRUE(v.data.empty());

  uint32_t n = 0;
  EXPECT_TRUE(key->ReadDword(u"Count", n));
  EXPECT_EQ(n, 0x12345678u);
  EXPECT_TRUE(key->ReadDword(u"Short", n));  // fewer bytes are zero-filled
  EXPECT_EQ(n, 0x0107u);
  EXPECT_FALSE(key->ReadDword(u"Blob", n));  // more than 4 bytes
  EXPECT_FALSE(key->ReadDword(u"Missing", n));

  std::u16string s;
  EXPECT_TRUE(key->ReadString("Path", s));  // UTF-8 value name
  EXPECT_EQ(s, u"/opt/z\u00e9");
  EXPECT_FALSE(key->ReadString(u"Missing", s));

  // Replacing changes type and data.
  ASSERT_TRUE(key->SetDword(u"Path", 7));
  ASSERT_TRUE(key->Query(u"Path", v));
  EXPECT_EQ(v.type, RegType::kDword);
  EXPECT_EQ(v.AsDword(), 7u);
}

TEST(Registry, ValuesEnumerateInCreationOrder) {
  testutil::TempHome home;
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  std::u16string name;
  EXPECT_FALSE(key->ValueNameAt(0, name));  // no values
  EXPECT_TRUE(key->ValueNames().empty());

  for (const char16_t* n : {u"Zeta", u"alpha", u"Mid"}) ASSERT_TRUE(key->SetDword(n, 1));
  ASSERT_TRUE(key->SetDword(u"ZETA", 2));  // rewriting keeps place and spelling
  EXPECT_EQ(key->ValueNames(), (std::vector<std::u16string>{u"Zeta", u"alpha", u"Mid"}));

  ASSERT_TRUE(key->DeleteValue(u"ALPHA"));
  EXPECT_FALSE(key->DeleteValue(u"alpha"));
  ASSERT_TRUE(key->SetDword(u"alpha", 3));  // re-created: now last
  ASSERT_TRUE(key->ValueNameAt(0, name));
  EXPECT_EQ(name, u"Zeta");
  ASSERT_TRUE(key->ValueNameAt(2, name));
  EXPECT_EQ(name, u"alpha");
  EXPECT_FALSE(key->ValueNameAt(3, name));
  EXPECT_FALSE(key->ValueNameAt(-1, name));
}

TEST(Registry, DeleteKeyTakesSubkeysAndValues) {
  testutil::TempHome home;
  auto top = plat::CreateRegistryKey(u"A");
  auto deep = plat::CreateRegistryKey(u"A\\B\\C");
  auto other = plat::CreateRegistryKey(u"AB");
  ASSERT_TRUE(top && deep && other);
  ASSERT_TRUE(deep->SetDword(u"v", 1));
  ASSERT_TRUE(other->SetDword(u"v", 2));
  ASSERT_TRUE(plat::CreateRegistryKey(u"A\\B2"));
  EXPECT_EQ(top->SubkeyNames(), (std::vector<std::u16string>{u"B", u"B2"}));

  EXPECT_FALSE(plat::DeleteRegistryKey(u""));  // never the root
  EXPECT_FALSE(plat::DeleteRegistryKey(u"A\\X"));
  ASSERT_TRUE(plat::DeleteRegistryKey(u"a\\b"));
  EXPECT_EQ(plat::OpenRegistryKey(u"A\\B\\C"), nullptr);
  EXPECT_EQ(top->SubkeyNames(), std::vector<std::u16string>{u"B2"});

  // A handle to the deleted key fails from now on, even after a key of the
  // same name is made again.
  ASSERT_NE(plat::CreateRegistryKey(u"A\\B\\C"), nullptr);
  RegValue v;
  EXPECT_FALSE(deep->Query(u"v", v));
  EXPECT_FALSE(deep->SetDword(u"v", 3));
  EXPECT_FALSE(deep->AddDword(u"v", 1, 0));
  uint32_t n = 0;
  EXPECT_TRUE(other->ReadDword(u"v", n));  // a sibling that shares the prefix stays
  EXPECT_EQ(n, 2u);
}

TEST(Registry, EachHomeHasItsOwnDatabase) {
  testutil::TempHome home;
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_TRUE(key && key->SetDword(u"X", 5));
  {
    testutil::TempHome other;
    EXPECT_EQ(plat::OpenRegistryKey(kGame), nullptr);
    auto otherDb = plat::Registry::Home();
    ASSERT_NE(otherDb, nullptr);
    EXPECT_NE(otherDb.get(), &key->registry());
  }
  // Back in the first home, the value is there; one database object serves
  // every key of the file.
  auto again = plat::OpenRegistryKey(kGame);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(&again->registry(), &key->registry());
  EXPECT_EQ(plat::Registry::OpenFile(home.path() + "/registry.db").get(), &key->registry());
  uint32_t n = 0;
  EXPECT_TRUE(again->ReadDword(u"x", n));
  EXPECT_EQ(n, 5u);
}

TEST(Registry, UnreadableDatabaseFailsAndIsLeftAlone) {
  testutil::TempHome home;
  std::string db = home.path() + "/registry.db";
  const std::string junk(4096, 'J');
  std::FILE* f = std::fopen(db.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(junk.data(), 1, junk.size(), f);
  std::fclose(f);

  EXPECT_EQ(plat::Registry::Home(), nullptr);
  EXPECT_EQ(plat::CreateRegistryKey(kGame), nullptr);
  EXPECT_FALSE(plat::DeleteRegistryKey(kGame));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::ReadWholeFile(db, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), junk);
}

TEST(Registry, AddDwordCountsAtomicallyAcrossThreads) {
  testutil::TempHome home;
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  uint32_t result = 0;
  ASSERT_TRUE(key->AddDword(u"FullScreen", 1, 10, &result));
  EXPECT_EQ(result, 11u);  // absent: starts from the given value
  ASSERT_TRUE(key->AddDword(u"FullScreen", -12, 10, &result));
  EXPECT_EQ(result, 0xFFFFFFFFu);  // wraps
  ASSERT_TRUE(key->SetDword(u"FullScreen", 0));

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      auto k = plat::OpenRegistryKey(kGame);
      for (int i = 0; i < 50; ++i) EXPECT_TRUE(k && k->AddDword(u"FullScreen", 1, 0));
    });
  for (auto& t : threads) t.join();
  uint32_t n = 0;
  ASSERT_TRUE(key->ReadDword(u"FullScreen", n));
  EXPECT_EQ(n, 200u);
}

constexpr int kChildAdds = 150;

// Child role: adds 1 to the counter kChildAdds times.
TEST(RegistryChild, DISABLED_AddToCounter) {
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  for (int i = 0; i < kChildAdds; ++i) ASSERT_TRUE(key->AddDword(u"Counter", 1, 0));
}

TEST(Registry, AddDwordCountsAtomicallyAcrossProcesses) {
  testutil::TempHome home;
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  auto a = testutil::StartChildRole("RegistryChild.DISABLED_AddToCounter");
  auto b = testutil::StartChildRole("RegistryChild.DISABLED_AddToCounter");
  ASSERT_TRUE(a && b);
  for (int i = 0; i < kChildAdds; ++i) ASSERT_TRUE(key->AddDword(u"Counter", 1, 0));
  EXPECT_EQ(a->Wait(), 0u);
  EXPECT_EQ(b->Wait(), 0u);
  uint32_t n = 0;
  ASSERT_TRUE(key->ReadDword(u"Counter", n));
  EXPECT_EQ(n, 3u * kChildAdds);
}

}  // namespace
