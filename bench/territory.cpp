// The territory game's hot paths: a flood fill over a whole field (the
// capture of everything), one field tick of the fullest shipped level, and a
// whole game-screen tick plus frame. Reads the data packages the build made.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "bench/run_benchmarks.h"
#include "framework/core/data_seed.h"
#include "framework/core/package_loader.h"
#include "framework/core/stores.h"
#include "minigames/territory/windows/game_screen.h"
#include "platform/kit/display.h"
#include "platform/system/random.h"

namespace {

// Every cell wood, filled from the centre: each iteration removes the whole
// field, the worst a capture can do.
void BM_FillWholeField(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  CFieldMask mask;
  mask.Create(w, h);
  plat::Surface texture(w, h);
  CPointStack stack;
  for (auto _ : state) {
    state.PauseTiming();
    std::memset(mask.Data(), MASK_WOOD, static_cast<size_t>(mask.Size()));
    state.ResumeTiming();
    benchmark::DoNotOptimize(FillMaskRegion(mask, &texture, w / 2, h / 2, MASK_WOOD, false, stack));
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_FillWholeField)->Args({464, 544})->Args({480, 640})->Unit(benchmark::kMicrosecond);

// The region test over a whole field (what a capture asks each guarding
// object once).
void BM_TagWholeRegion(benchmark::State& state) {
  CFieldMask mask, work;
  mask.Create(464, 544);
  CPointStack stack;
  for (auto _ : state) {
    state.PauseTiming();
    work.CopyFrom(mask);
    state.ResumeTiming();
    benchmark::DoNotOptimize(TagMaskRegion(work, nullptr, 232, 272, 0, 0, false, 0, stack));
  }
}
BENCHMARK(BM_TagWholeRegion)->Unit(benchmark::kMicrosecond);

struct Scene {
  plat::Display display;
  CBaseWnd main;
  std::unique_ptr<CGameScreen> screen;
  bool ok = false;

  Scene() {
    if (bench::BenchHome().empty()) return;
    if (ZFailed(SeedDataRegistry().result)) return;
    DeclareDescStores({DescStoreId::kGui, DescStoreId::kGame, DescStoreId::kSound});
    LoadRegisteredPackages(u"SOFTWARE\\Varnholt\\Tessel VGA");
    g_pWndPackList = &g_ResPackList;
    g_pSoundPackList = &g_ResPackList;
    if (display.Open(0, 480, 640) != Z_OK) return;
    UserStore().NewDocument(1);
    main.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    screen = std::make_unique<CGameScreen>();
    screen->SetDisplay(&display);
    if (screen->Create(2, plat::Rect{0, 0, 480, 640}, &main, 0) != Z_OK) return;
    plat::SRand(7);
    ok = screen->NewGame(1, 6) == Z_OK;  // the fullest level
  }
  // The level again, untimed: over a long run the enemies would thin out
  // (misplaced ones leave) and the numbers would stop being the level's.
  void Reload(benchmark::State& state) {
    state.PauseTiming();
    screen->NewGame(1, 6);
    state.ResumeTiming();
  }
};

// Ticks between reloads: 100 seconds of play.
constexpr int kReload = 3000;

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_FieldStep(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("the data packages are missing");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    if (n++ % kReload == 0) s.Reload(state);
    s.screen->Field().Step();
  }
}
BENCHMARK(BM_FieldStep)->Unit(benchmark::kMicrosecond);

void BM_TickAndDraw(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("the data packages are missing");
    return;
  }
  const plat::Rect screen{0, 0, 480, 640};
  int n = 0;
  for (auto _ : state) {
    if (n++ % kReload == 0) s.Reload(state);
    CBaseWnd::TickTree(s.screen.get(), 0);
    CBaseWnd::DrawTree(s.screen.get(), *s.display.BackBuffer(), 0, 0, screen, 0);
  }
}
BENCHMARK(BM_TickAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

ZEPH_BENCHMARK_MAIN()
