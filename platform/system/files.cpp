#include "platform/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/system/kept_aside.h"
#include "platform/system/locks.h"
#include "platform/system/safe_save.h"

namespace plat {

namespace {

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Ensure(const std::string& dir) {
  CreateDirectories(dir);
  return dir;
}

}  // namespace

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  size_t start = 0;
  while (start < b.size() && b[start] == '/') ++start;
  if (a.back() == '/') return a + b.substr(start);
  return a + "/" + b.substr(start);
}

std::string SuiteHome() {
  std::string home = EnvOrEmpty("ZEPHYRHOLMS_HOME");
  if (home.empty()) {
    std::string data = EnvOrEmpty("XDG_DATA_HOME");
    if (data.empty()) {
      std::string user = EnvOrEmpty("HOME");
      if (user.empty()) user = "/tmp";
      data = JoinPath(user, ".local/share");
    }
    home = JoinPath(data, "zephyrholms");
  }
  return Ensure(home);
}

bool IsLink(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// What MakeUniqueFolder puts after the prefix: six of these.
constexpr char kUniqueLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kUniqueLength = 6;

}  // namespace

std::string MakeUniqueFolder(const std::string& prefix, std::string& error) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix;
    for (size_t i = 0; i < kUniqueLength; ++i) path += kUniqueLetters[random() % (sizeof kUniqueLetters - 1)];
    if (::mkdir(path.c_str(), 0755) == 0) return path;
    if (errno != EEXIST) {
      error = path + ": " + std::strerror(errno);
      return "";
    }
  }
  error = prefix + "XXXXXX: every name tried is taken";
  return "";
}

namespace {

// Whether `path` is a name MakeUniqueFolder(prefix) makes: `prefix`
// followed by exactly six letters and digits.
bool IsUniqueFolderName(const std::string& path, const std::string& prefix) {
  return path.size() == prefix.size() + kUniqueLength && path.compare(0, prefix.size(), prefix) == 0 &&
         path.find_first_not_of(kUniqueLetters, prefix.size()) == std::string::npos;
}

// What a folder's mark holds.
constexpr char kFolderMarkText[] = "Zephyrholms is making this folder; it goes when the folder is done.\n";
constexpr size_t kFolderMarkSize = sizeof kFolderMarkText - 1;

}  // namespace

std::string MakeMarkedFolder(const std::string& prefix, std::string& error) {
  const std::string path = MakeUniqueFolder(prefix, error);
  if (path.empty()) return "";
  const std::string mark = JoinPath(path, kFolderMarkName);
  int fd;
  do {
    fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  bool marked = fd >= 0;
  if (marked) {
    ssize_t written;
    do {
      written = ::write(fd, kFolderMarkText, kFolderMarkSize);
    } while (written < 0 && errno == EINTR);
    marked = written == static_cast<ssize_t>(kFolderMarkSize);
    if (written >= 0 && !marked) errno = EIO;  // a short write fails
  }
  int failure = marked ? 0 : errno;
  if (fd >= 0 && ::close(fd) != 0 && marked) {
    marked = false;
    failure = errno;
  }
  if (marked) return path;
  error = mark + ": " + std::strerror(failure);
  if (fd >= 0) ::unlink(mark.c_str());  // only the mark made here
  ::rmdir(path.c_str());
  return "";
}

bool IsMarkedFolder(const std::string& path, const std::string& prefix) {
  if (!IsUniqueFolderName(path, prefix)) return false;
  // A link, even to a marked folder, is not one (O_NOFOLLOW).
  const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  bool marked = false;
  struct stat folder, mark;
  // The mark is looked at before it is opened: only a regular file is ever
  // opened.
  if (::fstat(dir, &folder) == 0 && folder.st_uid == ::geteuid() &&
      ::fstatat(dir, kFolderMarkName, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode) &&
      mark.st_uid == folder.st_uid && static_cast<uint64_t>(mark.st_size) == kFolderMarkSize) {
    const int fd = ::openat(dir, kFolderMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    char text[kFolderMarkSize + 1];
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && SameFile(opened, mark)) {
      ssize_t n;
      do {
        n = ::read(fd, text, sizeof text);
      } while (n < 0 && errno == EINTR);
      marked = n == static_cast<ssize_t>(kFolderMarkSize) && std::memcmp(text, kFolderMarkText, kFolderMarkSize) == 0;
    }
    if (fd >= 0) ::close(fd);
  }
  ::close(dir);
  return marked;
}

namespace {

TreeCopyResult CopyTreeFrom(const std::string& from, const std::string& to, const TreeCopy& how, int depth,
                            std::string& error) {
  DIR* dir = ::opendir(from.c_str());
  if (dir == nullptr) return TreeCopyResult::kCopied;  // nothing there to copy
  TreeCopyResult result = TreeCopyResult::kCopied;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == kFolderMarkName) continue;
    const std::string source = JoinPath(from, name), target = JoinPath(to, name);
    struct stat st;
    if (::stat(source.c_str(), &st) != 0) continue;  // a link that leads nowhere
    if (S_ISDIR(st.st_mode)) {
      if (depth >= how.depth) continue;
      if (::mkdir(target.c_str(), 0755) != 0) {
        error = target + ": " + std::strerror(errno);
        result = TreeCopyResult::kFailed;
        break;
      }
      if ((result = CopyTreeFrom(source, target, how, depth + 1, error)) != TreeCopyResult::kCopied) break;
      continue;
    }
    if (how.leaveOut && how.leaveOut(name)) continue;
    if (how.stop && how.stop()) {
      result = TreeCopyResult::kStopped;
      break;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(source, bytes, how.maxFileBytes)) {
      std::fprintf(stderr, "%s: not a file that can be read; not copied\n", source.c_str());
      continue;
    }
    const SafeSaveResult saved = SafeSaveFile(target, bytes.data(), bytes.size());
    if (!saved.Ok()) {
      error = target + ": " + std::strerror(saved.error);
      result = TreeCopyResult::kFailed;
      break;
    }
  }
  ::closedir(dir);
  return result;
}

}  // namespace

