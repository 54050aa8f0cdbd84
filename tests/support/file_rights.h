// Programs a test starts with only their user's rights to files, also when
// the tests run as the superuser (as they do in CI): the superuser writes
// and reads every file and folder whatever its mode, through two
// capabilities (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH). A program started
// behind OnlyItsUsersFileRights() has neither in its bounding set (setpriv),
// so neither it nor what it starts gets them back; for any other user the
// prefix is empty, the modes are enough.
//
// A test that relies on it checks first that the program is refused where
// it means it to be (RefusedToWriteIn): a machine where the prefix cannot
// do its part fails the test, never lets it pass or skip.
#pragma once

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace testutil {

// What a shell command puts before a program so that it runs with only its
// user's rights to files: "" for any other user than the superuser.
inline std::string OnlyItsUsersFileRights() {
  return ::geteuid() == 0 ? "setpriv --bounding-set -dac_override,-dac_read_search " : "";
}

// Success when a shell started behind `prefix` cannot make a file in
// `folder`; a failure saying why otherwise (the file was made, or the shell
// did not start).
inline ::testing::AssertionResult RefusedToWriteIn(const std::string& folder, const std::string& prefix) {
  const std::string probe = folder + "/.write-probe";
  const std::string command = prefix + "/bin/sh -c 'if (: > \"$1\") 2>/dev/null; then rm -f \"$1\"; echo wrote; " +
                              "else echo refused; fi' sh '" + probe + "' 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return ::testing::AssertionFailure() << "cannot run: " << command;
  std::string said;
  char buf[256];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) said.append(buf, got);
  ::pclose(p);
  if (said == "refused\n") return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "a program started as `" << prefix << "...` was not refused a new file in "
                                       << folder << "; it said: " << said;
}

}  // namespace testutil
