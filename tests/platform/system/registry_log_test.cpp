// The registry's log and index removed or replaced while programs hold the
// registry, every copy of the registry's code in one program, and a file
// that cannot be read now.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/registry.h"
#include "registry_files.h"
#include "support/proc.h"
#include "support/wait.h"
#include "temp_home.h"

namespace {

using testutil::Entries;
using testutil::ExecSql;
using testutil::kGame;
using testutil::ReadBytes;
using testutil::WriteBytes;

// Puts `bytes` at `path` as another program replaces a file: a new file
// renamed over it.
void ReplaceFile(const std::string& path, const std::string& bytes) {
  WriteBytes(path + ".new", bytes);
  ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0) << path;
}

// The log of another home's registry while a program of that home has it
// open: frames of another database.
std::string AnotherHomesLog() {
  char folder[] = "/tmp/zeph-other-home-XXXXXX";
  EXPECT_NE(::mkdtemp(folder), nullptr);
  const std::string db = std::string(folder) + "/" + plat::kRegistryFileName;
  sqlite3* conn = nullptr;
  EXPECT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(conn,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE keys (id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
                         " name TEXT NOT NULL COLLATE NOCASE, UNIQUE (parent, name));"
                         "INSERT INTO keys (parent, name) VALUES (0, 'Elsewhere');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::string log = ReadBytes(db + "-wal");
  sqlite3_close(conn);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return log;
}

// Child role: another program that holds the registry open: it writes
// "Held", says so (the file "held" in the suite home), waits until it is
// told to look (the file "look"), then must read "Kept" and "New" and hold
// no removed file of the registry.
TEST(RegistryChild, DISABLED_HoldThenReadNew) {
  const std::string home = plat::SuiteHome();
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_TRUE(key && key->SetDword(u"Held", 1));
  WriteBytes(home + "/held", "");
  ASSERT_TRUE(testutil::WaitUntil(120000, [&] { return plat::FileExists(home + "/look"); }));
  uint32_t n = 0;
  EXPECT_TRUE(key->ReadDword(u"Kept", n)) << "what was in the file itself is lost";
  EXPECT_TRUE(key->ReadDword(u"New", n)) << "what the new program wrote is not read";
  EXPECT_EQ(testutil::OpenRemovedFiles(static_cast<int>(::getpid()), home), std::vector<std::string>{});
}

// The log removed or replaced while two programs hold the registry (a
// clean-up tool, a player deleting "a leftover log"): the index they share
// still names the log's frames. Whoever opens the registry next, a program
// starting or one that held it, starts from a fresh index; a log of another
// home's is never read in, but kept. What was in the file stays; every
// program then reads what another writes; nothing is kept aside as damaged.
TEST(Registry, ALogRemovedOrReplacedUnderRunningProgramsCostsOnlyWhatWasOnlyInIt) {
  struct Case {
    const char* what;
    bool replaced;     // by another home's log; else removed
    bool holderFirst;  // a program that held it opens it again before a new one starts
  };
  for (const Case& c : {Case{"removed; a program starts", false, false},
                        Case{"removed; a program that held it goes on first", false, true},
                        Case{"replaced by another home's; a program starts", true, false},
                        Case{"replaced by another home's; a program that held it goes on first", true, true}}) {
    SCOPED_TRACE(c.what);
    testutil::TempHome home;
    const std::string db = home.path() + "/" + plat::kRegistryFileName;
    auto key = plat::CreateRegistryKey(kGame);  // this program holds it
    ASSERT_TRUE(key && key->SetDword(u"Kept", 1));
    ASSERT_TRUE(ExecSql(db, "PRAGMA wal_checkpoint"));  // "Kept" is in the file itself
    auto holder = testutil::StartChildRole("RegistryChild.DISABLED_HoldThenReadNew");
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return plat::FileExists(home.path() + "/held"); }));
    ASSERT_TRUE(key->SetDword(u"OnlyInTheLog", 1));
    const std::string othersLog = c.replaced ? AnotherHomesLog() : std::string();
    if (c.replaced)
      ReplaceFile(db + "-wal", othersLog);
    else
      ASSERT_EQ(::unlink((db + "-wal").c_str()), 0);
    plat::TakeNotices();

    uint32_t n = 0;
    if (c.holderFirst) {
      EXPECT_TRUE(key->ReadDword(u"Kept", n));
    }
    auto writer = testutil::StartChildRole("RegistryChild.DISABLED_WriteNew");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->Wait(), 0u) << "a program that starts now cannot write";
    WriteBytes(home.path() + "/look", "");
    EXPECT_EQ(holder->Wait(), 0u) << "the other program that held it does not read on";
    EXPECT_TRUE(key->ReadDword(u"New", n)) << "this program does not read what the new one wrote";
    EXPECT_TRUE(key->ReadDword(u"Kept", n));
    ASSERT_TRUE(key->SetDword(u"Later", 1));
    EXPECT_TRUE(testutil::HoldsValue(db, "Later")) << "what this program writes is not read by others";

    EXPECT_EQ(Entries(home.path(), "registry.db.corrupt-"), std::vector<std::string>{});
    EXPECT_EQ(testutil::OpenRemovedFiles(static_cast<int>(::getpid()), home.path()), std::vector<std::string>{});
    const std::vector<std::string> said = plat::TakeNotices();
    if (c.replaced) {
      EXPECT_EQ(ReadBytes(db + "-wal.broken"), othersLog) << "the other home's log is not kept as it was";
      if (c.holderFirst) {
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("registry.db-wal.broken"), std::string::npos) << said[0];
      }
    } else {
      EXPECT_EQ(Entries(home.path(), "registry.db-wal."), std::vector<std::string>{});
      EXPECT_EQ(said, std::vector<std::string>{});
    }
  }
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

