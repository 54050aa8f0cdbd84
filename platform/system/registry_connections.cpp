#include "platform/system/registry_connections.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace plat::registry {

namespace {

// The list is read by every copy of this code in the process, whichever
// build it comes from: plain C layout, and a name that changes with the
// layout, so that two builds in one process never read each other's.
constexpr char kListName[] = "zephyrholms-registry-connections-4";

struct Entry {
  Entry* next;
  void* owner;
  int (*close)(void* owner);
  char* path;  // malloc'd and freed by the copy that made the entry
  int open;    // the file below is that of an open connection
  dev_t dev;
  ino_t ino;
};

struct List {
  Entry* head;
};

// The process's list, made by the first copy that asks.
List& Connections() {
  static List* list = [] {
    sqlite3_initialize();
    sqlite3_mutex* guard = sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_APP1);
    sqlite3_mutex_enter(guard);
    sqlite3_vfs* named = sqlite3_vfs_find(kListName);
    if (named == nullptr) {
      // A name in SQLite's list of file systems that no database is ever
      // opened with: only the list behind it is used.
      auto* holder = new sqlite3_vfs{};
      holder->iVersion = 1;
      holder->zName = kListName;
      holder->pAppData = new List{nullptr};
      sqlite3_vfs_register(holder, 0);
      named = holder;
    }
    sqlite3_mutex_leave(guard);
    return static_cast<List*>(named->pAppData);
  }();
  return *list;
}

class Guard {
 public:
  Guard() : list_(Connections()), mutex_(sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_APP1)) { sqlite3_mutex_enter(mutex_); }
  ~Guard() { sqlite3_mutex_leave(mutex_); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  List& list() { return list_; }

 private:
  List& list_;
  sqlite3_mutex* mutex_;
};

}  // namespace

ListedConnection::ListedConnection(void* owner, int (*close)(void* owner)) {
  Guard guard;
  auto* entry = new Entry{guard.list().head, owner, close, nullptr, 0, 0, 0};
  guard.list().head = entry;
  entry_ = entry;
}

ListedConnection::~ListedConnection() {
  auto* entry = static_cast<Entry*>(entry_);
  {
    Guard guard;
    for (Entry** at = &guard.list().head; *at; at = &(*at)->next) {
      if (*at != entry) continue;
      *at = entry->next;
      break;
    }
  }
  std::free(entry->path);
  delete entry;
}

void ListedConnection::Open(const std::string& path, const struct stat& file) {
  auto* entry = static_cast<Entry*>(entry_);
  char* copy = strdup(path.c_str());
  char* old = nullptr;
  {
    Guard guard;
    old = entry->path;
    entry->path = copy;
    entry->dev = file.st_dev;
    entry->ino = file.st_ino;
    entry->open = 1;
  }
  std::free(old);
}

void ListedConnection::Closed() {
  Guard guard;
  static_cast<Entry*>(entry_)->open = 0;
}

void CloseConnectionsNotTo(const std::string& path, const void* self) {
  struct stat file;
  const bool there = ::stat(path.c_str(), &file) == 0;
  Guard guard;
  for (Entry* e = guard.list().head; e; e = e->next) {
    if (e->owner == self || !e->open || e->path == nullptr || path != e->path) continue;
    if (there && e->dev == file.st_dev && e->ino == file.st_ino) continue;
    if (e->close(e->owner)) e->open = 0;
  }
}

}  // namespace plat::registry
