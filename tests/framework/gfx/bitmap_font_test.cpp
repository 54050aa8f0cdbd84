/*
 * Tests CBitmapFont: its built-in character lists and how Build turns row zero of an image into
 * glyph rectangles. Glyph runs are white pixels between separator pixels, and runs are matched in
 * order to the characters of a list. The ANSI glyph table is filled only when an alpha image
 * exists, while Glyph covers every character. Further tests load fonts from resource packs,
 * description keys, files and memory, and check the default font's single shared instance.
 */
#include "framework/gfx/bitmap_font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "tests/framework/gfx/font_test_util.h"

using testutil::Bytes;
using testutil::MakeFont;
using testutil::TempDir;
using testutil::Wide;

namespace {

// A null rectangle never matches.
bool SameRect(const plat::Rect* r, plat::Rect want) {
  return r && r->left == want.left && r->top == want.top && r->right == want.right && r->bottom == want.bottom;
}

TEST(CharLists, LengthsAndUniqueCharacters) {
  struct Case {
    uint32_t flag;
    const char16_t* name;
    size_t length;
  };
  // Each list's characters are distinct, so its size equals the size of its set. Names are
  // case-sensitive: "@en" and unknown names give 0, while a null name means "@EN".
  for (const Case& c : {Case{kCharsetEN, u"@EN", 95}, Case{kCharsetENRU, u"@ENRU", 161}, Case{kCharsetRU, u"@RU", 109}}) {
    const std::u16string list = GetCharsetList(c.flag);
    EXPECT_EQ(list.size(), c.length);
    EXPECT_EQ(std::set<char16_t>(list.begin(), list.end()).size(), c.length);
    EXPECT_EQ(CharsetFromName(c.name), c.flag);
  }
  EXPECT_EQ(CharsetFromName(nullptr), kCharsetEN);  // an absent key is "@EN"
  EXPECT_EQ(CharsetFromName(u"@en"), 0u);
  EXPECT_EQ(CharsetFromName(u"0123456789"), 0u);
  EXPECT_EQ(GetCharsetList(0x11), nullptr);

  const std::u16string en = GetCharsetList(kCharsetEN), enru = GetCharsetList(kCharsetENRU),
                       ru = GetCharsetList(kCharsetRU);
  EXPECT_EQ(en.front(), u' ');
  EXPECT_EQ(en.back(), u'~');
  // "@ENRU" is the 95 ASCII characters, then 33 upper-case and 33 lower-case Cyrillic letters (95
  // + 66 = 161), with lower case starting at 95 + 33 = 128.
  EXPECT_EQ(enru.substr(0, 95), en);
  EXPECT_EQ(enru.substr(95, 8), u"АБВГДЕЁЖ");
  EXPECT_EQ(enru.substr(128, 8), u"абвгдеёж");
  // "@RU" keeps the ASCII characters around the letters in their places, so
  // its 34th character is where "@EN" has the Latin A.
  EXPECT_EQ(en[33], u'A');
  EXPECT_EQ(ru[33], u'А');
  // "@RU" is 33 ASCII characters up to "@", 33 capitals, 6 ASCII characters at 66, 33 small
  // letters at 72, and "{|}~" at 105, for 109 in all.
  EXPECT_EQ(ru.substr(66, 6), u"[\\]^_`");
  EXPECT_EQ(ru.substr(72, 1), u"а");
  EXPECT_EQ(ru.substr(105), u"{|}~");
}

TEST(BitmapFont, GlyphRunsOfRowZero) {
  // separator, 3 pixels, separator, 2 pixels, separator
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "with alpha" : "kit only");
    CBitmapFont font;
    // With runs 3 and 2 the image is 1 + 4 + 3 = 8 pixels wide. Glyph a covers x 1 to 4 and b
    // covers 5 to 7, with right exclusive; top is 1 below the separator row, and bottom is the
    // height, 6.
    ASSERT_EQ(MakeFont(font, {3, 2}, u"ab", alpha, 6), Z_OK);
    EXPECT_TRUE(SameRect(font.Glyph(u'a'), {1, 1, 4, 6}));
    EXPECT_TRUE(SameRect(font.Glyph(u'b'), {5, 1, 7, 6}));
    if (alpha) {
      EXPECT_EQ(font.GetAnsiGlyphCount(), 2);
      EXPECT_TRUE(SameRect(font.GetAnsiGlyph('a'), {1, 1, 4, 6}));
      EXPECT_TRUE(SameRect(font.GetAnsiGlyph('b'), {5, 1, 7, 6}));
      EXPECT_EQ(font.GetAnsiGlyph('c'), nullptr);
    } else {
      EXPECT_EQ(font.GetAnsiGlyphCount(), 0);
      EXPECT_EQ(font.GetAnsiGlyph('a'), nullptr);
    }
  }

  // A run that reaches the right edge without a separator is no glyph.
  CBitmapFont open;
  testutil::MakeFontImage(open.Image(), {3, 2});
  // Turns the last separator white, so the b run reaches the right edge.
  open.Image().SetPixel(open.Image().Width() - 1, 0, 0xFFFF);
  testutil::MakeFontAlpha(*open.CreateAlphaImage(), open.Image());
  ASSERT_EQ(open.Build(u"ab"), Z_OK);
  EXPECT_EQ(open.GetAnsiGlyphCount(), 1);
  EXPECT_EQ(open.GetAnsiGlyph('b'), nullptr);
}

