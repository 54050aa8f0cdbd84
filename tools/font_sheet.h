// Font sheets: a free font rendered with FreeType into the bitmap-font layout
// the games read.
//
// Layout: row 0 is the separator row. Each glyph is a run of white pixels on
// row 0 closed by one magenta (0xF81F) separator pixel; the runs follow each
// other from left to right in the order of the character list, and the glyph
// itself is drawn below its run, from row 1 to the last row. The sheet
// starts with a separator pixel (proportional sheets) and ends right after
// the last separator.
//
// The colour image holds the glyph colour wherever the glyph covers a pixel
// and magenta elsewhere, so it also draws (with hard edges) through the
// colour key; the alpha image holds the coverage (row 0 is 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztools {

struct FontSheetRequest {
  std::string fontFile;      // a TrueType file
  int pixelSize = 16;        // FreeType pixel size (em height)
  std::u16string chars;      // one glyph run per character
  uint32_t color = 0xFFFFFF; // glyph colour (0xRRGGBB)
  bool mono = false;         // hard-edged glyphs (no anti-aliasing)
  int spacing = 0;           // extra pixels added to every glyph's run
  // Fixed layout: every run is `fixedRun` pixels wide and runs start
  // `fixedStep` pixels apart from x = 0 (no leading separator); glyphs are
  // centred in their run. 0: proportional layout.
  int fixedRun = 0, fixedStep = 0;
  int width = 0, height = 0;  // 0: as the glyphs need; else the exact sheet size
};

struct FontSheet {
  int width = 0, height = 0;
  std::vector<uint16_t> image;  // RGB565
  std::vector<uint8_t> alpha;   // coverage 0..255
  int glyphs = 0;
};

// Renders the sheet; false with a message (font missing, size too small for
// the runs, ...).
bool RenderFontSheet(const FontSheetRequest& req, FontSheet& out, std::string* error);

// The built-in default font of the programs: DejaVu Sans Mono, black glyphs
// on magenta, "@ENRU" order, runs of 8 pixels 17 apart, 2740 x 18 pixels.
FontSheetRequest DefaultFontRequest(const std::string& fontFile);

}  // namespace ztools
