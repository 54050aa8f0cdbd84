// The island game's start in a window, as the player meets it, beside its
// floor: the same start headless, and a bare SDL window set up as the
// game's (bare_sdl_window, bench/memory/), each run in the same iteration,
// their order turned from one iteration to the next.
//
//   BM_WindowedStart      a saved game started by the user: from the spawn
//                         to the first island frame on the screen
//   BM_SaverStart         `zephyrholms -ScreenSaver` (the player's island in
//                         the first mode, the window covering the screen):
//                         from the spawn to its first frame on the screen
//   BM_SaverAfterIdleTime the real services host with a 2-s time-out: from
//                         the end of the user's idle time (the last input,
//                         a key pressed through XTest, plus the time-out) to
//                         the saver's first frame on the screen
//
// The desktop is an Xvfb of this program's own, 1920 x 1080, managed by
// openbox, both ended with the program. The programs run with the build's
// data, one at a time, in one suite home into which one saved game is put
// back before each run (made there by two headless runs, so that what its
// registry names is where it is), each run with an empty runtime folder;
// without sound (ZEPH_AUDIO=null, which the headless runs use too), and
// with no session bus: the address they are given names a socket that is
// not there, so SDL's D-Bus connection fails at once (without any, D-Bus
// would first try to start a bus for the X display). A game's moments come
// from the lines it prints once the frame was presented ("island: first
// frame after", "island: first island frame after"; the bare window's
// "bare: mapped", "bare: first frame"), timed as they arrive on the pipe.
// Once a windowed run has printed its frames, the window at the screen's
// centre must be the program's (_NET_WM_PID); each game ends with SIGTERM,
// through its exit path, and must end with status 0. The game the services
// host starts (detached) becomes this program's child (a subreaper), so
// that it is waited for; the host ends with the case.
//
// Counters (means over the iterations, ms): headless_ms the same start
// without a window; bare_map_ms the bare window from its spawn to its map,
// bare_frame_ms to its first frame; window_ms the windowed start less the
// headless one (what the window costs the start), window_per_bare that over
// bare_map_ms; per_floor the windowed start over headless_ms + bare_map_ms.
// BM_SaverAfterIdleTime also gives game_ms, the saver's first frame on the
// game's own clock (from its static objects, so without the exec and the
// loading of its libraries), and island_ms its first island frame.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/island_runs.h"
#include "bench/run_benchmarks.h"
#include "framework/core/registry_key.h"
#include "support/x_session.h"
#include "support/x_window.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::MsBetween;

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr uint32_t kSaverTimeoutS = 2;
constexpr auto kRunLimit = std::chrono::seconds(60);

const char kFirstFrame[] = "island: first frame after ";
const char kIslandFrame[] = "island: first island frame after ";
const char kBareMapped[] = "bare: mapped";
const char kBareFrame[] = "bare: first frame";

// The process of the top-level window at the screen's centre (the window
// manager's frame or the client inside it), 0 when none says.
unsigned long CentrePid(Display* d) {
  Window root = DefaultRootWindow(d), top = None;
  int x, y;
  XTranslateCoordinates(d, root, root, DisplayWidth(d, 0) / 2, DisplayHeight(d, 0) / 2, &x, &y, &top);
  if (unsigned long pid = testutil::WindowPid(d, top)) return pid;
  Window r, parent, *children = nullptr;
  unsigned n = 0;
  unsigned long pid = 0;
  if (top != None && XQueryTree(d, top, &r, &parent, &children, &n))
    for (unsigned i = 0; i < n && pid == 0; ++i) pid = testutil::WindowPid(d, children[i]);
  if (children) XFree(children);
  return pid;
}

