#include "platform/system/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/system/files.h"
#include "platform/system/locks.h"
#include "platform/system/notices.h"
#include "registry_files.h"
#include "platform/system/temp_home.h"
#include "platform/system/unreadable.h"
#include "support/proc.h"
#include "support/unix_socket.h"
#include "support/wait.h"

namespace {

using plat::RegType;
using plat::RegValue;

using testutil::Entries;
using testutil::ExecSql;
using testutil::HoldsValue;
using testutil::kGame;
using testutil::ReadBytes;
using testutil::WriteBytes;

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

TEST(Registry, ReplacingAllValuesIsSeenWholeOrNotAtAll) {
  testutil::TempHome home;
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->SetDword(u"old", 1));
  using List = std::vector<std::pair<std::u16string, std::u16string>>;
  const List three = {{u"  0", u"a"}, {u"  1", u"b"}, {u"  2", u"c"}};
  const List five = {{u"  0", u"v"}, {u"  1", u"w"}, {u"  2", u"x"}, {u"  3", u"y"}, {u"  4", u"z"}};
  ASSERT_TRUE(key->ReplaceWithStrings(three));
  EXPECT_EQ(key->ValueNames(), (std::vector<std::u16string>{u"  0", u"  1", u"  2"}));
  std::u16string text;
  ASSERT_TRUE(key->ReadString(u"  2", text));
  EXPECT_EQ(text, u"c");
  const auto values = key->Values();
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[2].first, u"  2");
  EXPECT_EQ(values[2].second.AsString(), u"c");

  // Another reader sees three or five values, never a list half rewritten,
  // and all of them read at once come from one list.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    auto mine = plat::OpenRegistryKey(kGame);
    while (!stop) {
      const size_t n = mine->ValueNames().size();
      if (n != 3 && n != 5) ++torn;
      const auto all = mine->Values();
      const bool three = !all.empty() && all.front().second.AsString() == u"a";
      const std::u16string last = all.empty() ? u"" : all.back().second.AsString();
      if (all.size() != (three ? 3u : 5u) || last != (three ? u"c" : u"z")) ++torn;
    }
  });
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(key->ReplaceWithStrings(i % 2 ? three : five));
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);

  ASSERT_TRUE(key->ReplaceWithStrings({}));
  EXPECT_TRUE(key->ValueNames().empty());
  ASSERT_TRUE(plat::DeleteRegistryKey(kGame));
  EXPECT_FALSE(key->ReplaceWithStrings(three));  // the key is gone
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

// A damaged database is kept aside, reported, and replaced by a fresh one.
struct Damage {
  const char* name;
  // Damages the database file (a sound one with a value in it).
  void (*apply)(const std::string& db);
};

void CutTo(const std::string& db, size_t size) {
  std::string bytes = ReadBytes(db);
  ASSERT_GT(bytes.size(), size);
  WriteBytes(db, bytes.substr(0, size));
}

