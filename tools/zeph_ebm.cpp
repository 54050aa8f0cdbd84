// zeph_ebm: converts a PNG or BMP image into the games' eBM format.
//
//   zeph_ebm in.png -o out.ebm [--alpha out_a.ebm] [--grey] [--frames N]
//            [--frame-width W]
//
// The colour image is written as "565" (pixels whose alpha is 0 become the
// magenta colour key); --alpha also writes the image's alpha as an "8GA"
// grey image; --grey writes the image itself as "8GA" (its green channel).
// --frames marks the image as an animation strip of N frames side by side.
#include <string>

#include "platform/kit/blit.h"
#include "platform/kit/image_io.h"
#include "tools/ebm_writer.h"
#include "tools/tool_main.h"

using namespace ztools;

int main(int argc, char** argv) {
  const std::string tool = "zeph_ebm";
  Args a(argc, argv);
  std::string in, out, alphaOut, v;
  bool grey = false;
  int frames = 1, frameWidth = 0;
  while (!a.Empty()) {
    std::string opt = a.Next();
    if (opt == "-o") {
      if (!a.Value(opt, out)) return 2;
    } else if (opt == "--alpha") {
      if (!a.Value(opt, alphaOut)) return 2;
    } else if (opt == "--grey") {
      grey = true;
    } else if (opt == "--frames") {
      if (!a.Value(opt, v) || !ParseInt(v, frames) || frames < 1) return Fail(tool, "bad --frames");
    } else if (opt == "--frame-width") {
      if (!a.Value(opt, v) || !ParseInt(v, frameWidth) || frameWidth < 1) return Fail(tool, "bad --frame-width");
    } else if (!opt.empty() && opt[0] == '-') {
      return Fail(tool, "unknown option " + opt);
    } else {
      in = opt;
    }
  }
  if (in.empty() || out.empty()) return Fail(tool, "usage: zeph_ebm in.png -o out.ebm [--alpha out_a.ebm] [--grey] [--frames N] [--frame-width W]");
  plat::Surface image, alpha;
  if (plat::LoadImageFromFile(in, image, &alpha) != Z_OK) return Fail(tool, in + ": not a readable PNG or BMP image");
  int w = image.Width(), h = image.Height();
  if (frameWidth == 0) frameWidth = w / frames;
  if (frameWidth < 1 || static_cast<long long>(frameWidth) * frames > w)
    return Fail(tool, in + ": the frames do not fit the image width");
  std::vector<uint16_t> px(static_cast<size_t>(w) * h);
  std::vector<uint8_t> a8(px.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t i = static_cast<size_t>(y) * w + x;
      px[i] = image.Row(y)[x];
      a8[i] = static_cast<uint8_t>(plat::MaskAlpha(alpha.Row(y)[x]));
    }
  std::string error;
  Bytes img;
  if (grey) {
    std::vector<uint8_t> g(px.size());
    for (size_t i = 0; i < px.size(); ++i) g[i] = static_cast<uint8_t>(plat::MaskAlpha(px[i]));
    img = EncodeEbmGrey(g.data(), w, h, frames, frameWidth);
  } else {
    img = EncodeEbm565(px.data(), w, h, frames, frameWidth);
  }
  if (!WriteFileBytes(out, img, &error)) return Fail(tool, error);
  if (!alphaOut.empty() && !WriteFileBytes(alphaOut, EncodeEbmGrey(a8.data(), w, h, frames, frameWidth), &error))
    return Fail(tool, error);
  return 0;
}
