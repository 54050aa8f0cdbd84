// The kit's blitters on a full 480 x 640 RGB565 back buffer, each beside
// SDL's fastest way to do the same work on RGB565 SDL surfaces, on
// sprite-shaped images as well as worst cases, with memcpy / memset of the
// whole screen as the floor.
//
// Names are work/image/who:
//   ours      the kit's blitter
//   sdl       SDL_BlitSurface (or SDL_BlitScaled) on a plain surface
//   sdl_rle   the same with SDL_SetSurfaceRLE, SDL's fast path for keyed and
//             alpha sprites (encoded at the first blit, before timing)
//   sdl_then  stretched blits: SDL_SoftStretch into a scratch surface, then
//             the keyed / blended blit of that (SDL_BlitScaled with a key or
//             blending falls back to its slow generic path)
// SDL has no separate alpha mask: an ARGB8888 source with the mask as its
// alpha, blended onto RGB565, stands beside our mask blit.
// SDL 2.26 corrupts an RLE surface whose alpha changes after its first blit,
// so every case has its own SDL surface, set up once before timing.
//
// Run the cases interleaved with repetitions and compare medians from one
// run (bench/README.md): bench/ratios.py prints the table.
#include <SDL.h>
#include <emmintrin.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "platform/kit/blit.h"
#include "platform/kit/surface.h"

namespace {

constexpr int kW = 480, kH = 640;
constexpr int kSprite = 64, kSprites = 70;

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 214013u + 2531011u;
    return (s >> 16) & 0x7FFF;
  }
  uint16_t Colour() {  // any pixel but the key
    uint16_t p = uint16_t(Next() ^ (Next() << 1));
    return p == plat::kColorKey565 ? 0 : p;
  }
};

// --- images ---------------------------------------------------------------

// Distance of (x, y) from the centre of a w x h box, 1 on the inscribed
// ellipse.
double EllipseDist(int x, int y, int w, int h) {
  const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
  return std::sqrt(dx * dx + dy * dy);
}

// Keyed colour images: where `clear(x, y)` holds the pixel is the key.
template <class Clear>
plat::Surface Keyed(int w, int h, uint32_t seed, Clear clear) {
  plat::Surface s(w, h);
  Rng r{seed};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.Row(y)[x] = clear(x, y, r) ? plat::kColorKey565 : r.Colour();
  return s;
}

// A disc-shaped sprite filling its box: about 40 % of a full screen keyed
// (the ellipse scaled to cover 60 %), or 21 % of a square sprite.
plat::Surface Disc(int w, int h, double scale) {
  return Keyed(w, h, 1, [&](int x, int y, Rng&) { return EllipseDist(x, y, w, h) > scale; });
}
// Alternating transparent and opaque runs of 1..64 pixels.
plat::Surface RandomRuns(int w, int h) {
  Rng lengths{99};
  int left = 0;
  bool clear = false;
  return Keyed(w, h, 2, [&](int, int, Rng&) {
    if (left-- == 0) {
      clear = !clear;
      left = int(lengths.Next() % 64);
    }
    return clear;
  });
}
// Every pixel keyed or not at random, a third keyed.
plat::Surface KeyNoise(int w, int h) {
  return Keyed(w, h, 3, [](int, int, Rng& r) { return r.Next() % 3 == 0; });
}
// The old benchmark image: diagonal bands of 7-pixel key runs, a third keyed.
plat::Surface Stripes(int w, int h) {
  return Keyed(w, h, 4, [](int x, int y, Rng&) { return ((x / 7 + y / 5) % 3) == 0; });
}
plat::Surface AllClear(int w, int h) {
  return Keyed(w, h, 5, [](int, int, Rng&) { return true; });
}