// What the benchmark shares: the desktop, a connection to it, and the
// saved game every run starts from.
class Setup {
 public:
  static Setup& Get() {
    static Setup setup;
    return setup;
  }
  ~Setup() {
    if (x_) XCloseDisplay(x_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const std::string& Error() const { return error_; }
  const std::string& Root() const { return root_; }
  Display* X() const { return x_; }

  // The suite home every run uses (one at a time), the saved game put
  // back into it, with an empty runtime folder. The saved game was made at
  // this place, so that what its registry names is where it is (a copy
  // elsewhere would have the game write the registry anew at each start).
  const std::string& RunHome() const {
    std::error_code ec;
    fs::remove_all(home_, ec);
    fs::copy(saved_, home_, fs::copy_options::recursive, ec);
    ::mkdir((home_ + "/xdg-run").c_str(), 0700);
    return home_;
  }

  // The environment of a run in `home`: on the desktop (SDL's X11 video),
  // or headless.
  std::vector<std::string> Env(const std::string& home, bool windowed) const {
    std::vector<std::string> add{"ZEPHYRHOLMS_HOME=" + home, std::string("ZEPH_DATA_DIR=") + ZEPH_DATA,
                                 "XDG_RUNTIME_DIR=" + home + "/xdg-run", "ZEPH_AUDIO=null",
                                 "ZEPH_POWER_SUPPLY_DIR=" + root_ + "/no-power-supply"};
    if (windowed) {
      for (const std::string& v : {"DISPLAY=" + session_.display(), std::string("XDG_SESSION_TYPE=x11"),
                                   "DBUS_SESSION_BUS_ADDRESS=unix:path=" + root_ + "/no-session-bus",
                                   std::string("ZEPH_VIDEO=sdl"), std::string("SDL_VIDEODRIVER=x11")})
        add.push_back(v);
    } else {
      add.push_back("ZEPH_VIDEO=null");
    }
    return bench::Environment({"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=", "XDG_RUNTIME_DIR=",
                               "DBUS_SESSION_BUS_ADDRESS=", "LD_LIBRARY_PATH=", "ZEPH_", "SDL_VIDEODRIVER=",
                               "SDL_AUDIODRIVER=", "ZEPHYRHOLMS_HOME="},
                              add);
  }

 private:
  Setup() : session_(testutil::XSession::Options{kScreenW, kScreenH, true}) {
    if (!session_.ok()) {
      error_ = "no desktop: " + session_.why();
      return;
    }
    x_ = XOpenDisplay(session_.display().c_str());
    int event, error, major, minor;
    if (!x_ || !XTestQueryExtension(x_, &event, &error, &major, &minor)) {
      error_ = "the benchmark's X display " + session_.display() + " cannot be opened or has no XTest";
      return;
    }
    char tmpl[] = "/tmp/zeph-bench-window-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      error_ = "no temporary folder";
      return;
    }
    root_ = tmpl;
    fs::create_directories(root_ + "/no-power-supply");
    // The saved game: a first run finds the frame the intro's skip button
    // takes a tap at, a second taps up to it and quits (the exit save).
    fs::create_directories(root_ + "/first");
    const bench::Run first = bench::RunOnce(root_ + "/first", bench::NewGameScript(bench::kFirstRunTaps), {});
    home_ = root_ + "/run";
    fs::create_directories(home_);
    const bench::Run save =
        first.skipFrame > 0 ? bench::RunOnce(home_, bench::NewGameScript(first.skipFrame), {}) : bench::Run{};
    if (save.status != 0 || save.islandMs < 0) {
      error_ = "the runs that make the saved game failed";
      return;
    }
    saved_ = root_ + "/saved";
    std::error_code ec;
    fs::remove_all(home_ + "/xdg-run", ec);
    fs::copy(home_, saved_, fs::copy_options::recursive, ec);
    if (ec) error_ = "the saved game cannot be copied: " + ec.message();
  }

  testutil::XSession session_;
  Display* x_ = nullptr;
  std::string root_, home_, saved_, error_;
};

// When each mark (a line's beginning) first came, in ms from the spawn.
struct Seen {
  std::map<std::string, double> ms;
  double Of(const char* mark) const {
    const auto it = ms.find(mark);
    return it == ms.end() ? -1 : it->second;
  }
};

// Runs a program until every mark has come: then a windowed one must show
// its window at the screen's centre, and with `terminate` it gets SIGTERM;
// it must end with status 0. Empty when it did, else what went wrong.
std::string Watch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::vector<const char*>& marks, bool windowed, bool terminate, Seen& seen) {
  auto program = bench::WatchedProgram::Start(argv, env);
  if (!program) return "cannot start " + argv[0];
  std::string line, error;
  Clock::time_point at;
  const Clock::time_point deadline = program->started() + kRunLimit;
  while (seen.ms.size() < marks.size() && program->NextLine(line, at, deadline))
    for (const char* mark : marks)
      if (line.rfind(mark, 0) == 0 && !seen.ms.count(mark)) seen.ms[mark] = MsBetween(program->started(), at);
  if (seen.ms.size() < marks.size()) {
    error = argv[0] + (program->timedOut() ? " did not say all it should within a minute"
                                           : " ended before it said all it should");
  } else if (windowed && CentrePid(Setup::Get().X()) != static_cast<unsigned long>(program->pid())) {
    error = argv[0] + " showed no window at the screen's centre";
  }
  if (terminate) program->Signal(SIGTERM);
  if (!program->ReadToEnd(Clock::now() + kRunLimit)) {
    program->Signal(SIGKILL);
    if (error.empty()) error = argv[0] + " did not end within a minute";
  }
  if (program->Wait() != 0 && error.empty()) error = argv[0] + " ended with an error";
  if (!error.empty() && std::getenv("STARTUP_LOG")) std::fprintf(stderr, "---\n%s\n", program->log().c_str());
  return error;
}

