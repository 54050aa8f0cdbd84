/*
 * Tests CWideString, a UTF-16 string that also keeps an ANSI copy. It covers clamping of substring
 * and search arguments, replace counts, Format results longer than any fixed buffer, and appends
 * and assignments whose argument points into the string itself. It also covers
 * one-byte-per-character ANSI conversion, UTF-8 round trips, the direct GetBuffer/ReleaseBuffer
 * protocol, comparison and moves. Results are compared through Show, which converts to UTF-8.
 */
#include "framework/core/wide_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Show(const CWideString& s) { return s.ToUtf8(); }

TEST(WideString, DefaultIsEmptyWithEmptyAnsiCopy) {
  CWideString s;
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_STREQ(s.GetAnsi(), "");
  EXPECT_EQ(s.c_str()[0], 0);
}

TEST(WideString, SubstringsClampTheirArguments) {
  struct Case {
    const char16_t* text;
    char op;  // L left, R right, M mid(first, count), m mid(first)
    int a, b;
    const char* expected;
  };
  // Out-of-range arguments are clamped rather than rejected: a negative count gives "", a count
  // past the end stops at the end, a negative first counts as 0 (Mid(-2, 2) gives "ab"), and a
  // first at or beyond the length gives "". Mid(3, INT32_MAX) must not overflow when first and
  // count are added.
  const Case cases[] = {
      {u"abc", 'L', -3, 0, ""},      {u"abc", 'R', -3, 0, ""},
      {u"abc", 'L', 100, 0, "abc"},  {u"abc", 'R', 100, 0, "abc"},
      {u"abc", 'L', 2, 0, "ab"},     {u"abc", 'R', 2, 0, "bc"},
      {u"abc", 'L', 0, 0, ""},       {u"abc", 'R', 3, 0, "abc"},
      {u"abcd", 'M', 1, 100, "bcd"}, {u"abcd", 'M', 5, 1, ""},
      {u"abcd", 'M', -2, 2, "ab"},   {u"abcd", 'M', 1, -5, ""},
      {u"abcd", 'M', 4, 1, ""},      {u"abcd", 'M', 0, 4, "abcd"},
      {u"abcd", 'M', 3, 2147483647, "d"},
      {u"abcd", 'm', 2, 0, "cd"},    {u"abcd", 'm', -1, 0, "abcd"},
      {u"abcd", 'm', 9, 0, ""},      {u"", 'M', 0, 1, ""},
  };
  for (const Case& c : cases) {
    CWideString s(c.text);
    CWideString r = c.op == 'L'   ? s.Left(c.a)
                    : c.op == 'R' ? s.Right(c.a)
                    : c.op == 'M' ? s.Mid(c.a, c.b)
                                  : s.Mid(c.a);
    EXPECT_EQ(Show(r), c.expected) << Show(s) << " " << c.op << "(" << c.a << ", " << c.b << ")";
    EXPECT_EQ(Show(s), Show(CWideString(c.text)));  // the source is untouched
  }
}

TEST(WideString, FindRespectsTheStartIndex) {
  CWideString s(u"abc");
  EXPECT_EQ(s.Find(u'c'), 2);
  EXPECT_EQ(s.Find(u'a', 1), -1);
  EXPECT_EQ(s.Find(u'c', 3), -1);  // start at the length
  EXPECT_EQ(s.Find(u'a', -4), 0);  // a negative start counts as 0
  EXPECT_EQ(s.Find(u"bc"), 1);
  EXPECT_EQ(s.Find(u"bc", 2), -1);
  EXPECT_EQ(s.Find(u"c", 3), -1);  // non-empty text from start = length
  // Empty text is found at the start index, even when the start equals the length (3), but not
  // when it is past it (4).
  EXPECT_EQ(s.Find(u"", 3), 3);
  EXPECT_EQ(s.Find(u"", 4), -1);
  EXPECT_EQ(s.Find(u"ab", -1), 0);
  EXPECT_EQ(s.Find(static_cast<const WCHAR*>(nullptr)), -1);
  EXPECT_EQ(CWideString(u"a\\b\\c").Find(u'\\', 2), 3);
}

TEST(WideString, ReplaceCountsChanges) {
  CWideString s(u"banana");
  // The result is the number of characters changed, so replacing a with a reports 0.
  EXPECT_EQ(s.Replace(u'a', u'a'), 0);
  EXPECT_EQ(s.Replace(u'a', u'b'), 3);
  EXPECT_EQ(Show(s), "bbnbnb");
  EXPECT_EQ(s.Replace(u'x', u'y'), 0);
}

TEST(WideString, FormatStoresLongResultsWhole) {
  CWideString s;
  std::u16string big(250, u'x');
  // 250 x's plus "[", "]" and "7" make 253 characters, all kept.
  s.Format(u"[%s]%d", big.c_str(), 7);
  EXPECT_EQ(s.GetLength(), 253);
  EXPECT_EQ(s.Right(3), CWideString(u"x]7"));

  CWideString name(u"Island");
  // A CWideString passes directly for %s; 12.25 printed with one decimal is expected as "12.2".
  s.Format(u"%s has %lu gold (%.1f%%)", name, 1234u, 12.25);
  EXPECT_EQ(Show(s), "Island has 1234 gold (12.2%)");
  s.Format(u"plain");
  EXPECT_EQ(Show(s), "plain");
}

