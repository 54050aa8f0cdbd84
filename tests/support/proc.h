// What /proc says of a process a test started.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <fstream>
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

// The context switches (voluntary and not) of each thread of the process,
// by thread id: each time a thread went to sleep or was put aside.
inline std::map<std::string, uint64_t> ContextSwitchesByThread(int pid) {
  std::map<std::string, uint64_t> out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + e->d_name + "/status");
    uint64_t sum = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        sum += std::stoull(line.substr(line.find(':') + 1));
    out[e->d_name] = sum;
  }
  ::closedir(dir);
  return out;
}

}  // namespace testutil
