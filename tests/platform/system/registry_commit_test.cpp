// What a commit of the registry promises: a write that returns is kept
// through a power cut; several operations are kept together or not at all
// (batches); no wait for another program outlasts the thread's limit or its
// stop; and a write whose file left the path is made once on the registry
// every program reads.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "registry_files.h"
#include "sqlite_file_steps.h"
#include "support/wait.h"
#include "temp_home.h"

namespace {

using testutil::kGame;
using testutil::Mark;
using testutil::Started;
using testutil::WaitForMark;
using testutil::ReadBytes;
using testutil::WriteBytes;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string RegistryFile() { return plat::JoinPath(plat::SuiteHome(), plat::kRegistryFileName); }

// The number the value holds in the registry file, read by a connection of
// another program's making; -1 when it is not there.
int64_t NumberInTheFile(const std::string& db, const char* name) {
  sqlite3* conn = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(conn, 10000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(conn, "SELECT data FROM vals WHERE name = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_bytes(s, 0) == 4) {
        const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
        n = b[0] | b[1] << 8 | b[2] << 16 | static_cast<int64_t>(b[3]) << 24;
      }
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(conn);
  return n;
}

// --- A power cut ----------------------------------------------------------------

bool IsJournal(const std::string& path) {
  return path.size() > 8 && path.compare(path.size() - 8, 8, "-journal") == 0;
}

// What a power cut right after a commit leaves of the journal the commit
// removed: its bytes, unless the folder was synced after the removal (the
// removal is then on the disk).
class PowerCut {
 public:
  PowerCut()
      : steps_({nullptr, nullptr, nullptr, nullptr, [this](const std::string& path, bool syncFolder) {
                  if (!IsJournal(path)) return;
                  std::lock_guard<std::mutex> lock(mu_);
                  journal_ = syncFolder ? "" : ReadBytes(path);
                }}) {}
  // The journal the last commit removed without a sync of its folder; ""
  // when it left none that a power cut would bring back.
  std::string Unsynced() {
    std::lock_guard<std::mutex> lock(mu_);
    return journal_;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(mu_);
    journal_.clear();
  }

 private:
  std::mutex mu_;
  std::string journal_;
  testutil::SqliteFileSteps steps_;
};

// Child role: a program started after the power came back reads the
// timeout, which must be the one last written.
TEST(RegistryCommitChild, DISABLED_ReadTheTimeout) {
  auto key = plat::OpenRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  uint32_t timeout = 0;
  ASSERT_TRUE(key->ReadDword(u"Timeout", timeout));
  EXPECT_EQ(timeout, 120u);
}

// A write that returned is kept through a power cut at any moment after
// it: a commit whose journal's removal the disk had not kept yet would be
// rolled back by the next program, which finds the journal whole.
TEST(RegistryCommit, AWriteThatReturnedSurvivesAPowerCut) {
  testutil::TempHome home;
  PowerCut cut;
  {
    auto key = plat::CreateRegistryKey(kGame);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(key->SetDword(u"Timeout", 300));
    cut.Forget();
    ASSERT_TRUE(key->SetDword(u"Timeout", 120));
  }
  // The power goes: the disk holds the file as synced, and the journal,
  // unless its removal was synced too.
  const std::string journal = cut.Unsynced();
  if (!journal.empty()) WriteBytes(RegistryFile() + "-journal", journal);
  Started after("RegistryCommitChild.DISABLED_ReadTheTimeout");
  ASSERT_TRUE(after);
  EXPECT_EQ(after.Wait(), 0u) << "the commit was rolled back";
}

// --- Several operations, one commit --------------------------------------------

// Child role: a program stopped in the middle of a read of the registry
// (ZEPH_TEST_HOLD=read, as in a debugger) or of a write (=write), holding
// its lock until it is told to let go.
TEST(RegistryCommitChild, DISABLED_Hold) {
  const bool write = std::string(std::getenv("ZEPH_TEST_HOLD")) == "write";
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(RegistryFile().c_str(), &conn), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(conn, write ? "BEGIN EXCLUSIVE" : "BEGIN; SELECT count(*) FROM vals;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  Mark("holding");
  ASSERT_TRUE(WaitForMark("let-go"));
  sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(conn);
}

// Another program holding the registry as the role above does, until the
// test ends or tells it to let go.
class Holding {
 public:
  explicit Holding(const char* what) : env_("ZEPH_TEST_HOLD", what), holder_("RegistryCommitChild.DISABLED_Hold") {
    held_ = holder_ && WaitForMark("holding");
  }
  explicit operator bool() const { return held_; }
  // Lets go; true when the holder ended well.
  bool LetGo() {
    Mark("let-go");
    return holder_.Wait() == 0;
  }

 private:
  testutil::EnvVar env_;
  Started holder_;
  bool held_ = false;
};

// What AllOrNone keeps of a body that writes three values into two keys:
// all three, or none.
TEST(RegistryCommit, ABodyIsKeptWholeOrNotAtAll) {
  struct Case {
    const char* what;
    bool bodySays;      // what the body returns
    bool readHeld;      // another program holds a read past the wait limit
    bool kept;
  };
  for (const Case& c : {Case{"the body done", true, false, true},
                        Case{"the body gives up after two writes", false, false, false},
                        Case{"another program keeps the commit from being made", true, true, false}}) {
    SCOPED_TRACE(c.what);
    testutil::TempHome home;
    auto reg = plat::Registry::Home();
    ASSERT_NE(reg, nullptr);
    ASSERT_NE(reg->CreateKey(kGame), nullptr);
    std::unique_ptr<Holding> reader;
    if (c.readHeld) {
      reader = std::make_unique<Holding>("read");
      ASSERT_TRUE(*reader);
    }
    int runs = 0;
    const plat::RegistryWaitLimit limit(milliseconds(500));
    const bool committed = reg->AllOrNone([&] {
      ++runs;
      auto game = plat::CreateRegistryKey(kGame);
      auto other = plat::CreateRegistryKey(u"SOFTWARE\\Varnholt\\ZephyrholmsService\\Settings");
      if (!game || !other || !game->SetDword(u"One", 1) || !other->SetDword(u"Two", 2)) return false;
      // Read inside it: its own writes are there.
      uint32_t two = 0;
      if (!other->ReadDword(u"Two", two) || two != 2) return false;
      return c.bodySays && game->SetDword(u"Three", 3);
    });
    if (reader) {
      EXPECT_TRUE(reader->LetGo());
    }
    EXPECT_EQ(committed, c.kept);
    for (const char* name : {"One", "Two", "Three"})
      EXPECT_EQ(NumberInTheFile(RegistryFile(), name) != -1, c.kept) << name;
    if (c.readHeld) {
      EXPECT_NE(plat::RegistryLastFailure().find("busy"), std::string::npos) << plat::RegistryLastFailure();
    }
    EXPECT_GE(runs, 1);
  }
}

// A batch keeps what the thread writes over a span, across keys and
// shortcuts, together: another program sees none of it until the commit,
// then all of it; a batch ended without a commit keeps none. Reads inside
// it see its writes.
TEST(RegistryCommit, ABatchIsSeenByOthersOnlyWholeOnceCommitted) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "ended without a commit");
    testutil::TempHome home;
    auto reg = plat::Registry::Home();
    ASSERT_NE(reg, nullptr);
    {
      plat::RegistryBatch batch(reg);
      EXPECT_TRUE(plat::RegistryBatch::OpenOnThisThread(*reg));
      auto key = plat::CreateRegistryKey(kGame);
      ASSERT_NE(key, nullptr);
      ASSERT_TRUE(key->SetDword(u"One", 1));
      ASSERT_TRUE(key->AddDword(u"Two", 2, 0));
      uint32_t n = 0;
      EXPECT_TRUE(key->ReadDword(u"One", n));
      EXPECT_EQ(n, 1u);
      EXPECT_EQ(NumberInTheFile(RegistryFile(), "One"), -1) << "seen before its commit";
      if (commit) {
        EXPECT_TRUE(batch.Commit());
      }
    }
    EXPECT_FALSE(plat::RegistryBatch::OpenOnThisThread(*reg));
    EXPECT_EQ(NumberInTheFile(RegistryFile(), "One"), commit ? 1 : -1);
    EXPECT_EQ(NumberInTheFile(RegistryFile(), "Two"), commit ? 2 : -1);
    // The key made in a batch not kept is not there: a handle finds that.
    auto key = plat::OpenRegistryKey(kGame);
    EXPECT_EQ(key != nullptr, commit);
  }
}