struct Sums {
  double ms = 0, headless = 0, bareMap = 0, bareFrame = 0, island = 0, game = 0;
  int runs = 0;
};

void Report(benchmark::State& state, const Sums& s) {
  if (s.runs == 0) return;
  const double n = s.runs;
  state.counters["headless_ms"] = s.headless / n;
  state.counters["bare_map_ms"] = s.bareMap / n;
  state.counters["bare_frame_ms"] = s.bareFrame / n;
  state.counters["window_ms"] = (s.ms - s.headless) / n;
  state.counters["window_per_bare"] = (s.ms - s.headless) / s.bareMap;
  state.counters["per_floor"] = s.ms / (s.headless + s.bareMap);
}

// One iteration's three runs, in an order turned by `turn`: the game in a
// window and headless from copies of the saved home, and the bare window.
std::string StartSideBySide(int turn, const std::vector<std::string>& gameArgs, const char* mark, bool cover,
                            Seen& windowed, Seen& headless, Seen& bare) {
  Setup& setup = Setup::Get();
  // The bare window presents for a second: long enough to be seen at the
  // centre, and it ends by itself.
  std::vector<std::string> bareArgs{ZEPH_BARE_WINDOW, "1"};
  if (cover) bareArgs.push_back("--cover");
  for (int k = 0; k < 3; ++k) {
    std::string error;
    switch ((turn + k) % 3) {
      case 0:
        error = Watch(gameArgs, setup.Env(setup.RunHome(), true), {mark}, true, true, windowed);
        break;
      case 1:
        error = Watch(gameArgs, setup.Env(setup.RunHome(), false), {mark}, false, true, headless);
        break;
      default:
        error = Watch(bareArgs, setup.Env(setup.RunHome(), true), {kBareMapped, kBareFrame}, true, false, bare);
        break;
    }
    if (!error.empty()) return error;
  }
  return "";
}

void SideBySide(benchmark::State& state, const std::vector<std::string>& gameArgs, const char* mark, bool cover) {
  Setup& setup = Setup::Get();
  if (!setup.Error().empty()) {
    state.SkipWithError(setup.Error().c_str());
    return;
  }
  Sums sums;
  int turn = 0;
  for (auto _ : state) {
    Seen windowed, headless, bare;
    const std::string error = StartSideBySide(turn++, gameArgs, mark, cover, windowed, headless, bare);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(windowed.Of(mark) / 1000.0);
    sums.ms += windowed.Of(mark);
    sums.headless += headless.Of(mark);
    sums.bareMap += bare.Of(kBareMapped);
    sums.bareFrame += bare.Of(kBareFrame);
    ++sums.runs;
  }
  Report(state, sums);
}

void BM_WindowedStart(benchmark::State& state) { SideBySide(state, {ZEPH_PROGRAM}, kIslandFrame, false); }
void BM_SaverStart(benchmark::State& state) { SideBySide(state, {ZEPH_PROGRAM, "-ScreenSaver"}, kFirstFrame, true); }

