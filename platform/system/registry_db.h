// Inside the registry (registry.h): the connection a Registry reads and
// writes through, its statements and transactions. Nothing outside
// platform/system/registry*.cpp uses it.
//
// The file is the registry: SQLite's rollback journal ("-journal") exists
// only while a write is under way, so every committed option is in the
// database file itself and nothing beside it holds anything between writes.
// A file still in the write-ahead log's mode (made by an earlier build of
// the suite) is read and written by SQLite's rules for that mode until the
// first program that opens it alone converts it.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/system/registry.h"
#include "platform/system/registry_connections.h"

namespace plat {

// One connection per database file, serialised by a mutex: a connection
// carries one transaction at a time, so two threads must not interleave
// statements on it. It reads the registry at its path: a connection whose
// file is no longer the one at the path opens again on what is there
// before its next use.
struct Registry::Db {
  explicit Db(std::string registry) : given(std::move(registry)) {}
  ~Db();

  // The registry's path as the program names it (Registry::file()).
  const std::string given;
  sqlite3* conn = nullptr;  // null while closed, to be opened again before the next use
  // Counts the connection's opens: a key's row id holds in what the file
  // held when it was found (RegistryKey::IdIn).
  uint64_t generation = 0;
  // The file the connection has open, by device and inode (unknown when
  // its place changed each time it was looked at, and then never used
  // again).
  bool known = false;
  struct stat file {};
  // Where SQLite opened it (links resolved) and how.
  std::string path;
  int flags = 0;
  // The file is still in the write-ahead log's mode: another program held
  // it when this one opened it. Such a connection is let go after each
  // operation, so that it never keeps the file from being converted. An
  // earlier build of the suite may put the file back in that mode while
  // this connection is open: looked at again now and then, not at every
  // operation (a read costs a few microseconds).
  bool wal = false;
  std::chrono::steady_clock::time_point modeSeen;
  // Being opened: its transactions use it as it is.
  bool opening = false;
  // Held by the operation on the connection; taken again by the opening it
  // may run from inside it, and held once more by a batch's transaction
  // while it is under way. Waited for within the thread's wait limit.
  std::recursive_timed_mutex mu;
  // The first failure SQLite reported in the running transaction (SQLITE_OK
  // when none): tells a busy database, worth another try, from the rest.
  int err = SQLITE_OK;
  std::string errText;  // SQLite's words for err
  // When the running operation stops waiting for other programs (the
  // busy handler's clock): its start plus the thread's wait limit, set by
  // the thread's outermost operation on the connection.
  std::chrono::steady_clock::time_point deadline;
  int operations = 0;  // the thread's operations under way, one inside another
  // A batch's transaction under way (RegistryBatch, AllOrNone): it holds
  // `mu` while it is open, so that the operations of the thread whose
  // batch it is run in it and no other thread's come between them.
  struct Batch {
    bool open = false;    // its transaction is under way
    struct stat file {};  // the file its transaction writes
  } batch;
  // Prepared statements kept for the next use, by their SQL text (with
  // whether one is in use now): preparing costs more than running them.
  // A kept statement is reset when its use ends, so that it holds no lock
  // on the file between operations.
  std::map<std::string, std::pair<sqlite3_stmt*, bool>, std::less<>> prepared;

