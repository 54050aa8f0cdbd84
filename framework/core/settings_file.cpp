#include "framework/core/settings_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <sys/stat.h>

#include "framework/core/home_places.h"
#include "platform/system/files.h"
#include "platform/system/left_alone.h"
#include "platform/system/locks.h"
#include "platform/system/notices.h"
#include "platform/system/safe_save.h"
#include "platform/system/shut_out.h"
#include "platform/system/text.h"

std::string KeepFileAside(const std::string& file, std::string& error) {
  struct stat st;
  if (file.empty() || ::lstat(file.c_str(), &st) != 0) return "";
  const std::string aside = plat::MoveAsideAsBroken(file, file);
  if (aside.empty()) error = file + " cannot be kept aside: " + std::strerror(errno);
  return aside;
}

const char* HowItFailed(int loadResult) {
  switch (loadResult) {
    case -12: return "cannot be read";
    case -13: return "is too large";
    default: return "was damaged";
  }
}

namespace {

// How long a file that may load later is read again before it is left as
// it is, and how often: a file read while it was written reads whole the
// next time, and a program that keeps a file from being opened (a lease)
// is told of the open and may let go of it.
constexpr auto kReadAgainFor = std::chrono::milliseconds(500);
constexpr auto kReadAgainEvery = std::chrono::milliseconds(50);

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether two looks at a file saw it as it was: the same file, neither
// written nor replaced in between.
bool Unchanged(const struct stat& before, const struct stat& after) {
  return plat::SameFile(before, after) && before.st_size == after.st_size &&
         before.st_mtim.tv_sec == after.st_mtim.tv_sec && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// Reads `file` through `read` (LoadFile's codes) and again, for a moment,
// while it does not load and cannot be read now (a file this process may
// not read stays so until the player puts its mode right); `why` tells how
// the last read's file stands (kDamaged also when it loaded or is not
// there). The last read's result.
int ReadForAMoment(const std::string& file, const std::function<int()>& read, Unread& why) {
  const auto until = std::chrono::steady_clock::now() + kReadAgainFor;
  for (;;) {
    const int result = read();
    why = result < 0 && result != -3 ? WhyUnread(file, result) : Unread::kDamaged;
    if (why != Unread::kNotNow || std::chrono::steady_clock::now() >= until) return result;
    std::this_thread::sleep_for(kReadAgainEvery);
  }
}

// What the readers of a program's own files share: a file this run leaves
// alone is not read again; one that may load later (read again for a
// moment when it cannot be read now) is left alone and said. `read`'s
// result otherwise.
int ReadOwn(const std::string& file, const char* what, const std::function<int()>& read) {
  if (plat::LeftAloneThisRun(file)) return kCannotReadNow;
  Unread why = Unread::kDamaged;
  const int result = ReadForAMoment(file, read, why);
  if (why == Unread::kDamaged) return result;
  LeaveAloneAndTell(file, what, why);
  return kCannotReadNow;
}

// The start-up error for a settings file that may load later (`why`): what
// and where, why not now and what to do.
std::string NotReadAtStart(const std::string& file, Unread why) {
  if (why == Unread::kShutOut)
    return "The saved game\n" + file + "\n" +
           SayMayNotRead(file, "It is left as it is.", ",\nthen start the game again.");
  return "The saved game\n" + file +
         "\ncannot be read now: another program\nkeeps it, or reading it failed.\nIt is left as it is. Start the "
         "game\nagain once it can be read.";
}

// LoadFile's code for a file that cannot be looked at (stat failed): -12
// when a folder on its way shuts this process out, else -3 (nothing there).
int CannotLookAt() { return plat::IsShutOut(errno) ? -12 : -3; }

}  // namespace

int LoadFileAsItStands(CInoFile& store, const std::string& file, struct stat& seen, uint64_t maxBytes) {
  if (::stat(file.c_str(), &seen) != 0) return CannotLookAt();
  const int loaded = store.LoadFile(CWideString::FromUtf8(file).c_str(), maxBytes);
  if (loaded == -3) return loaded;  // gone meanwhile
  struct stat after;
  return ::stat(file.c_str(), &after) == 0 && Unchanged(seen, after) ? loaded : kChangedWhileRead;
}

Unread WhyUnread(const std::string& file, int loaded) {
  if (loaded == kChangedWhileRead || loaded == -4) return Unread::kNotNow;
  if (loaded != -12) return Unread::kDamaged;
  // Kept from being opened (a lease), a read error that passed, or an open
  // that the system cannot serve now (an I/O error, no memory or
  // descriptors left).
  const plat::ReadOnlyFile again(file);
  const int error = again.error();
  if (again.IsOpen() || error == EWOULDBLOCK || error == EIO || error == ENOMEM || error == EMFILE ||
      error == ENFILE)
    return Unread::kNotNow;
  return plat::IsShutOut(again.error()) ? Unread::kShutOut : Unread::kDamaged;
}

bool MayLoadLater(const std::string& file, int loaded) { return WhyUnread(file, loaded) != Unread::kDamaged; }

std::string SayMayNotRead(const std::string& file, const std::string& between, const char* end) {
  const plat::ShutOut shut = plat::WhatShutsOut(file);
  return "may not be read:\n" + plat::SayWhyShutOut(shut) + "\n" + between + "\n" + plat::SayHowToLetIn(shut) + end;
}

int ReadFileAsItStands(const std::string& file, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
  bytes.clear();
  struct stat seen, after;
  if (::stat(file.c_str(), &seen) != 0) return CannotLookAt();
  plat::ReadOnlyFile::Outcome outcome = plat::ReadOnlyFile::Outcome::kOpen;
  plat::ReadWholeFile(file, bytes, maxBytes, &outcome);
  const int read = CInoFile::LoadResultOf(outcome);
  if (read == -3) return read;  // gone meanwhile
  if (::stat(file.c_str(), &after) == 0 && Unchanged(seen, after)) return read;
  bytes.clear();
  return kChangedWhileRead;
}

void LeaveAloneAndTell(const std::string& file, const char* what, Unread why) {
  plat::LeaveAloneThisRun(file);
  const bool shut = why == Unread::kShutOut;
  std::fprintf(stderr, "%s %s; left as it is, and not written in this run\n", file.c_str(),
               shut ? "may not be read (its owner or mode)" : "cannot be read now");
  const std::string named = std::string("The ") + what + "\n" + BaseName(file);
  if (shut)
    plat::PostNotice(named + " " + SayMayNotRead(file, "It is left as it is; nothing is written over it.", "."));
  else
    plat::PostNotice(named +
                     " cannot be read now.\nIt is left as it is; nothing\nis written over it until\n"
                     "the game starts again.");
}

CWideString ForgetValueOutsideHome(CRegistryKey& key, const char16_t* valueName, const CWideString& ownPath) {
  CWideString registered;
  key.GetString(registered, valueName, nullptr);
  const CWideString file = CWideString::FromUtf8(HomePlaces().FileFor(registered.ToUtf8(), ownPath.ToUtf8()));
  if (!(file == registered))
    if (plat::RegistryKey* handle = key.GetHandle()) handle->DeleteValue(valueName);
  return file;
}

namespace {

// Loads a saved game whole into the store, as it stands, with every
// required section: LoadFileAsItStands's result, -10 for a file without a
// required section (the store is then empty). One that cannot be read now
// is read again for a moment (`why` tells how it stands then: ReadForAMoment).
int LoadWhole(CInoFile& store, const CWideString& file, bool scrambled,
              std::initializer_list<const char*> required, Unread& why) {
  const std::string path = file.ToUtf8();
  return ReadForAMoment(
      path,
      [&] {
        store.RemoveAll();
        store.SetScramble(scrambled ? 1 : 0);
        struct stat seen;
        int result = LoadFileAsItStands(store, path, seen, kMaxSavedGameBytes);
        for (const char* section : required)
          if (result >= 0 && store.FindSection(section) == nullptr) result = -10;
        if (result < 0) store.RemoveAll();
        return result;
      },
      why);
}

}  // namespace

CRegisteredFile BringIntoHome(const CWideString& registered, const CWideString& ownPath, bool scrambled,
                              std::initializer_list<const char*> required, const char* program) {
  CRegisteredFile out;
  const std::string theirs = registered.ToUtf8(), own = ownPath.ToUtf8();
  const HomePlaces places({theirs});
  out.path = CWideString::FromUtf8(places.FileFor(theirs, own));
  if (!(out.path == ownPath) || theirs == own) return out;
  out.outcome = CopyIn::kOwnPlace;
  const char* name = program ? program : "";
  // Our folder leads to the very folder the value names (a copy of a home
  // whose folder was a link): theirs until it is made our own.
  if (places.SharesAFolderWithAnotherHome(own) &&
      !places.MakeOwn(std::filesystem::path(own).lexically_normal().parent_path().string())) {
    out.outcome = CopyIn::kFailed;
    out.error = "the folder of " + own + " leads to another home's folder and cannot be made this home's own";
    out.path.Empty();
    return out;
  }
  if (!plat::FileExists(theirs)) return out;
  struct stat st;
  if (::stat(own.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return out;
  // Whatever else is at our place (a folder, a FIFO, a link that leads
  // nowhere) is kept aside and said, as a damaged file is, before the file
  // is copied in.
  if (::lstat(own.c_str(), &st) == 0 && !KeepAsideAndTell(own, "saved game", HowItFailed(-11)) &&
      ::lstat(own.c_str(), &st) == 0) {
    out.outcome = CopyIn::kFailed;
    out.error = own + " is not a file and cannot be moved aside";
    out.path.Empty();
    return out;
  }
  out.outside = theirs;
  CInoFile store;
  std::vector<uint8_t> bytes;
  Unread why = Unread::kDamaged;
  const int loaded = LoadWhole(store, registered, scrambled, required, why);
  if (why != Unread::kDamaged) {
    // Not damaged: a new game must not start in its stead.
    std::fprintf(stderr, "%s: %s lies outside the suite home and %s; left as it is\n", name, theirs.c_str(),
                 why == Unread::kShutOut ? "may not be read" : "cannot be read now");
    out.outcome = CopyIn::kFailed;
    out.error = NotReadAtStart(theirs, why);
    out.path.Empty();
    return out;
  }
  if (loaded < 0 || store.FileImage(0, bytes) != 1) {
    std::fprintf(stderr, "%s: %s lies outside the suite home and does not load; left as it is\n", name,
                 theirs.c_str());
    out.outcome = CopyIn::kLeftOutside;
    return out;
  }
  const plat::SafeSaveResult saved = plat::SafeSaveFile(own, bytes.data(), bytes.size());
  if (!saved.Ok()) {
    out.outcome = CopyIn::kFailed;
    out.error = theirs + " cannot be copied to " + own + ": " + std::strerror(saved.error);
    out.path.Empty();
    return out;
  }
  std::fprintf(stderr, "%s: %s lies outside the suite home; copied to %s\n", name, theirs.c_str(), own.c_str());
  // The box breaks a long path over its lines.
  plat::PostNotice("The saved game was copied\ninto this home from\n" + theirs + ".");
  out.outcome = CopyIn::kCopied;
  return out;
}

CSettingsFileLoad LoadSettingsFile(const CWideString& registered, const CWideString& fixedPath, bool scrambled,
                                   std::initializer_list<const char*> required, CInoFile& store,
                                   const char* program) {
  CSettingsFileLoad out;
  // Another home's file is never loaded as this home's save: this home's
  // own is, or a copy of it made here.
  const CRegisteredFile named = BringIntoHome(registered, fixedPath, scrambled, required, program);
  if (named.outcome == CopyIn::kFailed) {
    std::fprintf(stderr, "%s: %s\n", program ? program : "", named.error.c_str());
    out.error = named.error;
    return out;
  }
  if (named.outcome == CopyIn::kCopied) out.copiedFrom = named.outside;
  // The home has no file of its own then: a new game starts.
  if (named.outcome == CopyIn::kLeftOutside)
    plat::PostNotice("The saved game in another folder\n" + named.outside +
                     "\ndoes not load. It is left as it is;\na new game starts.");
  std::vector<CWideString> candidates;
  if (!named.path.IsEmpty()) candidates.push_back(named.path);
  if (named.path.IsEmpty() || !(named.path == fixedPath)) candidates.push_back(fixedPath);
  std::vector<std::pair<std::string, int>> damaged;  // the file and how it failed
  const auto tellKept = [&] {
    for (size_t i = 0; i < damaged.size(); ++i)
      plat::PostNotice("The saved game\n" + BaseName(damaged[i].first) + " " + HowItFailed(damaged[i].second) +
                       ".\nIt is kept as\n" + BaseName(out.keptAside[i]) +
                       (out.loaded || !out.error.empty() ? "." : ";\na new game starts."));
  };
  for (const CWideString& candidate : candidates) {
    const std::string file = candidate.ToUtf8();
    // Whatever is there and does not load, and never will, is kept aside:
    // a file that cannot be opened (not for its owner or mode) or is too
    // large as a damaged one, a folder or a FIFO.
    Unread why = Unread::kDamaged;
    const int result = LoadWhole(store, candidate, scrambled, required, why);
    if (result >= 0) {
      out.path = candidate;
      out.loaded = true;
      break;
    }
    if (result == -3) continue;
    if (why != Unread::kDamaged) {
      // Not damaged, only not to be read now or by this user: left exactly
      // as it is, and no new game starts over it (the caller's start ends).
      std::fprintf(stderr, "%s: %s %s (%d); left as it is\n", program ? program : "", file.c_str(),
                   why == Unread::kShutOut ? "may not be read (its owner or mode)" : "cannot be read now", result);
      out.error = NotReadAtStart(file, why);
      tellKept();
      return out;
    }
    const std::string aside = KeepFileAside(file, out.error);
    if (aside.empty()) {
      if (out.error.empty()) continue;  // gone meanwhile
      std::fprintf(stderr, "%s: %s\n", program ? program : "", out.error.c_str());
      return out;
    }
    std::fprintf(stderr, "%s: %s does not load (%s); kept as %s\n", program ? program : "", file.c_str(),
                 HowItFailed(result), aside.c_str());
    damaged.emplace_back(file, result);
    out.keptAside.push_back(aside);
  }
  tellKept();
  if (!out.loaded) out.path = fixedPath;
  return out;
}

std::string UnshownNoticesFile() { return plat::JoinPath(plat::SuiteHome(), "notices.unshown"); }

bool KeepAsideAndTell(const std::string& file, const char* what, const char* how, bool tellWhenLeft,
                      const std::string& shownAs) {
  std::string error;
  const std::string aside = KeepFileAside(file, error);
  const std::string said = std::string("The ") + what + "\n" + (shownAs.empty() ? BaseName(file) : shownAs) + " " + how;
  if (aside.empty()) {
    if (error.empty()) return false;  // nothing there any more
    // Not ours to move (a folder that is not ours to write): nothing is
    // written over it either.
    std::fprintf(stderr, "%s %s; %s\n", file.c_str(), how, error.c_str());
    if (tellWhenLeft) plat::PostNotice(said + ".\nIt cannot be moved aside;\nit is left as it is.");
    return false;
  }
  std::fprintf(stderr, "%s %s; kept as %s\n", file.c_str(), how, aside.c_str());
  plat::PostNotice(said + ".\nIt is kept as\n" + BaseName(aside) + ".");
  return true;
}

std::string NameInItsFolder(const std::string& file) {
  std::string folder = plat::FolderOfPath(file);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return BaseName(file) + " in the folder " + BaseName(folder);
}

int LoadOwnFile(CInoFile& store, const CWideString& path, const char* what, uint64_t maxBytes) {
  const std::string file = path.ToUtf8();
  const int result = ReadOwn(file, what, [&] {
    struct stat seen;
    const int loaded = LoadFileAsItStands(store, file, seen, maxBytes);
    if (loaded < 0) store.RemoveAll();  // one read while it changed is not to be used
    return loaded;
  });
  // Whatever stands at its place and does not load, and never will
  // (damaged, not a file, a file that cannot be opened or is too large), is
  // kept aside: the next save does not write over it.
  if (result == -10 || result == -11 || result == -12 || result == -13)
    KeepAsideAndTell(file, what, HowItFailed(result));
  return result;
}

int ReadOwnFile(const std::string& file, std::vector<uint8_t>& bytes, uint64_t maxBytes, const char* what) {
  bytes.clear();
  return ReadOwn(file, what, [&] { return ReadFileAsItStands(file, bytes, maxBytes); });
}