// The services host in the suite home with the saved game, the saver's
// time-out set, with the game it starts as a child of this process (a
// subreaper), so that it can be waited for.
class SaverHost {
 public:
  SaverHost() {
    Setup& setup = Setup::Get();
    const std::string& home = setup.RunHome();
    ::setenv("ZEPHYRHOLMS_HOME", home.c_str(), 1);
    CRegistryKey settings(RegRoot::kLocalMachine, u"SOFTWARE\\Varnholt\\ZephyrholmsService\\Settings", true);
    if (!settings.SetDWord(u"propNameScreenSaverTimeout", kSaverTimeoutS) ||
        !settings.SetDWord(u"propNameScreenSaverMode", 6)) {
      error_ = "the saver's settings cannot be written";
      return;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    host_ = bench::WatchedProgram::Start({ZEPH_SERVICES}, setup.Env(home, true));
    if (!host_) error_ = "the services host does not start";
  }
  ~SaverHost() {
    if (host_) {
      host_->Signal(SIGTERM);
      host_->ReadToEnd(Clock::now() + kRunLimit);
    }
  }
  const std::string& Error() const { return error_; }

  // A key pressed and released as the user's; when the X server had it.
  static Clock::time_point Input() {
    Display* x = Setup::Get().X();
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
    XTestFakeKeyEvent(x, shift, True, CurrentTime);
    XTestFakeKeyEvent(x, shift, False, CurrentTime);
    XSync(x, False);
    return Clock::now();
  }

  // The user's input, then the saver's first frame (and island frame) after
  // the time-out; the game is ended (SIGTERM) and waited for. Empty when it
  // went so, else what went wrong.
  std::string Cycle(double& afterIdleMs, double& islandMs, double& gameMs) {
    const Clock::time_point input = Input();
    const Clock::time_point idleEnd = input + std::chrono::seconds(kSaverTimeoutS);
    std::string line;
    Clock::time_point at, frameAt;
    bool frame = false, island = false;
    while (!island && host_->NextLine(line, at, idleEnd + kRunLimit)) {
      if (!frame && line.rfind(kFirstFrame, 0) == 0) {
        frame = true;
        frameAt = at;
        gameMs = std::atof(line.c_str() + sizeof kFirstFrame - 1);
      } else if (line.rfind(kIslandFrame, 0) == 0) {
        island = true;
        islandMs = MsBetween(idleEnd, at);
      }
    }
    if (!island) return "the saver showed no island within a minute of the idle time's end";
    afterIdleMs = MsBetween(idleEnd, frameAt);
    const pid_t game = static_cast<pid_t>(CentrePid(Setup::Get().X()));
    if (game <= 0 || ::kill(game, SIGTERM) != 0) return "the saver's window is not at the screen's centre";
    int status = 0;
    if (::waitpid(game, &status, 0) != game) return "the saver's game is not this program's to wait for";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the saver's game ended with an error";
    return "";
  }

 private:
  std::string error_;
  std::unique_ptr<bench::WatchedProgram> host_;
};

void BM_SaverAfterIdleTime(benchmark::State& state) {
  Setup& setup = Setup::Get();
  if (!setup.Error().empty()) {
    state.SkipWithError(setup.Error().c_str());
    return;
  }
  SaverHost host;
  double after = 0, island = 0, game = 0;
  // The first start after the host's own, not timed.
  std::string error = host.Error().empty() ? host.Cycle(after, island, game) : host.Error();
  Sums sums;
  for (auto _ : state) {
    if (error.empty()) error = host.Cycle(after, island, game);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(after / 1000.0);
    sums.ms += after;
    sums.island += island;
    sums.game += game;
    ++sums.runs;
  }
  if (sums.runs == 0) return;
  state.counters["game_ms"] = sums.game / sums.runs;
  state.counters["island_ms"] = sums.island / sums.runs;
}

}  // namespace

BENCHMARK(BM_WindowedStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaverStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaverAfterIdleTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
ZEPH_BENCHMARK_MAIN()
