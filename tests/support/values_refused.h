// A registry database that refuses to store some values while a
// ValuesRefused lives: a trigger of the database aborts every write of them,
// as a database that cannot take a write answers (a full disk, a file that
// may not be written, which the superuser the tests may run as would write
// all the same). Everything else is read and written as usual.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testutil {

class ValuesRefused {
 public:
  // `db`: the registry's database file (it must exist); `names`: the value
  // names refused, as they are spelt.
  ValuesRefused(std::string db, const std::vector<std::string>& names) : db_(std::move(db)) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "'" : ", '") + name + "'";
    Exec("CREATE TRIGGER zeph_test_refuse BEFORE INSERT ON vals WHEN NEW.name IN (" + list +
         ") BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  }
  ~ValuesRefused() { Exec("DROP TRIGGER zeph_test_refuse"); }
  ValuesRefused(const ValuesRefused&) = delete;
  ValuesRefused& operator=(const ValuesRefused&) = delete;

 private:
  void Exec(const std::string& sql) {
    sqlite3* conn = nullptr;
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(db_.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr)) << db_;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &error)) << (error ? error : sql);
    sqlite3_free(error);
    sqlite3_close(conn);
  }

  std::string db_;
};

}  // namespace testutil