// --- Waits with a bound ---------------------------------------------------------

// No wait for another program outlasts the thread's limit, and a thread
// told to stop stops waiting at once: a program stopped in the middle of a
// write holds every reader and writer of the registry.
TEST(RegistryCommit, AWaitForAnotherProgramEndsAtTheLimitOrTheStop) {
  struct Case {
    const char* what;
    milliseconds limit;
    int stopAfterMs;  // -1: never told to stop
    milliseconds atMost;
  };
  for (const Case& c : {Case{"a limit of half a second", milliseconds(500), -1, milliseconds(5000)},
                        Case{"told to stop in a long wait", milliseconds(60000), 300, milliseconds(5000)}}) {
    SCOPED_TRACE(c.what);
    testutil::TempHome home;
    {
      auto key = plat::CreateRegistryKey(kGame);
      ASSERT_NE(key, nullptr);
      ASSERT_TRUE(key->SetDword(u"Before", 1));
    }
    auto key = plat::OpenRegistryKey(kGame);
    ASSERT_NE(key, nullptr);
    Holding writer("write");
    ASSERT_TRUE(writer);
    std::atomic<bool> stop{false};
    std::thread stopper;
    if (c.stopAfterMs >= 0)
      stopper = std::thread([&] {
        std::this_thread::sleep_for(milliseconds(c.stopAfterMs));
        stop = true;
      });
    bool wrote = true, read = true;
    const auto start = Clock::now();
    {
      const plat::RegistryWaitLimit limit(c.limit, &stop);
      wrote = key->SetDword(u"During", 2);
      uint32_t n = 0;
      read = key->ReadDword(u"Before", n);
    }
    const auto took = Clock::now() - start;
    if (stopper.joinable()) stopper.join();
    const std::string why = plat::RegistryLastFailure();
    EXPECT_TRUE(writer.LetGo());
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(read);
    EXPECT_LT(std::chrono::duration_cast<milliseconds>(took).count(), 2 * c.atMost.count())
        << "ms a write and a read waited";
    EXPECT_NE(why, "");
    // Once the other program lets go, the registry serves again.
    EXPECT_TRUE(key->SetDword(u"After", 3));
  }
}

