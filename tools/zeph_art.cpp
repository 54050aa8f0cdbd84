// zeph_art: draws the plain interface art of the default data.
//
//   zeph_art <kind> [--state S] [--size WxH] [--frames N] -o out.ebm
//            [--alpha out_a.ebm] [--png preview.png]
//
// Writes the image as eBM "565" (magenta where fully transparent), its alpha
// as eBM "8GA" with --alpha, and a PNG for a person to look at with --png.
// --frames N makes an animation strip of N frames that fade in.
//
// --text T --font F.ttf [--text-size N] [--text-color RRGGBB] writes a
// caption (printable ASCII) centred on every frame, with a soft shadow,
// fading in with the frames of a strip: the menus' buttons and boards.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/kit/image_io.h"
#include "tools/art.h"
#include "tools/ebm_writer.h"
#include "tools/font_sheet.h"
#include "tools/tool_main.h"

using namespace ztools;

namespace {

struct Caption {
  std::string text, font;
  int size = 18;
  uint32_t color = 0x3A2008;
};

// Draws the caption centred on each of the strip's frames.
bool DrawCaption(Canvas& strip, int frames, const Caption& cap, std::string* error) {
  FontSheetRequest req;
  req.fontFile = cap.font;
  req.pixelSize = cap.size;
  req.chars.assign(cap.text.begin(), cap.text.end());
  FontSheet sheet;
  if (!RenderFontSheet(req, sheet, error)) return false;
  // Row 0: a separator, then one run of glyph columns per character, each
  // closed by a separator.
  std::vector<int> columns;
  for (int x = 1; x < sheet.width; ++x)
    if (sheet.image[static_cast<size_t>(x)] != 0xF81F) columns.push_back(x);
  const int tw = static_cast<int>(columns.size()), th = sheet.height - 1;
  const int fw = strip.Width() / frames, fh = strip.Height();
  const int ox = (fw - tw) / 2, oy = (fh - th) / 2 - 1;
  auto coverage = [&](int fx, int fy) {
    const int gx = fx - ox, gy = fy - oy;
    if (gx < 0 || gx >= tw || gy < 0 || gy >= th) return 0.0f;
    return sheet.alpha[static_cast<size_t>(gy + 1) * sheet.width + columns[static_cast<size_t>(gx)]] / 255.0f;
  };
  auto pass = [&](int dx, int dy, uint32_t color, float strength) {
    strip.FillAll([&](float x, float y) {
      const int px = static_cast<int>(x), py = static_cast<int>(y);
      const int f = px / fw;
      const float fade = frames > 1 ? static_cast<float>(f + 1) / frames : 1.0f;
      return Color(color, strength * fade * coverage(px - f * fw - dx, py - dy));
    });
  };
  pass(1, 1, 0xFFF4D0, 0.6f);
  pass(0, 0, cap.color, 1.0f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tool = "zeph_art";
  Args a(argc, argv);
  ArtRequest req;
  std::string out, alphaOut, pngOut, v;
  Caption caption;
  while (!a.Empty()) {
    std::string opt = a.Next();
    if (opt == "-o") {
      if (!a.Value(opt, out)) return 2;
    } else if (opt == "--alpha") {
      if (!a.Value(opt, alphaOut)) return 2;
    } else if (opt == "--png") {
      if (!a.Value(opt, pngOut)) return 2;
    } else if (opt == "--state") {
      if (!a.Value(opt, req.state)) return 2;
    } else if (opt == "--frames") {
      if (!a.Value(opt, v) || !ParseInt(v, req.frames)) return Fail(tool, "bad --frames");
    } else if (opt == "--size") {
      if (!a.Value(opt, v)) return 2;
      size_t x = v.find('x');
      if (x == std::string::npos || !ParseInt(v.substr(0, x), req.width) || !ParseInt(v.substr(x + 1), req.height))
        return Fail(tool, "--size takes WxH");
    } else if (opt == "--text") {
      if (!a.Value(opt, caption.text)) return 2;
    } else if (opt == "--font") {
      if (!a.Value(opt, caption.font)) return 2;
    } else if (opt == "--text-size") {
      if (!a.Value(opt, v) || !ParseInt(v, caption.size)) return Fail(tool, "bad --text-size");
    } else if (opt == "--text-color") {
      if (!a.Value(opt, v)) return 2;
      caption.color = static_cast<uint32_t>(std::stoul(v, nullptr, 16));
    } else if (opt == "--help") {
      for (const std::string& k : ArtKinds()) std::printf("%s\n", k.c_str());
      return 0;
    } else if (!opt.empty() && opt[0] == '-') {
      return Fail(tool, "unknown option " + opt);
    } else {
      req.kind = opt;
    }
  }
  if (req.kind.empty() || (out.empty() && pngOut.empty()))
    return Fail(tool, "usage: zeph_art <kind> [--state S] [--size WxH] [--frames N] -o out.ebm [--alpha a.ebm] [--png p.png] (--help lists the kinds)");
  std::unique_ptr<Canvas> c;
  std::string error;
  if (!DrawArt(req, c, &error)) return Fail(tool, error);
  if (!caption.text.empty()) {
    if (caption.font.empty()) return Fail(tool, "--text needs --font");
    if (!DrawCaption(*c, req.frames, caption, &error)) return Fail(tool, error);
  }
  std::vector<uint16_t> px = c->To565();
  std::vector<uint8_t> alpha = c->Alpha();
  int w = c->Width(), h = c->Height();
  if (!out.empty() && !WriteFileBytes(out, EncodeEbm565(px.data(), w, h, req.frames), &error))
    return Fail(tool, error);
  if (!alphaOut.empty() && !WriteFileBytes(alphaOut, EncodeEbmGrey(alpha.data(), w, h, req.frames), &error))
    return Fail(tool, error);
  if (!pngOut.empty()) {
    plat::Surface s(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s.Row(y)[x] = px[static_cast<size_t>(y) * w + x];
    if (plat::SavePng(s, pngOut) != Z_OK) return Fail(tool, pngOut + ": cannot write the PNG");
  }
  return 0;
}
