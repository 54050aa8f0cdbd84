#include "options/folder_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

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

bool NameLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

namespace {

// The first `limit` names of the folder in name order, and how many others
// it holds. Only the kept names are held: a heap whose top is the last kept.
bool FirstNames(const std::string& path, size_t limit, std::vector<std::string>& names, size_t& left) {
  names.clear();
  left = 0;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  auto later = [](const std::string& a, const std::string& b) { return NameLess(a, b); };
  while (const dirent* d = ::readdir(dir)) {
    const char* name = d->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (names.size() < limit) {
      names.emplace_back(name);
      std::push_heap(names.begin(), names.end(), later);
    } else if (limit > 0 && NameLess(name, names.front())) {
      std::pop_heap(names.begin(), names.end(), later);
      names.back() = name;
      std::push_heap(names.begin(), names.end(), later);
      ++left;
    } else {
      ++left;
    }
  }
  ::closedir(dir);
  std::sort_heap(names.begin(), names.end(), later);
  return true;
}

}  // namespace

bool ListFolder(const std::string& path, FolderListing& out, size_t limit) {
  out.entries.clear();
  std::vector<std::string> names;
  if (!FirstNames(path, limit, names, out.left)) return false;
  struct stat own {};
  const uint64_t ownDevice = ::stat(path.c_str(), &own) == 0 ? static_cast<uint64_t>(own.st_dev) : 0;
  const std::string base = path.empty() || path.back() == '/' ? path : path + "/";
  for (std::string& name : names) {
    const std::string full = base + name;
    struct stat ls {};
    if (::lstat(full.c_str(), &ls) != 0) continue;  // gone since it was listed
    FolderEntry e;
    e.name = std::move(name);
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
    out.entries.push_back(std::move(e));
  }
  return true;
}

}  // namespace options
