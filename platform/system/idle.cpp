#include "platform/system/idle.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/system/files.h"
#include "platform/system/runtime_dir.h"
#include "platform/system/safe_save.h"

namespace plat {

namespace {

std::string RuntimePath(const char* name) {
  const std::string run = RuntimeDir();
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
  const int64_t idle = ClockMs(CLOCK_REALTIME) - stamped;
  return idle < 0 ? 0 : idle;
}

InputStampSource::~InputStampSource() {
  if (inotify_ >= 0) ::close(inotify_);
}

int InputStampSource::WakeFd() {
  if (!triedWatch_) {
    triedWatch_ = true;
    const std::string path = StampPath();
    if (!path.empty()) {
      inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      // The folder, not the file: the stamp may not exist yet, and is
      // touched (IN_ATTRIB) or made anew.
      if (inotify_ >= 0 &&
          ::inotify_add_watch(inotify_, path.substr(0, path.rfind('/')).c_str(),
                              IN_ATTRIB | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        ::close(inotify_);
        inotify_ = -1;
      }
    }
  }
  return inotify_;
}

bool InputStampSource::TakeWakes() {
  if (inotify_ < 0) return false;
  // Only the stamp's own events are news; the folder's other files change
  // when windows come and go.
  alignas(inotify_event) char buf[4096];
  bool news = false;
  ssize_t n;
  while ((n = ::read(inotify_, buf, sizeof buf)) > 0) {
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      // (An overflow may have dropped the stamp's own event.)
      if ((ev->mask & IN_Q_OVERFLOW) || (ev->len > 0 && std::strcmp(ev->name, "input-stamp") == 0))
        news = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
  return news;
}

void StampUserInput() {
  static std::atomic<int64_t> last{INT64_MIN / 2};
  const int64_t now = ClockMs(CLOCK_MONOTONIC);
  int64_t before = last.load();
  if (now - before < 250 || !last.compare_exchange_strong(before, now)) return;
  const std::string path = StampPath();
  if (path.empty()) return;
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
    if (idle >= 0 && (least < 0 || idle < least)) least = idle;
  }
  return least;
}

bool NoteIdleSource(const std::string& name) {
  const std::string path = RuntimePath("idle-source");
  if (path.empty()) return false;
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

ResumeWatch::ResumeWatch() {
  fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  Arm();
}

ResumeWatch::~ResumeWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void ResumeWatch::Arm() {
  if (fd_ < 0) return;
  // An absolute time that never comes: only the cancel makes it readable.
  itimerspec spec{};
  spec.it_value.tv_sec = sizeof(time_t) > 4 ? static_cast<time_t>(INT_MAX) * 4 : INT_MAX;
  if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void ResumeWatch::Take() {
  if (fd_ < 0) return;
  uint64_t ticks = 0;
  // ECANCELED once for the cancel; then the timer is armed again.
  if (::read(fd_, &ticks, sizeof ticks) < 0 && errno != ECANCELED && errno != EAGAIN) return;
  Arm();
}

ResumeDetector::ResumeDetector(int64_t thresholdMs)
    : threshold_(thresholdMs), last_(SuspendedMs()) {}

bool ResumeDetector::PollWith(int64_t suspendedMs) {
  const bool resumed = suspendedMs - last_ >= threshold_;
  last_ = suspendedMs;
  return resumed;
}

}  // namespace plat