// Child role: a program that finds the registry damaged, keeps it aside and
// writes "New" into a fresh one.
TEST(RegistryChild, DISABLED_KeepAsideAndWriteNew) {
  testing::internal::CaptureStderr();
  auto key = plat::CreateRegistryKey(kGame);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(key && key->SetDword(u"New", 1));
}

// A program holding two copies of the registry's code (the services host
// and the service library it loads), each with a connection of its own:
// when the registry, its log or its index goes under them, both read on in
// what other programs write, and neither keeps a removed file open. SQLite
// shares one index between the process's connections to a file, so one
// copy's connection left on a removed index would hold it for the other's
// too.
TEST(Registry, EveryCopyOfTheCodeInAProgramReadsOnWhatIsAtThePath) {
  enum class Way { kLogAndIndexRemoved, kIndexReplaced, kKeptAsideByAnother, kPutBackFromACopy, kRemoved };
  struct Case {
    const char* what;
    Way way;
  };
  for (const Case& c : {Case{"the log folded in, then it and its index removed", Way::kLogAndIndexRemoved},
                        Case{"only the index replaced, the log staying", Way::kIndexReplaced},
                        Case{"found damaged and kept aside by another program", Way::kKeptAsideByAnother},
                        Case{"the file and its log put back from a copy", Way::kPutBackFromACopy},
                        Case{"removed with its log and index", Way::kRemoved}}) {
    SCOPED_TRACE(c.what);
    testutil::TempHome home;
    const std::string db = home.path() + "/" + plat::kRegistryFileName;
    SecondCopy other;
    auto key = plat::CreateRegistryKey(kGame);
    ASSERT_TRUE(key && key->SetDword(u"Mine", 1));
    ASSERT_TRUE(other.Open(db));
    ASSERT_TRUE(other.Write("Theirs"));
    const std::string copyOfFile = ReadBytes(db), copyOfLog = ReadBytes(db + "-wal");
    ASSERT_TRUE(key->SetDword(u"AfterTheCopy", 1));

    const char* writer = "RegistryChild.DISABLED_WriteNew";
    switch (c.way) {
      case Way::kLogAndIndexRemoved:
        ASSERT_TRUE(ExecSql(db, "PRAGMA wal_checkpoint(TRUNCATE)"));
        ASSERT_EQ(::unlink((db + "-wal").c_str()), 0);
        ASSERT_EQ(::unlink((db + "-shm").c_str()), 0);
        break;
      case Way::kIndexReplaced:
        ReplaceFile(db + "-shm", ReadBytes(db + "-shm"));
        break;
      case Way::kKeptAsideByAnother:
        // Every page in the file itself, then the file overwritten where it
        // stands: the next program finds it damaged.
        ASSERT_TRUE(ExecSql(db, "PRAGMA wal_checkpoint(TRUNCATE)"));
        WriteBytes(db, std::string(ReadBytes(db).size(), 'J'));
        writer = "RegistryChild.DISABLED_KeepAsideAndWriteNew";
        break;
      case Way::kPutBackFromACopy:
        ReplaceFile(db + "-wal", copyOfLog);
        ReplaceFile(db, copyOfFile);
        break;
      case Way::kRemoved:
        for (const char* part : {"", "-wal", "-shm"}) ASSERT_EQ(::unlink((db + part).c_str()), 0);
        break;
    }
    auto child = testutil::StartChildRole(writer);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->Wait(), 0u);

    uint32_t n = 0;
    EXPECT_TRUE(key->ReadDword(u"New", n)) << "this copy does not read what another program wrote";
    EXPECT_TRUE(other.Reads("New")) << "the other copy does not read what another program wrote";
    if (c.way == Way::kPutBackFromACopy) {
      EXPECT_TRUE(other.Reads("Mine") && other.Reads("Theirs")) << "what the copy holds is not read";
    } else if (c.way != Way::kKeptAsideByAnother && c.way != Way::kRemoved) {
      EXPECT_TRUE(other.Reads("Mine") && other.Reads("AfterTheCopy"));
    }
    EXPECT_EQ(testutil::OpenRemovedFiles(static_cast<int>(::getpid()), home.path()), std::vector<std::string>{});
    plat::TakeNotices();
  }
}