const Damage kDamages[] = {
    {"Garbage", [](const std::string& db) { WriteBytes(db, std::string(4096, 'J')); }},
    {"CutInHalf", [](const std::string& db) { CutTo(db, ReadBytes(db).size() / 2); }},
    {"CutInsideTheHeader", [](const std::string& db) { CutTo(db, 60); }},
    {"OverwrittenInTheMiddle",
     [](const std::string& db) {
       std::string bytes = ReadBytes(db);
       for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
       WriteBytes(db, bytes);
     }},
    // Sound SQLite files that are not a registry: every start would fail
    // on them until the user deleted the file.
    {"ForeignSchemaSameTableNames",
     [](const std::string& db) {
       std::filesystem::remove(db);
       ASSERT_TRUE(ExecSql(db, "CREATE TABLE keys (k TEXT); CREATE TABLE vals (v BLOB);"));
     }},
    {"ForeignSchemaOtherTables",
     [](const std::string& db) {
       std::filesystem::remove(db);
       ASSERT_TRUE(ExecSql(db, "CREATE TABLE notes (id INTEGER, text TEXT); INSERT INTO notes VALUES (1, 'x');"));
     }},
    {"AFolderInItsPlace",
     [](const std::string& db) {
       std::filesystem::remove(db);
       std::filesystem::create_directories(db + "/inside");
     }},
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class RegistryDamage : public testing::TestWithParam<Damage> {};

TEST_P(RegistryDamage, IsKeptAsideAndAFreshDatabaseStarts) {
  testutil::TempHome home;
  const std::string db = home.path() + "/other.db";
  testutil::MakeRegistryOfSeveralPages(db);
  ASSERT_FALSE(plat::FileExists(db + "-wal"));
  GetParam().apply(db);
  // A log left beside it must not be replayed into the fresh database.
  WriteBytes(db + "-wal", "old log");
  const std::string damaged = plat::IsDirectory(db) ? std::string() : ReadBytes(db);

  testing::internal::CaptureStderr();
  std::string error;
  auto reg = plat::Registry::OpenFile(db, &error);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(reg, nullptr) << error;

  // The damaged file and its log beside it under a dated name, nothing
  // else; stderr names both and gives a reason.
  std::vector<std::string> kept = Entries(home.path(), "other.db.corrupt-");
  ASSERT_EQ(kept.size(), 2u) << said;
  const std::string aside = home.path() + "/" + kept[0];
  EXPECT_EQ(kept[1], kept[0] + "-wal");
  EXPECT_EQ(ReadBytes(aside + "-wal"), "old log");
  if (damaged.empty())
    EXPECT_TRUE(plat::IsDirectory(aside + "/inside"));
  else
    EXPECT_EQ(ReadBytes(aside), damaged);
  EXPECT_NE(said.find(db + " is damaged ("), std::string::npos) << said;
  EXPECT_NE(said.find(aside), std::string::npos) << said;
  EXPECT_NE(said.find(aside + "-wal"), std::string::npos) << said;
  EXPECT_EQ(said.find(db + " is damaged ()"), std::string::npos) << said;  // a reason is given
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  // The window is to say it too, naming the file kept.
  const std::vector<std::string> notices = plat::TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(kept[0]), std::string::npos) << notices[0];

  // The fresh database is empty and works; a second open finds it sound.
  EXPECT_EQ(reg->OpenKey(kGame), nullptr);
  auto key = reg->CreateKey(kGame);
  ASSERT_TRUE(key && key->SetDword(u"Fresh", 1));
  reg.reset();
  key.reset();
  testing::internal::CaptureStderr();
  reg = plat::Registry::OpenFile(db);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(reg, nullptr);
  key = reg->OpenKey(kGame);
  uint32_t n = 0;
  ASSERT_TRUE(key && key->ReadDword(u"Fresh", n));
  EXPECT_EQ(Entries(home.path(), "other.db.corrupt-"), kept);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegistryDamage, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                           return std::string(info.param.name);
                         });

// A damaged registry is kept as one file, with its log only when the log
// holds something: the log's index and an empty log keep nothing, and a
// reset does not leave three files in the home each time.
TEST(Registry, ADamagedRegistryIsKeptAsOneFileWithALogThatHoldsSomething) {
  struct Case {
    const char* what;
    const char* log;  // the -wal beside the damaged file; null: none
  };
  for (const Case& c : {Case{"no log", nullptr}, Case{"an empty log", ""}, Case{"a log", "changes not yet in"}}) {
    SCOPED_TRACE(c.what);
    testutil::TempHome home;
    const std::string db = home.path() + "/registry.db";
    {
      auto reg = plat::Registry::OpenFile(db);
      auto key = reg ? reg->CreateKey(kGame) : nullptr;
      for (int i = 0; key && i < 60; ++i)
        ASSERT_TRUE(key->SetString("v" + std::to_string(i), std::u16string(200, u'x')));
    }  // closed: everything is in the file itself
    // Damaged in the middle (its header sound, so SQLite opens it and
    // makes its own log and index beside it before finding the damage).
    kDamages[3].apply(db);
    std::filesystem::remove(db + "-wal");
    if (c.log) WriteBytes(db + "-wal", c.log);
    WriteBytes(db + "-shm", std::string(32768, '\0'));

    testing::internal::CaptureStderr();
    auto key = plat::OpenRegistryKey(kGame);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(key, nullptr) << said;  // a fresh registry

    std::vector<std::string> kept = Entries(home.path(), "registry.db.corrupt-");
    ASSERT_FALSE(kept.empty()) << said;
    const bool logKept = c.log && *c.log;
    std::vector<std::string> expected{kept[0]};
    if (logKept) expected.push_back(kept[0] + "-wal");
    EXPECT_EQ(kept, expected) << said;
    if (logKept) {
      EXPECT_EQ(ReadBytes(home.path() + "/" + kept[0] + "-wal"), c.log);
    }
    const std::vector<std::string> notices = plat::TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(kept[0] + ".\n"), std::string::npos) << notices[0];
  }
}

