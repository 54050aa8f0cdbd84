// FIFOs for the tests of readers that must never wait on one: a reader that
// opens a FIFO as a file waits for a writer for ever.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace testutil {

// Makes a FIFO at the path (a failure of the calling test when it cannot).
inline void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// Runs `read` on a thread of its own and answers whether it returned
// within `ms`. When it did not (it waits on a FIFO), writers come and go on
// `fifo` until it returns, so that the test still ends, and the answer is
// false.
template <class Read>
bool ReturnsWithoutAWriter(const std::string& fifo, Read read, int ms = 10000) {
  std::future<void> done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready) return true;
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  return false;
}

}  // namespace testutil
