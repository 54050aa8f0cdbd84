#include "options/folder_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace options {

bool ListFolder(const std::string& path, std::vector<FolderEntry>& out, size_t limit) {
  out.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  const std::string base = path.empty() || path.back() == '/' ? path : path + "/";
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    if (out.size() >= limit) break;
    const std::string full = base + name;
    struct stat ls {};
    if (::lstat(full.c_str(), &ls) != 0) continue;
    FolderEntry e;
    e.name = name;
    e.device = static_cast<uint64_t>(ls.st_dev);
    e.link = S_ISLNK(ls.st_mode);
    e.folder = S_ISDIR(ls.st_mode);
    if (S_ISREG(ls.st_mode)) {
      e.executable = ::access(full.c_str(), X_OK) == 0;
    } else if (e.link) {
      struct stat ts {};
      e.executable = ::stat(full.c_str(), &ts) == 0 && S_ISREG(ts.st_mode) && ::access(full.c_str(), X_OK) == 0;
    }
    out.push_back(std::move(e));
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return true;
}

uint64_t DeviceOf(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? static_cast<uint64_t>(s.st_dev) : 0;
}

}  // namespace options
