// The registry's own file holds every committed option: while programs
// hold it, with the files beside it removed, converted from the
// write-ahead log of an earlier build, after a writer killed in the middle
// of a write; every copy of the registry's code in one program; and a file
// that cannot be read now.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/text.h"
#include "registry_files.h"
#include "sqlite_file_steps.h"
#include "support/proc.h"
#include "support/wait.h"
#include "temp_home.h"

namespace {

using testutil::BesideTheFile;
using testutil::Mark;
using testutil::Marker;
using testutil::Started;
using testutil::WaitForMark;
using testutil::Entries;
using testutil::InTheFileAlone;
using testutil::kGame;
using testutil::ReadBytes;
using testutil::WriteBytes;

// Puts `bytes` at `path` as another program replaces a file: a new file
// renamed over it.
void ReplaceFile(const std::string& path, const std::string& bytes) {
  WriteBytes(path + ".new", bytes);
  ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0) << path;
}

// The values the programs of these tests write: "v0", "v1", ...
constexpr int kValues = 40;
std::string ValueName(int i) { return "v" + std::to_string(i); }

// Reads every value of the key in a loop, each read one that must succeed,
// until the marker `until` is there.
void ReadInALoopUntil(plat::RegistryKey& key, const std::string& until) {
  std::vector<std::pair<std::u16string, plat::RegValue>> values;
  for (uint64_t reads = 0; !plat::FileExists(Marker(until)); ++reads)
    ASSERT_TRUE(key.Values(values)) << "read " << reads << " failed";
}

// Child role: a program that holds the registry as the services host does,
// reading in a loop. Once told to look ("look"), it must read every value
// the others wrote; once it says so ("looked"), it must follow the next
// write ("Next").
TEST(RegistryChild, DISABLED_HoldAndReadInALoop) {
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  Mark("held");
  ReadInALoopUntil(*key, "look");
  uint32_t n = 0;
  for (int i = 0; i < kValues; ++i) EXPECT_TRUE(key->ReadDword(ValueName(i), n)) << ValueName(i);
  Mark("looked");
  EXPECT_TRUE(testutil::WaitUntil(120000, [&] { return key->ReadDword(u"Next", n); }));
}

// Child role: a program that writes ten values, from the number in
// ZEPH_TEST_FIRST_VALUE on.
TEST(RegistryChild, DISABLED_WriteTen) {
  const int first = std::atoi(std::getenv("ZEPH_TEST_FIRST_VALUE"));
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  for (int i = first; i < first + 10; ++i) ASSERT_TRUE(key->SetDword(ValueName(i), static_cast<uint32_t>(i)));
}

// Child role: a program started now reads every value.
TEST(RegistryChild, DISABLED_ReadEveryValue) {
  auto key = plat::OpenRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  uint32_t n = 0;
  for (int i = 0; i < kValues; ++i) EXPECT_TRUE(key->ReadDword(ValueName(i), n)) << ValueName(i);
}

// With a program holding the registry from start to end (the services host
// does, from login to logout), what other programs write is in the file
// itself: a copy of the file alone holds it. Every file beside it removed
// while no program writes costs nothing: a program started then reads it
// all, and so does the one that held it, which reads on what is written
// next.
TEST(Registry, EveryOptionWrittenIsInTheFileItselfWhileAProgramHoldsIt) {
  testutil::TempHome home;
  const std::string db = home.path() + "/" + plat::kRegistryFileName;
  Started holder("RegistryChild.DISABLED_HoldAndReadInALoop");
  ASSERT_TRUE(holder);
  ASSERT_TRUE(WaitForMark("held"));
  for (int first = 0; first < kValues; first += 10) {
    testutil::EnvVar from("ZEPH_TEST_FIRST_VALUE", std::to_string(first).c_str());
    Started writer("RegistryChild.DISABLED_WriteTen");
    ASSERT_EQ(writer.Wait(), 0u);
  }

  for (int i = 0; i < kValues; ++i)
    EXPECT_TRUE(InTheFileAlone(db, ValueName(i).c_str())) << ValueName(i) << " is not in the file itself";
  for (const std::string& beside : BesideTheFile(db))
    ASSERT_EQ(::unlink((home.path() + "/" + beside).c_str()), 0) << beside;
  Started reader("RegistryChild.DISABLED_ReadEveryValue");
  EXPECT_EQ(reader.Wait(), 0u) << "a program started now does not read every value";
  Mark("look");
  ASSERT_TRUE(WaitForMark("looked"));
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_TRUE(key && key->SetDword(u"Next", 1));
  EXPECT_EQ(holder.Wait(), 0u) << "the program that held it lost a value or does not read on";
  EXPECT_EQ(Entries(home.path(), "registry.db.corrupt-"), std::vector<std::string>{});
}

