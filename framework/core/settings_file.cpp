#include "framework/core/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "framework/core/home_places.h"
#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/safe_save.h"
#include "platform/system/text.h"

std::string KeepFileAside(const std::string& file, std::string& error) {
  if (!plat::FileExists(file)) return "";
  std::string aside = file + ".broken";
  for (int n = 1; plat::FileExists(aside) && n < 1000; ++n) aside = file + ".broken." + std::to_string(n);
  if (std::rename(file.c_str(), aside.c_str()) != 0) {
    error = file + " cannot be kept aside: " + std::strerror(errno);
    return "";
  }
  return aside;
}

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CWideString ForgetValueOutsideHome(CRegistryKey& key, const char16_t* valueName, const CWideString& ownPath) {
  CWideString registered;
  key.GetString(registered, valueName, nullptr);
  const CWideString file = CWideString::FromUtf8(HomePlaces().FileFor(registered.ToUtf8(), ownPath.ToUtf8()));
  if (!(file == registered))
    if (plat::RegistryKey* handle = key.GetHandle()) handle->DeleteValue(valueName);
  return file;
}

namespace {

// Whether the store holds the file whole, with every required section.
bool LoadsWhole(CInoFile& store, const CWideString& file, bool scrambled,
                std::initializer_list<const char*> required) {
  store.RemoveAll();
  store.SetScramble(scrambled ? 1 : 0);
  bool whole = store.LoadFile(file.c_str()) >= 0;
  for (const char* section : required) whole = whole && store.FindSection(section) != nullptr;
  if (!whole) store.RemoveAll();
  return whole;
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
  if (plat::FileExists(own) || !plat::FileExists(theirs)) return out;
  out.outside = theirs;
  CInoFile store;
  std::vector<uint8_t> bytes;
  if (!LoadsWhole(store, registered, scrambled, required) || store.FileImage(0, bytes) != 1) {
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
  std::vector<std::string> damaged;
  for (const CWideString& candidate : candidates) {
    const std::string file = candidate.ToUtf8();
    if (!plat::FileExists(file)) continue;
    if (LoadsWhole(store, candidate, scrambled, required)) {
      out.path = candidate;
      out.loaded = true;
      break;
    }
    const std::string aside = KeepFileAside(file, out.error);
    if (aside.empty()) {
      std::fprintf(stderr, "%s: %s\n", program ? program : "", out.error.c_str());
      return out;
    }
    std::fprintf(stderr, "%s: %s does not load; kept as %s\n", program ? program : "", file.c_str(),
                 aside.c_str());
    damaged.push_back(file);
    out.keptAside.push_back(aside);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    plat::PostNotice("The saved game\n" + BaseName(damaged[i]) + " was damaged.\nIt is kept as\n" +
                     BaseName(out.keptAside[i]) + (out.loaded ? "." : ";\na new game starts."));
  }
  if (!out.loaded) out.path = fixedPath;
  return out;
}

int LoadOwnFile(CInoFile& store, const CWideString& path, const char* what) {
  const int result = store.LoadFile(path.c_str());
  // Something else than a file of ours at its place (a FIFO) is kept aside
  // as a damaged file is: the next save does not write over it.
  if (result != -10 && result != -11) return result;
  const std::string file = path.ToUtf8();
  std::string error;
  const std::string aside = KeepFileAside(file, error);
  if (aside.empty()) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), error.empty() ? "damaged" : error.c_str());
    return result;
  }
  std::fprintf(stderr, "%s does not load; kept as %s\n", file.c_str(), aside.c_str());
  plat::PostNotice(std::string("The ") + what + "\n" + BaseName(file) + " was damaged.\nIt is kept as\n" +
                   BaseName(aside) + ".");
  return result;
}