TreeCopyResult CopyTree(const std::string& from, const std::string& to, const TreeCopy& how, std::string& error) {
  return CopyTreeFrom(from, to, how, 0, error);
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return false;
  const bool folder = S_ISDIR(st.st_mode);
  // link() takes the name only where nothing is, and links a link itself.
  if (!folder && ::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return true;
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return false;
  }
  if (!folder && (errno == EEXIST || errno == ENOENT)) return false;
  // The name is claimed by what is made there only where nothing is; the
  // rename then replaces nothing but that empty claim.
  if (folder) {
    if (::mkdir(to.c_str(), 0700) != 0) return false;
  } else {
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  const int error = errno;
  if (folder)
    ::rmdir(to.c_str());  // only while it is empty
  else
    ::unlink(to.c_str());
  errno = error;
  return false;
}

std::string MoveAsideAsBroken(const std::string& from, const std::string& name) {
  std::string aside = name + kBrokenSuffix;
  for (int n = 1;; ++n) {
    if (MoveWithoutReplacing(from, aside)) return aside;
    if (errno != EEXIST) return "";
    if (n == 1000) return "";
    aside = name + kBrokenSuffix + "." + std::to_string(n);
  }
}

bool SwapInFolder(const std::string& made, const std::string& folder, std::string& aside) {
  if (::unlink(JoinPath(made, kFolderMarkName).c_str()) != 0 && errno != ENOENT) return false;
  if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
    if (!MoveWithoutReplacing(made, aside)) aside = made;
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (!MoveWithoutReplacing(folder, aside)) return false;
  if (::rename(made.c_str(), folder.c_str()) == 0) return true;
  const int error = errno;
  ::rename(aside.c_str(), folder.c_str());
  errno = error;
  return false;
}

bool RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // removes a link itself, never what it leads to
  struct stat st;
  return ::lstat(path.c_str(), &st) != 0;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileNameOfPath(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  // Create each missing parent in turn, from the top down.
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return IsDirectory(path);
}

namespace {

bool IsSpecial(const struct stat& st) { return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode); }

using Outcome = ReadOnlyFile::Outcome;

Outcome OutcomeOfError(int error) {
  return error == ENOENT || error == ENOTDIR ? Outcome::kMissing : Outcome::kUnreadable;
}

// What a reader makes of what stands at a path: kOpen for a regular file
// it may read; a FIFO, a socket, a device, a folder or a file larger than
// `maxBytes` is refused (`error` set for the last two).
Outcome Judge(const struct stat& st, uint64_t maxBytes, int& error) {
  if (IsSpecial(st)) return Outcome::kSpecial;
  if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
    return Outcome::kFolder;
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    error = EFBIG;
    return Outcome::kTooBig;
  }
  return Outcome::kOpen;
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& path, uint64_t maxBytes) {
  struct stat st;
  // Refused before the open: opening a device may do something by itself,
  // and a file too large is never read.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    error_ = path.empty() ? ENOENT : errno;
    outcome_ = OutcomeOfError(error_);
    return;
  }
  size_ = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  if ((outcome_ = Judge(st, maxBytes, error_)) != Outcome::kOpen) return;
  // What is at the path may change before the open: the open never waits,
  // and what was opened is what is checked.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error_ = errno;
    outcome_ = fd < 0 ? OutcomeOfError(error_) : Outcome::kUnreadable;
    if (fd >= 0) ::close(fd);
    return;
  }
  size_ = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  outcome_ = Judge(st, maxBytes, error_);
  if (outcome_ == Outcome::kOpen) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      error_ = errno;
      outcome_ = Outcome::kUnreadable;
    }
  }
  if (outcome_ != Outcome::kOpen) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

size_t ReadOnlyFile::Read(void* into, size_t count) {
  auto* p = static_cast<uint8_t*>(into);
  size_t done = 0;
  while (fd_ >= 0 && done < count) {
    const ssize_t n = ::read(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int ReadOnlyFile::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes,
                   ReadOnlyFile::Outcome* outcome) {
  out.clear();
  ReadOnlyFile file(path, maxBytes);
  ReadOnlyFile::Outcome got = file.outcome();
  if (file.IsOpen()) {
    // A file that claims no size (those of /proc) is read in pieces until
    // its end, or until it turns out longer than the bound.
    uint8_t buf[65536];
    for (;;) {
      // One byte past the bound is enough to know it is passed.
      const uint64_t left = maxBytes - out.size();
      const ssize_t n = ::read(file.fd(), buf, left < sizeof buf ? static_cast<size_t>(left) + 1 : sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) break;
      if (n < 0 || static_cast<uint64_t>(n) > maxBytes - out.size()) {
        got = n < 0 ? ReadOnlyFile::Outcome::kUnreadable : ReadOnlyFile::Outcome::kTooBig;
        out.clear();
        break;
      }
      out.insert(out.end(), buf, buf + n);
    }
  }
  if (outcome) *outcome = got;
  return got == ReadOnlyFile::Outcome::kOpen;
}

bool DeleteFile(const std::string& path) {
  return !path.empty() && !IsDirectory(path) && ::unlink(path.c_str()) == 0;
}

bool MayWriteIn(const std::string& folder) {
  // As this process writes: its effective user and capabilities.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string OwnExecutablePath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", &buf[0], buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::string();
  buf.resize(static_cast<size_t>(n));
  return buf;
}

}  // namespace plat
