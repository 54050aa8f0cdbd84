#include "platform/system/text.h"

#include <gtest/gtest.h>

#include "platform/system/process.h"
#include "platform/system/temp_home.h"

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
namespace {

std::string Show(const std::u16string& s) { return Utf16ToUtf8(s); }

struct WideCase {
  const char16_t* fmt;
  std::vector<FormatArg> args;
  const char16_t* expected;
};

TEST(FormatWide, Table) {
  const std::u16string wideString = u"tmp";
  const std::string narrowString = "str";
  const std::vector<WideCase> cases = {
      // Text: %s is wide, %S narrow; the argument's own type decides.
      {u"<%s>", {u"abc"}, u"<abc>"},
      {u"%S", {"caf\xe9"}, u"caf\u00e9"},
      {u"%s", {"caf\xe9"}, u"caf\u00e9"},
      {u"%S", {u"wide"}, u"wide"},
      {u"[%5s|%-5s|%.2s]", {u"ab", u"cd", u"xyz"}, u"[   ab|cd   |xy]"},
      {u"%s %s", {wideString, narrowString}, u"tmp str"},
      // Integers and flags.
      {u"%d %i", {-5, 7}, u"-5 7"},
      {u"[%5d|%-5d|%05d|%+d|% d]", {42, 42, -42, 3, 3}, u"[   42|42   |-0042|+3| 3]"},
      {u"%.3d %.0d|", {7, 0}, u"007 |"},
      {u"%x %X %#x %#X %o %#o", {255, 255, 255, 255, 8, 8}, u"ff FF 0xff 0XFF 10 010"},
      {u"%02d:%02d%sday %d", {0, 2, u" ", 1}, u"00:02 day 1"},
      {u"%u", {-1}, u"4294967295"},
      {u"%lu", {4000000000u}, u"4000000000"},
      {u"%luK", {uint32_t{123}}, u"123K"},
      {u"%ld", {int64_t{5000000000}}, u"705032704"},  // the device's long is 32 bits
      {u"%I64d %lld", {int64_t{5000000000}, int64_t{-1}}, u"5000000000 -1"},
      {u"%I64x", {uint64_t{0x123456789ABCDEF}}, u"123456789abcdef"},
      {u"%I64X", {int64_t{-1}}, u"FFFFFFFFFFFFFFFF"},
      {u"%hd %hu", {70000, -1}, u"4464 65535"},
      {u"%x", {0xC8660001u}, u"c8660001"},
      {u"\nError code=0x%x.", {static_cast<int32_t>(0x80004005u)}, u"\nError code=0x80004005."},
      // Floating point, always with a '.'.
      {u"%.1f MB", {14.3}, u"14.3 MB"},
      {u"%.1f", {7.62939453125}, u"7.6"},
      {u"*%0.2f", {1.5}, u"*1.50"},
      {u"%f", {1}, u"1.000000"},
      {u"%.1f %%", {37.25f}, u"37.2 %"},
      {u"%e", {12345.678}, u"1.234568e+04"},
      {u"%g %.15g", {0.0001, 0.1}, u"0.0001 0.1"},
      {u"%8.3f|%-8.3f|", {3.14159, 3.14159}, u"   3.142|3.142   |"},
      {u"%d", {2.9}, u"2"},  // a double given to %d is truncated
      // Characters.
      {u"%c%C%c", {u'A', 'B', 0xE9}, u"AB\u00e9"},
      {u"[%3c]", {u'x'}, u"[  x]"},
      // '*' width and precision.
      {u"[%*d|%-*d|%*d]", {4, 7, 3, 7, -3, 7}, u"[   7|7  |7  ]"},
      {u"%.*f", {2, 3.14159}, u"3.14"},
      {u"%.*s", {-1, u"all"}, u"all"},
      // Percent and pointers.
      {u"%d%%", {5}, u"5%"},
      {u"100%%", {}, u"100%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(FormatWide(c.fmt, c.args.data(), c.args.size())), Show(c.expected))
        << "format: " << Show(c.fmt);
  }
}

TEST(FormatWide, FormatsFromDataCannotMisreadArguments) {
  const std::vector<WideCase> cases = {
      // Too many specifiers: the missing ones print nothing, text "(null)".
      {u"%s %s %s %d|", {u"abc"}, u"abc (null) (null) |"},
      {u"%d %x %f %c %p|", {}, u"    |"},
      // Kind mismatches print nothing instead of reading memory.
      {u"[%d]", {u"text"}, u"[]"},
      {u"[%s]", {42}, u"[]"},
      {u"[%f]", {"text"}, u"[]"},
      {u"[%c]", {u"text"}, u"[]"},
      {u"[%s]", {static_cast<const char16_t*>(nullptr)}, u"[(null)]"},
      {u"[%s]", {nullptr}, u"[(null)]"},
      // %n writes nothing but uses its argument.
      {u"%n%d", {1, 2}, u"2"},
      // Unknown or cut-off specifiers are copied as written.
      {u"%y %d", {3}, u"%y 3"},
      {u"abc%", {}, u"abc%"},
      {u"abc%-5", {1}, u"abc%-5"},
      {u"%I64", {1}, u"%I64"},
      // Extra arguments are ignored.
      {u"%d", {1, 2, 3}, u"1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(FormatWide(c.fmt, c.args.data(), c.args.size())), Show(c.expected))
        << "format: " << Show(c.fmt);
  }
  // A null format gives an empty text; huge widths are capped.
  EXPECT_EQ(FormatWide(nullptr, nullptr, 0), u"");
  EXPECT_EQ(FormatW(u"%999999999999d", 1).size(), static_cast<size_t>(kMaxFormatField));
  EXPECT_EQ(FormatW(u"%.99999999f", 1.0).size(), static_cast<size_t>(kMaxFormatField) + 2);
}

TEST(FormatWide, PointerIsUpperCaseHex) {
  const void* p = reinterpret_cast<const void*>(uintptr_t{0xBEEF});
  std::u16string expected(2 * sizeof(void*) - 4, u'0');
  expected += u"BEEF";
  EXPECT_EQ(Show(FormatW(u"%p", p)), Show(expected));
}

// Builds a locale whose decimal point is a comma into `folder` with the C
// library's own localedef, from a character map and a numeric category of
// our own, so the test needs no installed locale. False with the reason.
bool MakeDecimalCommaLocale(const std::string& folder, std::string* why) {
  std::ofstream charmap(folder + "/ascii.cm");
  charmap << "<code_set_name> ANSI_X3.4-1968\n<comment_char> %\n<escape_char> /\n"
             "<mb_cur_min> 1\n<mb_cur_max> 1\nCHARMAP\n";
  char line[32];
  for (int c = 0; c < 128; ++c) {
    std::snprintf(line, sizeof line, "<U%04X> /x%02x\n", c, c);
    charmap << line;
  }
  charmap << "END CHARMAP\n";
  charmap.close();
  std::ofstream(folder + "/comma.src") << "comment_char %\nescape_char /\nLC_NUMERIC\n"
                                          "decimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                          "grouping 3;3\nEND LC_NUMERIC\n";
  // -c: the other categories are left undefined on purpose.
  auto localedef = ChildProcess::Start("/usr/bin/localedef",
                                       {"-c", "--quiet", "-f", folder + "/ascii.cm", "-i", folder + "/comma.src",
                                        folder + "/xx_COMMA"});
  if (!localedef) {
    *why = "/usr/bin/localedef cannot be run";
    return false;
  }
  localedef->Wait();
  if (!std::filesystem::exists(folder + "/xx_COMMA/LC_NUMERIC")) {
    *why = "localedef made no LC_NUMERIC in " + folder;
    return false;
  }
  return true;
}

TEST(FormatWide, DecimalPointIgnoresTheProcessLocale) {
  testutil::TempHome folder;
  std::string why;
  ASSERT_TRUE(MakeDecimalCommaLocale(folder.path(), &why)) << why;
  testutil::EnvVar locpath("LOCPATH", folder.path().c_str());
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  ASSERT_NE(std::setlocale(LC_NUMERIC, "xx_COMMA"), nullptr);
  const std::string point = std::localeconv()->decimal_point;
  const std::u16string s = FormatW(u"%.1f", 2.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_EQ(point, ",");  // the locale took effect
  EXPECT_EQ(Show(s), "2.5");
}

TEST(FormatNarrow, SharesTheRulesWithNarrowText) {
  EXPECT_EQ(FormatA("%d %d %d %d", 1, -2, 3, 4), "1 -2 3 4");
  EXPECT_EQ(FormatA("%s=%S", "key", u"caf\u00e9"), "key=caf\xe9");
  EXPECT_EQ(FormatA("%s", u"\u4e2d"), "?");  // not in Windows-1252
  EXPECT_EQ(FormatA("%c%C", 'a', u'\u00e9'), "a\xe9");
  EXPECT_EQ(FormatA("%.15g|%.15g|%.15g", 0.1, 1e20, 2.0 / 3.0), "0.1|1e+20|0.666666666666667");
  EXPECT_EQ(FormatA("%3d", 5), "  5");
  EXPECT_EQ(FormatA("%lu_msg", 17u), "17_msg");
  EXPECT_EQ(FormatA("%s %s"), "(null) (null)");
}

TEST(CodePages, EveryByteRoundTrips) {
  for (CodePage cp : {CodePage::Cp1252, CodePage::Cp1251}) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::u16string wide = AnsiToWide(all, cp);
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(WideToAnsi(wide, cp), all) << "code page " << static_cast<int>(cp);
    for (char16_t c : wide) {
      unsigned char b = 0;
      EXPECT_TRUE(WideToByte(c, &b, cp));
    }
  }
}

TEST(CodePages, KnownCharactersAndUnmappables) {
  EXPECT_EQ(ByteToWide(0x80), u'\u20ac');
  EXPECT_EQ(ByteToWide(0xE9), u'\u00e9');
  EXPECT_EQ(ByteToWide(0x9F), u'\u0178');
  EXPECT_EQ(ByteToWide(0x81), u'\u0081');  // undefined byte keeps its number
  EXPECT_EQ(ByteToWide(0xC0, CodePage::Cp1251), u'\u0410');
  EXPECT_EQ(ByteToWide(0xA8, CodePage::Cp1251), u'\u0401');
  EXPECT_EQ(ByteToWide(0xFF, CodePage::Cp1251), u'\u044f');
  EXPECT_EQ(WideToAnsi(u"\u041f\u0440\u0438\u0432\u0435\u0442", CodePage::Cp1251),
            "\xcf\xf0\xe8\xe2\xe5\xf2");
  // One byte per character; what the page cannot show becomes '?' or 0.
  EXPECT_EQ(WideToAnsi(u"a\u4e2db\U0001F600"), "a?b??");
  EXPECT_EQ(WideToAnsi(u"\u0410", CodePage::Cp1252, '\0'), std::string(1, '\0'));
  EXPECT_EQ(WideToAnsi(u"\u00e9", CodePage::Cp1251), "?");
  EXPECT_EQ(WideToAnsi(static_cast<const char16_t*>(nullptr)), "");
  EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr)), u"");
}

