// Start-up of the island game as the player waits for it: the built program,
// headless (null video and sound), timed from the moment it is started (the
// exec and the loading of its libraries included) to the frame the player
// meets, read from its output as it comes.
//
// A new game opens on the intro, whose logo and text fade in for a fixed
// number of frames before its skip button is shown; the player can act on
// nothing before that. A scripted run draws those frames back to back, as
// fast as the machine allows, where the player sits through them at 30 a
// second: their count is a property of the intro, not a cost of the start,
// and is given as a counter, not timed. So a new game is timed in two parts
// of one run:
//   BM_NewGameToIntro     the spawn to the intro's first frame (the first
//                         screen a new player meets)
//   BM_IntroSkipToIsland  the tap the skip button takes, at the first frame
//                         it takes one, to the first island frame (the
//                         island takes taps from its first frame on)
// and a saved game in one:
//   BM_SavedGameToIsland  the spawn to the first island frame (a saved game
//                         goes to the island without the intro)
// The skip button is tapped at every frame until it takes the tap; the
// script's line for each tap marks its frame, and "state loading" the tap
// that was taken. The first run of the program finds that frame (the
// intro's frames are ticked in the script's virtual time, the same in every
// run); the runs after it tap up to that frame only, so that no tap lands
// on the island, and fail if the skip does not come there.
//
// cold:0 (warm): the files of a start were just read by the run before.
// cold:1: they are dropped from the page cache first: the program,
// every shared library it maps (from /proc/<pid>/maps of the first run) and
// the data. The kernel keeps a page that some process maps, and every
// program on the machine maps the C library, so the runs load private
// copies of the libraries (LD_LIBRARY_PATH), which no other process maps;
// only the dynamic loader, named by the program itself, stays shared. The
// counter cached_kB is what of those files was still in the page cache as
// the run started (the largest over the runs; mincore).
//
// Each start from the exec is held against the floor of a start, run in the same
// iteration in the same state of the cache: the program loaded and ended
// at once (--help). The counters floor_ms and per_floor are its mean and
// the case's mean over it.
//
// Every run must end with exit status 0 within a minute and must have drawn
// the island; the counter peak_rss_MB is the largest resident size of the
// runs. Each run has a runtime folder of its own, so that another copy of
// the game on the machine is not taken for its first instance.
// STARTUP_LOG=1 prints the output of a run that failed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/island_runs.h"
#include "bench/run_benchmarks.h"

namespace {

namespace fs = std::filesystem;
using bench::kFirstRunTaps;
using bench::kSavedGameScript;
using bench::NewGameScript;
using bench::Run;
using bench::RunOnce;

constexpr double kFrameMs = 1000.0 / 30;

// Drops a file's pages from the page cache (clean pages no process maps;
// no root needed).
void DropFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Bytes of a file in the page cache.
size_t CachedBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  size_t cached = 0;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    const size_t size = static_cast<size_t>(st.st_size), page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      std::vector<unsigned char> pages((size + page - 1) / page);
      if (::mincore(map, size, pages.data()) == 0)
        for (unsigned char p : pages) cached += (p & 1) ? page : 0;
      ::munmap(map, size);
    }
  }
  ::close(fd);
  return cached;
}

// What every run shares: the skip frame and the files of a start, found by
// a first run, and the private copies of the program's libraries.
class Starts {
 public:
  static Starts& Get() {
    static Starts starts;
    return starts;
  }
  ~Starts() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Empty when the first run went well, else what failed.
  const std::string& Error() const { return error_; }
  int SkipFrame() const { return skipFrame_; }
  const std::vector<std::string>& Env() const { return env_; }
  const std::string& Root() const { return root_; }

  // Drops the files of a start; what of them is still cached, in bytes.
  size_t Drop() const {
    for (const std::string& f : files_) DropFile(f);
    size_t cached = 0;
    for (const std::string& f : files_) cached += CachedBytes(f);
    return cached;
  }

 private:
  Starts() {
    char tmpl[] = "/tmp/zeph-bench-startup-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      error_ = "no temporary folder";
      return;
    }
    root_ = tmpl;
    const std::string home = root_ + "/first";
    fs::create_directories(home);
    const Run first = RunOnce(home, NewGameScript(kFirstRunTaps), {});
    if (first.status != 0 || first.islandMs < 0 || first.skipFrame < 0) {
      error_ = "the first run drew no island frame after a tap on the skip button";
      return;
    }
    skipFrame_ = first.skipFrame;
    // The shared libraries it mapped, copied under the names it asks for
    // (from ldd); the dynamic loader is named by the program and stays.
    const std::map<std::string, std::string> sonames = Sonames();
    const std::string libs = root_ + "/libs";
    fs::create_directories(libs);
    std::error_code ec;
    for (const std::string& file : first.mapped) {
      if (file.rfind(root_, 0) == 0) continue;  // the run's own home
      const std::string real = fs::canonical(file, ec).string();
      const auto soname = sonames.find(real);
      if (real == fs::canonical(ZEPH_PROGRAM, ec).string() || soname == sonames.end()) {
        files_.push_back(file);
        continue;
      }
      const std::string copy = libs + "/" + soname->second;
      fs::copy_file(real, copy, fs::copy_options::overwrite_existing, ec);
      files_.push_back(ec ? file : copy);
      // On the disk, so that the drop can take its pages (dirty ones stay).
      if (const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
      }
    }
    env_.push_back("LD_LIBRARY_PATH=" + libs);
    for (const auto& entry : fs::recursive_directory_iterator(ZEPH_DATA, ec))
      if (entry.is_regular_file(ec)) files_.push_back(entry.path().string());
  }

  // The libraries the program asks for by name (ldd's "name => path"),
  // by the real path of the file the name resolves to; not the loader.
  static std::map<std::string, std::string> Sonames() {
    std::map<std::string, std::string> names;
    const std::string cmd = std::string("ldd '") + ZEPH_PROGRAM + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return names;
    char line[1024];
    std::error_code ec;
    while (std::fgets(line, sizeof line, p)) {
      char name[512], path[512];
      if (std::sscanf(line, " %511s => %511s", name, path) == 2 && path[0] == '/')
        names[fs::canonical(path, ec).string()] = name;
    }
    ::pclose(p);
    return names;
  }

  std::string root_, error_;
  int skipFrame_ = -1;
  std::vector<std::string> files_;  // the program, its libraries, the data
  std::vector<std::string> env_;
};