// The registry as an earlier build left it: the file in the write-ahead
// log's mode, with every value since the program that held it opened it
// only in its log (the program was ended without folding the log in).
void MakeRegistryWithValuesOnlyInItsLog(const std::string& db) {
  {
    auto reg = plat::Registry::OpenFile(db);
    ASSERT_NE(reg, nullptr);
    ASSERT_NE(reg->CreateKey(kGame), nullptr);
  }
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
  std::string sql = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;";
  for (int i = 0; i < kValues; ++i)
    sql += "INSERT INTO vals (key, name, type, data) SELECT id, '" + ValueName(i) +
           "', 4, x'01000000' FROM keys WHERE name = 'Zephyrholms VGA';";
  EXPECT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(conn);
  sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(conn);
  ASSERT_FALSE(InTheFileAlone(db, ValueName(0).c_str())) << "the values are in the file itself already";
}

// Whether the file is in the write-ahead log's mode (its header says so).
bool InLogMode(const std::string& db) {
  const std::string header = ReadBytes(db).substr(0, 20);
  return header.size() == 20 && header[18] == 2 && header[19] == 2;
}

// Child role: a program of an earlier build that holds the registry in the
// log's mode, reading it, until told to end ("end"); it then ends without
// closing it, as a killed one does.
TEST(RegistryChild, DISABLED_HoldInLogMode) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open((plat::SuiteHome() + "/" + plat::kRegistryFileName).c_str(), &conn), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(conn, "SELECT count(*) FROM vals", nullptr, nullptr, nullptr), SQLITE_OK);
  Mark("held");
  ASSERT_TRUE(WaitForMark("end"));
  ::_exit(0);
}

// A registry in the log's mode, every value only in its log, is converted
// by the first program that opens it alone, with every value: at once, or,
// where another program held it at the open, once that one has let it go.
// Until then it is read and written.
TEST(Registry, ARegistryInTheLogsModeIsConvertedWithEveryValue) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "another program held it when it was opened" : "opened alone");
    testutil::TempHome home;
    const std::string db = home.path() + "/" + plat::kRegistryFileName;
    MakeRegistryWithValuesOnlyInItsLog(db);
    std::optional<Started> holder;
    if (held) {
      holder.emplace("RegistryChild.DISABLED_HoldInLogMode");
      ASSERT_TRUE(WaitForMark("held"));
    }
    auto reg = plat::Registry::OpenFile(db);
    ASSERT_NE(reg, nullptr);
    auto key = reg->OpenKey(kGame);
    ASSERT_NE(key, nullptr);
    uint32_t n = 0;
    for (int i = 0; i < kValues; ++i) EXPECT_TRUE(key->ReadDword(ValueName(i), n)) << ValueName(i);
    ASSERT_TRUE(key->SetDword(u"Later", 1));
    if (held) {
      Mark("end");
      EXPECT_EQ(holder->Wait(), 0u);
      EXPECT_TRUE(key->ReadDword(u"Later", n));  // the next use, now alone
    }

    EXPECT_FALSE(InLogMode(db)) << "not converted";
    EXPECT_EQ(BesideTheFile(db), std::vector<std::string>{});
    for (int i = 0; i < kValues; ++i) EXPECT_TRUE(InTheFileAlone(db, ValueName(i).c_str())) << ValueName(i);
    EXPECT_TRUE(InTheFileAlone(db, "Later"));
    EXPECT_EQ(Entries(home.path(), "registry.db.corrupt-"), std::vector<std::string>{});
  }
}

