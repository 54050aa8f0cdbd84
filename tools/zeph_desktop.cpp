// zeph_desktop: our own art for the desktop and the installed suite.
//
//   zeph_desktop skin --font F.ttf --chars LIST -o DIR
//       A clock skin folder: Time_font.bmp (the digits, magenta separators
//       on row 0), Time_font.png (their coverage, grey), Time_back.png and
//       Time_night.png (the plate and the night look, RGBA).
//   zeph_desktop icon --kind K --size N -o out.png
//       A program icon (RGBA PNG); K is island, tessel, caromix, orbello or
//       options.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/canvas.h"
#include "tools/font_sheet.h"
#include "tools/tool_main.h"
#include "tools/tool_util.h"

using namespace ztools;

namespace {

// 8-bit PNG of grey (1), RGB (3) or RGBA (4) channels.
bool WritePng(const std::string& path, int w, int h, int channels, const std::vector<uint8_t>& px) {
  // Opened before any libpng setup; each failure path after this closes the file.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // With no custom error handlers, libpng reports a later write error by jumping back to this
  // setjmp, which lands in this cleanup branch.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  // Any channel count other than 1 or 3 is written as RGBA.
  const int type = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(px.data() + static_cast<size_t>(y) * w * channels));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // The result comes from fclose, so a failure to flush buffered data also reports false.
  return std::fclose(f) == 0;
}

bool WriteCanvasPng(const Canvas& c, const std::string& path) {
  std::vector<uint8_t> px;
  px.reserve(static_cast<size_t>(c.Width()) * c.Height() * 4);
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      const Rgbaf p = c.Get(x, y);
      // Each float channel is clamped to 0..1 and rounded; 0.5 becomes lround(127.5) = 128.
      for (float v : {p.r, p.g, p.b, p.a}) px.push_back(static_cast<uint8_t>(std::lround(std::fmin(1.f, std::fmax(0.f, v)) * 255)));
    }
  return WritePng(path, c.Width(), c.Height(), 4, px);
}

// 24-bit BMP, bottom-up rows padded to 4 bytes.
bool WriteBmp565(const std::string& path, int w, int h, const std::vector<uint16_t>& px) {
  // Row length rounded up to a multiple of 4; a width of 5 gives 15 bytes, padded to 16.
  const int stride = (w * 3 + 3) & ~3;
  // 54 bytes are the 14-byte file header plus the 40-byte info header, so pixels start at offset
  // 54.
  const uint32_t dataSize = static_cast<uint32_t>(stride * h), fileSize = 54 + dataSize;
  std::vector<uint8_t> b(54, 0);
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, fileSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A positive height marks the rows as bottom-up, which is why the loop below starts at y = h -
  // 1.
  put32(22, static_cast<uint32_t>(h));
  // One plane and 24 bits per pixel; the compression field stays 0 (none) from the zero fill.
  b[26] = 1;
  b[28] = 24;
  put32(34, dataSize);
  // 2835 pixels per metre, about 72 dpi.
  put32(38, 2835);
  put32(42, 2835);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const uint16_t p = px[static_cast<size_t>(y) * w + x];
      // Expands 5- and 6-bit fields to 0..255 so the maximum maps to 255; a red field of 16 gives
      // 16*255/31 = 131.
      const uint8_t r = static_cast<uint8_t>(((p >> 11) & 31) * 255 / 31);
      const uint8_t g = static_cast<uint8_t>(((p >> 5) & 63) * 255 / 63);
      const uint8_t bl = static_cast<uint8_t>((p & 31) * 255 / 31);
      // BMP stores each pixel in blue, green, red order.
      b.push_back(bl);
      b.push_back(g);
      b.push_back(r);
    }
    for (int pad = w * 3; pad < stride; ++pad) b.push_back(0);
  }
  return WriteFileBytes(path, b, nullptr);
}

