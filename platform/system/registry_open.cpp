// Which file a registry is, whether it is sound, and opening it: the look
// at its place, SQLite's check, keeping a damaged one aside, and following
// the file at the path while a program runs (registry_db.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "platform/system/files.h"
#include "platform/system/locks.h"
#include "platform/system/notices.h"
#include "platform/system/registry_db.h"
#include "platform/system/shut_out.h"

namespace plat {

using registry::Db;
using registry::Exec;
using registry::IsDamage;
using registry::kIndex;
using registry::kLogs;
using registry::Stmt;
using registry::Transact;

namespace {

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

// The sync level of every commit (KeepOptionsInTheFile).
constexpr char kKeptThroughAPowerCut[] = "PRAGMA synchronous=EXTRA";

// The tables of a file SQLite has just made, which holds nothing yet:
// written without waiting for the disk. The first commit after them syncs
// the file, and them with it, before it returns; a power cut before that
// costs nothing but the new file (the next program finds it empty, or
// damaged and keeps it aside, and makes it anew). So a first start's
// writes are all the commits it waits for.
bool InitSchemaOfANewFile(Db& db) {
  sqlite3_exec(db.conn, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  const bool made = InitSchema(db);
  sqlite3_exec(db.conn, kKeptThroughAPowerCut, nullptr, nullptr, nullptr);
  return made;
}

// Whether the database's tables are ours, column for column: a file of
// another program (or another shape) that happens to have tables of these
// names is not a registry, and every later statement would fail on it.
// kNone for a new file, without tables yet; kUnread when they could not be
// read (the reason in db.err).
enum class Schema { kNone, kOurs, kNotOurs, kUnread };
Schema SchemaOf(Db& db) {
  auto columns = [&db](const char* table, std::string& names) {
    Stmt s(db, (std::string("PRAGMA table_info(") + table + ")").c_str());
    int rc = SQLITE_ERROR;
    while (s.ok() && (rc = s.Step()) == SQLITE_ROW) names += s.ColText(1) + " ";
    return rc == SQLITE_DONE;
  };
  bool ours = false, none = false;
  const bool read = Transact(db, false, [&] {
    std::string tables, keys, vals;
    Stmt s(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    int rc = SQLITE_ERROR;
    while (s.ok() && (rc = s.Step()) == SQLITE_ROW) tables += s.ColText(0) + " ";
    if (rc != SQLITE_DONE) return false;
    // A new file has no tables yet; ours has exactly these two.
    if (tables.empty()) {
      none = true;
      return true;
    }
    if (tables != "keys vals ") return true;
    if (!columns("keys", keys) || !columns("vals", vals)) return false;
    ours = keys == "id parent name " && vals == "id key name type data ";
    return true;
  });
  return !read ? Schema::kUnread : none ? Schema::kNone : ours ? Schema::kOurs : Schema::kNotOurs;
}

}  // namespace

Registry::Db::~Db() {
  std::lock_guard<std::recursive_timed_mutex> lock(mu);
  Close(!registry::Current(*this));
}

int Registry::Db::CloseForAnother(void* p) {
  Db* db = static_cast<Db*>(p);
  if (!db->mu.try_lock()) return 0;
  if (db->batch.open) {  // its own thread's batch is under way on it
    db->mu.unlock();
    return 0;
  }
  db->Close(true);
  db->mu.unlock();
  return 1;
}

void Registry::Db::Close(bool stale) {
  for (auto& p : prepared) sqlite3_finalize(p.second.first);
  prepared.clear();
  if (!conn) return;
  if (stale) sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(conn);
  conn = nullptr;
}

namespace registry {

bool Current(const Db& db) {
  struct stat there;
  return db.known && ::stat(db.given.c_str(), &there) == 0 && SameFile(there, db.file);
}

}  // namespace registry

namespace {

// Opens the database file at `path`, and tells which file the connection
// has: the one the path leads to, as SQLite finds its open file still at
// the path (it compares inodes) while the path leads to one file before and
// after it looks. A file put in the place meanwhile (or one SQLite has just
// made) is opened again; `file` is left unknown (false) when the place never
// held still, and such a connection is never used again.
int OpenWhereThePathLeads(const std::string& path, int flags, sqlite3** conn, struct stat& file, bool& known) {
  known = false;
  int rc = SQLITE_OK;
  for (int tries = 0;; ++tries) {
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

// Whether SQLite's check of a file, not "ok", says the file is damaged.
// The check goes on past a page it cannot read and says so with SQLite's
// code ("unable to get the page. error code=522", a short read): a check
// cut short so (a read error, no memory, a busy file) says nothing of the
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

// The first line of the check's answer that says something of the file
// (not the heading that names the database).
std::string FirstFinding(const std::string& verdict) {
  size_t at = 0;
  while (verdict.compare(at, 3, "***") == 0 && verdict.find('\n', at) != std::string::npos)
    at = verdict.find('\n', at) + 1;
  return verdict.substr(at, verdict.find('\n', at) - at);
}

// What opening a database file came to.
struct Opened {
  bool ok = false;       // the connection is open and sound
  bool damaged = false;  // the file is not a sound database
  bool fresh = false;    // a sound database without the registry's tables yet
  std::string why;       // SQLite's reason when not usable
};

// Opens the connection where `place` says; what stands there and cannot be
// used is damage, found before SQLite opens anything, and so is a folder
// in the file's place when SQLite comes to it. A file that cannot be
// opened is not.
Opened Connect(const RegistryPlace& place, Db& db) {
  Opened out;
  if (!place.damage.empty() || !place.refused.empty()) {
    out.damaged = !place.damage.empty();
    out.why = out.damaged ? place.damage : place.refused;
    return out;
  }
  db.path = place.open;
  db.flags = SQLITE_OPEN_READWRITE | (place.mayCreate ? SQLITE_OPEN_CREATE : 0) |
             (place.noLinks ? SQLITE_OPEN_NOFOLLOW : 0) | SQLITE_OPEN_NOMUTEX;
  const int rc = OpenWhereThePathLeads(db.path, db.flags, &db.conn, db.file, db.known);
  if (rc != SQLITE_OK) {
    out.why = db.conn ? sqlite3_errmsg(db.conn) : sqlite3_errstr(rc);
    struct stat st;
    if (::stat(db.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      out.damaged = true;
      out.why += S_ISDIR(st.st_mode) ? " (a folder is in its place)" : " (not a file)";
    }
    return out;
  }
  sqlite3_busy_handler(db.conn, registry::OnBusy, &db);
  // Until the file is known to be sound, closing must not fold a log into
  // it (nor delete the log): a damaged file is kept as it was found.
  sqlite3_db_config(db.conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  out.ok = true;
  return out;
}

// SQLite's check of the whole file (the registry is small) and of its
// tables, before anything is written: a file cut short or overwritten in
// the middle shows here, not when it is opened, and another program's file
// is kept as it was found. Only what SQLite finds damaged is damage; a
// check that could not run (busy for too long, out of memory, a read
// error) says nothing about the file.
Opened CheckSound(Db& db) {
  Opened out;
  // The check's answer, one line a finding; it may name a page it could
  // not read and then end in that error.
  std::string verdict;
  const bool checked = Transact(db, false, [&] {
    verdict.clear();
    Stmt s(db, "PRAGMA quick_check(100)");
    for (int rc = s.Step(); rc == SQLITE_ROW; rc = s.Step()) verdict += (verdict.empty() ? "" : "\n") + s.ColText(0);
    return !verdict.empty();
  });
  if (!verdict.empty() && verdict != "ok") {
    out.damaged = CheckFoundDamage(verdict);
    out.why = FirstFinding(verdict);
    return out;
  }
  if (!checked) {
    out.damaged = IsDamage(db.err);
    out.why = registry::IsBusy(db.err) ? registry::SayBusy() : db.errText;
    return out;
  }
  switch (SchemaOf(db)) {
    case Schema::kNone:
      out.ok = true;
      out.fresh = true;
      break;
    case Schema::kOurs:
      out.ok = true;
      break;
    case Schema::kNotOurs:
      out.damaged = true;
      out.why = "its tables are not a registry's";
      break;
    case Schema::kUnread:
      out.damaged = IsDamage(db.err);
      out.why = registry::IsBusy(db.err) ? registry::SayBusy() : db.errText;
      break;
  }
  return out;
}

// Whether the connection reads the file in the write-ahead log's mode.
bool InLogMode(Db& db) {
  Stmt s(db, "PRAGMA journal_mode");
  return s.Step() == SQLITE_ROW && s.ColText(0) == "wal";
}

// Keeps every option in the file itself, through a power cut: SQLite's
// rollback journal, synced at each commit, and at the sync level that also
// syncs the folder once the journal is removed ("EXTRA"): a removal the
// disk has not kept would bring the journal back after a power cut, and
// the next program would roll the commit back. A file an earlier build left in the write-ahead log's
// mode is converted, its log folded in, where SQLite allows it: only a
// program that has the file alone may, and none waits for it (another
// program holding the file makes it fail at once). Until then the log's own
// rules hold. Whether the file is still in the log's mode.
bool KeepOptionsInTheFile(Db& db) {
  sqlite3_exec(db.conn, kKeptThroughAPowerCut, nullptr, nullptr, nullptr);
  sqlite3_busy_handler(db.conn, nullptr, nullptr);
  sqlite3_exec(db.conn, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  sqlite3_busy_handler(db.conn, registry::OnBusy, &db);
  db.err = SQLITE_OK;
  return InLogMode(db);
}

// Opens the database where `place` says, into `db` (closed): connects,
// checks that the file is a sound registry, and sets it up for use. Only
// what SQLite finds damaged is damage; a file that cannot be read now (a
// read error, no memory, another program's lock held too long) is not, and
// leaves `db` closed.
Opened TryOpen(const RegistryPlace& place, Db& db) {
  struct Opening {
    Db& db;
    bool keep = false;
    explicit Opening(Db& d) : db(d) { db.opening = true; }
    ~Opening() {
      db.opening = false;
      if (!keep) db.Close(true);
    }
  } opening(db);
  Opened out = Connect(place, db);
  if (!out.ok) return out;
  out = CheckSound(db);
  if (!out.ok) return out;
  sqlite3_db_config(db.conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  db.wal = KeepOptionsInTheFile(db);
  db.modeSeen = registry::Clock::now();
  if (out.fresh && !InitSchemaOfANewFile(db)) {
    out.ok = false;
    out.damaged = IsDamage(db.err);
    out.why = db.errText;
    return out;
  }
  opening.keep = true;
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
// (numbered when that is taken), with a journal or log beside it that
// holds something under the same name and its ending. The index and empty
// logs are removed: they keep nothing. Nothing of the companions may stay
// beside the file: SQLite would replay an old journal or log into the
// fresh one. The new name of the file, or "" with `error` set; `keptLogs`
// gets the logs moved with it.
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

// Opens the registry at `db.given` into `db` (closed), keeping a damaged
// one aside.
bool OpenOrReplaceFile(Db& db, std::string& error) {
  const std::string& file = db.given;
  Opened first = TryOpen(ExamineRegistryPlace(file), db);
  if (first.ok) return true;
  // Damaged, or not there to be opened any more: another program that
  // found it damaged may be moving it aside right now (the file looked at
  // was gone when SQLite came to open it). Under the lock that such a
  // program holds until its fresh file is made, the place is looked at
  // again. Programs that find the database damaged at once replace it one
  // after the other. The lock is waited for as long as the operation may
  // wait.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(db.deadline - registry::Clock::now());
  const auto waitFrom = registry::Clock::now();
  std::optional<FolderLock> lock(std::in_place, FolderOfPath(file),
                                 static_cast<uint32_t>(std::max<int64_t>(left.count(), 0)));
  registry::Waited(registry::Clock::now() - waitFrom);
  if (lock->busy()) {
    error = file + ": cannot be opened: another program held its folder (replacing a damaged registry) past the wait";
    return false;
  }
  Opened again = TryOpen(ExamineRegistryPlace(file), db);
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
  const Opened fresh = TryOpen(ExamineRegistryPlace(file), db);
  if (!fresh.ok) error = file + ": cannot be created: " + fresh.why;
  // Told once the folder is let go: keeping the notice for a later window
  // may move an odd thing at the kept notices' place in this folder aside,
  // which takes its turn under the same lock.
  lock.reset();
  PostNotice(notice);
  return fresh.ok;
}

}  // namespace

namespace registry {

bool OpenOrReplace(Db& db, std::string& error) {
  if (!OpenOrReplaceFile(db, error)) return false;
  // Another copy of this code in the process may hold the file that was at
  // the path; it lets it go now, or looks at its file itself at its next use.
  if (db.known) db.listed.Open(db.path, db.file);
  CloseConnectionsNotTo(db.path, &db);
  return true;
}

bool OpenAgainIfStale(Db& db, bool write, std::string* error) {
  if (db.opening || db.batch.open) return db.conn != nullptr;
  const bool refusesWrites = write && db.conn && sqlite3_db_readonly(db.conn, "main") == 1;
  if (db.conn && !refusesWrites && Current(db)) return true;
  db.Close(!Current(db));
  db.listed.Closed();
  db.wal = false;
  std::string why;
  if (!OpenOrReplace(db, why)) {
    if (error) *error = why;
    return false;
  }
  // Keys find their rows again: another file holds other rows.
  ++db.generation;
  return true;
}

void LetGoIfStillLogged(Db& db) {
  if (db.opening || db.batch.open || !db.conn) return;
  if (!db.wal) {
    constexpr auto kLookEvery = std::chrono::seconds(5);
    const auto now = Clock::now();
    if (now - db.modeSeen < kLookEvery) return;
    db.modeSeen = now;
    if (!InLogMode(db)) return;
  }
  db.Close(!Current(db));
  db.listed.Closed();
}

}  // namespace registry

}  // namespace plat
