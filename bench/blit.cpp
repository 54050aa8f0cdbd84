// The kit's blitters on a full 480 x 640 back buffer, beside SDL's software
// blits doing the same work on RGB565 SDL surfaces where SDL has an
// equivalent (copy, colour key, surface alpha, per-pixel alpha, scaled).
// SDL has no separate alpha mask: its nearest equivalent, an ARGB8888 source
// with per-pixel alpha blended onto RGB565, stands beside our mask blit.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "platform/kit/blit.h"
#include "platform/kit/surface.h"

namespace {

constexpr int kW = 480, kH = 640;

uint32_t g_seed = 12345;
uint32_t Next() {
  g_seed = g_seed * 214013u + 2531011u;
  return (g_seed >> 16) & 0x7FFF;
}

// Noise with about a third of the pixels transparent, in runs like sprites have.
void FillSprite(plat::Surface& s) {
  for (int y = 0; y < s.Height(); ++y) {
    uint16_t* row = s.Row(y);
    for (int x = 0; x < s.Width(); ++x) {
      const bool hole = ((x / 7 + y / 5) % 3) == 0;
      row[x] = hole ? plat::kColorKey565 : uint16_t(Next() ^ (Next() << 1));
    }
  }
}

void FillMask(plat::Surface& s) {
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) s.Row(y)[x] = plat::GreyPixel((x + y) & 0xFF);
}

struct Ours {
  plat::Surface dst{kW, kH}, src{kW, kH}, mask{kW, kH}, half{kW / 2, kH / 2};
  Ours() {
    FillSprite(src);
    FillSprite(half);
    FillMask(mask);
    dst.Fill(0x1234);
  }
};

Ours& G() {
  static Ours o;
  return o;
}

struct Sdl {
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* half =
      SDL_CreateRGBSurfaceWithFormat(0, kW / 2, kH / 2, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  Sdl() {
    Copy(G().src, src);
    Copy(G().half, half);
    for (int y = 0; y < kH; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(argb->pixels) + y * argb->pitch);
      for (int x = 0; x < kW; ++x) {
        const uint32_t rgb = plat::From565(G().src.Row(y)[x]);
        row[x] = (uint32_t((x + y) & 0xFF) << 24) | rgb;
      }
    }
    SDL_SetSurfaceBlendMode(argb, SDL_BLENDMODE_BLEND);
    SDL_FillRect(dst, nullptr, 0x1234);
  }
  static void Copy(const plat::Surface& from, SDL_Surface* to) {
    for (int y = 0; y < from.Height(); ++y)
      std::memcpy(static_cast<uint8_t*>(to->pixels) + y * to->pitch, from.Row(y),
                  size_t(from.Width()) * 2);
  }
  void Reset(SDL_Surface* s) {
    SDL_SetColorKey(s, SDL_FALSE, 0);
    SDL_SetSurfaceAlphaMod(s, 255);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
  }
};

Sdl& S() {
  static Sdl s;
  return s;
}

