#include "platform/system/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/locks.h"
#include "platform/system/notices.h"
#include "platform/system/registry_connections.h"
#include "platform/system/registry_log.h"

namespace plat {

// One connection per database file, serialised by a mutex: a connection
// carries one transaction at a time, so two threads must not interleave
// statements on it. It reads the registry at its path: a connection whose
// file, log or index is no longer the one at the path opens again on what
// is there before its next use.
struct Registry::Db {
  explicit Db(std::string registry) : given(std::move(registry)) {}
  ~Db();

  // The registry's path as the program names it (Registry::file()).
  const std::string given;
  sqlite3* conn = nullptr;  // null while closed, to be opened again (OpenAgainIfStale)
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
  // In WAL mode, the log and its index beside the file as the connection
  // opened them: a connection never reads on through a log or an index
  // that is no longer at its path (removed or replaced under it), where no
  // other program reads or writes.
  bool wal = false;
  struct stat log {}, index {};
  // Another copy of this code, or another connection of the process,
  // closed this one (or found it busy): it opens again before its next use.
  std::atomic<bool> reopen{false};
  // Being opened (TryOpen): its transactions use it as it is.
  bool opening = false;
  // Held by the operation on the connection; taken again by the opening it
  // may run (OpenAgainIfStale) from inside it.
  std::recursive_mutex mu;
  // The first failure SQLite reported in the running transaction (SQLITE_OK
  // when none): tells a busy database, worth another try, from the rest.
  int err = SQLITE_OK;
  std::string errText;  // SQLite's words for err
  // When the current wait for a lock began (the busy handler's clock).
  std::chrono::steady_clock::time_point busySince;
  // Prepared statements kept for the next use, by their SQL text (with
  // whether one is in use now): preparing costs more than running them.
  std::map<std::string, std::pair<sqlite3_stmt*, bool>, std::less<>> prepared;

