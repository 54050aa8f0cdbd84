#include "platform/system/notices.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/system/files.h"
#include "platform/system/thread.h"

namespace plat {
namespace {

std::mutex g_mu;
std::vector<std::string>& Pending() {
  static auto* pending = new std::vector<std::string>();
  return *pending;
}
std::string& KeptFile() {
  static auto* file = new std::string();
  return *file;
}

// The kept notices, each followed by a 0 byte; a few dozen at most.
constexpr uint64_t kMaxKeptBytes = 64 << 10;
// How long a program waits for another one adding to or taking the kept
// file: one stopped while it holds the file (a debugger, Ctrl-Z) never
// stops this one.
constexpr uint32_t kLockWaitMs = 2000;

enum class Lock { kHeld, kBusy, kNone };

// Locks the kept file open at `fd` against the other programs adding to or
// taking it. kNone where the file system has no locks: the file is used
// without, as it was before there were any.
Lock LockKept(int fd) {
  for (uint32_t waited = 0;; waited += 10) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::kHeld;
    if (errno != EWOULDBLOCK && errno != EINTR) return Lock::kNone;
    if (waited >= kLockWaitMs) return Lock::kBusy;
    Sleep(10);
  }
}

// Opens the kept file for adding, locked: the file the path leads to now
// (a taker may move the opened one away before the lock is had; a record
// added to that one would be lost with it), or -1. A link or anything but a
// regular file there is left alone.
int OpenKeptForAdding(const std::string& file) {
  for (int tries = 0; tries < 8; ++tries) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat opened, there;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return -1;
    }
    const Lock lock = LockKept(fd);
    if (lock == Lock::kBusy) {
      ::close(fd);
      return -1;
    }
    if (lock == Lock::kNone || (::lstat(file.c_str(), &there) == 0 && SameFile(opened, there))) return fd;
    ::close(fd);
  }
  return -1;
}

// Adds one record to the kept file, whole or not at all, and only while
// the file stays within its cap. Programs add at once: the lock keeps their
// look at the size and their write together.
bool AddToKept(const std::string& file, const std::string& text) {
  const std::string record = text + '\0';
  const int fd = OpenKeptForAdding(file);
  if (fd < 0) return false;
  struct stat st;
  bool added = false;
  if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) + record.size() <= kMaxKeptBytes) {
    const ssize_t n = ::write(fd, record.data(), record.size());
    added = n == static_cast<ssize_t>(record.size());
    // Part of a record (a full disk) is taken back: the file holds whole
    // records only.
    if (!added && n > 0) (void)!::ftruncate(fd, st.st_size);
  }
  ::close(fd);
  return added;
}

// What a notice is compared by: the same notice told again differs only in
// the numbers inside its names (the time and count in a kept file's name).
// A number standing as a word of its own (an amount: "7 brick") counts:
// notices of other amounts are other notices.
std::string Sameness(const std::string& text) {
  std::string out;
  for (size_t word = 0; word < text.size();) {
    size_t end = word;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    const std::string w = text.substr(word, end - word);
    const bool number = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == ',' || c == '.';
    });
    for (size_t i = 0; i < w.size(); ++i) {
      const bool digit = std::isdigit(static_cast<unsigned char>(w[i])) != 0;
      const bool before = (w[i] == '-' || w[i] == '.') && i + 1 < w.size() &&
                          std::isdigit(static_cast<unsigned char>(w[i + 1])) != 0;
      if (number || (!digit && !before)) out += w[i];
    }
    for (; end < text.size() && std::isspace(static_cast<unsigned char>(text[end])); ++end) out += text[end];
    word = end;
  }
  return out;
}

}  // namespace

void PostNotice(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (!KeptFile().empty() && AddToKept(KeptFile(), text)) return;
  Pending().push_back(text);
}

