#include "framework/core/registry_key.h"

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/registry.h"
#include "platform/system/sqlite_file_steps.h"
#include "platform/system/temp_home.h"
#include "support/registry_held.h"

namespace {

constexpr WCHAR kKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\Test";

// The value as stored, read below the class under test.
bool Stored(const WCHAR* name, plat::RegValue& v) {
  auto key = plat::OpenRegistryKey(kKey);
  return key && key->Query(name, v);
}

TEST(RegistryKey, CreateReportsItsDisposition) {
  testutil::TempHome home;
  CRegistryKey missing(RegRoot::kLocalMachine, kKey, false);
  EXPECT_FALSE(missing.IsOpen());
  CRegistryKey made(RegRoot::kLocalMachine, kKey, true);
  EXPECT_TRUE(made.IsOpen());
  EXPECT_EQ(made.GetDisposition(), REG_DISPOSITION_CREATED_NEW_KEY);
  CRegistryKey again(RegRoot::kLocalMachine, kKey, true);
  EXPECT_EQ(again.GetDisposition(), REG_DISPOSITION_OPENED_EXISTING_KEY);
  CRegistryKey opened(RegRoot::kLocalMachine, kKey, false);
  EXPECT_TRUE(opened.IsOpen());
}

TEST(RegistryKey, GetDWordWritesItsDefaultUnlessItIsTheNoDefaultMark) {
  testutil::TempHome home;
  CRegistryKey key(RegRoot::kLocalMachine, kKey, true);
  plat::RegValue v;

  EXPECT_EQ(key.GetDWord(u"Speed", 120), 120u);
  ASSERT_TRUE(Stored(u"Speed", v));
  EXPECT_EQ(v.type, plat::RegType::kDword);
  EXPECT_EQ(v.AsDword(), 120u);
  EXPECT_EQ(key.GetDWord(u"SPEED", 5), 120u);  // present now: the default is not used

  EXPECT_EQ(key.GetDWord(u"Missing", 0xDEF0), 57072u);
  EXPECT_FALSE(Stored(u"Missing", v));  // nothing written
  EXPECT_EQ(key.GetDWord(nullptr, 0xDEF0), 0xDEF0u);

  // A value shorter than 4 bytes reads zero-filled, whatever its type.
  ASSERT_TRUE(key.GetHandle()->SetValue(u"Short", plat::RegType::kBinary, "\x34\x12", 2));
  EXPECT_EQ(key.GetDWord(u"Short", 0xDEF0), 0x1234u);
  // A longer one counts as absent.
  ASSERT_TRUE(key.GetHandle()->SetString(u"Text", u"abc"));
  EXPECT_EQ(key.GetDWord(u"Text", 0xDEF0), 0xDEF0u);
  ASSERT_TRUE(Stored(u"Text", v));
  EXPECT_EQ(v.type, plat::RegType::kString);
}

TEST(RegistryKey, GetStringWritesAGivenDefaultBack) {
  testutil::TempHome home;
  CRegistryKey key(RegRoot::kLocalMachine, kKey, true);
  CWideString s(u"old");
  plat::RegValue v;

  key.GetString(s, u"Name", nullptr);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(Stored(u"Name", v));

  key.GetString(s, u"Name", u"Island");
  EXPECT_EQ(s, u"Island");
  ASSERT_TRUE(Stored(u"Name", v));
  EXPECT_EQ(v.type, plat::RegType::kString);
  EXPECT_EQ(v.data.size(), 14u);  // six characters and the terminator

  key.GetString(s, u"name", u"Other");
  EXPECT_EQ(s, u"Island");

  // The default may be the result's own text.
  CWideString self(u"Self");
  key.GetString(self, u"SelfDefault", self.c_str());
  EXPECT_EQ(self, u"Self");

  // Any type reads as text: the bytes 42 00 41 00 are "BA".
  ASSERT_TRUE(key.GetHandle()->SetDword(u"Number", 0x00410042u));
  key.GetString(s, u"Number", nullptr);
  EXPECT_EQ(s, u"BA");

  key.GetString(s, nullptr, u"x");
  EXPECT_TRUE(s.IsEmpty());

  EXPECT_FALSE(key.SetString(nullptr, u"x"));
  EXPECT_FALSE(key.SetString(u"x", nullptr));
  EXPECT_TRUE(key.SetString(u"Empty", u""));
  ASSERT_TRUE(Stored(u"Empty", v));
  EXPECT_EQ(v.data, (std::vector<uint8_t>{0, 0}));
}

// A read that fails (a disk that cannot read the file now, a registry held
// past the wait) writes nothing: a read that fails once is made again before
// a default is written, and one that keeps failing gives the default; the
// value it could not see is there, as it was, once the registry can be read
// again.
TEST(RegistryKey, ADefaultIsNeverWrittenOverAValueThatCouldNotBeRead) {
  testutil::TempHome home;
  // The next `failing` reads of the registry's file fail, as a disk's that
  // cannot read it now.
  static int failing = 0;
  testutil::SqliteFileSteps disk(
      {[](sqlite3_int64, int) { return failing > 0 && failing-- ? SQLITE_IOERR_READ : SQLITE_OK; }, nullptr, nullptr,
       nullptr, nullptr});
  CRegistryKey key(RegRoot::kLocalMachine, kKey, true);
  ASSERT_TRUE(key.SetString(u"Name", u"Stored"));
  ASSERT_TRUE(key.SetDWord(u"Number", 7));
  CWideString s;

  failing = 1;
  key.GetString(s, u"Name", u"Default");
  EXPECT_EQ(s, u"Stored");
  failing = 1;
  EXPECT_EQ(key.ReadString(u"Name", u"Default", s), RegRead::kFound);
  EXPECT_EQ(s, u"Stored");
  failing = 1;
  EXPECT_EQ(key.GetDWord(u"Number", 5), 7u);

  failing = 1000;
  key.GetString(s, u"Name", u"Default");
  EXPECT_EQ(s, u"Default");
  EXPECT_EQ(key.ReadString(u"Name", u"Default", s), RegRead::kFailed);
  EXPECT_EQ(s, u"Default");
  EXPECT_EQ(key.GetDWord(u"Number", 5), 5u);
  failing = 0;

  key.GetString(s, u"Name", u"Default");
  EXPECT_EQ(s, u"Stored");
  EXPECT_EQ(key.GetDWord(u"Number", 5), 7u);
  EXPECT_EQ(key.ReadString(u"Absent", u"Default", s), RegRead::kAbsent);
  EXPECT_EQ(key.ReadString(u"Absent", u"Other", s), RegRead::kFound);
  EXPECT_EQ(s, u"Default");
}

// Another program's write under way keeps other writes waiting, not reads:
// a value that is there is read with its default given, within a limit
// much shorter than the write's hold, and the default is written only
// once the write is over.
TEST(RegistryKey, AValueThereIsReadWhileAnotherProgramWrites) {
  testutil::TempHome home;
  CRegistryKey key(RegRoot::kLocalMachine, kKey, true);
  ASSERT_TRUE(key.SetString(u"Name", u"Stored"));
  ASSERT_TRUE(key.SetDWord(u"Number", 7));
  const std::shared_ptr<plat::Registry> registry = plat::Registry::Home();
  ASSERT_TRUE(registry);
  {
    testutil::RegistryHeld writing(registry->file(), testutil::RegistryHeld::kWriting);
    ASSERT_TRUE(writing.held());
    plat::RegistryWaitLimit limit(std::chrono::milliseconds(300));
    CWideString s;
    key.GetString(s, u"Name", u"Default");
    EXPECT_EQ(s, u"Stored");
    EXPECT_EQ(key.ReadString(u"Name", u"Default", s), RegRead::kFound);
    EXPECT_EQ(s, u"Stored");
    EXPECT_EQ(key.GetDWord(u"Number", 5), 7u);
    // An absent value's default waits for the write, past the limit here.
    EXPECT_EQ(key.ReadString(u"Absent", u"Default", s), RegRead::kFailed);
  }
  CWideString s;
  EXPECT_EQ(key.ReadString(u"Absent", u"Default", s), RegRead::kAbsent);
}

TEST(RegistryKey, AKeyThatFailedToOpenYieldsDefaultsAndCreatesNothing) {
  testutil::TempHome home;
  CRegistryKey key(RegRoot::kLocalMachine, kKey, false);
  ASSERT_FALSE(key.IsOpen());
  CWideString s;
  key.GetString(s, u"Name", u"Default");
  EXPECT_EQ(s, u"Default");
  EXPECT_EQ(key.GetDWord(u"Count", 7), 7u);
  EXPECT_FALSE(key.SetString(u"Name", u"x"));
  EXPECT_FALSE(key.SetDWord(u"Count", 1));
  EXPECT_FALSE(key.GetFirstValueName(s));
  EXPECT_EQ(plat::OpenRegistryKey(kKey), nullptr);
}

TEST(RegistryKey, EnumeratesValueNamesInCreationOrder) {
  testutil::TempHome home;
  CRegistryKey key(RegRoot::kLocalMachine, kKey, true);
  CWideString name;
  EXPECT_FALSE(key.GetFirstValueName(name));  // an empty key enumerates nothing
  EXPECT_FALSE(key.GetNextValueName(name));

  ASSERT_TRUE(key.SetString(u"pack1", u"a"));
  ASSERT_TRUE(key.SetDWord(u"Pack0", 1));
  ASSERT_TRUE(key.SetString(u"zeta", u"z"));
  std::u16string seen;
  for (bool ok = key.GetFirstValueName(name); ok; ok = key.GetNextValueName(name)) {
    seen += name.c_str();
    seen += u',';
  }
  EXPECT_EQ(seen, u"pack1,Pack0,zeta,");
  EXPECT_FALSE(key.GetNextValueName(name));
  ASSERT_TRUE(key.GetFirstValueName(name));  // restarts
  EXPECT_EQ(name, u"pack1");
}

constexpr int kChildAdds = 100;

// Child role: counts up through the key's atomic counter.
TEST(RegistryKeyChild, DISABLED_CountUp) {
  CRegistryKey key(RegRoot::kLocalMachine, kKey, true);
  ASSERT_TRUE(key.IsOpen());
  for (int i = 0; i < kChildAdds; ++i)
    ASSERT_TRUE(key.GetHandle()->AddDword(u"FullScreenCount", 1, 0));
}

TEST(RegistryKey, TwoProcessesUpdateOneCounter) {
  testutil::TempHome home;
  CRegistryKey key(RegRoot::kLocalMachine, kKey, true);
  ASSERT_TRUE(key.IsOpen());
  auto child = testutil::StartChildRole("RegistryKeyChild.DISABLED_CountUp");
  ASSERT_NE(child, nullptr);
  for (int i = 0; i < kChildAdds; ++i)
    ASSERT_TRUE(key.GetHandle()->AddDword(u"FullScreenCount", 1, 0));
  EXPECT_EQ(child->Wait(), 0u);
  EXPECT_EQ(key.GetDWord(u"FullScreenCount", 0xDEF0), 2u * kChildAdds);
}

}  // namespace

