// The island's people: one world tick with 200 persons walking the grid
// (their AI, cell reservations, path plans and the messages they send).
// Persons that stand idle are sent on again outside the timing. The case
// fails unless three in four of them walked to another cell; the counters
// are those (moved) and the mean number walking after a tick (walking).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/run_benchmarks.h"
#include "bench/walking_people.h"
#include "framework/core/ino_file.h"
#include "island/core/human.h"
#include "island/core/island_ai.h"
#include "island/core/island_world.h"
#include "platform/system/random.h"

namespace {

constexpr int kPeople = 200;

void BM_WorldTickWith200PeopleWalking(benchmark::State& state) {
  plat::SRand(5);
  CInoFile store;
  store.NewDocument(0);
  CInoSection* type = store.GetSection(store.AddSection(0, "human_1", 256));
  type->SetValue("name", "bench");
  type->SetValue("walk_speed", "24");
  CIslandWorld world;
  auto* prototype = new CHuman;
  prototype->LoadHumanType(type, 0, 0);
  world.SetPersonPrototype(prototype, 1, 2);
  world.SetIslandAi(new CIslandAi);
  bench::MoveCount moved;
  for (int i = 0; i < kPeople; ++i) {
    auto* p = new CHuman;
    int column = (i * 7) % kGridColumns, row = (i * 7) / kGridColumns * 2 % kGridRows;
    while (!world.IsCellFreeFor(column, row, nullptr)) column = (column + 1) % kGridColumns;
    p->CloneFrom(*prototype, column, row);
    p->SetCell(column, row, true);
    world.AddHuman(p);
    moved.Placed(*p);
  }
  const int placed = world.GetWalkingHumanCount();  // the grid's room may turn some away
  bench::SendIdleOn(world);
  double walking = 0;
  for (auto _ : state) {
    world.Tick();
    state.PauseTiming();
    walking += bench::CountWalking(world);
    moved.Count(world);
    bench::SendIdleOn(world);
    state.ResumeTiming();
  }
  const int movedCount = moved.Count(world);
  const std::string error = bench::PeopleDidNotWalk(kPeople, placed, movedCount);
  if (!error.empty()) state.SkipWithError(error.c_str());
  state.counters["moved"] = movedCount;
  state.counters["walking"] = state.iterations() > 0 ? walking / static_cast<double>(state.iterations()) : 0;
}
// A fixed count: the check needs time for the people to walk (100 s of play).
BENCHMARK(BM_WorldTickWith200PeopleWalking)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

ZEPH_BENCHMARK_MAIN()