enum class Part { kToIntro, kSkipToIsland, kSavedGame };

// Means of the runs.
struct Sums {
  double ms = 0, floorMs = 0, introFrameMs = 0;
  int runs = 0;
};

void Startup(benchmark::State& state, Part part) {
  const bool cold = state.range(0) == 1, saved = part == Part::kSavedGame;
  Starts& starts = Starts::Get();
  if (!starts.Error().empty()) {
    state.SkipWithError(starts.Error().c_str());
    return;
  }
  const std::string home = starts.Root() + "/run";
  const std::string script = saved ? kSavedGameScript : NewGameScript(starts.SkipFrame());
  size_t cachedMost = 0;
  Sums sums;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(home);
    fs::create_directories(home + "/floor");
    if (saved) {
      // The saved game of an earlier run.
      const Run first = RunOnce(home, NewGameScript(starts.SkipFrame()), starts.Env());
      if (first.status != 0 || first.islandMs < 0) {
        state.SkipWithError("the run that saves the game failed");
        break;
      }
    } else {
      // The cache as the run before left it.
      fs::create_directories(home + "/warm-up");
      RunOnce(home + "/warm-up", script, starts.Env());
    }
    // The floor of a start from the exec: the program loaded and ended at
    // once (--help), in the same state of the cache. (The skip's part
    // starts at a tap, not at the exec: it has none.)
    const bool withFloor = part != Part::kSkipToIsland;
    Run floor;
    if (cold) starts.Drop();
    if (withFloor) floor = RunOnce(home + "/floor", "", starts.Env(), "--help");
    // (A second drop: the first, right after a run, leaves pages behind.)
    if (cold) cachedMost = std::max(cachedMost, starts.Drop());
    state.ResumeTiming();
    const Run run = RunOnce(home, script, starts.Env());
    if (withFloor && (floor.status != 0 || floor.endMs < 0)) {
      state.SkipWithError("the program ended with an error on --help");
      break;
    }
    if (run.status != 0 || run.islandMs < 0) {
      state.SkipWithError(run.islandMs < 0 ? "the program drew no island frame" : "the program ended with an error");
      break;
    }
    if (!saved && (run.introMs < 0 || run.skipFrame != starts.SkipFrame())) {
      state.SkipWithError("the skip button did not take the tap at the frame the first run found");
      break;
    }
    const double ms = part == Part::kToIntro        ? run.introMs
                      : part == Part::kSkipToIsland ? run.islandMs - run.skipMs
                                                    : run.islandMs;
    state.SetIterationTime(ms / 1000.0);
    sums.ms += ms;
    if (withFloor) sums.floorMs += floor.endMs;
    if (!saved) sums.introFrameMs += (run.skipMs - run.introMs) / (run.skipFrame - 1);
    ++sums.runs;
  }
  fs::remove_all(home);
  if (sums.runs == 0) return;
  if (!saved) {
    // The intro as the player sits through it: the frames up to the one
    // whose tap the skip takes, at 30 a second; and what one of them cost
    // in the scripted run (drawn back to back).
    state.counters["intro_frames"] = starts.SkipFrame();
    state.counters["intro_s_at_30fps"] = starts.SkipFrame() * kFrameMs / 1000.0;
    state.counters["intro_frame_ms"] = sums.introFrameMs / sums.runs;
  }
  if (part != Part::kSkipToIsland) {
    state.counters["floor_ms"] = sums.floorMs / sums.runs;
    state.counters["per_floor"] = sums.ms / sums.floorMs;
  }
  if (cold) state.counters["cached_kB"] = static_cast<double>(cachedMost) / 1024.0;
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_NewGameToIntro(benchmark::State& state) { Startup(state, Part::kToIntro); }
void BM_IntroSkipToIsland(benchmark::State& state) { Startup(state, Part::kSkipToIsland); }
void BM_SavedGameToIsland(benchmark::State& state) { Startup(state, Part::kSavedGame); }

}  // namespace

BENCHMARK(BM_NewGameToIntro)->ArgName("cold")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IntroSkipToIsland)->ArgName("cold")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SavedGameToIsland)->ArgName("cold")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
ZEPH_BENCHMARK_MAIN()