// Alpha masks, alpha(x, y) 0..255 as grey pixels.
template <class Alpha>
plat::Surface Mask(int w, int h, uint32_t seed, Alpha alpha) {
  plat::Surface s(w, h);
  Rng r{seed};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.Row(y)[x] = plat::GreyPixel(alpha(x, y, r));
  return s;
}
// A disc, opaque inside, fading to nothing over its outer 24 pixels.
plat::Surface SoftDisc() {
  return Mask(kW, kH, 6, [](int x, int y, Rng&) {
    const double edge = (1.0 - EllipseDist(x, y, kW, kH)) * (kW / 2.0) / 24.0;
    return uint32_t(std::lround(255.0 * std::clamp(edge, 0.0, 1.0)));
  });
}
// Runs of 1..64 pixels of alpha 0, 255 or one partial value.
plat::Surface AlphaRuns() {
  int left = 0;
  uint32_t value = 0;
  return Mask(kW, kH, 7, [&](int, int, Rng& r) {
    if (left-- == 0) {
      const uint32_t kind = r.Next() % 3;
      value = kind == 0 ? 0 : kind == 1 ? 255 : 1 + r.Next() % 254;
      left = int(r.Next() % 64);
    }
    return value;
  });
}
plat::Surface AlphaNoise() {
  return Mask(kW, kH, 8, [](int, int, Rng& r) { return uint32_t(r.Next() & 0xFF); });
}
// The old benchmark mask: a diagonal gradient.
plat::Surface Gradient() {
  return Mask(kW, kH, 9, [](int x, int y, Rng&) { return uint32_t((x + y) & 0xFF); });
}

// --- SDL surfaces -----------------------------------------------------------

using SdlPtr = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

SdlPtr Sdl565(const plat::Surface& from) {
  SdlPtr s(SDL_CreateRGBSurfaceWithFormat(0, from.Width(), from.Height(), 16,
                                          SDL_PIXELFORMAT_RGB565),
           SDL_FreeSurface);
  for (int y = 0; y < from.Height(); ++y)
    std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, from.Row(y),
                size_t(from.Width()) * 2);
  return s;
}

SdlPtr SdlArgb(const plat::Surface& colour, const plat::Surface& mask) {
  SdlPtr s(SDL_CreateRGBSurfaceWithFormat(0, colour.Width(), colour.Height(), 32,
                                          SDL_PIXELFORMAT_ARGB8888),
           SDL_FreeSurface);
  for (int y = 0; y < colour.Height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < colour.Width(); ++x)
      row[x] = (plat::MaskAlpha(mask.Row(y)[x]) << 24) | plat::From565(colour.Row(y)[x]);
  }
  SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
  return s;
}

// The screens every case draws into.
struct Screens {
  plat::Surface ours{kW, kH};
  SdlPtr sdl{SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565),
             SDL_FreeSurface};
  Screens() {
    ours.Fill(0x1234);
    SDL_FillRect(sdl.get(), nullptr, 0x1234);
  }
};
Screens& Screen() {
  static Screens s;
  return s;
}

// Where the sprites of a many-sprite case go: scattered over the screen,
// some overlapping, some cut by its edges.
std::vector<SDL_Point> SpritePlaces(int count) {
  std::vector<SDL_Point> p;
  Rng r{42};
  for (int i = 0; i < count; ++i)
    p.push_back(SDL_Point{int(r.Next() % (kW + kSprite)) - kSprite / 2,
                          int(r.Next() % (kH + kSprite)) - kSprite / 2});
  return p;
}

// --- cases ------------------------------------------------------------------

// Surfaces live for the whole run: benchmarks hold them by pointer.
template <class T>
T* Keep(T value) {
  static std::vector<std::unique_ptr<T>> kept;
  kept.push_back(std::make_unique<T>(std::move(value)));
  return kept.back().get();
}

// Cases whose two sides did not draw the same pixels: the case's name (the
// work/image part) and what differed. Their benchmarks end with an error.
std::map<std::string, std::string>& Mismatches() {
  static std::map<std::string, std::string> m;
  return m;
}

