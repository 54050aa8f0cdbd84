// Start-up of the island game as the player waits for it: the built program,
// headless (null video and sound), timed from the moment it is started (the
// exec and the loading of its libraries included) to the line it prints at
// its first island frame, read from its output as it comes.
//
// BM_Startup/<start>/<cache>:
//   start 0  a first start: a new game, the intro skipped with its button as
//            soon as it can be pressed (frame 200 of the scripted run)
//   start 1  a saved game: the settings file of an earlier run loads and the
//            island comes at once
//   cache 0  warm: the program, its libraries and the data just read by the
//            run before
//   cache 1  cold: those files dropped from the page cache first (what the
//            kernel will drop: pages of files this user may read)
// Every run must end with exit status 0 within a minute and must have drawn
// the island; the counter peak_rss_MB is the largest resident size of the
// runs. Each run has a runtime folder of its own, so that another copy of
// the game on the machine is not taken for its first instance.
// STARTUP_LOG=1 prints the output of a run that failed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char kSkipIntro[] = "at 200\ntap 390 604\n";
const char kIslandLine[] = "island: first island frame";

struct Run {
  double ms = -1;  // start to the first island frame
  int status = -1;
};

// Starts the program in `home` with the script; times it to the island line.
Run RunOnce(const std::string& home, const std::string& script) {
  const std::string scriptPath = home + "/script.txt";
  if (FILE* f = std::fopen(scriptPath.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  // A runtime folder of the run's own: another copy of the game running on
  // the machine (a test, another benchmark) is not this one's first instance.
  const std::string runtime = home + "/xdg-run";
  ::mkdir(runtime.c_str(), 0700);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.emplace_back(*e);
  for (const std::string& v : {"ZEPHYRHOLMS_HOME=" + home, std::string("ZEPH_DATA_DIR=") + ZEPH_DATA,
                               "XDG_RUNTIME_DIR=" + runtime,
                               std::string("ZEPH_VIDEO=null"), std::string("ZEPH_AUDIO=null"),
                               std::string("ZEPH_SCRIPT_LOG=0"), "ZEPH_SCRIPT=" + scriptPath})
    env.push_back(v);
  std::vector<char*> envp, argv{const_cast<char*>(ZEPH_PROGRAM), nullptr};
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  Run run;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = -1;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawn(&pid, ZEPH_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return run;
  }
  // The output as it comes, until the program closes it; a run that takes
  // longer than a minute is killed (and fails).
  std::string pending;
  const Clock::time_point deadline = start + std::chrono::seconds(60);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
      ::kill(pid, SIGKILL);
      run.ms = -1;
      break;
    }
    char chunk[4096];
    const ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(chunk, static_cast<size_t>(n));
    if (run.ms < 0 && pending.find(kIslandLine) != std::string::npos)
      run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (pending.size() > 4096) pending.erase(0, pending.size() - 256);  // keep a line cut in two
  }
  ::close(out[0]);
  if (run.ms < 0 && std::getenv("STARTUP_LOG")) std::fprintf(stderr, "--- %s\n%s\n", home.c_str(), pending.c_str());
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// Drops a file's pages from the page cache (clean pages only; no root needed).
void DropFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// The program, the shared libraries it loads (from ldd) and the data.
std::vector<std::string> FilesOfAStart() {
  std::vector<std::string> files{ZEPH_PROGRAM};
  const std::string cmd = std::string("ldd '") + ZEPH_PROGRAM + "' 2>/dev/null";
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
      const char* slash = std::strchr(line, '/');
      if (!slash) continue;
      std::string path(slash);
      path = path.substr(0, path.find_first_of(" \n("));
      files.push_back(path);
    }
    ::pclose(p);
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ZEPH_DATA, ec))
    if (entry.is_regular_file(ec)) files.push_back(entry.path().string());
  return files;
}

void BM_Startup(benchmark::State& state) {
  const bool saved = state.range(0) == 1, cold = state.range(1) == 1;
  const std::string home = std::filesystem::temp_directory_path().string() + "/zeph-bench-startup";
  const std::vector<std::string> files = FilesOfAStart();
  const std::string script = saved ? "at 5\nquit\n" : std::string(kSkipIntro) + "at 270\nquit\n";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    if (saved) {
      // The saved game of an earlier run.
      const Run first = RunOnce(home, std::string(kSkipIntro) + "at 300\nquit\n");
      if (first.status != 0 || first.ms < 0) {
        state.SkipWithError("the run that saves the game failed");
        break;
      }
    } else {
      std::filesystem::create_directories(home + "/warm-up");
      RunOnce(home + "/warm-up", script);  // the cache as a saved game's run leaves it
    }
    if (cold)
      for (const std::string& f : files) DropFile(f);
    state.ResumeTiming();
    const Run run = RunOnce(home, script);
    if (run.status != 0 || run.ms < 0) {
      state.SkipWithError(run.ms < 0 ? "the program drew no island frame" : "the program ended with an error");
      break;
    }
    state.SetIterationTime(run.ms / 1000.0);
  }
  std::filesystem::remove_all(home);
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(BM_Startup)
    ->ArgNames({"saved", "cold"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_MAIN();
