// The window tree's passes over a screenful of windows: a root with 20
// panels of 10 controls each (221 windows), drawn, ticked, tapped and
// broadcast to, as a frame of the island screen does.
#include <benchmark/benchmark.h>

#include "bench/run_benchmarks.h"
#include "platform/kit/blit.h"

#include <memory>
#include <vector>

#include "framework/ui/base_wnd.h"

namespace {

// A control that refuses taps, so a tap tries every candidate.
class Control : public CBaseWnd {
 public:
  ZRESULT PenDown(int, int, const ZPoint*) override { return ZE_FAIL; }
  ZRESULT Tick(uint32_t) override {
    ++ticks;
    if (churn) {
      CBaseWnd temp;
      temp.Create(5, plat::Rect{0, 0, 1, 1}, this, 0);
    }
    return 0;
  }
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t) override {
    if (draws) {
      const plat::Rect r = plat::Rect::XYWH(x, y, w, h);
      plat::FillRect(target, &r, colour);
    }
    return 0;
  }
  int ticks = 0;
  bool churn = false;  // changes the tree in every tick
  int w = 0, h = 0;    // the window's size, for drawing
  uint16_t colour = 0;
  bool draws = false;
};

struct Screen {
  Screen() {
    root.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    for (int p = 0; p < 20; ++p) {
      auto panel = std::make_unique<Control>();
      panel->Create(100 + p, plat::Rect{0, p * 32, 480, p * 32 + 32}, &root, 0);
      panel->w = 480;
      panel->h = 32;
      panel->colour = uint16_t(0x1000 + p);
      for (int c = 0; c < 10; ++c) {
        auto ctl = std::make_unique<Control>();
        ctl->Create(1000 + p * 10 + c, plat::Rect{c * 48, 0, c * 48 + 48, 32}, panel.get(), 0);
        ctl->w = 46;  // a control leaves a gap that shows its panel
        ctl->h = 30;
        ctl->colour = uint16_t(0x2000 + p * 10 + c);
        windows.push_back(std::move(ctl));
      }
      windows.push_back(std::move(panel));
    }
  }
  ~Screen() {
    windows.clear();  // children first, then the panels
  }
  Control root;
  std::vector<std::unique_ptr<Control>> windows;
};

// The draw pass alone: the windows draw nothing, so this is the cost of
// walking the tree and working out positions and clips.
void BM_DrawTreePassOnly(benchmark::State& state) {
  Screen s;
  plat::Surface back(480, 640);
  const plat::Rect clip{0, 0, 480, 640};
  for (auto _ : state) benchmark::DoNotOptimize(CBaseWnd::DrawTree(&s.root, back, 0, 0, clip, 0));
  state.SetItemsProcessed(state.iterations() * 221);
}
BENCHMARK(BM_DrawTreePassOnly);

// The draw pass with every window filling its rectangle: the whole screen
// once by the panels, then most of it again by the controls.
void BM_DrawTreeFilling(benchmark::State& state) {
  Screen s;
  for (auto& w : s.windows) w->draws = true;
  plat::Surface back(480, 640);
  const plat::Rect clip{0, 0, 480, 640};
  for (auto _ : state) {
    benchmark::DoNotOptimize(CBaseWnd::DrawTree(&s.root, back, 0, 0, clip, 0));
    benchmark::DoNotOptimize(back.Pixels());
  }
  state.SetItemsProcessed(state.iterations() * 221);
}
BENCHMARK(BM_DrawTreeFilling);

void BM_TickTree(benchmark::State& state) {
  Screen s;
  for (auto _ : state) benchmark::DoNotOptimize(CBaseWnd::TickTree(&s.root, 0));
  state.SetItemsProcessed(state.iterations() * 221);
}
BENCHMARK(BM_TickTree);

void BM_TapLastControl(benchmark::State& state) {
  Screen s;
  ZPoint pt{470, 630};
  for (auto _ : state) benchmark::DoNotOptimize(CBaseWnd::DispatchPenDown(&s.root, 470, 630, &pt));
}
BENCHMARK(BM_TapLastControl);

void BM_BroadcastAll(benchmark::State& state) {
  Screen s;
  for (auto _ : state) benchmark::DoNotOptimize(CBaseWnd::BroadcastAll(90, 0, 0));
  state.SetItemsProcessed(state.iterations() * 221);
}
BENCHMARK(BM_BroadcastAll);

// The slow path: the first panel changes the tree in its tick, so the pass
// checks every later child against the live set.
void BM_TickTreeWhileChanging(benchmark::State& state) {
  Screen s;
  static_cast<Control*>(s.root.m_children[0])->churn = true;
  for (auto _ : state) benchmark::DoNotOptimize(CBaseWnd::TickTree(&s.root, 0));
  state.SetItemsProcessed(state.iterations() * 221);
}
BENCHMARK(BM_TickTreeWhileChanging);

}  // namespace

ZEPH_BENCHMARK_MAIN()
