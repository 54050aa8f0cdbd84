#include "platform/system/registry_connections.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace plat::registry {

namespace {

// The list is read by every copy of this code in the process, whichever
// build it comes from: plain C layout, and a name that changes with the
// layout, so that two builds in one process never read each other's.
constexpr char kListName[] = "zephyrholms-registry-connections-3";

struct FileId {
  dev_t dev;
  ino_t ino;
};

struct Entry {
  Entry* next;
  void* owner;
  int (*close)(void* owner);
  char* path;  // malloc'd and freed by the copy that made the entry
  int open;    // the ids below are those of an open connection
  int wal;     // it reads through the log and index below
  FileId file;
  FileId log;
  FileId index;
};

struct List {
  Entry* head;
};

FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

// The one comparison of a listed file with a look at a file: the device
// and the inode together name it.
bool Same(const FileId& id, const struct stat& st) { return id.dev == st.st_dev && id.ino == st.st_ino; }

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
  auto* entry = new Entry{guard.list().head, owner, close, nullptr, 0, 0, {}, {}, {}};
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

void ListedConnection::Open(const std::string& path, const struct stat& file, bool wal, const struct stat& log,
                            const struct stat& index) {
  auto* entry = static_cast<Entry*>(entry_);
  char* copy = strdup(path.c_str());
  char* old = nullptr;
  {
    Guard guard;
    old = entry->path;
    entry->path = copy;
    entry->file = IdOf(file);
    entry->wal = wal;
    entry->log = wal ? IdOf(log) : FileId{};
    entry->index = wal ? IdOf(index) : FileId{};
    entry->open = 1;
  }
  std::free(old);
}

void ListedConnection::Closed() {
  Guard guard;
  static_cast<Entry*>(entry_)->open = 0;
}

bool CloseConnectionsNotTo(const std::string& path, const void* self) {
  for (int waited = 0;; ++waited) {
    struct stat file, log, index;
    const bool fileThere = ::stat(path.c_str(), &file) == 0;
    const bool companionsThere =
        ::lstat((path + "-wal").c_str(), &log) == 0 && ::lstat((path + "-shm").c_str(), &index) == 0;
    bool busy = false;
    {
      Guard guard;
      for (Entry* e = guard.list().head; e; e = e->next) {
        if (e->owner == self || !e->open) continue;
        const bool sameFile = fileThere && Same(e->file, file);
        if (!sameFile && (e->path == nullptr || path != e->path)) continue;  // another registry's
        if (sameFile && (!e->wal || (companionsThere && Same(e->log, log) && Same(e->index, index)))) continue;
        if (e->close(e->owner))
          e->open = 0;
        else
          busy = true;
      }
    }
    if (!busy) return true;
    if (waited == 400) return false;  // two seconds
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace plat::registry
