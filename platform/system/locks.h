// Locks on files, and what tells one file from another.
//
// The suite's own locks are flock(2) locks, held by an open file, not by
// the process. Where the kernel emulates them with POSIX locks (NFS) they
// are the process's, an exclusive one needs a descriptor open for writing,
// and closing any descriptor of the file drops them: a file this process
// holds locked is never opened again by it (LockedByThisProcess), and
// every lock OpenAndLock took is let go through LetGoAndClose.
// Paths are UTF-8 std::string with '/' separators.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

namespace plat {

// Whether two looks at files (stat, lstat, fstat) saw one and the same
// file: the same device and the same inode. Only both together name a file.
bool SameFile(const struct stat& a, const struct stat& b);

enum class FileLock { kHeld, kBusy, kNone };

// A wait for a lock that ends only when the other holder lets go.
constexpr uint32_t kWaitAsLongAsItTakes = UINT32_MAX;

// Takes an exclusive lock on the open file `fd`: at once, or within
// `waitMs` of another holder letting go (tried every 10 ms); `waiting`, when
// given, is called once as the wait begins. kBusy when another still holds
// it then; kNone (errno set) where the file system takes no such lock.
FileLock LockExclusive(int fd, uint32_t waitMs, const std::function<void()>& waiting = {});

// How OpenAndLock opens and locks a file.
struct LockedOpen {
  int flags = 0;        // open(2)'s flags; O_CLOEXEC is added
  mode_t mode = 0600;   // of a file made (O_CREAT)
  uint32_t waitMs = 0;  // how long another holder is waited for (LockExclusive)
  std::function<void()> waiting;
  // Opens in the place of open(2) (a test's stand-in): the descriptor, or -1
  // with errno set.
  std::function<int(const char* path)> open;
};
enum class LockedOpenResult {
  kHeld,       // open, locked, and the file the path leads to
  kNoLocks,    // open and the file the path leads to; the file system takes no locks (errno says why)
  kBusy,       // another holder kept its lock past the wait
  kReplaced,   // the path no longer leads to the file opened: it was moved, removed or replaced
               // before the lock was had (the caller tries again)
  kNotAFile,   // what was opened is not a regular file
  kFailed,     // the open failed (errno set)
};

// Opens the file at `path` and takes an exclusive lock on it, then checks
// that the path (its last part not followed) still leads to the very file
// locked. The descriptor with kHeld or kNoLocks (the caller decides whether
// to go on without a lock); else -1, anything opened closed again. A file
// this process holds locked already is not opened again: kBusy at once. A
// descriptor held (kHeld) is closed with LetGoAndClose.
int OpenAndLock(const std::string& path, const LockedOpen& how, LockedOpenResult& result);

// Lets go of a lock OpenAndLock took and closes its descriptor.
void LetGoAndClose(int fd);

// Whether this process holds a lock OpenAndLock took on the file a look
// (lstat) saw.
bool LockedByThisProcess(const struct stat& file);

// An exclusive lock on a folder, held while the object lives: programs
// that move things in or out of it take turns. Another holder is waited for
// `waitMs` (or as long as it takes); a folder that cannot be
// opened or locked (a file system without locks) is used without.
class FolderLock {
 public:
  FolderLock(const std::string& folder, uint32_t waitMs);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Another holder kept the lock past the wait: the folder is not this
  // one's to change now.
  bool busy() const { return busy_; }

 private:
  int fd_ = -1;
  bool busy_ = false;
};

// Tests: called with the folder when a FolderLock finds another holder and
// begins to wait for it (any thread); empty to stop.
void SetFolderLockWaitHookForTests(std::function<void(const std::string& folder)> hook);

}  // namespace plat