std::string CaseOf(const std::string& name) { return name.substr(0, name.rfind('/')); }

// Every body of a case (ours and SDL's ways) as registered, for the check.
std::map<std::string, std::vector<std::pair<std::string, std::function<void()>>>>& Bodies() {
  static std::map<std::string, std::vector<std::pair<std::string, std::function<void()>>>> b;
  return b;
}

// `before`, when given, runs before every repetition of the body with the
// timing paused (the cold cases flush the caches there).
void Register(const std::string& name, std::function<void()> body, int64_t pixels,
              std::function<void()> before = nullptr) {
  body();  // once before timing: SDL encodes RLE, ours makes its run lists
  body();
  Bodies()[CaseOf(name)].emplace_back(name, body);
  benchmark::RegisterBenchmark(name.c_str(), [name, body, pixels, before](benchmark::State& state) {
    const auto bad = Mismatches().find(CaseOf(name));
    if (bad != Mismatches().end()) {
      state.SkipWithError(bad->second.c_str());
      return;
    }
    for (auto _ : state) {
      if (before) {
        state.PauseTiming();
        before();
        state.ResumeTiming();
      }
      body();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
  });
}

// Writes back and drops the cache lines of a block of memory.
void Flush(const void* p, size_t bytes) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < bytes; i += 64) _mm_clflush(b + i);
  _mm_mfence();
}

struct KeyedImage {
  const char* name;
  plat::Surface* ours;
  bool many;  // a 64 x 64 sprite drawn 70 times
};

// Keyed blits, plain and at opacity 128, against SDL with and without RLE.
void KeyedCases(const KeyedImage& img, bool opacity) {
  const std::string work = opacity ? "keyed_opacity/" : "keyed/";
  const std::vector<SDL_Point> places =
      img.many ? SpritePlaces(kSprites) : std::vector<SDL_Point>{{0, 0}};
  const int64_t pixels = int64_t(img.ours->Width()) * img.ours->Height() * int64_t(places.size());
  plat::Surface* src = img.ours;
  const uint32_t flags = plat::kBlitKeySrc | (opacity ? plat::kBlitOpacity : 0);
  Register(work + img.name + "/ours", [src, places, flags] {
    plat::BlitFx fx;
    fx.opacity = 128;
    for (const SDL_Point& p : places) plat::Blit(Screen().ours, p.x, p.y, *src, nullptr, flags, &fx);
  }, pixels);
  for (int rle = 0; rle < 2; ++rle) {
    SDL_Surface* s = Keep(Sdl565(*src))->get();
    SDL_SetColorKey(s, SDL_TRUE, plat::kColorKey565);
    if (opacity) {
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
      SDL_SetSurfaceAlphaMod(s, 128);
    }
    SDL_SetSurfaceRLE(s, rle);
    Register(work + img.name + (rle ? "/sdl_rle" : "/sdl"), [s, places] {
      for (const SDL_Point& p : places) {
        SDL_Rect d{p.x, p.y, 0, 0};
        SDL_BlitSurface(s, nullptr, Screen().sdl.get(), &d);
      }
    }, pixels);
  }
}

