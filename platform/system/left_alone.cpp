#include "platform/system/left_alone.h"

#include <sys/stat.h>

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
  left.known = ::stat(path.c_str(), &left.seen) == 0;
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
