/*
 * Tests the typed getters and setters of CInoSection and the section-index forms on CInoFile. Each
 * test rewrites one record, "key", in a single section and checks how numbers, doubles, booleans,
 * shapes, counted lists, hex bytes and wide strings are read from text and written back. The
 * fixture helpers set the order: With or Fresh first clears the section, a setter or getter runs,
 * and Written reads the stored text and then clears it. The index-form tests check that a null key
 * is rejected before a bad section index is.
 */
#include "framework/core/typed_values.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/ino_file.h"

namespace {

// A store with one writable section to read texts from and write values to.
class TypedValuesTest : public ::testing::Test {
 protected:
  // Builds one document holding one section named "values" and keeps its index for the CInoFile
  // forms and its pointer for the CInoSection forms; every test works in this one section.
  TypedValuesTest() {
    int doc = store_.NewDocument(0);
    index_ = store_.AddSection(doc, "values", 0);
    s_ = store_.GetSection(index_);
  }

  // The section with one record key = text.
  CInoSection& With(const char* text) {
    // Clearing first leaves "key" as the section's only record, so counts and lookups see nothing
    // from earlier cases; SetValue reports 1 when the record is written.
    s_->Clear();
    EXPECT_EQ(s_->SetValue("key", text), 1);
    return *s_;
  }
  // The section emptied, for a setter.
  CInoSection& Fresh() {
    s_->Clear();
    return *s_;
  }
  // The text the last setter wrote.
  std::string Written() {
    const char* value = s_->FindValue("key");
    std::string text = value ? value : "<none>";
    s_->Clear();
    return text;
  }

