// zeph_art: draws the plain interface art of the default data.
//
//   zeph_art <kind> [--state S] [--size WxH] [--frames N] -o out.ebm
//            [--alpha out_a.ebm] [--png preview.png]
//            [--text T | --keys FILE] [--font F.ttf [--text-size PX] [--text-color RRGGBB]]
//
// Writes the image as eBM "565" (magenta where fully transparent), its alpha
// as eBM "8GA" with --alpha, and a PNG for a person to look at with --png.
// --frames N makes an animation strip of N frames that fade in. --text writes
// a caption (UTF-8, '|' breaks a line) centred on every frame, fading in
// with it. --keys draws key caps with a label per frame from a file (see
// DrawKeys).
#include <algorithm>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/image_io.h"
#include "platform/system/text.h"
#include "tools/art.h"
#include "tools/ebm_writer.h"
#include "tools/font_sheet.h"
#include "tools/tool_main.h"

using namespace ztools;

namespace {

// A caption line's glyphs side by side (the font sheet of its characters in
// order, without the separator row), centred across [bx, bx + bw) with its
// top at y.
bool StampLine(Canvas& c, int bx, int bw, int y, float fade, const FontSheetRequest& font, std::string* error) {
  FontSheet sheet;
  if (!RenderFontSheet(font, sheet, error)) return false;
  const int x0 = bx + (bw - sheet.width) / 2;
  const Rgbaf color = Color(font.color);
  for (int sy = 1; sy < sheet.height; ++sy)
    for (int sx = 0; sx < sheet.width; ++sx) {
      const int dx = x0 + sx;
      if (dx < bx || dx >= bx + bw) continue;
      const uint8_t a = sheet.alpha[static_cast<size_t>(sy) * sheet.width + sx];
      if (a != 0) c.Blend(dx, y + sy - 1, color, fade * a / 255.0f);
    }
  return true;
}

float FrameFade(int f, int frames) { return frames > 1 ? static_cast<float>(f + 1) / frames : 1.0f; }

// The caption's lines ('|' breaks a line), centred on every frame.
bool StampText(Canvas& c, int frames, const std::string& text, FontSheetRequest font, std::string* error) {
  std::vector<std::string> lines;
  for (size_t at = 0;;) {
    const size_t bar = text.find('|', at);
    lines.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  const int fw = c.Width() / frames;
  const int lineHeight = font.pixelSize * 3 / 2;
  for (int f = 0; f < frames; ++f) {
    int y = (c.Height() - lineHeight * static_cast<int>(lines.size())) / 2;
    for (const std::string& line : lines) {
      font.chars = plat::Utf8ToUtf16(line.empty() ? " " : line);
      if (!StampLine(c, f * fw, fw, y, FrameFade(f, frames), font, error)) return false;
      y += lineHeight;
    }
  }
  return true;
}

// Key caps from a file: a line "row <x> <y> <height>" starts a row, every
// other line is a key "<width> <label per frame>..." ('_' for a blank label,
// "\x" for no label on a frame). Keys follow each other from the row's x.
bool DrawKeys(Canvas& c, int frames, const std::string& path, FontSheetRequest font, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot read";
    return false;
  }
  const int fw = c.Width() / frames;
  int x = 0, y = 0, h = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string first;
    if (!(ls >> first) || first[0] == '#') continue;
    if (first == "row") {
      ls >> x >> y >> h;
      continue;
    }
    const int w = std::stoi(first);
    std::vector<std::string> labels;
    for (std::string l; ls >> l;) labels.push_back(l == "_" ? " " : l);
    for (int f = 0; f < frames; ++f) {
      const float kx = static_cast<float>(f * fw + x);
      c.FillRoundRect(kx + 1, static_cast<float>(y + 1), kx + w - 1, static_cast<float>(y + h - 1), 4,
                      VGradient(Color(0xF4F1E8), Color(0xCFC8B4), static_cast<float>(y), static_cast<float>(y + h)));
      c.StrokeRoundRect(kx + 1, static_cast<float>(y + 1), kx + w - 1, static_cast<float>(y + h - 1), 4, 1.0f,
                        Flat(Color(0x6E6450)));
      const std::string& label = labels.empty() ? std::string(" ") : labels[std::min<size_t>(f, labels.size() - 1)];
      font.chars = plat::Utf8ToUtf16(label);
      if (!StampLine(c, f * fw + x, w, y + (h - font.pixelSize * 5 / 4) / 2, 1.0f, font, error)) return false;
    }
    x += w;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tool = "zeph_art";
  Args a(argc, argv);
  ArtRequest req;
  std::string out, alphaOut, pngOut, v, text, keys;
  FontSheetRequest font;
  font.pixelSize = 18;
  while (!a.Empty()) {
    std::string opt = a.Next();
    if (opt == "-o") {
      if (!a.Value(opt, out)) return 2;
    } else if (opt == "--alpha") {
      if (!a.Value(opt, alphaOut)) return 2;
    } else if (opt == "--png") {
      if (!a.Value(opt, pngOut)) return 2;
    } else if (opt == "--text") {
      if (!a.Value(opt, text)) return 2;
    } else if (opt == "--keys") {
      if (!a.Value(opt, keys)) return 2;
    } else if (opt == "--font") {
      if (!a.Value(opt, font.fontFile)) return 2;
    } else if (opt == "--text-size") {
      if (!a.Value(opt, v) || !ParseInt(v, font.pixelSize)) return Fail(tool, "bad --text-size");
    } else if (opt == "--text-color") {
      if (!a.Value(opt, v)) return 2;
      font.color = static_cast<uint32_t>(std::stoul(v, nullptr, 16));
    } else if (opt == "--state") {
      if (!a.Value(opt, req.state)) return 2;
    } else if (opt == "--frames") {
      if (!a.Value(opt, v) || !ParseInt(v, req.frames)) return Fail(tool, "bad --frames");
    } else if (opt == "--size") {
      if (!a.Value(opt, v)) return 2;
      size_t x = v.find('x');
      if (x == std::string::npos || !ParseInt(v.substr(0, x), req.width) || !ParseInt(v.substr(x + 1), req.height))
        return Fail(tool, "--size takes WxH");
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
  if ((!text.empty() || !keys.empty()) && font.fontFile.empty()) return Fail(tool, "--text and --keys need --font");
  if (!keys.empty() && !DrawKeys(*c, req.frames, keys, font, &error)) return Fail(tool, error);
  if (!text.empty()) {
    if (!StampText(*c, req.frames, text, font, &error)) return Fail(tool, error);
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
