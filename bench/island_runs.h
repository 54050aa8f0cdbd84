// Headless runs of the built island game under a script of input, read as
// they go: when the intro's first frame came, the frame whose tap the skip
// button took, the first island frame. The start-up benchmarks time these
// runs and make their saved games with them. ZEPH_PROGRAM and ZEPH_DATA
// name the program and its data.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/program_run.h"

namespace bench {

inline const char kSkipTap[] = "tap 390 604";  // inside the intro's skip button
inline const char kSkipTaken[] = "island: state loading";
inline const char kIslandLine[] = "island: first island frame";
constexpr int kFirstRunTaps = 600;  // the first run taps up to this frame
constexpr int kFramesAfterSkip = 200;  // then quits this many frames on

// What a run's output told, in ms from the spawn (-1: it never came).
struct Run {
  double introMs = -1;  // the first frame (the line of the tap after it)
  double skipMs = -1;   // the tap the skip button took
  int skipFrame = -1;
  double islandMs = -1;  // the first island frame
  double endMs = -1;     // the output closed (the program ended)
  int status = -1;
  std::set<std::string> mapped;  // files the program mapped at its first island frame
  // The last tap's frame and line so far.
  int tapFrame = -1;
  double tapMs = -1;
};

// The files a process maps, as /proc/<pid>/maps names them.
inline std::set<std::string> MappedFiles(pid_t pid) {
  std::set<std::string> files;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(" (deleted)") == std::string::npos) files.insert(line.substr(slash));
  }
  return files;
}

// Reads one line of the program's output, arrived `ms` after the spawn.
inline void ReadLine(const std::string& line, double ms, pid_t pid, Run& run) {
  static const std::string tapPrefix = "script: frame ";
  if (line.rfind(tapPrefix, 0) == 0 && line.find(kSkipTap) != std::string::npos) {
    if (run.skipFrame >= 0) return;
    const int frame = std::atoi(line.c_str() + tapPrefix.size());
    if (frame == 1) run.introMs = ms;
    run.tapFrame = frame;
    run.tapMs = ms;
  } else if (line.rfind(kSkipTaken, 0) == 0) {
    if (run.skipFrame < 0 && run.tapFrame > 0) {
      run.skipFrame = run.tapFrame;
      run.skipMs = run.tapMs;
    }
  } else if (line.rfind(kIslandLine, 0) == 0 && run.islandMs < 0) {
    run.islandMs = ms;
    run.mapped = MappedFiles(pid);
  }
}

// Starts the program in `home` with the script, the extra environment and
// the switch (none when empty); reads its output as it comes until it ends.
inline Run RunOnce(const std::string& home, const std::string& script, const std::vector<std::string>& extraEnv,
            const char* flag = nullptr) {
  const std::string scriptPath = home + "/script.txt";
  if (FILE* f = std::fopen(scriptPath.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  // A runtime folder of the run's own: another copy of the game running on
  // the machine (a test, another benchmark) is not this one's first instance.
  const std::string runtime = home + "/xdg-run";
  ::mkdir(runtime.c_str(), 0700);
  std::vector<std::string> add{"ZEPHYRHOLMS_HOME=" + home, std::string("ZEPH_DATA_DIR=") + ZEPH_DATA,
                               "XDG_RUNTIME_DIR=" + runtime, "ZEPH_VIDEO=null", "ZEPH_AUDIO=null",
                               "ZEPH_SCRIPT=" + scriptPath};
  add.insert(add.end(), extraEnv.begin(), extraEnv.end());
  std::vector<std::string> argv{ZEPH_PROGRAM};
  if (flag != nullptr) argv.push_back(flag);

  Run run;
  auto program =
      WatchedProgram::Start(argv, Environment({"XDG_RUNTIME_DIR=", "LD_LIBRARY_PATH=", "ZEPH_SCRIPT"}, add));
  if (!program) return run;
  // The output as it comes, line by line, until the program closes it; a
  // run that takes longer than a minute is killed (and fails).
  std::string line, log;
  Clock::time_point at;
  while (program->NextLine(line, at, program->started() + std::chrono::seconds(60))) {
    ReadLine(line, MsBetween(program->started(), at), program->pid(), run);
    if (line.find(kSkipTap) == std::string::npos) log += line + '\n';
  }
  if (program->timedOut()) {
    program->Signal(SIGKILL);
    run.islandMs = -1;
  } else {
    run.endMs = MsBetween(program->started(), program->outputEnd());
  }
  run.status = program->Wait();
  if ((run.status != 0 || run.islandMs < 0) && std::getenv("STARTUP_LOG"))
    std::fprintf(stderr, "--- %s (status %d)\n%s\n", home.c_str(), run.status, log.c_str());
  return run;
}

// A new game's script: the skip button tapped at every frame up to
// `lastTap`, then the quit (the exit save writes the saved game).
inline std::string NewGameScript(int lastTap) {
  std::string script;
  for (int frame = 1; frame <= lastTap; ++frame)
    script += "at " + std::to_string(frame) + "\n" + kSkipTap + "\n";
  return script + "at " + std::to_string(lastTap + kFramesAfterSkip) + "\nquit\n";
}
inline const char kSavedGameScript[] = "at 30\nquit\n";

}  // namespace bench