// A limit for every operation together (a start's) counts their waits,
// not the work between them: a start that worked past it without waiting
// still waits for another program's write that ends within it; and what
// its waits spent is gone for the operations after them.
TEST(RegistryCommit, ALimitForOperationsTogetherCountsOnlyTheirWaits) {
  testutil::TempHome home;
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); };
  const plat::RegistryWaitLimit limit(milliseconds(3000), nullptr, plat::RegistryWaitLimit::Counts::kTogether);
  // Work longer than the limit that waits for nothing.
  std::this_thread::sleep_for(milliseconds(3500));
  {
    Holding writer("write");
    ASSERT_TRUE(writer);
    std::thread letGo([] {
      std::this_thread::sleep_for(milliseconds(300));
      Mark("let-go");
    });
    EXPECT_TRUE(key->SetDword(u"During", 2)) << plat::RegistryLastFailure();
    letGo.join();
    EXPECT_TRUE(writer.LetGo());
  }
  for (const char* mark : {"holding", "let-go"}) std::remove(testutil::Marker(mark).c_str());
  Holding again("write");
  ASSERT_TRUE(again);
  const auto start = Clock::now();
  EXPECT_FALSE(key->SetDword(u"Spent", 3));
  const auto firstEnded = Clock::now();
  EXPECT_FALSE(key->SetDword(u"Spent", 4));
  const auto secondEnded = Clock::now();
  EXPECT_TRUE(again.LetGo());
  EXPECT_LT(ms(firstEnded - start), 6000) << "ms the wait that spent the limit took";
  EXPECT_LT(ms(secondEnded - firstEnded), 1500) << "ms a wait took with the limit spent";
}

// Another thread of the program holding the registry (a batch under way)
// is waited for within the limit too.
TEST(RegistryCommit, AThreadWaitsForAnotherThreadsBatchWithinItsLimit) {
  testutil::TempHome home;
  auto reg = plat::Registry::Home();
  ASSERT_NE(reg, nullptr);
  ASSERT_NE(reg->CreateKey(kGame), nullptr);
  std::atomic<bool> writing{false}, done{false};
  std::thread batchThread([&] {
    plat::RegistryBatch batch(reg);
    auto key = plat::CreateRegistryKey(kGame);
    if (key) key->SetDword(u"InTheBatch", 1);
    writing = true;
    testutil::WaitUntil(60000, [&] { return done.load(); });
    batch.Commit();
  });
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return writing.load(); }));
  bool read = true;
  Clock::duration took{};
  {
    const plat::RegistryWaitLimit limit(milliseconds(300));
    const auto start = Clock::now();
    auto key = plat::OpenRegistryKey(kGame);
    uint32_t n = 0;
    read = key && key->ReadDword(u"InTheBatch", n);
    took = Clock::now() - start;
  }
  done = true;
  batchThread.join();
  EXPECT_FALSE(read);
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(took).count(), 5000) << "ms a read waited";
  EXPECT_EQ(NumberInTheFile(RegistryFile(), "InTheBatch"), 1);
}

