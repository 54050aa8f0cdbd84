// What /proc says of a process a test started.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testutil {

// The process has the file mapped (a library it loaded): a line of
// /proc/<pid>/maps ends in the path.
inline bool ProcessMaps(int pid, const std::string& file) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= file.size() && line.compare(line.size() - file.size(), file.size(), file) == 0)
      return true;
  return false;
}

// The lines of /proc/locks. The kernel makes the list a page at a time,
// walking the locks of the whole system as they are at each read: while
// other programs take and let go of locks, a lock may come twice or not at
// all in one reading.
inline std::vector<std::string> LocksNow() {
  std::vector<std::string> lines;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) lines.push_back(line);
  return lines;
}

// The POSIX (fcntl) locks that the process holds on the file now at `path`,
// as /proc/locks lists them ("1: POSIX  ADVISORY  READ 1234 fd:01:5678 0 EOF"):
// their kinds (READ, WRITE), one a lock; none when nothing is at the path.
// A lock the process waits for ("->") is not one it holds.
inline std::vector<std::string> PosixLocksOn(int pid, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  // One process's locks on one file never overlap: each is its own range.
  // A range read twice is one lock, and readings are taken until two agree
  // (one in which a lock was passed over differs from the next).
  auto reading = [&] {
    std::map<std::string, std::string> ranges;  // "start end" -> kind
    for (const std::string& line : LocksNow()) {
      std::istringstream words(line);
      std::string number, kind, mode, access, owner, where, start, end;
      words >> number >> kind;
      if (kind == "->") continue;
      words >> mode >> access >> owner >> where >> start >> end;
      if ((kind == "POSIX" || kind == "OFDLCK") && owner == std::to_string(pid) && where == file)
        ranges[start + " " + end] = access;
    }
    return ranges;
  };
  std::map<std::string, std::string> last = reading();
  for (int i = 0; i < 20; ++i) {
    std::map<std::string, std::string> now = reading();
    if (now == last) break;
    last = std::move(now);
  }
  std::vector<std::string> held;
  for (const auto& [range, access] : last) held.push_back(access);
  return held;
}

// The files the process has open that were removed since (what
// /proc/<pid>/fd names "<path> (deleted)") and whose path holds `part`.
inline std::vector<std::string> OpenRemovedFiles(int pid, const std::string& part) {
  std::vector<std::string> removed;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return removed;
  constexpr char kDeleted[] = " (deleted)";
  const size_t tail = sizeof kDeleted - 1;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    char target[4096];
    const ssize_t n = ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string link(target, static_cast<size_t>(n));
    if (link.size() > tail && link.compare(link.size() - tail, tail, kDeleted) == 0 &&
        link.find(part) != std::string::npos)
      removed.push_back(link);
  }
  ::closedir(dir);
  return removed;
}

// The files whose path (as /proc/<pid>/fd names it) holds `part` that the
// process has open, each with whether it is the file at `path` now (false
// for one removed, renamed or replaced since it was opened).
inline std::vector<std::pair<std::string, bool>> OpenFilesBesides(int pid, const std::string& part,
                                                                  const std::string& path) {
  std::vector<std::pair<std::string, bool>> held;
  struct stat there {};
  const bool somethingThere = ::stat(path.c_str(), &there) == 0;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return held;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string fd = folder + "/" + entry->d_name;
    char target[4096];
    const ssize_t n = ::readlink(fd.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string link(target, static_cast<size_t>(n));
    struct stat file;
    if (link.find(part) == std::string::npos || ::stat(fd.c_str(), &file) != 0) continue;  // closed meanwhile
    held.emplace_back(link, somethingThere && file.st_dev == there.st_dev && file.st_ino == there.st_ino);
  }
  ::closedir(dir);
  return held;
}

// Of those, the ones that are not the file at `path` now.
inline std::vector<std::string> OpenFilesNotAt(int pid, const std::string& part, const std::string& path) {
  std::vector<std::string> elsewhere;
  for (const auto& [link, atPath] : OpenFilesBesides(pid, part, path))
    if (!atPath) elsewhere.push_back(link);
  return elsewhere;
}

// The process is stopped (SIGSTOP): the state in /proc/<pid>/stat, the
// first field after the command's closing parenthesis, is 'T'.
inline bool ProcessStopped(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'T';
}

// The most memory the process has held at once so far, in kilobytes (its
// peak resident set, VmHWM); nothing when it cannot be read.
inline std::optional<uint64_t> PeakResidentKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  return std::nullopt;
}

// What the scheduler counted of one thread: its name, the times it went to
// sleep (each followed by a wake-up), the times it was put aside while it
// could run (another thread took the core), and the CPU time it used.
struct ThreadSwitches {
  std::string name;
  uint64_t voluntary = 0;
  uint64_t involuntary = 0;
  uint64_t cpuNs = 0;
};

