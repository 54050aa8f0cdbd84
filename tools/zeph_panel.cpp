// zeph_panel: draws an interface picture with text from a small drawing
// script: dialog backgrounds with their titles and captions, buttons with
// their labels, full-screen pictures.
//
//   zeph_panel script.txt --font Regular.ttf --bold Bold.ttf -o out.ebm
//              [--alpha out_a.ebm] [--png preview.png] [-D NAME=VALUE]...
//
// -D defines a variable: "$NAME" in the script stands for VALUE (one script
// draws every button, each with its own size, label and colours).
//
// The script, one command a line ("#" starts a comment; colours RRGGBB,
// optionally followed by /alpha 0..1; texts in double quotes, UTF-8):
//   size W H                                  the picture (required first)
//   frames N                                  the picture is a strip of N frames
//   fill COLOUR [COLOUR]                      whole picture, flat or top-to-bottom gradient
//   round X Y W H R COLOUR [COLOUR]           a rounded rectangle, flat or gradient
//   stroke X Y W H R WIDTH COLOUR             its outline
//   shadow X Y W H R BLUR OPACITY             a soft shadow of a rounded rectangle
//   circle X Y R COLOUR
//   line X0 Y0 X1 Y1 WIDTH COLOUR
//   text X Y SIZE COLOUR left|center|right regular|bold "TEXT"
//                                              Y is the baseline; X the left edge,
//                                              the centre or the right edge
// Everything outside the shapes is transparent (the colour key, alpha 0).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/text.h"
#include "tools/art.h"
#include "tools/canvas.h"
#include "tools/tool_main.h"

using namespace ztools;

namespace {

const char* const kTool = "zeph_panel";

struct Fonts {
  FT_Library lib = nullptr;
  FT_Face regular = nullptr;
  FT_Face bold = nullptr;
  ~Fonts() {
    if (regular) FT_Done_Face(regular);
    if (bold) FT_Done_Face(bold);
    if (lib) FT_Done_FreeType(lib);
  }
};

bool ParseColour(const std::string& s, Rgbaf& out) {
  const size_t slash = s.find('/');
  const std::string hex = s.substr(0, slash);
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  float alpha = 1.0f;
  if (slash != std::string::npos) alpha = std::stof(s.substr(slash + 1));
  out = Color(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)), alpha);
  return true;
}

// The words of a line; a quoted text is one word (without its quotes).
bool SplitLine(const std::string& line, std::vector<std::string>& words) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return false;
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    const size_t end = line.find_first_of(" \t", i);
    words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
    i = end == std::string::npos ? line.size() : end;
  }
  return true;
}

// Pixel width of a text at the face's current size.
int TextWidth(FT_Face face, const std::u16string& text) {
  int w = 0;
  for (char16_t c : text)
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) w += static_cast<int>(face->glyph->advance.x >> 6);
  return w;
}

void DrawText(Canvas& c, FT_Face face, int x, int baseline, const std::u16string& text, const Rgbaf& colour) {
  for (char16_t ch : text) {
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row)
      for (unsigned col = 0; col < bm.width; ++col) {
        const uint8_t v = bm.buffer[row * bm.pitch + col];
        const int px = x + g->bitmap_left + static_cast<int>(col);
        const int py = baseline - g->bitmap_top + static_cast<int>(row);
        if (v != 0) c.Blend(px, py, colour, v / 255.0f);
      }
    x += static_cast<int>(g->advance.x >> 6);
  }
}

int ToInt(const std::string& s) { return static_cast<int>(std::lround(std::stod(s))); }

using Vars = std::vector<std::pair<std::string, std::string>>;