// Blits through an alpha mask (our colour image + grey mask; SDL's ARGB).
void AlphaCases(const char* name, plat::Surface* colour, plat::Surface* mask, bool opacity) {
  const std::string work = opacity ? "alpha_opacity/" : "alpha/";
  const uint32_t flags = opacity ? plat::kBlitOpacity : 0;
  Register(work + name + "/ours", [colour, mask, flags] {
    plat::BlitFx fx;
    fx.opacity = 128;
    plat::AlphaBlit(Screen().ours, 0, 0, *colour, nullptr, *mask, nullptr, flags, &fx);
  }, int64_t(kW) * kH);
  // SDL keeps per-pixel alpha with a surface alpha out of RLE: plain only then.
  for (int rle = 0; rle < (opacity ? 1 : 2); ++rle) {
    SDL_Surface* s = Keep(SdlArgb(*colour, *mask))->get();
    if (opacity) SDL_SetSurfaceAlphaMod(s, 128);
    SDL_SetSurfaceRLE(s, rle);
    Register(work + name + (rle ? "/sdl_rle" : "/sdl"),
             [s] { SDL_BlitSurface(s, nullptr, Screen().sdl.get(), nullptr); }, int64_t(kW) * kH);
  }
  if (!opacity) return;
  // SDL's best way to draw a sprite at a fixed opacity: the opacity baked into
  // the ARGB alpha once (set-up, not timed), then RLE.
  SDL_Surface* baked = Keep(SdlArgb(*colour, *mask))->get();
  for (int y = 0; y < baked->h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(baked->pixels) + y * baked->pitch);
    for (int x = 0; x < baked->w; ++x) row[x] = (((row[x] >> 24) * 128 / 255) << 24) | (row[x] & 0xFFFFFF);
  }
  SDL_SetSurfaceRLE(baked, 1);
  Register(work + name + "/sdl_rle_baked",
           [baked] { SDL_BlitSurface(baked, nullptr, Screen().sdl.get(), nullptr); }, int64_t(kW) * kH);
}

// Stretched blits of `src` into `to`, with the flags (key and opacity 128).
void StretchCases(const std::string& name, plat::Surface* src, const plat::Rect& to,
                  uint32_t flags) {
  const int64_t pixels = int64_t(to.Width()) * to.Height();
  Register(name + "/ours", [src, to, flags] {
    plat::BlitFx fx;
    fx.opacity = 128;
    plat::StretchBlit(Screen().ours, to, *src, nullptr, flags, &fx);
  }, pixels);
  const auto setUp = [flags](SDL_Surface* s) {
    if (flags & plat::kBlitKeySrc) SDL_SetColorKey(s, SDL_TRUE, plat::kColorKey565);
    if (flags & plat::kBlitOpacity) {
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
      SDL_SetSurfaceAlphaMod(s, 128);
    }
  };
  SDL_Surface* s = Keep(Sdl565(*src))->get();
  setUp(s);
  Register(name + "/sdl", [s, to] {
    SDL_Rect d{to.left, to.top, to.Width(), to.Height()};
    SDL_BlitScaled(s, nullptr, Screen().sdl.get(), &d);
  }, pixels);
  if (flags == 0) return;  // a plain stretch is SDL's fast path already
  SDL_Surface* plain = Keep(Sdl565(*src))->get();
  SDL_Surface* scratch = Keep(Sdl565(plat::Surface(to.Width(), to.Height())))->get();
  setUp(scratch);
  Register(name + "/sdl_then", [plain, scratch, to] {
    SDL_SoftStretch(plain, nullptr, scratch, nullptr);
    SDL_Rect d{to.left, to.top, 0, 0};
    SDL_BlitSurface(scratch, nullptr, Screen().sdl.get(), &d);
  }, pixels);
}

