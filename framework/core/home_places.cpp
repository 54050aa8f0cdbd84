#include "framework/core/home_places.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "framework/core/file_limits.h"
#include "framework/core/test_hooks.h"
#include "platform/system/files.h"
#include "platform/system/locks.h"
#include "platform/system/notices.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/text.h"
#include "platform/system/thread.h"

namespace {

namespace fs = std::filesystem;

// The path made absolute, with symbolic links, "." and ".." resolved as far
// as it exists (the rest lexically); "" when it cannot be made absolute.
fs::path Resolved(const std::string& path) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::path() : out;
}

// The path made absolute with "." and ".." taken away, links left as
// written.
fs::path AsWritten(const std::string& path) {
  std::error_code ec;
  fs::path out = fs::absolute(path, ec).lexically_normal();
  return ec ? fs::path() : out;
}

// The parts of a path that name something: "/a//b/./c/" is {"/", "a", "b",
// "c"}. An empty part (a doubled or trailing '/') and "." change nothing,
// so every way of writing one path has the same parts.
std::vector<std::string> Parts(const fs::path& path) {
  std::vector<std::string> out;
  for (const fs::path& part : path) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    out.push_back(name.find_first_not_of('/') == std::string::npos ? "/" : name);
  }
  return out;
}

// The path written with its parts only ("/a/b/c" for "/a//b/./c/").
std::string Plain(const fs::path& path) {
  fs::path out;
  for (const std::string& part : Parts(path)) out /= part;
  return out.string();
}

// The parts of `path` after those of `folder` when it lies below it (or is
// it: then none), by whole parts: "/a/home2" is not below "/a/home". False
// (and `parts` as it was) when it does not.
bool PartsBelow(const fs::path& path, const fs::path& folder, std::vector<std::string>* parts = nullptr) {
  const std::vector<std::string> p = Parts(path), f = Parts(folder);
  if (f.empty() || p.size() < f.size() || !std::equal(f.begin(), f.end(), p.begin())) return false;
  if (parts) parts->assign(p.begin() + static_cast<std::ptrdiff_t>(f.size()), p.end());
  return true;
}

bool IsBelow(const fs::path& path, const fs::path& folder) { return PartsBelow(path, folder); }

// The first part of `path` below `folder` ("" when it does not lie below
// it, or is it).
std::string FirstBelow(const fs::path& path, const fs::path& folder) {
  std::vector<std::string> parts;
  return PartsBelow(path, folder, &parts) && !parts.empty() ? parts.front() : std::string();
}

// Whether `written` (AsWritten) lies in `home`, as the home is written or
// as it resolves, and the room of the home it lies in (its first part
// below the home; "" for the home itself).
bool WrittenIn(const fs::path& written, const std::string& home, std::string* room) {
  std::vector<std::string> parts;
  if (!PartsBelow(written, AsWritten(home), &parts) && !PartsBelow(written, Resolved(home), &parts)) return false;
  *room = parts.empty() ? std::string() : parts.front();
  return true;
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat x, y;
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && plat::SameFile(x, y);
}

