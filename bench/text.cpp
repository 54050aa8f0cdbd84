// The kit's bitmap-font text on a 480 x 640 back buffer: one line and a
// screenful of lines, plain, coloured and with opacity.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/run_benchmarks.h"
#include "platform/kit/kit_font.h"

namespace {

// Builds one generated bitmap font on first use and times it on a 480 x 640 surface: drawing a
// 58-character line once or 40 times down the screen, plain, with a colour fill or at opacity 128,
// and measuring that line. Draw holds the shared loop; each case picks only the line count, flags
// and effect.
constexpr int kGlyphW = 8, kGlyphs = 95, kHeight = 18;

// A font of 95 glyphs, 8 pixels wide, each a pattern of black on magenta.
plat::KitFont& Font() {
  static plat::KitFont* font = [] {
    auto* f = new plat::KitFont;
    plat::Surface& img = f->Image();
    // Each glyph takes 9 columns (its 8 pixels and a gap) after one leading column, so the image
    // is 1 + 95 * 9 = 856 pixels wide.
    img.Create(1 + kGlyphs * (kGlyphW + 1), kHeight);
    img.Fill(plat::kColorKey565);
    for (int g = 0; g < kGlyphs; ++g) {
      const int x0 = 1 + g * (kGlyphW + 1);
      for (int x = 0; x < kGlyphW; ++x) {
        // Row 0 is white over each glyph's 8 columns and stays the key colour in the gaps.
        img.SetPixel(x0 + x, 0, 0xFFFF);
        for (int y = 1; y < kHeight; ++y)
          if (((x * 3 + y * 5 + g) % 4) == 0) img.SetPixel(x0 + x, y, 0);
      }
    }
    f->Build(static_cast<const WCHAR*>(nullptr));
    f->SetSpacing(1);
    return f;
  }();
  return *font;
}

const std::u16string kLine = u"The quick brown fox jumps over the lazy dog, 0123456789 ab";

void Draw(benchmark::State& state, int lines, uint32_t flags, const plat::BlitFx* fx) {
  plat::Surface dst(480, 640);
  dst.Fill(0x2104);
  plat::KitFont& f = Font();
  for (auto _ : state)
    for (int i = 0; i < lines; ++i)
      f.DrawText(dst, 240, i * (kHeight - 2), kLine, plat::kTextCenter, flags, fx);
  // Items are characters: iterations × lines × 58.
  state.SetItemsProcessed(int64_t(state.iterations()) * lines * int64_t(kLine.size()));
}

void BM_TextLine(benchmark::State& state) { Draw(state, 1, 0, nullptr); }
void BM_TextLineColour(benchmark::State& state) {
  plat::BlitFx fx;
  fx.color = 0x00FFFF;
  Draw(state, 1, plat::kBlitColorFill, &fx);
}
void BM_TextScreenColour(benchmark::State& state) {
  plat::BlitFx fx;
  fx.color = 0x00FFFF;
  Draw(state, 40, plat::kBlitColorFill, &fx);
}
void BM_TextScreenOpacity(benchmark::State& state) {
  plat::BlitFx fx;
  fx.opacity = 128;
  Draw(state, 40, plat::kBlitOpacity, &fx);
}
void BM_TextMeasure(benchmark::State& state) {
  plat::KitFont& f = Font();
  for (auto _ : state) benchmark::DoNotOptimize(f.MeasureText(kLine));
}

BENCHMARK(BM_TextLine);
BENCHMARK(BM_TextLineColour);
BENCHMARK(BM_TextScreenColour);
BENCHMARK(BM_TextScreenOpacity);
BENCHMARK(BM_TextMeasure);

}  // namespace

ZEPH_BENCHMARK_MAIN()
