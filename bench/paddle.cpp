// A tick and a frame of the paddle game with a full brick field (432
// indestructible bricks) and many balls kept in play by a paddle as wide as
// the field. Reads the data packages the build made.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/run_benchmarks.h"
#include "framework/core/data_seed.h"
#include "framework/core/package_loader.h"
#include "framework/gfx/image_surface.h"
#include "minigames/paddle/ball.h"
#include "minigames/paddle/bricks.h"
#include "minigames/paddle/game_state.h"
#include "minigames/paddle/manager.h"
#include "minigames/paddle/paddle.h"

namespace {

bool LoadData() {
  static const bool ok = [] {
    if (bench::BenchHome().empty()) return false;
    if (ZFailed(SeedDataRegistry().result)) return false;
    LoadRegisteredPackages(u"SOFTWARE\\Varnholt\\Vrn Caromix VGA");
    return true;
  }();
  return ok;
}

struct Play {
  CImageSurface back{480, 640};
  CPaddleGameState state;
  std::unique_ptr<CCaromixManager> manager;
  bool ok = false;

  explicit Play(int balls) {
    std::u16string level;
    for (int r = 0; r < 27; ++r) level += std::u16string(16, u'#') + u"\r\n";
    g_sLevelText = level;
    manager = std::make_unique<CCaromixManager>();
    manager->SetSurface(&back);
    state.SetManager(manager.get());
    if (state.StartNewGame() != 1) return;
    // No bonus items: they would split, kill or speed up the balls.
    for (int c = 0; c < 16; ++c)
      for (int r = 0; r < 27; ++r) manager->GetField()->GetCell(c, r)->m_nItemID = -1;
    for (int i = 0; i < 4; ++i) manager->ApplyItem(3);  // 40 segments: the whole width
    manager->Update(CCaromixManager::kInputFire, 0);
    for (int i = 1; i < balls; ++i) manager->AddFreeBall(2000 + (i * 977) % 26000, 30000, (i * 37) % 120 - 60);
    ok = true;
  }
  ~Play() { manager.reset(); }
};

void BM_PaddleTick(benchmark::State& st) {
  if (!LoadData()) return st.SkipWithError("the data packages are not built");
  Play play(static_cast<int>(st.range(0)));
  if (!play.ok) return st.SkipWithError("the game did not start");
  for (auto _ : st) {
    play.manager->Update(0, 0);
    benchmark::DoNotOptimize(play.manager->BallCount());
  }
  st.counters["balls"] = play.manager->BallCount();
}
BENCHMARK(BM_PaddleTick)->Arg(1)->Arg(64)->Arg(256);

void BM_PaddleFrame(benchmark::State& st) {
  if (!LoadData()) return st.SkipWithError("the data packages are not built");
  Play play(static_cast<int>(st.range(0)));
  if (!play.ok) return st.SkipWithError("the game did not start");
  for (auto _ : st) {
    play.manager->Draw();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaddleFrame)->Arg(1)->Arg(256);

}  // namespace

ZEPH_BENCHMARK_MAIN()