TEST(Utf8, ConvertsBothWaysAndReplacesBadInput) {
  const std::u16string wide = u"a\u00e9\u20ac\U0001F600";
  const std::string utf8 = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(wide), utf8);
  EXPECT_EQ(Utf8ToUtf16(utf8), wide);

  struct Bad {
    const char* in;
    const char16_t* out;
  };
  const Bad bad[] = {
      {"\xff", u"\ufffd"},
      {"x\xe2\x82", u"x\ufffd"},               // cut short
      {"\xe2\x82y", u"\ufffdy"},               // broken by a plain byte
      {"\xc0\xaf", u"\ufffd\ufffd"},           // overlong
      {"\xed\xa0\x80", u"\ufffd"},             // an encoded surrogate
      {"\xf4\x90\x80\x80", u"\ufffd"},         // beyond U+10FFFF
  };
  for (const Bad& b : bad) EXPECT_EQ(Show(Utf8ToUtf16(b.in)), Show(b.out)) << b.in;

  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(Utf16ToUtf8(lone), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(Utf16ToUtf8(static_cast<const char16_t*>(nullptr)), "");
}

TEST(WideHelpers, CompareAndSearch) {
  EXPECT_EQ(WideLen(u"abc"), 3u);
  EXPECT_EQ(WideLen(nullptr), 0u);
  EXPECT_EQ(WideCmp(u"abc", u"abc"), 0);
  EXPECT_LT(WideCmp(u"ab", u"abc"), 0);
  EXPECT_GT(WideCmp(u"\u00e9", u"z"), 0);  // code units, no locale
  EXPECT_EQ(WideCmp(nullptr, u""), 0);
  EXPECT_EQ(WideNCmp(u"abcX", u"abcY", 3), 0);
  EXPECT_EQ(WideCmpNoCase(u"Res", u"rES"), 0);
  EXPECT_LT(WideCmpNoCase(u"apple", u"BANANA"), 0);
  EXPECT_NE(WideCmpNoCase(u"\u00e9", u"\u00c9"), 0);  // only ASCII letters fold
  EXPECT_EQ(WideNCmpNoCase(u"PropName1", u"propnameX", 8), 0);
  const char16_t* s = u"one two";
  EXPECT_EQ(WideChr(s, u't'), s + 4);
  EXPECT_EQ(WideChr(s, u'z'), nullptr);
  EXPECT_EQ(WideStr(s, u"two"), s + 4);
  EXPECT_EQ(WideStr(s, u""), s);
  EXPECT_EQ(WideStr(s, u"twos"), nullptr);
}

