#include "framework/ui/text_label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/gfx/font_test_util.h"
#include "tests/framework/ui/control_fixture.h"

namespace {

using Lines = std::vector<std::u16string>;

constexpr uint16_t kInk = testutil::kGlyphInk;
constexpr uint16_t kMagenta = plat::kColorKey565;
constexpr uint16_t kBackground = 0x07E0;
constexpr int kGlyph = 3;  // every glyph of the test fonts is 3 pixels wide

// A font of the 95 ASCII characters, every glyph kGlyph wide; the image is
// imageHeight high (the font's height is one less).
void MakeFixedFont(CBitmapFont& font, int imageHeight, bool alpha = false) {
  ASSERT_EQ(testutil::MakeFont(font, std::vector<int>(95, kGlyph), nullptr, alpha, imageHeight), Z_OK);
}

Lines LinesOf(const CTextLabel& label) {
  Lines out;
  for (const CWideString& l : label.GetLines()) out.emplace_back(l.c_str());
  return out;
}

// A text and the lines it is laid out in.
struct WrapCase {
  const char16_t* text;
  Lines lines;
};

std::string Narrow(const char16_t* text) { return std::string(text, text + std::char_traits<char16_t>::length(text)); }

class TextLabelTest : public ::testing::Test {
 protected:
  TextLabelTest() {
    root.Create(1, plat::Rect{0, 0, 200, 100}, nullptr, 0);
    MakeFixedFont(font, 5);
    MakeFixedFont(tallFont, 21);
  }
  ~TextLabelTest() override { g_pWndDefaultFont = nullptr; }

  // The lines of a text in a label of `style` with room for seven
  // characters and no more.
  Lines Wrapped(const char16_t* text, uint32_t style) {
    CTextLabel label;
    label.CreateWithFont(2, plat::Rect{0, 0, 7 * kGlyph, 40}, &root, style, &font, text, kLabelAlignLeft, 0);
    return LinesOf(label);
  }