void RegisterAll() {
  const int64_t screen = int64_t(kW) * kH;

  // The floor: moving or setting a whole screen's bytes.
  static std::vector<uint16_t> floorSrc(size_t(kW) * kH, 0x4321), floorDst(size_t(kW) * kH);
  Register("floor/memcpy", [] {
    std::memcpy(floorDst.data(), floorSrc.data(), floorDst.size() * 2);
    benchmark::ClobberMemory();
  }, screen);
  Register("floor/memset", [] {
    std::memset(floorDst.data(), 0x5A, floorDst.size() * 2);
    benchmark::ClobberMemory();
  }, screen);

  plat::Surface* noise = Keep(Keyed(kW, kH, 10, [](int, int, Rng&) { return false; }));
  Register("copy/noise/ours", [noise] { plat::Blit(Screen().ours, 0, 0, *noise); }, screen);
  {
    SDL_Surface* s = Keep(Sdl565(*noise))->get();
    Register("copy/noise/sdl", [s] { SDL_BlitSurface(s, nullptr, Screen().sdl.get(), nullptr); },
             screen);
  }
  Register("opacity/noise/ours", [noise] {
    plat::BlitFx fx;
    fx.opacity = 128;
    plat::Blit(Screen().ours, 0, 0, *noise, nullptr, plat::kBlitOpacity, &fx);
  }, screen);
  {
    SDL_Surface* s = Keep(Sdl565(*noise))->get();
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(s, 128);
    Register("opacity/noise/sdl",
             [s] { SDL_BlitSurface(s, nullptr, Screen().sdl.get(), nullptr); }, screen);
  }

  const KeyedImage keyed[] = {
      {"disc", Keep(Disc(kW, kH, 0.874)), false},
      {"sprites70", Keep(Disc(kSprite, kSprite, 1.0)), true},
      {"opaque70", Keep(Keyed(kSprite, kSprite, 12, [](int, int, Rng&) { return false; })), true},
      {"runs", Keep(RandomRuns(kW, kH)), false},
      {"noise", Keep(KeyNoise(kW, kH)), false},
      {"stripes", Keep(Stripes(kW, kH)), false},
      {"clear", Keep(AllClear(kW, kH)), false},
  };
  for (const KeyedImage& img : keyed) KeyedCases(img, false);
  for (const KeyedImage& img : keyed) KeyedCases(img, true);

  struct {
    const char* name;
    plat::Surface* mask;
  } masks[] = {{"softdisc", Keep(SoftDisc())},
               {"runs", Keep(AlphaRuns())},
               {"noise", Keep(AlphaNoise())},
               {"gradient", Keep(Gradient())}};
  for (const auto& m : masks) AlphaCases(m.name, noise, m.mask, false);
  for (const auto& m : masks) AlphaCases(m.name, noise, m.mask, true);

  plat::Surface* halfDisc = Keep(Disc(kW / 2, kH / 2, 0.874));
  plat::Surface* halfNoise = Keep(Keyed(kW / 2, kH / 2, 11, [](int, int, Rng&) { return false; }));
  const plat::Rect full{0, 0, kW, kH}, half{0, 0, kW / 2, kH / 2};
  StretchCases("stretch2x/noise", halfNoise, full, 0);
  StretchCases("stretch2x_keyed_opacity/disc", halfDisc, full,
               plat::kBlitKeySrc | plat::kBlitOpacity);
  StretchCases("stretch2x_keyed_opacity/stripes", Keep(Stripes(kW / 2, kH / 2)), full,
               plat::kBlitKeySrc | plat::kBlitOpacity);
  StretchCases("stretch_down_keyed/disc", keyed[0].ours, half, plat::kBlitKeySrc);
  StretchCases("stretch_down_keyed/stripes", keyed[4].ours, half, plat::kBlitKeySrc);

  // Turned (SDL's surfaces have no equivalent).
  for (int32_t angle : {0, 9000, 1234}) {
    plat::Surface* src = keyed[0].ours;
    Register("rotate_keyed/disc_" + std::to_string(angle) + "/ours", [src, full, angle] {
      plat::BlitFx fx;
      fx.rotation = angle;
      plat::StretchBlit(Screen().ours, full, *src, nullptr, plat::kBlitKeySrc | plat::kBlitRotate,
                        &fx);
    }, screen);
  }

  Register("fill/screen/ours", [] { plat::FillRect(Screen().ours, nullptr, 0x1234); }, screen);
  Register("fill/screen/sdl", [] { SDL_FillRect(Screen().sdl.get(), nullptr, 0x1234); }, screen);

  // The same copy and fill with source and screen out of every cache, as a
  // frame finds a back buffer it last touched a frame ago.
  {
    const auto flushOurs = [noise] {
      Flush(noise->Pixels(), size_t(kW) * kH * 2);
      Flush(Screen().ours.Pixels(), size_t(kW) * kH * 2);
    };
    SDL_Surface* s = Keep(Sdl565(*noise))->get();
    const auto flushSdl = [s] {
      Flush(s->pixels, size_t(s->pitch) * kH);
      Flush(Screen().sdl->pixels, size_t(Screen().sdl->pitch) * kH);
    };
    Register("copy_cold/noise/ours", [noise] { plat::Blit(Screen().ours, 0, 0, *noise); }, screen, flushOurs);
    Register("copy_cold/noise/sdl", [s] { SDL_BlitSurface(s, nullptr, Screen().sdl.get(), nullptr); }, screen,
             flushSdl);
    Register("fill_cold/screen/ours", [] { plat::FillRect(Screen().ours, nullptr, 0x1234); }, screen, flushOurs);
    Register("fill_cold/screen/sdl", [] { SDL_FillRect(Screen().sdl.get(), nullptr, 0x1234); }, screen,
             flushSdl);
  }
  Register("fill_opacity/screen/ours", [] { plat::FillRect(Screen().ours, nullptr, 0, 128); },
           screen);
}

