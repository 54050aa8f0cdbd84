// What /proc says of a process a test started.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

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

}  // namespace testutil