// Where the file system refuses rename flags and hard links (NFS, CIFS,
// many FUSE ones: this program has the refusing calls linked in), a
// damaged registry is still kept aside whole, beside a fresh one.
TEST(Registry, ADamagedOneIsKeptAsideWhereRenameFlagsAreRefused) {
  testutil::TempHome home;
  const std::string db = home.path() + "/registry.db";
  WriteBytes(db, std::string(4096, 'J'));
  testutil::EnvVar refuse("ZEPH_REFUSE_CALLS", "rename-flags,link");
  plat::TakeNotices();
  testing::internal::CaptureStderr();
  auto reg = plat::Registry::OpenFile(db);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(reg, nullptr) << said;
  const std::vector<std::string> kept = Entries(home.path(), "registry.db.corrupt-");
  ASSERT_EQ(kept.size(), 1u) << said;
  EXPECT_EQ(ReadBytes(home.path() + "/" + kept[0]), std::string(4096, 'J'));
  EXPECT_EQ(plat::TakeNotices().size(), 1u);
}

// Child role: opens the suite home's registry and writes its own value.
TEST(RegistryChild, DISABLED_WriteOwnValue) {
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->SetDword("child" + std::to_string(::getpid()), 1));
}

TEST(Registry, ProgramsFindingItDamagedAtOnceReplaceItOnce) {
  testutil::TempHome home;
  const std::string db = home.path() + "/registry.db";
  WriteBytes(db, std::string(8192, 'J'));
  std::vector<std::unique_ptr<plat::ChildProcess>> children;
  for (int i = 0; i < 4; ++i) {
    children.push_back(testutil::StartChildRole("RegistryChild.DISABLED_WriteOwnValue"));
    ASSERT_NE(children.back(), nullptr);
  }
  for (auto& c : children) EXPECT_EQ(c->Wait(), 0u);
  EXPECT_EQ(Entries(home.path(), "registry.db.corrupt-").size(), 1u);
  auto key = plat::OpenRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ValueNames().size(), 4u);  // every child wrote into the one fresh file
}

