/*
 * Works out what keeps this process from a path and phrases it for a notice. WhatShutsOut walks
 * the path's folders from the top, testing search permission as the effective user, and stats the
 * first refused folder or else the file. SayWhyShutOut and SayHowToLetIn turn that ShutOut into
 * the two sentences, with plainer wording when the owner and mode could not be read.
 */
#include "platform/system/shut_out.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace plat {

namespace {

// When the lookup fails or the uid has no entry, the number is named instead, e.g. "user 1001".
std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_name)
    return found->pw_name;
  return "user " + std::to_string(uid);
}

std::string ModeDigits(mode_t mode) {
  char digits[8];
  // Four octal digits only when a setuid, setgid or sticky bit is set: 0755 prints "755", 04755
  // prints "4755", 0 prints "000".
  std::snprintf(digits, sizeof digits, (mode & 07000) != 0 ? "%04o" : "%03o", static_cast<unsigned>(mode & 07777));
  return digits;
}

}  // namespace

bool IsShutOut(int error) { return error == EACCES || error == EPERM; }

ShutOut WhatShutsOut(const std::string& path) {
  ShutOut out;
  // Normalising folds "a/./b/../c" to "a/c", so only folders that really lie on the way are
  // tested.
  const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
  // From the top down: the first folder this process may not go through.
  std::filesystem::path folder;
  const std::filesystem::path parent = normal.parent_path();
  // For "/home/u/save/x" the loop tests "/", "/home", "/home/u" and "/home/u/save" in turn. Errors
  // other than EACCES or EPERM (a missing folder, say) do not count as shutting out, and the walk
  // goes on.
  for (const std::filesystem::path& part : parent) {
    folder /= part;
    if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0 || !IsShutOut(errno)) continue;
    out.folder = folder.string();
    break;
  }
  struct stat st;
  // With no folder refused, the file itself is looked at; a stat that fails leaves known false,
  // and the notices then fall back to wording without owner and mode.
  const std::string looked = out.folder.empty() ? normal.string() : out.folder;
  if (::stat(looked.c_str(), &st) == 0) {
    out.known = true;
    out.owner = st.st_uid;
    out.mode = st.st_mode & 07777;
  }
  return out;
}

std::string SayWhyShutOut(const ShutOut& shut) {
  if (!shut.known)
    return shut.folder.empty() ? "its owner or mode shuts you out." : "the folder " + shut.folder + " may not be opened.";
  const std::string owner = UserName(shut.owner), mode = ModeDigits(shut.mode);
  if (shut.folder.empty()) return "its owner is " + owner + ", its mode " + mode + ".";
  return "the folder " + shut.folder + " may not be opened (its owner is " + owner + ", its mode " + mode + ").";
}

std::string SayHowToLetIn(const ShutOut& shut) {
  // An unknown owner is taken to be the player's own, so the advice is the chmod-only one rather
  // than asking for chown.
  const bool own = !shut.known || shut.owner == ::geteuid();
  if (shut.folder.empty())
    return own ? "Give it back read and write permission for you (chmod u+rw)"
               : "Make it yours again, with read and write permission (chown, chmod u+rw)";
  return own ? "Give the folder back read, write and search permission for you (chmod u+rwx)"
             : "Make the folder yours again, with read, write and search permission (chown, chmod u+rwx)";
}

}  // namespace plat
