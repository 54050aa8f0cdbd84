// Listing one folder for the skins page and the file picker: entries in
// name order, without "." and "..", each with what the caller needs to know
// without following a link into another folder.
#pragma once

#include <cstddef>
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

struct FolderListing {
  std::vector<FolderEntry> entries;  // in name order
  size_t left = 0;                   // entries past the limit, not listed
};

// How many entries of one folder are listed at most: a folder of a million
// files is read through, but only this many are looked at and kept.
constexpr size_t kFolderListLimit = 20000;

// Name order: without regard to case, then byte by byte ("B" before "b",
// both before "c").
bool NameLess(const std::string& a, const std::string& b);

// The folder's entries, the first `limit` of them in name order (`left`
// counts the others); false (and nothing) when it cannot be read.
bool ListFolder(const std::string& path, FolderListing& out, size_t limit = kFolderListLimit);

// True when the folder lies on one of the kernel's own file systems (proc,
// sysfs, cgroups, debugfs and the like), whose files are no programs and
// whose trees may be endless.
bool IsVirtualFileSystem(const std::string& path);

}  // namespace options
