// The registry connections of the whole process, as every copy of the
// registry's code in it sees them. A program holds one copy; the service
// library that the services host loads holds another, with statics of its
// own. A copy that finds the registry replaced at its path (kept aside,
// put back from a copy, removed) opens the file there; another copy's
// connection that is not used meanwhile would keep the old file open for
// good. So every copy lists its connections in one list, found through
// SQLite, and a copy that opens a connection closes the others' that no
// longer read the file at the path.
//
// Part of the registry (registry_open.cpp); nothing else uses it.
#pragma once

#include <sys/stat.h>

#include <string>

namespace plat::registry {

// One connection's entry in the process's list, from the connection's
// making to its end. Thread safety: the list is guarded by SQLite's mutex
// for applications; an entry is changed only by the copy that made it.
class ListedConnection {
 public:
  // `close` may be called from any thread and any copy, with the list's
  // guard held, to close the connection of `owner` when it is not in use:
  // nonzero when it is closed now; zero when it is in use (it then looks at
  // its file itself before its next operation). It must not wait.
  ListedConnection(void* owner, int (*close)(void* owner));
  ~ListedConnection();
  ListedConnection(const ListedConnection&) = delete;
  ListedConnection& operator=(const ListedConnection&) = delete;

  // The connection is open on `file`, whose place (links resolved) is
  // `path`.
  void Open(const std::string& path, const struct stat& file);
  // The connection is closed: nothing of it to close.
  void Closed();

 private:
  void* entry_;
};

// Closes every listed connection of the process but `self` to the database
// at `path` (links resolved) whose file is no longer the one there, where
// it is not in use.
void CloseConnectionsNotTo(const std::string& path, const void* self);

}  // namespace plat::registry
