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
#include "platform/system/left_alone.h"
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

// `prefix` and six letters and digits drawn from `random`.
std::string UniqueName(const std::string& prefix, std::random_device& random) {
  std::string path = prefix;
  for (size_t i = 0; i < kUniqueLength; ++i) path += kUniqueLetters[random() % (sizeof kUniqueLetters - 1)];
  return path;
}

// How many names MakeUniqueFolder and MakeMarkedFolder try.
constexpr int kNameTries = 100;

}  // namespace

std::string MakeUniqueFolder(const std::string& prefix, std::string& error) {
  std::random_device random;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string path = UniqueName(prefix, random);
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

// Whether `name` is `base` followed by exactly six letters and digits, and
// then `tail`.
bool IsUniqueName(const std::string& name, const std::string& base, const std::string& tail = "") {
  if (name.size() != base.size() + kUniqueLength + tail.size() || name.compare(0, base.size(), base) != 0 ||
      name.compare(base.size() + kUniqueLength, tail.size(), tail) != 0)
    return false;
  return name.substr(base.size(), kUniqueLength).find_first_not_of(kUniqueLetters) == std::string::npos;
}

// A marked folder's staged name: the name it has while it is made and
// marked, and again once it goes, before its mark does. Not a name of
// MakeUniqueFolder's, so that no reader or clean-up of marked folders ever
// takes it for one.
constexpr char kStagedHead[] = ".";
constexpr char kStagedTail[] = ".staged";

std::string StagedName(const std::string& path) {
  return JoinPath(FolderOfPath(path), kStagedHead + FileNameOfPath(path) + kStagedTail);
}

// Whether `name` (a file name in the folder of `prefix`) is the staged name
// of a folder MakeUniqueFolder(prefix) makes.
bool IsStagedName(const std::string& name, const std::string& prefix) {
  return IsUniqueName(name, kStagedHead + FileNameOfPath(prefix), kStagedTail);
}

// What a folder's mark holds.
constexpr char kFolderMarkText[] = "Zephyrholms is making this folder; it goes when the folder is done.\n";
constexpr size_t kFolderMarkSize = sizeof kFolderMarkText - 1;

// The test's call at each step (SetFolderStepHookForTests).
std::mutex g_stepMu;
std::function<void(const char*)>& StepHook() {
  static auto* hook = new std::function<void(const char*)>();
  return *hook;
}

void Step(const char* step) {
  std::function<void(const char*)> hook;
  {
    std::lock_guard<std::mutex> lock(g_stepMu);
    hook = StepHook();
  }
  if (hook) hook(step);
}

// Writes the mark into the folder `dir`, made only where nothing is. False
// with `error` set when it cannot be made whole; a mark made in part goes.
bool WriteMark(const std::string& dir, std::string& error) {
  const std::string mark = JoinPath(dir, kFolderMarkName);
  int fd;
  do {
    fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  bool marked = fd >= 0;
  if (marked) {
    Step("mark-begun");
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
  if (marked) return true;
  error = mark + ": " + std::strerror(failure);
  if (fd >= 0) ::unlink(mark.c_str());  // only the mark made here
  return false;
}

// Gives the marked folder `staged` the name `path`, never over anything
// there (EEXIST when taken). MoveWithoutReplacing is not used: where the
// file system refuses rename flags it claims a folder's new name with an
// empty folder first, which a kill would leave there unmarked. Here the
// name is looked at instead; a plain rename of a folder goes only over an
// empty folder, so at worst over one made at that very name in between.
bool NameMarkedFolder(const std::string& staged, const std::string& path) {
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return errno == ENOENT && ::rename(staged.c_str(), path.c_str()) == 0;
}

// What the folder open as `dir` holds of its mark: all of it, a mark cut
// short (a regular file at the mark's name of the folder's owner, holding
// the start of the mark's text: a program killed as it wrote it), or none
// (nothing there, or anything else: a link, a FIFO, another text). The
// mark is looked at before it is opened: only a regular file is ever
// opened.
enum class Mark { kNone, kCutShort, kWhole };

Mark MarkIn(int dir, const struct stat& folder) {
  struct stat mark;
  if (::fstatat(dir, kFolderMarkName, &mark, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(mark.st_mode) ||
      mark.st_uid != folder.st_uid || static_cast<uint64_t>(mark.st_size) > kFolderMarkSize)
    return Mark::kNone;
  const int fd = ::openat(dir, kFolderMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  Mark found = Mark::kNone;
  struct stat opened;
  char text[kFolderMarkSize + 1];
  if (fd >= 0 && ::fstat(fd, &opened) == 0 && SameFile(opened, mark)) {
    ssize_t n;
    do {
      n = ::read(fd, text, sizeof text);
    } while (n < 0 && errno == EINTR);
    const size_t got = n < 0 ? kFolderMarkSize + 1 : static_cast<size_t>(n);
    if (got <= kFolderMarkSize && std::memcmp(text, kFolderMarkText, got) == 0)
      found = got == kFolderMarkSize ? Mark::kWhole : Mark::kCutShort;
  }
  if (fd >= 0) ::close(fd);
  return found;
}

// The folder at `path` opened, when it is a directory of this user's and
// not a link (O_NOFOLLOW: a link, even to a marked folder, is not one); -1
// else.
int OpenOwnFolder(const std::string& path, struct stat& folder) {
  const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0 && (::fstat(dir, &folder) != 0 || folder.st_uid != ::geteuid())) {
    ::close(dir);
    return -1;
  }
  return dir;
}

// What a folder at a staged name holds, when it is one the suite left: its
// mark whole (and anything with it), or nothing but at most a mark cut
// short. kNone for anything else there.
enum class Staged { kNone, kMarked, kBare };

Staged LookAtStaged(const std::string& path) {
  struct stat folder;
  const int dir = OpenOwnFolder(path, folder);
  if (dir < 0) return Staged::kNone;
  const Mark mark = MarkIn(dir, folder);
  Staged found = mark == Mark::kWhole ? Staged::kMarked : Staged::kNone;
  if (found == Staged::kNone) {
    // Bare: nothing in it but the mark cut short, if that.
    const int copy = ::dup(dir);
    DIR* list = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (list == nullptr && copy >= 0) ::close(copy);
    if (list != nullptr) {
      found = Staged::kBare;
      while (const dirent* entry = ::readdir(list)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (name == kFolderMarkName && mark == Mark::kCutShort)) continue;
        found = Staged::kNone;
        break;
      }
      ::closedir(list);
    }
  }
  ::close(dir);
  return found;
}

// Removes a folder at a staged name that the suite left (LookAtStaged):
// what it holds but the mark, then the mark, then the folder. True when it
// went.
bool RemoveStaged(const std::string& staged) {
  if (LookAtStaged(staged) == Staged::kNone) return false;
  std::vector<std::string> held;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(staged, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() != kFolderMarkName) held.push_back(it->path().string());
  for (const std::string& path : held) RemoveTree(path);
  Step("emptied");
  if (::unlink(JoinPath(staged, kFolderMarkName).c_str()) != 0 && errno != ENOENT) return false;
  Step("unmarked");
  return ::rmdir(staged.c_str()) == 0;
}

// The marked folders of `prefix`, and the folders at their staged names,
// in its folder: `marked` gets the one kind, `staged` the other.
void FoldersLeft(const std::string& prefix, std::vector<std::string>& marked, std::vector<std::string>& staged) {
  // The folder as `prefix` writes it, so that the paths compare with it.
  const std::string folder = prefix.substr(0, prefix.size() - FileNameOfPath(prefix).size());
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.push_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + name;
    if (IsMarkedFolder(path, prefix))
      marked.push_back(path);
    else if (IsStagedName(name, prefix) && LookAtStaged(path) != Staged::kNone)
      staged.push_back(path);
  }
}

}  // namespace

void SetFolderStepHookForTests(std::function<void(const char* step)> hook) {
  std::lock_guard<std::mutex> lock(g_stepMu);
  StepHook() = std::move(hook);
}

std::string MakeMarkedFolder(const std::string& prefix, std::string& error) {
  std::random_device random;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string path = UniqueName(prefix, random), staged = StagedName(path);
    if (::mkdir(staged.c_str(), 0755) != 0) {
      if (errno == EEXIST) continue;
      error = staged + ": " + std::strerror(errno);
      return "";
    }
    Step("made");
    if (!WriteMark(staged, error)) {
      ::rmdir(staged.c_str());
      return "";
    }
    Step("marked");
    if (NameMarkedFolder(staged, path)) {
      Step("named");
      return path;
    }
    const int failure = errno;
    // Only what was made here goes: the mark, then the folder.
    ::unlink(JoinPath(staged, kFolderMarkName).c_str());
    ::rmdir(staged.c_str());
    if (failure == EEXIST) continue;
    error = path + ": " + std::strerror(failure);
    return "";
  }
  error = prefix + "XXXXXX: every name tried is taken";
  return "";
}

