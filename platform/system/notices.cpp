#include "platform/system/notices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/system/files.h"
#include "platform/system/kept_aside.h"
#include "platform/system/locks.h"
#include "platform/system/shut_out.h"

namespace plat {
namespace {

// Held while a notice is posted and while the kept file is added to or
// taken: this program's adds and takes come one after the other, so that
// the lock on the kept file is only ever another program's to wait for,
// and no descriptor of it is closed here while another one holds its lock.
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

std::mutex g_hookMu;
std::function<void(bool taking)>& WaitHook() {
  static auto* hook = new std::function<void(bool taking)>();
  return *hook;
}

// What a wait for another's lock on a kept file calls as it begins.
std::function<void()> Waiting(bool taking) {
  std::lock_guard<std::mutex> hold(g_hookMu);
  const std::function<void(bool)> hook = WaitHook();
  if (!hook) return {};
  return [hook, taking] { hook(taking); };
}

// --- Adding

// What stands at the kept file's place.
enum class Place { kFree, kFile, kOdd, kShut };

// kOdd for anything there but a file: a FIFO, a socket or a device, a
// folder, a link (also one that leads nowhere); kShut for a file this
// program may not read and write (its owner or mode), which is not damaged
// and is left as it is. Only looked at and asked about, never opened:
// closing a descriptor of the file would drop every POSIX lock the process
// holds on it (a lock as NFS makes it).
Place LookAt(const std::string& file) {
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) return IsShutOut(errno) ? Place::kShut : Place::kFree;
  if (!S_ISREG(st.st_mode)) return Place::kOdd;
  // As this process would open it: its effective user and capabilities.
  if (::faccessat(AT_FDCWD, file.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return Place::kFile;
  return errno == ENOENT ? Place::kFree : IsShutOut(errno) ? Place::kShut : Place::kFile;
}

// Tells of a kept file this program may not read and write: it is left as
// it is, what it holds is shown once the player has put its mode right,
// and what this program posts stays with it (told again, it is shown once:
// TakeNotices).
void TellShut(const std::string& file, std::vector<std::string>& told) {
  std::fprintf(stderr, "notices: %s may not be read and written (its owner or mode); left as it is\n", file.c_str());
  const ShutOut shut = WhatShutsOut(file);
  told.push_back("The file of notices for the window\n" + FileNameOfPath(file) + " may not be read or written:\n" +
                 SayWhyShutOut(shut) + "\nIt is left as it is.\n" + SayHowToLetIn(shut) + ".");
}

// Keeps aside what stands at the kept file's place and is not a file this
// program can read and write, never removing it, so that a fresh file
// starts there; the notice saying so goes to `told`. The caller holds the
// folder's lock, which whoever moves anything away from the place takes,
// so that what is moved is what was looked at. False when the place cannot
// be used.
bool KeepOddAsideLocked(const std::string& file, std::vector<std::string>& told) {
  if (LookAt(file) != Place::kOdd) return true;  // kept aside meanwhile
  const std::string aside = MoveAsideAsBroken(file, file);
  const std::string said = "The file of notices for the window\n" + FileNameOfPath(file) + " cannot be read.\n";
  if (aside.empty()) {
    std::fprintf(stderr, "notices: %s is not a file that can be read and cannot be moved aside: %s\n", file.c_str(),
                 std::strerror(errno));
    told.push_back(said + "It cannot be moved aside;\nit is left as it is.");
    return false;
  }
  std::fprintf(stderr, "notices: %s is not a file that can be read; kept as %s\n", file.c_str(), aside.c_str());
  told.push_back(said + "It is kept as\n" + FileNameOfPath(aside) + ".");
  return true;
}

bool KeepOddAside(const std::string& file, std::vector<std::string>& told) {
  const FolderLock turn(FolderOfPath(file), kLockWaitMs);
  return !turn.busy() && KeepOddAsideLocked(file, told);
}

// Opens the kept file for adding, locked: the file the path leads to now
// (a taker may move the opened one away before the lock is had; a record
// added to that one would be lost with it), or -1. What stands there and
// is not such a file is kept aside first (`told` says so).
int OpenKeptForAdding(const std::string& file, std::vector<std::string>& told) {
  LockedOpen how;
  how.flags = O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  how.waitMs = kLockWaitMs;
  how.waiting = Waiting(false);
  for (int tries = 0; tries < 8; ++tries) {
    // Looked at first: a device is never opened, nor a FIFO waited on.
    const Place place = LookAt(file);
    if (place == Place::kShut) {
      TellShut(file, told);
      return -1;
    }
    if (place == Place::kOdd) {
      if (!KeepOddAside(file, told)) return -1;
      continue;
    }
    LockedOpenResult result;
    const int fd = OpenAndLock(file, how, result);
    // Where the file system has no locks the file is used without, as it
    // was before there were any.
    if (fd >= 0) return fd;
    if (result == LockedOpenResult::kReplaced) continue;
    if (result == LockedOpenResult::kBusy || LookAt(file) != Place::kOdd) return -1;
  }
  return -1;
}

// Adds one record to the open kept file, whole or not at all, and only
// while the file stays within its cap. Programs add at once: the lock keeps
// their look at the size and their write together.
bool AddRecord(int fd, const std::string& text) {
  const std::string record = text + '\0';
  struct stat st;
  if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) + record.size() > kMaxKeptBytes) return false;
  const ssize_t n = ::write(fd, record.data(), record.size());
  // Part of a record (a full disk) is taken back: the file holds whole
  // records only.
  if (n != static_cast<ssize_t>(record.size()) && n > 0) (void)!::ftruncate(fd, st.st_size);
  return n == static_cast<ssize_t>(record.size());
}

// Adds a notice to the kept file. One that cannot be added stays in the
// program's list (the caller's), as does what keeping an odd file aside
// had to say and could not add.
bool AddToKept(const std::string& file, const std::string& text) {
  std::vector<std::string> told;
  const int fd = OpenKeptForAdding(file, told);
  for (const std::string& t : told)
    if (fd < 0 || !AddRecord(fd, t)) Pending().push_back(t);
  const bool added = fd >= 0 && AddRecord(fd, text);
  LetGoAndClose(fd);
  return added;
}

// --- Telling once what was told again and again

// A kept file's name in a notice: where it stands, how long it is and how
// much of it names the file kept and how (up to and with ".broken", or
// ".corrupt-"); the rest is its mark, the time and count it was kept by.
struct KeptName {
  size_t at, length, stem;
};

bool AllDigits(const std::string& word, size_t from, size_t to) {
  if (from >= to || to > word.size()) return false;
  for (size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

// The length of the stem of `word` when it is a name a file kept aside gets
// (MoveAsideAsBroken's "<file>.broken" and "<file>.broken.<n>", the
// registry's "<file>.corrupt-<YYYYMMDD>-<HHMMSS>" and "...-<n>"), else 0.
size_t KeptStem(const std::string& word) {
  const size_t broken = word.rfind(kBrokenSuffix);
  if (broken != std::string::npos && broken > 0) {
    const size_t end = broken + std::strlen(kBrokenSuffix);
    if (end == word.size() || (word[end] == '.' && AllDigits(word, end + 1, word.size()))) return end;
  }
  const size_t corrupt = word.rfind(kCorruptInfix);
  if (corrupt != std::string::npos && corrupt > 0) {
    const size_t date = corrupt + std::strlen(kCorruptInfix), time = date + 9, end = time + 6;
    if (AllDigits(word, date, date + 8) && word.size() >= end && word[date + 8] == '-' && AllDigits(word, time, end) &&
        (word.size() == end || (word[end] == '-' && AllDigits(word, end + 1, word.size()))))
      return date;
  }
  return 0;
}

// The names of kept files in a notice, in order.
std::vector<KeptName> KeptNames(const std::string& text) {
  std::vector<KeptName> names;
  auto blank = [&text](size_t i) { return std::isspace(static_cast<unsigned char>(text[i])) != 0; };
  for (size_t at = 0; at < text.size();) {
    if (blank(at)) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !blank(end)) ++end;
    // The punctuation around a name is not part of it.
    size_t from = at, to = end;
    while (from < to && text[from] == '(') ++from;
    while (to > from && std::strchr(".,;:)", text[to - 1]) != nullptr) --to;
    if (const size_t stem = KeptStem(text.substr(from, to - from))) names.push_back({from, to - from, stem});
    at = end;
  }
  return names;
}

// What a notice is compared by: every word as it stands, but for the marks
// of the kept files it names. A notice told again of the same file, kept
// aside again under another mark, says the same; a file whose name differs
// in a number is another file, and an amount ("7 brick") another amount.
std::string Sameness(const std::string& text, const std::vector<KeptName>& names) {
  std::string out;
  size_t from = 0;
  for (const KeptName& name : names) {
    out.append(text, from, name.at + name.stem - from);
    out += '\0';  // the mark, in a character no notice holds
    from = name.at + name.length;
  }
  out.append(text, from, std::string::npos);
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
  // Each notice once, in the words it was first told (a saving that
  // failed, worked and failed again ends failing), where it was told last,
  // with how many times. A kept file it names under another mark at each
  // telling (a registry kept aside at each start) is said by how many were
  // kept and the name they share.
  struct Told {
    size_t first = 0, last = 0;
    int times = 0;
    std::vector<std::vector<std::string>> kept;  // at each kept name of the notice: the names told there
  };
  std::map<std::string, Told> told;  // by sameness
  std::vector<std::string> sameness(posted.size());
  for (size_t i = 0; i < posted.size(); ++i) {
    const std::vector<KeptName> names = KeptNames(posted[i]);
    sameness[i] = Sameness(posted[i], names);
    Told& seen = told[sameness[i]];
    if (seen.times++ == 0) {
      seen.first = i;
      seen.kept.resize(names.size());
    }
    seen.last = i;
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string name = posted[i].substr(names[k].at, names[k].length);
      std::vector<std::string>& there = seen.kept[k];
      if (std::find(there.begin(), there.end(), name) == there.end()) there.push_back(name);
    }
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < posted.size(); ++i) {
    const Told& seen = told[sameness[i]];
    if (seen.last != i) continue;
    std::string text = posted[seen.first];
    const std::vector<KeptName> names = KeptNames(text);
    for (size_t k = names.size(); k-- > 0;) {
      if (seen.kept[k].size() < 2) continue;
      text.replace(names[k].at, names[k].length,
                   text.substr(names[k].at, names[k].stem) + "* (" + std::to_string(seen.kept[k].size()) + " files)");
    }
    if (seen.times > 1) text += "\n(said " + std::to_string(seen.times) + " times)";
    out.push_back(std::move(text));
  }
  return out;
}

void KeepNoticesFor(const std::string& file) {
  std::lock_guard<std::mutex> lock(g_mu);
  KeptFile() = file;
  if (file.empty()) return;
  std::vector<std::string> pending;
  pending.swap(Pending());
  for (const std::string& text : pending)
    if (!AddToKept(file, text)) Pending().push_back(text);
}

void SetKeptNoticesWaitHookForTests(std::function<void(bool taking)> hook) {
  std::lock_guard<std::mutex> hold(g_hookMu);
  WaitHook() = std::move(hook);
}

namespace {

// --- Taking

// Reads the notices in `taken` (a kept file moved away from `file` by this
// taker) into `notices`, and removes it once read whole; else it goes back
// to `file` for the next taker, or is kept aside.
void ReadTaken(const std::string& file, const std::string& taken, std::vector<std::string>& notices) {
  LockedOpen how;
  // Opened for writing as well: where locks are emulated with POSIX ones
  // (NFS), an exclusive lock needs it.
  how.flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  how.waitMs = kLockWaitMs;
  how.waiting = Waiting(true);
  LockedOpenResult result;
  // A program that opened the file before it was moved adds its record
  // before the lock is had, or finds it moved and starts a new file.
  const int fd = OpenAndLock(taken, how, result);
  struct stat locked;
  if (fd < 0 || ::fstat(fd, &locked) != 0) {
    LetGoAndClose(fd);
    // Not read: back for the next taker (or left under the name taken).
    MoveWithoutReplacing(taken, file);
    return;
  }
  const uint64_t size = static_cast<uint64_t>(locked.st_size);
  std::vector<char> bytes(static_cast<size_t>(size < kMaxKeptBytes ? size : kMaxKeptBytes));
  size_t read = 0;
  while (read < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + read, bytes.size() - read);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    read += static_cast<size_t>(n);
  }
  bytes.resize(read);
  const bool whole = bytes.size() == size;
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != 0) continue;
    // What follows the last 0 is a notice too when the file ends there.
    if (i == bytes.size() && !whole) break;
    if (i > start) notices.emplace_back(bytes.data() + start, i - start);
    start = i + 1;
  }
  if (whole) {
    ::unlink(taken.c_str());
    LetGoAndClose(fd);
    return;
  }
  // Larger than the suite ever makes it (or not read to its end): what was
  // not read is kept aside, never removed.
  std::string aside = MoveAsideAsBroken(taken, file);
  LetGoAndClose(fd);
  if (aside.empty()) aside = taken;
  notices.push_back("Not every notice kept for the window\ncould be shown: there were too many.\nThey are kept in\n" +
                    FileNameOfPath(aside) + ".");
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

// Takes the notices kept in `file` into `notices`: what a taker killed
// between its move and its read left first, then the file.
void Take(const std::string& file, std::vector<std::string>& notices) {
  const std::string taken = file + ".taken-" + std::to_string(::getpid());
  for (const std::string& left : LeftByTakers(file))
    if (left == taken || MoveWithoutReplacing(left, taken)) ReadTaken(file, taken, notices);
  {
    const FolderLock turn(FolderOfPath(file), kLockWaitMs);
    if (turn.busy()) return;
    switch (LookAt(file)) {
      case Place::kFree:
        return;
      case Place::kOdd:
        KeepOddAsideLocked(file, notices);
        return;
      case Place::kShut:
        TellShut(file, notices);
        return;
      case Place::kFile:
        break;
    }
    // Moved away first: a program adding meanwhile starts a new file, and a
    // second taker finds none. Never over anything: what is at the taken
    // name stays until it is read.
    if (!MoveWithoutReplacing(file, taken)) return;
  }
  ReadTaken(file, taken, notices);
}

}  // namespace

void TakeKeptNotices(const std::string& file) {
  std::vector<std::string> notices;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    Take(file, notices);
  }
  for (const std::string& text : notices) PostNotice(text);
}

}  // namespace plat
