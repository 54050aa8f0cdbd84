#include "platform/system/process.h"

#include "platform/system/runtime_dir.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/system/files.h"
#include "platform/system/locks.h"

extern char** environ;

namespace plat {

// ------------------------------------------------------------ exit codes

int ExitStatusFor(uint32_t code) {
  if (code == kExitCodeNoMemory) return kExitStatusNoMemory;
  return static_cast<int>(code & 0xFF);
}

uint32_t ExitCodeFromStatus(int exitStatus) {
  if (exitStatus == kExitStatusNoMemory) return kExitCodeNoMemory;
  return static_cast<uint32_t>(exitStatus);
}

uint32_t ExitCodeFromWaitStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return ExitCodeFromStatus(WEXITSTATUS(waitStatus));
  if (WIFSIGNALED(waitStatus)) return 128u + static_cast<uint32_t>(WTERMSIG(waitStatus));
  return 0;
}

void ExitProcess(uint32_t code) { std::exit(ExitStatusFor(code)); }

// ------------------------------------------------------- starting programs

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const std::string& argv0) {
  if (!IsExecutableFile(program)) return nullptr;
  std::vector<std::string> strings;
  strings.reserve(args.size() + 1);
  strings.push_back(argv0.empty() ? program : argv0);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  // A SIGPIPE ignored here (QuitSignalScope) is not the child's business.
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return nullptr;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return nullptr;
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  if (reaped_) return;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != 0) return;  // ended now, or not ours
  // Still running: reap it when it ends, so it leaves no zombie behind.
  int pid = pid_;
  std::thread([pid] {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

uint32_t ChildProcess::Wait() {
  if (reaped_) return code_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  reaped_ = true;
  code_ = r == pid_ ? ExitCodeFromWaitStatus(status) : 0;
  return code_;
}

bool ChildProcess::TryWait(uint32_t* code) {
  if (!reaped_) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return false;
    reaped_ = true;
    code_ = r == pid_ ? ExitCodeFromWaitStatus(status) : 0;
  }
  if (code) *code = code_;
  return true;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> out;
  std::string cur;
  bool inArg = false, quoted = false;
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      inArg = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArg) out.push_back(cur);
      cur.clear();
      inArg = false;
    } else {
      cur.push_back(c);
      inArg = true;
    }
  }
  if (inArg) out.push_back(cur);
  return out;
}

std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line.push_back(' ');
    if (argv[i]) line += argv[i];
  }
  return line;
}

// --------------------------------------------------------- single instance

SingleInstanceLock::~SingleInstanceLock() { Release(); }

std::string SingleInstanceLock::PathIn(const std::string& dir, const std::string& name) {
  std::string file = name;
  for (char& c : file)
    if (c == '/') c = '_';
  return JoinPath(dir, file + ".lock");
}

std::string SingleInstanceLock::PathFor(const std::string& name) {
  // Locks live with the window entries, in the user's private runtime
  // folder: nobody else can plant or hold a lock there. Without that folder
  // there is no lock (the acquire fails and says so).
  const std::string dir = RuntimeDir();
  return dir.empty() ? std::string() : PathIn(dir, name);
}

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::string& name) {
  Release();
  // Made in the runtime folder (InRuntimeDir): when a program of the home
  // that ends takes the folder away between its making and the lock
  // file's, both are made again.
  bool folder = false;
  Result result = Result::kFailed;
  runtimeDirsTried_.clear();
  InRuntimeDir(
      [&](const std::string& dir) {
        folder = true;
        result = AcquireFile(PathIn(dir, name));
        return result != Result::kFailed;
      },
      &runtimeDirsTried_);
  if (!folder) {
    error_ = "no private runtime folder for the lock of " + name + " (tried ";
    for (size_t i = 0; i < runtimeDirsTried_.size(); ++i) error_ += (i ? ", " : "") + runtimeDirsTried_[i];
    error_ += ")";
  }
  return result;
}

