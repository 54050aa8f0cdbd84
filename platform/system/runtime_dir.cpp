#include "platform/system/runtime_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/process.h"

namespace plat {

namespace {

// A folder we may put our own folder into: absolute, a folder, owned by us or
// by root, and either writable by nobody else or sticky (so that nobody else
// can rename or remove what we put there).
bool SafeParent(const std::string& path, bool mustBeOurs) {
  struct stat st;
  if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != ::geteuid() && (mustBeOurs || st.st_uid != 0)) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (!mustBeOurs && (st.st_mode & S_ISVTX));
}

// The user's private folder of the suite: the first candidate that is (or
// can be made) safe. Every candidate goes to `tried`, whether its parent
// would do or not.
std::string UserRuntimeBase(std::vector<std::string>* tried) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    std::string dir = JoinPath(xdg, "zephyrholms");
    tried->push_back(dir);
    if (SafeParent(xdg, true) && MakePrivateDir(dir)) return dir;
  }
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string temp = tmpdir && *tmpdir ? tmpdir : "/tmp";
  std::string dir = JoinPath(temp, "zephyrholms-" + std::to_string(::geteuid()));
  tried->push_back(dir);
  if (SafeParent(temp, false) && MakePrivateDir(dir)) return dir;
  // The temporary folder's name is taken (another user may make it first):
  // a folder inside the suite home, which is surely the user's.
  const std::string home = SuiteHome();
  if (home.empty()) return std::string();
  dir = JoinPath(home, ".runtime");
  tried->push_back(dir);
  if ((IsDirectory(home) || CreateDirectories(home)) && SafeParent(home, true) && MakePrivateDir(dir)) return dir;
  return std::string();
}

// A short name for the suite home: FNV-1a over its real path.
std::string HomeKey() {
  std::string home = SuiteHome();
  char buf[PATH_MAX];
  if (::realpath(home.c_str(), buf)) home = buf;
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : home) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char name[24];
  std::snprintf(name, sizeof name, "home-%016llx", static_cast<unsigned long long>(h));
  return name;
}

// The home's folder in the runtime base (made); empty when there is none,
// said once on stderr with the folders `tried`.
std::string HomeFolderIn(const std::string& base, std::vector<std::string>& tried) {
  std::string dir = base.empty() ? std::string() : JoinPath(base, HomeKey());
  if (!dir.empty() && MakePrivateDir(dir)) return dir;
  if (!dir.empty()) tried.push_back(dir);
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) {
    std::string list;
    for (const std::string& t : tried) list += (list.empty() ? "" : ", ") + t;
    std::fprintf(stderr,
                 "zephyrholms: no private runtime folder (%s): not a folder of this user's "
                 "that only this user can write; windows of other programs cannot be found\n",
                 list.empty() ? "no usable temporary folder" : list.c_str());
  }
  return std::string();
}

// How often a make whose folder went meanwhile is tried again, in the
// folder made anew: a clean-up removes the folder once, and only while it
// holds nothing.
constexpr int kMakeTries = 10;

std::mutex g_hookMu;
std::function<void(const std::string& dir)>& MadeHook() {
  static auto* hook = new std::function<void(const std::string& dir)>();
  return *hook;
}

bool IsRealFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool MakePrivateDir(const std::string& path) {
  if (path.empty()) return false;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Opened without following a link, then checked and fixed through the
  // descriptor: what is checked is what was opened.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  if (ok && (st.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

std::string RuntimeDir() {
  std::vector<std::string> tried;
  return HomeFolderIn(UserRuntimeBase(&tried), tried);
}

bool InRuntimeDir(const std::function<bool(const std::string& dir)>& make, std::vector<std::string>* triedOut) {
  for (int tries = 0; tries < kMakeTries; ++tries) {
    std::vector<std::string> tried;
    const std::string dir = HomeFolderIn(UserRuntimeBase(&tried), tried);
    if (dir.empty()) {
      if (triedOut) *triedOut = std::move(tried);
      return false;
    }
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> hold(g_hookMu);
      hook = MadeHook();
    }
    if (hook) hook(dir);
    if (make(dir)) return true;
    // Failed for a reason of its own, or because another program's
    // clean-up took the folder away meanwhile, as it found it holding
    // nothing: then made again.
    if (IsRealFolder(dir)) return false;
  }
  return false;
}

void RemoveRuntimeDirIfUnused() {
  std::vector<std::string> tried;
  // A program putting something in the folder now makes it again when it
  // goes (InRuntimeDir).
  const std::string dir = HomeFolderIn(UserRuntimeBase(&tried), tried);
  if (dir.empty()) return;
  if (DIR* d = ::opendir(dir.c_str())) {
    std::vector<std::string> locks;
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0) locks.push_back(JoinPath(dir, name));
    }
    ::closedir(d);
    for (const std::string& lock : locks) SingleInstanceLock::RemoveUnheldLockFile(lock);
  }
  ::rmdir(JoinPath(dir, "windows").c_str());
  ::rmdir(dir.c_str());  // only when empty
}

void SetRuntimeDirMadeHookForTests(std::function<void(const std::string& dir)> hook) {
  std::lock_guard<std::mutex> hold(g_hookMu);
  MadeHook() = std::move(hook);
}

}  // namespace plat
