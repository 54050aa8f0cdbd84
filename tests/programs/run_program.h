// Runs a shipped program headless with a script of input, in a suite home of
// its own, and collects what it printed and the frames it dumped.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace zeph_test {

struct ProgramRun {
  int status = -1;                            // exit status
  std::string output;                         // stdout and stderr
  std::map<std::string, std::string> frames;  // dump name -> CRC (8 hex digits)
  std::string home;                           // the suite home it ran in
  std::string dumpDir;
};

class ProgramRunner {
 public:
  ProgramRunner() {
    char tmpl[] = "/tmp/zeph-run-XXXXXX";
    root_ = mkdtemp(tmpl);
    home_ = root_ + "/home";
    std::filesystem::create_directories(home_);
  }
  ~ProgramRunner() {
    if (!getenv("ZEPH_KEEP_TEST_FILES")) std::filesystem::remove_all(root_);
  }
  const std::string& Home() const { return home_; }
  const std::string& Root() const { return root_; }

  // Runs `program` (a path under the build tree) with `args`, feeding the
  // script text. Frames go to <root>/frames-<n>.
  ProgramRun Run(const std::string& program, const std::string& script, const std::string& args = "") {
    const std::string n = std::to_string(runs_++);
    ProgramRun r;
    r.home = home_;
    r.dumpDir = root_ + "/frames-" + n;
    const std::string scriptPath = root_ + "/script-" + n + ".txt";
    std::ofstream(scriptPath) << script;
    const std::string cmd = "env ZEPHYRHOLMS_HOME='" + home_ + "' ZEPH_SCRIPT='" + scriptPath +
                            "' ZEPH_DUMP_DIR='" + r.dumpDir + "' ZEPH_AUDIO=null '" + program + "' " +
                            args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, got);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream list(r.dumpDir + "/frames.txt");
    std::string line;
    while (std::getline(list, line)) {
      std::istringstream in(line);
      std::string name, crc;
      in >> name >> crc;
      r.frames[name] = crc;
    }
    return r;
  }

 private:
  std::string root_, home_;
  int runs_ = 0;
};

inline std::string BuiltProgram(const std::string& name) {
  return std::string(ZEPH_BINARY_DIR) + "/programs/" + name;
}

}  // namespace zeph_test