// Renders the characters as a 30 px font sheet and writes its image as a BMP and its coverage as a
// grey PNG. Then it draws the plate and the night overlay on 200x64 canvases. Returns 0 on
// success, otherwise Fail's exit code after the first failed write.
int MakeSkin(const std::string& tool, const std::string& fontFile, const std::string& chars, const std::string& dir) {
  FontSheetRequest req;
  req.fontFile = fontFile;
  req.pixelSize = 30;
  req.color = 0xF2E3B0;
  // Each byte of the string becomes one character code.
  req.chars.assign(chars.begin(), chars.end());
  FontSheet sheet;
  std::string error;
  if (!RenderFontSheet(req, sheet, &error)) return Fail(tool, error);
  if (!WriteBmp565(dir + "/Time_font.bmp", sheet.width, sheet.height, sheet.image))
    return Fail(tool, dir + "/Time_font.bmp: cannot write");
  if (!WritePng(dir + "/Time_font.png", sheet.width, sheet.height, 1, sheet.alpha))
    return Fail(tool, dir + "/Time_font.png: cannot write");
  // The plate: a harbour-green board with a brass rim.
  Canvas back(200, 64);
  const float w = 200, h = 64;
  back.Shadow(4, 6, w - 4, h, 12, 5.0f, 0.5f);
  back.FillRoundRect(4, 4, w - 4, h - 2, 12, VGradient(Color(0x1E5A52, 0.92f), Color(0x0C2A28, 0.95f), 4, h));
  back.StrokeRoundRect(4, 4, w - 4, h - 2, 12, 2.5f, Flat(Color(0xC9A24E)));
  // Brass dots every 28 px from x = 16 while x < 188: seven dots, the last at x = 184.
  for (float x = 16; x < w - 12; x += 28) back.FillCircle(x, h - 8, 1.6f, Flat(Color(0xC9A24E, 0.8f)));
  Canvas night(200, 64);
  night.FillRoundRect(6, 6, w - 6, h - 4, 10, Flat(Color(0x000010, 0.4f)));
  night.FillCircle(24, 20, 8, Flat(Color(0xF4EBC4)));
  // A board-coloured disc, offset up and to the right over the pale one, leaves a crescent moon.
  night.FillCircle(28, 17, 7, Flat(Color(0x0C2A28)));
  if (!WriteCanvasPng(back, dir + "/Time_back.png") || !WriteCanvasPng(night, dir + "/Time_night.png"))
    return Fail(tool, dir + ": cannot write the plate");
  return 0;
}