TEST(Registry, AnUnwritableSuiteHomeIsNamed) {
  testutil::TempHome home;
  const std::string file = home.path() + "/a-file";
  WriteBytes(file, "x");
  struct Case {
    const char* what;
    std::string home;
  };
  for (const Case& c : {Case{"a file", file}, Case{"below a file", file + "/zephyrholms"}}) {
    ::setenv("ZEPHYRHOLMS_HOME", c.home.c_str(), 1);
    std::string error;
    EXPECT_EQ(plat::Registry::Home(&error), nullptr) << c.what;
    EXPECT_NE(error.find("the suite home " + c.home + " cannot be written"), std::string::npos)
        << c.what << ": " << error;
    EXPECT_EQ(plat::CreateRegistryKey(kGame), nullptr) << c.what;
  }
  if (::geteuid() != 0) {  // the superuser writes anywhere
    const std::string locked = home.path() + "/locked";
    plat::CreateDirectories(locked);
    ::chmod(locked.c_str(), 0555);
    ::setenv("ZEPHYRHOLMS_HOME", locked.c_str(), 1);
    std::string error;
    EXPECT_EQ(plat::Registry::Home(&error), nullptr);
    EXPECT_NE(error.find(locked), std::string::npos) << error;
    ::chmod(locked.c_str(), 0755);
  }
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

// Four programs count one counter at once, each as fast as it can, for
// several rounds: not one increment may be lost or fail. The home is in
// memory where there is such a folder: every commit waits for the disk
// (about 4 ms on an ordinary one), which would only slow the contention.
constexpr int kChildAdds = 2000;
constexpr int kCountingPrograms = 4;
constexpr int kRounds = 3;

// Child role: adds 1 to the counter kChildAdds times.
TEST(RegistryChild, DISABLED_AddToCounter) {
  std::string why;
  auto reg = plat::Registry::Home(&why);
  ASSERT_NE(reg, nullptr) << why;
  auto key = reg->CreateKey(kGame);
  ASSERT_NE(key, nullptr);
  for (int i = 0; i < kChildAdds; ++i) ASSERT_TRUE(key->AddDword(u"Counter", 1, 0)) << i;
}

TEST(Registry, AddDwordCountsAtomicallyAcrossProcesses) {
  testutil::TempHome home(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
  for (int round = 1; round <= kRounds; ++round) {
    std::vector<std::unique_ptr<plat::ChildProcess>> children;
    for (int i = 0; i < kCountingPrograms; ++i) {
      children.push_back(testutil::StartChildRole("RegistryChild.DISABLED_AddToCounter"));
      ASSERT_NE(children.back(), nullptr);
    }
    for (auto& c : children) EXPECT_EQ(c->Wait(), 0u);
    auto key = plat::OpenRegistryKey(kGame);
    ASSERT_NE(key, nullptr);
    uint32_t n = 0;
    ASSERT_TRUE(key->ReadDword(u"Counter", n));
    EXPECT_EQ(n, static_cast<uint32_t>(round * kCountingPrograms * kChildAdds)) << "round " << round;
  }
}

// While programs write, each write's journal comes and goes beside the
// registry thousands of times a second, and a program starting then may
// find it at its look at the file's place and gone a moment later. Here an
// empty journal (as a write has it before its first page) comes and goes
// as fast as it can: every open finds the registry and what it holds.
TEST(Registry, AJournalComingAndGoingBesideItFailsNoOpen) {
  testutil::TempHome home;
  const std::string file = plat::JoinPath(plat::SuiteHome(), plat::kRegistryFileName);
  {
    auto reg = plat::Registry::OpenFile(file);
    ASSERT_NE(reg, nullptr);
    auto key = reg->CreateKey(kGame);
    ASSERT_TRUE(key && key->SetDword(u"FullScreen", 7));
  }
  const std::string journal = file + "-journal";
  std::atomic<bool> stop{false};
  auto comeAndGo = [&] {
    while (!stop) {
      const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
      ::unlink(journal.c_str());
    }
  };
  std::thread writers[] = {std::thread(comeAndGo), std::thread(comeAndGo)};
  int failed = 0;
  std::string first;  // what the first failure was
  for (int i = 0; i < 1000; ++i) {
    // Nothing else holds the file: each open is a program's first.
    std::string why;
    auto reg = plat::Registry::OpenFile(file, &why);
    auto key = reg ? reg->OpenKey(kGame) : nullptr;
    uint32_t value = 0;
    if (!key || !key->ReadDword(u"FullScreen", value) || value != 7) {
      if (++failed == 1) first = !reg ? why : !key ? "the key was not found" : "the value was not read back";
    }
  }
  stop = true;
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(failed, 0) << first;
}

// What stands at the home's registry place (or beside it) and cannot be
// used is a damaged registry: kept aside (a link, not what it leads to), a
// fresh one made in the home, said in the window, and nothing written
// outside the home. A link to a registry file the player put elsewhere
// stays in use.
enum class Place {
  kDanglingLink, kLinkLoop, kLinkToDevice, kLinkToFolder, kFifo,
  kCompanionSocket, kCompanionFolder, kCompanionDanglingLink, kCompanionDevice,
  kLinkedRegistryWithASocketLog, kLinkedRegistry,
};
struct PlaceCase {
  const char* name;
  Place place;
  const char* companion;  // for the companion cases
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

// Every entry below a folder: a file's bytes, a link's target, the kind of
// anything else.
std::map<std::string, std::string> Listing(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const auto& e = *it;
    const std::string name = e.path().string().substr(root.size());
    if (e.is_symlink())
      out[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      out[name] = ::access(e.path().c_str(), R_OK) == 0 ? ReadBytes(e.path().string()) : "(unreadable)";
    else
      out[name] = e.is_directory() ? "(folder)" : "(special)";
  }
  return out;
}

// A sound registry with one value at `db`, closed again.
void MakeRegistry(const std::string& db, const char16_t* value = u"Before") {
  auto reg = plat::Registry::OpenFile(db);
  ASSERT_NE(reg, nullptr);
  auto key = reg->CreateKey(kGame);
  ASSERT_TRUE(key && key->SetDword(value, 1));
}

class RegistryPlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(RegistryPlaceTest, WhatCannotBeUsedIsKeptAsideAndNothingIsWrittenOutsideTheHome) {
  const PlaceCase& c = GetParam();
  testutil::TempHome outside;
  testutil::TempHome home;  // the suite home in use
  const std::string db = home.path() + "/" + plat::kRegistryFileName;
  const std::string elsewhere = outside.path() + "/kept.db";
  switch (c.place) {
    case Place::kDanglingLink: std::filesystem::create_symlink(outside.path() + "/registry.db", db); break;
    case Place::kLinkLoop: std::filesystem::create_symlink(db, db); break;
    case Place::kLinkToDevice: std::filesystem::create_symlink("/dev/null", db); break;
    case Place::kLinkToFolder: std::filesystem::create_directory_symlink(outside.path(), db); break;
    case Place::kFifo: ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0); break;
    case Place::kCompanionSocket:
    case Place::kCompanionFolder:
    case Place::kCompanionDanglingLink:
    case Place::kCompanionDevice: {
      MakeRegistry(db);
      const std::string companion = db + c.companion;
      std::filesystem::remove(companion);
      if (c.place == Place::kCompanionSocket) {
        ASSERT_TRUE(testutil::MakeSocketFile(companion));
      }
      if (c.place == Place::kCompanionFolder) std::filesystem::create_directories(companion + "/inside");
      if (c.place == Place::kCompanionDanglingLink)
        std::filesystem::create_symlink(outside.path() + "/none" + c.companion, companion);
      if (c.place == Place::kCompanionDevice) std::filesystem::create_symlink("/dev/null", companion);
      break;
    }
    case Place::kLinkedRegistryWithASocketLog:
    case Place::kLinkedRegistry:
      MakeRegistry(elsewhere);
      if (c.place == Place::kLinkedRegistryWithASocketLog) {
        ASSERT_TRUE(testutil::MakeSocketFile(elsewhere + "-wal"));
      }
      std::filesystem::create_symlink(elsewhere, db);
      break;
  }
  const bool used = c.place == Place::kLinkedRegistry;
  const auto outsideBefore = Listing(outside.path());
  plat::TakeNotices();

  std::unique_ptr<plat::RegistryKey> key;
  std::string said, error;
  {
    testutil::CannotReadEverything asAUser;
    testing::internal::CaptureStderr();
    if (plat::Registry::Home(&error)) key = plat::CreateRegistryKey(kGame);
    said = testing::internal::GetCapturedStderr();
  }
  ASSERT_NE(key, nullptr) << error << "\n" << said;
  ASSERT_TRUE(key->SetDword(u"After", 2));
  uint32_t before = 0;
  EXPECT_EQ(key->ReadDword(u"Before", before), used) << "the player's registry elsewhere is in use";
  key.reset();
  if (!used) {
    EXPECT_EQ(Listing(outside.path()), outsideBefore);
  }

  const std::vector<std::string> kept = Entries(home.path(), "registry.db.corrupt-");
  const std::vector<std::string> notices = plat::TakeNotices();
  if (used) {
    EXPECT_TRUE(kept.empty()) << said;
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(std::filesystem::is_symlink(db));
    return;
  }
  ASSERT_FALSE(kept.empty()) << said;
  EXPECT_NE(said.find(db + " is damaged ("), std::string::npos) << said;
  ASSERT_EQ(notices.size(), 1u) << said;
  EXPECT_NE(notices[0].find(kept[0] + ".\n"), std::string::npos) << notices[0];
  // The fresh registry is a file of the home's own; what stood there is
  // kept (a link as a link), and nothing outside the home changed.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(db)));
  if (c.companion == nullptr || c.place == Place::kLinkedRegistryWithASocketLog)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(home.path() + "/" + kept[0]))) << kept[0];
  else
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(home.path() + "/" + kept[0] + c.companion)))
        << kept[0] << c.companion;
}

