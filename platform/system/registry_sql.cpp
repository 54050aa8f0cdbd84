// The registry's statements and transactions (registry_db.h).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "platform/system/locks.h"
#include "platform/system/registry_db.h"

namespace plat {

namespace {

std::atomic<int64_t> g_processWaitMs{kRegistryDefaultWait.count()};

// The calling thread's RegistryWaitLimit, while one lives.
struct ThreadWait {
  bool set = false;
  std::chrono::milliseconds limit{0};
  const std::atomic<bool>* stop = nullptr;
  // A limit for every operation together: what is left of it. Only the
  // time spent waiting for the registry counts, never the work between.
  bool together = false;
  std::chrono::steady_clock::duration left{};
};
thread_local ThreadWait t_wait;
// Every wait of the thread for the registry so far, in all.
thread_local std::chrono::steady_clock::duration t_waited{};
thread_local std::string t_lastFailure;

}  // namespace

void SetRegistryWaitLimit(std::chrono::milliseconds limit) { g_processWaitMs = limit.count(); }

struct RegistryWaitLimit::Saved {
  ThreadWait wait;
  std::chrono::steady_clock::duration waitedBefore;
};

RegistryWaitLimit::RegistryWaitLimit(std::chrono::milliseconds limit, const std::atomic<bool>* stop, Counts counts)
    : saved_(new Saved{t_wait, t_waited}) {
  ThreadWait wait{true, limit, stop ? stop : t_wait.stop, counts == Counts::kTogether, limit};
  // An enclosing limit for every operation together still counts.
  if (t_wait.together && (!wait.together || t_wait.left < wait.left)) {
    wait.together = true;
    wait.left = t_wait.left;
  }
  t_wait = wait;
}

RegistryWaitLimit::~RegistryWaitLimit() {
  // What was waited meanwhile is spent of an enclosing limit for every
  // operation together too.
  ThreadWait outer = saved_->wait;
  if (outer.together) outer.left = std::max(outer.left - (t_waited - saved_->waitedBefore), outer.left.zero());
  t_wait = outer;
}

std::chrono::milliseconds RegistryWaitLimit::OfThisThread() {
  return t_wait.set ? t_wait.limit : std::chrono::milliseconds(g_processWaitMs.load());
}

std::string RegistryLastFailure() { return t_lastFailure; }

namespace registry {

Clock::duration WaitLimit() {
  Clock::duration limit =
      t_wait.set ? Clock::duration(t_wait.limit) : Clock::duration(std::chrono::milliseconds(g_processWaitMs.load()));
  if (t_wait.together) limit = std::min(limit, t_wait.left);
  return limit;
}

void Waited(Clock::duration d) {
  t_waited += d;
  if (t_wait.together) t_wait.left = std::max(t_wait.left - d, t_wait.left.zero());
}

bool Stopped() { return t_wait.stop != nullptr && t_wait.stop->load(); }

bool WaitIsOver(const Db& db) { return Stopped() || Clock::now() >= db.deadline; }

namespace {

// "2 s", "1.5 s", "300 ms".
std::string SayDuration(Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms < 1000) return std::to_string(ms) + " ms";
  std::string s = std::to_string(ms / 1000);
  if (ms % 1000 >= 100) s += "." + std::to_string(ms % 1000 / 100);
  return s + " s";
}

}  // namespace

std::string SayBusy() {
  return Stopped() ? "the program is stopping"
                   : "another program kept the settings database busy for " +
                         SayDuration(RegistryWaitLimit::OfThisThread());
}

void NoteFailure(const Db& db, const std::string& why) {
  if (!why.empty())
    t_lastFailure = why;
  else if (Stopped() || db.err == SQLITE_OK || IsBusy(db.err))
    t_lastFailure = SayBusy();
  else
    t_lastFailure = db.errText.empty() ? sqlite3_errstr(db.err) : db.errText;
}

Held::Held(Db& db) : db_(db) {
  if (db_.mu.try_lock()) {
    held_ = true;
    return;
  }
  // Another thread of this program holds the connection (a batch, or a
  // wait for another program of its own).
  const auto start = Clock::now(), until = start + WaitLimit();
  for (;;) {
    if (db_.mu.try_lock_for(std::chrono::milliseconds(20))) {
      held_ = true;
      break;
    }
    if (Stopped() || Clock::now() >= until) {
      t_lastFailure = SayBusy();
      break;
    }
  }
  Waited(Clock::now() - start);
}

Held::~Held() {
  if (held_) db_.mu.unlock();
}

bool Written::Holds(const Db& db) const {
  if (!db.known) return false;
  for (const struct stat& f : files_)
    if (SameFile(f, db.file)) return true;
  return false;
}

namespace {

// The calling thread's batches, by connection.
thread_local std::map<const Db*, ThreadBatch> t_batches;

}  // namespace

ThreadBatch* BatchOf(const Db& db) {
  if (t_batches.empty()) return nullptr;
  auto it = t_batches.find(&db);
  return it == t_batches.end() ? nullptr : &it->second;
}

bool StartBatch(Db& db) {
  if (ThreadBatch* batch = BatchOf(db)) {
    ++batch->depth;
    return false;
  }
  t_batches[&db] = ThreadBatch{1, false};
  return true;
}

namespace {

// Rolls an open batch transaction back (keeping the failure that led
// here) and lets the connection go to other threads.
void RollBackBatch(Db& db) {
  if (!db.batch.open) return;
  const int err = db.err;
  const std::string errText = db.errText;
  Exec(db, "ROLLBACK");
  db.err = err;
  db.errText = errText;
  db.batch.open = false;
  db.mu.unlock();
  // Rows made in it are gone: keys find theirs again by their paths.
  ++db.generation;
}

}  // namespace

bool OpenBatch(Db& db) {
  std::string why;
  if (!OpenAgainIfStale(db, true, &why)) {
    BatchOf(db)->failed = true;
    NoteFailure(db, why);
    return false;
  }
  for (int attempt = 0;; ++attempt) {
    db.err = SQLITE_OK;
    if (Exec(db, "BEGIN IMMEDIATE")) break;
    if (!IsBusy(db.err) || WaitIsOver(db)) {
      BatchOf(db)->failed = true;
      NoteFailure(db);
      return false;
    }
    WaitABit(attempt);
  }
  // Held for the transaction until it ends: no other thread's statement
  // may come between its own.
  db.mu.lock();
  db.batch.open = true;
  db.batch.file = db.file;
  return true;
}

void FailBatch(Db& db, const std::string& why) {
  RollBackBatch(db);
  ThreadBatch* batch = BatchOf(db);
  if (!batch || !batch->failed) NoteFailure(db, why);
  if (batch) batch->failed = true;
}

Committed CommitBatch(Db& db) {
  const ThreadBatch* batch = BatchOf(db);
  if (!batch || batch->failed) return Committed::kFailed;
  if (!db.batch.open) return Committed::kKept;
  for (int attempt = 0;; ++attempt) {
    db.err = SQLITE_OK;
    if (Exec(db, "COMMIT")) break;
    // A commit that could not be made leaves the transaction open: it is
    // tried again while the operation may wait, then rolled back.
    if (!IsBusy(db.err) || WaitIsOver(db)) {
      FailBatch(db);
      return Committed::kFailed;
    }
    WaitABit(attempt);
  }
  db.batch.open = false;
  db.mu.unlock();
  const bool current = Current(db) && SameFile(db.file, db.batch.file);
  LetGoIfStillLogged(db);
  return current ? Committed::kKept : Committed::kMoved;
}

void EndBatch(Db& db) {
  ThreadBatch* batch = BatchOf(db);
  if (!batch || --batch->depth > 0) return;
  RollBackBatch(db);
  t_batches.erase(&db);
}

void WaitABit(int count) {
  thread_local std::minstd_rand jitter(static_cast<unsigned>(
      std::hash<std::thread::id>()(std::this_thread::get_id()) ^
      static_cast<size_t>(::getpid()) ^
      static_cast<size_t>(Clock::now().time_since_epoch().count())));
  const int capUs = std::min(100 + 50 * count, 2000);
  std::uniform_int_distribution<int> us(capUs / 2, capUs);
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::microseconds(us(jitter)));
  Waited(Clock::now() - start);
}

// SQLite's own busy wait sleeps ever longer between looks at the lock (up
// to 100 ms), while a program that writes in a loop takes the lock back
// within microseconds of freeing it: under steady contention a waiter could
// look in vain until it times out. Short jittered sleeps give it its turn.
int OnBusy(void* arg, int count) {
  if (WaitIsOver(*static_cast<Db*>(arg))) return 0;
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

}  // namespace registry
}  // namespace plat
