#include "platform/system/notices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

#include "platform/system/files.h"

namespace plat {
namespace {

std::mutex g_mu;
std::vector<std::string>& Pending() {
  static auto* pending = new std::vector<std::string>();
  return *pending;
}
std::string& KeptFile() {
  static auto* file = new std::string();
  return *file;
}

// The kept notices, each followed by a 0 byte; a few dozen at most.
constexpr uint64_t kMaxKeptBytes = 64 << 10;

void AddToKept(const std::string& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) < kMaxKeptBytes) {
    const std::string record = text + '\0';
    // One write: records of programs adding at once do not mix.
    (void)!::write(fd, record.data(), record.size());
  }
  ::close(fd);
}

}  // namespace

void PostNotice(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mu);
  Pending().push_back(text);
  if (!KeptFile().empty()) AddToKept(KeptFile(), text);
}

std::vector<std::string> TakeNotices() {
  std::lock_guard<std::mutex> lock(g_mu);
  std::vector<std::string> out;
  out.swap(Pending());
  return out;
}

void KeepNoticesFor(const std::string& file) {
  std::lock_guard<std::mutex> lock(g_mu);
  KeptFile() = file;
}

void TakeKeptNotices(const std::string& file) {
  // Moved away first: a program adding meanwhile starts a new file, and a
  // second taker finds none.
  const std::string taken = file + ".taken-" + std::to_string(::getpid());
  if (::rename(file.c_str(), taken.c_str()) != 0) return;
  std::vector<uint8_t> bytes;
  ReadWholeFile(taken, bytes, kMaxKeptBytes);
  ::unlink(taken.c_str());
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != 0) continue;
    if (i > start) PostNotice(std::string(reinterpret_cast<const char*>(bytes.data()) + start, i - start));
    start = i + 1;
  }
}

}  // namespace plat
