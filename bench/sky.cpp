// The island's scenery on the shipped data: one frame of the sky (a game tick
// and a draw into a 480x640 back buffer) at each quality, by day and, where
// stars show, by night with the night light layer; the whole scenery as the
// world draws it (sky, the island's picture and border, the cloud sea); and
// the floor, a memcpy of a 480x640 RGB565 screen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/run_benchmarks.h"
#include "framework/core/data_seed.h"
#include "framework/core/package_loader.h"
#include "framework/core/stores.h"
#include "island/core/game_clock.h"
#include "island/windows/sky.h"
#include "platform/kit/surface.h"

namespace {

bool LoadData() {
  static const bool ok = [] {
    if (bench::BenchHome().empty()) return false;
    if (ZFailed(SeedDataRegistry().result)) return false;
    LoadRegisteredPackages(u"SOFTWARE\\Varnholt\\Zephyrholms VGA");
    return LandscapeStore().FindSection("main_sky_1") != nullptr;
  }();
  return ok;
}

void SetNight(bool night) {
  const uint32_t t = CGameClock::SetHourOfDay(kGameDay, night ? 23 : 12);
  g_GameClock.SetGameTime(t);
  g_GameClock.SetDisplayedTime(t);
}

// Arguments: quality bit, night (1: the stars into a light layer).
void BM_SkyFrame(benchmark::State& state) {
  if (!LoadData()) return state.SkipWithError("the data packages are not built");
  const bool night = state.range(1) != 0;
  SetNight(night);
  CSky sky;
  sky.SetSection(LandscapeStore().FindSection("main_sky_1"));
  sky.SetQuality(static_cast<uint32_t>(state.range(0)), true);
  plat::Surface back(480, 640), light(480, 640);
  for (int i = 0; i < 31 * 45; ++i) sky.Update();  // every star out
  for (auto _ : state) {
    sky.Update();
    if (night) light.Fill(0);
    sky.Draw(back, night ? &light : nullptr);
    benchmark::DoNotOptimize(back.Pixels());
  }
}
BENCHMARK(BM_SkyFrame)
    ->ArgNames({"quality", "night"})
    ->Args({0x10, 0})
    ->Args({0x20, 0})
    ->Args({0x40, 0})
    ->Args({0x10, 1})
    ->Args({0x40, 1})
    ->Unit(benchmark::kMillisecond);

// Sky, backdrop and, in 0x10 and 0x40, the cloud sea strip, by day.
void BM_SceneryFrame(benchmark::State& state) {
  if (!LoadData()) return state.SkipWithError("the data packages are not built");
  SetNight(false);
  const uint32_t quality = static_cast<uint32_t>(state.range(0));
  CSky sky;
  sky.SetSection(LandscapeStore().FindSection("main_sky_1"));
  sky.SetQuality(quality, true);
  CBackdrop backdrop;
  backdrop.Load(LandscapeStore().FindSection("main_land_1"));
  CScrollingImage bottom;
  bottom.Load(LandscapeStore().FindSection("main_sky_1_bottom"));
  plat::Surface back(480, 640);
  for (auto _ : state) {
    sky.Update();
    bottom.Update();
    sky.Draw(back, nullptr);
    backdrop.Draw(back);
    if (quality != 0x20) bottom.Draw(back);
    benchmark::DoNotOptimize(back.Pixels());
  }
}
BENCHMARK(BM_SceneryFrame)->ArgName("quality")->Arg(0x10)->Arg(0x20)->Arg(0x40)->Unit(benchmark::kMillisecond);

void BM_FloorMemcpyScreen(benchmark::State& state) {
  std::vector<uint16_t> a(480 * 640, 0x1234), b(480 * 640);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * sizeof(uint16_t));
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloorMemcpyScreen)->Unit(benchmark::kMillisecond);

}  // namespace

ZEPH_BENCHMARK_MAIN()