// Text broken into lines no wider than a width, here ten characters of ten
// points each: at blanks, a word wider than a line broken (after a
// separator in the line's second half), a character's bytes kept whole and
// the text's own line breaks kept.
TEST(WrapText, LinesFitTheWidth) {
  const auto measure = [](std::string_view line) {
    int characters = 0;
    for (const char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return 10 * characters;
  };
  const struct {
    const char* what;
    const char* text;
    const char* lines;
  } cases[] = {
      {"a short line", "short line", "short line"},
      {"nothing", "", ""},
      {"a long line, at blanks", "the quick brown fox jumps over", "the quick\nbrown fox\njumps over"},
      {"its own line breaks, empty lines too", "one\ntwo three four five\n\nsix",
       "one\ntwo three\nfour five\n\nsix"},
      {"a word wider than a line", "abcdefghijklmnopqrstuvwxy", "abcdefghij\nklmnopqrst\nuvwxy"},
      {"a word's rest begins the next line", "abcdefghijklm no", "abcdefghij\nklm no"},
      {"after a separator in the line's second half", "see abcdefg/hijklmn", "see\nabcdefg/\nhijklmn"},
      {"not after one in its first half", "ab/cdefghijklmn", "ab/cdefghi\njklmn"},
      {"a character's bytes stay together", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\n\u00e9\u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string wrapped = WrapText(c.text, 100, measure);
    EXPECT_EQ(wrapped, c.lines);
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
      end = wrapped.find('\n', start);
      EXPECT_LE(measure(std::string_view(wrapped).substr(start, end - start)), 100) << wrapped;
    }
  }
}

}  // namespace
}  // namespace plat