// Two threads' batches on one registry are each their own: one made and
// not yet written to is neither taken over nor committed by the other's.
TEST(RegistryCommit, TwoThreadsBatchesAreEachTheirOwn) {
  testutil::TempHome home;
  auto reg = plat::Registry::Home();
  ASSERT_NE(reg, nullptr);
  ASSERT_NE(reg->CreateKey(kGame), nullptr);
  plat::RegistryBatch mine(reg);
  bool theirs = false;
  std::thread other([&] {
    theirs = reg->AllOrNone([&] {
      auto key = plat::OpenRegistryKey(kGame);
      return key && key->SetDword(u"Theirs", 2);
    });
  });
  other.join();
  EXPECT_TRUE(theirs);
  EXPECT_EQ(NumberInTheFile(RegistryFile(), "Theirs"), 2);
  EXPECT_TRUE(plat::RegistryBatch::OpenOnThisThread(*reg));
  auto key = plat::OpenRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->SetDword(u"Mine", 1));
  EXPECT_EQ(NumberInTheFile(RegistryFile(), "Mine"), -1) << "committed with the other thread's";
  EXPECT_TRUE(mine.Commit());
  EXPECT_EQ(NumberInTheFile(RegistryFile(), "Mine"), 1);
}

// --- A write whose file leaves the path ------------------------------------------

// A write whose file is replaced while it commits (a backup put back) is
// made again on the file at the path: the one every program reads.
TEST(RegistryCommit, AWriteWhoseFileIsReplacedWhileItCommitsIsMadeOnTheFileThere) {
  testutil::TempHome home;
  const std::string db = RegistryFile();
  const std::string copy = db + ".backup";
  // The file is replaced at the sync of the add's commit, its pages written.
  static std::atomic<bool> replace{false};
  static std::string from, to;
  from = copy;
  to = db;
  testutil::SqliteFileSteps steps({nullptr, nullptr, [] {
                                     if (replace.exchange(false)) ::rename(from.c_str(), to.c_str());
                                   }, nullptr, nullptr});
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->SetDword(u"Counter", 10));
  ASSERT_TRUE(testutil::ExecSql(db, ("VACUUM INTO '" + copy + "'").c_str()));
  replace = true;
  uint32_t now = 0;
  EXPECT_TRUE(key->AddDword(u"Counter", 1, 0, &now));
  EXPECT_FALSE(replace.load()) << "the file was never replaced";
  EXPECT_FALSE(plat::FileExists(copy));
  EXPECT_EQ(NumberInTheFile(db, "Counter"), 11);
  EXPECT_EQ(now, 11u);
}

// A write whose file leaves the path as it commits and is back when the
// registry looks again (renamed away and back) is made once: the path
// leads to the file it was written to.
TEST(RegistryCommit, AWriteIsMadeOnceWhenThePathLeadsAwayAndBack) {
  testutil::TempHome home;
  const std::string db = RegistryFile();
  const std::string away = db + ".away";
  std::atomic<bool> armed{false}, gone{false};
  testutil::SqliteFileSteps steps({nullptr, nullptr, nullptr,
                                   [&](const std::string&) {
                                     // The registry opens what is at the path: the file is back.
                                     if (gone.exchange(false)) ::rename(away.c_str(), db.c_str());
                                   },
                                   [&](const std::string& path, bool) {
                                     // The add's commit ends: the file goes away.
                                     if (IsJournal(path) && armed.exchange(false) &&
                                         ::rename(db.c_str(), away.c_str()) == 0)
                                       gone = true;
                                   }});
  auto key = plat::CreateRegistryKey(kGame);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->SetDword(u"Counter", 10));
  armed = true;
  EXPECT_TRUE(key->AddDword(u"Counter", 1, 0));
  EXPECT_FALSE(armed.load()) << "the file never went away";
  EXPECT_FALSE(gone.load()) << "the file never came back";
  EXPECT_EQ(NumberInTheFile(db, "Counter"), 11) << "the add was made twice, or not at all";
}

}  // namespace