std::vector<std::string> TakeNotices() {
  std::vector<std::string> posted;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    posted.swap(Pending());
  }
  // Each notice once, in the words it was first told (a registry kept
  // aside again and again: the first file kept holds the player's options),
  // where it was told last (a saving that failed, worked and failed again
  // ends failing), with how many times.
  struct Told {
    size_t first, last;
    int times;
  };
  std::map<std::string, Told> told;  // by sameness
  for (size_t i = 0; i < posted.size(); ++i) {
    const auto [at, fresh] = told.emplace(Sameness(posted[i]), Told{i, i, 1});
    if (!fresh) {
      at->second.last = i;
      ++at->second.times;
    }
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < posted.size(); ++i) {
    const Told& seen = told[Sameness(posted[i])];
    if (seen.last != i) continue;
    out.push_back(posted[seen.first]);
    if (seen.times > 1) out.back() += "\n(said " + std::to_string(seen.times) + " times)";
  }
  return out;
}

void KeepNoticesFor(const std::string& file) {
  std::lock_guard<std::mutex> lock(g_mu);
  KeptFile() = file;
  if (file.empty()) return;
  std::vector<std::string> left;
  for (const std::string& text : Pending())
    if (!AddToKept(file, text)) left.push_back(text);
  Pending().swap(left);
}

namespace {

// Posts the notices in `taken` (a kept file moved away from `file` by its
// taker) and removes it once read whole; else it goes back to `file` for
// the next taker, or is kept aside.
void TakeMovedNotices(const std::string& file, const std::string& taken) {
  ReadOnlyFile kept(taken);
  // A program that opened the file before it was moved adds its record
  // before the lock is had, or finds it moved and starts a new file.
  if (!kept.IsOpen() || LockKept(kept.fd()) == Lock::kBusy) {
    // Not read: back for the next taker (or left under the name taken).
    MoveWithoutReplacing(taken, file);
    return;
  }
  struct stat locked;
  const uint64_t size = ::fstat(kept.fd(), &locked) == 0 ? static_cast<uint64_t>(locked.st_size) : kept.size();
  std::vector<char> bytes(static_cast<size_t>(size < kMaxKeptBytes ? size : kMaxKeptBytes));
  bytes.resize(kept.Read(bytes.data(), bytes.size()));
  const bool whole = bytes.size() == size;
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != 0) continue;
    // What follows the last 0 is a notice too when the file ends there.
    if (i == bytes.size() && !whole) break;
    if (i > start) PostNotice(std::string(bytes.data() + start, i - start));
    start = i + 1;
  }
  if (whole) {
    ::unlink(taken.c_str());
    return;
  }
  // Larger than the suite ever makes it (or not read to its end): what was
  // not read is kept aside, never removed.
  std::string aside = file + ".broken";
  for (int n = 1; !MoveWithoutReplacing(taken, aside); ++n) {
    if (n == 100) {
      aside = taken;
      break;
    }
    aside = file + ".broken." + std::to_string(n);
  }
  const size_t slash = aside.rfind('/');
  PostNotice("Not every notice kept for the window\ncould be shown: there were too many.\nThey are kept in\n" +
             aside.substr(slash == std::string::npos ? 0 : slash + 1) + ".");
}

// The files "<file>.taken-<pid>" that takers which ended before they were
// done left (the process is gone, or is this one: takes here are one at a
// time). A taker still running is left to finish.
std::vector<std::string> LeftByTakers(const std::string& file) {
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
  const std::string prefix = file.substr(slash == std::string::npos ? 0 : slash + 1) + ".taken-";
  std::vector<std::string> left;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.find_first_not_of("0123456789", prefix.size()) != std::string::npos || name.size() > prefix.size() + 9)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name.substr(prefix.size())));
    if (pid != ::getpid() && (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH)) continue;
    struct stat st;
    const std::string path = folder + name;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) left.push_back(path);
  }
  return left;
}

}  // namespace

void TakeKeptNotices(const std::string& file) {
  // One take at a time in a program: a file under this program's taken
  // name is a leftover, never another thread's take.
  static std::mutex taking;
  const std::lock_guard<std::mutex> one(taking);
  const std::string taken = file + ".taken-" + std::to_string(::getpid());
  // What a taker killed between its move and its read left is read first.
  for (const std::string& left : LeftByTakers(file))
    if (left == taken || MoveWithoutReplacing(left, taken)) TakeMovedNotices(file, taken);
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // Moved away first: a program adding meanwhile starts a new file, and a
  // second taker finds none. Never over anything: what is at the taken
  // name stays until it is read.
  if (!MoveWithoutReplacing(file, taken)) return;
  TakeMovedNotices(file, taken);
}

}  // namespace plat