bool Run(const std::string& script, const Vars& vars, Fonts& fonts, std::unique_ptr<Canvas>& canvas, int& frames,
         std::string& error) {
  std::ifstream in(script);
  if (!in) {
    error = script + ": cannot be read";
    return false;
  }
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    error = script + ":" + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    for (const auto& [name, value] : vars)
      for (size_t at = line.find("$" + name); at != std::string::npos; at = line.find("$" + name, at + value.size()))
        line.replace(at, name.size() + 1, value);
    if (line.find('$') != std::string::npos) return fail("undefined variable");
    std::vector<std::string> w;
    if (!SplitLine(line, w)) return fail("unterminated text");
    if (w.empty()) continue;
    const std::string& cmd = w[0];
    try {
      if (cmd == "size" && w.size() == 3) {
        canvas = std::make_unique<Canvas>(ToInt(w[1]), ToInt(w[2]));
        continue;
      }
      if (cmd == "frames" && w.size() == 2) {
        frames = ToInt(w[1]);
        continue;
      }
      if (!canvas) return fail("\"size\" must come first");
      Canvas& c = *canvas;
      Rgbaf a, b;
      if (cmd == "fill" && (w.size() == 2 || w.size() == 3)) {
        if (!ParseColour(w[1], a) || !ParseColour(w.back(), b)) return fail("bad colour");
        c.FillAll(VGradient(a, b, 0, static_cast<float>(c.Height())));
      } else if (cmd == "round" && (w.size() == 7 || w.size() == 8)) {
        if (!ParseColour(w[6], a) || !ParseColour(w.back(), b)) return fail("bad colour");
        const float x = ToInt(w[1]), y = ToInt(w[2]), x1 = x + ToInt(w[3]), y1 = y + ToInt(w[4]);
        c.FillRoundRect(x, y, x1, y1, ToInt(w[5]), VGradient(a, b, y, y1));
      } else if (cmd == "stroke" && w.size() == 8) {
        if (!ParseColour(w[7], a)) return fail("bad colour");
        const float x = ToInt(w[1]), y = ToInt(w[2]);
        c.StrokeRoundRect(x, y, x + ToInt(w[3]), y + ToInt(w[4]), ToInt(w[5]), std::stof(w[6]), Flat(a));
      } else if (cmd == "shadow" && w.size() == 8) {
        const float x = ToInt(w[1]), y = ToInt(w[2]);
        c.Shadow(x, y, x + ToInt(w[3]), y + ToInt(w[4]), ToInt(w[5]), std::stof(w[6]), std::stof(w[7]));
      } else if (cmd == "circle" && w.size() == 5) {
        if (!ParseColour(w[4], a)) return fail("bad colour");
        c.FillCircle(ToInt(w[1]), ToInt(w[2]), std::stof(w[3]), Flat(a));
      } else if (cmd == "line" && w.size() == 7) {
        if (!ParseColour(w[6], a)) return fail("bad colour");
        c.Line(ToInt(w[1]), ToInt(w[2]), ToInt(w[3]), ToInt(w[4]), std::stof(w[5]), Flat(a));
      } else if (cmd == "text" && w.size() == 8) {
        if (!ParseColour(w[4], a)) return fail("bad colour");
        FT_Face face = w[6] == "bold" ? fonts.bold : fonts.regular;
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ToInt(w[3]))) != 0) return fail("bad text size");
        const std::u16string text = plat::Utf8ToUtf16(w[7]);
        int x = ToInt(w[1]);
        if (w[5] == "center") x -= TextWidth(face, text) / 2;
        else if (w[5] == "right") x -= TextWidth(face, text);
        else if (w[5] != "left") return fail("alignment is left, center or right");
        DrawText(c, face, x, ToInt(w[2]), text, a);
      } else {
        return fail("unknown command or wrong number of words: " + cmd);
      }
    } catch (const std::exception&) {
      return fail("bad number");
    }
  }
  if (!canvas) return fail("no \"size\"");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Args a(argc, argv);
  std::string script, out, alphaOut, pngOut, regular, bold;
  Vars vars;
  while (!a.Empty()) {
    const std::string opt = a.Next();
    if (opt == "-D") {
      std::string def;
      if (!a.Value(opt, def)) return 1;
      const size_t eq = def.find('=');
      if (eq == std::string::npos || eq == 0) return Fail(kTool, "-D takes NAME=VALUE");
      // Longer names first, so that $W does not eat into $WIDE.
      vars.emplace_back(def.substr(0, eq), def.substr(eq + 1));
      std::sort(vars.begin(), vars.end(),
                [](const auto& x, const auto& y) { return x.first.size() > y.first.size(); });
      continue;
    }
    std::string* target = opt == "-o"        ? &out
                          : opt == "--alpha" ? &alphaOut
                          : opt == "--png"   ? &pngOut
                          : opt == "--font"  ? &regular
                          : opt == "--bold"  ? &bold
                                             : nullptr;
    if (target) {
      if (!a.Value(opt, *target)) return 1;
    } else if (script.empty()) {
      script = opt;
    } else {
      return Fail(kTool, "unexpected argument " + opt);
    }
  }
  if (script.empty() || regular.empty() || (out.empty() && pngOut.empty()))
    return Fail(kTool,
                "usage: zeph_panel script.txt --font F.ttf [--bold B.ttf] [-D NAME=VALUE]... -o out.ebm "
                "[--alpha a.ebm] [--png p.png]");
  if (bold.empty()) bold = regular;
  Fonts fonts;
  if (FT_Init_FreeType(&fonts.lib) != 0 || FT_New_Face(fonts.lib, regular.c_str(), 0, &fonts.regular) != 0 ||
      FT_New_Face(fonts.lib, bold.c_str(), 0, &fonts.bold) != 0)
    return Fail(kTool, "cannot open the fonts " + regular + ", " + bold);
  std::unique_ptr<Canvas> c;
  int frames = 1;
  std::string error;
  if (!Run(script, vars, fonts, c, frames, error)) return Fail(kTool, error);
  if (frames < 1 || c->Width() % frames != 0) return Fail(kTool, script + ": the width is no whole number of frames");
  if (!WriteCanvas(*c, frames, out, alphaOut, pngOut, &error)) return Fail(kTool, error);
  return 0;
}