// Child role: a program that rewrites the key's values and is stopped in
// the middle of the write, its pages in the file but not yet synced, saying
// so ("stopped"), until it is killed.
TEST(RegistryChild, DISABLED_StopInsideAWrite) {
  std::vector<std::pair<std::u16string, std::u16string>> after;
  for (int i = 0; i < kValues; ++i)
    after.emplace_back(u"after" + plat::Utf8ToUtf16(std::to_string(i)), std::u16string(200, u'a'));
  static bool writing = false;
  testutil::SqliteFileSteps steps({nullptr, nullptr, [] {
                                     if (!writing) return;
                                     Mark("stopped");
                                     for (;;) ::pause();
                                   },
                                   nullptr, nullptr});
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  writing = true;
  key->ReplaceWithStrings(after);
}

// A program killed in the middle of a write leaves the registry whole: the
// next program rolls the write back (its journal is beside the file), and
// every value from before is there; the file is sound and kept.
TEST(Registry, AWriterKilledInsideAWriteLeavesEveryOtherValue) {
  testutil::TempHome home;
  const std::string db = home.path() + "/" + plat::kRegistryFileName;
  {
    auto reg = plat::Registry::OpenFile(db);
    ASSERT_NE(reg, nullptr);
    auto key = reg->CreateKey(kGame);
    ASSERT_NE(key, nullptr);
    for (int i = 0; i < kValues; ++i) ASSERT_TRUE(key->SetString(ValueName(i), std::u16string(200, u'b')));
  }
  {
    Started writer("RegistryChild.DISABLED_StopInsideAWrite");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(WaitForMark("stopped"));
    ::kill(writer.pid(), SIGKILL);
    writer.Wait();
  }
  ASSERT_NE(BesideTheFile(db), std::vector<std::string>{}) << "the writer left no journal to roll back";
  plat::TakeNotices();

  auto key = plat::OpenRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  const auto values = key->Values();
  ASSERT_EQ(values.size(), static_cast<size_t>(kValues));
  for (int i = 0; i < kValues; ++i) {
    EXPECT_EQ(values[i].first, plat::Utf8ToUtf16(ValueName(i)));
    EXPECT_EQ(values[i].second.AsString(), std::u16string(200, u'b'));
  }
  EXPECT_EQ(BesideTheFile(db), std::vector<std::string>{});
  EXPECT_EQ(Entries(home.path(), "registry.db.corrupt-"), std::vector<std::string>{});
  EXPECT_TRUE(plat::TakeNotices().empty());
  EXPECT_TRUE(testutil::ExecSql(db, "PRAGMA integrity_check"));
  EXPECT_TRUE(InTheFileAlone(db, ValueName(kValues - 1).c_str()));
}

// The second copy of the registry's code (registry_copy/), loaded as the
// services host loads the service library.
class SecondCopy {
 public:
  SecondCopy() {
    lib_ = ::dlopen(ZEPH_REGISTRY_COPY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib_, nullptr) << ::dlerror();
    if (!lib_) return;
    open_ = reinterpret_cast<int (*)(const char*)>(::dlsym(lib_, "zeph_registry_copy_open"));
    write_ = reinterpret_cast<int (*)(const char*, uint32_t)>(::dlsym(lib_, "zeph_registry_copy_write"));
    read_ = reinterpret_cast<int (*)(const char*, uint32_t*)>(::dlsym(lib_, "zeph_registry_copy_read"));
    letGo_ = reinterpret_cast<void (*)()>(::dlsym(lib_, "zeph_registry_copy_let_go"));
    EXPECT_TRUE(open_ && write_ && read_ && letGo_);
  }
  // The library stays loaded: its statics live to the program's end.
  ~SecondCopy() {
    if (letGo_) letGo_();
  }
  SecondCopy(const SecondCopy&) = delete;
  SecondCopy& operator=(const SecondCopy&) = delete;

