#include "options/folder_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

namespace options {

bool IsVirtualFileSystem(const std::string& path) {
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  static const unsigned long kVirtual[] = {
      0x9fa0,      // proc
      0x62656572,  // sysfs
      0x1cd1,      // devpts
      0x27e0eb,    // cgroup
      0x63677270,  // cgroup2
      0x64626720,  // debugfs
      0x74726163,  // tracefs
      0x73636673,  // securityfs
      0xcafe4a11,  // bpf
      0x6165676c,  // pstore
      0x62656570,  // configfs
      0x65735543,  // fusectl
      0x42494e4d,  // binfmt_misc
  };
  for (unsigned long v : kVirtual)
    if (static_cast<unsigned long>(fs.f_type) == v) return true;
  return false;
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>& out, size_t limit) {
  out.clear();
  struct stat own {};
  const uint64_t ownDevice = ::stat(path.c_str(), &own) == 0 ? static_cast<uint64_t>(own.st_dev) : 0;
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
    // Only a mount point can lie on another file system than its folder.
    if (e.folder && e.device != ownDevice) e.virtualFs = IsVirtualFileSystem(full);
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


}  // namespace options