TEST(WideString, BuildingOperations) {
  CWideString s;
  s.Empty();
  s.Append(u"text");
  EXPECT_EQ(Show(s), "text");

  CWideString t(u"long content");
  t.Empty();
  EXPECT_TRUE(t.IsEmpty());
  t.Append(u"abc");
  EXPECT_EQ(Show(t), "abc");
  t.AppendChar(u'!');
  t += u"?";
  t += CWideString(u"=");
  EXPECT_EQ(Show(t), "abc!?=");

  t.Assign(t);  // self-assignment leaves it unchanged
  EXPECT_EQ(Show(t), "abc!?=");
  CWideString& ref = t;
  t = ref;
  EXPECT_EQ(Show(t), "abc!?=");

  // Operations whose argument is the string's own text.
  t.Append(t.c_str());
  EXPECT_EQ(Show(t), "abc!?=abc!?=");
  t.AssignWide(t.c_str() + 6);
  EXPECT_EQ(Show(t), "abc!?=");
  // Joins the whole string with its part from index 3, "abc!?=" + "!?=".
  t.AssignConcat(t.c_str(), t.c_str() + 3);
  EXPECT_EQ(Show(t), "abc!?=!?=");

  const WCHAR raw[] = {u'x', u'y', u'z'};  // not terminated
  // Copies exactly two characters from an unterminated array, adds the terminator, and returns a
  // pointer to it; a negative count gives an empty string.
  WCHAR* end = s.AssignCopy(2, raw);
  EXPECT_EQ(Show(s), "xy");
  EXPECT_EQ(end, s.c_str() + 2);
  EXPECT_EQ(*end, 0);
  s.AssignCopy(-1, raw);
  EXPECT_TRUE(s.IsEmpty());

  s.AssignWide(nullptr);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(WideString, AnsiConversionsUseOneBytePerCharacter) {
  CWideString s;
  // Each byte becomes one character: 6 bytes give 6 characters, with 0xE9 as é and 0x80 as €.
  s.AssignAnsi("caf\xe9 \x80");
  EXPECT_EQ(s.GetLength(), 6);
  EXPECT_EQ(s, u"caf\u00e9 \u20ac");
  s.AppendChar(u'\u4e2d');  // not in the code page
  // A character with no byte in the code page becomes "?" in the ANSI copy.
  EXPECT_STREQ(s.GetAnsi(), "caf\xe9 \x80?");
  // ToAnsi returns a separate block that the caller releases with std::free.
  char* copy = s.ToAnsi();
  EXPECT_EQ(std::strlen(copy), 7u);
  EXPECT_STREQ(copy, "caf\xe9 \x80?");
  std::free(copy);
  s.AssignAnsi(nullptr);
  EXPECT_STREQ(s.GetAnsi(), "");

  CWideString path = CWideString::FromUtf8("/home/\xc3\xa9t\xc3\xa9/Data");
  EXPECT_EQ(path, u"/home/\u00e9t\u00e9/Data");
  EXPECT_EQ(path.ToUtf8(), "/home/\xc3\xa9t\xc3\xa9/Data");
}

TEST(WideString, DirectBufferAccess) {
  CWideString s(u"ab");
  // GetBuffer keeps the content and gives room for 10 characters plus a terminator;
  // ReleaseBuffer(n) sets the length to n, and with no argument it stops at the first 0.
  WCHAR* p = s.GetBuffer(10);
  EXPECT_EQ(Show(s), "ab");  // content kept
  for (int i = 0; i < 10; ++i) p[i] = static_cast<WCHAR>(u'0' + i);
  p[10] = 0;
  s.ReleaseBuffer(4);
  EXPECT_EQ(Show(s), "0123");

  p = s.GetBuffer(5);
  p[0] = u'z';
  p[1] = 0;
  s.ReleaseBuffer();
  EXPECT_EQ(Show(s), "z");

  // A length beyond the block, or a block without a 0, stops at its end.
  p = s.GetBuffer(3);
  for (int i = 0; i < 4; ++i) p[i] = u'q';
  s.ReleaseBuffer();
  EXPECT_EQ(Show(s), "qqq");
  s.GetBuffer(2);
  s.ReleaseBuffer(50);
  EXPECT_EQ(Show(s), "qqq");
}

TEST(WideString, ComparisonAndConcatenation) {
  CWideString a(u"Res"), b(u"res");
  EXPECT_FALSE(a == b);  // case-sensitive
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a == u"Res");
  EXPECT_TRUE(u"Res" == a);
  EXPECT_TRUE(a != u"Re");
  EXPECT_TRUE(u"Re" != a);
  EXPECT_EQ(Show(a + b), "Resres");
  EXPECT_EQ(Show(a + u"\\1"), "Res\\1");
  EXPECT_EQ(Show(u"SOFTWARE\\" + a), "SOFTWARE\\Res");

  CWideString moved(std::move(a));
  EXPECT_EQ(Show(moved), "Res");
  CWideString other;
  other = std::move(moved);
  EXPECT_EQ(Show(other), "Res");
}

}  // namespace
