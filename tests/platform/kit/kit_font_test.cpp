/*
 * Tests KitFont, which cuts glyph rectangles out of a font image by reading its row 0: runs of
 * non-key pixels, each closed by a key pixel, are paired in order with the characters of the list
 * passed to Build. MakeImage draws such images, so each test knows exactly where every glyph lies.
 * After Build the tests check glyph lookup and counts, text measuring with spacing, the placement
 * of drawn text for each alignment, and that fill colour and opacity reach the glyph pixels. Calls
 * that need a built font are shown failing before Build.
 */
#include "platform/kit/kit_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat {
namespace {

constexpr uint16_t kSep = kColorKey565;
constexpr uint16_t kRun = 0xFFFF;  // any colour other than the separator

// A font image whose row 0 holds runs of the given widths, each closed by a
// separator pixel (after a leading separator). Glyph pixels (rows 1 and
// down) are black, the rest transparent magenta.
void MakeImage(Surface& s, const std::vector<int>& runs, int height, bool closeLast = true) {
  // The width is one leading separator plus each run and its closing separator; for example, runs
  // {3, 2} give 1 + 4 + 3 = 8 columns.
  int w = 1;
  for (int r : runs) w += r + 1;
  // Without the last separator, the final run reaches the right edge and is never closed.
  if (!closeLast) --w;
  // An ASSERT in a void helper returns only from MakeImage, so the test goes on with whatever
  // image exists.
  ASSERT_TRUE(s.Create(w, height));
  // Everything starts as the key, so the separators and the area around the glyphs need no more
  // drawing.
  s.Fill(kColorKey565);
  int x = 1;
  for (int r : runs) {
    for (int i = 0; i < r; ++i) {
      s.SetPixel(x + i, 0, kRun);
      // Rows below the marker row are painted black, so the glyph pixels are opaque.
      for (int y = 1; y < height; ++y) s.SetPixel(x + i, y, 0x0000);
    }
    // Steps past this run and its closing separator to the next run's first column.
    x += r + 1;
  }
}

TEST(KitFont, GlyphRunsBecomeRectangles) {
  KitFont f;
  MakeImage(f.Image(), {3, 2}, 9);
  ASSERT_EQ(f.Build(u"AB"), Z_OK);
  EXPECT_EQ(f.GlyphCount(), 2);
  ASSERT_NE(f.Glyph(u'A'), nullptr);
  // Right and bottom are exclusive. Glyph 'A' covers columns 1..3, so right is 4. Glyph 'B' starts
  // at 1 + 3 + 1 = 5. The top is 1 because row 0 only marks the runs.
  const Rect a = *f.Glyph(u'A'), b = *f.Glyph(u'B');
  EXPECT_EQ(a.left, 1); EXPECT_EQ(a.top, 1); EXPECT_EQ(a.right, 4); EXPECT_EQ(a.bottom, 9);
  EXPECT_EQ(b.left, 5); EXPECT_EQ(b.top, 1); EXPECT_EQ(b.right, 7); EXPECT_EQ(b.bottom, 9);
  // The height is the image height without the marker row: 9 - 1 = 8.
  EXPECT_EQ(f.Height(), 8);
}

TEST(KitFont, ListsShorterOrLongerThanTheRuns) {
  struct Case {
    const char* name;
    std::vector<int> runs;
    bool closeLast;
    std::u16string list;
    std::u16string present, absent;
  };
  // The glyph count is the smaller of the run count and the list length. A character 0 uses up a
  // run but makes no glyph. An unclosed last run is not counted.
  const Case cases[] = {
      {"list shorter than runs", {2, 2, 2}, true, u"xy", u"xy", u""},
      {"list longer than runs", {2, 2}, true, u"xyz", u"xy", u"z"},
      {"unclosed last run is no glyph", {2, 2, 2}, false, u"xyz", u"xy", u"z"},
      {"character 0 drops its run", {2, 2, 2}, true, std::u16string(u"x\0z", 3), u"xz", u"y"},
      {"Cyrillic letters", {2, 2}, true, u"\u0410\u0451", u"\u0410\u0451", u"A"},
      {"digits only", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, true, u"0123456789", u"0123456789", u"a "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitFont f;
    MakeImage(f.Image(), c.runs, 4, c.closeLast);
    // The explicit view keeps the embedded zero of the third case, which a C-string length would
    // cut off.
    ASSERT_EQ(f.Build(std::u16string_view(c.list)), Z_OK);
    EXPECT_EQ(f.GlyphCount(), int(c.present.size()));
    for (char16_t ch : c.present) EXPECT_NE(f.Glyph(ch), nullptr) << int(ch);
    for (char16_t ch : c.absent) EXPECT_EQ(f.Glyph(ch), nullptr) << int(ch);
  }
}

TEST(KitFont, DefaultListRepeatedCharactersAndErrors) {
  KitFont ascii;
  MakeImage(ascii.Image(), std::vector<int>(95, 1), 3);
  // A null list falls back to the built-in list, which here pairs with 95 runs.
  ASSERT_EQ(ascii.Build(static_cast<const WCHAR*>(nullptr)), Z_OK);
  EXPECT_EQ(ascii.GlyphCount(), 95);
  // Each width-1 run and its separator take 2 columns, so run index 94, which belongs to '~',
  // starts at 1 + 94 * 2 = 189.
  EXPECT_EQ(ascii.Glyph(u'~')->left, 1 + 94 * 2);

  // A character listed twice takes its later run.
  KitFont twice;
  MakeImage(twice.Image(), {1, 2, 3}, 3);
  // With runs 1, 2 and 3, the backtick first takes run 0 and then run 2. That gives width 3 and
  // two distinct glyphs.
  ASSERT_EQ(twice.Build(u"`a`"), Z_OK);
  EXPECT_EQ(twice.Glyph(u'`')->Width(), 3);
  EXPECT_EQ(twice.GlyphCount(), 2);

  KitFont noImage;
  // Building with no image loaded returns ZE_NOSECTION.
  EXPECT_EQ(noImage.Build(u"abc"), ZE_NOSECTION);
  KitFont f;
  MakeImage(f.Image(), {2}, 3);
  // An empty list is rejected and leaves the font unbuilt.
  EXPECT_EQ(f.Build(u""), Z_E_INVALIDARG);
  EXPECT_FALSE(f.IsBuilt());
  Surface dst(10, 10);
  EXPECT_EQ(f.DrawText(dst, 0, 0, u"a"), ZE_FAIL);  // never built
  ASSERT_EQ(f.Build(u"a"), Z_OK);
  Surface none;
  // An empty destination surface is rejected.
  EXPECT_EQ(f.DrawText(none, 0, 0, u"a"), Z_E_INVALIDARG);
  // Null text draws nothing and still succeeds.
  EXPECT_EQ(f.DrawText(dst, 0, 0, static_cast<const WCHAR*>(nullptr)), Z_OK);
}

// Columns of row `y` of `s` that are not `bg`, as a string of '#' and '.'.
std::string Row(const Surface& s, int y, uint16_t bg) {
  std::string out;
  // A pixel equal to the background shows as '.', and any other value shows as '#'.
  for (int x = 0; x < s.Width(); ++x) out += s.GetPixel(x, y) == bg ? '.' : '#';
  return out;
}

TEST(KitFont, MeasureAndAlignment) {
  KitFont f;
  MakeImage(f.Image(), {5, 7}, 3);
  ASSERT_EQ(f.Build(u"ab"), Z_OK);
  // Run widths 5 + 7 give 12.
  EXPECT_EQ(f.MeasureText(u"ab"), 12);
  EXPECT_EQ(f.MeasureText(u""), 0);
  EXPECT_EQ(f.MeasureText(u"a?b"), 12);  // no glyph: no width
  f.SetSpacing(1);
  // With spacing 1, spacing is added between neighbouring characters: "ab" is 12 + 1. In "a?b" the
  // unknown character still adds its gap: 12 + 2.
  EXPECT_EQ(f.MeasureText(u"ab"), 13);
  EXPECT_EQ(f.MeasureText(u"a?b"), 14);  // the missing one still takes its spacing
  f.SetSpacing(0);

  struct Case {
    uint32_t align;
    int x;
    const char* row;
  };
  // Here x is the anchor. Left starts at 10. Center starts at 10 - 12 / 2 = 4. Right ends at 12,
  // so it starts at 0. An alignment of 0 acts as left. Right at 40 starts at 28, so only columns
  // 28..31 land on the 32-wide surface.
  const Case cases[] = {
      {kTextLeft, 10, "..........############.........."},
      {kTextCenter, 10, "....############................"},
      {kTextRight, 12, "############...................."},
      {0, 10, "..........############.........."},
      {kTextRight, 40, "............................####"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    Surface dst(32, 3);
    dst.Fill(0x1111);
    ASSERT_EQ(f.DrawText(dst, c.x, 0, u"ab", c.align), Z_OK);
    EXPECT_EQ(Row(dst, 0, 0x1111), c.row);
    // The glyphs are 2 rows tall (image height 3 minus the marker row) and are drawn from y = 0,
    // so destination row 2 stays untouched.
    EXPECT_EQ(Row(dst, 2, 0x1111), "................................");  // glyphs start at the top
  }
}

TEST(KitFont, ColourAndOpacityReachTheGlyphs) {
  KitFont f;
  MakeImage(f.Image(), {2}, 2);
  f.Image().SetPixel(1, 1, 0x0000);
  // Glyph column 2 becomes the key, so the second glyph pixel must stay transparent under every
  // flag.
  f.Image().SetPixel(2, 1, kColorKey565);  // a transparent pixel inside the glyph
  ASSERT_EQ(f.Build(u"x"), Z_OK);
  Surface dst(4, 1);
  dst.Fill(0x0000);
  BlitFx fx;
  fx.color = 0x0000FF;  // red
  ASSERT_EQ(f.DrawText(dst, 0, 0, u"x", kTextLeft, kBlitColorFill, &fx), Z_OK);
  // The colour-fill flag replaces the glyph's black with the fill colour, converted to 565.
  EXPECT_EQ(dst.GetPixel(0, 0), 0xF800);
  EXPECT_EQ(dst.GetPixel(1, 0), 0x0000);  // the key stays transparent

  dst.Fill(0xFFFF);
  // With opacity 0, the white destination is left as it was.
  fx.opacity = 0;
  ASSERT_EQ(f.DrawText(dst, 0, 0, u"x", kTextLeft, kBlitOpacity, &fx), Z_OK);
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFFFF);
}

}  // namespace
}  // namespace plat
