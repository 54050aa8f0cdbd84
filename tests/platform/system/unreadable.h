// Files a program cannot read, also when the tests run as the superuser.
//
// A file of mode 000 (as a run of another user with a private umask leaves
// one) cannot be read by any user but the superuser, who reads everything
// through two capabilities (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH). A test
// that reads such a file itself gives them up for the calling thread while
// a CannotReadEverything lives; a program it starts runs without them in
// its bounding set (setpriv, OnlyItsUsersFileRights), so that neither it
// nor what it starts gets them back. For any other user both do nothing: mode 000 is enough.
#pragma once

#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/file_rights.h"

namespace testutil {

// Makes the file at `path` one nobody may read or write (mode 000).
inline void MakeUnreadable(const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0), 0) << path; }

// The calling thread reads only what its user may while this lives.
class CannotReadEverything {
 public:
  CannotReadEverything() {
    if (::geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;  // this thread
    if (::syscall(SYS_capget, &header_, saved_) != 0) {
      ADD_FAILURE() << "capget: " << std::strerror(errno);
      return;
    }
    __user_cap_data_struct fewer[2] = {saved_[0], saved_[1]};
    fewer[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = ::syscall(SYS_capset, &header_, fewer) == 0;
    if (!dropped_) ADD_FAILURE() << "capset: " << std::strerror(errno);
  }
  ~CannotReadEverything() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  CannotReadEverything(const CannotReadEverything&) = delete;
  CannotReadEverything& operator=(const CannotReadEverything&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// The name of the user this process runs as, as the system names it; and
// why a program may not read a file of this user's that MakeUnreadable made
// so, as the programs say it: "may not be read:\nits owner is <user>, its
// mode 000.\n".
inline std::string OwnUserName() {
  const struct passwd* user = ::getpwuid(::geteuid());
  return user != nullptr ? user->pw_name : "user " + std::to_string(::geteuid());
}
inline std::string MayNotReadMode000() {
  return "may not be read:\nits owner is " + OwnUserName() + ", its mode 000.\n";
}

// What the programs tell the player to do about such a file (the notice
// or box ends it with its own words).
constexpr char kGiveItBack[] = "Give it back read and write permission for you (chmod u+rw)";

}  // namespace testutil
