// One island frame as the game makes it 30 times a second: the island
// screen's tick (world, buildings, sky) and its draw into the back buffer,
// with 20 buildings on the shipped data, at each sky quality; and one
// autosave (the world into the store and the settings file written).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "framework/core/data_seed.h"
#include "framework/core/package_loader.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/core/island_screen.h"
#include "platform/system/files.h"
#include "platform/system/text.h"

namespace {

// A suite home of the bench's own with the build's packages and a new game.
class Island {
 public:
  Island() {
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
    for (const char* s : {"main", "options", "game_physics", "world_save"}) UserStore().AddSection(0, s, 1024);
    g_GameClock.Load(UserStore().FindSection("game_physics"));
    screen_ = std::make_unique<CIslandScreen>();
    screen_->Create(kIslandScreenId, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    // Twenty buildings of the shipped types in rows over the grid.
    const char* const types[] = {"house_1", "smithy_1", "bathhouse_1", "windmill_1"};
    CIslandWorld& world = screen_->GetWorld();
    for (int i = 0; built_ < 20 && i < 200; ++i)
      if (world.BuildAt(types[i % 4], 2 + (i % 8) * 5, 6 + (i / 8) * 5) == 0) ++built_;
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
  int Built() const { return built_; }
  std::string SettingsPath() const { return home_ + "/Settings.ino"; }

 private:
  std::string home_;
  std::unique_ptr<CIslandScreen> screen_;
  int built_ = 0;
};

void BM_IslandFrame(benchmark::State& state) {
  Island island;
  CIslandScreen& screen = island.Screen();
  screen.GetWorld().ApplyDrawOptions(kDrawNightHigh | static_cast<uint32_t>(state.range(0)));
  // Evening: the light layer and the stars are in use.
  g_GameClock.SetGameTime(kGameDay + 20 * 3600);
  plat::Surface back(480, 640);
  const plat::Rect clip{0, 0, 480, 640};
  for (auto _ : state) {
    CBaseWnd::TickTree(&screen, 0);
    CBaseWnd::DrawTree(&screen, back, 0, 0, clip, 0);
  }
  state.counters["buildings"] = island.Built();
}
BENCHMARK(BM_IslandFrame)->Arg(kDrawSkyMedium)->Arg(kDrawSkyLow)->Arg(kDrawSkyHigh)->Unit(benchmark::kMillisecond);

void BM_Autosave(benchmark::State& state) {
  Island island;
  const std::u16string path = plat::Utf8ToUtf16(island.SettingsPath());
  for (auto _ : state) {
    island.Screen().SaveWorld();
    g_GameClock.Save();
    UserStore().SaveDocument(0, path.c_str());
  }
  state.counters["buildings"] = island.Built();
}
BENCHMARK(BM_Autosave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
