#include "platform/system/safe_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/system/left_alone.h"
#include "platform/system/locks.h"

namespace plat {

namespace {

constexpr char kTempInfix[] = ".tmp.";
constexpr size_t kSuffixLength = 6;
constexpr char kSuffixChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Names tried before creating the temporary file counts as failed.
constexpr int kNameTries = 100;

bool IsSuffixChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Six random letters and digits. Without entropy from the kernel (very early
// at boot) the name is still unlikely to clash; creating the file with
// O_EXCL settles a clash either way.
std::string RandomSuffix() {
  uint8_t bytes[kSuffixLength];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<uint64_t> counter{0};
    uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (static_cast<uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    for (size_t i = 0; i < kSuffixLength; ++i) bytes[i] = static_cast<uint8_t>(x >> (8 * i));
  }
  std::string suffix(kSuffixLength, 'A');
  for (size_t i = 0; i < kSuffixLength; ++i) suffix[i] = kSuffixChars[bytes[i] % (sizeof kSuffixChars - 1)];
  return suffix;
}

// A path's folder and file name.
struct PathParts {
  std::string folder;
  std::string name;
};

PathParts SplitPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

long RealWrite(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) {
      errno = EIO;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

// Creates and locks a temporary file of the target; its path goes to `temp`.
// Returns the descriptor, or -1 with errno set (temp is then empty). A save
// cleaning up may find the new file in the moment between its creation and
// the lock, and then removes it: another name is tried. (On a file system
// without flock no cleanup can take the file either.)
int CreateTemp(const std::string& path, const SafeSaveHooks& hooks, std::string& temp) {
  const std::string prefix = SafeSaveTempPrefix(path);
  LockedOpen how;
  how.flags = O_WRONLY | O_CREAT | O_EXCL;
  how.mode = 0666;
  how.open = hooks.create;
  for (int i = 0; i < kNameTries; ++i) {
    temp = prefix + RandomSuffix();
    LockedOpenResult result;
    const int fd = OpenAndLock(temp, how, result);
    if (fd >= 0) return fd;
    if (result == LockedOpenResult::kFailed && errno != EEXIST) {
      int error = errno;
      temp.clear();
      errno = error;
      return -1;
    }
  }
  temp.clear();
  errno = EEXIST;
  return -1;
}

// Flushes the folder entry of a renamed file; failures are not reported (the
// file itself is already safe on the disk).
void SyncFolderOf(const std::string& path) {
  int fd = ::open(SplitPath(path).folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::string SafeSaveTempPrefix(const std::string& path) { return path + kTempInfix; }

bool IsSafeSaveTempName(const std::string& targetName, const std::string& name) {
  const size_t prefix = targetName.size() + sizeof kTempInfix - 1;
  if (targetName.empty() || name.size() != prefix + kSuffixLength) return false;
  if (name.compare(0, targetName.size(), targetName) != 0 ||
      name.compare(targetName.size(), sizeof kTempInfix - 1, kTempInfix) != 0)
    return false;
  for (size_t i = prefix; i < name.size(); ++i) {
    if (!IsSuffixChar(name[i])) return false;
  }
  return true;
}

int RemoveStaleSafeSaveTemps(const std::string& path) {
  const PathParts parts = SplitPath(path);
  if (parts.name.empty()) return 0;
  return RemoveStaleSafeSaveTempsIn(parts.folder,
                                    [&parts](const std::string& target) { return target == parts.name; });
}

int RemoveStaleSafeSaveTempsIn(const std::string& folder, const std::function<bool(const std::string&)>& isTarget) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  const int dfd = ::dirfd(dir);
  const uid_t me = ::geteuid();
  constexpr size_t kTail = sizeof kTempInfix - 1 + kSuffixLength;
  LockedOpen how;
  how.flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= kTail) continue;
    const std::string target = name.substr(0, name.size() - kTail);
    if (!IsSafeSaveTempName(target, name) || !isTarget(target)) continue;
    struct stat seen;
    if (::fstatat(dfd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        seen.st_uid != me)
      continue;
    // A save that still runs holds the lock (one of this process's saves is
    // not even opened); one that has finished has renamed the file away, so
    // the name no longer leads to it. Opened for writing: where locks are
    // emulated with POSIX ones (NFS), an exclusive lock needs it.
    const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    LockedOpenResult result;
    const int fd = OpenAndLock(path, how, result);
    struct stat opened;
    if (result == LockedOpenResult::kHeld && ::fstat(fd, &opened) == 0 && SameFile(opened, seen) &&
        ::unlink(path.c_str()) == 0)
      ++removed;
    LetGoAndClose(fd);
  }
  ::closedir(dir);
  return removed;
}

SafeSaveResult SafeSaveFile(const std::string& path, const void* data, size_t size,
                            const SafeSaveHooks& hooks) {
  SafeSaveResult result;
  // A file this run leaves alone is never replaced: the old file stays.
  if (LeftAloneThisRun(path)) {
    result.failed = SaveStep::kRename;
    result.error = EBUSY;
    return result;
  }
  RemoveStaleSafeSaveTemps(path);

  std::string temp;
  int fd = -1;
  auto pause = [&hooks]() {
    if (hooks.sleep) {
      hooks.sleep(kSafeSaveRetryDelayMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kSafeSaveRetryDelayMs));
    }
  };
  auto fail = [&](SaveStep step, int error) {
    if (!temp.empty()) ::unlink(temp.c_str());
    LetGoAndClose(fd);
    result.failed = step;
    result.error = error;
    return result;
  };

  // Creating and writing share two attempts.
  bool written = false;
  int error = 0;
  for (int attempt = 1; attempt <= 2 && !written; ++attempt) {
    if (fd < 0) {
      fd = CreateTemp(path, hooks, temp);
      if (fd < 0) {
        error = errno;
        if (attempt < 2) {
          pause();
          continue;
        }
        return fail(SaveStep::kCreate, error);
      }
    } else if (::lseek(fd, 0, SEEK_SET) != 0 || ::ftruncate(fd, 0) != 0) {
      // A retried write starts again from an empty file.
      error = errno;
      break;
    }
    errno = 0;
    long n = size == 0 ? 0
             : hooks.write ? hooks.write(fd, data, size)
                           : RealWrite(fd, data, size);
    if (n >= 0 && static_cast<size_t>(n) == size && ::fsync(fd) == 0) {
      written = true;
    } else {
      error = errno != 0 ? errno : EIO;
      if (attempt < 2) pause();
    }
  }
  if (!written) return fail(SaveStep::kWrite, error);

  int renamed = hooks.rename ? hooks.rename(temp.c_str(), path.c_str())
                             : ::rename(temp.c_str(), path.c_str());
  if (renamed != 0) return fail(SaveStep::kRename, errno);
  // The lock goes only now that the temporary name is gone, so no cleanup
  // takes the file away before the rename. The data is on the disk already
  // (fsync above), so closing cannot lose it.
  LetGoAndClose(fd);
  SyncFolderOf(path);
  return result;
}

SafeSaveResult SafeSaveStream(const std::string& path,
                              const std::function<bool(std::FILE* stream)>& write,
                              const SafeSaveHooks& hooks) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = ::open_memstream(&buffer, &size);
  if (!stream) {
    SafeSaveResult result;
    result.failed = SaveStep::kWrite;
    result.error = errno;
    return result;
  }
  bool ok = write && write(stream);
  int error = ok ? 0 : EIO;
  if (std::fclose(stream) != 0 && ok) {
    ok = false;
    error = errno;
  }
  SafeSaveResult result;
  if (ok) {
    result = SafeSaveFile(path, buffer, size, hooks);
  } else {
    result.failed = SaveStep::kWrite;
    result.error = error;
  }
  std::free(buffer);
  return result;
}

BackgroundSaver::BackgroundSaver(SafeSaveHooks hooks) : hooks_(std::move(hooks)) {}

BackgroundSaver::~BackgroundSaver() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void BackgroundSaver::SetOnDone(DoneFn done) {
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = std::move(done);
}

void BackgroundSaver::Save(std::string path, std::vector<uint8_t> bytes) {
  std::vector<uint8_t> replaced;  // freed outside the lock
  {
    std::lock_guard<std::mutex> lock(mutex_);
    path_.swap(path);
    replaced.swap(bytes_);
    bytes_.swap(bytes);
    queued_ = true;
    if (!writer_.joinable()) writer_ = std::thread(&BackgroundSaver::Run, this);
  }
  wake_.notify_one();
}

void BackgroundSaver::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !queued_ && !writing_; });
}