  CInoFile store_;
  int index_ = -1;
  CInoSection* s_ = nullptr;
};

// --- Numbers --------------------------------------------------------------------

struct NumberCase {
  const char* text;
  int32_t asInt;
  uint32_t asUInt;
  uint32_t asHex;
};

// GetInt reads signed decimal and stops at the first non-digit ("0x1A2B" gives 0, "1A2B" gives 1);
// GetUInt also takes a 0x prefix (0x1A2B = 6699); GetHex reads hex digits. Overflow saturates:
// "2147483648" gives INT32_MAX. Negatives wrap for the unsigned forms: "-42" gives 2^32 - 42 =
// 0xFFFFFFD6, and as hex it is -0x42 = 0xFFFFFFBE. Text with no digits reads 0, not the default
// 99.
TEST_F(TypedValuesTest, IntegersFollowTheDevicesConversions) {
  const NumberCase cases[] = {
      {"6699", 6699, 6699, 0x6699},
      {"0x1A2B", 0, 6699, 0x1A2B},
      {"1A2B", 1, 1, 0x1A2B},
      {"  -42 rest", -42, 0xFFFFFFD6u, 0xFFFFFFBEu},
      {"+7", 7, 7, 7},
      {"abc", 0, 0, 0xABC},
      {"", 0, 0, 0},
      {"2147483648", INT32_MAX, 2147483648u, 0xFFFFFFFFu},
      {"-2147483648", INT32_MIN, 2147483648u, 0xFFFFFFFFu},
      {"-99999999999", INT32_MIN, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"4294967296", INT32_MAX, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"0x", 0, 0, 0},
      {"0xZ", 0, 0, 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    CInoSection& s = With(c.text);
    EXPECT_EQ(s.GetInt("key", 99), c.asInt);
    EXPECT_EQ(s.GetUInt("key", 99), c.asUInt);
    EXPECT_EQ(s.GetHex("key", 99), c.asHex);
  }
  // Only a missing key returns the caller's default; an empty or junk value still parses to 0.
  EXPECT_EQ(s_->GetInt("absent", -5), -5);
  EXPECT_EQ(s_->GetUInt("absent", 5u), 5u);
  EXPECT_EQ(s_->GetHex("absent", 6u), 6u);

  // Setters write plain decimal, including the extreme values, so both write and read back without
  // loss.
  Fresh().SetInt("key", INT32_MIN);
  EXPECT_EQ(Written(), "-2147483648");
  Fresh().SetUInt("key", 0xFFFFFFFFu);
  EXPECT_EQ(Written(), "4294967295");
}

TEST_F(TypedValuesTest, DoublesKeepFifteenDigitsWhateverTheLocale) {
  // Another numeric locale, when the machine has one, must not change the text.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

  const double values[] = {123456.789012345, 0.1, -2.5e-10, 1e300, 3.0};
  for (double v : values) {
    SCOPED_TRACE(v);
    ASSERT_EQ(s_->SetDouble("key", v), 1);
    // Each value must come back bit for bit equal, so the written text has to carry enough digits
    // to round-trip.
    EXPECT_EQ(s_->GetDouble("key", 0), v);
    s_->Clear();
  }
  // 1/3 is written with 15 significant digits, "0.333333333333333", and small values switch to
  // exponent form, "-2.5e-10", with a dot even under a comma locale.
  Fresh().SetDouble("key", 1.0 / 3.0);
  EXPECT_EQ(Written(), "0.333333333333333");
  Fresh().SetDouble("key", -2.5e-10);
  EXPECT_EQ(Written(), "-2.5e-10");

  // Reading takes the longest numeric prefix: "7e" stops before the lone e and gives 7, "-2.25xyz"
  // gives -2.25; "inf" is not accepted and reads 0.
  EXPECT_EQ(With("1.5e3").GetDouble("key", 9), 1500.0);
  EXPECT_EQ(With("  -2.25xyz").GetDouble("key", 9), -2.25);
  EXPECT_EQ(With(".5").GetDouble("key", 9), 0.5);
  EXPECT_EQ(With("7e").GetDouble("key", 9), 7.0);
  EXPECT_EQ(With("abc").GetDouble("key", 9), 0.0);
  EXPECT_EQ(With("inf").GetDouble("key", 9), 0.0);
  EXPECT_EQ(s_->GetDouble("absent", 9), 9.0);

  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(TypedValuesTest, BooleansAcceptOneYesOnAndTrue) {
  struct Case {
    const char* text;
    bool expected;
  };
  // The match ignores case but looks at the whole word, so "yes!" is false; "1abc" is true because
  // only the leading 1 is checked, and a leading space is not skipped, so " 1" is false.
  const Case cases[] = {{"Yes", true},  {"ON", true},   {"1abc", true}, {"TRUE", true},
                        {"0", false},   {"no", false},  {"", false},    {"yes!", false},
                        {" 1", false},  {"off", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(With(c.text).GetBool("key", !c.expected), c.expected);
  }
  EXPECT_TRUE(s_->GetBool("absent", true));
  EXPECT_FALSE(s_->GetBool("absent", false));
  Fresh().SetBool("key", true);
  EXPECT_EQ(Written(), "1");
}

// --- Shapes ---------------------------------------------------------------------

TEST_F(TypedValuesTest, RectanglesColoursAndPointsRoundTrip) {
  plat::Rect r;
  // The text is left, top, width, height: "10 20 30 40" gives right = 10 + 30 = 40 and bottom = 20
  // + 40 = 60, and SetRect writes the width and height back.
  ASSERT_TRUE(With("10 20 30 40").GetRect("key", r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 60);
  Fresh().SetRect("key", r);
  EXPECT_EQ(Written(), "10 20 30 40");

  ASSERT_TRUE(With("5 6").GetRect("key", r));  // missing numbers read 0
  EXPECT_EQ(r.right, 5);
  EXPECT_EQ(r.bottom, 6);
  // Right is left + width = 2147483647 + 1, which wraps to INT32_MIN instead of failing.
  ASSERT_TRUE(With("2147483647 0 1 1").GetRect("key", r));  // wraps like the device
  EXPECT_EQ(r.right, INT32_MIN);
  plat::Rect untouched{1, 2, 3, 4};
  EXPECT_FALSE(s_->GetRect("absent", untouched));
  EXPECT_EQ(untouched.right, 3);

  ZColorRef colour = 0;
  ASSERT_TRUE(With("255 0 128").GetColor("key", colour));
  // The three numbers are red, green and blue: 255 + (0 << 8) + (128 << 16) = 8388863.
  EXPECT_EQ(colour, 8388863u);
  Fresh().SetColor("key", colour);
  EXPECT_EQ(Written(), "255 0 128");
  // 256 keeps 0, -1 keeps 255, 300 keeps 300 - 256 = 44.
  ASSERT_TRUE(With("256 -1 300").GetColor("key", colour));  // low 8 bits of each
  EXPECT_EQ(colour, ZRGB(0, 255, 44));

  ZPoint p{9, 9};
  // "x" stops the reading, so y reads 0 and the earlier 9 is overwritten.
  ASSERT_TRUE(With("-3 x").GetPoint("key", p));
  EXPECT_EQ(p, (ZPoint{-3, 0}));
  Fresh().SetPoint("key", ZPoint{7, -8});
  EXPECT_EQ(Written(), "7 -8");

  int four[4] = {};
  ASSERT_TRUE(With("1,2 3 4").GetFourInts("key", four));  // "," ends the numbers
  EXPECT_EQ(std::vector<int>(four, four + 4), (std::vector<int>{1, 0, 0, 0}));
  int eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Fresh().SetEightInts("key", eight);
  EXPECT_EQ(Written(), "1 2 3 4 5 6 7 8");
  int back[8] = {};
  ASSERT_TRUE(With("1 2 3 4 5 6 7 8").GetEightInts("key", back));
  EXPECT_EQ(std::vector<int>(back, back + 8), std::vector<int>(eight, eight + 8));

  s_->Clear();
  s_->SetValue("x", "3");
  s_->SetValue("y", "4");
  s_->SetValue("w", "10");
  // Rect from separate x, y, w keys: right = 3 + 10 = 13; the absent h counts as 0, so bottom
  // equals top.
  s_->GetRectFromKeys(r);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 13);
  EXPECT_EQ(r.bottom, 4);
}

// --- Lists ----------------------------------------------------------------------

TEST_F(TypedValuesTest, CountedListsReadTheirCountAndBoundABadOne) {
  struct Case {
    const char* text;
    std::vector<int> expected;
  };
  // The first number is the count and the rest are the items: "3 5 6" yields three items, with the
  // missing third as 0; a zero or negative count yields none; a huge count is bounded, here to the
  // two numbers present; empty text still succeeds with no items.
  const Case cases[] = {
      {"3 5 6", {5, 6, 0}},
      {"0 1 2", {}},
      {"-2 1 2", {}},
      {"2000000000 1 2", {1, 2}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CIntArray array;
    array.Add(42);
    // The 42 added beforehand must not survive, so a successful read replaces the array's
    // contents.
    ASSERT_TRUE(With(c.text).GetIntArray("key", array));
    EXPECT_EQ(std::vector<int>(array.begin(), array.end()), c.expected);
  }
  CIntArray untouched;
  untouched.Add(1);
  EXPECT_FALSE(s_->GetIntArray("absent", untouched));
  EXPECT_EQ(untouched.GetSize(), 1);

  CPointArray points;
  ASSERT_TRUE(With("2 1 2 3").GetPointArray("key", points));
  ASSERT_EQ(points.GetSize(), 2);
  EXPECT_EQ(points[0], (ZPoint{1, 2}));
  EXPECT_EQ(points[1], (ZPoint{3, 0}));
  // A count of 99999 with three numbers after it is bounded to one point.
  ASSERT_TRUE(With("99999 1 2 3").GetPointArray("key", points));
  EXPECT_EQ(points.GetSize(), 1);
}

TEST_F(TypedValuesTest, StoredCountsAreCutToWhatTheSectionCanHold) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {{"1", 1}, {"0", 0}, {"-7", 0}, {"junk", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(With(c.text).GetStoredCount("key"), c.expected);
  }
  EXPECT_EQ(Fresh().GetStoredCount("absent"), 0);
  // A claim of billions in a section of one record: a handful at most.
  EXPECT_LT(With("2000000000").GetStoredCount("key"), 4);
  // Every added entry raises the ceiling, so real counts are never cut.
  CInoSection& s = With("2000000000");
  // Adding 50 more records raises the bound on the same claimed count of two billion to at least
  // 50, while it still stays below 200.
  for (int i = 1; i <= 50; ++i) s.SetInt(("n" + std::to_string(i)).c_str(), i);
  EXPECT_GE(s.GetStoredCount("key"), 50);
  EXPECT_LT(s.GetStoredCount("key"), 200);
}

TEST_F(TypedValuesTest, IntListFillsANewOrTheCallersBlock) {
  const int values[] = {4, -5, 6};
  // The list is stored as its count followed by the values.
  ASSERT_EQ(s_->SetIntList("key", values, 3), 1);
  EXPECT_STREQ(s_->FindValue("key"), "3 4 -5 6");

  int* block = nullptr;
  int count = 0;
  // A null block with count 0 asks the getter to allocate; the block is released with std::free.
  ASSERT_TRUE(s_->GetIntList("key", &block, &count));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::vector<int>(block, block + 3), std::vector<int>(values, values + 3));
  std::free(block);

  int mine[5] = {};
  int* mineBlock = mine;
  // With a caller's block, count is its capacity on entry: 2 is too small for three values and
  // fails, 5 succeeds and count becomes 3.
  count = 2;
  EXPECT_FALSE(s_->GetIntList("key", &mineBlock, &count));  // too small
  count = 5;
  ASSERT_TRUE(s_->GetIntList("key", &mineBlock, &count));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(mine[1], -5);
  int* none = nullptr;
  // A null block with a nonzero count is refused rather than allocated.
  count = 5;
  EXPECT_FALSE(s_->GetIntList("key", &none, &count));
  EXPECT_FALSE(s_->GetIntList("absent", &mineBlock, &count));
  EXPECT_EQ(s_->SetIntList("key", nullptr, 2), -5);
}

TEST_F(TypedValuesTest, HexBytesRoundTripAndZeroWhatTheTextLacks) {
  const uint8_t bytes[] = {0x01, 0xAB, 0xFF};
  // Bytes are written as two lower-case hex digits each; a zero length or a null block is refused
  // with -4.
  ASSERT_EQ(s_->SetHexBytes("key", bytes, 3), 1);
  EXPECT_STREQ(s_->FindValue("key"), "01abff");
  EXPECT_EQ(s_->SetHexBytes("key", bytes, 0), -4);
  EXPECT_EQ(s_->SetHexBytes("key", nullptr, 3), -4);

  uint8_t* block = nullptr;
  // A capacity of 0 with a null block makes the getter allocate; it returns the byte count, 3.
  ASSERT_EQ(s_->GetHexBytes("key", &block, 0), 3);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 3), std::vector<uint8_t>(bytes, bytes + 3));
  std::free(block);

  // Five characters describe three bytes; the dash is skipped, so the last
  // byte gets no digits and must read 0, not whatever the block held.
  uint8_t mine[3] = {0x55, 0x55, 0x55};
  uint8_t* mineBlock = mine;
  ASSERT_EQ(With("AB-CD").GetHexBytes("key", &mineBlock, 3), 3);
  EXPECT_EQ(std::vector<uint8_t>(mine, mine + 3), (std::vector<uint8_t>{0xAB, 0xCD, 0x00}));
  // The text needs three bytes, so a capacity of 2 gives -2, and a missing key gives -1.
  EXPECT_EQ(s_->GetHexBytes("key", &mineBlock, 2), -2);
  EXPECT_EQ(s_->GetHexBytes("absent", &mineBlock, 3), -1);
  // "abc" needs two bytes; the lone last digit is the high nibble, giving 0xC0.
  ASSERT_EQ(With("abc").GetHexBytes("key", &mineBlock, 3), 2);
  EXPECT_EQ(mine[1], 0xC0);
}

// --- Text and keys ----------------------------------------------------------------

TEST_F(TypedValuesTest, StringsConvertThroughTheAnsiCodePage) {
  // Each character is stored as one byte of the ANSI code page, and GetString maps the bytes back
  // to the same characters.
  ASSERT_EQ(s_->SetString("key", u"Gr\u00FC\u00DFe \u20AC"), 1);
  EXPECT_STREQ(s_->FindValue("key"), "Gr\xFC\xDF" "e \x80");
  CWideString out;
  ASSERT_TRUE(s_->GetString("key", out));
  EXPECT_EQ(out, u"Gr\u00FC\u00DFe \u20AC");
  CWideString untouched(u"keep");
  EXPECT_FALSE(s_->GetString("absent", untouched));
  EXPECT_EQ(untouched, u"keep");
  EXPECT_EQ(s_->SetString(nullptr, u"x"), -4);
}

TEST_F(TypedValuesTest, IndexFormsCheckTheKeyFirstThenTheIndex) {
  ASSERT_EQ(store_.SetInt(index_, "n", 5), 1);
  ASSERT_EQ(store_.SetUInt(index_, "u", 7), 1);
  ASSERT_EQ(store_.SetBool(index_, "b", true), 1);
  ASSERT_EQ(store_.SetDouble(index_, "d", 0.25), 1);
  ASSERT_EQ(store_.SetString(index_, "s", CWideString(u"text")), 1);
  const uint8_t bytes[] = {0x12};
  ASSERT_EQ(store_.SetHexBytes(index_, "h", bytes, 1), 1);
  EXPECT_EQ(store_.GetInt(index_, "n", 0), 5);
  EXPECT_EQ(store_.GetUInt(index_, "u", 0), 7u);
  EXPECT_TRUE(store_.GetBool(index_, "b", false));
  EXPECT_EQ(store_.GetDouble(index_, "d", 0), 0.25);
  CWideString text;
  EXPECT_TRUE(store_.GetString(index_, "s", text));
  EXPECT_EQ(text, u"text");
  uint8_t* block = nullptr;
  EXPECT_EQ(store_.GetHexBytes(index_, "h", &block, 0), 1);
  std::free(block);
  EXPECT_EQ(store_.DeleteKey(index_, "n"), 1);

  // Section 7 does not exist: getters return the default, false, -1 or null, and setters return
  // -1.
  const int bad = 7;
  EXPECT_EQ(store_.GetInt(bad, "n", -3), -3);
  EXPECT_FALSE(store_.GetString(bad, "s", text));
  EXPECT_EQ(store_.GetHexBytes(bad, "h", &block, 0), -1);
  EXPECT_EQ(store_.FindValue(bad, "n"), nullptr);
  EXPECT_EQ(store_.SetInt(bad, "n", 1), -1);
  // A null key gives -4 even with a bad index, so the key is checked before the section is looked
  // up.
  EXPECT_EQ(store_.SetInt(bad, nullptr, 1), -4);
  EXPECT_EQ(store_.SetValue(bad, nullptr, "v"), -4);
  EXPECT_EQ(store_.DeleteKey(bad, nullptr), -4);
  EXPECT_EQ(store_.DeleteKey(bad, "n"), -1);
}

TEST(TypedTextTest, NumberedKeysAndNumbersOneAfterAnother) {
  EXPECT_EQ(NumberedKey("%d_res_name", 3), "3_res_name");
  EXPECT_EQ(NumberedKey("%d", 12), "12");
  int32_t v[3];
  // Whitespace, including tabs and newlines, is skipped before each number, and the returned
  // pointer is just past the last number read.
  const char* end = TextReadInts(" 1\t-2\n3 tail", v, 3);
  EXPECT_EQ(std::vector<int32_t>(v, v + 3), (std::vector<int32_t>{1, -2, 3}));
  EXPECT_STREQ(end, " tail");
  EXPECT_TRUE(TextEqualsNoCase("Gui", "gUI"));
  EXPECT_FALSE(TextEqualsNoCase("gui", "guis"));
}

}  // namespace
