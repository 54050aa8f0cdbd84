#include "platform/system/safe_save.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace plat {

namespace {

int RealCreate(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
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

// Flushes the folder entry of a renamed file; failures are not reported (the
// file itself is already safe on the disk).
void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".")
                    : slash == 0             ? std::string("/")
                                             : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::string SafeSaveTempPath(const std::string& path) { return path + ".tmp"; }

SafeSaveResult SafeSaveFile(const std::string& path, const void* data, size_t size,
                            const SafeSaveHooks& hooks) {
  SafeSaveResult result;
  const std::string temp = SafeSaveTempPath(path);
  auto pause = [&hooks]() {
    if (hooks.sleep) {
      hooks.sleep(kSafeSaveRetryDelayMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kSafeSaveRetryDelayMs));
    }
  };
  auto fail = [&](SaveStep step, int error) {
    ::unlink(temp.c_str());
    result.failed = step;
    result.error = error;
    return result;
  };

  // Creating and writing share two attempts.
  int fd = -1;
  bool written = false;
  int error = 0;
  for (int attempt = 1; attempt <= 2 && !written; ++attempt) {
    if (fd < 0) {
      fd = hooks.create ? hooks.create(temp.c_str()) : RealCreate(temp.c_str());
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
  if (!written) {
    ::close(fd);
    return fail(SaveStep::kWrite, error);
  }
  if (::close(fd) != 0) return fail(SaveStep::kWrite, errno);

  int renamed = hooks.rename ? hooks.rename(temp.c_str(), path.c_str())
                             : ::rename(temp.c_str(), path.c_str());
  if (renamed != 0) return fail(SaveStep::kRename, errno);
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

}  // namespace plat
