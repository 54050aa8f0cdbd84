// Listing one folder for the skins page and the file picker: entries in a
// fixed (byte-wise name) order, without "." and "..", each with what the
// caller needs to know without following a link into another folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace options {

struct FolderEntry {
  std::string name;
  bool folder = false;      // a real folder (a link to a folder is not one)
  bool link = false;        // the entry itself is a symbolic link
  bool executable = false;  // a regular file (or a link to one) we may run
  uint64_t device = 0;      // the file system the entry lies on (0: unknown)
  bool virtualFs = false;   // a folder on a kernel's file system (/proc, /sys, ...)
};

// The entries of the folder; false (and nothing) when it cannot be read.
// At most `limit` entries are returned.
bool ListFolder(const std::string& path, std::vector<FolderEntry>& out, size_t limit = 20000);

// True when the folder lies on one of the kernel's own file systems (proc,
// sysfs, cgroups, debugfs and the like), whose files are no programs and
// whose trees may be endless.
bool IsVirtualFileSystem(const std::string& path);

}  // namespace options