// SQLite's default file system while it lives, with every read of a main
// database file past its first page failing (SQLITE_IOERR_READ), as on a
// disk that cannot read them now.
class UnreadablePages {
 public:
  UnreadablePages() {
    inner_ = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs wrapper;  // connections made through it may outlive this object
    wrapper = *inner_;
    wrapper.zName = "unreadable-pages";
    wrapper.pNext = nullptr;
    wrapper.szOsFile = static_cast<int>(sizeof(File)) + inner_->szOsFile;
    wrapper.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
      File* f = reinterpret_cast<File*>(file);
      f->inner = reinterpret_cast<sqlite3_file*>(f + 1);
      f->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
      f->base.pMethods = nullptr;
      const int rc = inner_->xOpen(inner_, name, f->inner, flags, outFlags);
      if (f->inner->pMethods) {
        static sqlite3_io_methods methods;
        methods = *f->inner->pMethods;
        methods.iVersion = 2;  // no memory-mapped reads: every read is a read
        methods.xClose = [](sqlite3_file* p) { return Inner(p)->pMethods->xClose(Inner(p)); };
        methods.xRead = [](sqlite3_file* p, void* buf, int n, sqlite3_int64 at) {
          if (reinterpret_cast<File*>(p)->mainDb && at >= 4096) return SQLITE_IOERR_READ;
          return Inner(p)->pMethods->xRead(Inner(p), buf, n, at);
        };
        methods.xWrite = [](sqlite3_file* p, const void* b, int n, sqlite3_int64 at) {
          return Inner(p)->pMethods->xWrite(Inner(p), b, n, at);
        };
        methods.xTruncate = [](sqlite3_file* p, sqlite3_int64 n) { return Inner(p)->pMethods->xTruncate(Inner(p), n); };
        methods.xSync = [](sqlite3_file* p, int f) { return Inner(p)->pMethods->xSync(Inner(p), f); };
        methods.xFileSize = [](sqlite3_file* p, sqlite3_int64* n) { return Inner(p)->pMethods->xFileSize(Inner(p), n); };
        methods.xLock = [](sqlite3_file* p, int l) { return Inner(p)->pMethods->xLock(Inner(p), l); };
        methods.xUnlock = [](sqlite3_file* p, int l) { return Inner(p)->pMethods->xUnlock(Inner(p), l); };
        methods.xCheckReservedLock = [](sqlite3_file* p, int* r) {
          return Inner(p)->pMethods->xCheckReservedLock(Inner(p), r);
        };
        methods.xFileControl = [](sqlite3_file* p, int op, void* arg) {
          return Inner(p)->pMethods->xFileControl(Inner(p), op, arg);
        };
        methods.xSectorSize = [](sqlite3_file* p) { return Inner(p)->pMethods->xSectorSize(Inner(p)); };
        methods.xDeviceCharacteristics = [](sqlite3_file* p) {
          return Inner(p)->pMethods->xDeviceCharacteristics(Inner(p));
        };
        methods.xShmMap = [](sqlite3_file* p, int i, int size, int extend, void volatile** out) {
          return Inner(p)->pMethods->xShmMap(Inner(p), i, size, extend, out);
        };
        methods.xShmLock = [](sqlite3_file* p, int at, int n, int flags) {
          return Inner(p)->pMethods->xShmLock(Inner(p), at, n, flags);
        };
        methods.xShmBarrier = [](sqlite3_file* p) { Inner(p)->pMethods->xShmBarrier(Inner(p)); };
        methods.xShmUnmap = [](sqlite3_file* p, int del) { return Inner(p)->pMethods->xShmUnmap(Inner(p), del); };
        methods.xFetch = nullptr;
        methods.xUnfetch = nullptr;
        f->base.pMethods = &methods;
      }
      return rc;
    };
    sqlite3_vfs_register(&wrapper, 1);
    wrapper_ = &wrapper;
  }
  ~UnreadablePages() {
    sqlite3_vfs_register(inner_, 1);
    sqlite3_vfs_unregister(wrapper_);
  }
  UnreadablePages(const UnreadablePages&) = delete;
  UnreadablePages& operator=(const UnreadablePages&) = delete;

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* inner;
    bool mainDb;
  };
  static sqlite3_file* Inner(sqlite3_file* p) { return reinterpret_cast<File*>(p)->inner; }
  static inline sqlite3_vfs* inner_ = nullptr;
  sqlite3_vfs* wrapper_ = nullptr;
};

// A registry that cannot be read now (a read error) is no damaged one: the
// open fails and says where, the file stays as it is, and once it can be
// read again every value is there.
TEST(Registry, ARegistryThatCannotBeReadNowIsNotKeptAside) {
  testutil::TempHome home;
  const std::string db = home.path() + "/kept.db";
  testutil::MakeRegistryOfSeveralPages(db);
  const std::string before = ReadBytes(db);
  ASSERT_GT(before.size(), 3u * 4096);
  plat::TakeNotices();

  std::string error;
  testing::internal::CaptureStderr();
  {
    UnreadablePages disk;
    EXPECT_EQ(plat::Registry::OpenFile(db, &error), nullptr);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find(db), std::string::npos) << error;
  EXPECT_EQ(Entries(home.path(), "kept.db.corrupt-"), std::vector<std::string>{}) << said;
  EXPECT_EQ(ReadBytes(db), before);
  EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{});

  auto again = plat::Registry::OpenFile(db);
  ASSERT_NE(again, nullptr);
  auto key = again->OpenKey(kGame);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ValueNames().size(), static_cast<size_t>(testutil::kValuesOfSeveralPages));
}

}  // namespace