const PlaceCase kPlaceCases[] = {
    {"ADanglingLink", Place::kDanglingLink, nullptr},
    {"ALinkLoop", Place::kLinkLoop, nullptr},
    {"ALinkToADevice", Place::kLinkToDevice, nullptr},
    {"ALinkToAFolder", Place::kLinkToFolder, nullptr},
    {"AFifo", Place::kFifo, nullptr},
    {"ALogThatIsASocket", Place::kCompanionSocket, "-wal"},
    {"ALogThatIsAFolder", Place::kCompanionFolder, "-wal"},
    {"ALogThatIsADanglingLink", Place::kCompanionDanglingLink, "-wal"},
    {"ALogThatIsADevice", Place::kCompanionDevice, "-wal"},
    {"AnIndexThatIsAFolder", Place::kCompanionFolder, "-shm"},
    {"AJournalThatIsADanglingLink", Place::kCompanionDanglingLink, "-journal"},
    {"ALinkedRegistryWithASocketLog", Place::kLinkedRegistryWithASocketLog, "-wal"},
    {"ALinkToARegistryElsewhere", Place::kLinkedRegistry, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Places, RegistryPlaceTest, testing::ValuesIn(kPlaceCases),
                         [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// A registry, or a journal beside it, that this user may not read (a home
// restored or copied with another owner or mode) is no damaged one: it is
// left as it is, nothing is kept aside or made in its place, and the open
// fails saying which file and what to do. Once its mode is put right, every
// value is there.
TEST(Registry, ARegistryThisUserMayNotReadIsLeftAsItIs) {
  for (const char* part : {"", "-journal"}) {
    SCOPED_TRACE(std::string("registry.db") + part);
    testutil::TempHome home;
    const std::string db = home.path() + "/" + plat::kRegistryFileName;
    const std::string shut = db + part;
    MakeRegistry(db);
    if (*part) WriteBytes(shut, "a journal of another user's");
    const auto before = Listing(home.path());
    testutil::MakeUnreadable(shut);
    plat::TakeNotices();

    std::string error, said;
    {
      testutil::CannotReadEverything asAUser;
      testing::internal::CaptureStderr();
      EXPECT_EQ(plat::Registry::Home(&error), nullptr);
      said = testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(error.find(shut), std::string::npos) << error;
    EXPECT_NE(error.find("may not be read: its owner is"), std::string::npos) << error;
    EXPECT_EQ(Entries(home.path(), "registry.db.corrupt-"), std::vector<std::string>{}) << said;
    EXPECT_TRUE(plat::TakeNotices().empty());
    ASSERT_EQ(::chmod(shut.c_str(), 0644), 0);
    EXPECT_EQ(Listing(home.path()), before);

    if (*part) {
      ASSERT_EQ(::unlink(shut.c_str()), 0);
    }
    auto key = plat::OpenRegistryKey(kGame);
    uint32_t n = 0;
    EXPECT_TRUE(key && key->ReadDword(u"Before", n));
  }
}

// A registry whose mode refuses writes when a program opens it is read;
// a write is refused while the mode stands, and succeeds, on the same
// connection's key, once the file may be written again.
TEST(Registry, AWriteRefusedByTheFilesModeSucceedsOnceItMayBeWritten) {
  testutil::TempHome home;
  const std::string db = home.path() + "/" + plat::kRegistryFileName;
  MakeRegistry(db);
  ASSERT_EQ(::chmod(db.c_str(), 0444), 0);
  testutil::CannotReadEverything asAUser;
  auto key = plat::OpenRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  uint32_t n = 0;
  EXPECT_TRUE(key->ReadDword(u"Before", n));
  EXPECT_FALSE(key->SetDword(u"After", 1)) << "the file's mode refuses writes";
  ASSERT_EQ(::chmod(db.c_str(), 0644), 0);
  EXPECT_TRUE(key->SetDword(u"After", 2)) << "the file may be written again";
  EXPECT_TRUE(HoldsValue(db, "After"));
}

// Child role: a program that opens the suite home's registry (keeping aside
// a damaged one) and writes "New".
TEST(RegistryChild, DISABLED_WriteNew) {
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->SetDword(u"New", 1));
}

// A registry that another program replaced while this one has it open is
// opened anew at the next open: never read where the old file went. The
// old connection, closed afterwards, leaves the new file alone.
TEST(Registry, AReplacedRegistryIsOpenedAnew) {
  enum class Way { kKeptAsideByAnother, kAnotherPutInItsPlace, kLinkLedElsewhere };
  struct Case {
    const char* what;
    Way way;
  };
  for (const Case& c : {Case{"kept aside and made anew by another program", Way::kKeptAsideByAnother},
                        Case{"another registry renamed over it", Way::kAnotherPutInItsPlace},
                        Case{"its link led to another registry", Way::kLinkLedElsewhere}}) {
    SCOPED_TRACE(c.what);
    testutil::TempHome home;
    const std::string db = home.path() + "/" + plat::kRegistryFileName;
    const std::string other = home.path() + "/other.db";
    MakeRegistry(other, u"New");
    if (c.way == Way::kLinkLedElsewhere) {
      MakeRegistry(home.path() + "/first.db", u"Old");
      std::filesystem::create_symlink("first.db", db);
    }
    auto before = plat::Registry::Home();
    ASSERT_NE(before, nullptr);
    std::unique_ptr<plat::RegistryKey> held = before->CreateKey(kGame);  // keeps the connection
    ASSERT_TRUE(held && held->SetDword(u"Old", 1));
    before.reset();

    switch (c.way) {
      case Way::kKeptAsideByAnother: {
        // The file overwritten where it stands: the other program finds it
        // damaged.
        WriteBytes(db, std::string(ReadBytes(db).size(), 'J'));
        auto child = testutil::StartChildRole("RegistryChild.DISABLED_WriteNew");
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(child->Wait(), 0u);
        ASSERT_EQ(Entries(home.path(), "registry.db.corrupt-").size(), 1u);
        break;
      }
      case Way::kAnotherPutInItsPlace:
        ASSERT_EQ(::rename(other.c_str(), db.c_str()), 0);
        break;
      case Way::kLinkLedElsewhere:
        ASSERT_EQ(::unlink(db.c_str()), 0);
        std::filesystem::create_symlink("other.db", db);
        break;
    }

    auto key = plat::OpenRegistryKey(kGame);
    uint32_t n = 0;
    EXPECT_TRUE(key && key->ReadDword(u"New", n)) << "the replaced registry is still read";
    EXPECT_FALSE(key && key->ReadDword(u"Old", n));
    if (!key) continue;
    ASSERT_TRUE(key->SetDword(u"Later", 1));
    held.reset();  // the old connection closes
    EXPECT_TRUE(HoldsValue(db, "Later"));
    EXPECT_TRUE(HoldsValue(db, "New"));
  }
}

// The locks SQLite holds for a transaction stay while the program goes on:
// looking at the registry's place again (as every new connection does) and
// a second connection opened and closed leave them. Closing any descriptor
// of a file drops every POSIX lock the process holds on it; without them,
// another program would write into the file under a transaction of this
// one.
TEST(Registry, LookingAgainAndASecondConnectionLeaveTheLocksOfATransaction) {
  testutil::TempHome home;
  const std::string db = home.path() + "/" + plat::kRegistryFileName;
  const std::string alias = home.path() + "/alias";  // the home by another name: another connection
  std::filesystem::create_symlink(".", alias);
  {
    auto first = plat::Registry::Home();
    ASSERT_NE(first, nullptr);
    auto key = first->CreateKey(kGame);
    ASSERT_TRUE(key && key->SetDword(u"Mine", 1));
  }
  // A transaction of this program under way, holding the write lock.
  sqlite3* writing = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &writing), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writing, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const int me = static_cast<int>(::getpid());
  const std::vector<std::string> onFile = testutil::PosixLocksOn(me, db);
  ASSERT_FALSE(onFile.empty()) << "the transaction holds no lock on the registry";

  const struct {
    const char* what;
    std::function<void()> step;
  } steps[] = {
      {"its place looked at again", [&] { EXPECT_EQ(plat::ExamineRegistryPlace(db).damage, ""); }},
      {"a second connection opened and closed",
       [&] {
         auto second = plat::Registry::OpenFile(alias + "/" + plat::kRegistryFileName);
         ASSERT_NE(second, nullptr);
         auto key = second->OpenKey(kGame);
         uint32_t n = 0;
         EXPECT_TRUE(key && key->ReadDword(u"Mine", n));
       }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.step();
    EXPECT_EQ(testutil::PosixLocksOn(me, db), onFile);
  }
  EXPECT_EQ(sqlite3_exec(writing, "INSERT INTO vals (key, name, type, data) VALUES (1, 'Held', 4, x'01000000');"
                                  "COMMIT",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(writing);
  sqlite3_close(writing);
  EXPECT_TRUE(HoldsValue(db, "Held"));
  EXPECT_TRUE(testutil::OpenRemovedFiles(me, plat::kRegistryFileName).empty());
}

// SQLite's default file system, with steps of another program's taken
// just before and just after the next database file is opened: wraps the
// one in use while it lives.
class StepAtNextOpen {
 public:
  explicit StepAtNextOpen(std::function<void()> before, std::function<void()> after = nullptr) {
    inner_ = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs wrapper;  // connections made through it may outlive this object
    wrapper = *inner_;
    wrapper.zName = "step-at-next-open";
    wrapper.pNext = nullptr;
    wrapper.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
      std::function<void()> first, then;
      if (flags & SQLITE_OPEN_MAIN_DB) {
        first.swap(before_);
        then.swap(after_);
      }
      if (first) first();
      const int rc = inner_->xOpen(inner_, name, file, flags, outFlags);
      if (then) then();
      return rc;
    };
    before_ = std::move(before);
    after_ = std::move(after);
    sqlite3_vfs_register(&wrapper, 1);
    wrapper_ = &wrapper;
  }
  ~StepAtNextOpen() {
    sqlite3_vfs_register(inner_, 1);
    sqlite3_vfs_unregister(wrapper_);
    before_ = nullptr;
    after_ = nullptr;
  }
  StepAtNextOpen(const StepAtNextOpen&) = delete;
  StepAtNextOpen& operator=(const StepAtNextOpen&) = delete;

 private:
  static inline sqlite3_vfs* inner_ = nullptr;
  static inline std::function<void()> before_, after_;
  sqlite3_vfs* wrapper_ = nullptr;
};

// The lock a program holds on the registry's folder while it replaces a
// damaged registry.
class FolderLocked {
 public:
  explicit FolderLocked(const std::string& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << dir;
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~FolderLocked() { Release(); }
  FolderLocked(const FolderLocked&) = delete;
  FolderLocked& operator=(const FolderLocked&) = delete;
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A program that opens the registry while another replaces a damaged one
// (holding the folder's lock from finding the damage until its fresh file
// is made) looks at it again under that lock: it opens the fresh file,
// neither failing nor keeping the fresh one aside.
TEST(Registry, AnOpenDuringAReplacementUsesTheFreshFile) {
  struct Case {
    const char* what;
    bool movedWhileOpening;  // else found damaged, moved while it waits
  };
  for (const Case& c : {Case{"moved aside between its look and SQLite's open", true},
                        Case{"found damaged, replaced while it waits for the lock", false}}) {
    SCOPED_TRACE(c.what);
    testutil::TempHome home;
    const std::string db = home.path() + "/" + plat::kRegistryFileName;
    const std::string fresh = home.path() + "/fresh.db";
    const std::string aside = db + ".corrupt-by-the-other";
    MakeRegistry(fresh, u"Fresh");
    WriteBytes(db, std::string(8192, 'J'));
    plat::TakeNotices();

    FolderLocked other(home.path());  // found it damaged
    auto moveAside = [&] { ASSERT_EQ(::rename(db.c_str(), aside.c_str()), 0); };
    StepAtNextOpen step(c.movedWhileOpening ? std::function<void()>(moveAside) : nullptr);
    std::shared_ptr<plat::Registry> opened;
    std::string error;
    std::atomic<bool> done{false}, waits{false};
    plat::SetFolderLockWaitHookForTests([&](const std::string&) { waits = true; });
    testing::internal::CaptureStderr();
    std::thread opener([&] {
      opened = plat::Registry::OpenFile(db, &error);
      done = true;
    });
    const bool waited = testutil::WaitUntil(10000, [&] { return done || waits; }) && !done;
    if (!c.movedWhileOpening) moveAside();
    EXPECT_EQ(::rename(fresh.c_str(), db.c_str()), 0);  // its fresh file
    other.Release();
    opener.join();
    plat::SetFolderLockWaitHookForTests(nullptr);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(waited) << "the open neither ended nor waited for the lock";
    ASSERT_NE(opened, nullptr) << error;
    auto key = opened->OpenKey(kGame);
    uint32_t n = 0;
    EXPECT_TRUE(key && key->ReadDword(u"Fresh", n)) << said;
    EXPECT_EQ(Entries(home.path(), "registry.db.corrupt-"),
              std::vector<std::string>{"registry.db.corrupt-by-the-other"});
    EXPECT_EQ(said, "");
    EXPECT_TRUE(plat::TakeNotices().empty());
  }
}

// The file a connection has is the one SQLite opened, never another that
// the path led to while it opened it (as another program replaces the
// registry): the next open reads the file the path leads to then.
TEST(Registry, AFileReplacedWhileSQLiteOpensItIsNotTakenForTheOpenedOne) {
  struct Case {
    const char* what;
    bool putBack;  // the first file is back at the path once SQLite has opened the other
    const char* read;
  };
  for (const Case& c : {Case{"another file put at the path just after SQLite opened the first", false, "New"},
                        Case{"another file at the path while SQLite opened it, the first put back after", true,
                             "Old"}}) {
    SCOPED_TRACE(c.what);
    testutil::TempHome home;
    const std::string db = home.path() + "/" + plat::kRegistryFileName;
    const std::string other = home.path() + "/other.db";
    const std::string first = home.path() + "/first.db";
    MakeRegistry(db, u"Old");
    MakeRegistry(other, u"New");
    {
      std::function<void()> before, after;
      if (c.putBack) {
        before = [&] {
          EXPECT_EQ(::rename(db.c_str(), first.c_str()), 0);
          EXPECT_EQ(::rename(other.c_str(), db.c_str()), 0);
        };
        after = [&] {
          EXPECT_EQ(::rename(db.c_str(), other.c_str()), 0);
          EXPECT_EQ(::rename(first.c_str(), db.c_str()), 0);
        };
      } else {
        after = [&] { EXPECT_EQ(::rename(other.c_str(), db.c_str()), 0); };
      }
      StepAtNextOpen step(before, after);
      ASSERT_NE(plat::Registry::Home(), nullptr);
    }
    auto key = plat::OpenRegistryKey(kGame);
    uint32_t n = 0;
    EXPECT_TRUE(key && key->ReadDword(c.read, n));
    EXPECT_FALSE(key && key->ReadDword(std::string(c.read) == "New" ? "Old" : "New", n));
  }
}

}  // namespace
