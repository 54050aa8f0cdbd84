// Files this process may not read: an owner or a mode shuts its user out,
// the file's own or that of a folder on the way to it (a home restored or
// copied with the wrong mode or owner). Such a file is not damaged: it
// reads as it was once the mode is put right. Its readers leave it exactly
// as it stands and tell the player what shuts him out and what to do; here
// is how to tell it.
#pragma once

#include <sys/types.h>

#include <string>

namespace plat {

// Whether a look or an open that failed with `error` (errno) was refused
// for an owner or a mode: EACCES or EPERM.
bool IsShutOut(int error);

// What shuts this process out of `path`: the first folder on the way to it
// that it may not open, else the file itself. As this process would open
// them: its effective user, groups and capabilities.
struct ShutOut {
  std::string folder;  // that folder; "" for the file itself
  bool known = false;  // its owner and mode could be looked at
  uid_t owner = 0;
  mode_t mode = 0;  // the permission bits
};
ShutOut WhatShutsOut(const std::string& path);

// Why, as a notice says it after "may not be read:" (one sentence, which
// the box wraps): "its owner is root, its mode 000." for the file, or "the
// folder <folder> may not be opened (its owner is root, its mode 700)."
// for a folder on its way.
std::string SayWhyShutOut(const ShutOut& shut);

// What the player does about it, without a closing stop: "Give it back
// read and write permission for you (chmod u+rw)" for a file of his own,
// "Make it yours again, with read and write permission (chown, chmod
// u+rw)" for another user's; for a folder the same of the folder and its
// search permission (u+rwx).
std::string SayHowToLetIn(const ShutOut& shut);

}  // namespace plat