void BackgroundSaver::Cancel() {
  std::vector<uint8_t> dropped;
  std::unique_lock<std::mutex> lock(mutex_);
  queued_ = false;
  dropped.swap(bytes_);
  idle_.wait(lock, [this] { return !writing_; });
}

SafeSaveResult BackgroundSaver::SaveNow(const std::string& path, const void* data, size_t size) {
  std::vector<uint8_t> dropped;
  std::unique_lock<std::mutex> lock(mutex_);
  queued_ = false;
  dropped.swap(bytes_);
  idle_.wait(lock, [this] { return !writing_; });
  writing_ = true;
  lock.unlock();
  const SafeSaveResult result = SafeSaveFile(path, data, size, hooks_);
  lock.lock();
  Finished(result);
  return result;
}

void BackgroundSaver::Finished(const SafeSaveResult& result) {
  ++status_.finished;
  status_.result = result;
  writing_ = false;
  idle_.notify_all();
  wake_.notify_all();
}

BackgroundSaver::Status BackgroundSaver::LastStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

bool BackgroundSaver::Busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_ || writing_;
}

void BackgroundSaver::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A queued save is finished even when the saver is going away.
    wake_.wait(lock, [this] { return !writing_ && (queued_ || stop_); });
    if (!queued_) return;
    std::string path = path_;
    std::vector<uint8_t> bytes;
    bytes.swap(bytes_);
    queued_ = false;
    writing_ = true;
    lock.unlock();
    const SafeSaveResult result = SafeSaveFile(path, bytes.data(), bytes.size(), hooks_);
    const DoneFn done = [this] {
      std::lock_guard<std::mutex> held(mutex_);
      return done_;
    }();
    if (done) done(path, result);
    lock.lock();
    Finished(result);
  }
}

}  // namespace plat
