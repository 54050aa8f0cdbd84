// The island as the player plays it, one frame as the game makes it 30 times
// a second: the island screen's tick (world with its people, island
// behaviour and boss, buildings, sky) and its draw into the back buffer, on
// the shipped data at night (light layer, stars) at the highest sky quality.
//
// BM_IslandFrame/<island>/people:<n>: n persons placed on free cells and
// sent walking, on an island of
//   ten_buildings  10 buildings in the top rows, the rest open ground
//   town           as many buildings as blocks of 9 by 3 cells take, with
//                  streets 3 cells wide between the blocks (39)
// The people's own AI has them walk, rest, talk and work as in the game;
// the bench sends those that stand idle on to a free cell after each frame
// (outside the timing). The case fails unless every person asked for was
// placed and three in four of them walked to another cell during the run.
// Every frame is timed on its own; the counters are the median and the
// 99th percentile of the frames in ms, the median of a memcpy of the whole
// frame (480 x 640 RGB565) timed in the same loop with the frame's ratio to
// it, the persons placed, those that walked to another cell (moved) and the
// median number walking after a frame (walking).
//
// BM_AutosaveFrame: the frame that autosaves against the ones that do not,
// in one loop (every tenth frame autosaves, as the game does every 601
// ticks, with the writer idle at its start): the world into the store, the
// settings document into bytes and handed to the background saver. The
// counters give both medians and the extra cost of the autosaving frame.
//
// BM_Autosave: the whole save, the file written and flushed to the disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "bench/walking_people.h"
#include "framework/core/data_seed.h"
#include "framework/core/package_loader.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "island/core/game_clock.h"
#include "island/core/human.h"
#include "island/core/island_app.h"
#include "island/core/island_screen.h"
#include "island/core/world_people.h"
#include "platform/system/files.h"
#include "platform/system/random.h"
#include "platform/system/safe_save.h"
#include "platform/system/text.h"
#include "suite/game_services.h"
#include "suite/settings_saver.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTown = 0;  // the buildings argument for a town: blocks of buildings between streets

// A suite home of the bench's own with the build's packages and a new game,
// its island with buildings and walking people.
class Island {
 public:
  Island(int buildings, int people) {
    char tmpl[] = "/tmp/zeph-bench-XXXXXX";
    home_ = mkdtemp(tmpl);
    setenv("ZEPHYRHOLMS_HOME", home_.c_str(), 1);
    setenv("ZEPH_DATA_DIR", ZEPH_DATA, 1);
    SeedDataRegistry();
    LoadRegisteredPackages(kIslandMainKey);
    g_pWndPackList = &g_ResPackList;
    SetProgramFolder(CWideString(plat::Utf8ToUtf16(home_ + "/").c_str()));
    UserStore().SetScramble(1);
    UserStore().NewDocument(1);
    UserStore().AddSection(0, "main", 1024);
    for (const char* name : kSettingsSections) UserStore().AddSection(0, name, 1024);
    g_GameClock.Load(UserStore().FindSection("game_physics"));
    InstallWorldPeople();
    plat::SRand(5);
    screen_ = std::make_unique<CIslandScreen>();
    screen_->Create(kIslandScreenId, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    if (buildings == kTown)
      BuildTown();
    else
      Build(buildings);
    Populate(people);
    SendIdleOn();
  }
  ~Island() {
    screen_.reset();
    CBaseWnd::FlushDeferredDeletes();
    ResetAllStores();
    g_ResPackList.RemoveAll();
    std::string cmd = "rm -rf '" + home_ + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "bench: %s left behind\n", home_.c_str());
  }
  CIslandScreen& Screen() { return *screen_; }
  CIslandWorld& World() const { return screen_->GetWorld(); }
  int Built() const { return built_; }
  int Placed() const { return placed_; }
  std::string SettingsPath() const { return home_ + "/Settings.ino"; }

  void SendIdleOn() { bench::SendIdleOn(World()); }
  int CountWalking() const { return bench::CountWalking(World()); }
  int CountMoved() { return moved_.Count(World()); }