  // Closes the connection. A stale one (its file, log or index no longer
  // at its path) closes without folding its log into the file, and removes
  // nothing: SQLite would remove the log and index at the paths, which are
  // another file's or other connections'.
  void Close(bool stale);
  void Note(int rc) {
    if (err != SQLITE_OK || rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    err = rc;
    errText = sqlite3_errmsg(conn);
  }
  // Closes the connection for another copy of this code or another
  // connection of the process (registry::ListedConnection): now, or before
  // its next use while it is busy.
  static int CloseForAnother(void* db);

  // Last: unlisted before anything above goes.
  registry::ListedConnection listed{this, CloseForAnother};
};

namespace {

using Db = Registry::Db;
using Clock = std::chrono::steady_clock;

// How long one operation waits for other programs' transactions before it
// gives up. Transactions are short: only a program stopped in the middle of
// one holds the database that long.
constexpr auto kBusyTimeout = std::chrono::seconds(30);

bool IsBusy(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

bool IsDamage(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// Sleeps a short random while, longer the more often it has waited (about
// 0.1 to 2 ms): programs that wait for one another do not wake in step.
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

// One statement of SQL, prepared once per connection and reset for the next
// use on scope exit. Failures are noted on the connection's record.
class Stmt {
 public:
  Stmt(Db& db, const char* sql) : db_(db) {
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
  ~Stmt() {
    if (!cached_) {
      sqlite3_finalize(s_);
      return;
    }
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    cached_->second = false;
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return s_ != nullptr; }

  void BindInt(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
  void BindName(int i, const RegName& n) {
    if (n.wide()) {
      auto t = n.u16();
      sqlite3_bind_text16(s_, i, t.data(), static_cast<int>(t.size() * sizeof(char16_t)),
                          SQLITE_TRANSIENT);
    } else {
      auto t = n.u8();
      sqlite3_bind_text(s_, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
  }
  void BindBlob(int i, const void* data, size_t size) {
    // A null or empty blob would bind SQL NULL; store an empty blob instead.
    if (size == 0 || data == nullptr)
      sqlite3_bind_zeroblob(s_, i, 0);
    else
      sqlite3_bind_blob(s_, i, data, static_cast<int>(size), SQLITE_TRANSIENT);
  }

  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() {
    if (!s_) return SQLITE_ERROR;
    int rc = sqlite3_step(s_);
    db_.Note(rc);
    return rc;
  }
  bool Run() { return Step() == SQLITE_DONE; }

  int64_t ColInt(int i) const { return sqlite3_column_int64(s_, i); }
  std::string ColText(int i) const {
    const unsigned char* p = sqlite3_column_text(s_, i);
    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
  }
  std::u16string ColText16(int i) const {
    const void* p = sqlite3_column_text16(s_, i);
    int bytes = sqlite3_column_bytes16(s_, i);
    if (!p || bytes <= 0) return std::u16string();
    std::u16string out(static_cast<size_t>(bytes) / sizeof(char16_t), u'\0');
    std::memcpy(&out[0], p, out.size() * sizeof(char16_t));
    return out;
  }
  std::vector<uint8_t> ColBlob(int i) const {
    const void* p = sqlite3_column_blob(s_, i);
    int bytes = sqlite3_column_bytes(s_, i);
    if (!p || bytes <= 0) return {};
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + bytes);
  }

 private:
  Db& db_;
  sqlite3_stmt* s_ = nullptr;
  std::pair<sqlite3_stmt*, bool>* cached_ = nullptr;  // the kept statement in use
};

// Runs SQL that returns no rows (one statement, or several when `once`:
// then it is not kept prepared).
bool Exec(Db& db, const char* sql, bool once = false) {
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

// One transaction; rolled back unless committed. A write transaction takes
// the write lock at its start (BEGIN IMMEDIATE): a read transaction that
// later writes would have to upgrade its lock, and in WAL mode an upgrade
// that meets another writer fails at once, without the busy wait.
class Txn {
 public:
  Txn(Db& db, bool write) : db_(db) { active_ = Exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN"); }
  ~Txn() {
    if (active_) {
      Stmt rollback(db_, "ROLLBACK");
      const int err = db_.err;  // keeps the failure that led here
      rollback.Step();
      db_.err = err;
    }
  }
  bool active() const { return active_; }
  bool Commit() {
    if (!active_ || !Exec(db_, "COMMIT")) return false;  // the destructor rolls back
    active_ = false;
    return true;
  }

 private:
  Db& db_;
  bool active_ = false;
};

// Runs body (returning true to commit) as one transaction on the locked
// connection. A transaction that failed because the database was busy is
// rolled back and run again from the start, until kBusyTimeout has passed:
// SQLite returns "busy" without waiting in a few cases (a lock held during
// recovery, a commit that met a reader), so one busy wait is not enough.
bool OpenAgainIfStale(Db& db, std::string* error = nullptr);

template <typename Body>
bool Transact(Db& db, bool write, Body&& body) {
  std::lock_guard<std::recursive_mutex> lock(db.mu);
  if (!OpenAgainIfStale(db)) return false;
  const auto start = Clock::now();
  for (int attempt = 0;; ++attempt) {
    db.err = SQLITE_OK;
    {
      Txn t(db, write);
      if (t.active() && body() && t.Commit()) return true;
    }
    if (!IsBusy(db.err) || Clock::now() - start > kBusyTimeout) return false;
    WaitABit(attempt);
  }
}

// Splits a key path at backslashes, skipping empty components.
template <typename Ch>
std::vector<std::basic_string_view<Ch>> SplitPath(std::basic_string_view<Ch> path) {
  std::vector<std::basic_string_view<Ch>> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(Ch('\\'), start);
    if (end == std::basic_string_view<Ch>::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::vector<RegName> PathParts(const RegName& path) {
  std::vector<RegName> parts;
  if (path.wide()) {
    for (auto p : SplitPath(path.u16())) parts.emplace_back(p);
  } else {
    for (auto p : SplitPath(path.u8())) parts.emplace_back(p);
  }
  return parts;
}

// The path's names, kept as they were given.
std::vector<RegistryKey::PathName> OwnedParts(const RegName& path) {
  std::vector<RegistryKey::PathName> parts;
  for (const RegName& part : PathParts(path)) {
    RegistryKey::PathName owned;
    owned.wide = part.wide();
    if (owned.wide)
      owned.u16 = std::u16string(part.u16());
    else
      owned.u8 = std::string(part.u8());
    parts.push_back(std::move(owned));
  }
  return parts;
}

constexpr int64_t kRootId = 0;
constexpr int64_t kNoKey = -1;

int64_t FindChild(Db& db, int64_t parent, const RegName& name) {
  Stmt s(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
  if (!s.ok()) return kNoKey;
  s.BindInt(1, parent);
  s.BindName(2, name);
  return s.Step() == SQLITE_ROW ? s.ColInt(0) : kNoKey;
}

// Walks the path from the root; kNoKey when a component is missing.
int64_t ResolvePath(Db& db, const RegName& path) {
  int64_t id = kRootId;
  for (const RegName& part : PathParts(path)) {
    id = FindChild(db, id, part);
    if (id == kNoKey) break;
  }
  return id;
}

bool KeyExists(Db& db, int64_t id) {
  if (id == kRootId) return true;
  Stmt s(db, "SELECT 1 FROM keys WHERE id = ?1");
  if (!s.ok()) return false;
  s.BindInt(1, id);
  return s.Step() == SQLITE_ROW;
}

bool Upsert(Db& db, int64_t key, const RegName& name, RegType type, const void* data,
            size_t size) {
  // An existing value keeps its row, and so its place in the enumeration.
  Stmt s(db,
         "INSERT INTO vals (key, name, type, data) VALUES (?1, ?2, ?3, ?4)"
         " ON CONFLICT (key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
  if (!s.ok()) return false;
  s.BindInt(1, key);
  s.BindName(2, name);
  s.BindInt(3, static_cast<int64_t>(type));
  s.BindBlob(4, data, size);
  return s.Run();
}

// Reads one value (inside a transaction): SQLITE_ROW when it is there,
// SQLITE_DONE when absent, else the error.
int SelectValue(Db& db, int64_t key, const RegName& name, RegValue& out) {
  Stmt s(db, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
  if (!s.ok()) return SQLITE_ERROR;
  s.BindInt(1, key);
  s.BindName(2, name);
  const int rc = s.Step();
  if (rc == SQLITE_ROW) {
    out.type = static_cast<RegType>(static_cast<uint32_t>(s.ColInt(0)));
    out.data = s.ColBlob(1);
  }
  return rc;
}

void PutDword(uint32_t value, uint8_t b[4]) {
  b[0] = static_cast<uint8_t>(value);
  b[1] = static_cast<uint8_t>(value >> 8);
  b[2] = static_cast<uint8_t>(value >> 16);
  b[3] = static_cast<uint8_t>(value >> 24);
}

bool InitSchema(Db& db) {
  // Row ids are never reused (AUTOINCREMENT): a handle to a deleted key must
  // not come to name a key created later, and value ids give creation order.
  return Transact(db, true, [&] {
    return Exec(db,
                "CREATE TABLE IF NOT EXISTS keys ("
                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                " parent INTEGER NOT NULL,"
                " name TEXT NOT NULL COLLATE NOCASE,"
                " UNIQUE (parent, name));"
                "CREATE TABLE IF NOT EXISTS vals ("
                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                " key INTEGER NOT NULL,"
                " name TEXT NOT NULL COLLATE NOCASE,"
                " type INTEGER NOT NULL,"
                " data BLOB NOT NULL,"
                " UNIQUE (key, name));",
                true);
  });
}

// Whether the database's tables are ours, column for column: a file of
// another program (or another shape) that happens to have tables of these
// names is not a registry, and every later statement would fail on it.
// kUnread when they could not be read (the reason in db.err).
enum class Schema { kOurs, kNotOurs, kUnread };
Schema SchemaOf(Db& db) {
  auto columns = [&db](const char* table, std::string& names) {
    Stmt s(db, (std::string("PRAGMA table_info(") + table + ")").c_str());
    int rc = SQLITE_ERROR;
    while (s.ok() && (rc = s.Step()) == SQLITE_ROW) names += s.ColText(1) + " ";
    return rc == SQLITE_DONE;
  };
  bool ours = false;
  const bool read = Transact(db, false, [&] {
    std::string tables, keys, vals;
    Stmt s(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    int rc = SQLITE_ERROR;
    while (s.ok() && (rc = s.Step()) == SQLITE_ROW) tables += s.ColText(0) + " ";
    if (rc != SQLITE_DONE) return false;
    // A new file has no tables yet; ours has exactly these two.
    if (tables.empty()) {
      ours = true;
      return true;
    }
    if (tables != "keys vals ") return true;
    if (!columns("keys", keys) || !columns("vals", vals)) return false;
    ours = keys == "id parent name " && vals == "id key name type data ";
    return true;
  });
  return !read ? Schema::kUnread : ours ? Schema::kOurs : Schema::kNotOurs;
}

// The companions SQLite keeps beside a database file: its logs, which may
// hold changes not yet written into the file, and the log's shared index,
// which SQLite builds again from the log.
constexpr const char* kLogs[] = {"-wal", "-journal"};
constexpr const char* kIndex = "-shm";

// What a thing that is not a regular file is, for a reason given.
std::string KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISLNK(st.st_mode)) return "a link";
  return "not a file";
}

// Why the regular file at `path` cannot be read ("" when it can), asked
// without opening it: this program may hold SQLite's locks on the file (the
// database or a companion of a connection open now), and closing any
// descriptor of a file drops every POSIX lock the process holds on it.
std::string WhyUnreadable(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
    return std::string("it cannot be read: ") + std::strerror(errno);
  return "";
}

}  // namespace

RegistryPlace ExamineRegistryPlace(const std::string& file) {
  RegistryPlace out;
  struct stat st;
  // SQLite is given a path without links (it would follow them itself,
  // and create the file where a link that leads nowhere points).
  std::string real;
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      out.damage = std::string("it cannot be looked at: ") + std::strerror(errno);
      return out;
    }
    out.mayCreate = true;
  } else if (S_ISLNK(st.st_mode)) {
    // A link to a registry file the player put elsewhere is used where it
    // leads; nothing is ever made there.
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(file.c_str(), &target[0], target.size());
    target.resize(n > 0 ? static_cast<size_t>(n) : 0);
    struct stat there;
    if (::stat(file.c_str(), &there) != 0) {
      out.damage = errno == ELOOP    ? "a link that loops"
                   : errno == ENOENT ? "a link to " + target + ", where nothing is"
                                     : "a link to " + target + ": " + std::strerror(errno);
      return out;
    }
    if (!S_ISREG(there.st_mode)) {
      out.damage = "a link to " + target + ", " + KindOf(there);
      return out;
    }
    char* resolved = ::realpath(file.c_str(), nullptr);
    if (resolved == nullptr) {
      out.damage = "a link to " + target + ": " + std::strerror(errno);
      return out;
    }
    real = resolved;
    std::free(resolved);
  } else if (!S_ISREG(st.st_mode)) {
    out.damage = KindOf(st) + " is in its place";
    return out;
  }
  if (real.empty()) {
    // The folder's place without links; the path as it is when the folder
    // cannot be resolved (SQLite then says why it cannot open it).
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    char* resolved = ::realpath(folder.c_str(), nullptr);
    real = resolved ? JoinPath(resolved, file.substr(slash == std::string::npos ? 0 : slash + 1)) : file;
    out.noLinks = resolved != nullptr;
    std::free(resolved);
  } else {
    out.noLinks = true;
  }
  if (!out.mayCreate) {
    out.damage = WhyUnreadable(real);
    if (!out.damage.empty()) return out;
  }
  // SQLite writes its companions beside the file it opens: each must be a
  // regular file it can read, or nothing.
  for (const char* companion : {kLogs[0], kLogs[1], kIndex}) {
    const std::string path = real + companion;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) {
      out.damage = std::string("its ") + companion + " is " + KindOf(st);
      return out;
    }
    const std::string why = WhyUnreadable(path);
    if (!why.empty()) {
      out.damage = std::string("its ") + companion + ": " + why;
      return out;
    }
  }
  out.open = real;
  return out;
}

namespace {

// The log and index that stand beside the database at `path` now; false
// for one that is missing.
bool CompanionsAt(const std::string& path, struct stat& log, struct stat& index) {
  return ::lstat((path + kLogs[0]).c_str(), &log) == 0 && ::lstat((path + kIndex).c_str(), &index) == 0;
}

bool CompanionsInPlace(const Db& db) {
  struct stat log, index;
  return !db.wal || (CompanionsAt(db.path, log, index) && SameFile(log, db.log) && SameFile(index, db.index));
}

// Whether the connection reads the registry at its path: its file is the
// one the path leads to, and its log and index are those beside it.
bool Current(const Db& db) {
  struct stat there;
  return db.known && ::stat(db.given.c_str(), &there) == 0 && SameFile(there, db.file) && CompanionsInPlace(db);
}

// Opens the database file at `path`, and tells which file the connection
// has: the one the path leads to, as SQLite finds its open file still at
// the path (it compares inodes) while the path leads to one file before and
// after it looks. A file put in the place meanwhile (or one SQLite has just
// made) is opened again; `file` is left unknown (false) when the place never
// held still, and such a connection is never used again. Every other
// connection of the process to that place that no longer reads what is
// there is closed first: it would hold on to a removed file, or share a
// stale index with this one.
int OpenWhereThePathLeads(const std::string& path, int flags, sqlite3** conn, struct stat& file, bool& known,
                          const Db* self) {
  known = false;
  int rc = SQLITE_OK;
  for (int tries = 0;; ++tries) {
    if (!registry::CloseConnectionsNotTo(path, self)) return SQLITE_BUSY;
    rc = sqlite3_open_v2(path.c_str(), conn, flags, nullptr);
    if (rc != SQLITE_OK) return rc;
    struct stat before, after;
    int moved = 1;
    if (::stat(path.c_str(), &before) == 0 &&
        sqlite3_file_control(*conn, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && !moved &&
        ::stat(path.c_str(), &after) == 0 && SameFile(before, after)) {
      known = true;
      file = before;
      return rc;
    }
    if (tries == 3) return rc;
    sqlite3_close_v2(*conn);
    *conn = nullptr;
  }
}

// Notes the log and index that the connection uses in WAL mode, as SQLite
// opens them at its first read, and lists the connection for the other
// copies of this code.
void NoteCompanions(Db& db) {
  db.wal = false;
  std::string mode;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db.conn, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(s, 0);
    if (text) mode = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(s);
  db.wal = mode == "wal" && CompanionsAt(db.path, db.log, db.index);
  if (db.known)
    db.listed.Open(db.path, db.file, db.wal, db.log, db.index);
  else
    db.listed.Closed();
}

}  // namespace

Registry::Db::~Db() {
  std::lock_guard<std::recursive_mutex> lock(mu);
  Close(!Current(*this));
}

void Registry::Db::Close(bool stale) {
  for (auto& p : prepared) sqlite3_finalize(p.second.first);
  prepared.clear();
  if (!conn) return;
  if (stale) sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(conn);
  conn = nullptr;
}

int Registry::Db::CloseForAnother(void* p) {
  Db* db = static_cast<Db*>(p);
  db->reopen = true;
  if (!db->mu.try_lock()) return 0;
  db->Close(true);
  db->mu.unlock();
  return 1;
}

namespace {

// Whether SQLite's check of a file, not "ok", says the file is damaged.
// The check goes on past a page it cannot read and says so with SQLite's
// code ("unable to get the page. error code=522", a short read): a check
// cut short so (a read error, no memory, a busy index) says nothing of the
// file, whatever else it found.
bool CheckFoundDamage(const std::string& verdict) {
  constexpr std::string_view kCode = "error code";
  for (size_t at = verdict.find(kCode); at != std::string::npos; at = verdict.find(kCode, at + 1)) {
    size_t digits = at + kCode.size();
    while (digits < verdict.size() && (verdict[digits] == '=' || verdict[digits] == ' ')) ++digits;
    const int code = std::atoi(verdict.c_str() + digits);
    if (code != SQLITE_OK && !IsDamage(code)) return false;
  }
  return true;
}

// What opening a database file came to.
struct Opened {
  bool ok = false;       // the connection is open and sound
  bool damaged = false;  // the file is not a sound database
  std::string why;       // SQLite's reason when not usable
};

// Whether the folders of two paths are one.
bool SameFolder(const std::string& a, const std::string& b) {
  struct stat x, y;
  return ::stat(FolderOfPath(a).c_str(), &x) == 0 && ::stat(FolderOfPath(b).c_str(), &y) == 0 && SameFile(x, y);
}

// Opens the database where `place` says, into `db` (closed); what stands
// there and cannot be used is damage, found before SQLite opens anything.
// `inTurn`: the program holds the lock of the registry's folder. Only what
// SQLite finds damaged is damage; a file that cannot be read now (a read
// error, no memory, another program's lock held too long) is not, and
// leaves `db` closed.
Opened TryOpen(const RegistryPlace& place, Db& db, bool inTurn) {
  Opened out;
  if (!place.damage.empty()) {
    out.damaged = true;
    out.why = place.damage;
    return out;
  }
  db.path = place.open;
  db.flags = SQLITE_OPEN_READWRITE | (place.mayCreate ? SQLITE_OPEN_CREATE : 0) |
             (place.noLinks ? SQLITE_OPEN_NOFOLLOW : 0) | SQLITE_OPEN_NOMUTEX;
  struct Opening {
    Db& db;
    bool keep = false;
    explicit Opening(Db& d) : db(d) { db.opening = true; }
    ~Opening() {
      db.opening = false;
      if (!keep) db.Close(true);
    }
  } opening(db);
  const int rc = OpenWhereThePathLeads(db.path, db.flags, &db.conn, db.file, db.known, &db);
  if (rc != SQLITE_OK) {
    out.why = db.conn ? sqlite3_errmsg(db.conn) : sqlite3_errstr(rc);
    // A folder (or anything else that is not a file) in the database's
    // place is damage too; a file that cannot be opened is not.
    struct stat st;
    if (::stat(db.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      out.damaged = true;
      out.why += S_ISDIR(st.st_mode) ? " (a folder is in its place)" : " (not a file)";
    }
    return out;
  }
  sqlite3_busy_handler(db.conn, OnBusy, &db);
  // Until the file is known to be sound, closing must not fold the log into
  // it (nor delete the log): a damaged file is kept as it was found.
  sqlite3_db_config(db.conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // An index left by programs that hold it, of a log removed or replaced
  // under them, names frames the log at its place does not have: put
  // right before anything is read through it.
  if (registry::LookAtIndex(db.conn, db.path).verdict == registry::IndexLook::Verdict::kStale &&
      !registry::PutRightStaleIndex(db.conn, db.path, inTurn && SameFolder(db.given, db.path), out.why))
    return out;
  // SQLite's check of the whole file (the registry is small), before
  // anything is written: a file cut short or overwritten in the middle
  // shows here, not when it is opened.
  std::string verdict;
  if (!Transact(db, false, [&] {
        Stmt s(db, "PRAGMA quick_check(100)");
        if (!s.ok() || s.Step() != SQLITE_ROW) return false;
        verdict = s.ColText(0);
        for (int rc = s.Step(); rc == SQLITE_ROW; rc = s.Step()) verdict += "\n" + s.ColText(0);
        return true;
      })) {
    // A check that could not run for another reason (busy for too long,
    // out of memory, a read error) says nothing about the file.
    out.damaged = IsDamage(db.err);
    out.why = db.errText;
    return out;
  }
  if (verdict != "ok") {
    out.damaged = CheckFoundDamage(verdict);
    out.why = verdict.substr(0, verdict.find('\n'));
    return out;
  }
  // Checked before anything is written: another program's file is kept
  // as it was found.
  switch (SchemaOf(db)) {
    case Schema::kOurs:
      break;
    case Schema::kNotOurs:
      out.damaged = true;
      out.why = "its tables are not a registry's";
      return out;
    case Schema::kUnread:
      out.damaged = IsDamage(db.err);
      out.why = db.errText;
      return out;
  }
  sqlite3_db_config(db.conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  // WAL lets readers go on while one program writes; where the file system
  // cannot do WAL the rollback journal stays, which is just as safe.
  Exec(db, "PRAGMA journal_mode=WAL", true);
  Exec(db, "PRAGMA synchronous=FULL", true);
  if (!InitSchema(db)) {
    out.damaged = IsDamage(db.err);
    out.why = db.errText;
    return out;
  }
  NoteCompanions(db);
  opening.keep = true;
  out.ok = true;
  return out;
}

bool PathTaken(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether the path is a file that holds nothing.
bool EmptyFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// Moves a damaged database aside, to "<file>.corrupt-<local time>"
// (numbered when that is taken), with a log beside it that holds something
// under the same name and its ending. The index and empty logs are removed:
// they keep nothing. Nothing of the companions may stay beside the file:
// SQLite would replay an old log into the fresh one. The new name of the
// file, or "" with `error` set; `keptLogs` gets the logs moved with it.
std::string SetAside(const std::string& file, std::vector<std::string>& keptLogs, std::string& error) {
  time_t now = std::time(nullptr);
  struct tm tm;
  char stamp[32] = "0";
  if (localtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string base = file + kCorruptInfix + stamp;
  std::string aside = base;
  auto taken = [](const std::string& name) {
    if (PathTaken(name) || PathTaken(name + kIndex)) return true;
    for (const char* c : kLogs)
      if (PathTaken(name + c)) return true;
    return false;
  };
  // A link is moved, not what it leads to; companions left without their
  // file are moved all the same. Never over anything: a name taken
  // meanwhile (where the folder lock cannot be had) is passed by.
  for (int n = 2;; ++n) {
    if (!taken(aside)) {
      if (!PathTaken(file) || MoveWithoutReplacing(file, aside)) break;
      if (errno != EEXIST) {
        error = std::string("cannot be moved aside: ") + std::strerror(errno);
        return "";
      }
    }
    if (n > 1000) {
      error = "cannot be moved aside: every name for it is taken";
      return "";
    }
    aside = base + "-" + std::to_string(n);
  }
  auto fail = [&error](const std::string& path) {
    error = path + ": cannot be moved aside: " + std::strerror(errno);
    return std::string();
  };
  const std::string index = file + kIndex;
  if (PathTaken(index) && ::unlink(index.c_str()) != 0 && ::rename(index.c_str(), (aside + kIndex).c_str()) != 0)
    return fail(index);
  for (const char* c : kLogs) {
    const std::string from = file + c;
    if (!PathTaken(from)) continue;
    if (EmptyFile(from) && ::unlink(from.c_str()) == 0) continue;
    if (::rename(from.c_str(), (aside + c).c_str()) == 0)
      keptLogs.push_back(aside + c);
    else if (::unlink(from.c_str()) != 0)
      return fail(from);
  }
  return aside;
}

// Opens the registry at `db.given` into `db` (closed); a damaged one is
// kept aside (and said so on stderr and in the window) and a fresh one
// started in its place. False with `error` when none can be opened.
bool OpenOrReplace(Db& db, std::string& error) {
  const std::string& file = db.given;
  Opened first = TryOpen(ExamineRegistryPlace(file), db, false);
  if (first.ok) return true;
  // Damaged, or not there to be opened any more: another program that
  // found it damaged may be moving it aside right now (the file looked at
  // was gone when SQLite came to open it). Under the lock that such a
  // program holds until its fresh file is made, the place is looked at
  // again. Programs that find the database damaged at once replace it one
  // after the other.
  std::optional<FolderLock> lock(std::in_place, FolderOfPath(file), kWaitAsLongAsItTakes);
  Opened again = TryOpen(ExamineRegistryPlace(file), db, true);
  if (again.ok) return true;
  if (!again.damaged) {
    error = file + ": cannot be opened: " + again.why;
    return false;
  }
  std::string why = again.why;
  std::replace(why.begin(), why.end(), '\n', ' ');  // one line on stderr
  std::vector<std::string> logs;
  std::string aside = SetAside(file, logs, error);
  if (aside.empty()) {
    error = file + " is damaged (" + why + ") and " + error;
    return false;
  }
  std::string withLogs;
  for (const std::string& log : logs) withLogs += " and " + log;
  std::fprintf(stderr,
               "registry: %s is damaged (%s); kept as %s%s, starting a fresh registry"
               " (the options it kept are back to their defaults)\n",
               file.c_str(), why.c_str(), aside.c_str(), withLogs.c_str());
  std::fflush(stderr);
  // The window says it too (stderr has the whole line already), and what
  // the fresh database costs: every option kept only there, by name (what
  // is saved with a game stays). Seven short lines, so that the games'
  // message boxes show them whole.
  const std::string notice = "The settings database was damaged;\nit is kept as\n" + FileNameOfPath(aside) +
                             ".\nSaved games are kept. Reset to\ndefaults: screen saver time, mode,\n"
                             "exceptions, island copy, clock skin;\nphone edition option; volumes.";
  const Opened fresh = TryOpen(ExamineRegistryPlace(file), db, true);
  if (!fresh.ok) error = file + ": cannot be created: " + fresh.why;
  // Told once the folder is let go: keeping the notice for a later window
  // may move an odd thing at the kept notices' place in this folder aside,
  // which takes its turn under the same lock.
  lock.reset();
  PostNotice(notice);
  return fresh.ok;
}

// Makes the connection read the registry at its path before it is used: a
// connection closed by another, or whose file, log or index is no longer
// the one at the path (removed, kept aside, replaced, put back from a
// copy), is closed without folding its log in and opened again on what the
// path leads to now, as a program starting now would open it; keys then
// find their rows in that file again. False with `error` when it cannot be
// opened: the operation fails rather than read where no program writes.
bool OpenAgainIfStale(Db& db, std::string* error) {
  if (db.opening) return db.conn != nullptr;
  if (db.conn && !db.reopen && Current(db)) return true;
  db.Close(true);
  db.listed.Closed();
  db.reopen = false;
  db.wal = false;
  std::string why;
  if (!OpenOrReplace(db, why)) {
    if (error) *error = why;
    return false;
  }
  // Even the same file may hold other rows now: a log gone with it took
  // the rows written since the file last took the log in.
  ++db.generation;
  return true;
}

std::mutex g_cacheMu;
std::map<std::string, std::weak_ptr<Registry>>& Cache() {
  static auto* cache = new std::map<std::string, std::weak_ptr<Registry>>();
  return *cache;
}

// The suite home's database stays open between keys (programs open and
// close keys all the time); replaced when the home changes or the file was
// replaced (every Home() goes through OpenFile's look at the path).
std::shared_ptr<Registry>& LastHome() {
  static std::shared_ptr<Registry> last;  // closed at exit
  return last;
}

// Whether this process may create and replace files in the folder.
bool FolderWritable(const std::string& dir, std::string& why) {
  if (!IsDirectory(dir)) {
    why = PathTaken(dir) ? "it is not a folder" : "it does not exist and cannot be created";
    return false;
  }
  if (!MayWriteIn(dir)) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

uint32_t RegValue::AsDword() const {
  uint8_t b[4] = {0, 0, 0, 0};
  if (!data.empty()) std::memcpy(b, data.data(), data.size() < 4 ? data.size() : 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

std::u16string RegValue::AsString() const {
  std::u16string out;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------- Registry

Registry::Registry(std::string file, std::unique_ptr<Db> db)
    : file_(std::move(file)), db_(std::move(db)) {}

Registry::~Registry() = default;

std::shared_ptr<Registry> Registry::OpenFile(const std::string& dbFile, std::string* error) {
  std::lock_guard<std::mutex> lock(g_cacheMu);
  auto& cache = Cache();
  auto it = cache.find(dbFile);
  if (it != cache.end()) {
    // One object a path, which follows what the path leads to: a registry
    // that another program kept aside (or removed) and replaced is opened
    // anew, never read or written where it was put.
    if (auto live = it->second.lock()) {
      std::string why;
      std::lock_guard<std::recursive_mutex> using_(live->db_->mu);
      if (OpenAgainIfStale(*live->db_, &why)) return live;
      if (error) *error = why;
      return nullptr;
    }
  }
  auto db = std::make_unique<Db>(dbFile);
  std::string why;
  {
    std::lock_guard<std::recursive_mutex> opening(db->mu);
    if (!OpenOrReplace(*db, why)) {
      if (error) *error = why;
      return nullptr;
    }
  }
  std::shared_ptr<Registry> reg(new Registry(dbFile, std::move(db)));
  cache[dbFile] = reg;
  return reg;
}

std::shared_ptr<Registry> Registry::Home(std::string* error) {
  const std::string home = SuiteHome();
  std::string why;
  std::shared_ptr<Registry> reg;
  if (!FolderWritable(home, why)) {
    if (error) *error = "the suite home " + home + " cannot be written: " + why;
  } else {
    reg = OpenFile(JoinPath(home, kRegistryFileName), error);
  }
  std::lock_guard<std::mutex> lock(g_cacheMu);
  LastHome() = reg;
  return reg;
}

std::unique_ptr<RegistryKey> Registry::OpenKey(RegName path) {
  int64_t id = kNoKey;
  uint64_t generation = 0;
  if (!Transact(*db_, false, [&] {
        id = ResolvePath(*db_, path);
        generation = db_->generation;
        return id != kNoKey;
      }))
    return nullptr;
  return std::unique_ptr<RegistryKey>(new RegistryKey(shared_from_this(), id, OwnedParts(path), generation));
}

std::unique_ptr<RegistryKey> Registry::CreateKey(RegName path, bool* createdNew) {
  if (createdNew) *createdNew = false;
  int64_t id = kRootId;
  uint64_t generation = 0;
  bool made = false;
  bool ok = Transact(*db_, true, [&] {
    id = kRootId;
    made = false;
    for (const RegName& part : PathParts(path)) {
      int64_t child = FindChild(*db_, id, part);
      made = child == kNoKey;
      if (made) {
        Stmt s(*db_, "INSERT INTO keys (parent, name) VALUES (?1, ?2)");
        if (!s.ok()) return false;
        s.BindInt(1, id);
        s.BindName(2, part);
        if (!s.Run()) return false;
        child = sqlite3_last_insert_rowid(db_->conn);
      }
      id = child;
    }
    generation = db_->generation;
    return true;
  });
  if (!ok) return nullptr;
  if (createdNew) *createdNew = made;
  return std::unique_ptr<RegistryKey>(new RegistryKey(shared_from_this(), id, OwnedParts(path), generation));
}

namespace {

// Deletes the key of the id with every key and value below it; inside a
// write transaction.
bool DeleteTree(Db& db, int64_t id) {
  static const char* const kSql[] = {
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
      " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id)"
      " DELETE FROM vals WHERE key IN sub",
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
      " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id)"
      " DELETE FROM keys WHERE id IN sub",
  };
  for (const char* sql : kSql) {
    Stmt s(db, sql);
    if (!s.ok()) return false;
    s.BindInt(1, id);
    if (!s.Run()) return false;
  }
  return true;
}

}  // namespace

bool Registry::DeleteKey(RegName path) {
  return Transact(*db_, true, [&] {
    int64_t id = ResolvePath(*db_, path);
    if (id == kNoKey || id == kRootId) return false;
    return DeleteTree(*db_, id);
  });
}

// ------------------------------------------------------------- RegistryKey

RegistryKey::RegistryKey(std::shared_ptr<Registry> registry, int64_t id, std::vector<PathName> path,
                         uint64_t generation)
    : registry_(std::move(registry)), path_(std::move(path)), id_(id), generation_(generation) {}

std::function<int64_t()> RegistryKey::ThisKey() const {
  return [this] { return IdIn(*registry_->db_); };
}

int64_t RegistryKey::IdIn(Registry::Db& db) const {
  if (generation_ == db.generation) return id_;
  // The registry opened another file: the key's row there, by its path (a
  // key that is not there is one deleted). Looked up again next time when
  // the file could not be read.
  const int err = db.err;
  int64_t id = kRootId;
  for (const PathName& part : path_) {
    id = FindChild(db, id, part.wide ? RegName(part.u16) : RegName(part.u8));
    if (id == kNoKey) break;
  }
  if (db.err != err) return kNoKey;
  id_ = id;
  generation_ = db.generation;
  return id_;
}

RegistryKey::~RegistryKey() = default;

bool RegistryKey::Query(RegName name, RegValue& out) const {
  Db& db = *registry_->db_;
  return Transact(db, false, [&] { return SelectValue(db, IdIn(db), name, out) == SQLITE_ROW; });
}

bool RegistryKey::ReadDword(RegName name, uint32_t& out) const {
  RegValue v;
  if (!Query(name, v) || v.data.size() > 4) return false;
  out = v.AsDword();
  return true;
}

bool RegistryKey::ReadString(RegName name, std::u16string& out) const {
  RegValue v;
  if (!Query(name, v)) return false;
  out = v.AsString();
  return true;
}

bool RegistryKey::SetValue(RegName name, RegType type, const void* data, size_t size) {
  Db& db = *registry_->db_;
  return Transact(db, true, [&] {
    return KeyExists(db, IdIn(db)) && Upsert(db, IdIn(db), name, type, data, size);
  });
}

bool RegistryKey::SetDword(RegName name, uint32_t value) {
  uint8_t b[4];
  PutDword(value, b);
  return SetValue(name, RegType::kDword, b, sizeof b);
}

namespace {

// A string value's bytes: UTF-16LE and a terminating zero character.
std::vector<uint8_t> StringBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

}  // namespace

bool RegistryKey::SetString(RegName name, std::u16string_view text) {
  const std::vector<uint8_t> bytes = StringBytes(text);
  return SetValue(name, RegType::kString, bytes.data(), bytes.size());
}

bool RegistryKey::ReplaceWithStrings(const std::vector<std::pair<std::u16string, std::u16string>>& values) {
  Db& db = *registry_->db_;
  return Transact(db, true, [&] {
    if (!KeyExists(db, IdIn(db))) return false;
    Stmt del(db, "DELETE FROM vals WHERE key = ?1");
    if (!del.ok()) return false;
    del.BindInt(1, IdIn(db));
    if (!del.Run()) return false;
    for (const auto& v : values) {
      const std::vector<uint8_t> bytes = StringBytes(v.second);
      if (!Upsert(db, IdIn(db), RegName(v.first), RegType::kString, bytes.data(), bytes.size())) return false;
    }
    return true;
  });
}

bool RegistryKey::SetBinary(RegName name, const std::vector<uint8_t>& data) {
  return SetValue(name, RegType::kBinary, data.data(), data.size());
}

bool RegistryKey::DeleteValue(RegName name) {
  Db& db = *registry_->db_;
  return Transact(db, true, [&] {
    Stmt s(db, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
    if (!s.ok()) return false;
    s.BindInt(1, IdIn(db));
    s.BindName(2, name);
    return s.Run() && sqlite3_changes(db.conn) != 0;
  });
}

namespace {

// The name of the index-th row (in creation order) that `sql` selects for
// the key: its values, or its sub-keys.
template <typename KeyId>
bool NameAt(Db& db, const char* sql, const KeyId& key, int index, std::u16string& name) {
  if (index < 0) return false;
  return Transact(db, false, [&] {
    Stmt s(db, sql);
    if (!s.ok()) return false;
    s.BindInt(1, key());
    s.BindInt(2, index);
    if (s.Step() != SQLITE_ROW) return false;
    name = s.ColText16(0);
    return true;
  });
}

}  // namespace

bool RegistryKey::ValueNameAt(int index, std::u16string& name) const {
  return NameAt(*registry_->db_, "SELECT name FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2", ThisKey(), index,
                name);
}

bool RegistryKey::SubkeyNameAt(int index, std::u16string& name) const {
  return NameAt(*registry_->db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2", ThisKey(),
                index, name);
}

std::unique_ptr<RegistryKey> RegistryKey::OpenSubkey(RegName name) const {
  Db& db = *registry_->db_;
  int64_t id = kNoKey;
  uint64_t generation = 0;
  if (!Transact(db, false, [&] {
        if (!KeyExists(db, IdIn(db))) return false;
        id = FindChild(db, IdIn(db), name);
        generation = db.generation;
        return id != kNoKey;
      }))
    return nullptr;
  std::vector<PathName> path = path_;
  std::vector<PathName> last = OwnedParts(name);
  path.insert(path.end(), last.begin(), last.end());
  return std::unique_ptr<RegistryKey>(new RegistryKey(registry_, id, std::move(path), generation));
}

bool RegistryKey::DeleteSubkey(RegName name) {
  Db& db = *registry_->db_;
  return Transact(db, true, [&] {
    const int64_t id = FindChild(db, IdIn(db), name);
    return id != kNoKey && DeleteTree(db, id);
  });
}

namespace {

template <typename KeyId>
std::vector<std::u16string> Names(Db& db, const char* sql, const KeyId& key) {
  std::vector<std::u16string> names;
  bool ok = Transact(db, false, [&] {
    names.clear();
    Stmt s(db, sql);
    if (!s.ok()) return false;
    s.BindInt(1, key());
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) names.push_back(s.ColText16(0));
    return rc == SQLITE_DONE;
  });
  if (!ok) names.clear();
  return names;
}

}  // namespace

std::vector<std::u16string> RegistryKey::ValueNames() const {
  return Names(*registry_->db_, "SELECT name FROM vals WHERE key = ?1 ORDER BY id", ThisKey());
}

bool RegistryKey::Values(std::vector<std::pair<std::u16string, RegValue>>& out) const {
  Db& db = *registry_->db_;
  const bool ok = Transact(db, false, [&] {
    out.clear();
    Stmt s(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
    if (!s.ok()) return false;
    s.BindInt(1, IdIn(db));
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
      RegValue v;
      v.type = static_cast<RegType>(static_cast<uint32_t>(s.ColInt(1)));
      v.data = s.ColBlob(2);
      out.emplace_back(s.ColText16(0), std::move(v));
    }
    return rc == SQLITE_DONE;
  });
  if (!ok) out.clear();
  return ok;
}

std::vector<std::pair<std::u16string, RegValue>> RegistryKey::Values() const {
  std::vector<std::pair<std::u16string, RegValue>> values;
  Values(values);
  return values;
}

std::vector<std::u16string> RegistryKey::SubkeyNames() const {
  return Names(*registry_->db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id", ThisKey());
}

bool RegistryKey::AddDword(RegName name, int32_t delta, uint32_t valueWhenAbsent,
                           uint32_t* result) {
  Db& db = *registry_->db_;
  uint32_t value = valueWhenAbsent;
  // A write transaction holds the write lock from its start, so no other
  // writer can slip in between reading the old number and storing the new.
  bool ok = Transact(db, true, [&] {
    if (!KeyExists(db, IdIn(db))) return false;
    RegValue old;
    const int rc = SelectValue(db, IdIn(db), name, old);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    value = rc == SQLITE_ROW && old.data.size() <= 4 ? old.AsDword() : valueWhenAbsent;
    value += static_cast<uint32_t>(delta);
    uint8_t b[4];
    PutDword(value, b);
    return Upsert(db, IdIn(db), name, RegType::kDword, b, sizeof b);
  });
  if (ok && result) *result = value;
  return ok;
}

// --------------------------------------------------------------- shortcuts

std::unique_ptr<RegistryKey> OpenRegistryKey(RegName path) {
  auto reg = Registry::Home();
  return reg ? reg->OpenKey(path) : nullptr;
}

std::unique_ptr<RegistryKey> CreateRegistryKey(RegName path, bool* createdNew) {
  if (createdNew) *createdNew = false;
  auto reg = Registry::Home();
  return reg ? reg->CreateKey(path, createdNew) : nullptr;
}

bool DeleteRegistryKey(RegName path) {
  auto reg = Registry::Home();
  return reg ? reg->DeleteKey(path) : false;
}

}  // namespace plat
