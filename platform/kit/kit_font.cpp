/*
 * Splits the glyph image's row 0 into runs, ties each run to the next character of a list, then
 * measures and draws text by looking each code unit up. Build always clears the old glyphs first,
 * so any failed build leaves the font without glyphs. Codes below 256 are found through a direct
 * table that stores the glyph index plus one, so 0 means none; higher codes go through a vector
 * kept sorted by code for a binary search. MeasureText and DrawText both go through Find, so a
 * character without a glyph adds only the spacing.
 */
#include "platform/kit/kit_font.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace plat {

namespace {
// The characters 0x20..0x7E, the list of a font built without one.
const std::u16string& AsciiList() {
  // Built once, on the first call, by the immediately called lambda.
  static const std::u16string list = [] {
    std::u16string s;
    for (char16_t c = 0x20; c <= 0x7E; ++c) s.push_back(c);
    return s;
  }();
  return list;
}

// Counts code units up to the terminating zero; the pointer must not be null.
size_t WideLength(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}
}  // namespace

void KitFont::ClearGlyphs() {
  glyphs_.clear();
  others_.clear();
  // Zero in latin_ means no glyph, so this resets every lookup below 256.
  std::fill(std::begin(latin_), std::end(latin_), 0);
  glyphCount_ = 0;
}

ZRESULT KitFont::Build(const WCHAR* list, uint32_t separatorColor, uint32_t flags,
                       const KitFontParams* params) {
  if (!list) return Build(std::u16string_view(AsciiList()), separatorColor, flags, params);
  return Build(std::u16string_view(list, WideLength(list)), separatorColor, flags, params);
}

ZRESULT KitFont::Build(std::u16string_view list, uint32_t separatorColor, uint32_t /*flags*/,
                       const KitFontParams* params) {
  ClearGlyphs();
  // ClearGlyphs has already run, so both failures return a font with no glyphs.
  if (list.empty()) return Z_E_INVALIDARG;
  if (!image_.IsValid()) return ZE_NOSECTION;
  spacing_ = params ? params->spacing : 0;

  // Row 0 pixels are compared exactly with the separator after it is converted to RGB565.
  const uint16_t sep = ColorRefTo565(separatorColor);
  const uint16_t* row = image_.Row(0);
  const int width = image_.Width(), height = image_.Height();
  size_t next = 0;  // next character of the list
  int runStart = -1;
  // Stops when the list is used up, so runs past the list are never looked at. Example: row 0 =
  // sep, a, a, sep, b, sep with list "XY" gives X = {1, 1, 3, h} (width 2) and Y = {4, 1, 5, h}.
  for (int x = 0; x < width && next < list.size(); ++x) {
    if (row[x] != sep) {
      if (runStart < 0) runStart = x;
      continue;
    }
    // A separator with no open run (at the left edge or right after another separator) ends no
    // glyph.
    if (runStart < 0) continue;
    // The list advances even for a 0 character, so a 0 skips its run.
    const WCHAR c = list[next++];
    if (c != 0) {
      const int index = int(glyphs_.size());
      glyphs_.push_back(Rect{runStart, 1, x, height});
      if (c < 256) {
        // Stored as index + 1; a second occurrence overwrites the first, so it takes the later
        // run.
        latin_[c] = index + 1;
      } else {
        auto it = std::lower_bound(others_.begin(), others_.end(), c,
                                   [](const Entry& e, WCHAR v) { return e.code < v; });
        // An existing entry is overwritten for a repeated code; otherwise the insert at the lower
        // bound keeps others_ sorted.
        if (it != others_.end() && it->code == c)
          it->glyph = index;
        else
          others_.insert(it, Entry{c, index});
      }
    }
    runStart = -1;
  }
  // A character listed twice points at its later run; count the characters
  // that have a glyph.
  int count = 0;
  // Counted from the tables, not from glyphs_, because an overwritten entry leaves its rectangle
  // in glyphs_ unused.
  for (int v : latin_) count += v != 0;
  glyphCount_ = count + int(others_.size());
  return Z_OK;
}

int KitFont::Find(WCHAR c) const {
  // An empty table entry (0) gives -1.
  if (c < 256) return latin_[c] - 1;
  auto it = std::lower_bound(others_.begin(), others_.end(), c,
                             [](const Entry& e, WCHAR v) { return e.code < v; });
  return (it != others_.end() && it->code == c) ? it->glyph : -1;
}

const Rect* KitFont::Glyph(WCHAR c) const {
  const int i = Find(c);
  return i < 0 ? nullptr : &glyphs_[size_t(i)];
}

int KitFont::MeasureText(std::u16string_view text) const {
  if (text.empty()) return 0;
  // Spacing goes between characters only, also around characters without a glyph. Example: "AB"
  // with widths 5 and 6 and spacing 1 gives 1 + 5 + 6 = 12; the 64-bit sum is clamped to int at
  // the end.
  int64_t w = int64_t(spacing_) * int64_t(text.size() - 1);
  for (WCHAR c : text) {
    const int i = Find(c);
    if (i >= 0) w += glyphs_[size_t(i)].Width();
  }
  return int(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

ZRESULT KitFont::DrawText(Surface& dst, int x, int y, std::u16string_view text, uint32_t align,
                          uint32_t blitFlags, const BlitFx* fx) const {
  if (!IsBuilt() || !image_.IsValid()) return ZE_FAIL;
  if (!dst.IsValid()) return Z_E_INVALIDARG;
  if (text.empty()) return Z_OK;
  int64_t pen = x;
  // Example: x = 100, width 13 gives pen 100 - 6 = 94, the division rounding towards zero.
  if (align & kTextCenter)
    pen -= MeasureText(text) / 2;
  else if (align & kTextRight)
    pen -= MeasureText(text);
  // The source colour key is always added and the rotate flag always removed, whatever the caller
  // passed.
  const uint32_t flags = (blitFlags | kBlitKeySrc) & ~kBlitRotate;
  const Rect& clip = dst.Clip();
  for (WCHAR c : text) {
    const int i = Find(c);
    if (i >= 0) {
      const Rect& g = glyphs_[size_t(i)];
      // Once the pen is at or past the clip's right edge, a non-negative spacing can never move it
      // back, so the rest is skipped; with negative spacing drawing goes on.
      if (pen >= clip.right && spacing_ >= 0) break;
      // A glyph that ends at or before the clip's left edge is not blitted, but the pen still
      // advances.
      if (pen + g.Width() > clip.left) Blit(dst, int(pen), y, image_, &g, flags, fx);
      pen += g.Width();
    }
    pen += spacing_;
  }
  return Z_OK;
}

ZRESULT KitFont::DrawText(Surface& dst, int x, int y, const WCHAR* text, uint32_t align,
                          uint32_t blitFlags, const BlitFx* fx) const {
  // A null text returns Z_OK only when the font is built, as the view form would.
  if (!text) return IsBuilt() ? Z_OK : ZE_FAIL;
  return DrawText(dst, x, y, std::u16string_view(text, WideLength(text)), align, blitFlags, fx);
}

}  // namespace plat