  bool Open(const std::string& db) { return open_ && open_(db.c_str()) == 1; }
  bool Write(const char* name) { return write_ && write_(name, 1) == 1; }
  bool Reads(const char* name) {
    uint32_t n = 0;
    return read_ && read_(name, &n) == 1;
  }

 private:
  void* lib_ = nullptr;
  int (*open_)(const char*) = nullptr;
  int (*write_)(const char*, uint32_t) = nullptr;
  int (*read_)(const char*, uint32_t*) = nullptr;
  void (*letGo_)() = nullptr;
};

// Child role: a program that opens the suite home's registry (keeping aside
// a damaged one) and writes "New".
TEST(RegistryChild, DISABLED_KeepAsideAndWriteNew) {
  testing::internal::CaptureStderr();
  auto key = plat::CreateRegistryKey(kGame);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(key && key->SetDword(u"New", 1));
}

// A program holding two copies of the registry's code (the services host
// and the service library it loads), each with a connection of its own:
// when the registry goes from under them, both read on in what other
// programs write at the path, and neither keeps a removed file open: the
// copy that opens the file there lets the other's go.
TEST(Registry, EveryCopyOfTheCodeInAProgramReadsOnWhatIsAtThePath) {
  enum class Way { kKeptAsideByAnother, kPutBackFromACopy, kRemoved };
  struct Case {
    const char* what;
    Way way;
  };
  for (const Case& c : {Case{"found damaged and kept aside by another program", Way::kKeptAsideByAnother},
                        Case{"put back from a copy", Way::kPutBackFromACopy},
                        Case{"removed", Way::kRemoved}}) {
    SCOPED_TRACE(c.what);
    testutil::TempHome home;
    const std::string db = home.path() + "/" + plat::kRegistryFileName;
    SecondCopy other;
    auto key = plat::CreateRegistryKey(kGame);
    ASSERT_TRUE(key && key->SetDword(u"Mine", 1));
    ASSERT_TRUE(other.Open(db));
    ASSERT_TRUE(other.Write("Theirs"));
    const std::string copyOfFile = ReadBytes(db);
    ASSERT_TRUE(key->SetDword(u"AfterTheCopy", 1));

    switch (c.way) {
      case Way::kKeptAsideByAnother:
        // The file overwritten where it stands: the next program finds it
        // damaged.
        WriteBytes(db, std::string(ReadBytes(db).size(), 'J'));
        break;
      case Way::kPutBackFromACopy:
        ReplaceFile(db, copyOfFile);
        break;
      case Way::kRemoved:
        ASSERT_EQ(::unlink(db.c_str()), 0);
        break;
    }
    Started child("RegistryChild.DISABLED_KeepAsideAndWriteNew");
    ASSERT_EQ(child.Wait(), 0u);

    uint32_t n = 0;
    EXPECT_TRUE(key->ReadDword(u"New", n)) << "this copy does not read what another program wrote";
    // The other copy, not used meanwhile, has let its file go.
    EXPECT_EQ(testutil::OpenFilesNotAt(static_cast<int>(::getpid()), "registry.db", db), std::vector<std::string>{});
    EXPECT_TRUE(other.Reads("New")) << "the other copy does not read what another program wrote";
    if (c.way == Way::kPutBackFromACopy) {
      EXPECT_TRUE(other.Reads("Mine") && other.Reads("Theirs")) << "what the copy holds is not read";
      EXPECT_FALSE(other.Reads("AfterTheCopy"));
    }
    EXPECT_EQ(testutil::OpenRemovedFiles(static_cast<int>(::getpid()), home.path()), std::vector<std::string>{});
    plat::TakeNotices();
  }
}

