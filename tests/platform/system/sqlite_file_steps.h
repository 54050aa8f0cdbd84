// SQLite's default file system with a test's own steps at each read and
// write of a main database file, while the object lives: a read that fails
// as a disk that cannot read a page now, a program stopped in the middle
// of writing; and as a database file is opened or a file removed (a
// journal at the end of its commit). Every connection opened meanwhile
// goes through it.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <utility>

namespace testutil {

class SqliteFileSteps {
 public:
  struct Steps {
    // Before a read of `n` bytes at `at`: SQLITE_OK to read, else the code
    // the read fails with.
    std::function<int(sqlite3_int64 at, int n)> read;
    // After a write of `n` bytes at `at` is done.
    std::function<void(sqlite3_int64 at, int n)> wrote;
    // Before the file is synced (after a commit's pages are written).
    std::function<void()> sync;
    // Before a main database file at `path` is opened.
    std::function<void(const std::string& path)> opening;
    // Before the file at `path` is removed; `syncFolder`: its folder is
    // synced after the removal.
    std::function<void(const std::string& path, bool syncFolder)> removing;
  };

  explicit SqliteFileSteps(Steps steps) {
    steps_ = std::move(steps);
    inner_ = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs wrapper;  // connections made through it may outlive this object
    wrapper = *inner_;
    wrapper.zName = "file-steps";
    wrapper.pNext = nullptr;
    wrapper.szOsFile = static_cast<int>(sizeof(File)) + inner_->szOsFile;
    wrapper.xOpen = Open;
    wrapper.xDelete = [](sqlite3_vfs*, const char* path, int syncFolder) {
      if (steps_.removing) steps_.removing(path, syncFolder != 0);
      return inner_->xDelete(inner_, path, syncFolder);
    };
    sqlite3_vfs_register(&wrapper, 1);
    wrapper_ = &wrapper;
  }
  ~SqliteFileSteps() {
    sqlite3_vfs_register(inner_, 1);
    sqlite3_vfs_unregister(wrapper_);
    steps_ = Steps{};
  }
  SqliteFileSteps(const SqliteFileSteps&) = delete;
  SqliteFileSteps& operator=(const SqliteFileSteps&) = delete;

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* inner;
    bool mainDb;
  };
  static sqlite3_file* Inner(sqlite3_file* p) { return reinterpret_cast<File*>(p)->inner; }
  static bool MainDb(sqlite3_file* p) { return reinterpret_cast<File*>(p)->mainDb; }

  static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    File* f = reinterpret_cast<File*>(file);
    f->inner = reinterpret_cast<sqlite3_file*>(f + 1);
    f->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->base.pMethods = nullptr;
    if (f->mainDb && name && steps_.opening) steps_.opening(name);
    const int rc = inner_->xOpen(inner_, name, f->inner, flags, outFlags);
    if (f->inner->pMethods) {
      static sqlite3_io_methods methods;
      methods = *f->inner->pMethods;
      methods.iVersion = 2;  // no memory-mapped reads: every read is a read
      methods.xClose = [](sqlite3_file* p) { return Inner(p)->pMethods->xClose(Inner(p)); };
      methods.xRead = [](sqlite3_file* p, void* buf, int n, sqlite3_int64 at) {
        if (MainDb(p) && steps_.read) {
          const int rc = steps_.read(at, n);
          if (rc != SQLITE_OK) return rc;
        }
        return Inner(p)->pMethods->xRead(Inner(p), buf, n, at);
      };
      methods.xWrite = [](sqlite3_file* p, const void* b, int n, sqlite3_int64 at) {
        const int rc = Inner(p)->pMethods->xWrite(Inner(p), b, n, at);
        if (MainDb(p) && steps_.wrote) steps_.wrote(at, n);
        return rc;
      };
      methods.xTruncate = [](sqlite3_file* p, sqlite3_int64 n) { return Inner(p)->pMethods->xTruncate(Inner(p), n); };
      methods.xSync = [](sqlite3_file* p, int f) {
        if (MainDb(p) && steps_.sync) steps_.sync();
        return Inner(p)->pMethods->xSync(Inner(p), f);
      };
      methods.xFileSize = [](sqlite3_file* p, sqlite3_int64* n) { return Inner(p)->pMethods->xFileSize(Inner(p), n); };
      methods.xLock = [](sqlite3_file* p, int l) { return Inner(p)->pMethods->xLock(Inner(p), l); };
      methods.xUnlock = [](sqlite3_file* p, int l) { return Inner(p)->pMethods->xUnlock(Inner(p), l); };
      methods.xCheckReservedLock = [](sqlite3_file* p, int* r) {
        return Inner(p)->pMethods->xCheckReservedLock(Inner(p), r);
      };
      methods.xFileControl = [](sqlite3_file* p, int op, void* arg) {
        return Inner(p)->pMethods->xFileControl(Inner(p), op, arg);
      };
      methods.xSectorSize = [](sqlite3_file* p) { return Inner(p)->pMethods->xSectorSize(Inner(p)); };
      methods.xDeviceCharacteristics = [](sqlite3_file* p) {
        return Inner(p)->pMethods->xDeviceCharacteristics(Inner(p));
      };
      methods.xShmMap = [](sqlite3_file* p, int i, int size, int extend, void volatile** out) {
        return Inner(p)->pMethods->xShmMap(Inner(p), i, size, extend, out);
      };
      methods.xShmLock = [](sqlite3_file* p, int at, int n, int flags) {
        return Inner(p)->pMethods->xShmLock(Inner(p), at, n, flags);
      };
      methods.xShmBarrier = [](sqlite3_file* p) { Inner(p)->pMethods->xShmBarrier(Inner(p)); };
      methods.xShmUnmap = [](sqlite3_file* p, int del) { return Inner(p)->pMethods->xShmUnmap(Inner(p), del); };
      methods.xFetch = nullptr;
      methods.xUnfetch = nullptr;
      f->base.pMethods = &methods;
    }
    return rc;
  }

  static inline sqlite3_vfs* inner_ = nullptr;
  static inline Steps steps_;
  sqlite3_vfs* wrapper_ = nullptr;
};

}  // namespace testutil