// The program icons: a rounded tile with a picture of the game.
bool DrawIcon(const std::string& kind, Canvas& c) {
  // u is one 48th of the side, so every shape is laid out on a 48-unit grid; a 96 px icon gives u
  // = 2.
  const float s = static_cast<float>(c.Width()), u = s / 48.0f;
  auto tile = [&](uint32_t top, uint32_t bottom) {
    c.FillRoundRect(2 * u, 2 * u, s - 2 * u, s - 2 * u, 9 * u, VGradient(Color(top), Color(bottom), 2 * u, s));
    c.StrokeRoundRect(2 * u, 2 * u, s - 2 * u, s - 2 * u, 9 * u, 1.2f * u, Flat(Color(0xFFFFFF, 0.35f)));
  };
  if (kind == "island") {
    tile(0x5DB7E8, 0x1F6FA8);
    c.FillCircle(34 * u, 14 * u, 6 * u, Flat(Color(0xFFE07A)));
    c.FillRoundRect(6 * u, 32 * u, 42 * u, 44 * u, 5 * u, Flat(Color(0x1A4F86)));
    c.FillCircle(22 * u, 34 * u, 10 * u, Flat(Color(0xE6CF8E)));
    c.FillCircle(22 * u, 32 * u, 7.5f * u, Flat(Color(0x4E9A3A)));
    c.FillRoundRect(18 * u, 22 * u, 27 * u, 31 * u, 1 * u, Flat(Color(0xB5523B)));
  } else if (kind == "tessel") {
    tile(0x6B8E3A, 0x2F4A18);
    c.FillRoundRect(9 * u, 9 * u, 39 * u, 39 * u, 2 * u, Flat(Color(0x1C2A10)));
    c.FillRoundRect(9 * u, 9 * u, 26 * u, 39 * u, 2 * u, Flat(Color(0xC8A060)));
    c.FillRoundRect(26 * u, 9 * u, 39 * u, 20 * u, 2 * u, Flat(Color(0xC8A060)));
    c.FillCircle(32 * u, 31 * u, 3.5f * u, Flat(Color(0xE04830)));
  } else if (kind == "caromix") {
    tile(0x8A3B2A, 0x3C140C);
    for (int r = 0; r < 2; ++r)
      for (int k = 0; k < 4; ++k)
        c.FillRoundRect((7 + k * 9) * u, (9 + r * 6) * u, (15 + k * 9) * u, (13 + r * 6) * u, 1 * u,
                        Flat(Color(r ? 0xE0A050 : 0xD05A3A)));
    c.FillCircle(26 * u, 30 * u, 3 * u, Flat(Color(0xFFFFFF)));
    c.FillRoundRect(14 * u, 37 * u, 34 * u, 41 * u, 2 * u, Flat(Color(0xD8D8E8)));
  } else if (kind == "orbello") {
    tile(0x3A4FA8, 0x141E52);
    const uint32_t colours[] = {0xE04848, 0x48C060, 0xF0C838, 0x50A8F0, 0xC060E0};
    for (int k = 0; k < 5; ++k) c.FillCircle((12 + k * 6) * u, (12 + (k % 2) * 5) * u, 4.2f * u, Flat(Color(colours[k])));
    c.Line(24 * u, 40 * u, 28 * u, 27 * u, 3 * u, Flat(Color(0xE8E8F0)));
    c.FillCircle(24 * u, 40 * u, 5 * u, Flat(Color(0x50A8F0)));
  } else if (kind == "options") {
    tile(0x6A7480, 0x2A3038);
    for (int k = 0; k < 3; ++k) {
      // Knob positions are 14, 25 and 16 units (14 + k*11 mod 20), spread along each slider line.
      const float y = (15 + k * 9) * u, knob = (14 + ((k * 11) % 20)) * u;
      c.Line(10 * u, y, 38 * u, y, 2.2f * u, Flat(Color(0xC8D0D8)));
      c.FillCircle(knob, y, 3.6f * u, Flat(Color(k == 1 ? 0xF0B040 : 0xFFFFFF)));
    }
  } else {
    // An unknown kind returns false before anything is drawn.
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tool = "zeph_desktop";
  Args a(argc, argv);
  if (a.Empty()) return Fail(tool, "usage: zeph_desktop skin --font F.ttf --chars LIST -o DIR | icon --kind K --size N -o out.png");
  const std::string what = a.Next();
  // Defaults: the digits, colon, space and "apm" for a clock, and a 48 px icon.
  std::string font, chars = "0123456789: apm", out, kind, size = "48";
  while (!a.Empty()) {
    const std::string opt = a.Next();
    // Maps each option to the string it fills; an unknown option fails before any value is read.
    std::string* target = opt == "--font" ? &font : opt == "--chars" ? &chars : opt == "-o" ? &out
                          : opt == "--kind" ? &kind : opt == "--size" ? &size : nullptr;
    if (!target) return Fail(tool, "unknown option " + opt);
    if (!a.Value(opt, *target)) return 2;
  }
  // -o is checked before the task word, so even an unknown task without -o reports "no output".
  if (out.empty()) return Fail(tool, "no output (-o)");
  if (what == "skin") {
    if (font.empty()) return Fail(tool, "skin needs --font");
    return MakeSkin(tool, font, chars, out);
  }
  if (what == "icon") {
    // atoi yields 0 for non-numeric text, which the 16..1024 range then rejects.
    const int n = std::atoi(size.c_str());
    if (n < 16 || n > 1024) return Fail(tool, "bad --size");
    Canvas c(n, n);
    if (!DrawIcon(kind, c)) return Fail(tool, "unknown icon kind \"" + kind + "\"");
    return WriteCanvasPng(c, out) ? 0 : Fail(tool, out + ": cannot write");
  }
  return Fail(tool, "unknown task \"" + what + "\" (skin, icon)");
}
