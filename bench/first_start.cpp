// A game's first start in a fresh suite home, as a new player meets it: the
// built program, headless (null video and sound), started where there is no
// suite home yet and closed at once (a script: 30 frames, then the window's
// close), timed from the spawn (the exec and the loading of its libraries
// included) to its exit. Such a start seeds the registry (the data
// packages, the programs' paths), writes back the defaults its reads find
// missing, raises and sets back its full-screen counter, and may save; what
// it makes the disk keep is what a slow disk makes it wait for.
//
// Cases, for tessel and zephyrholms:
//   <program>/slow_ms:0/ours   the first start, its syncs as the disk makes
//                              them
//   <program>/slow_ms:8/ours   every fsync and fdatasync made 8 ms slower,
//                              as on a spinning disk or an SD card (a
//                              preload of the benchmark's own,
//                              first_start/slow_syncs.cpp)
//   <program>/slow_ms:N/floor  the same program in the same environment
//                              started and ended at once (--help): the
//                              exec, its libraries and its static set-up
// The counters say what the disk was asked: `syncs`, the fsync and
// fdatasync calls of a run (every thread's), and `sync_ms`, the time they
// took together, the slowing included (calls made at once on several
// threads count each; a floor makes none).
//
// Each run has a folder of its own on a disk (the first of $TMPDIR, /tmp and
// /var/tmp that is no tmpfs or ramfs, where a sync costs nothing), made
// before its timing and removed after it: the suite home, which the program
// makes, and a runtime folder, so that another copy of the game on the
// machine is not taken for its first instance. A run must end by itself with
// exit status 0 within a minute, or its case ends with an error;
// FIRST_START_LOG=1 prints the output of a run that failed.
//
// Only the built programs are used, so that this file builds against other
// commits of the suite (bench/against.sh, with first_start.cmake and
// first_start/).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/disk_folder.h"
#include "bench/program_run.h"
#include "bench/run_benchmarks.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

// A player who closes the game as soon as it is there.
constexpr char kCloseAtOnce[] = "wait 30\nclose\n";
constexpr int kIterations = 3;
constexpr auto kRunLimit = std::chrono::seconds(60);

struct Program {
  const char* name;
  const char* path;
};
const Program kPrograms[] = {{"tessel", ZEPH_TESSEL}, {"zephyrholms", ZEPH_ZEPHYRHOLMS}};
const int kSlowMs[] = {0, 8};

// The benchmark's folder on a disk, with the script; removed at the end.
class Place {
 public:
  static Place& Get() {
    static Place place;
    return place;
  }
  ~Place() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  // Empty when it is there, else why not.
  const std::string& Error() const { return error_; }
  const std::string& Root() const { return root_; }
  const std::string& Script() const { return script_; }

 private:
  Place() {
    root_ = bench::MakeDiskFolder("zeph-bench-first-start", error_);
    if (root_.empty()) return;
    script_ = root_ + "/close-at-once.txt";
    std::ofstream(script_) << kCloseAtOnce;
  }

  std::string root_, script_, error_;
};

// What one run of a program gave.
struct Run {
  int status = -1;  // -1: not started, killed or ended by a signal
  bool fresh = true;  // the folder was made for it (not left by the run before)
  bool timedOut = false;
  double ms = 0;  // the spawn to its exit
  int syncs = 0;
  double syncMs = 0;
  std::string log;
};

// Runs `program` (with `flag` when not null) in `folder`, which must not
// exist yet, its syncs slowed by `slowMs`, and removes the folder after.
// Only the spawn to the exit is timed (the state's timer is paused around
// the rest).
Run RunInAFreshHome(benchmark::State& state, const Program& program, int slowMs, const char* flag,
                    const std::string& folder) {
  state.PauseTiming();
  Run run;
  const std::string runtime = folder + "/xdg-run", syncLog = folder + "/syncs.log";
  std::error_code made;
  if (!fs::create_directories(folder, made)) {
    run.fresh = false;
    state.ResumeTiming();
    return run;
  }
  ::mkdir(runtime.c_str(), 0700);
  const std::vector<std::string> env = bench::Environment(
      {"ZEPH", "XDG_RUNTIME_DIR=", "LD_PRELOAD=", "LD_LIBRARY_PATH="},
      {"ZEPHYRHOLMS_HOME=" + folder + "/home", "XDG_RUNTIME_DIR=" + runtime, std::string("ZEPH_DATA_DIR=") + ZEPH_DATA,
       "ZEPH_VIDEO=null", "ZEPH_AUDIO=null", "ZEPH_SCRIPT=" + Place::Get().Script(), "ZEPH_SCRIPT_LOG=0",
       std::string("LD_PRELOAD=") + ZEPH_SLOW_SYNCS_LIBRARY, "ZEPH_SLOW_SYNCS_MS=" + std::to_string(slowMs),
       "ZEPH_SLOW_SYNCS_LOG=" + syncLog});
  std::vector<std::string> argv{program.path};
  if (flag != nullptr) argv.emplace_back(flag);
  state.ResumeTiming();

  auto started = bench::WatchedProgram::Start(argv, env);
  if (started) {
    run.timedOut = !started->ReadToEnd(started->started() + kRunLimit);
    if (run.timedOut) started->Signal(SIGKILL);
    run.status = started->Wait();
    run.ms = bench::MsBetween(started->started(), Clock::now());
  }

  state.PauseTiming();
  if (started) run.log = started->log();
  std::ifstream syncs(syncLog);
  for (long long us = 0; syncs >> us;) {
    ++run.syncs;
    run.syncMs += static_cast<double>(us) / 1000.0;
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  state.ResumeTiming();
  return run;
}

void FirstStart(benchmark::State& state, const Program& program, int slowMs, bool floor) {
  const Place& place = Place::Get();
  if (!place.Error().empty()) {
    state.SkipWithError(place.Error().c_str());
    return;
  }
  const char* flag = floor ? "--help" : nullptr;
  double ms = 0, syncMs = 0;
  int syncs = 0, runs = 0;
  for (auto _ : state) {
    const std::string folder = place.Root() + "/run";
    const Run run = RunInAFreshHome(state, program, slowMs, flag, folder);
    if (!run.fresh) {
      state.SkipWithError((folder + " could not be made anew (left by the run before): no first start").c_str());
      break;
    }
    if (run.status != 0) {
      const std::string error = std::string(program.name) + (floor ? " --help" : "") +
                                (run.timedOut ? " did not end within a minute"
                                              : " ended with status " + std::to_string(run.status));
      if (std::getenv("FIRST_START_LOG")) std::fprintf(stderr, "--- %s\n%s\n", error.c_str(), run.log.c_str());
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(run.ms / 1000.0);
    ms += run.ms;
    syncs += run.syncs;
    syncMs += run.syncMs;
    ++runs;
  }
  if (runs == 0) return;
  state.counters["syncs"] = static_cast<double>(syncs) / runs;
  state.counters["sync_ms"] = syncMs / runs;
  state.SetLabel(bench::FolderLabel(place.Root()));
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const Program& program : kPrograms)
    for (const int slowMs : kSlowMs)
      for (const bool floor : {false, true}) {
        const std::string name =
            std::string(program.name) + "/slow_ms:" + std::to_string(slowMs) + (floor ? "/floor" : "/ours");
        benchmark::RegisterBenchmark(name.c_str(), FirstStart, program, slowMs, floor)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kIterations);
      }
  return true;
}();

}  // namespace

ZEPH_BENCHMARK_MAIN()
