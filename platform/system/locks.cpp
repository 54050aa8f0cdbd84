/*
 * Builds timed exclusive flock locks and keeps a mutex-guarded, process-wide list of the files
 * OpenAndLock holds, keyed by device and inode. OpenAndLock checks that list first, then opens the
 * file and makes sure it is a regular file. It then locks it and uses lstat to confirm the path
 * still names it. LetGoAndClose drops the record before closing. FolderLock holds the same kind of
 * lock on a folder for as long as the object lives.
 */
#include "platform/system/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/system/thread.h"

namespace plat {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

namespace {

// The files this process holds locked (OpenAndLock), by descriptor.
struct HeldLock {
  int fd;
  struct stat file;
};
std::mutex g_heldMu;
std::vector<HeldLock>& HeldLocks() {
  // The list is never freed, so it stays usable during static destruction.
  static auto* held = new std::vector<HeldLock>();
  return *held;
}

}  // namespace

FileLock LockExclusive(int fd, uint32_t waitMs, const std::function<void()>& waiting) {
  // Only the sleeps are counted. Example: with waitMs 25, it tries at 0, 10, 20 and 30, then
  // returns kBusy. With waitMs 0 it returns kBusy after one try and never calls waiting.
  for (uint32_t waited = 0;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock::kHeld;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return FileLock::kNone;
    if (waited >= waitMs) return FileLock::kBusy;
    if (waited == 0 && waiting) waiting();
    // After the first busy try, an endless wait switches to a blocking flock, which is retried
    // only when a signal interrupts it.
    if (waitMs == kWaitAsLongAsItTakes) {
      int r;
      while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
      }
      return r == 0 ? FileLock::kHeld : FileLock::kNone;
    }
    Sleep(10);
    waited += 10;
  }
}

int OpenAndLock(const std::string& path, const LockedOpen& how, LockedOpenResult& result) {
  struct stat opened, named;
  // Held by this process already: not opened a second time.
  if (::lstat(path.c_str(), &named) == 0 && LockedByThisProcess(named)) {
    result = LockedOpenResult::kBusy;
    return -1;
  }
  int fd;
  do {
    fd = how.open ? how.open(path.c_str()) : ::open(path.c_str(), how.flags | O_CLOEXEC, how.mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    result = LockedOpenResult::kFailed;
    return -1;
  }
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    result = LockedOpenResult::kNotAFile;
    return -1;
  }
  const FileLock lock = LockExclusive(fd, how.waitMs, how.waiting);
  // errno is saved here because close and lstat below can change it before kNoLocks reports it.
  const int lockError = errno;
  if (lock == FileLock::kBusy) {
    ::close(fd);
    result = LockedOpenResult::kBusy;
    return -1;
  }
  // A file moved away or removed before the lock was had is no longer the
  // file of that name: what is written to it, or held by its lock, is lost
  // to whoever comes by the name.
  if (::lstat(path.c_str(), &named) != 0 || !SameFile(opened, named)) {
    ::close(fd);
    result = LockedOpenResult::kReplaced;
    return -1;
  }
  // This descriptor is returned but not recorded, so LockedByThisProcess never refuses a second
  // open of it.
  if (lock == FileLock::kNone) {
    result = LockedOpenResult::kNoLocks;
    errno = lockError;
    return fd;
  }
  {
    std::lock_guard<std::mutex> held(g_heldMu);
    HeldLocks().push_back({fd, opened});
  }
  result = LockedOpenResult::kHeld;
  return fd;
}

void LetGoAndClose(int fd) {
  if (fd < 0) return;
  {
    // The record is erased before the close. Once the fd is closed, another thread's OpenAndLock
    // can get the same number, and this erase would then remove that thread's record.
    std::lock_guard<std::mutex> held(g_heldMu);
    std::vector<HeldLock>& locks = HeldLocks();
    locks.erase(std::remove_if(locks.begin(), locks.end(), [fd](const HeldLock& h) { return h.fd == fd; }),
                locks.end());
  }
  ::close(fd);
}

bool LockedByThisProcess(const struct stat& file) {
  std::lock_guard<std::mutex> held(g_heldMu);
  const std::vector<HeldLock>& locks = HeldLocks();
  return std::any_of(locks.begin(), locks.end(), [&file](const HeldLock& h) { return SameFile(h.file, file); });
}

namespace {

std::mutex g_folderWaitHookMu;
std::function<void(const std::string&)>& FolderWaitHook() {
  static auto* hook = new std::function<void(const std::string&)>();
  return *hook;
}

}  // namespace

void SetFolderLockWaitHookForTests(std::function<void(const std::string& folder)> hook) {
  std::lock_guard<std::mutex> lock(g_folderWaitHookMu);
  FolderWaitHook() = std::move(hook);
}

FolderLock::FolderLock(const std::string& folder, uint32_t waitMs) {
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened leaves busy_ false, so the caller goes on without a lock.
  if (fd_ < 0) return;
  busy_ = LockExclusive(fd_, waitMs, [&folder] {
            std::lock_guard<std::mutex> lock(g_folderWaitHookMu);
            if (FolderWaitHook()) FolderWaitHook()(folder);
          }) == FileLock::kBusy;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace plat
