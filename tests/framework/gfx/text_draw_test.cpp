/*
 * Checks where DrawBitmapText puts glyphs, how it spaces them and how it applies opacity and
 * colour effects, both with alpha glyphs and through the kit path. It also covers the shared
 * default font behind DrawDefaultText. Fonts come from MakeFont with the given glyph widths.
 * InkColumns finds the first and last column whose pixel differs from the background, so positions
 * are checked without knowing glyph shapes.
 */
#include "framework/gfx/text_draw.h"

#include <gtest/gtest.h>

#include "tests/framework/gfx/font_test_util.h"

using testutil::kGlyphInk;
using testutil::MakeFont;

namespace {

// Left- and rightmost columns holding a changed pixel, or -1.
std::pair<int, int> InkColumns(const plat::Surface& s, uint16_t background) {
  int first = -1, last = -1;
  for (int x = 0; x < s.Width(); ++x)
    for (int y = 0; y < s.Height(); ++y)
      if (s.GetPixel(x, y) != background) {
        if (first < 0) first = x;
        last = x;
      }
  return {first, last};
}

class TextDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_.Create(100, 10);
    target_.Fill(0);
  }
  plat::Surface target_;
};

TEST_F(TextDrawTest, AlignsOnTheGlyphWidths) {
  // Two glyphs of widths 5 and 7; the spacing is not part of the width.
  struct Case {
    const char* what;
    uint32_t align;
    int firstInk;
  };
  // The two glyphs span 5 + 7 = 12 columns. Left starts at x 50, right ends there (50 − 12 = 38),
  // and centre starts half the width back (50 − 6 = 44).
  const Case cases[] = {{"left", plat::kTextLeft, 50}, {"right", plat::kTextRight, 38}, {"centre", plat::kTextCenter, 44},
                        {"other flags start at x", 0, 50}};
  for (bool alpha : {true, false}) {
    CBitmapFont font;
    ASSERT_EQ(MakeFont(font, {5, 7}, u"ab", alpha), Z_OK);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (alpha ? " (alpha)" : " (kit)"));
      target_.Fill(0);
      ASSERT_EQ(DrawBitmapText(target_, 50, 0, u"ab", &font, c.align), Z_OK);
      EXPECT_EQ(InkColumns(target_, 0).first, c.firstInk);
      // The ink spans 12 columns, so the last column is first + 11.
      EXPECT_EQ(InkColumns(target_, 0).second, c.firstInk + 11);
      EXPECT_EQ(target_.GetPixel(c.firstInk, 0), kGlyphInk);  // glyph row 1 lands on y
      EXPECT_EQ(target_.GetPixel(c.firstInk, 4), 0);          // 4 rows high
    }
  }
}

TEST_F(TextDrawTest, AlphaGlyphsAdvanceBySpacingAndSkipMissingGlyphs) {
  CBitmapFont font;
  ASSERT_EQ(MakeFont(font, {2, 3}, u"ab", true), Z_OK);
  font.SetSpacing(1);
  // 'a' at 10..11 and a spacing pixel; '?' (Ж has no ANSI byte, '?' has no
  // glyph) advances by the spacing only; then 'b' at 14..16.
  ASSERT_EQ(DrawBitmapText(target_, 10, 0, u"a\u0416b", &font), Z_OK);
  EXPECT_EQ(target_.GetPixel(11, 0), kGlyphInk);
  EXPECT_EQ(target_.GetPixel(12, 0), 0);
  EXPECT_EQ(target_.GetPixel(13, 0), 0);
  EXPECT_EQ(target_.GetPixel(14, 0), kGlyphInk);
  // 'b' is 3 columns wide from column 14, so the last ink column is 16.
  EXPECT_EQ(InkColumns(target_, 0).second, 16);
}

TEST_F(TextDrawTest, OpacityAndColourNeedTheirRecord) {
  CBitmapFont font;
  ASSERT_EQ(MakeFont(font, {3}, u"a", true), Z_OK);
  plat::BlitFx fx;
  fx.opacity = 0;
  ASSERT_EQ(DrawBitmapText(target_, 0, 0, u"a", &font, plat::kTextLeft, 0, plat::kBlitOpacity, &fx), Z_OK);
  // Opacity 0 changes no pixel at all.
  EXPECT_EQ(InkColumns(target_, 0).first, -1);  // fully transparent

  fx.opacity = 255;
  fx.color = 0x0000FF;  // red as a colour value
  ASSERT_EQ(DrawBitmapText(target_, 0, 0, u"a", &font, plat::kTextLeft, 0, plat::kBlitColorFill, &fx), Z_OK);
  // The colour value 0x0000FF is drawn as 565 red 0xF800.
  EXPECT_EQ(target_.GetPixel(0, 0), 0xF800);

  // Without a record the flags have nothing to apply: the glyphs are drawn as
  // they are.
  target_.Fill(0);
  ASSERT_EQ(DrawBitmapText(target_, 0, 0, u"a", &font, plat::kTextLeft, 0, plat::kBlitColorFill | plat::kBlitOpacity,
                           nullptr),
            Z_OK);
  EXPECT_EQ(target_.GetPixel(0, 0), kGlyphInk);
}

TEST_F(TextDrawTest, Failures) {
  EXPECT_EQ(DrawBitmapText(target_, 0, 0, u"a", nullptr), Z_E_INVALIDARG);
  CBitmapFont noGlyphs;
  testutil::MakeFontImage(noGlyphs.Image(), {2});
  noGlyphs.CreateAlphaImage();
  // A font whose image and alpha image exist but which MakeFont did not set up is refused with
  // Z_E_INVALIDARG.
  EXPECT_EQ(DrawBitmapText(target_, 0, 0, u"a", &noGlyphs), Z_E_INVALIDARG);

  CBitmapFont font;
  ASSERT_EQ(MakeFont(font, {2}, u"a", true), Z_OK);
  EXPECT_EQ(DrawBitmapText(target_, 0, 0, u"", &font), Z_OK);
  // Empty and null text both succeed and draw nothing.
  EXPECT_EQ(DrawBitmapText(target_, 0, 0, nullptr, &font), Z_OK);
  EXPECT_EQ(InkColumns(target_, 0).first, -1);
}

TEST_F(TextDrawTest, DefaultFontDrawsInTheGivenColour) {
  DestroyDefaultFont();
  // While the default font is destroyed, DrawDefaultText fails with ZE_FAIL until
  // EnsureDefaultFont builds the font again.
  EXPECT_EQ(DrawDefaultText(target_, 0, 0, u"A", 0xFFFFFF), ZE_FAIL);
  ASSERT_EQ(EnsureDefaultFont(), Z_OK);
  plat::Surface screen(200, 20);
  screen.Fill(0);
  ASSERT_EQ(DrawDefaultText(screen, 100, 1, u"Hi", 0x0000FF, plat::kTextRight), Z_OK);
  auto ink = InkColumns(screen, 0);
  // Right-aligned at 100, the two characters end before column 100 and start at most 18 columns to
  // its left.
  EXPECT_GE(ink.first, 100 - 2 * 8 - 2);
  EXPECT_LT(ink.second, 100);
  bool red = false;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 20; ++y) red = red || screen.GetPixel(x, y) == 0xF800;
  EXPECT_TRUE(red);
  // The font is shared, so it is destroyed again to hand no state on to other tests.
  DestroyDefaultFont();
}

}  // namespace
