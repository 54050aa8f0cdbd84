// A file another program keeps from being opened, as a file server does
// with a lease: an open without waiting fails with EWOULDBLOCK, one that
// waits waits for the kernel's lease-break time (45 s by default). Neither
// the file nor its name is touched: it is no damaged file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace testutil {

// While this lives, this process keeps `file` from being opened by any
// other open of it (another program's, or another of this process's), and
// lets the lease be broken only after the kernel's wait, which outlasts
// what the tests wait for. The holder does not open the file itself
// meanwhile: read it before or after.
class KeptFromOpening {
 public:
  explicit KeptFromOpening(const std::string& file) {
    // The holder is told of an open that breaks the lease (SIGIO).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    EXPECT_EQ(::sigaction(SIGIO, &ignore, &before_), 0);
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << file;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
    EXPECT_TRUE(held_) << std::strerror(errno);
  }
  ~KeptFromOpening() {
    if (held_) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    if (fd_ >= 0) ::close(fd_);
    ::sigaction(SIGIO, &before_, nullptr);
  }
  KeptFromOpening(const KeptFromOpening&) = delete;
  KeptFromOpening& operator=(const KeptFromOpening&) = delete;
  bool Held() const { return held_; }
  // Whether an open has asked the holder to let go (the lease is being
  // broken: the kernel waits for the holder, up to its break time).
  bool AskedToLetGo() const { return held_ && ::fcntl(fd_, F_GETLEASE) != F_WRLCK; }

 private:
  struct sigaction before_ {};
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace testutil