SingleInstanceLock::Result SingleInstanceLock::AcquireFile(const std::string& path) {
  Release();
  error_.clear();
  // A holder removes the file as it lets go (Release, RemoveUnheldLockFile):
  // a lock taken on a file that is no longer the one at the path is worth
  // nothing, and the next try takes the new file.
  LockedOpen how;
  how.flags = O_RDWR | O_CREAT | O_NOFOLLOW;
  for (int attempt = 0; attempt < 100; ++attempt) {
    LockedOpenResult result;
    const int fd = OpenAndLock(path, how, result);
    switch (result) {
      case LockedOpenResult::kHeld:
        fd_ = fd;
        path_ = path;
        return Result::kAcquired;
      case LockedOpenResult::kReplaced:
        continue;
      case LockedOpenResult::kBusy:
        return Result::kHeldElsewhere;
      case LockedOpenResult::kNotAFile:
        error_ = path + ": not a lock file";
        return Result::kFailed;
      case LockedOpenResult::kNoLocks:
      case LockedOpenResult::kFailed:
        error_ = path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return Result::kFailed;
    }
  }
  error_ = path + ": keeps being replaced";
  return Result::kFailed;
}

void SingleInstanceLock::Release() {
  if (fd_ >= 0) {
    // Removed while still held: nobody can take the old file meanwhile.
    if (IsFileAtPath(fd_, path_)) ::unlink(path_.c_str());
    LetGoAndClose(fd_);  // closing the only descriptor releases the lock
    fd_ = -1;
  }
}

bool SingleInstanceLock::IsFileAtPath(int fd, const std::string& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(held, named);
}

bool SingleInstanceLock::RemoveUnheldLockFile(const std::string& path) {
  // One this process holds is not opened a second time (OpenAndLock):
  // where the lock is a POSIX one (NFS) it would be taken again and the
  // file removed under its holder, or the lock dropped at the close.
  LockedOpen how;
  how.flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK;
  LockedOpenResult result;
  const int fd = OpenAndLock(path, how, result);
  if (result != LockedOpenResult::kHeld) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  const bool removed = ::unlink(path.c_str()) == 0;
  LetGoAndClose(fd);
  return removed;
}

// -------------------------------------------- signals that ask to end

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> g_quitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
bool g_quitScopeActive = false;
struct sigaction g_savedActions[3];
struct sigaction g_savedPipeAction;
// The self-pipe: one byte written for every quit noted; made by the first
// scope and kept for the life of the process.
int g_quitPipe[2] = {-1, -1};
// The deadline after a quit (SetQuitDeadline): seconds (0: none), the exit
// status and what is said on stderr then.
std::atomic<unsigned> g_deadlineSeconds{0};
std::atomic<bool> g_deadlineArmed{false};
int g_deadlineStatus = 1;
char g_deadlineMessage[256] = {};

// Only calls that are safe in a signal handler: an atomic store, write(),
// alarm().
void NoteQuitSignal(int sig) {
  const int savedErrno = errno;
  g_quitSignal.store(sig, std::memory_order_relaxed);
  if (g_quitPipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_quitPipe[1], &byte, 1);  // a full pipe wakes anyway
  }
  const unsigned seconds = g_deadlineSeconds.load(std::memory_order_relaxed);
  if (seconds > 0 && !g_deadlineArmed.exchange(true)) ::alarm(seconds);
  errno = savedErrno;
}

void DeadlinePassed(int) {
  [[maybe_unused]] ssize_t n = ::write(2, g_deadlineMessage, std::strlen(g_deadlineMessage));
  ::_exit(g_deadlineStatus);
}

}  // namespace

QuitSignalScope::QuitSignalScope() {
  if (g_quitScopeActive) return;
  g_quitScopeActive = installed_ = true;
  g_quitSignal.store(0);
  if (g_quitPipe[0] < 0 && ::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) g_quitPipe[0] = g_quitPipe[1] = -1;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = &NoteQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // a slow call the signal lands in goes on
  for (size_t i = 0; i < std::size(kQuitSignals); ++i)
    ::sigaction(kQuitSignals[i], &sa, &g_savedActions[i]);
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &g_savedPipeAction);
}

QuitSignalScope::~QuitSignalScope() {
  if (!installed_) return;
  for (size_t i = 0; i < std::size(kQuitSignals); ++i)
    ::sigaction(kQuitSignals[i], &g_savedActions[i], nullptr);
  ::sigaction(SIGPIPE, &g_savedPipeAction, nullptr);
  g_quitScopeActive = false;
}

int TakeQuitSignal() {
  // Emptied before the flag is taken: a signal in between leaves its byte,
  // so that no noted quit goes without a wake.
  if (g_quitPipe[0] >= 0) {
    char buf[64];
    while (::read(g_quitPipe[0], buf, sizeof buf) > 0) {
    }
  }
  return g_quitSignal.exchange(0);
}

bool QuitNoted() { return g_quitSignal.load() != 0; }

int QuitSignalFd() { return g_quitPipe[0]; }

