// A whole headless frame of the framework showcase (every control of the
// toolkit on one 480x640 screen): drawing the window tree, ticking it, and
// dispatching a tap through it. Reads the data packages the build made.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/run_benchmarks.h"
#include "framework/core/data_seed.h"
#include "framework/core/package_loader.h"
#include "framework/gfx/bitmap_font.h"
#include "platform/kit/surface.h"
#include "tests/programs/showcase/showcase.h"

namespace {

struct Scene {
  plat::Surface back{480, 640};
  std::unique_ptr<CShowcaseScreen> screen;
  bool ok = false;

  Scene() {
    if (bench::BenchHome().empty()) return;
    if (ZFailed(SeedDataRegistry().result)) return;
    LoadRegisteredPackages(u"SOFTWARE\\Varnholt\\Zephyrholms VGA");
    g_pWndPackList = &g_ResPackList;
    EnsureDefaultFont();
    g_pWndDefaultFont = GetDefaultFont();
    screen = std::make_unique<CShowcaseScreen>();
    screen->Create(2, back.Bounds(), nullptr, 0);
    for (int i = 0; i < 60; ++i) CBaseWnd::TickTree(screen.get(), 0);  // buttons have appeared
    ok = true;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_ShowcaseDraw(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("the data packages are not built");
  for (auto _ : state) {
    CBaseWnd::DrawTree(s.screen.get(), s.back, 0, 0, s.back.Bounds(), 0);
    benchmark::DoNotOptimize(s.back.Pixels());
  }
}
BENCHMARK(BM_ShowcaseDraw)->Unit(benchmark::kMicrosecond);

void BM_ShowcaseTick(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("the data packages are not built");
  for (auto _ : state) CBaseWnd::TickTree(s.screen.get(), 0);
}
BENCHMARK(BM_ShowcaseTick)->Unit(benchmark::kMicrosecond);

// A tap on the scroll view's text: hit-tested through the whole tree.
void BM_ShowcaseTap(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("the data packages are not built");
  const ZPoint pt{100, 250};
  for (auto _ : state) {
    CBaseWnd::DispatchPenDown(s.screen.get(), pt.x, pt.y, &pt);
    CBaseWnd::DispatchPenUp(s.screen.get(), pt.x, pt.y, &pt);
    CBaseWnd::FlushDeferredDeletes();
  }
}
BENCHMARK(BM_ShowcaseTap)->Unit(benchmark::kMicrosecond);

}  // namespace

ZEPH_BENCHMARK_MAIN()