bool HoldsRegistry(const std::string& folder) {
  struct stat st;
  return ::stat(plat::JoinPath(folder, HomePlaces::kRegistryFileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What MakeOwn names the folder it copies in: "<folder>.copy-" and six
// letters and digits (plat::MakeMarkedFolder; the copy is made in it, under
// the folder's own name).
constexpr char kCopyInfix[] = ".copy-";

// The folder of the home that `entry` (a name in the home) is a copy of,
// being made or left part way by MakeOwn: "tessel" for "tessel.copy-Ab12cD"
// when MakeOwn made it, which only its mark proves (plat::IsMarkedFolder:
// the folder holds it from the moment it has that name until it goes,
// after the copy was swapped in). "" for anything else: a folder the
// player named "tessel.copy-backup" or "tessel.copy-before-update" is the
// player's. What readers leave alone; a copy-in removes by the same proof
// (plat::RemoveMarkedFoldersLeft).
std::string CopyBeingMadeOf(const std::string& home, const std::string& entry) {
  const size_t at = entry.rfind(kCopyInfix);
  if (at == std::string::npos || at == 0) return "";
  const std::string folder = entry.substr(0, at);
  if (!plat::IsMarkedFolder(plat::JoinPath(home, entry), plat::JoinPath(home, folder + kCopyInfix))) return "";
  return folder;
}

// The suite's own work below the home, by the room of the home it lies in:
// a folder being copied in (CopyBeingMadeOf) and a link kept from one
// copied in ("<folder>.other-home", "<folder>.other-home.<n>").
bool IsSuitesWork(const std::string& home, const std::string& room) {
  if (room.empty()) return false;
  if (!CopyBeingMadeOf(home, room).empty()) return true;
  static const std::string kAside = ".other-home";
  const size_t aside = room.find(kAside);
  if (aside == std::string::npos || aside == 0) return false;
  const std::string rest = room.substr(aside + kAside.size());
  if (rest.empty()) return true;
  return rest.size() > 1 && rest[0] == '.' &&
         std::all_of(rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// What a program copying a folder in leaves behind: the earnings waiting
// in the other home are that home's.
bool StaysInItsHome(const std::string& name) { return name.rfind("PlugInData", 0) == 0; }

// The first free name of "<folder>.other-home", "<folder>.other-home.1", ...:
// where a link made this home's own is kept.
std::string FreeAsideName(const std::string& folder) {
  std::string aside = folder + ".other-home";
  for (int n = 1; n < 1000 && (plat::IsLink(aside) || plat::FileExists(aside) || plat::IsDirectory(aside)); ++n)
    aside = folder + ".other-home." + std::to_string(n);
  return aside;
}

// Keeps the link a copy `made` of `folder` holds at the folder's name (put
// there as the copy was swapped in: the player's, leading to the other
// home) as the link is always kept, "<folder>.other-home" (its name goes to
// `aside`). True when the copy holds no such link (any more).
bool KeepLinkAside(const std::string& made, const std::string& folder, std::string& aside) {
  const std::string link = plat::JoinPath(made, plat::FileNameOfPath(folder));
  if (!plat::IsLink(link)) return true;
  for (int attempt = 0; attempt < 10; ++attempt) {
    aside = FreeAsideName(folder);
    if (plat::MoveWithoutReplacing(link, aside)) return true;
    if (errno != EEXIST) break;
  }
  aside = link;
  return false;
}

// Removes what copies-in of `folder` left part way (under the folder's
// lock): only what its mark proves the suite's (plat::MakeMarkedFolder),
// the link a copy swapped in holds kept first.
void RemoveCopiesLeft(const std::string& folder) {
  plat::RemoveMarkedFoldersLeft(folder + kCopyInfix, [&folder](const std::string& made) {
    std::string aside;
    return KeepLinkAside(made, folder, aside);
  });
}

// The folders whose copy-in failed in this run: tried once per run.
std::mutex g_failedMutex;
std::set<std::string> g_failed;

bool FailedBefore(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_failedMutex);
  return g_failed.count(folder) != 0;
}

void NoteFailed(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_failedMutex);
  g_failed.insert(folder);
}

// How long one program waits for another making the same folder its own.
constexpr auto kCopyWait = std::chrono::seconds(10);

// Test builds (ZEPH_KILL_COPY_AT=<step>): the program is killed at that
// step of a copy-in, as a crash there would end it.
void KillAtTheCopyStepAsked() {
  if (const char* step = TestHook("ZEPH_KILL_COPY_AT")) {
    plat::SetFolderStepHookForTests([at = std::string(step)](const char* now) {
      if (at == now) ::raise(SIGKILL);
    });
  }
}

// Takes the lock of a folder's copy-in (`lockFile`): while another program
// holds it, tried again for kCopyWait at most, and not once a quit is
// noted.
plat::SingleInstanceLock::Result WaitForTheCopyLock(plat::SingleInstanceLock& lock, const std::string& lockFile) {
  const auto until = std::chrono::steady_clock::now() + kCopyWait;
  plat::SingleInstanceLock::Result held;
  while ((held = lock.AcquireFile(lockFile)) == plat::SingleInstanceLock::Result::kHeldElsewhere &&
         std::chrono::steady_clock::now() < until && !plat::QuitNoted())
    plat::Sleep(10);
  return held;
}

// Copies the files below `from` into a new marked folder of `folder`'s
// (its path goes to `made`), under the folder's name, and puts the copy in
// the place of `folder`: the folder swapped in never holds the mark, and
// the link swapped out lands in the marked folder, which goes last. A quit
// noted meanwhile stops the copy (kStopped); `error` says why it failed.
plat::TreeCopyResult CopyAndSwapIn(const std::string& from, const std::string& folder, std::string& aside,
                                   std::string& made, std::string& error) {
  made = plat::MakeMarkedFolder(folder + kCopyInfix, error);
  if (made.empty()) return plat::TreeCopyResult::kFailed;
  const std::string copy = plat::JoinPath(made, plat::FileNameOfPath(folder));
  if (!plat::CreateDirectories(copy)) {
    error = copy + ": " + std::strerror(errno);
    return plat::TreeCopyResult::kFailed;
  }
  plat::TreeCopy how;
  how.leaveOut = StaysInItsHome;
  // Twice the largest file a program keeps in its folder.
  how.maxFileBytes = 2 * kMaxSavedGameBytes;
  const char* slow = TestHook("ZEPH_SLOW_COPY_MS");
  const int slowMs = slow ? std::atoi(slow) : 0;
  how.stop = [slowMs] {
    if (slowMs > 0) plat::Sleep(static_cast<uint32_t>(slowMs));
    return plat::QuitNoted();
  };
  const plat::TreeCopyResult copied = plat::CopyTree(from, copy, how, error);
  if (copied != plat::TreeCopyResult::kCopied) return copied;
  if (!plat::SwapInFolder(copy, folder, aside)) {
    error = folder + ": " + std::strerror(errno);
    return plat::TreeCopyResult::kFailed;
  }
  return plat::TreeCopyResult::kCopied;
}

// What the player is told of a folder (a link to another home's folder
// `from`) made this home's own or not. The box breaks a long path over its
// lines.
void SayStillBeingMadeOwn(const std::string& folder, const std::string& from) {
  // Another program is still making it (a large folder): never a second
  // copy swapped in over the first.
  std::fprintf(stderr, "%s: another program is still making this folder this home's own\n", folder.c_str());
  if (!plat::QuitNoted())
    plat::PostNotice("The folder " + plat::FileNameOfPath(folder) + " leads to\nanother home's folder\n" + from +
                     "\nand is still being made this home's own.\nNothing is saved there this time.");
}

void SayNotMadeOwn(const std::string& folder, const std::string& from, plat::TreeCopyResult copied,
                   const std::string& error) {
  if (copied == plat::TreeCopyResult::kStopped) {
    std::fprintf(stderr, "%s: making this folder this home's own stopped as the program ends; left as it was\n",
                 folder.c_str());
    return;
  }
  std::fprintf(stderr, "%s leads to another home's folder %s and cannot be made this home's own: %s\n",
               folder.c_str(), from.c_str(), error.c_str());
  plat::PostNotice("The folder " + plat::FileNameOfPath(folder) + " leads to\nanother home's folder\n" + from +
                   "\nand cannot be made this home's own.\nNothing is saved there.");
}

void SayMadeOwn(const std::string& folder, const std::string& from, const std::string& aside) {
  std::fprintf(stderr, "%s led to another home's folder %s; its files were copied in, the link is kept as %s\n",
               folder.c_str(), from.c_str(), aside.c_str());
  plat::PostNotice("The folder " + plat::FileNameOfPath(folder) + " led to\nanother home's folder\n" + from +
                   ".\nIts files were copied into this home;\nthat folder is left as it is.");
}

}  // namespace

HomePlaces::HomePlaces(const std::vector<std::string>& named) : home_(plat::SuiteHome()) { Know(named); }

void HomePlaces::Know(const std::vector<std::string>& named) {
  std::set<std::string> looked;  // many paths share a folder (the data packages')
  for (const std::string& path : named) {
    if (!looked.insert(Plain(AsWritten(path))).second) continue;
    const std::string other = OtherHomeOf(path, false);
    if (!other.empty() && std::find(knownHomes_.begin(), knownHomes_.end(), other) == knownHomes_.end())
      knownHomes_.push_back(other);
  }
}

HomePlaces HomePlaces::KnowingItsRegistry() { return HomePlaces(PathsTheRegistryNames()); }

namespace {

// Adds the string values of `key` and its subkeys that are absolute paths.
void AddPathsBelow(const plat::RegistryKey& key, int depth, std::vector<std::string>& out) {
  for (const auto& [name, value] : key.Values()) {
    if (value.type != plat::RegType::kString) continue;
    const std::u16string text = value.AsString();
    if (!text.empty() && text[0] == u'/') out.push_back(plat::Utf16ToUtf8(text));
  }
  if (depth >= 16) return;  // deeper than any key of the suite's
  for (const std::u16string& name : key.SubkeyNames())
    if (const std::unique_ptr<plat::RegistryKey> sub = key.OpenSubkey(name)) AddPathsBelow(*sub, depth + 1, out);
}

}  // namespace

std::vector<std::string> HomePlaces::PathsTheRegistryNames() {
  std::vector<std::string> out;
  if (const std::unique_ptr<plat::RegistryKey> root = plat::OpenRegistryKey(u"")) AddPathsBelow(*root, 0, out);
  return out;
}

std::string HomePlaces::RegistryFile() const { return plat::JoinPath(home_, kRegistryFileName); }

std::string HomePlaces::LockFile(const std::string& name) const { return plat::JoinPath(home_, name + ".lock"); }

std::string HomePlaces::OtherHomeOf(const std::string& path, bool resolved) const {
  if (path.empty()) return "";
  const fs::path p = resolved ? Resolved(path) : AsWritten(path);
  if (p.empty()) return "";
  for (fs::path dir = p;; dir = dir.parent_path()) {
    const std::string folder = dir.string();
    if (SameFolder(folder, home_)) return "";
    if (HoldsRegistry(folder)) return folder;
    if (dir == dir.parent_path()) return "";
  }
}

bool HomePlaces::Shared(const std::string& place, const std::string& knownHome) const {
  std::string room;
  if (!WrittenIn(AsWritten(place), home_, &room) || room.empty()) return false;
  const std::string ours = plat::JoinPath(home_, room);
  if (!plat::IsLink(ours)) return false;
  auto leadsAlike = [&](const std::string& other) {
    return !other.empty() && SameFolder(ours, plat::JoinPath(other, room));
  };
  return leadsAlike(knownHome) || std::any_of(knownHomes_.begin(), knownHomes_.end(), leadsAlike);
}

bool HomePlaces::SharesAFolderWithAnotherHome(const std::string& place) const { return Shared(place, ""); }

HomePlaces::Whose HomePlaces::WhoseIs(const std::string& path) const { return WhoseIs(path, ""); }

HomePlaces::Whose HomePlaces::WhoseIs(const std::string& path, const std::string& knownHome) const {
  const fs::path written = AsWritten(path), resolved = Resolved(path);
  if (path.empty() || written.empty()) return Whose::kOutside;
  const fs::path homeResolved = Resolved(home_);
  std::string room;
  const bool writtenHere = WrittenIn(written, home_, &room);
  if (IsSuitesWork(home_, room) || IsSuitesWork(home_, FirstBelow(resolved, homeResolved)))
    return Whose::kSuitesWork;
  if (IsBelow(resolved, homeResolved)) return Whose::kThisHome;
  if (writtenHere) {
    // Through a link in the home: a place of the player's own, unless it
    // is another home's.
    if (!OtherHomeOf(path, true).empty() || Shared(path, knownHome)) return Whose::kOtherHome;
    return Whose::kThisHome;
  }
  return OtherHomeOf(path, false).empty() && OtherHomeOf(path, true).empty() ? Whose::kOutside : Whose::kOtherHome;
}

std::string HomePlaces::FileFor(const std::string& registered, const std::string& ownPath) const {
  if (registered.empty() || IsOwn(registered)) return registered;
  return ownPath;
}

std::string HomePlaces::SamePlace(const std::string& registered) const {
  if (registered.empty() || IsOwn(registered)) return registered;
  const fs::path p = fs::path(registered).lexically_normal();
  const std::string folder = p.parent_path().filename().string(), file = p.filename().string();
  auto plain = [](const std::string& name) { return !name.empty() && name != "." && name != ".."; };
  if (!plain(file)) return "";
  const std::string place = plat::JoinPath(plain(folder) ? plat::JoinPath(home_, folder) : home_, file);
  // The same place may be a link out of the home (the value named it), or
  // into the folder the value names.
  return WhoseIs(place, OtherHomeOf(registered, false)) == Whose::kThisHome ? place : "";
}

std::string HomePlaces::ProgramFolder(const std::string& program) const {
  // The home the registry was made in, named once: a copy keeps the name.
  std::u16string madeIn;
  const std::unique_ptr<plat::RegistryKey> named = plat::OpenRegistryKey(kMadeInKey);
  if (!named || !named->ReadString(kMadeInValue, madeIn))
    if (const std::unique_ptr<plat::RegistryKey> key = plat::CreateRegistryKey(kMadeInKey))
      key->SetString(kMadeInValue, plat::Utf8ToUtf16(Plain(AsWritten(home_))));
  const std::string folder = plat::JoinPath(home_, program);
  if (!plat::IsLink(folder)) {
    plat::CreateDirectories(folder);
    RemoveCopiesLeftOf(folder);
    return folder;
  }
  HomePlaces knowing(*this);
  knowing.Know(PathsTheRegistryNames());
  // Nothing may be written through the link when it stays.
  if (knowing.WhoseIs(folder) != Whose::kThisHome && !MakeOwn(folder)) return folder + ".unusable";
  plat::CreateDirectories(folder);
  return folder;
}

void HomePlaces::RemoveCopiesLeftOf(const std::string& folder) const {
  if (!plat::HasMarkedFoldersLeft(folder + kCopyInfix)) return;
  // A program making the folder its own now holds the lock: its copy stays.
  plat::SingleInstanceLock lock;
  if (lock.AcquireFile(LockFile(plat::FileNameOfPath(folder) + ".copy")) == plat::SingleInstanceLock::Result::kAcquired)
    RemoveCopiesLeft(folder);
}

bool HomePlaces::MakeOwn(const std::string& folder) const {
  if (!plat::IsLink(folder)) return true;
  if (FailedBefore(folder)) return false;
  KillAtTheCopyStepAsked();
  const std::string name = plat::FileNameOfPath(folder);
  // One program does it; another that comes at the same time finds it done.
  plat::SingleInstanceLock lock;
  const plat::SingleInstanceLock::Result held = WaitForTheCopyLock(lock, LockFile(name + ".copy"));
  if (!plat::IsLink(folder)) return true;

  std::error_code ec;
  const std::string from = fs::weakly_canonical(folder, ec).string();
  if (held == plat::SingleInstanceLock::Result::kHeldElsewhere) {
    NoteFailed(folder);
    SayStillBeingMadeOwn(folder, from);
    return false;
  }
  // A copy left by a program that ended part way is the suite's by its
  // mark, and the place the link leads to still holds all of it. A folder
  // of the player's named alike stays, and takes no name a copy needs
  // (each copy gets a new one).
  RemoveCopiesLeft(folder);
  std::string aside = FreeAsideName(folder);
  std::string made, error;
  const plat::TreeCopyResult copied = CopyAndSwapIn(from, folder, aside, made, error);
  if (copied != plat::TreeCopyResult::kCopied) {
    NoteFailed(folder);
    if (!made.empty()) plat::RemoveMarkedFolder(made, folder + kCopyInfix);
    SayNotMadeOwn(folder, from, copied, error);
    return false;
  }
  // A link that could not be kept aside stays in the marked folder, which
  // then stays too: the next start keeps it aside and removes the rest.
  if (KeepLinkAside(made, folder, aside)) plat::RemoveMarkedFolder(made, folder + kCopyInfix);
  SayMadeOwn(folder, from, aside);
  return true;
}

bool HomePlaces::IsReportName(const std::string& name) {
  if (name == kReportFile) return true;
  const size_t prefix = sizeof kApartPrefix - 1, suffix = sizeof kApartSuffix - 1;
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kApartPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kApartSuffix) != 0)
    return false;
  for (size_t i = prefix; i < name.size() - suffix; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '-') return false;
  }
  return true;
}

std::vector<std::string> HomePlaces::WaitingReports(const std::string& named,
                                                    std::initializer_list<const char*> programFolders) const {
  std::vector<std::string> out;
  std::vector<std::pair<dev_t, ino_t>> seen;
  auto add = [this, &out, &seen](const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !IsOwn(path)) return;
    const std::pair<dev_t, ino_t> file(st.st_dev, st.st_ino);
    if (std::find(seen.begin(), seen.end(), file) != seen.end()) return;
    seen.push_back(file);
    out.push_back(path);
  };
  if (!named.empty()) add(named);
  std::vector<std::string> folders{home_};
  for (const char* program : programFolders) {
    const std::string folder = plat::JoinPath(home_, program);
    if (plat::IsDirectory(folder) && IsOwn(folder)) folders.push_back(folder);
  }
  std::vector<std::string> files;
  std::error_code ec;
  for (const std::string& folder : folders) {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (IsReportName(it->path().filename().string())) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) add(file);
  return out;
}
