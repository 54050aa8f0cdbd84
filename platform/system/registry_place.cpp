// Which file a registry is, and whether this program may use what stands
// at its place (registry.h, ExamineRegistryPlace): taken before SQLite
// opens anything, without opening anything.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/files.h"
#include "platform/system/registry_db.h"
#include "platform/system/shut_out.h"

namespace plat {

namespace {

// What a thing that is not a regular file is, for a reason given.
std::string KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISLNK(st.st_mode)) return "a link";
  return "not a file";
}

// Why this user may not read the regular file at `path` ("" when it may),
// and what to do (`shutOut` true), or why it cannot be read now: asked
// without opening it, since this program may hold
// SQLite's locks on the file (the database of a connection open now), and
// closing any descriptor of a file drops every POSIX lock the process holds
// on it. A file gone since it was looked at is in nobody's way: a journal
// lives only while another program's write is under way, and SQLite opens
// whatever is at the path by then.
std::string WhyMayNotRead(const std::string& path, bool& shutOut) {
  shutOut = false;
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) return "";
  const int error = errno;
  if (error == ENOENT) return "";
  if (!IsShutOut(error)) return std::string("it cannot be read now: ") + std::strerror(error);
  shutOut = true;
  const ShutOut shut = WhatShutsOut(path);
  return "it may not be read: " + SayWhyShutOut(shut) + " " + SayHowToLetIn(shut) + ".";
}

// The file a link at `file` leads to, links resolved, into `out.open`; or
// why it is no registry, into `out.damage`.
void FollowLink(const std::string& file, RegistryPlace& out) {
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(file.c_str(), &target[0], target.size());
  target.resize(n > 0 ? static_cast<size_t>(n) : 0);
  struct stat there;
  if (::stat(file.c_str(), &there) != 0) {
    out.damage = errno == ELOOP    ? "a link that loops"
                 : errno == ENOENT ? "a link to " + target + ", where nothing is"
                                   : "a link to " + target + ": " + std::strerror(errno);
    return;
  }
  if (!S_ISREG(there.st_mode)) {
    out.damage = "a link to " + target + ", " + KindOf(there);
    return;
  }
  char* resolved = ::realpath(file.c_str(), nullptr);
  if (resolved == nullptr) {
    out.damage = "a link to " + target + ": " + std::strerror(errno);
    return;
  }
  out.open = resolved;
  out.noLinks = true;
  std::free(resolved);
}

// The place of `file` in its folder without links; the path as it is when
// the folder cannot be resolved (SQLite then says why it cannot open it).
void ResolveFolder(const std::string& file, RegistryPlace& out) {
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  char* resolved = ::realpath(folder.c_str(), nullptr);
  out.open = resolved ? JoinPath(resolved, file.substr(slash == std::string::npos ? 0 : slash + 1)) : file;
  out.noLinks = resolved != nullptr;
  std::free(resolved);
}

// Why a companion SQLite keeps beside the file is no regular file ("" when
// it is one, or none is there), into `out.damage`; why this user may not
// read one, into `out.refused`.
void LookAtCompanions(const std::string& real, RegistryPlace& out) {
  for (const char* companion : {registry::kLogs[0], registry::kLogs[1], registry::kIndex}) {
    const std::string path = real + companion;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) {
      out.damage = std::string("its ") + companion + " is " + KindOf(st);
      return;
    }
    bool shutOut = false;
    const std::string why = WhyMayNotRead(path, shutOut);
    if (!why.empty()) {
      out.refused = std::string("its ") + companion + " " + path + ": " + why;
      return;
    }
  }
}

}  // namespace

RegistryPlace ExamineRegistryPlace(const std::string& file) {
  RegistryPlace out;
  struct stat st;
  // SQLite is given a path without links (it would follow them itself,
  // and create the file where a link that leads nowhere points).
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      out.damage = std::string("it cannot be looked at: ") + std::strerror(errno);
      return out;
    }
    out.mayCreate = true;
    ResolveFolder(file, out);
  } else if (S_ISLNK(st.st_mode)) {
    // A link to a registry file the player put elsewhere is used where it
    // leads; nothing is ever made there.
    FollowLink(file, out);
  } else if (!S_ISREG(st.st_mode)) {
    out.damage = KindOf(st) + " is in its place";
  } else {
    ResolveFolder(file, out);
  }
  if (out.damage.empty() && !out.mayCreate) {
    bool shutOut = false;
    const std::string why = WhyMayNotRead(out.open, shutOut);
    if (!why.empty()) out.refused = (out.open == file ? "" : out.open + ": ") + why;
    if (shutOut) out.shutOut = out.open;
  }
  // SQLite writes its companions beside the file it opens: each must be a
  // regular file it can read, or nothing.
  if (out.damage.empty() && out.refused.empty()) LookAtCompanions(out.open, out);
  if (!out.damage.empty() || !out.refused.empty()) out.open.clear();
  return out;
}


}  // namespace plat
