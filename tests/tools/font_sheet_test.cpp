/*
 * Tests the character lists and the font-sheet renderer. Named lists are checked for length, order
 * and uniqueness, and custom lists for refusing repeats and emptiness. Rendered sheets are checked
 * for their separator row, for colour agreeing with alpha, and for the fixed default layout. Row 0
 * of a sheet holds magenta separator pixels between glyph runs. Runs reads that row back into
 * {left, right} pairs, and the rendering tests use those pairs to find each character's columns.
 * The rendering tests load font files from a system folder by path, so those files must be
 * installed.
 */
#include "tools/font_sheet.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tools/charsets.h"

namespace {

// The refusal test relies on RenderFontSheet failing when it is given a file name in this folder
// that does not exist.
const std::string kFontDir = "/usr/share/fonts/truetype/dejavu/";

// Glyph runs of row 0 as {left, right} (right = the closing separator).
std::vector<std::pair<int, int>> Runs(const ztools::FontSheet& s) {
  std::vector<std::pair<int, int>> runs;
  // open is -1 while the scan is on separators and holds the left x of the current glyph run
  // otherwise. A run still open at the end of the row is dropped. For a row of sep, g, g, sep, g,
  // sep this gives {1,3} and {4,5}.
  int open = -1;
  for (int x = 0; x < s.width; ++x) {
    // Row 0 comes first in the row-major image, so image[x] is the pixel at (x, 0).
    bool sep = s.image[x] == 0xF81F;
    if (!sep && open < 0) open = x;
    if (sep && open >= 0) {
      runs.emplace_back(open, x);
      open = -1;
    }
  }
  return runs;
}

TEST(CharLists, NamedListsHaveTheirLengthsAndOrder) {
  std::u16string en = ztools::NamedCharList("@EN"), enru = ztools::NamedCharList("@ENRU"),
                 ru = ztools::NamedCharList("@RU");
  EXPECT_EQ(en.size(), 95u);
  // 161 is 95 plus 66. The checks below put the upper-case Cyrillic block at index 95 and the
  // lower-case block at 95+33.
  EXPECT_EQ(enru.size(), 161u);
  EXPECT_EQ(ru.size(), 109u);
  for (const std::u16string* l : {&en, &enru, &ru})
    EXPECT_EQ(std::set<char16_t>(l->begin(), l->end()).size(), l->size()) << "each character once";
  EXPECT_EQ(en.front(), u' ');
  EXPECT_EQ(en.back(), u'~');
  EXPECT_EQ(enru[95 + 6], u'\u0401');        // Ё after Е
  EXPECT_EQ(enru[95 + 33 + 6], u'\u0451');   // ё after е
  EXPECT_EQ(ru[33], u'\u0410');              // А where "@EN" has A (the 34th run)
  EXPECT_EQ(en[33], u'A');
  EXPECT_EQ(ru.substr(66, 6), u"[\\]^_`");
  // An unknown list name yields an empty string rather than an error.
  EXPECT_TRUE(ztools::NamedCharList("@DE").empty());

  std::u16string out;
  std::string err;
  EXPECT_TRUE(ztools::ResolveCharList("0123456789", out, &err));
  EXPECT_EQ(out.size(), 10u);
  // The repeated 'a' is refused, and so is the empty list on the next line.
  EXPECT_FALSE(ztools::ResolveCharList("abca", out, &err));
  EXPECT_FALSE(ztools::ResolveCharList("", out, &err));
}

TEST(FontSheet, ProportionalSheetHasOneClosedRunPerCharacterAndSoftEdges) {
  ztools::FontSheetRequest req;
  req.fontFile = kFontDir + "DejaVuSans.ttf";
  req.pixelSize = 15;
  req.chars = ztools::NamedCharList("@ENRU");
  ztools::FontSheet s;
  std::string err;
  ASSERT_TRUE(ztools::RenderFontSheet(req, s, &err)) << err;
  std::vector<std::pair<int, int>> runs = Runs(s);
  // There is one run for each of the 161 @ENRU characters, the blank included, and each run is
  // closed by a separator.
  ASSERT_EQ(runs.size(), 161u);
  EXPECT_EQ(s.image[0], 0xF81F);
  EXPECT_EQ(runs.back().second, s.width - 1);  // the sheet ends on the last separator
  bool soft = false;
  size_t inked = 0;
  // The loop starts at row 1 because row 0 holds only the separator strip.
  for (int y = 1; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      size_t i = static_cast<size_t>(y) * s.width + x;
      // Colour and alpha agree: ink exactly where there is coverage.
      EXPECT_EQ(s.image[i] != 0xF81F, s.alpha[i] > 0);
      // soft records a partly covered, anti-aliased pixel anywhere in the sheet.
      soft |= s.alpha[i] > 0 && s.alpha[i] < 255;
      inked += s.alpha[i] > 0;
    }
  EXPECT_TRUE(soft);
  EXPECT_GT(inked, 1000u);
  // The blank has a run but no ink; "W" is wider than "i".
  auto width = [&](char16_t c) {
    size_t n = req.chars.find(c);
    // Runs come in character order, so the index from find is also the run index. Width is right
    // minus left, so a run {10,17} is 7 pixels wide, not counting the separator.
    return runs[n].second - runs[n].first;
  };
  EXPECT_GT(width(u'W'), width(u'i'));
  // runs[0] is the blank, because @ENRU begins with @EN and en.front() is a space.
  for (int y = 1; y < s.height; ++y)
    for (int x = runs[0].first; x < runs[0].second; ++x) EXPECT_EQ(s.alpha[static_cast<size_t>(y) * s.width + x], 0);
}

TEST(FontSheet, DefaultFontHasTheFixedLayout) {
  ztools::FontSheet s;
  std::string err;
  ASSERT_TRUE(ztools::RenderFontSheet(ztools::DefaultFontRequest(kFontDir + "DejaVuSansMono.ttf"), s, &err)) << err;
  EXPECT_EQ(s.width, 2740);
  EXPECT_EQ(s.height, 18);
  std::vector<std::pair<int, int>> runs = Runs(s);
  ASSERT_EQ(runs.size(), 161u);
  for (size_t i = 0; i < runs.size(); ++i) {
    // Run i begins at x = 17i and spans 8 pixels before its separator. For example, the last run
    // (i = 160) begins at 2720.
    EXPECT_EQ(runs[i].first, static_cast<int>(i) * 17);
    EXPECT_EQ(runs[i].second - runs[i].first, 8);
  }
  // Black glyph pixels on magenta, no other colours below row 0.
  for (int y = 1; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      uint16_t p = s.image[static_cast<size_t>(y) * s.width + x];
      EXPECT_TRUE(p == 0 || p == 0xF81F);
    }
}

TEST(FontSheet, RefusesWhatCannotBeMade) {
  ztools::FontSheetRequest req;
  req.fontFile = kFontDir + "NoSuchFont.ttf";
  req.chars = u"abc";
  ztools::FontSheet s;
  std::string err;
  EXPECT_FALSE(ztools::RenderFontSheet(req, s, &err));
  req.fontFile = kFontDir + "DejaVuSans.ttf";
  // The narrow width is the only change from a request that could otherwise be rendered.
  req.width = 10;  // too narrow for three runs
  EXPECT_FALSE(ztools::RenderFontSheet(req, s, &err));
  req.width = 0;
  // With the width set back from 10, the empty character list is the case being tested.
  req.chars.clear();
  EXPECT_FALSE(ztools::RenderFontSheet(req, s, &err));
}

}  // namespace
