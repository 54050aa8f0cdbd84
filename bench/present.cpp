// Presenting one 480 x 640 RGB565 frame in a window, as the game's SDL
// display does it at every flip, beside SDL's own ways of showing the same
// pixels and the floor of the work.
//
//   BM_Present/ours   the display's path (platform/sdl/sdl_presenter.h):
//                     the frame converted into a texture of the window's
//                     own format as it is uploaded, then the renderer's
//                     clear, the stretched copy to the window (the logical
//                     size keeps the picture's shape) and the present
//   BM_Present/sdl565 the same renderer with an RGB565 texture: SDL
//                     converts every window pixel in its stretched copy
//   BM_Present/sdlconv the window-format texture filled by SDL's own
//                     converter (SDL_ConvertPixels) instead of ours
//   BM_PresentFloor   a memcpy of the window's pixels in this process: the
//                     least a present writes; not the X server's copy
//
// The times are wall time, and a present's includes the X server's work:
// SDL puts the window's pixels to the server (shared memory) and waits for
// the server to have taken them (a round trip) before the present returns.
// The CPU time is this process's alone. The floor has none of the server's
// work, nor the conversion and the stretch.
//
// Each case runs with the window at the game's own size (480 x 640) and
// covering a 1920 x 1080 screen, as the screen saver's does. The display
// is an Xvfb of this program's own (the window surface is shared memory
// with the X server, as on a desktop). Before anything is timed, each path
// presents the same frame (every pixel a different colour) and the
// window's pixels are read back: SDL's paths must match ours within 3 steps
// of a channel (SDL widens 5 and 6 bits to 8 by its own rounding, ours
// repeats the top bits: full green is 0xFF here, 0xFE there), or the case
// ends with an error.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "platform/sdl/sdl_presenter.h"
#include "support/x_session.h"

namespace {

constexpr int kFrameW = 480, kFrameH = 640;
constexpr int kScreenW = 1920, kScreenH = 1080;

enum class Path { kOurs, kSdl565, kSdlConvert };

const char* Name(Path p) {
  switch (p) {
    case Path::kOurs: return "ours";
    case Path::kSdl565: return "sdl565";
    case Path::kSdlConvert: return "sdlconv";
  }
  return "";
}

// The desktop of the whole program: an Xvfb started at the first use.
testutil::XSession* Desktop() {
  static testutil::XSession* session = [] {
    auto* s = new testutil::XSession(testutil::XSession::Options{kScreenW, kScreenH});
    if (s->ok()) ::setenv("DISPLAY", s->display().c_str(), 1);
    std::atexit([] { Desktop()->Stop(); });
    return s;
  }();
  return session;
}

// A frame whose pixels are all different colours, spread over the range.
std::vector<uint16_t> TestFrame() {
  std::vector<uint16_t> frame(static_cast<size_t>(kFrameW) * kFrameH);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 40503u >> 3);
  return frame;
}

// One window with the renderer and texture the path presents through.
struct Window {
  SDL_Window* window = nullptr;
  plat::SdlPresenter presenter;
  SDL_Texture* texture = nullptr;
  Uint32 textureFormat = SDL_PIXELFORMAT_RGB565;
  std::vector<uint8_t> converted;  // SDL's converter's output
  std::string error;

  Window(Path path, int w, int h) {
    if (!Desktop()->ok()) {
      error = "no X display: " + Desktop()->why();
      return;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("SDL video: ") + SDL_GetError();
      return;
    }
    window = SDL_CreateWindow("present", 0, 0, w, h, SDL_WINDOW_BORDERLESS);
    if (!window) {
      error = std::string("window: ") + SDL_GetError();
      return;
    }
    presenter = plat::CreateSdlPresenter(window);
    if (!presenter.renderer) {
      error = std::string("renderer: ") + SDL_GetError();
      return;
    }
    SDL_RenderSetLogicalSize(presenter.renderer, kFrameW, kFrameH);
    textureFormat = path == Path::kSdl565 ? Uint32{SDL_PIXELFORMAT_RGB565} : presenter.textureFormat;
    if (path == Path::kSdlConvert && textureFormat == SDL_PIXELFORMAT_RGB565) {
      error = "the window's format is RGB565: nothing to convert";
      return;
    }
    texture = SDL_CreateTexture(presenter.renderer, textureFormat, SDL_TEXTUREACCESS_STREAMING, kFrameW, kFrameH);
    if (!texture) error = std::string("texture: ") + SDL_GetError();
    converted.resize(static_cast<size_t>(kFrameW) * kFrameH * 4);
  }
  ~Window() {
    if (texture) SDL_DestroyTexture(texture);
    if (presenter.renderer) SDL_DestroyRenderer(presenter.renderer);
    if (window) SDL_DestroyWindow(window);
  }

