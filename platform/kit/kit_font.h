// The kit's bitmap font: glyphs standing side by side in one image, found by
// the separator row, drawn with the kit's blits.
//
// Layout of the image: row 0 is the separator row. Pixels of the separator
// colour separate the glyphs; every run of other pixels on row 0 that is
// closed by a separator pixel is one glyph, taken from left to right. The
// glyph's rectangle is {first pixel of the run, 1, the closing separator
// pixel, image height}: glyphs are drawn from row 1 down. A run that reaches
// the right edge without a closing separator is no glyph. The n-th run is the
// n-th character of the character list; runs beyond the list are dropped, a
// list character 0 drops its run (the list still advances). A character that
// occurs twice in the list takes the later run.
//
// Drawing: each glyph is blitted from the image with the image's colour key
// (always: the glyph background is transparent) and the caller's blit flags,
// so kBlitColorFill with BlitFx::color draws the glyphs in one colour and
// kBlitOpacity blends them (blit.h). A character without a glyph draws
// nothing and advances by the spacing only. The pen advances by the glyph's
// width plus the font's spacing after every character.
//
// Text is UTF-16 and looked up by code unit; the character list is UTF-16 as
// well, so "@ENRU"-style lists with Cyrillic letters work as they stand.
//
// Ownership and threads: the font owns its image (Image()) and glyph table.
// Fill the image (load or blit into it), then Build. Building and drawing are
// not synchronised: one thread at a time (the application lock serialises
// the games' drawing). A built font is read-only while drawing, so several
// threads may draw with one font into different surfaces.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/kit/blit.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

namespace plat {

// Alignment flags of DrawText: 2 centres the text on x, 4 ends it at x,
// anything else (1 by convention) starts it at x.
constexpr uint32_t kTextLeft = 1;
constexpr uint32_t kTextCenter = 2;
constexpr uint32_t kTextRight = 4;

struct KitFontParams {
  int spacing = 0;  // extra pixels after every character
};

class KitFont {
 public:
  KitFont() = default;
  virtual ~KitFont() = default;
  KitFont(const KitFont&) = delete;
  KitFont& operator=(const KitFont&) = delete;

  // The glyph image. Its colour key is the transparent background of glyphs.
  Surface& Image() { return image_; }
  const Surface& Image() const { return image_; }

  // Finds the glyphs on the image's row 0. list: the characters of the runs
  // in order (null-terminated; null = the 95 characters 0x20..0x7E).
  // separatorColor: a colour value (0x00BBGGRR; magenta 0xFF00FF).
  // flags: reserved, pass 0. params: null = defaults.
  // Z_OK; Z_E_INVALIDARG for an empty list; ZE_NOSECTION when the image has
  // no pixels. A failed build leaves the font without glyphs.
  ZRESULT Build(const WCHAR* list, uint32_t separatorColor = kColorKeyRGB, uint32_t flags = 0,
                const KitFontParams* params = nullptr);
  // The same with an explicit list (may hold 0 characters, see above).
  ZRESULT Build(std::u16string_view list, uint32_t separatorColor = kColorKeyRGB,
                uint32_t flags = 0, const KitFontParams* params = nullptr);

  // Forgets the glyphs (the image stays).
  void ClearGlyphs();

  bool IsBuilt() const { return glyphCount_ > 0; }
  int GlyphCount() const { return glyphCount_; }
  // Height of a line of text: the image height less the separator row.
  int Height() const { return image_.IsValid() ? image_.Height() - 1 : 0; }
  int Spacing() const { return spacing_; }
  void SetSpacing(int spacing) { spacing_ = spacing; }

  // The glyph rectangle of a character in the image, or null.
  const Rect* Glyph(WCHAR c) const;

  // Pixel width of a text: the glyph widths plus the spacing between
  // characters (not after the last one). 0 for an empty text.
  int MeasureText(std::u16string_view text) const;

  // Draws the text with its top at y, aligned on x (kTextLeft / kTextCenter /
  // kTextRight; centre starts at x - width / 2, halving towards zero).
  // blitFlags/fx as for Blit (the colour key is always added).
  // Z_OK; ZE_FAIL for a font without glyphs; Z_E_INVALIDARG for a target
  // without pixels.
  ZRESULT DrawText(Surface& dst, int x, int y, std::u16string_view text,
                   uint32_t align = kTextLeft, uint32_t blitFlags = 0,
                   const BlitFx* fx = nullptr) const;
  // Null-terminated form (null draws nothing).
  ZRESULT DrawText(Surface& dst, int x, int y, const WCHAR* text, uint32_t align = kTextLeft,
                   uint32_t blitFlags = 0, const BlitFx* fx = nullptr) const;

 private:
  struct Entry {
    WCHAR code;
    int glyph;  // index into glyphs_
  };
  int Find(WCHAR c) const;  // glyph index or -1

  Surface image_;
  std::vector<Rect> glyphs_;
  int32_t latin_[256] = {};     // glyph index + 1 for codes below 256, 0 = none
  std::vector<Entry> others_;   // codes from 256 up, sorted by code
  int glyphCount_ = 0;
  int spacing_ = 0;
};

}  // namespace plat
