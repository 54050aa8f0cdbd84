// The log ("-wal") that SQLite keeps beside a registry in WAL mode, and the
// log's index ("-shm") that every program with the registry open shares:
// whether the index still indexes the log at its path.
//
// The index names frames of one log by number. Removed or replaced under
// running programs (a clean-up tool, a player deleting "a leftover log"),
// the log goes, while the index stays as long as one program holds it; a
// program that opens the registry then would read the frames the index
// names from a new, short log (a read error), or from another log (pages
// of another database). An index whose log is gone indexes nothing: it is
// removed, and the next connection starts from a fresh one. What was only
// in the log that went is lost with it; nothing else is.
//
// Part of the registry (registry.cpp); nothing else uses it.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>

namespace plat::registry {

struct IndexLook {
  enum class Verdict {
    kSound,    // the index describes the log at its path, or indexes nothing
    kStale,    // it names frames that the log at its path does not have
    kUnknown,  // it could not be looked at (it changed meanwhile, or SQLite refused)
  };
  Verdict verdict = Verdict::kUnknown;
  // The log at the path holds frames of another log than the index's (not
  // merely cut short): read in, they would be taken for this database's.
  bool logOfAnother = false;
  struct stat index {};  // the index looked at
  std::string why;       // what is wrong with it
};

// Looks at the index beside the database at `path` through SQLite's own
// mapping of it, for the connection `conn`, opened on that database and
// not yet read (nothing of the index is opened by hand: the process may
// hold SQLite's locks on it). Its mapping is let go again.
IndexLook LookAtIndex(sqlite3* conn, const std::string& path);

// Puts right a stale index beside the database at `path`, under the lock
// of its folder (another program putting it right is waited for, at most a
// few seconds; `inTurn`: the program holds it already): looks again, then keeps a log of another aside as
// "-wal.broken" (never deleted) and removes the index, if it is still the
// one found stale. True when the index is sound or was put right; false
// with `why` when it cannot be now.
bool PutRightStaleIndex(sqlite3* conn, const std::string& path, bool inTurn, std::string& why);

}  // namespace plat::registry
