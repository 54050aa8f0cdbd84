#include "platform/system/named_event.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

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
  // and dropped; -1 when inotify refuses.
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
  void Drain() {
    char buf[4096];
    while (::read(fd_, buf, sizeof buf) > 0) {
    }
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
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
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i]->IsSet()) return static_cast<int>(i);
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