// How far apart two RGB565 pixels are: the largest difference of a channel,
// in that channel's own steps (5 bits red and blue, 6 bits green).
int ChannelDistance(uint16_t a, uint16_t b) {
  const int dr = std::abs((a >> 11) - (b >> 11)), dg = std::abs(((a >> 5) & 63) - ((b >> 5) & 63)),
            db = std::abs((a & 31) - (b & 31));
  return std::max({dr, dg, db});
}

// Blends round differently on the two sides (SDL works in 8-bit channels
// and, for a mask, from an ARGB source): a blended case may differ by this
// many steps of a channel. Everything else must match exactly.
int Tolerance(const std::string& work) {
  for (const char* blended : {"opacity", "alpha"})
    if (work.find(blended) != std::string::npos) return 2;
  return 0;
}

// Draws every case once on each side from the same screen and holds SDL's
// ways against ours; a case that differs is marked (its benchmarks then end
// with an error saying where).
void CheckSamePixels() {
  for (const auto& [work, bodies] : Bodies()) {
    std::vector<uint16_t> ours;
    for (const auto& [name, body] : bodies) {
      if (name.substr(name.rfind('/') + 1) != "ours") continue;
      Screen().ours.Fill(0x1234);
      body();
      for (int y = 0; y < kH; ++y) ours.insert(ours.end(), Screen().ours.Row(y), Screen().ours.Row(y) + kW);
    }
    if (ours.empty()) continue;
    for (const auto& [name, body] : bodies) {
      if (name.substr(name.rfind('/') + 1) == "ours") continue;
      SDL_Surface* sdl = Screen().sdl.get();
      SDL_FillRect(sdl, nullptr, 0x1234);
      body();
      int worst = 0, count = 0, wx = 0, wy = 0;
      for (int y = 0; y < kH; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(sdl->pixels) + y * sdl->pitch);
        for (int x = 0; x < kW; ++x) {
          const int d = ChannelDistance(row[x], ours[size_t(y) * kW + x]);
          if (d > Tolerance(work)) ++count;
          if (d > worst) worst = d, wx = x, wy = y;
        }
      }
      if (std::getenv("BLIT_CHECK_LOG"))
        std::fprintf(stderr, "%s: worst %d at %d,%d, %d over\n", name.c_str(), worst, wx, wy, count);
      if (count > 0 && !Mismatches().count(work))
        Mismatches()[work] = name + " drew " + std::to_string(count) + " pixels unlike ours, first at (" +
                             std::to_string(wx) + ", " + std::to_string(wy) + ")";
    }
  }
  Screen().ours.Fill(0x1234);
  SDL_FillRect(Screen().sdl.get(), nullptr, 0x1234);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  CheckSamePixels();
  const int status = bench::RunBenchmarks();
  benchmark::Shutdown();
  return status;
}
