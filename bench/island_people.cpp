// The island's people: one world tick with 200 persons walking the grid
// (their AI, cell reservations, path plans and the messages they send).
// Persons that arrive are sent on again outside the timing.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/core/ino_file.h"
#include "island/core/human.h"
#include "island/core/island_ai.h"
#include "island/core/island_world.h"
#include "platform/system/random.h"

namespace {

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
  std::vector<CHuman*> people;
  for (int i = 0; i < 200; ++i) {
    auto* p = new CHuman;
    int column = (i * 7) % kGridColumns, row = (i * 7) / kGridColumns * 2 % kGridRows;
    while (!world.IsCellFreeFor(column, row, nullptr)) column = (column + 1) % kGridColumns;
    p->CloneFrom(*prototype, column, row);
    p->SetCell(column, row, true);
    world.AddHuman(p);
    people.push_back(p);
  }
  auto sendOn = [&] {
    for (CHuman* p : people)
      if (p->m_nWalkState == kWalkIdle)
        p->WalkTo(plat::Rand() % kGridColumns, plat::Rand() % kGridRows);
  };
  sendOn();
  int walking = 0;
  for (auto _ : state) {
    world.Tick();
    state.PauseTiming();
    sendOn();
    walking = 0;
    for (CHuman* p : people) walking += p->m_nWalkState == kWalkMoving;
    state.ResumeTiming();
  }
  state.counters["walking"] = walking;
}
BENCHMARK(BM_WorldTickWith200PeopleWalking)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