  // Closes the connection. A stale one (its file no longer at its path)
  // closes without folding a write-ahead log into the file: SQLite would
  // remove the log at the path, which is another file's.
  void Close(bool stale);
  void Note(int rc) {
    if (err != SQLITE_OK || rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    err = rc;
    errText = sqlite3_errmsg(conn);
  }
  // Closes the connection for another copy of this code (ListedConnection)
  // when it is not in use: it opens again before its next use.
  static int CloseForAnother(void* db);

  // Last: unlisted before anything above goes.
  registry::ListedConnection listed{this, CloseForAnother};
};

namespace registry {

using Db = Registry::Db;
using Clock = std::chrono::steady_clock;

inline bool IsBusy(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

inline bool IsDamage(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// The companions SQLite keeps beside a database file: its journal or
// write-ahead log, which may hold a write in progress (or, for a log of an
// earlier build, changes not yet written into the file), and the log's
// shared index, which SQLite builds again from the log.
inline constexpr const char* kLogs[] = {"-wal", "-journal"};
inline constexpr const char* kIndex = "-shm";

// The calling thread's wait limit (registry.h, RegistryWaitLimit).
Clock::duration WaitLimit();
// Counts a wait of the calling thread for the registry (another program's
// lock, another thread's connection): spent of a limit for every operation
// together.
void Waited(Clock::duration d);
// Whether the calling thread has been told to stop waiting.
bool Stopped();
// Whether the running operation's waits are over: told to stop, or past
// its deadline.
bool WaitIsOver(const Db& db);

// Why an operation that found the registry held failed, in words for the
// user: told to stop, or "another program kept the settings database busy
// for 2 s" (the thread's limit).
std::string SayBusy();

// Notes why an operation of the calling thread failed
// (RegistryLastFailure): told to stop, busy past the wait limit, or
// SQLite's words for db.err; `why` when given.
void NoteFailure(const Db& db, const std::string& why = "");

// Sleeps a short random while, longer the more often it has waited (about
// 0.1 to 2 ms): programs that wait for one another do not wake in step.
void WaitABit(int count);

// The busy handler of every connection: short jittered sleeps until the
// running operation's waits are over.
int OnBusy(void* db, int count);

// The connection's mutex, taken within the calling thread's wait limit
// (and given up at once when it is told to stop); false when it was not.
class Held {
 public:
  explicit Held(Db& db);
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  explicit operator bool() const { return held_; }

 private:
  Db& db_;
  bool held_ = false;
};

// One operation of the thread on the connection, while its mutex is held:
// the outermost one sets when its waits end.
class Operation {
 public:
  explicit Operation(Db& db) : db_(db) {
    if (db_.operations++ == 0) db_.deadline = Clock::now() + WaitLimit();
  }
  ~Operation() { --db_.operations; }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  Db& db_;
};

// One statement of SQL, prepared once per connection and reset for the next
// use on scope exit. Failures are noted on the connection's record.
class Stmt {
 public:
  Stmt(Db& db, const char* sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return s_ != nullptr; }

  void BindInt(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
  void BindName(int i, const RegName& n);
  void BindBlob(int i, const void* data, size_t size);

  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step();
  bool Run() { return Step() == SQLITE_DONE; }

  int64_t ColInt(int i) const { return sqlite3_column_int64(s_, i); }
  std::string ColText(int i) const;
  std::u16string ColText16(int i) const;
  std::vector<uint8_t> ColBlob(int i) const;

 private:
  Db& db_;
  sqlite3_stmt* s_ = nullptr;
  std::pair<sqlite3_stmt*, bool>* cached_ = nullptr;  // the kept statement in use
};

// Runs SQL that returns no rows (one statement, or several when `once`:
// then it is not kept prepared).
bool Exec(Db& db, const char* sql, bool once = false);

// One transaction; rolled back unless committed. A write transaction takes
// the write lock at its start (BEGIN IMMEDIATE): a read transaction that
// later writes would have to upgrade its lock, and two programs upgrading
// at once would each wait for the other.
class Txn {
 public:
  Txn(Db& db, bool write);
  ~Txn();
  bool active() const { return active_; }
  bool Commit();

 private:
  Db& db_;
  bool active_ = false;
};

// Whether the connection reads the registry at its path: its file is the
// one the path leads to.
bool Current(const Db& db);

// Opens the registry at `db.given` into `db` (closed); a damaged one is
// kept aside (and said so on stderr and in the window) and a fresh one
// started in its place. False with `error` when none can be opened
// (registry_open.cpp).
bool OpenOrReplace(Db& db, std::string& error);

// Makes the connection read the registry at its path before it is used
// (registry_open.cpp): a closed connection, or one whose file is no longer
// the one at the path (removed, kept aside, replaced, put back from a
// copy), is opened again on what the path leads to now, as a program
// starting now would open it; so is one SQLite opened read-only, for a
// write (the file may be writable again). A connection in the middle of a
// batch's transaction is used as it is. False with `error` when it cannot
// be opened: the operation fails rather than read where no program writes.
bool OpenAgainIfStale(Db& db, bool write, std::string* error = nullptr);

// Lets a connection to a file still in the write-ahead log's mode go after
// an operation (registry_open.cpp).
void LetGoIfStillLogged(Db& db);

// How often a write whose file left the path while it was written is run
// again on the file there now before it fails.
constexpr int kMovedWrites = 3;

// The files a write was committed to, by device and inode: a path that
// leads to one of them again leads to the write made.
class Written {
 public:
  void Add(const struct stat& file) { files_.push_back(file); }
  bool Holds(const Db& db) const;
  int count() const { return static_cast<int>(files_.size()); }

 private:
  std::vector<struct stat> files_;
};

// The calling thread's batch on the connection (RegistryBatch,
// AllOrNone): made, joined, failed and ended by that thread alone, while
// its transaction, once open, is the connection's (Db::batch).
struct ThreadBatch {
  int depth = 0;        // the batch and those that joined it
  bool failed = false;  // rolled back: its later writes fail
};
// Null when the thread has none.
ThreadBatch* BatchOf(const Db& db);
inline bool InBatch(const Db& db) { return BatchOf(db) != nullptr; }
// Starts the calling thread's batch, or joins the one it has (false then).
bool StartBatch(Db& db);
// Begins the batch's transaction on the file at the path, waiting for
// other programs' writes within the operation's waits; false (the batch
// failed) when it cannot.
bool OpenBatch(Db& db);
// Rolls the batch's transaction back: nothing it wrote is kept, and its
// later writes fail; `why` (RegistryLastFailure), else what db.err says.
void FailBatch(Db& db, const std::string& why = "");
// How a batch's commit went.
enum class Committed { kKept, kMoved, kFailed };
// Commits the batch's transaction: kKept when it is in the file at the
// path (or there was nothing to commit), kMoved when the file it wrote has
// left the path meanwhile, kFailed (rolled back) when the commit could not
// be made within the operation's waits.
Committed CommitBatch(Db& db);
// Ends the batch of the calling thread (the last of those that joined it):
// a transaction still open is rolled back.
void EndBatch(Db& db);

// Runs an operation's body inside the calling thread's batch: it begins
// the batch's transaction at the first write; a body that failed in the
// database fails the batch.
template <typename Body>
bool InTheBatch(Db& db, bool write, Body&& body) {
  if (BatchOf(db)->failed) {
    if (write) return false;
  } else if (write && !db.batch.open && !OpenBatch(db)) {
    return false;
  }
  if (!db.batch.open) return false;
  db.err = SQLITE_OK;
  const bool done = body();
  if (db.err == SQLITE_OK) return done;
  FailBatch(db);
  return false;
}

// Runs body (returning true to commit) as one transaction on the
// connection, its mutex taken within the thread's wait limit. A transaction
// that failed because the database was busy is rolled back and run again
// from the start until the operation's waits are over: SQLite returns
// "busy" without waiting in a few cases (a commit that met a reader holding
// on), so one busy wait is not enough. A write whose file was moved from
// the path while it ran (kept aside, a copy put back) is run again on the
// file at the path, unless that is a file it was written to (the path led
// away and back): a write that returns is in the registry that every
// program reads, once. Inside the thread's batch, the body runs in the
// batch's transaction (reads before its first write alone).
template <typename Body>
bool Transact(Db& db, bool write, Body&& body) {
  Held held(db);
  if (!held) return false;
  Operation operation(db);
  // (An opening's own transactions, the new file's tables, are its own.)
  if (InBatch(db) && !db.opening && (write || db.batch.open)) return InTheBatch(db, write, body);
  Written written;
  for (int attempt = 0;; ++attempt) {
    std::string why;
    if (!OpenAgainIfStale(db, write, &why)) {
      NoteFailure(db, why);
      return false;
    }
    // The path leads to the file written again: the write is there.
    if (written.Holds(db)) return true;
    db.err = SQLITE_OK;
    bool done = false;
    {
      Txn t(db, write);
      done = t.active() && body() && t.Commit();
    }
    if (done && write && !db.opening && !Current(db)) {
      written.Add(db.file);
      if (written.count() <= kMovedWrites) continue;
      NoteFailure(db, "its file left the path at every write");
      return false;
    }
    LetGoIfStillLogged(db);
    if (done) return true;
    if (db.err == SQLITE_OK) return false;  // the body's own answer (absent, say)
    if (!IsBusy(db.err) || WaitIsOver(db)) {
      NoteFailure(db);
      return false;
    }
    WaitABit(attempt);
  }
}

}  // namespace registry
}  // namespace plat