TEST(BitmapFont, ListsAndRunsOfDifferentLengths) {
  struct Case {
    const char* what;
    std::vector<int> runs;
    const char16_t* list;
    int glyphs;
    const char* present;
    const char* absent;
  };
  // The glyph count is the smaller of the run count and the list length.
  const Case cases[] = {
      {"list shorter than the runs", {2, 2, 2, 2}, u"ab", 2, "ab", ""},
      {"list longer than the runs", {2, 2}, u"abcd", 2, "ab", "cd"},
      {"ten digits", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, u"0123456789", 10, "0123456789", "a"},
      // A character the ANSI code page cannot show drops its run; the list
      // still advances, so "b" keeps the third run.
      {"unmappable character", {1, 2, 3}, u"a\u0416b", 2, "ab", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBitmapFont font;
    ASSERT_EQ(MakeFont(font, c.runs, c.list, true), Z_OK);
    EXPECT_EQ(font.GetAnsiGlyphCount(), c.glyphs);
    for (const char* p = c.present; *p; ++p) EXPECT_NE(font.GetAnsiGlyph(static_cast<uint8_t>(*p)), nullptr) << *p;
    for (const char* p = c.absent; *p; ++p) EXPECT_EQ(font.GetAnsiGlyph(static_cast<uint8_t>(*p)), nullptr) << *p;
  }
  CBitmapFont third;
  ASSERT_EQ(MakeFont(third, {1, 2, 3}, u"a\u0416b", true), Z_OK);
  // The ANSI b still takes the third run, 3 wide, and the kit's table keeps the unmappable
  // character with the second run, 2 wide.
  EXPECT_EQ(third.GetAnsiGlyph('b')->Width(), 3);
  EXPECT_EQ(third.Glyph(u'\u0416')->Width(), 2);  // the kit's table has it

  CBitmapFont empty;
  // An empty list is an invalid argument, and a font with no image built reports ZE_NOSECTION.
  EXPECT_EQ(MakeFont(empty, {2}, u"", true), Z_E_INVALIDARG);
  EXPECT_EQ(empty.GetAnsiGlyphCount(), 0);
  CBitmapFont noImage;
  EXPECT_EQ(noImage.Build(u"ab"), ZE_NOSECTION);
}

TEST(BitmapFont, BuiltInListsPlaceTheirRuns) {
  std::vector<int> runs;
  // 161 runs whose widths cycle 1 to 5, enough for the longest list, so neighbouring glyphs have
  // different widths.
  for (int i = 0; i < 161; ++i) runs.push_back(1 + i % 5);
  CBitmapFont en, ru, enru, none;
  testutil::MakeFontImage(en.Image(), runs);
  testutil::MakeFontImage(ru.Image(), runs);
  testutil::MakeFontImage(enru.Image(), runs);
  testutil::MakeFontImage(none.Image(), runs);
  ASSERT_EQ(en.BuildWithCharset(kCharsetEN), Z_OK);
  ASSERT_EQ(ru.BuildWithCharset(kCharsetRU), Z_OK);
  ASSERT_EQ(enru.BuildWithCharset(kCharsetENRU), Z_OK);
  ASSERT_EQ(none.BuildWithCharset(0x99), Z_OK);  // no list: the 95 ASCII characters

  ASSERT_NE(en.Glyph(u'A'), nullptr);
  // Cyrillic А is the 34th character of "@RU", so it takes the run that "@EN" gives to Latin A,
  // and "@RU" has no Latin A.
  EXPECT_TRUE(SameRect(ru.Glyph(u'А'), *en.Glyph(u'A')));  // the 34th run
  EXPECT_EQ(ru.Glyph(u'A'), nullptr);
  EXPECT_TRUE(SameRect(ru.Glyph(u'@'), *en.Glyph(u'@')));
  EXPECT_TRUE(SameRect(enru.Glyph(u'A'), *en.Glyph(u'A')));
  EXPECT_NE(enru.Glyph(u'я'), nullptr);
  EXPECT_EQ(en.Glyph(u'я'), nullptr);
  EXPECT_TRUE(SameRect(none.Glyph(u'~'), *en.Glyph(u'~')));
}

class FontLoadTest : public ::testing::Test {
 protected:
  // Writes a pack of the items into the temporary folder and returns its path as UTF-16.
  std::u16string WritePack(const std::vector<testutil::PackItem>& items) {
    return Wide(dir_.Write("fonts.pak", testutil::BuildPack(items)));
  }
  static testutil::PackItem Item(uint32_t id, Bytes data) {
    testutil::PackItem it;
    it.id = id;
    it.data = std::move(data);
    return it;
  }
  TempDir dir_;
};

TEST_F(FontLoadTest, FromPackages) {
  const std::vector<int> runs = {2, 3, 4};
  CResPackList packs;
  ASSERT_EQ(packs.AddPack(WritePack({Item(100, testutil::FontImageEbm(runs)), Item(101, testutil::FontAlphaEbm(runs)),
                                     Item(102, testutil::ToBytes("not an image"))})
                              .c_str()),
            0);

  CBitmapFont withAlpha;
  // Ids 100 and 101 are the image and alpha of runs 2, 3, 4; z takes the third run, 4 wide.
  EXPECT_EQ(CreateFontFromPack(&packs, &withAlpha, 100, 101, u"xyz"), &withAlpha);
  ASSERT_NE(withAlpha.GetAlphaImage(), nullptr);
  EXPECT_EQ(withAlpha.GetAnsiGlyphCount(), 3);
  EXPECT_EQ(withAlpha.GetAnsiGlyph('z')->Width(), 4);

  // A missing or unreadable alpha image leaves the font without soft edges.
  for (uint32_t alphaId : {0u, 555u, 102u}) {
    CBitmapFont font;
    font.CreateAlphaImage();
    // The alpha image created beforehand is removed when the alpha id is 0, missing (555) or not
    // an image (102).
    EXPECT_EQ(CreateFontFromPack(&packs, &font, 100, alphaId, u"xyz"), &font) << alphaId;
    EXPECT_EQ(font.GetAlphaImage(), nullptr) << alphaId;
    EXPECT_NE(font.Glyph(u'y'), nullptr) << alphaId;
  }

  // No list is "@EN": the three runs are blank, '!' and '"'.
  CBitmapFont en;
  ASSERT_EQ(CreateFontFromPack(&packs, &en, 100, 0, nullptr), &en);
  // The "@RU" list also starts with blank, ! and ", so " gets the same 4-wide run.
  EXPECT_EQ(en.Glyph(u'"')->Width(), 4);
  CBitmapFont named;
  ASSERT_EQ(CreateFontFromPack(&packs, &named, 100, 0, u"@RU"), &named);
  EXPECT_EQ(named.Glyph(u'"')->Width(), 4);

  CBitmapFont bad;
  // An image that is missing or unreadable, an empty list, or a null pack list or font each return
  // null.
  EXPECT_EQ(CreateFontFromPack(&packs, &bad, 999, 0, nullptr), nullptr);  // missing image
  EXPECT_EQ(CreateFontFromPack(&packs, &bad, 102, 0, nullptr), nullptr);  // unreadable image
  EXPECT_EQ(CreateFontFromPack(&packs, &bad, 100, 0, u""), nullptr);      // empty list
  EXPECT_EQ(CreateFontFromPack(nullptr, &bad, 100, 0, nullptr), nullptr);
  EXPECT_EQ(CreateFontFromPack(&packs, nullptr, 100, 0, nullptr), nullptr);
}

TEST_F(FontLoadTest, FromDescriptionKeys) {
  const std::vector<int> runs = {2, 3, 4};
  CResPackList packs;
  ASSERT_EQ(packs.AddPack(WritePack({Item(100, testutil::FontImageEbm(runs)), Item(101, testutil::FontAlphaEbm(runs))})
                              .c_str()),
            0);
  CInoFile store;
  const int doc = store.NewDocument(0);
  CInoSection* wnd = store.GetSection(store.AddSection(doc, "wnd", 256));
  ASSERT_NE(wnd, nullptr);
  // The keys for a prefix are prefix_font for the image id, prefix_font_a for the alpha id and
  // prefix_font_chars for the list.
  wnd->SetValue("text_font", "100");
  wnd->SetValue("text_font_a", "101");
  wnd->SetValue("text_font_chars", "xyz");
  wnd->SetValue("rate_text_font", "100");  // no alpha key, no list key

  CBitmapFont text;
  EXPECT_EQ(CreateFontFromPrefix(&packs, &text, wnd, "text"), &text);
  EXPECT_NE(text.GetAlphaImage(), nullptr);
  EXPECT_EQ(text.GetAnsiGlyph('y')->Width(), 3);

  CBitmapFont rate;  // an absent list key is "@EN"
  EXPECT_EQ(CreateFontFromPrefix(&packs, &rate, wnd, "rate_text"), &rate);
  EXPECT_EQ(rate.GetAlphaImage(), nullptr);
  // With "@EN", ! is the second character and takes the 3-wide run.
  EXPECT_EQ(rate.Glyph(u'!')->Width(), 3);

  CBitmapFont none;
  // A prefix with no keys reads image id 0 and fails, as do a null section or a null key name.
  EXPECT_EQ(CreateFontFromPrefix(&packs, &none, wnd, "title"), nullptr);  // image id 0
  EXPECT_EQ(CreateFontFromSection(&packs, &none, nullptr, "text_font", nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateFontFromSection(&packs, &none, wnd, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(FontLoadTest, FromFilesAndMemory) {
  const std::vector<int> runs = {1, 2};
  const std::u16string image = Wide(dir_.Write("f.ebm", testutil::FontImageEbm(runs)));
  const std::u16string alpha = Wide(dir_.Write("f_a.ebm", testutil::FontAlphaEbm(runs)));
  CBitmapFont font;
  // The image and alpha files hold runs 1 and 2, matched to the list "01".
  EXPECT_EQ(CreateFontFromFiles(nullptr, &font, image.c_str(), alpha.c_str(), u"01"), &font);
  EXPECT_NE(font.GetAlphaImage(), nullptr);
  EXPECT_EQ(font.GetAnsiGlyphCount(), 2);
  EXPECT_EQ(CreateFontFromFiles(nullptr, &font, Wide(dir_.path() + "/none.ebm").c_str(), nullptr, u"01"), nullptr);

  // Blocks handed to the memory loader are freed on every path.
  EXPECT_EQ(LoadFontImagesFromMemory(nullptr, 0, testutil::MallocCopy(Bytes{1}), 1, testutil::MallocCopy(Bytes{2}), 1),
            Z_E_INVALIDARG);
  CBitmapFont f2;
  // Three bytes are not an image, so the result is ZE_NOSECTION.
  EXPECT_EQ(LoadFontImagesFromMemory(&f2, 0, testutil::MallocCopy(Bytes{1, 2, 3}), 3, testutil::MallocCopy(Bytes{2}), 1),
            ZE_NOSECTION);
  Bytes ok = testutil::FontImageEbm(runs);
  // A valid image with unreadable alpha bytes still succeeds, just without an alpha image.
  EXPECT_EQ(LoadFontImagesFromMemory(&f2, 0, testutil::MallocCopy(ok), static_cast<uint32_t>(ok.size()),
                                     testutil::MallocCopy(Bytes{9, 9}), 2),
            Z_OK);
  EXPECT_EQ(f2.GetAlphaImage(), nullptr);  // the failed alpha image is gone
}

TEST(DefaultFont, BuiltOnceFromTheProgramsImage) {
  // Starts from no default font, since another test may have created one.
  DestroyDefaultFont();
  EXPECT_EQ(GetDefaultFont(), nullptr);
  CBitmapFont* font = CreateDefaultFont();
  ASSERT_NE(font, nullptr);
  // A second create returns the same instance rather than building a new one.
  EXPECT_EQ(CreateDefaultFont(), font);
  EXPECT_EQ(EnsureDefaultFont(), Z_OK);
  EXPECT_EQ(GetDefaultFont(), font);
  EXPECT_EQ(font->GetAlphaImage(), nullptr);
  // The expected size of the built-in image is 2740 by 18, with no alpha image and 95 glyphs, and
  // ~ is 8 wide.
  EXPECT_EQ(font->Image().Width(), 2740);
  EXPECT_EQ(font->Image().Height(), 18);
  EXPECT_EQ(font->GlyphCount(), 95);  // built with "@EN"
  ASSERT_NE(font->Glyph(u'~'), nullptr);
  EXPECT_EQ(font->Glyph(u'~')->Width(), 8);
  EXPECT_EQ(font->Glyph(u'Ж'), nullptr);

  // Returns 1 when an instance was destroyed and 0 when there was none.
  EXPECT_EQ(DestroyDefaultFont(), 1);
  EXPECT_EQ(DestroyDefaultFont(), 0);
  EXPECT_EQ(GetDefaultFont(), nullptr);
}

}  // namespace
