// The bubble field: one shot from the bottom of the board to its snap and
// burst on a full field (every playing row filled, the shot completing a
// group), and one field step of a shot in flight. Bubbles are built in
// memory; no art is read.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bench/run_benchmarks.h"
#include "minigames/bubble/bubble_field.h"
#include "platform/system/random.h"

namespace {

CBubble MakeBubble(int index, int type) {
  CBubble b;
  CSprite& s = b.Sprite(CBubble::kOnField);
  s.CreateFrames(1);
  s.AddFrame(32, 32, 0);
  b.Mask(CBubble::kOnField) = s;
  b.SetIndex(index);
  b.SetType(type);
  b.SetRect(plat::Rect{0, 0, 32, 32});
  return b;
}

// Colours 1..8, pointers 9..16, bomb 17, multicolour 18.
std::vector<CBubble> Store() {
  std::vector<CBubble> store;
  for (int i = 1; i <= 8; ++i) store.push_back(MakeBubble(i, CBubble::kOrdinary));
  for (int i = 9; i <= 16; ++i) store.push_back(MakeBubble(i, CBubble::kPointer));
  store.push_back(MakeBubble(17, CBubble::kBomb));
  store.push_back(MakeBubble(18, CBubble::kMulticolour));
  return store;
}

// A field of 13 columns whose rows 1..14 are full: colour 1 everywhere but
// a column of colour 2 hanging from row 1, which the shot bursts, so the
// match and the walk over the whole field both run.
void FullField(CBubbleField& f) {
  f.UseStore(Store());
  f.SetRowSpacing(16, 28);
  f.Create(0, 0, 480, 640, 18, 13, nullptr);
  for (int r = 1; r <= 14; ++r) {
    for (int c = 0; c < 13; ++c) {
      const int k = c == 6 ? 2 : 1;
      f.Cell(c, r) = f.Prototype(k);
      f.Cell(c, r).SetRect(f.CellRect(r, c));
      ++f.m_nTotalBubbleCount;
    }
  }
  f.UpdateLowestRow(true);
}

void BM_ShotFromFireToBurst(benchmark::State& state) {
  plat::SRand(1);
  int ticks = 0;
  std::unique_ptr<CBubbleField> field;
  for (auto _ : state) {
    state.PauseTiming();
    field = std::make_unique<CBubbleField>();  // the last one is freed here, untimed
    CBubbleField& f = *field;
    FullField(f);
    CBubble shot = f.Prototype(2);
    shot.SetPosition(f.CellRect(15, 6).left, 600);
    shot.SetVelocity(0, -9);
    state.ResumeTiming();
    int n = 0;
    while (f.StepShot(&shot) == 0 && n < 1000) ++n;
    ticks = n;
    benchmark::DoNotOptimize(f.m_nTotalBubbleCount);
  }
  state.counters["ticks"] = ticks;
}
BENCHMARK(BM_ShotFromFireToBurst)->Unit(benchmark::kMicrosecond);

// The floor of the burst and fall test: the two walks any implementation
// makes over the same full field (the group of the placed bubble, then every
// bubble reached from the top row), on a bare grid of colour numbers with the
// same hex neighbours and nothing else: no bubbles, scores, sounds or lists
// (the grid is copied in from a prepared one each time).
void BM_FloorTwoWalksOverABareGrid(benchmark::State& state) {
  constexpr int kCols = 13, kRows = 16;
  int full[kRows][kCols];
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) full[r][c] = r >= 1 && r <= 14 ? (c == 6 ? 2 : 1) : 0;
  full[15][6] = 2;  // the shot, placed
  int reached = 0;
  for (auto _ : state) {
    int grid[kRows][kCols];
    std::memcpy(grid, full, sizeof grid);
    bool seen[kRows][kCols] = {};
    std::vector<std::pair<int, int>> stack, group;
    const auto walk = [&](int colour) {
      while (!stack.empty()) {
        const auto [c, r] = stack.back();
        stack.pop_back();
        if (r < 1 || r >= kRows || c < 0 || c >= kCols || seen[r][c] || grid[r][c] == 0) continue;
        if (colour != 0 && grid[r][c] != colour) continue;
        seen[r][c] = true;
        group.push_back({c, r});
        const int shift = r % 2;  // rows alternate their offset
        const int n[6][2] = {{-1, 0}, {1, 0}, {shift - 1, -1}, {shift, -1}, {shift - 1, 1}, {shift, 1}};
        for (const auto& d : n) stack.push_back({c + d[0], r + d[1]});
      }
    };
    stack.push_back({6, 15});
    walk(2);
    if (group.size() >= 3)
      for (const auto& g : group) grid[g.second][g.first] = 0;
    for (auto& row : seen)
      for (bool& b : row) b = false;
    group.clear();
    for (int c = 0; c < kCols; ++c) stack.push_back({c, 1});
    walk(0);
    reached = static_cast<int>(group.size());
    benchmark::DoNotOptimize(grid);
  }
  state.counters["reached"] = reached;
}
BENCHMARK(BM_FloorTwoWalksOverABareGrid)->Unit(benchmark::kMicrosecond);

void BM_FieldStepInFlight(benchmark::State& state) {
  CBubbleField f;
  FullField(f);
  CBubble start = f.Prototype(2);
  start.SetPosition(200, 600);
  start.SetVelocity(3, -9);
  CBubble shot = start;
  for (auto _ : state) {
    if (f.StepShot(&shot) != 0 || shot.GetY() < 480) shot = start;
  }
}
BENCHMARK(BM_FieldStepInFlight)->Unit(benchmark::kMicrosecond);

}  // namespace

ZEPH_BENCHMARK_MAIN()