bool IsMarkedFolder(const std::string& path, const std::string& prefix) {
  if (!IsUniqueName(path, prefix)) return false;
  struct stat folder;
  const int dir = OpenOwnFolder(path, folder);
  if (dir < 0) return false;
  const bool marked = MarkIn(dir, folder) == Mark::kWhole;
  ::close(dir);
  return marked;
}

bool RemoveMarkedFolder(const std::string& path, const std::string& prefix) {
  if (!IsMarkedFolder(path, prefix)) {
    errno = EPERM;
    return false;
  }
  const std::string staged = StagedName(path);
  if (!MoveWithoutReplacing(path, staged)) return false;
  Step("going");
  return RemoveStaged(staged);
}

bool HasMarkedFoldersLeft(const std::string& prefix) {
  std::vector<std::string> marked, staged;
  FoldersLeft(prefix, marked, staged);
  return !marked.empty() || !staged.empty();
}

int RemoveMarkedFoldersLeft(const std::string& prefix, const std::function<bool(const std::string& folder)>& before) {
  std::vector<std::string> marked, staged;
  FoldersLeft(prefix, marked, staged);
  int removed = 0;
  for (const std::string& path : marked)
    if ((!before || before(path)) && RemoveMarkedFolder(path, prefix)) ++removed;
  for (const std::string& path : staged)
    if (RemoveStaged(path)) ++removed;
  return removed;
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
  if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
    Step("swapped");
    if (!MoveWithoutReplacing(made, aside))
      aside = made;
    else
      Step("link-aside");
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
  if (LeftAloneThisRun(path)) {
    errno = EBUSY;
    return false;
  }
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