void NoteQuit(int sig) { NoteQuitSignal(sig); }

void SetQuitDeadline(unsigned seconds, int exitStatus, const std::string& message) {
  std::snprintf(g_deadlineMessage, sizeof g_deadlineMessage, "%s\n", message.c_str());
  g_deadlineStatus = exitStatus;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = &DeadlinePassed;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGALRM, &sa, nullptr);
  g_deadlineSeconds.store(seconds);
}

void CancelQuitDeadline() {
  g_deadlineSeconds.store(0);
  ::alarm(0);
}

// ------------------------------------------------- this machine and process

namespace {

// The kernel's small text files (/proc, /sys): a few kilobytes at most.
constexpr uint64_t kMaxKernelTextBytes = 1 << 20;

bool ReadText(const std::string& path, std::string& out) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, kMaxKernelTextBytes)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// The number after "<field>:" in kB, in bytes; false when missing.
bool MeminfoField(const std::string& text, const char* field, uint64_t& bytes) {
  std::string key = std::string(field) + ":";
  size_t pos = 0;
  while ((pos = text.find(key, pos)) != std::string::npos) {
    if (pos == 0 || text[pos - 1] == '\n') {
      const char* p = text.c_str() + pos + key.size();
      char* end = nullptr;
      unsigned long long kb = std::strtoull(p, &end, 10);
      if (end == p) return false;
      bytes = static_cast<uint64_t>(kb) * 1024u;
      return true;
    }
    pos += key.size();
  }
  return false;
}

}  // namespace

uint64_t FreeMemoryFromMeminfo(const std::string& text) {
  uint64_t bytes = 0;
  if (MeminfoField(text, "MemAvailable", bytes)) return bytes;
  if (MeminfoField(text, "MemFree", bytes)) return bytes;
  return 0;
}

uint64_t FreePhysicalMemory() {
  std::string text;
  if (ReadText("/proc/meminfo", text)) {
    uint64_t bytes = FreeMemoryFromMeminfo(text);
    if (bytes) return bytes;
  }
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

namespace {

// A supply of a device rather than of the machine (the battery of a
// wireless mouse, keyboard or pen, a pen's charger) says so in its scope;
// a supply without a scope is the machine's.
bool IsDeviceSupply(const std::string& base) {
  std::string scope;
  return ReadText(JoinPath(base, "scope"), scope) && Trimmed(scope) == "Device";
}

}  // namespace

bool IsOnExternalPower(const std::string& powerSupplyDir) {
  DIR* dir = ::opendir(powerSupplyDir.c_str());
  if (!dir) return true;  // no power supply information: a machine on mains
  bool online = false, battery = false;
  while (struct dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string base = JoinPath(powerSupplyDir, e->d_name);
    std::string type, value;
    if (!ReadText(JoinPath(base, "type"), type) || IsDeviceSupply(base)) continue;
    type = Trimmed(type);
    if (type == "Battery") {
      // A battery slot whose "present" says 0 holds no battery.
      if (!ReadText(JoinPath(base, "present"), value) || Trimmed(value) != "0") battery = true;
    } else if (type == "Mains" || type.compare(0, 3, "USB") == 0) {
      if (ReadText(JoinPath(base, "online"), value) && Trimmed(value) == "1") online = true;
    }
  }
  ::closedir(dir);
  return online || !battery;
}

int BatteryPercent(const std::string& powerSupplyDir) {
  DIR* dir = ::opendir(powerSupplyDir.c_str());
  if (!dir) return 255;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  ::closedir(dir);
  // The folder's order is the file system's: take the batteries by name.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string base = JoinPath(powerSupplyDir, name);
    std::string type, value;
    if (!ReadText(JoinPath(base, "type"), type) || Trimmed(type) != "Battery") continue;
    if (IsDeviceSupply(base) || !ReadText(JoinPath(base, "capacity"), value)) continue;
    char* end = nullptr;
    const std::string digits = Trimmed(value);
    const long percent = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != 0 || percent < 0) continue;
    // A driver that reports past full is full.
    return static_cast<int>(std::min(percent, 100L));
  }
  return 255;
}

std::string OwnProgramPath() { return OwnExecutablePath(); }

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

namespace {

// The fields after the command name of /proc/<pid>/stat ("S 1 ..."), or "".
std::string StatFields(uint32_t pid) {
  std::string text;
  if (pid == 0 || !ReadText("/proc/" + std::to_string(pid) + "/stat", text)) return {};
  size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 > text.size()) return {};
  return text.substr(close + 2);
}

}  // namespace