// A thread's CPU time in ns: the scheduler's own count (schedstat), else
// the user and system time of its stat in clock ticks.
inline uint64_t ThreadCpuNs(const std::string& task) {
  std::ifstream schedstat(task + "/schedstat");
  uint64_t ns = 0;
  if (schedstat >> ns) return ns;
  std::ifstream stat(task + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = line.rfind(')');
  if (paren == std::string::npos) return 0;
  // After the command: the state (field 3) ... utime (14), stime (15).
  std::istringstream fields(line.substr(paren + 1));
  std::string field;
  uint64_t ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stoull(field);
  return ticks * 1000000000ull / static_cast<uint64_t>(::sysconf(_SC_CLK_TCK));
}

// Each thread of the process, by thread id.
inline std::map<std::string, ThreadSwitches> ContextSwitchesByThread(int pid) {
  std::map<std::string, ThreadSwitches> out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + e->d_name;
    std::ifstream status(task + "/status");
    ThreadSwitches& t = out[e->d_name];
    for (std::string line; std::getline(status, line);) {
      const std::string value = line.substr(line.find(':') + 1);
      if (line.rfind("Name:", 0) == 0)
        t.name = value.substr(std::min(value.size(), value.find_first_not_of(" \t")));
      else if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        t.voluntary = std::stoull(value);
      else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        t.involuntary = std::stoull(value);
    }
    t.cpuNs = ThreadCpuNs(task);
  }
  ::closedir(dir);
  return out;
}

// What the process's threads did over `windowMs`: how often they woke (the
// times they went to sleep, each followed by a wake-up; a thread put aside
// by a busy machine while it runs has not woken again) and the CPU time
// they used, in all and per thread name, with a line per thread for a
// failure's message. Threads that came or went meanwhile count for what
// they did in the window.
struct ThreadLoad {
  double perSecond = 0;  // wake-ups a second
  double cpuShare = 0;   // the CPU time used, as a share of one core
};

struct ProcessLoad {
  ThreadLoad all;
  std::map<std::string, ThreadLoad> byName;  // the threads of each name together
  std::string threads;
  bool sameThreads = true;  // no thread came or went meanwhile

  // The threads named `name`; nothing when none ran in the window.
  std::optional<ThreadLoad> Of(const std::string& name) const {
    const auto it = byName.find(name);
    return it == byName.end() ? std::nullopt : std::optional<ThreadLoad>(it->second);
  }
};

// The threads whose wake-ups a second lie outside the bounds given for
// their name ([least, most]; `others` for the threads of other names), and
// the named ones that did not run, one a line; "" when every thread kept
// to its bounds.
struct WakeUpBounds {
  double least, most;
};
inline std::string WakeUpsOutside(const ProcessLoad& load, const std::map<std::string, WakeUpBounds>& named,
                                  WakeUpBounds others) {
  std::ostringstream out;
  for (const auto& [name, bounds] : named)
    if (!load.byName.count(name)) out << name << ": not running\n";
  for (const auto& [name, thread] : load.byName) {
    const auto it = named.find(name);
    const WakeUpBounds bounds = it == named.end() ? others : it->second;
    if (thread.perSecond < bounds.least || thread.perSecond > bounds.most)
      out << name << ": " << thread.perSecond << " wake-ups a second, not within [" << bounds.least << ", "
          << bounds.most << "]\n";
  }
  return out.str();
}

inline ProcessLoad MeasureLoad(int pid, int windowMs) {
  const auto start = std::chrono::steady_clock::now();
  const std::map<std::string, ThreadSwitches> before = ContextSwitchesByThread(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(windowMs));
  const std::map<std::string, ThreadSwitches> after = ContextSwitchesByThread(pid);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ProcessLoad load;
  std::ostringstream threads;
  threads << "over " << seconds << " s:";
  for (const auto& t : after) {
    const ThreadSwitches was = before.count(t.first) ? before.at(t.first) : ThreadSwitches{};
    const uint64_t wakeUps = t.second.voluntary - was.voluntary;
    const uint64_t cpuNs = t.second.cpuNs - was.cpuNs;
    threads << "\n  thread " << t.first << " (" << t.second.name << "): " << wakeUps << " wake-ups, put aside "
            << t.second.involuntary - was.involuntary << " times, " << cpuNs / 1000000 << " ms of CPU";
    for (ThreadLoad* sum : {&load.all, &load.byName[t.second.name]}) {
      sum->perSecond += static_cast<double>(wakeUps) / seconds;
      sum->cpuShare += static_cast<double>(cpuNs) / 1e9 / seconds;
    }
  }
  for (const auto& t : before)
    if (!after.count(t.first)) threads << "\n  thread " << t.first << " (" << t.second.name << "): ended";
  load.threads = threads.str();
  load.sameThreads = after.size() == before.size();
  for (const auto& t : after) load.sameThreads = load.sameThreads && before.count(t.first);
  return load;
}

}  // namespace testutil
