/*
 * Renders a character list into a font sheet with FreeType. Every glyph is first rendered to its
 * own coverage bitmap; then run positions are laid out, either fixed or proportional, and the
 * sheet size and baseline are settled. Finally row 0 gets the white runs and the glyph pixels
 * below them are written into the colour and alpha planes. The library and face sit in an
 * FtLibrary so they are released on every early return.
 */
#include "tools/font_sheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "tools/canvas.h"
#include "tools/charsets.h"

namespace ztools {

namespace {

constexpr uint16_t kKey = 0xF81F;
constexpr uint16_t kRun = 0xFFFF;

// The face is released before the library it was created from.
struct FtLibrary {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~FtLibrary() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

struct Glyph {
  int left = 0, top = 0, advance = 0;
  int w = 0, h = 0;
  std::vector<uint8_t> coverage;
};

// A mono request loads with the mono target and re-renders if the bitmap is still not one bit
// deep. The advance is 26.6 fixed point rounded to whole pixels: 8.5 px (544) becomes (544 + 32)
// >> 6 = 9. Mono bits are read most significant first and expanded to 0 or 255.
bool RenderGlyph(FT_Face face, char16_t c, bool mono, Glyph& g) {
  FT_UInt index = FT_Get_Char_Index(face, c);
  FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
  if (FT_Load_Glyph(face, index, flags) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (mono && slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO &&
      FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
    return false;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g.w = static_cast<int>(bm.width);
  g.h = static_cast<int>(bm.rows);
  g.coverage.assign(static_cast<size_t>(g.w) * g.h, 0);
  for (int y = 0; y < g.h; ++y) {
    const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < g.w; ++x) {
      uint8_t v;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      else v = row[x];
      g.coverage[static_cast<size_t>(y) * g.w + x] = v;
    }
  }
  return true;
}

}  // namespace

bool RenderFontSheet(const FontSheetRequest& req, FontSheet& out, std::string* error) {
  auto fail = [&](const std::string& m) {
    if (error) *error = m;
    return false;
  };
  if (req.chars.empty()) return fail("empty character list");
  if (req.pixelSize < 4 || req.pixelSize > 200) return fail("pixel size out of range");
  FtLibrary ft;
  if (FT_Init_FreeType(&ft.lib) != 0) return fail("FreeType does not start");
  if (FT_New_Face(ft.lib, req.fontFile.c_str(), 0, &ft.face) != 0)
    return fail(req.fontFile + ": cannot open the font");
  if (FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(req.pixelSize)) != 0)
    return fail(req.fontFile + ": cannot set the pixel size");

  // The ascender is rounded up from 26.6. The descender is negative in FreeType, so it is negated
  // before rounding up.
  int ascent = static_cast<int>((ft.face->size->metrics.ascender + 63) >> 6);
  int descent = static_cast<int>((-ft.face->size->metrics.descender + 63) >> 6);
  std::vector<Glyph> glyphs(req.chars.size());
  for (size_t i = 0; i < req.chars.size(); ++i)
    if (!RenderGlyph(ft.face, req.chars[i], req.mono, glyphs[i]))
      return fail(req.fontFile + ": cannot render character " + std::to_string(req.chars[i]));

  bool fixed = req.fixedRun > 0;
  if (fixed && req.fixedStep <= req.fixedRun) return fail("the step must exceed the run width");
  // Run start, run width and the glyph's x offset inside the run.
  std::vector<int> runX(glyphs.size()), runW(glyphs.size()), offX(glyphs.size());
  // Proportional sheets start at x 1, leaving the leading separator pixel. Each run is then
  // followed by one separator.
  int x = fixed ? 0 : 1;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    if (fixed) {
      runX[i] = static_cast<int>(i) * req.fixedStep;
      runW[i] = req.fixedRun;
      // The glyph is centred by its advance within the fixed run. Parts that then fall outside the
      // run are clipped when drawing.
      offX[i] = (req.fixedRun - g.advance) / 2 + g.left;
    } else {
      // A negative left bearing shifts the glyph right so its ink starts inside the run. The run
      // covers both the advance and the right edge of the ink, at least 1 pixel, plus spacing.
      // Example: left -1, w 7 and advance 6 give shift 1, run 7 and offset 0.
      int shift = std::max(0, -g.left);
      runX[i] = x;
      runW[i] = std::max({1, g.advance + shift, shift + g.left + g.w}) + req.spacing;
      offX[i] = shift + g.left;
      x += runW[i] + 1;
    }
  }
  // The run end plus its closing separator sets the needed width. The default 161 characters at
  // step 17 with run 8 need 160 * 17 + 9 = 2729 pixels.
  int needW = runX.back() + runW.back() + 1;
  int needH = 1 + ascent + descent;
  int w = req.width > 0 ? req.width : needW;
  int h = req.height > 0 ? req.height : needH;
  if (w < needW) return fail("the glyph runs need " + std::to_string(needW) + " pixels, the sheet has " + std::to_string(w));
  if (h < 2) return fail("sheet too low");
  // Centre the line box in a taller sheet; clip glyph parts outside it.
  int baseline = 1 + ascent + std::max(0, (h - needH) / 2);
  // A sheet lower than needed loses half the shortfall from the ascent, rounded up. With needH 20
  // and h 18 the baseline moves up by (2 + 1) / 2 = 1 row.
  if (h < needH) baseline = 1 + std::max(0, ascent - (needH - h + 1) / 2);

  out = FontSheet{};
  out.width = w;
  out.height = h;
  out.glyphs = static_cast<int>(glyphs.size());
  // The colour plane starts as the key, so the pixels between runs on row 0 remain separators.
  out.image.assign(static_cast<size_t>(w) * h, kKey);
  out.alpha.assign(static_cast<size_t>(w) * h, 0);
  uint16_t ink = ToPixel565(Color(req.color));
  // The ink is moved off the key so glyph pixels never read as transparent.
  if (ink == kKey) ink = 0xF81E;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    for (int k = 0; k < runW[i]; ++k) out.image[runX[i] + k] = kRun;
    const Glyph& g = glyphs[i];
    for (int gy = 0; gy < g.h; ++gy) {
      int py = baseline - g.top + gy;
      // Row 0 holds only the runs, so glyph rows that land on it or below the sheet are dropped.
      if (py < 1 || py >= h) continue;
      for (int gx = 0; gx < g.w; ++gx) {
        int lx = offX[i] + gx;
        if (lx < 0 || lx >= runW[i]) continue;
        uint8_t v = g.coverage[static_cast<size_t>(gy) * g.w + gx];
        if (v == 0) continue;
        size_t at = static_cast<size_t>(py) * w + runX[i] + lx;
        out.image[at] = ink;
        out.alpha[at] = std::max(out.alpha[at], v);
      }
    }
  }
  return true;
}

FontSheetRequest DefaultFontRequest(const std::string& fontFile) {
  FontSheetRequest r;
  r.fontFile = fontFile;
  r.pixelSize = 13;
  r.chars = NamedCharList("@ENRU");
  r.color = 0x000000;
  r.mono = true;
  r.fixedRun = 8;
  r.fixedStep = 17;
  r.width = 2740;
  r.height = 18;
  return r;
}

}  // namespace ztools