bool ProcessAlive(uint32_t pid) {
  std::string f = StatFields(pid);
  return !f.empty() && f[0] != 'Z' && f[0] != 'X';
}

uint64_t ProcessStartTime(uint32_t pid) {
  std::string f = StatFields(pid);
  // f starts at field 3 (state); the start time is field 22.
  size_t pos = 0;
  for (int field = 3; field < 22; ++field) {
    pos = f.find(' ', pos);
    if (pos == std::string::npos) return 0;
    ++pos;
  }
  return std::strtoull(f.c_str() + pos, nullptr, 10);
}

}  // namespace plat

namespace plat {

bool SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                   std::string* error) {
  if (!IsExecutableFile(program)) {
    if (error) *error = "not an executable file";
    return false;
  }
  // Everything the children use is made before the fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> strings;
  strings.push_back(program);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  pid_t mid = ::fork();
  if (mid < 0) {
    if (error) *error = std::strerror(errno);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return false;
  }
  if (mid == 0) {
    ::close(pipeFds[0]);
    ::setsid();
    pid_t pid = ::fork();
    if (pid == 0) {
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGPIPE, SIG_DFL);  // ignored by our QuitSignalScope, not the child's business
      ::execv(argv[0], argv.data());
      int err = errno;
      (void)!::write(pipeFds[1], &err, sizeof err);
      ::_exit(127);
    }
    if (pid < 0) {
      int err = errno;
      (void)!::write(pipeFds[1], &err, sizeof err);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  int status = 0;
  while (::waitpid(mid, &status, 0) < 0 && errno == EINTR) {
  }
  // The write end closes at the exec (or carries the exec's errno).
  int err = 0;
  ssize_t n;
  do {
    n = ::read(pipeFds[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(pipeFds[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    if (error) *error = std::strerror(err);
    return false;
  }
  return true;
}

std::string ProgramPathOfProcess(uint32_t pid) {
  if (pid == 0) return std::string();
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buf[4096];
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string path(buf, static_cast<size_t>(n));
  // A program file replaced since it started reads "<path> (deleted)".
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() &&
      path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

namespace {

// At most `limit` bytes of a file (of /proc, whose files tell no size).
std::string ReadHead(const std::string& path, size_t limit) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  out.resize(limit);
  size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd, &out[got], limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

}  // namespace

bool IsScriptInterpreter(const std::string& name) {
  static const char* const kInterpreters[] = {
      "python", "pypy", "perl", "ruby", "sh",  "bash", "dash", "zsh", "ksh",  "mksh", "fish",
      "tclsh",  "wish", "lua",  "luajit", "node", "nodejs", "php", "gjs", "guile", "wine"};
  // "python3.11", "perl5.36", "lua5.4": the name without its version.
  size_t end = name.size();
  while (end > 0 && ((name[end - 1] >= '0' && name[end - 1] <= '9') || name[end - 1] == '.')) --end;
  const std::string bare = name.substr(0, end);
  for (const char* interpreter : kInterpreters)
    if (bare == interpreter) return true;
  return false;
}

ProcessNames ProcessNamesFrom(const std::string& programPath, const std::string& cmdline,
                              const std::string& comm) {
  ProcessNames names;
  names.program = FileNameOfPath(programPath);
  names.processName = comm;
  while (!names.processName.empty() && names.processName.back() == '\n') names.processName.pop_back();
  std::vector<std::string> args;
  for (size_t pos = 0; pos < cmdline.size();) {
    size_t end = cmdline.find('\0', pos);
    if (end == std::string::npos) end = cmdline.size();
    args.push_back(cmdline.substr(pos, end - pos));
    pos = end + 1;
  }
  if (args.empty()) return names;
  names.startedAs = FileNameOfPath(args[0]);
  if (!IsScriptInterpreter(names.startedAs)) return names;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].empty() || args[i][0] == '-') continue;
    names.script = FileNameOfPath(args[i]);
    break;
  }
  return names;
}

ProcessNames ProcessNamesOf(uint32_t pid) {
  if (pid == 0) return {};
  const std::string dir = "/proc/" + std::to_string(pid);
  // The names come first in the command line: its head is enough, however
  // long the rest.
  return ProcessNamesFrom(ProgramPathOfProcess(pid), ReadHead(dir + "/cmdline", 16384),
                          ReadHead(dir + "/comm", 64));
}

}  // namespace plat
