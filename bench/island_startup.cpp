// Start-up of the island game: the built program, headless, from its start
// to the first frame of the island state (the time it reports itself), on a
// first start (new game) and on a second start (the settings file loads).
// Also the program's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Runs the program once in the home; returns the start-up time in ms the
// program reported (negative when it reported none).
double RunOnce(const std::string& home) {
  const std::string script = home + "/script.txt";
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs("at 60\nquit\n", f);
    std::fclose(f);
  }
  const std::string cmd = std::string("env ZEPHYRHOLMS_HOME='") + home + "' ZEPH_DATA_DIR='" + ZEPH_DATA +
                          "' ZEPH_VIDEO=null ZEPH_AUDIO=null ZEPH_SCRIPT_LOG=0 ZEPH_SCRIPT='" + script + "' '" +
                          ZEPH_PROGRAM + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  double ms = -1;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    double v = 0;
    if (std::sscanf(line, "island: first island frame after %lf ms", &v) == 1) ms = v;
  }
  pclose(p);
  return ms;
}

void Startup(benchmark::State& state, bool secondStart) {
  const std::string home = std::filesystem::temp_directory_path().string() + "/zeph-bench-startup";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    if (secondStart) RunOnce(home);
    state.ResumeTiming();
    const double ms = RunOnce(home);
    if (ms < 0) {
      state.SkipWithError("the program reported no island frame");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
  }
  std::filesystem::remove_all(home);
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FirstStart(benchmark::State& state) { Startup(state, false); }
void BM_SecondStart(benchmark::State& state) { Startup(state, true); }

}  // namespace

BENCHMARK(BM_FirstStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SecondStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
