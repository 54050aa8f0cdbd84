// Another program's write under way on a registry database while a
// RegistryHeld lives: a connection of the test's own holds SQLite's
// exclusive lock on the file (BEGIN EXCLUSIVE), so that no other connection,
// of this process or another, reads or writes it until the object goes and
// the write is rolled back; or, with kWriting, the lock of a write that has
// begun and not yet reached its commit (BEGIN IMMEDIATE): others' writes
// wait for it, their reads do not. The test itself must not use the file
// meanwhile.
#pragma once

#include <sqlite3.h>

#include <string>

#include <gtest/gtest.h>

namespace testutil {

class RegistryHeld {
 public:
  enum Lock { kExclusive, kWriting };
  // `db`: the registry's database file (it must exist).
  explicit RegistryHeld(const std::string& db, Lock lock = kExclusive) {
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(db.c_str(), &conn_, SQLITE_OPEN_READWRITE, nullptr)) << db;
    // A reader of another program that is there at this moment lets go.
    sqlite3_busy_timeout(conn_, 30000);
    held_ = sqlite3_exec(conn_, lock == kExclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", nullptr, nullptr,
                         nullptr) == SQLITE_OK;
    EXPECT_TRUE(held_) << db << ": " << sqlite3_errmsg(conn_);
  }
  ~RegistryHeld() {
    if (held_) sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(conn_);
  }
  RegistryHeld(const RegistryHeld&) = delete;
  RegistryHeld& operator=(const RegistryHeld&) = delete;

  bool held() const { return held_; }

 private:
  sqlite3* conn_ = nullptr;
  bool held_ = false;
};

}  // namespace testutil