void Pixels(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// --- copy ---
void BM_Copy_Ours(benchmark::State& state) {
  for (auto _ : state) plat::Blit(G().dst, 0, 0, G().src);
  Pixels(state);
}
void BM_Copy_SDL(benchmark::State& state) {
  S().Reset(S().src);
  for (auto _ : state) SDL_BlitSurface(S().src, nullptr, S().dst, nullptr);
  Pixels(state);
}

// --- colour key ---
void BM_Keyed_Ours(benchmark::State& state) {
  for (auto _ : state) plat::Blit(G().dst, 0, 0, G().src, nullptr, plat::kBlitKeySrc);
  Pixels(state);
}
void BM_Keyed_SDL(benchmark::State& state) {
  S().Reset(S().src);
  SDL_SetColorKey(S().src, SDL_TRUE, plat::kColorKey565);
  for (auto _ : state) SDL_BlitSurface(S().src, nullptr, S().dst, nullptr);
  Pixels(state);
}

// --- constant opacity ---
void BM_Opacity_Ours(benchmark::State& state) {
  plat::BlitFx fx;
  fx.opacity = 128;
  for (auto _ : state) plat::Blit(G().dst, 0, 0, G().src, nullptr, plat::kBlitOpacity, &fx);
  Pixels(state);
}
void BM_Opacity_SDL(benchmark::State& state) {
  S().Reset(S().src);
  SDL_SetSurfaceBlendMode(S().src, SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceAlphaMod(S().src, 128);
  for (auto _ : state) SDL_BlitSurface(S().src, nullptr, S().dst, nullptr);
  Pixels(state);
}

// --- colour key with opacity (flags 5) ---
void BM_KeyedOpacity_Ours(benchmark::State& state) {
  plat::BlitFx fx;
  fx.opacity = 128;
  for (auto _ : state)
    plat::Blit(G().dst, 0, 0, G().src, nullptr, plat::kBlitKeySrc | plat::kBlitOpacity, &fx);
  Pixels(state);
}
void BM_KeyedOpacity_SDL(benchmark::State& state) {
  S().Reset(S().src);
  SDL_SetColorKey(S().src, SDL_TRUE, plat::kColorKey565);
  SDL_SetSurfaceBlendMode(S().src, SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceAlphaMod(S().src, 128);
  for (auto _ : state) SDL_BlitSurface(S().src, nullptr, S().dst, nullptr);
  Pixels(state);
}

// --- per-pixel alpha ---
void BM_AlphaMask_Ours(benchmark::State& state) {
  for (auto _ : state) plat::AlphaBlit(G().dst, 0, 0, G().src, nullptr, G().mask, nullptr);
  Pixels(state);
}
void BM_AlphaMaskOpacity_Ours(benchmark::State& state) {
  plat::BlitFx fx;
  fx.opacity = 128;
  for (auto _ : state)
    plat::AlphaBlit(G().dst, 0, 0, G().src, nullptr, G().mask, nullptr, plat::kBlitOpacity, &fx);
  Pixels(state);
}
void BM_AlphaPerPixel_SDL(benchmark::State& state) {
  for (auto _ : state) SDL_BlitSurface(S().argb, nullptr, S().dst, nullptr);
  Pixels(state);
}

// --- stretched 2x ---
void BM_Stretch2x_Ours(benchmark::State& state) {
  const plat::Rect r{0, 0, kW, kH};
  for (auto _ : state) plat::StretchBlit(G().dst, r, G().half, nullptr);
  Pixels(state);
}
void BM_Stretch2x_SDL(benchmark::State& state) {
  S().Reset(S().half);
  SDL_Rect r{0, 0, kW, kH};
  for (auto _ : state) SDL_BlitScaled(S().half, nullptr, S().dst, &r);
  Pixels(state);
}
void BM_StretchKeyedOpacity_Ours(benchmark::State& state) {
  const plat::Rect r{0, 0, kW, kH};
  plat::BlitFx fx;
  fx.opacity = 128;
  for (auto _ : state)
    plat::StretchBlit(G().dst, r, G().half, nullptr, plat::kBlitKeySrc | plat::kBlitOpacity, &fx);
  Pixels(state);
}
void BM_StretchKeyedOpacity_SDL(benchmark::State& state) {
  S().Reset(S().half);
  SDL_SetColorKey(S().half, SDL_TRUE, plat::kColorKey565);
  SDL_SetSurfaceBlendMode(S().half, SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceAlphaMod(S().half, 128);
  SDL_Rect r{0, 0, kW, kH};
  for (auto _ : state) SDL_BlitScaled(S().half, nullptr, S().dst, &r);
  Pixels(state);
}
void BM_StretchDown_Ours(benchmark::State& state) {
  const plat::Rect r{0, 0, kW / 2, kH / 2};
  for (auto _ : state) plat::StretchBlit(G().dst, r, G().src, nullptr, plat::kBlitKeySrc);
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH / 4);
}
void BM_StretchDown_SDL(benchmark::State& state) {
  S().Reset(S().src);
  SDL_SetColorKey(S().src, SDL_TRUE, plat::kColorKey565);
  SDL_Rect r{0, 0, kW / 2, kH / 2};
  for (auto _ : state) SDL_BlitScaled(S().src, nullptr, S().dst, &r);
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH / 4);
}

// --- rotated (no SDL surface equivalent) ---
void BM_Rotate_Ours(benchmark::State& state) {
  const plat::Rect r{0, 0, kW, kH};
  plat::BlitFx fx;
  fx.rotation = int32_t(state.range(0));
  for (auto _ : state)
    plat::StretchBlit(G().dst, r, G().src, nullptr, plat::kBlitKeySrc | plat::kBlitRotate, &fx);
  Pixels(state);
}

// --- fills ---
void BM_Fill_Ours(benchmark::State& state) {
  for (auto _ : state) plat::FillRect(G().dst, nullptr, 0x1234);
  Pixels(state);
}
void BM_Fill_SDL(benchmark::State& state) {
  for (auto _ : state) SDL_FillRect(S().dst, nullptr, 0x1234);
  Pixels(state);
}
void BM_FillOpacity_Ours(benchmark::State& state) {
  for (auto _ : state) plat::FillRect(G().dst, nullptr, 0, 128);
  Pixels(state);
}

BENCHMARK(BM_Copy_Ours);
BENCHMARK(BM_Copy_SDL);
BENCHMARK(BM_Keyed_Ours);
BENCHMARK(BM_Keyed_SDL);
BENCHMARK(BM_Opacity_Ours);
BENCHMARK(BM_Opacity_SDL);
BENCHMARK(BM_KeyedOpacity_Ours);
BENCHMARK(BM_KeyedOpacity_SDL);
BENCHMARK(BM_AlphaMask_Ours);
BENCHMARK(BM_AlphaMaskOpacity_Ours);
BENCHMARK(BM_AlphaPerPixel_SDL);
BENCHMARK(BM_Stretch2x_Ours);
BENCHMARK(BM_Stretch2x_SDL);
BENCHMARK(BM_StretchKeyedOpacity_Ours);
BENCHMARK(BM_StretchKeyedOpacity_SDL);
BENCHMARK(BM_StretchDown_Ours);
BENCHMARK(BM_StretchDown_SDL);
BENCHMARK(BM_Rotate_Ours)->Arg(0)->Arg(9000)->Arg(1234);
BENCHMARK(BM_Fill_Ours);
BENCHMARK(BM_Fill_SDL);
BENCHMARK(BM_FillOpacity_Ours);

}  // namespace

BENCHMARK_MAIN();
