// The registry's statements and transactions (registry_db.h).
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "platform/system/registry_db.h"

namespace plat::registry {

void WaitABit(int count) {
  thread_local std::minstd_rand jitter(static_cast<unsigned>(
      std::hash<std::thread::id>()(std::this_thread::get_id()) ^
      static_cast<size_t>(::getpid()) ^
      static_cast<size_t>(Clock::now().time_since_epoch().count())));
  const int capUs = std::min(100 + 50 * count, 2000);
  std::uniform_int_distribution<int> us(capUs / 2, capUs);
  std::this_thread::sleep_for(std::chrono::microseconds(us(jitter)));
}

// SQLite's own busy wait sleeps ever longer between looks at the lock (up
// to 100 ms), while a program that writes in a loop takes the lock back
// within microseconds of freeing it: under steady contention a waiter could
// look in vain until it times out. Short jittered sleeps give it its turn.
int OnBusy(void* arg, int count) {
  Db* db = static_cast<Db*>(arg);
  const auto now = Clock::now();
  if (count == 0) db->busySince = now;
  else if (now - db->busySince > kBusyTimeout) return 0;
  WaitABit(count);
  return 1;
}

Stmt::Stmt(Db& db, const char* sql) : db_(db) {
  auto it = db.prepared.find(std::string_view(sql));
  if (it != db.prepared.end() && !it->second.second) {
    cached_ = &it->second;
    cached_->second = true;
    s_ = cached_->first;
    return;
  }
  int rc = sqlite3_prepare_v3(db.conn, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr);
  if (rc != SQLITE_OK) {
    db_.Note(rc);
    sqlite3_finalize(s_);
    s_ = nullptr;
  } else if (it == db.prepared.end()) {
    cached_ = &db.prepared.emplace(sql, std::make_pair(s_, true)).first->second;
  }
}

Stmt::~Stmt() {
  if (!cached_) {
    sqlite3_finalize(s_);
    return;
  }
  // A statement left stepping would hold the file's shared lock, and a
  // writer of any program waits for every reader to let go before it
  // commits.
  sqlite3_reset(s_);
  sqlite3_clear_bindings(s_);
  cached_->second = false;
}

void Stmt::BindName(int i, const RegName& n) {
  if (n.wide()) {
    auto t = n.u16();
    sqlite3_bind_text16(s_, i, t.data(), static_cast<int>(t.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
  } else {
    auto t = n.u8();
    sqlite3_bind_text(s_, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
}

void Stmt::BindBlob(int i, const void* data, size_t size) {
  // A null or empty blob would bind SQL NULL; store an empty blob instead.
  if (size == 0 || data == nullptr)
    sqlite3_bind_zeroblob(s_, i, 0);
  else
    sqlite3_bind_blob(s_, i, data, static_cast<int>(size), SQLITE_TRANSIENT);
}

int Stmt::Step() {
  if (!s_) return SQLITE_ERROR;
  int rc = sqlite3_step(s_);
  db_.Note(rc);
  return rc;
}

std::string Stmt::ColText(int i) const {
  const unsigned char* p = sqlite3_column_text(s_, i);
  return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
}

std::u16string Stmt::ColText16(int i) const {
  const void* p = sqlite3_column_text16(s_, i);
  int bytes = sqlite3_column_bytes16(s_, i);
  if (!p || bytes <= 0) return std::u16string();
  std::u16string out(static_cast<size_t>(bytes) / sizeof(char16_t), u'\0');
  std::memcpy(&out[0], p, out.size() * sizeof(char16_t));
  return out;
}

std::vector<uint8_t> Stmt::ColBlob(int i) const {
  const void* p = sqlite3_column_blob(s_, i);
  int bytes = sqlite3_column_bytes(s_, i);
  if (!p || bytes <= 0) return {};
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + bytes);
}

bool Exec(Db& db, const char* sql, bool once) {
  int rc = SQLITE_OK;
  if (once) {
    rc = sqlite3_exec(db.conn, sql, nullptr, nullptr, nullptr);
    db.Note(rc);
  } else {
    Stmt s(db, sql);
    while ((rc = s.Step()) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  return rc == SQLITE_OK;
}

Txn::Txn(Db& db, bool write) : db_(db) { active_ = Exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN"); }

Txn::~Txn() {
  if (!active_) return;
  Stmt rollback(db_, "ROLLBACK");
  const int err = db_.err;  // keeps the failure that led here
  rollback.Step();
  db_.err = err;
}

bool Txn::Commit() {
  if (!active_ || !Exec(db_, "COMMIT")) return false;  // the destructor rolls back
  active_ = false;
  return true;
}

}  // namespace plat::registry
