#include "platform/system/left_alone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/system/locks.h"

namespace plat {

namespace {

struct LeftFile {
  std::string path;  // as compared: lexically normal
  bool known = false;
  struct stat seen {};  // the file it was when left (when `known`)
};

// The file at `path` as it is now, held open (O_PATH: it is neither read
// nor written, a lease on it is not broken, and no lock on it goes with a
// close) until the process ends, so that its inode is never given to
// another file meanwhile: a file that takes the number of one removed is
// not the one left alone. False when nothing is there.
bool Pin(const std::string& path, struct stat& seen) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  if (::fstat(fd, &seen) == 0) return true;
  ::close(fd);
  return false;
}

std::mutex g_mutex;
std::vector<LeftFile>& Left() {
  static auto* left = new std::vector<LeftFile>();
  return *left;
}

std::string Normal(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

}  // namespace

void LeaveAloneThisRun(const std::string& path) {
  if (path.empty() || LeftAloneThisRun(path)) return;
  LeftFile left;
  left.path = Normal(path);
  left.known = Pin(path, left.seen);
  std::lock_guard<std::mutex> hold(g_mutex);
  Left().push_back(left);
}

bool LeftAloneThisRun(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (path.empty() || Left().empty()) return false;
  const std::string normal = Normal(path);
  struct stat now;
  const bool there = ::stat(path.c_str(), &now) == 0;
  for (const LeftFile& left : Left())
    if (left.path == normal || (there && left.known && SameFile(left.seen, now))) return true;
  return false;
}

}  // namespace plat
