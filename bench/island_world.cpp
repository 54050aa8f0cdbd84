// The island world's hot paths: one world tick with 100 placed items and
// 200 queued messages (half broadcasts nobody takes, half addressed), and a
// path search from one side of the grid to the other around a wall.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/run_benchmarks.h"
#include "island/core/island_world.h"

namespace {

class BenchItem : public CMapItem {
 public:
  BenchItem() { m_nKind = kItemBuilding; }
  int OnGameMessage(CGameMessage* m) override { return m->m_nType == 1024 ? 1 : 0; }
};

void BM_WorldTick(benchmark::State& state) {
  CIslandWorld world;
  std::vector<CMapItem*> items;
  for (int i = 0; i < 100; ++i) {
    auto* item = new BenchItem;
    int column = (i % 20) * 2 + 1, row = (i / 20) * 4 + 2;
    item->m_Rect = ZItemRect{column * 10, row * 9, column * 10 + 5, row * 9 + 5};
    item->pollution = 10;
    world.PlaceItem(item);
    items.push_back(item);
  }
  world.ClearMessages();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 100; ++i) {
      world.PostMessage(new CGameMessage(512, 0, nullptr, nullptr));
      world.PostMessage(new CGameMessage(1024, 0, nullptr, items[static_cast<size_t>(i)]));
    }
    state.ResumeTiming();
    world.Tick();
  }
}
BENCHMARK(BM_WorldTick)->Unit(benchmark::kMicrosecond);

void BM_FindPathAcrossTheGrid(benchmark::State& state) {
  CIslandWorld world;
  // A wall down column 24 with a gap at the bottom row.
  BenchItem wall;
  for (int row = 0; row < kGridRows - 1; ++row) world.GetCell(24, row)->item = &wall;
  for (auto _ : state) benchmark::DoNotOptimize(world.FindPath(0, 0, 47, 0));
  world.SetCellFlags(ZItemRect{240, 0, 240, 240}, -1);
}
BENCHMARK(BM_FindPathAcrossTheGrid)->Unit(benchmark::kMicrosecond);

}  // namespace

ZEPH_BENCHMARK_MAIN()