namespace {

// Which calls count as a change of the key (a flush at close follows only
// those); a GetDWord default is written without counting.
TEST(RegistryKey, OnlyStringAndDWordWritesMarkTheKeyModified) {
  testutil::TempHome home;
  struct Case {
    const char* what;
    void (*call)(CRegistryKey&);
    bool modified;
  };
  const Case cases[] = {
      {"read of a present value", [](CRegistryKey& k) { k.GetDWord(u"Present", 1); }, false},
      {"GetDWord default", [](CRegistryKey& k) { k.GetDWord(u"Absent", 7); }, false},
      {"GetString default",
       [](CRegistryKey& k) {
         CWideString s;
         k.GetString(s, u"AbsentText", u"");
       },
       true},
      {"SetDWord", [](CRegistryKey& k) { k.SetDWord(u"N", 1); }, true},
      {"SetString", [](CRegistryKey& k) { k.SetString(u"S", u"x"); }, true},
  };
  for (const Case& c : cases) {
    CRegistryKey(RegRoot::kLocalMachine, kKey, true).SetDWord(u"Present", 3);
    CRegistryKey key(RegRoot::kLocalMachine, kKey, true, true);
    c.call(key);
    EXPECT_EQ(key.IsModified(), c.modified) << c.what;
    EXPECT_TRUE(key.GetFlushOnClose());
    plat::DeleteRegistryKey(kKey);
  }
}

TEST(RegistryKey, SubKeyAndValueEnumerationShareOneIndex) {
  testutil::TempHome home;
  CRegistryKey key(RegRoot::kLocalMachine, kKey, true);
  for (const WCHAR* sub : {u"One", u"Two", u"Three"})
    plat::CreateRegistryKey(std::u16string(kKey) + u"\\" + sub);
  key.SetDWord(u"A", 1);
  key.SetDWord(u"B", 2);

  CWideString name;
  ASSERT_TRUE(key.GetFirstSubKeyName(name));
  EXPECT_EQ(std::u16string(name.c_str()), u"One");
  ASSERT_TRUE(key.GetNextSubKeyName(name));
  EXPECT_EQ(std::u16string(name.c_str()), u"Two");
  // A value enumeration restarts the shared index ...
  ASSERT_TRUE(key.GetFirstValueName(name));
  EXPECT_EQ(std::u16string(name.c_str()), u"A");
  // ... so the next sub-key is the one at index 1 again.
  ASSERT_TRUE(key.GetNextSubKeyName(name));
  EXPECT_EQ(std::u16string(name.c_str()), u"Two");
  ASSERT_TRUE(key.GetNextSubKeyName(name));
  EXPECT_FALSE(key.GetNextSubKeyName(name));
  EXPECT_TRUE(name.IsEmpty());
}

TEST(RegistryKey, DeleteKeyTreeRemovesEveryLevelAndFailsForAnAbsentKey) {
  testutil::TempHome home;
  const std::u16string deep = std::u16string(kKey) + u"\\Tree\\Mid\\Leaf";
  for (const std::u16string& path :
       {std::u16string(kKey) + u"\\Tree", std::u16string(kKey) + u"\\Tree\\Mid", deep}) {
    CRegistryKey k(RegRoot::kLocalMachine, path.c_str(), true);
    k.SetDWord(u"V", 1);
  }
  CRegistryKey parent(RegRoot::kLocalMachine, kKey, false);
  EXPECT_TRUE(DeleteKeyTree(parent, u"Tree"));
  EXPECT_FALSE(plat::OpenRegistryKey(deep));
  EXPECT_FALSE(plat::OpenRegistryKey(std::u16string(kKey) + u"\\Tree"));
  EXPECT_TRUE(parent.IsOpen());
  EXPECT_FALSE(DeleteKeyTree(parent, u"Tree"));
  EXPECT_FALSE(DeleteKeyTree(parent, nullptr));
}

}  // namespace
