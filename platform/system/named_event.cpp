#include "platform/system/named_event.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/runtime_dir.h"

namespace plat {

namespace {

// The events' folder, made in the runtime folder (InRuntimeDir: made again
// when a program of the home that ends takes it away before the events'
// folder is in); no clean-up removes it.
std::string EventDir() {
  std::string dir;
  InRuntimeDir([&dir](const std::string& run) {
    dir = run + "/events";
    if (MakePrivateDir(dir)) return true;
    dir.clear();
    return false;
  });
  return dir;
}

std::string FileNameFor(const std::string& name) {
  std::string out = "ev-";
  for (char c : name) out.push_back(c == '/' || c == '\0' ? '_' : c);
  return out;
}

}  // namespace

std::unique_ptr<NamedEvent> NamedEvent::Open(const std::string& name) {
  std::string dir = EventDir();
  if (dir.empty() || name.empty()) return nullptr;
  std::string path = dir + "/" + FileNameFor(name);
  return std::unique_ptr<NamedEvent>(new NamedEvent(dir, path, false));
}

// Unnamed events of processes that ended without removing them.
void RemoveOrphans(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    unsigned long pid = 0;
    if (std::sscanf(e->d_name, "anon-%lu-", &pid) == 1 && pid != 0 &&
        !ProcessAlive(static_cast<uint32_t>(pid)))
      ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

std::unique_ptr<NamedEvent> NamedEvent::CreateUnnamed(bool initiallySet) {
  static std::atomic<uint64_t> counter{0};
  std::string dir = EventDir();
  if (dir.empty()) return nullptr;
  RemoveOrphans(dir);
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  std::string path = dir + "/anon-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)) + "-" + std::to_string(now);
  std::unique_ptr<NamedEvent> event(new NamedEvent(dir, path, true));
  if (initiallySet)
    event->Set();
  else
    event->Reset();
  return event;
}

NamedEvent::~NamedEvent() {
  if (owned_) ::unlink(path_.c_str());
}

bool NamedEvent::Set() {
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool NamedEvent::Reset() { return ::unlink(path_.c_str()) == 0 || errno == ENOENT; }

bool NamedEvent::IsSet() const { return ::access(path_.c_str(), F_OK) == 0; }

namespace {

// The thread's watch of an events folder, kept from one wait to the next:
// making and closing an inotify instance at every wait costs the thread a
// sleep in the kernel each time (the instance's teardown waits for a grace
// period). Made again when the folder at the path is another one.
class FolderWatch {
 public:
  ~FolderWatch() { Close(); }
  // The descriptor watching `dir`, with what came before the call read
  // (the events set meanwhile noted, the rest dropped); -1 when inotify
  // refuses.
  int For(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
      Close();
      return -1;
    }
    if (fd_ < 0 || dir != dir_ || st.st_dev != dev_ || st.st_ino != ino_) {
      Close();
      fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      if (fd_ < 0) return -1;
      if (::inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM) < 0) {
        Close();
        return -1;
      }
      dir_ = dir;
      dev_ = st.st_dev;
      ino_ = st.st_ino;
    }
    Drain();
    return fd_;
  }
  // Reads what came, noting the events set meanwhile (their files made).
  void Drain() {
    alignas(struct inotify_event) char buf[4096];
    ssize_t n;
    while ((n = ::read(fd_, buf, sizeof buf)) > 0) {
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
        if ((e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len > 0) NoteSet(e->name);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
      }
    }
  }
  // Whether the event of the file `name` was set since this thread last
  // took it (a set that a clear may have undone before anyone looked);
  // taken by the call.
  bool TakeSet(const std::string& name) {
    auto it = std::find(set_.begin(), set_.end(), name);
    if (it == set_.end()) return false;
    set_.erase(it);
    return true;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    set_.clear();
  }
  void NoteSet(const std::string& name) {
    if (std::find(set_.begin(), set_.end(), name) != set_.end()) return;
    if (set_.size() == kMostNoted) set_.erase(set_.begin());
    set_.push_back(name);
  }
  // Events of others that come and go in the folder are noted too, and
  // never taken: the oldest notes give way.
  static constexpr size_t kMostNoted = 32;
  std::vector<std::string> set_;
  int fd_ = -1;
  std::string dir_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

thread_local FolderWatch t_folderWatch;

// Waits in the folder's watch until look() gives something other than
// kWaitTimeout or the time has passed.
template <class Look>
int WaitInFolder(const std::string& dir, uint32_t timeoutMs, Look look) {
  // Watched (and what came before dropped) before the first look, so that
  // a change after the look wakes the poll.
  const int fd = t_folderWatch.For(dir);
  if (fd < 0) return kWaitFailed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int result = look();
  while (result == kWaitTimeout) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int rc = ::poll(&p, 1, static_cast<int>(left));
    if (rc < 0 && errno != EINTR) {
      result = kWaitFailed;
      break;
    }
    if (rc > 0) t_folderWatch.Drain();
    result = look();
  }
  return result;
}

}  // namespace

int WaitForAnyEvent(const std::vector<NamedEvent*>& events, uint32_t timeoutMs) {
  if (events.empty()) return kWaitFailed;
  for (NamedEvent* e : events)
    if (!e || e->dir() != events[0]->dir()) return kWaitFailed;
  return WaitInFolder(events[0]->dir(), timeoutMs, [&]() -> int {
    for (size_t i = 0; i < events.size(); ++i) {
      // A set since this thread's last wait counts, also one cleared
      // again before this look: a waiter that was busy meanwhile never
      // misses it.
      const bool setMeanwhile = t_folderWatch.TakeSet(FileNameOfPath(events[i]->path()));
      if (events[i]->IsSet() || setMeanwhile) return static_cast<int>(i);
    }
    return kWaitTimeout;
  });
}

int WaitForEventClear(NamedEvent* event, NamedEvent* stop, uint32_t timeoutMs) {
  if (!event || !stop || event->dir() != stop->dir()) return kWaitFailed;
  return WaitInFolder(event->dir(), timeoutMs, [&]() -> int {
    if (!event->IsSet()) return 0;
    return stop->IsSet() ? 1 : kWaitTimeout;
  });
}

}  // namespace plat
