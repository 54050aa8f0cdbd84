/*
 * Idle time is read from the modification time of a stamp file in the runtime folder.
 * StampUserInput touches that file, and InputStampSource::IdleMs turns its age into milliseconds.
 * LeastIdleMs keeps the smallest answer from several sources. A second file holds a one-word
 * source name that is checked on both write and read. Suspended time is the gap between the
 * boot-time and monotonic clocks, which ResumeDetector compares from one poll to the next.
 */
#include "platform/system/idle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/system/files.h"
#include "platform/system/runtime_dir.h"
#include "platform/system/safe_save.h"

namespace plat {

namespace {

std::string RuntimePath(const char* name) {
  const std::string run = RuntimeDir();
  // An empty runtime folder gives an empty path, which every caller treats as "cannot tell".
  return run.empty() ? std::string() : run + "/" + name;
}

std::string StampPath() { return RuntimePath("input-stamp"); }

constexpr size_t kMaxSourceName = 32;

bool IsSourceName(const std::string& name) {
  if (name.empty() || name.size() > kMaxSourceName) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

int64_t ClockMs(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int64_t InputStampSource::IdleMs() {
  const std::string path = StampPath();
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
  const int64_t stamped =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  // The mtime is wall-clock time, so it is compared with CLOCK_REALTIME. A stamp ahead of the
  // clock, for example after the clock was set back, counts as 0.
  const int64_t idle = ClockMs(CLOCK_REALTIME) - stamped;
  return idle < 0 ? 0 : idle;
}

void StampUserInput() {
  // The start value is halved so that now - before cannot overflow, and the first call always
  // stamps. The compare-exchange lets only one of several racing threads touch the file in each
  // 250 ms window.
  static std::atomic<int64_t> last{INT64_MIN / 2};
  const int64_t now = ClockMs(CLOCK_MONOTONIC);
  int64_t before = last.load();
  if (now - before < 250 || !last.compare_exchange_strong(before, now)) return;
  const std::string path = StampPath();
  if (path.empty()) return;
  // O_CREAT makes the stamp on first use. futimens with null then sets its times to now, which is
  // all that IdleMs reads.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ::futimens(fd, nullptr);
  ::close(fd);
}

int64_t LeastIdleMs(const std::vector<IdleSource*>& sources) {
  int64_t least = -1;
  for (IdleSource* source : sources) {
    if (!source) continue;
    const int64_t idle = source->IdleMs();
    // Example: answers -1, 5000 and 1200 give 1200. A -1 answer never counts.
    if (idle >= 0 && (least < 0 || idle < least)) least = idle;
  }
  return least;
}

bool NoteIdleSource(const std::string& name) {
  const std::string path = RuntimePath("idle-source");
  if (path.empty()) return false;
  // The removal counts as done when the delete worked or there was nothing there to delete.
  if (name.empty()) return DeleteFile(path) || !FileExists(path);
  if (!IsSourceName(name)) return false;
  const std::string line = name + "\n";
  return SafeSaveFile(path, line.data(), line.size()).Ok();
}

std::string NotedIdleSource() {
  const std::string path = RuntimePath("idle-source");
  if (path.empty()) return "";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return "";
  // One byte more than a note can hold, so that a longer file shows as such.
  char buf[kMaxSourceName + 2];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0) return "";
  std::string name(buf, static_cast<size_t>(n));
  if (name.back() == '\n') name.pop_back();
  return IsSourceName(name) ? name : "";
}

int64_t SuspendedMs() { return ClockMs(CLOCK_BOOTTIME) - ClockMs(CLOCK_MONOTONIC); }

ResumeDetector::ResumeDetector(int64_t thresholdMs)
    : threshold_(thresholdMs), last_(SuspendedMs()) {}

bool ResumeDetector::PollWith(int64_t suspendedMs) {
  // Example: with threshold 2000, going from 500 to 3000 grows by 2500 and reports a resume.
  const bool resumed = suspendedMs - last_ >= threshold_;
  last_ = suspendedMs;
  return resumed;
}

}  // namespace plat
