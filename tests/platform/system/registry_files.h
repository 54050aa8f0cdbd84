// Looking at registry files in the registry's tests: their bytes, and what
// another program (a connection of its own) finds in them; the programs a
// test starts in a child role, and the marks they leave for each other.
#pragma once

#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "support/wait.h"
#include "temp_home.h"

namespace testutil {

// The island's key, where the tests keep their values.
constexpr char16_t kGame[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::string ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  plat::ReadWholeFile(path, bytes, 64 << 20);
  return std::string(bytes.begin(), bytes.end());
}

// Runs SQL on a database file of another program's making.
inline bool ExecSql(const std::string& db, const char* sql) {
  sqlite3* conn = nullptr;
  bool ok = sqlite3_open(db.c_str(), &conn) == SQLITE_OK &&
            sqlite3_exec(conn, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(conn);
  return ok;
}

// The folder entries whose names begin with `prefix`.
inline std::vector<std::string> Entries(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether the value is in the registry file at `db`, read by a connection
// of its own (`flags`: how it opens the file).
inline bool HoldsValue(const std::string& db, const char* name, int flags = SQLITE_OPEN_READONLY) {
  sqlite3* conn = nullptr;
  bool found = false;
  if (sqlite3_open_v2(db.c_str(), &conn, flags, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(conn, "SELECT 1 FROM vals WHERE name = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
      found = sqlite3_step(s) == SQLITE_ROW;
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(conn);
  return found;
}

// Whether the value is in the registry file at `db` read alone: a copy of
// the file without anything that stands beside it (a journal, a log), as a
// backup of the file alone holds it.
inline bool InTheFileAlone(const std::string& db, const char* name) {
  char folder[] = "/tmp/zeph-file-alone-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return false;
  const std::string copy = std::string(folder) + "/copy.db";
  std::error_code ec;
  const bool copied = std::filesystem::copy_file(db, copy, ec);
  const bool found = copied && HoldsValue(copy, name, SQLITE_OPEN_READWRITE);
  std::filesystem::remove_all(folder, ec);
  return found;
}

// The entries beside the registry file at `db`: its journal, log or index.
inline std::vector<std::string> BesideTheFile(const std::string& db) {
  const std::string name = plat::FileNameOfPath(db);
  return Entries(plat::FolderOfPath(db), name + "-");
}

// A marker file in the suite home, by which a test and the programs it
// starts tell each other where they are.
inline std::string Marker(const std::string& name) { return plat::SuiteHome() + "/" + name; }
inline void Mark(const std::string& name) { WriteBytes(Marker(name), ""); }
inline bool WaitForMark(const std::string& name) {
  return testutil::WaitUntil(120000, [&] { return plat::FileExists(Marker(name)); });
}

// A program the test started, ended with the test whatever comes of it.
class Started {
 public:
  explicit Started(const std::string& role) : child_(testutil::StartChildRole(role)) {
    EXPECT_NE(child_, nullptr) << role;
  }
  ~Started() {
    uint32_t code = 0;
    if (child_ && !child_->TryWait(&code)) {
      ::kill(child_->pid(), SIGKILL);
      child_->Wait();
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  explicit operator bool() const { return child_ != nullptr; }
  uint32_t Wait() { return child_ ? child_->Wait() : 1u; }
  int pid() const { return child_ ? child_->pid() : -1; }

 private:
  std::unique_ptr<plat::ChildProcess> child_;
};

// The number of values MakeRegistryOfSeveralPages writes.
constexpr int kValuesOfSeveralPages = 60;

// Makes a sound registry at `db` with enough in it to fill several pages,
// and closes it: everything is in the file itself.
inline void MakeRegistryOfSeveralPages(const std::string& db) {
  auto reg = plat::Registry::OpenFile(db);
  ASSERT_NE(reg, nullptr);
  auto key = reg->CreateKey(kGame);
  ASSERT_NE(key, nullptr);
  for (int i = 0; i < kValuesOfSeveralPages; ++i)
    ASSERT_TRUE(key->SetString("v" + std::to_string(i), std::u16string(200, u'x')));
}

}  // namespace testutil