  uitest::RecorderWnd root;
  CBitmapFont font;      // height 4
  CBitmapFont tallFont;  // height 20
};

TEST_F(TextLabelTest, TextSplitsAtTheBackslashNEscape) {
  struct Case {
    const char16_t* text;
    Lines lines;
  } cases[] = {
      {u"a\\nb", {u"a", u"b"}},
      {u"a\\n\\nb", {u"a", u"", u"b"}},
      {u"a\\n", {u"a", u""}},
      {u"\\n", {u"", u""}},
      {u"", {}},
      {u"a\\xb\\", {u"a\\xb\\"}},  // other backslashes stay
      {u"a\nb", {u"a\nb"}},        // a real line feed is no escape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    CTextLabel label;
    label.CreateWithFont(2, plat::Rect{0, 0, 100, 40}, &root, 0, &font, c.text, kLabelAlignLeft, 0);
    EXPECT_EQ(LinesOf(label), c.lines);
  }
}

TEST_F(TextLabelTest, WordWrapBreaksGreedilyAtBlanks) {
  const WrapCase cases[] = {
      {u"abc def ghijk lmn", {u"abc def", u"ghijk", u"lmn"}},
      {u"abcdefghij", {u"abcdefghij"}},                   // wider than the label: whole
      {u"abc abcdefghij x", {u"abc", u"abcdefghij", u"x"}},
      {u"abcdefghij klm", {u"abcdefghij", u"klm"}},
      {u"abc defghijklm", {u"abc", u"defghijklm"}},       // the end closes the wide word
      {u"abcdefg  xy", {u"abcdefg", u" xy"}},             // only the break's blank goes
      {u"ab ", {u"ab "}},
      {u"abc\\ndefgh ij", {u"abc", u"defgh", u"ij"}},
      {u"a\\n\\nb", {u"a", u"", u"b"}},
  };
  for (const WrapCase& c : cases) EXPECT_EQ(Wrapped(c.text, kLabelStyleWordWrap), c.lines) << Narrow(c.text);

  // Without any font every text measures 0: paragraphs stay whole.
  CTextLabel none;
  none.CreateDefaultFont(2, plat::Rect{0, 0, 7, 40}, &root, kLabelStyleWordWrap, u"abc def ghijk", kLabelAlignLeft, 0);
  EXPECT_EQ(LinesOf(none), (Lines{u"abc def ghijk"}));
  EXPECT_EQ(none.MeasureText(CWideString(u"abc")), 0);
  EXPECT_EQ(none.GetTextHeight(), 0);
}

// With 0x4000 a word wider than the label (a file name) goes over lines
// instead of running past the label's edge.
TEST_F(TextLabelTest, BreakWordsSplitsAWordWiderThanTheLabel) {
  const WrapCase cases[] = {
      {u"abcdefghijklmnop", {u"abcdefg", u"hijklmn", u"op"}},
      {u"abcd-efghij", {u"abcd-", u"efghij"}},                   // after a separator
      {u"abc.def.ghi", {u"abc.", u"def.ghi"}},
      {u"ab.cdefghij", {u"ab.cdef", u"ghij"}},                   // not when the line stays under half full
      {u"x abcdefghij yz", {u"x", u"abcdefg", u"hij yz"}},       // the rest goes on with the next words
      {u"kept as\\nregistry.db.corrupt-1.", {u"kept as", u"registr", u"y.db.", u"corrupt", u"-1."}},
      {u"abc def", {u"abc def"}},
  };
  for (const WrapCase& c : cases) {
    const Lines lines = Wrapped(c.text, kLabelStyleWordWrap | kLabelStyleBreakWords);
    EXPECT_EQ(lines, c.lines) << Narrow(c.text);
    for (const std::u16string& line : lines) EXPECT_LE(line.size(), 7u) << Narrow(c.text);
  }
  // Narrower than one character: one character a line, and it ends.
  CTextLabel narrow;
  narrow.CreateWithFont(2, plat::Rect{0, 0, kGlyph - 1, 40}, &root, kLabelStyleWordWrap | kLabelStyleBreakWords,
                        &font, u"ab cd", kLabelAlignLeft, 0);
  EXPECT_EQ(LinesOf(narrow), (Lines{u"a", u"b", u"c", u"d"}));
}

TEST_F(TextLabelTest, FittedHeightFollowsTheText) {
  CTextLabel label;
  label.CreateWithFont(2, plat::Rect{10, 10, 60, 10}, &root, kLabelStyleFitHeight, &tallFont, u"abc",
                       kLabelAlignLeft, 0);
  EXPECT_EQ(label.m_rcWindow.Height(), 18);  // one line of a 20-pixel font
  EXPECT_EQ(label.GetCache().Height(), 18);
  label.SetText(u"a\\nb\\nc");
  EXPECT_EQ(label.m_rcWindow.Height(), 54);
  EXPECT_EQ(label.GetCache().Height(), 54);

  // An empty text fits to height 0: no cache surface, nothing drawn.
  label.SetText(u"");
  EXPECT_EQ(label.m_rcWindow.Height(), 0);
  EXPECT_FALSE(label.GetCache().IsValid());
  plat::Surface target(200, 100);
  target.Fill(kBackground);
  uitest::DrawAll(&root, target);
  EXPECT_EQ(target.GetPixel(10, 10), kBackground);
  label.OnMessage(kWndMsgRestoreSurfaces, 0, 0);
  EXPECT_FALSE(label.GetCache().IsValid());

  CTextLabel empty;
  empty.CreateWithFont(3, plat::Rect{10, 50, 60, 50}, &root, kLabelStyleFitHeight, &tallFont, u"",
                       kLabelAlignLeft, 0);
  EXPECT_FALSE(empty.GetCache().IsValid());
  empty.SetText(u"x");
  EXPECT_EQ(empty.m_rcWindow.Height(), 18);
  EXPECT_TRUE(empty.GetCache().IsValid());
}

TEST_F(TextLabelTest, AlignmentAndColour) {
  struct Case {
    uint32_t align;
    uint32_t color;
    int firstInk;  // -1: nothing drawn
    uint16_t ink;
  } cases[] = {
      {kLabelAlignLeft, 0, 0, kInk},
      {kLabelAlignCenter, 0, 12, kInk},  // "ab" is 6 wide, centred on 15
      {kLabelAlignRight, 0, 24, kInk},   // ends at 30
      {kLabelAlignLeft, 0x0000FF, 0, 0xF800},  // red, as a colour value
      {0x40000, 0, -1, 0},
      {0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.align << " colour " << c.color);
    CTextLabel label;
    label.CreateWithFont(2, plat::Rect{0, 0, 30, 4}, &root, 0, &font, u"ab", c.align, c.color);
    ASSERT_TRUE(label.IsCached());
    const plat::Surface& cache = label.GetCache();
    int first = -1;
    for (int x = 0; x < cache.Width() && first < 0; ++x)
      if (cache.GetPixel(x, 0) != kMagenta) first = x;
    EXPECT_EQ(first, c.firstInk);
    if (first >= 0) {
      EXPECT_EQ(cache.GetPixel(first, 0), c.ink);
    }
  }

  // The default font is always drawn in its own colours.
  g_pWndDefaultFont = &font;
  CTextLabel plain;
  plain.CreateDefaultFont(2, plat::Rect{0, 0, 30, 4}, &root, 0, u"ab", kLabelAlignLeft, 0x0000FF);
  EXPECT_EQ(plain.GetCache().GetPixel(0, 0), kInk);
}

TEST_F(TextLabelTest, CachedLabelBlitsKeyedAndAlphaFontDrawsDirectly) {
  CBitmapFont soft;
  MakeFixedFont(soft, 5, true);
  struct Case {
    CBitmapFont* font;
    uint32_t style;
    bool cached;
    uint16_t gap;  // the pixel beside the text
  } cases[] = {
      {&font, kWndStyleKeyedBlit, true, kBackground},
      {&font, 0, true, kMagenta},  // without the key the cache's background shows
      {&soft, 0, false, kBackground},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cached " << c.cached << " style " << c.style);
    CTextLabel label;
    label.CreateWithFont(2, plat::Rect{20, 10, 60, 14}, &root, c.style, c.font, u"ab", kLabelAlignLeft, 0);
    EXPECT_EQ(label.IsCached(), c.cached);
    EXPECT_EQ(label.GetCache().IsValid(), c.cached);
    plat::Surface target(200, 100);
    target.Fill(kBackground);
    uitest::DrawAll(&root, target);
    EXPECT_EQ(target.GetPixel(20, 10), kInk);
    EXPECT_EQ(target.GetPixel(30, 10), c.gap);
  }
}

TEST_F(TextLabelTest, ALabelPartlyOutsideItsParentShowsOnlyTheInsideAndMovesWithIt) {
  // Three lines of 4 pixels in a 20-pixel-high box (a scroll view) at
  // (20, 40); the label sticks out above it by 2 rows, or below it.
  CBitmapFont soft;
  MakeFixedFont(soft, 5, true);
  for (const bool cached : {true, false}) {
    for (const int top : {-2, 18}) {
      SCOPED_TRACE(testing::Message() << "cached " << cached << " top " << top);
      uitest::RecorderWnd box;
      box.Create(3, plat::Rect{20, 40, 100, 60}, &root, 0);
      CTextLabel label;
      label.CreateWithFont(2, plat::Rect{0, top, 40, top + 12}, &box, kWndStyleKeyedBlit, cached ? &font : &soft,
                           u"a\\na\\na", kLabelAlignLeft, 0);
      plat::Surface target(200, 100);
      target.Fill(kBackground);
      uitest::DrawAll(&root, target);
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
          if (target.GetPixel(x, y) != kBackground) {
            ASSERT_GE(y, 40) << x;
            ASSERT_LT(y, 60) << x;
          }
      // The lines (4 rows each, 2 apart) sit where the label's place puts
      // them: the last row of ink 8 rows below its top.
      if (top < 0) {
        EXPECT_EQ(target.GetPixel(20, 40 + top + 7), kInk);
        EXPECT_EQ(target.GetPixel(20, 40 + top + 8), kBackground);
      } else {
        EXPECT_EQ(target.GetPixel(20, 59), kInk);
      }
    }
  }
}

TEST_F(TextLabelTest, ReleaseThenRestoreRendersTheCacheAgain) {
  CTextLabel label;
  label.CreateWithFont(2, plat::Rect{0, 0, 40, 12}, &root, kLabelStyleWordWrap, &font, u"ab cd\\nef",
                       kLabelAlignCenter, 0x00FF00);
  std::vector<uint16_t> before(label.GetCache().Pixels(), label.GetCache().Pixels() + 40 * 12);
  EXPECT_EQ(CBaseWnd::BroadcastAll(kWndMsgReleaseSurfaces, 0, 0), 0);
  EXPECT_FALSE(label.GetCache().IsValid());
  CBaseWnd::BroadcastAll(kWndMsgRestoreSurfaces, 0, 0);
  ASSERT_TRUE(label.GetCache().IsValid());
  std::vector<uint16_t> after(label.GetCache().Pixels(), label.GetCache().Pixels() + 40 * 12);
  EXPECT_EQ(after, before);
  // Nothing is passed on to the parent: the root saw only the broadcasts.
  EXPECT_EQ(root.Types(), (std::vector<uint32_t>{kWndMsgReleaseSurfaces, kWndMsgRestoreSurfaces}));

  // A size change renders into a new cache.
  label.SetBounds(0, 0, 50, 20);
  EXPECT_EQ(label.GetCache().Width(), 50);
  EXPECT_EQ(label.GetCache().Height(), 20);
  EXPECT_NE(label.GetCache().GetPixel(25 - 3, 0), kMagenta);  // centred on the new middle
}

TEST_F(TextLabelTest, OwnFontUsesTheLabelCharacterList) {
  const WCHAR* list = GetLabelCharList();
  const std::u16string s(list);
  ASSERT_EQ(s.size(), static_cast<size_t>(kLabelFontChars));
  EXPECT_EQ(s[0x27 - 0x20], u'`');
  EXPECT_EQ(s.find(u'\''), std::u16string::npos);
  EXPECT_EQ(s[95], u'А');
  EXPECT_EQ(s[95 + 6], u'Ё');
  EXPECT_EQ(s[95 + 33 + 6], u'ё');

  uitest::WndPackages packs({uitest::Item(4001, testutil::FontImageEbm(std::vector<int>(kLabelFontChars, 2))),
                             uitest::Item(4002, testutil::ToBytes("not an image")),
                             uitest::Item(4010, uitest::GreyEbm(1, 1, 0))});  // 4005 lies in the range
  CTextLabel label;
  ASSERT_EQ(label.CreateWithOwnFont(2, plat::Rect{0, 0, 40, 4}, &root, 0, 4001, u"Ёж`", kLabelAlignLeft, 0), Z_OK);
  ASSERT_NE(label.GetFont(), nullptr);
  EXPECT_NE(label.GetFont()->Glyph(u'Ж'), nullptr);
  EXPECT_NE(label.GetFont()->Glyph(u'`'), nullptr);
  EXPECT_EQ(label.GetFont()->Glyph(u'\''), nullptr);
  EXPECT_EQ(label.MeasureText(CWideString(u"Ёж`")), 6);
  EXPECT_EQ(label.GetCache().GetPixel(0, 0), kInk);
  EXPECT_EQ(label.m_bOwnsFont, 1);

  struct Case {
    uint32_t id;
    bool notFound;  // else the image loader's own code
  } failures[] = {{4005, true}, {4002, false}};
  for (const Case& c : failures) {
    CTextLabel broken;
    const ZRESULT r = broken.CreateWithOwnFont(3, plat::Rect{0, 0, 40, 4}, &root, 0, c.id, u"ab", kLabelAlignLeft, 0);
    EXPECT_TRUE(ZFailed(r)) << c.id;
    EXPECT_EQ(r == Z_E_OUTOFMEMORY, c.notFound) << c.id;
    EXPECT_TRUE(broken.GetLines().empty()) << c.id;  // created, but without text
  }
}

TEST_F(TextLabelTest, OwnFontWithoutPackagesFails) {
  CTextLabel label;
  EXPECT_EQ(label.CreateWithOwnFont(2, plat::Rect{0, 0, 40, 4}, &root, 0, 4001, u"ab", kLabelAlignLeft, 0),
            Z_E_OUTOFMEMORY);
  EXPECT_EQ(label.m_bInputEnabled, 0);
}

}  // namespace
