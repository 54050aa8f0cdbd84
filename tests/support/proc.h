// What /proc says of a process a test started.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>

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

// The process is stopped (SIGSTOP): the state in /proc/<pid>/stat, the
// first field after the command's closing parenthesis, is 'T'.
inline bool ProcessStopped(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'T';
}

// What the scheduler counted of one thread: its name, the times it went to
// sleep (each followed by a wake-up) and the times it was put aside while
// it could run (another thread took the core).
struct ThreadSwitches {
  std::string name;
  uint64_t voluntary = 0;
  uint64_t involuntary = 0;
};

// Each thread of the process, by thread id.
inline std::map<std::string, ThreadSwitches> ContextSwitchesByThread(int pid) {
  std::map<std::string, ThreadSwitches> out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + e->d_name + "/status");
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
  }
  ::closedir(dir);
  return out;
}

// How often the process's threads woke over `windowMs` (the times they
// went to sleep, each followed by a wake-up; a thread put aside by a busy
// machine while it runs has not woken again), per second, with a line per
// thread for a failure's message.
struct WakeUpRate {
  double perSecond = 0;
  std::string threads;
  bool sameThreads = true;  // no thread came or went meanwhile
};

inline WakeUpRate MeasureWakeUps(int pid, int windowMs) {
  const auto sum = [](const std::map<std::string, ThreadSwitches>& byThread) {
    uint64_t n = 0;
    for (const auto& t : byThread) n += t.second.voluntary;
    return n;
  };
  const auto start = std::chrono::steady_clock::now();
  const std::map<std::string, ThreadSwitches> before = ContextSwitchesByThread(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(windowMs));
  const std::map<std::string, ThreadSwitches> after = ContextSwitchesByThread(pid);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  WakeUpRate rate;
  std::ostringstream threads;
  threads << "wake-ups over " << seconds << " s:";
  for (const auto& t : after) {
    const ThreadSwitches was = before.count(t.first) ? before.at(t.first) : ThreadSwitches{};
    threads << "\n  thread " << t.first << " (" << t.second.name << "): " << t.second.voluntary - was.voluntary
            << " wake-ups, put aside " << t.second.involuntary - was.involuntary << " times";
  }
  for (const auto& t : before)
    if (!after.count(t.first)) threads << "\n  thread " << t.first << " (" << t.second.name << "): ended";
  rate.perSecond = static_cast<double>(sum(after) - sum(before)) / seconds;
  rate.threads = threads.str();
  rate.sameThreads = after.size() == before.size();
  return rate;
}

}  // namespace testutil