// A registry that cannot be read now (a read error) is no damaged one: the
// open fails and says where, the file stays as it is, and once it can be
// read again every value is there. The error may come before SQLite's
// check of the file, or inside its answer, when the check goes on past a
// page it cannot read and names the error.
TEST(Registry, ARegistryThatCannotBeReadNowIsNotKeptAside) {
  constexpr int kPage = 4096;
  struct Case {
    const char* what;
    bool onePage;  // the last page only; else every page after the first
  };
  for (const Case& c : {Case{"every page after the first", false},
                        Case{"one page of the values, found by the check", true}}) {
    SCOPED_TRACE(c.what);
    testutil::TempHome home;
    const std::string db = home.path() + "/kept.db";
    testutil::MakeRegistryOfSeveralPages(db);
    const std::string before = ReadBytes(db);
    ASSERT_GT(before.size(), 3u * kPage);
    const sqlite3_int64 last = static_cast<sqlite3_int64>(before.size()) - kPage;
    plat::TakeNotices();

    std::string error;
    testing::internal::CaptureStderr();
    {
      testutil::SqliteFileSteps disk({[&](sqlite3_int64 at, int n) {
                                        const bool fails = c.onePage ? at < last + kPage && at + n > last : at >= kPage;
                                        return fails ? SQLITE_IOERR_READ : SQLITE_OK;
                                      },
                                      nullptr, nullptr, nullptr, nullptr});
      EXPECT_EQ(plat::Registry::OpenFile(db, &error), nullptr);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find(db), std::string::npos) << error;
    if (c.onePage) {
      EXPECT_NE(error.find("error code=" + std::to_string(SQLITE_IOERR_READ)), std::string::npos)
          << "the check did not come to the page: " << error;
    }
    EXPECT_EQ(Entries(home.path(), "kept.db.corrupt-"), std::vector<std::string>{}) << said;
    EXPECT_EQ(ReadBytes(db), before);
    EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{});

    auto again = plat::Registry::OpenFile(db);
    ASSERT_NE(again, nullptr);
    auto key = again->OpenKey(kGame);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ValueNames().size(), static_cast<size_t>(testutil::kValuesOfSeveralPages));
  }
}

// Child role: a program that holds the registry as the services host or a
// game does, reading in a loop until told to stop ("stop"); every read must
// succeed.
TEST(RegistryChild, DISABLED_ReadInALoopUntilStopped) {
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  Mark("reading-" + std::to_string(::getpid()));
  ReadInALoopUntil(*key, "stop");
}

// With two programs holding the registry and reading in a loop for a
// minute (the services host and a game), a third program's every write
// commits, none waiting past the registry's bound for a busy file (30 s):
// a reader never holds the file between its reads.
TEST(RegistryContention, EveryWriteCommitsWhileTwoProgramsReadInALoop) {
  testutil::TempHome home;
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  Started host("RegistryChild.DISABLED_ReadInALoopUntilStopped");
  Started game("RegistryChild.DISABLED_ReadInALoopUntilStopped");
  ASSERT_TRUE(host && game);
  ASSERT_TRUE(WaitForMark("reading-" + std::to_string(host.pid())));
  ASSERT_TRUE(WaitForMark("reading-" + std::to_string(game.pid())));

  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::minutes(1);
  auto longest = Clock::duration::zero();
  uint32_t writes = 0, failed = 0;
  while (Clock::now() < end) {
    const auto start = Clock::now();
    if (!key->SetDword(u"Written", ++writes)) ++failed;
    longest = std::max(longest, Clock::now() - start);
  }
  Mark("stop");
  EXPECT_EQ(host.Wait(), 0u) << "a read of the first program failed";
  EXPECT_EQ(game.Wait(), 0u) << "a read of the second program failed";
  EXPECT_EQ(failed, 0u) << "of " << writes << " writes";
  RecordProperty("writes", static_cast<int>(writes));
  RecordProperty("longest_write_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
  EXPECT_LT(longest, std::chrono::seconds(30));
  uint32_t n = 0;
  EXPECT_TRUE(key->ReadDword(u"Written", n));
  EXPECT_EQ(n, writes);
}

}  // namespace