  bool Present(Path path, const std::vector<uint16_t>& frame) {
    bool ok = true;
    switch (path) {
      case Path::kOurs:
        ok = plat::UploadRgb565(texture, textureFormat, frame.data(), kFrameW, kFrameH, kFrameW * 2);
        break;
      case Path::kSdl565:
        ok = SDL_UpdateTexture(texture, nullptr, frame.data(), kFrameW * 2) == 0;
        break;
      case Path::kSdlConvert:
        ok = SDL_ConvertPixels(kFrameW, kFrameH, SDL_PIXELFORMAT_RGB565, frame.data(), kFrameW * 2, textureFormat,
                               converted.data(), kFrameW * 4) == 0 &&
             SDL_UpdateTexture(texture, nullptr, converted.data(), kFrameW * 4) == 0;
        break;
    }
    SDL_SetRenderDrawColor(presenter.renderer, 0, 0, 0, 255);
    SDL_RenderClear(presenter.renderer);
    const SDL_Rect dst{0, 0, kFrameW, kFrameH};
    ok = ok && SDL_RenderCopy(presenter.renderer, texture, nullptr, &dst) == 0;
    SDL_RenderPresent(presenter.renderer);
    return ok;
  }

  // The window's pixels as 0xAARRGGBB.
  bool ReadBack(std::vector<uint32_t>& out) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(presenter.renderer, &w, &h);
    out.assign(static_cast<size_t>(w) * h, 0);
    SDL_RenderSetLogicalSize(presenter.renderer, 0, 0);
    const bool ok = SDL_RenderReadPixels(presenter.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), w * 4) == 0;
    SDL_RenderSetLogicalSize(presenter.renderer, kFrameW, kFrameH);
    return ok;
  }
};

// What ours shows, once per window size, for SDL's paths to be held against.
std::vector<uint32_t> OursShown(int w, int h, const std::vector<uint16_t>& frame, std::string& error) {
  Window ours(Path::kOurs, w, h);
  std::vector<uint32_t> pixels;
  if (!ours.error.empty()) error = ours.error;
  else if (!ours.Present(Path::kOurs, frame) || !ours.ReadBack(pixels))
    error = std::string("our present: ") + SDL_GetError();
  return pixels;
}

// "" when the two windows show the same picture within 3 steps of a channel.
std::string Compare(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs) {
  if (ours.size() != theirs.size()) return "the windows differ in size";
  for (size_t i = 0; i < ours.size(); ++i)
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>(ours[i] >> shift & 0xFF), b = static_cast<int>(theirs[i] >> shift & 0xFF);
      if (std::abs(a - b) > 3)
        return "pixel " + std::to_string(i) + ": ours " + std::to_string(ours[i]) + ", SDL's " + std::to_string(theirs[i]);
    }
  return "";
}

void BM_Present(benchmark::State& state) {
  const Path path = static_cast<Path>(state.range(0));
  const bool cover = state.range(1) != 0;
  const int w = cover ? kScreenW : kFrameW, h = cover ? kScreenH : kFrameH;
  const std::vector<uint16_t> frame = TestFrame();
  std::string error;
  const std::vector<uint32_t> reference = path == Path::kOurs ? std::vector<uint32_t>{} : OursShown(w, h, frame, error);
  Window window(path, w, h);
  if (error.empty()) error = window.error;
  if (error.empty() && !window.Present(path, frame)) error = std::string("present: ") + SDL_GetError();
  std::vector<uint32_t> shown;
  if (error.empty() && path != Path::kOurs) {
    if (!window.ReadBack(shown))
      error = std::string("read back: ") + SDL_GetError();
    else if (const std::string differs = Compare(reference, shown); !differs.empty())
      error = std::string(Name(path)) + " shows another picture: " + differs;
  }
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state)
    if (!window.Present(path, frame)) {
      state.SkipWithError(SDL_GetError());
      break;
    }
  state.SetLabel(std::string(Name(path)) + (cover ? " 1920x1080" : " 480x640"));
}

void BM_PresentFloor(benchmark::State& state) {
  const bool cover = state.range(0) != 0;
  const size_t bytes = static_cast<size_t>(cover ? kScreenW * kScreenH : kFrameW * kFrameH) * 4;
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(cover ? "memcpy 1920x1080" : "memcpy 480x640");
}

BENCHMARK(BM_Present)
    ->ArgNames({"path", "cover"})
    ->ArgsProduct({{static_cast<int>(Path::kOurs), static_cast<int>(Path::kSdl565), static_cast<int>(Path::kSdlConvert)},
                   {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentFloor)->ArgName("cover")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const int status = bench::RunBenchmarks();
  benchmark::Shutdown();
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
  return status;
}