 private:
  // Shipped building types in rows over the grid, up to `count` of them.
  void Build(int count) {
    const char* const types[] = {"house_1", "smithy_1", "bathhouse_1", "windmill_1"};
    for (int row = 0; row < kGridRows && built_ < count; ++row)
      for (int column = 0; column < kGridColumns && built_ < count; ++column)
        for (int i = 0; i < 4; ++i)  // the types in turn, so that each stands somewhere
          if (built_ < count && World().BuildAt(types[(built_ + i) % 4], column, row) == 0) ++built_;
  }
  // A town: the shipped building types in blocks of 9 by 3 cells with
  // streets 3 cells wide between them. The streets are closed to building
  // while the town is built (the cells' build flag), then opened again as
  // they were.
  static constexpr int kBlockColumns = 9, kBlockRows = 3, kStreet = 3;
  static bool IsStreet(int column, int row) {
    return column % (kBlockColumns + kStreet) >= kBlockColumns || row % (kBlockRows + kStreet) >= kBlockRows;
  }
  void BuildTown() {
    std::vector<int> flags;
    for (int column = 0; column < kGridColumns; ++column)
      for (int row = 0; row < kGridRows; ++row) {
        CIslandWorld::Cell* cell = World().GetCell(column, row);
        flags.push_back(cell->flags);
        if (IsStreet(column, row)) cell->flags &= ~1;
      }
    Build(INT_MAX);
    size_t i = 0;
    for (int column = 0; column < kGridColumns; ++column)
      for (int row = 0; row < kGridRows; ++row) World().GetCell(column, row)->flags = flags[i++];
  }
  // Persons copied from the world's prototype on free cells spread over
  // the grid, each noted with its first cell.
  void Populate(int count) {
    const auto* prototype = dynamic_cast<const CHuman*>(World().GetPersonPrototype());
    if (!prototype) return;
    for (int cell = 0; cell < kGridColumns * kGridRows && placed_ < count; ++cell) {
      const int column = (cell * 7) % kGridColumns, row = (cell * 7 / kGridColumns + cell) % kGridRows;
      if (!World().IsCellFreeFor(column, row, nullptr)) continue;
      auto* p = new CHuman;
      p->CloneFrom(*prototype, column, row);
      p->SetCell(column, row, true);
      World().AddHuman(p);
      moved_.Placed(*p);
      ++placed_;
    }
  }
  std::string home_;
  std::unique_ptr<CIslandScreen> screen_;
  bench::MoveCount moved_;
  int built_ = 0;
  int placed_ = 0;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Night at the highest sky quality, in the evening: light layer and stars.
void Evening(Island& island) {
  island.World().ApplyDrawOptions(kDrawNightHigh | kDrawSkyHigh);
  g_GameClock.SetGameTime(kGameDay + 20 * 3600);
}

void Frame(CIslandScreen& screen, plat::Surface& back) {
  static const plat::Rect clip{0, 0, 480, 640};
  CBaseWnd::TickTree(&screen, 0);
  CBaseWnd::DrawTree(&screen, back, 0, 0, clip, 0);
}

void BM_IslandFrame(benchmark::State& state, int buildings) {
  const int asked = static_cast<int>(state.range(0));
  Island island(buildings, asked);
  Evening(island);
  plat::Surface back(480, 640);
  std::vector<uint16_t> copy(size_t(480) * 640);
  std::vector<double> frames, copies, walking;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    Frame(island.Screen(), back);
    const Clock::time_point t1 = Clock::now();
    std::memcpy(copy.data(), back.Pixels(), copy.size() * sizeof(uint16_t));
    benchmark::ClobberMemory();
    const Clock::time_point t2 = Clock::now();
    frames.push_back(Ms(t1 - t0));
    copies.push_back(Ms(t2 - t1));
    state.PauseTiming();
    walking.push_back(island.CountWalking());
    island.CountMoved();
    island.SendIdleOn();
    state.ResumeTiming();
  }
  // The people the case names must be there and walk: every one placed,
  // and three in four of them off the cell they started on by the end.
  const int moved = island.CountMoved();
  const std::string error = bench::PeopleDidNotWalk(asked, island.Placed(), moved);
  if (!error.empty()) state.SkipWithError(error.c_str());
  const double median = Percentile(frames, 0.5), memcpyMs = Percentile(copies, 0.5);
  state.counters["buildings"] = island.Built();
  state.counters["people"] = island.Placed();
  state.counters["moved"] = moved;
  state.counters["walking"] = Percentile(walking, 0.5);
  state.counters["p50_ms"] = median;
  state.counters["p99_ms"] = Percentile(frames, 0.99);
  state.counters["memcpy_ms"] = memcpyMs;
  state.counters["frame_per_memcpy"] = memcpyMs > 0 ? median / memcpyMs : 0;
}
BENCHMARK_CAPTURE(BM_IslandFrame, ten_buildings, 10)
    ->ArgName("people")
    ->Arg(10)->Arg(100)->Arg(200)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IslandFrame, town, kTown)
    ->ArgName("people")
    ->Arg(10)->Arg(100)->Arg(200)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

void BM_AutosaveFrame(benchmark::State& state) {
  Island island(20, 100);
  Evening(island);
  plat::Surface back(480, 640);
  CSettingsSaver saver("bench_island_frame");
  const std::string path = island.SettingsPath();
  std::vector<double> plain, saving;
  int frame = 0;
  bool queued = true;
  for (auto _ : state) {
    const bool autosave = ++frame % 10 == 0;
    if (autosave) {
      state.PauseTiming();
      saver.Wait();  // the game autosaves every 20 s: its writer is idle then
      state.ResumeTiming();
    }
    const Clock::time_point t0 = Clock::now();
    Frame(island.Screen(), back);
    if (autosave) {
      island.Screen().SaveWorld();
      g_GameClock.Save();
      queued = saver.Queue(UserStore(), 0, path) && queued;
    }
    (autosave ? saving : plain).push_back(Ms(Clock::now() - t0));
  }
  saver.Wait();
  if (!queued || !saver.LastStatus().result.Ok()) state.SkipWithError("the settings file was not written");
  const double p = Percentile(plain, 0.5), s = Percentile(saving, 0.5);
  state.counters["frame_ms"] = p;
  state.counters["autosave_frame_ms"] = s;
  state.counters["extra_ms"] = s - p;
  state.counters["autosave_p99_ms"] = Percentile(saving, 0.99);
}
BENCHMARK(BM_AutosaveFrame)->Iterations(400)->Unit(benchmark::kMillisecond);

void BM_Autosave(benchmark::State& state) {
  Island island(20, 100);
  const std::u16string path = plat::Utf8ToUtf16(island.SettingsPath());
  for (auto _ : state) {
    island.Screen().SaveWorld();
    g_GameClock.Save();
    if (UserStore().SaveDocument(0, path.c_str()) != 1) {
      state.SkipWithError("the settings file was not written");
      break;
    }
  }
  state.counters["buildings"] = island.Built();
}
BENCHMARK(BM_Autosave)->Unit(benchmark::kMillisecond);

}  // namespace

ZEPH_BENCHMARK_MAIN()
