// A temporary folder on a disk, for benchmarks whose work waits for the
// disk (a sync): a tmpfs or ramfs makes an fsync cost nothing.
#pragma once

#include <linux/magic.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

// A file system where an fsync does no disk's work.
inline bool InMemory(long type) { return type == TMPFS_MAGIC || type == RAMFS_MAGIC; }

inline std::string FileSystemName(long type) {
  switch (type) {
    case EXT4_SUPER_MAGIC: return "ext2/3/4";
    case XFS_SUPER_MAGIC: return "xfs";
    case BTRFS_SUPER_MAGIC: return "btrfs";
    case OVERLAYFS_SUPER_MAGIC: return "overlay";
    case TMPFS_MAGIC: return "tmpfs";
    case RAMFS_MAGIC: return "ramfs";
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", type);
  return hex;
}

// The temporary folder a benchmark works in: the first of $TMPDIR, /tmp
// and /var/tmp that can be written and is on a disk. "" when none is, with
// `why` saying what each was.
inline std::string DiskTempFolder(std::string& why) {
  std::vector<std::string> candidates;
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) candidates.push_back(tmp);
  candidates.push_back("/tmp");
  candidates.push_back("/var/tmp");
  for (const std::string& dir : candidates) {
    struct statfs fs;
    if (::statfs(dir.c_str(), &fs) != 0 || ::access(dir.c_str(), W_OK | X_OK) != 0) {
      why += dir + ": " + std::strerror(errno) + "; ";
    } else if (InMemory(static_cast<long>(fs.f_type))) {
      why += dir + ": " + FileSystemName(static_cast<long>(fs.f_type)) + "; ";
    } else {
      return dir;
    }
  }
  why = "no temporary folder on a disk (" + why.substr(0, why.size() - 2) + ")";
  return "";
}

// A new folder of the benchmark's own, `name`-XXXXXX in DiskTempFolder();
// "" when it cannot be made, with `why` saying why.
inline std::string MakeDiskFolder(const std::string& name, std::string& why) {
  const std::string tmp = DiskTempFolder(why);
  if (tmp.empty()) return "";
  std::string folder = tmp + "/" + name + "-XXXXXX";
  if (::mkdtemp(&folder[0]) == nullptr) {
    why = "cannot make a folder in " + tmp + ": " + std::strerror(errno);
    return "";
  }
  return folder;
}

// A folder and its file system, for a case's label: "/tmp/x (ext2/3/4)".
inline std::string FolderLabel(const std::string& folder) {
  struct statfs fs;
  if (::statfs(folder.c_str(), &fs) != 0) return folder;
  return folder + " (" + FileSystemName(static_cast<long>(fs.f_type)) + ")";
}

}  // namespace bench
