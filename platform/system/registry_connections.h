// The registry connections of the whole process, as every copy of the
// registry's code in it sees them. A program holds one copy; the service
// library that the services host loads holds another, with statics of its
// own. SQLite, which the process has once, shares one log index between all
// the connections of the process to one database file: a connection opened
// while another still holds an index that was removed or replaced under it
// would read through that one too, and a connection to a file that is no
// longer at its path keeps a removed registry (and its removed log and
// index) open for good. So every copy lists its connections in one list,
// found through SQLite, and asks the others' connections to close before it
// opens one.
//
// Part of the registry (registry.cpp); nothing else uses it.
#pragma once

#include <sys/stat.h>

#include <string>

namespace plat::registry {

// One connection's entry in the process's list, from the connection's open
// to its end. Thread safety: the list is guarded by SQLite's mutex for
// applications; an entry is changed only by the copy that made it.
class ListedConnection {
 public:
  // `close` may be called from any thread and any copy, with the list's
  // guard held, to close the connection of `owner`: nonzero when it is
  // closed now; zero when it is busy, and then it must open anew before
  // its next use. It must not wait.
  ListedConnection(void* owner, int (*close)(void* owner));
  ~ListedConnection();
  ListedConnection(const ListedConnection&) = delete;
  ListedConnection& operator=(const ListedConnection&) = delete;

  // The connection is open on `file`, whose place (links resolved) is
  // `path`; in WAL mode (`wal`) it reads through `log` and `index`.
  void Open(const std::string& path, const struct stat& file, bool wal, const struct stat& log,
            const struct stat& index);
  // The connection is closed: nothing of it to close.
  void Closed();

 private:
  void* entry_;
};

// Closes every listed connection of the process but `self` to the database
// at `path` (links resolved), or to the file there, that no longer reads what
// stands there: its file is no longer at the path (removed, kept aside,
// replaced), or its log or index is not the one at the path. A busy one is
// asked to open anew before its next use, and waited for: false when one is
// still busy after two seconds.
bool CloseConnectionsNotTo(const std::string& path, const void* self);

}  // namespace plat::registry
