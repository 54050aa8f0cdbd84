#include "framework/core/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/files.h"
#include "platform/system/notices.h"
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

CSettingsFileLoad LoadSettingsFile(const CWideString& registered, const CWideString& fixedPath, bool scrambled,
                                   std::initializer_list<const char*> required, CInoFile& store,
                                   const char* program) {
  CSettingsFileLoad out;
  std::vector<CWideString> candidates;
  if (!registered.IsEmpty()) candidates.push_back(registered);
  if (registered.IsEmpty() || !(registered == fixedPath)) candidates.push_back(fixedPath);
  std::vector<std::string> damaged;
  for (const CWideString& candidate : candidates) {
    const std::string file = candidate.ToUtf8();
    if (!plat::FileExists(file)) continue;
    store.RemoveAll();
    store.SetScramble(scrambled ? 1 : 0);
    bool whole = store.LoadFile(candidate.c_str()) >= 0;
    for (const char* section : required) whole = whole && store.FindSection(section) != nullptr;
    if (whole) {
      out.path = candidate;
      out.loaded = true;
      break;
    }
    store.RemoveAll();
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
  if (result != -10) return result;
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

