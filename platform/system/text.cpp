/*
 * Converts text between UTF-16, UTF-8 and two single-byte code pages, formats printf-style text
 * from an array of typed arguments, and wraps text into lines no wider than a measured width.
 * FormatEngine walks a char or char16_t format once, parses flags, width, precision and size
 * prefix into a Spec, and hands each argument to PutInteger, PutFloat, PutText or PutChar, which
 * append to a std::string or std::u16string through the PutWideChar and PutNarrowChar overloads.
 * WrapParagraph returns [from, to) index pairs per line from a caller's measure, and WrapText
 * applies it to each newline-separated paragraph.
 */
#include "platform/system/text.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>

namespace plat {
namespace {

// Windows-1252 and Windows-1251, byte -> character. The bytes the code pages
// leave undefined (1252: 81 8D 8F 90 9D; 1251: 98) map to the C1 control
// character of the same number, so that every byte round-trips.
const char16_t kCp1252[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,  // 00
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,  // 08
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,  // 10
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,  // 78
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

const char16_t kCp1251[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,  // 00
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,  // 08
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,  // 10
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,  // 78
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// Any code page other than Cp1251 gets the 1252 table; both are indexed by the byte value.
const char16_t* Table(CodePage cp) { return cp == CodePage::Cp1251 ? kCp1251 : kCp1252; }

// ---------------------------------------------------------------------------
// Formatter internals.

struct Spec {
  bool left = false;   // '-'
  bool plus = false;   // '+'
  bool space = false;  // ' '
  bool zero = false;   // '0'
  bool alt = false;    // '#'
  int width = 0;
  // -1 also stands for a negative precision given through '*'.
  int precision = -1;  // -1: none
  // 8 for "hh", 16 for "h", 64 for "ll", "I", "I64", "L", "j", "z", "t" and "q"; integers are
  // masked to this many bits before printing.
  int bits = 32;       // integer size from the prefix
};

// Output helpers for both result types. Narrow output is Windows-1252.
void PutWideChar(std::u16string& out, char16_t c) { out.push_back(c); }
void PutWideChar(std::string& out, char16_t c) {
  unsigned char b = 0;
  // A character the narrow output has no byte for comes out as '?'.
  out.push_back(WideToByte(c, &b) ? static_cast<char>(b) : '?');
}
void PutNarrowChar(std::u16string& out, char c) {
  // Narrow text in wide output goes through the code-page table, so each byte becomes exactly one
  // UTF-16 unit.
  out.push_back(ByteToWide(static_cast<unsigned char>(c)));
}
void PutNarrowChar(std::string& out, char c) { out.push_back(c); }

template <class Out>
void PutAscii(Out& out, const char* s, size_t n) {
  // Widens each char as it is, so only ASCII text (digits, signs, the C library's float output)
  // may pass through here.
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<typename Out::value_type>(s[i]));
}

template <class Out>
void PutRepeat(Out& out, char c, int n) {
  if (n > 0) out.append(static_cast<size_t>(n), static_cast<typename Out::value_type>(c));
}

// Appends a finished field body with blank padding to the width.
template <class Out>
void PutPadded(Out& out, const Out& body, const Spec& spec) {
  // A body wider than the field gives a negative pad, which PutRepeat ignores: the field is never
  // cut.
  int pad = spec.width - static_cast<int>(body.size());
  if (!spec.left) PutRepeat(out, ' ', pad);
  out += body;
  if (spec.left) PutRepeat(out, ' ', pad);
}

// Reads a decimal field, saturating at kMaxFormatField.
template <class F>
int ReadNumber(const F*& p) {
  int v = 0;
  while (*p >= F('0') && *p <= F('9')) {
    // Once past the limit the value stops growing but the digits are still consumed, so the parser
    // lands after the whole number.
    if (v <= kMaxFormatField) v = v * 10 + static_cast<int>(*p - F('0'));
    ++p;
  }
  return v > kMaxFormatField ? kMaxFormatField : v;
}

// Integer value of an argument for '*' and for mismatched kinds.
bool ArgToInt64(const FormatArg& a, int64_t* out) {
  switch (a.kind()) {
    case FormatArg::Kind::Int:
      *out = a.AsInt();
      return true;
    case FormatArg::Kind::UInt:
      *out = static_cast<int64_t>(a.AsUInt());
      return true;
    case FormatArg::Kind::Double: {
      double d = a.AsDouble();
      // NaN becomes 0 and values beyond the int64 range clamp to its ends, since converting an
      // out-of-range double is undefined; fractions truncate toward zero, 3.9 to 3 and -3.9 to -3.
      if (d != d) {
        *out = 0;
      } else if (d >= 9223372036854775807.0) {
        *out = std::numeric_limits<int64_t>::max();
      } else if (d <= -9223372036854775808.0) {
        *out = std::numeric_limits<int64_t>::min();
      } else {
        *out = static_cast<int64_t>(d);
      }
      return true;
    }
    case FormatArg::Kind::Pointer:
      *out = static_cast<int64_t>(reinterpret_cast<uintptr_t>(a.AsPointer()));
      return true;
    default:
      // Text kinds give no integer; the callers then print nothing at all for that argument.
      return false;
  }
}

template <class Out>
void PutInteger(Out& out, const FormatArg& a, char type, const Spec& spec) {
  int64_t raw = 0;
  if (!ArgToInt64(a, &raw)) return;
  const bool isSigned = type == 'd' || type == 'i';
  uint64_t bits = static_cast<uint64_t>(raw);
  // Masking to the field size: -1 with "h" keeps 0xFFFF, so "%hu" prints 65535.
  if (spec.bits < 64) bits &= (uint64_t{1} << spec.bits) - 1;
  bool negative = false;
  uint64_t mag = bits;
  if (isSigned) {
    // The field's sign bit decides: with "hh", 200 keeps 0xC8, whose top bit is set, so mag = 256
    // - 200 = 56 and "%hhd" prints -56.
    if (spec.bits < 64 && (bits >> (spec.bits - 1)) & 1) {
      negative = true;
      mag = (uint64_t{1} << spec.bits) - bits;
    } else if (spec.bits == 64 && raw < 0) {
      negative = true;
      // Unsigned negation gives the magnitude even for the int64 minimum, whose
      // 9223372036854775808 has no signed form.
      mag = uint64_t{0} - bits;
    }
  }

  unsigned base = 10;
  const char* digitSet = "0123456789abcdef";
  if (type == 'x' || type == 'X' || type == 'p') base = 16;
  if (type == 'o') base = 8;
  if (type == 'X' || type == 'p') digitSet = "0123456789ABCDEF";

  char digits[64];
  int nd = 0;
  // Digits are collected least significant first; a zero value collects none and gets its "0" from
  // minDigits below.
  for (uint64_t v = mag; v != 0; v /= base) digits[nd++] = digitSet[v % base];

  int precision = spec.precision;
  // A "%p" without precision is zero-filled to two hex digits per pointer byte, 16 with 8-byte
  // pointers.
  if (type == 'p' && precision < 0) precision = static_cast<int>(2 * sizeof(void*));
  int minDigits = precision < 0 ? 1 : precision;
  // As in C, zero with an explicit precision of 0 prints no digits: "%.0d" of 0 gives only the
  // padding.
  if (mag == 0 && precision == 0) minDigits = 0;
  int zeros = minDigits > nd ? minDigits - nd : 0;
  // '#' with octal makes sure the result starts with 0: 8 prints "010", 0 prints "0".
  if (type == 'o' && spec.alt && zeros == 0 && (nd == 0 || digits[nd - 1] != '0')) zeros = 1;

  char prefix[3];
  int np = 0;
  if (isSigned) {
    if (negative) prefix[np++] = '-';
    else if (spec.plus) prefix[np++] = '+';
    else if (spec.space) prefix[np++] = ' ';
  } else if (spec.alt && mag != 0 && (type == 'x' || type == 'X')) {
    prefix[np++] = '0';
    prefix[np++] = type;
  }

  int len = np + zeros + nd;
  int pad = spec.width > len ? spec.width - len : 0;
  // The '0' flag turns the padding into zeros after the sign or prefix, only when right-aligned
  // and without a precision: "%05d" of -42 gives "-0042".
  if (spec.zero && !spec.left && spec.precision < 0) {
    zeros += pad;
    pad = 0;
  }
  if (!spec.left) PutRepeat(out, ' ', pad);
  PutAscii(out, prefix, np);
  PutRepeat(out, '0', zeros);
  // The digits were stored in reverse, so they are written back from the end.
  for (int i = nd - 1; i >= 0; --i) out.push_back(static_cast<typename Out::value_type>(digits[i]));
  if (spec.left) PutRepeat(out, ' ', pad);
}

// Floating point through the C library in the "C" locale; the format we hand
// it is built here from checked parts, never taken from the caller.
template <class Out>
void PutFloat(Out& out, const FormatArg& a, char type, const Spec& spec) {
  double d;
  switch (a.kind()) {
    case FormatArg::Kind::Double: d = a.AsDouble(); break;
    case FormatArg::Kind::Int: d = static_cast<double>(a.AsInt()); break;
    case FormatArg::Kind::UInt: d = static_cast<double>(a.AsUInt()); break;
    default: return;
  }
  // Only the flags Spec holds and the type letter go into the format, with width and precision
  // passed as '*' arguments; at most 11 characters, well within the buffer.
  char fmt[32];
  int k = 0;
  fmt[k++] = '%';
  if (spec.left) fmt[k++] = '-';
  if (spec.plus) fmt[k++] = '+';
  if (spec.space) fmt[k++] = ' ';
  if (spec.zero) fmt[k++] = '0';
  if (spec.alt) fmt[k++] = '#';
  fmt[k++] = '*';
  fmt[k++] = '.';
  fmt[k++] = '*';
  fmt[k++] = type;
  fmt[k] = 0;
  int precision = spec.precision;
  // Precision 6 is printf's default; for %a and %A the -1 passed through '*' counts as no
  // precision, which prints the exact hex value.
  if (precision < 0) precision = (type == 'a' || type == 'A') ? -1 : 6;

  // Made once; uselocale switches only the calling thread, so the decimal point is '.' whatever
  // the process locale, and the old locale is put back after.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  locale_t old = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
  char small[128];
  int n = std::snprintf(small, sizeof small, fmt, spec.width, precision, d);
  // snprintf returns the length it needed without the terminator; a longer result is formatted
  // again into a buffer of n + 1, and a negative n appends nothing.
  if (n >= static_cast<int>(sizeof small)) {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&big[0], big.size(), fmt, spec.width, precision, d);
    PutAscii(out, big.data(), static_cast<size_t>(n));
  } else if (n > 0) {
    PutAscii(out, small, static_cast<size_t>(n));
  }
  if (cLocale) uselocale(old);
}

template <class Out>
void PutText(Out& out, const FormatArg* a, const Spec& spec) {
  Out body;
  // The precision caps the units copied: "%.3s" of "abcdef" gives "abc".
  size_t limit = spec.precision < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(spec.precision);
  const char* nullText = "(null)";
  // A missing argument or a null text or pointer prints "(null)", also cut by the precision.
  if (a == nullptr || (a->kind() == FormatArg::Kind::Pointer && a->AsPointer() == nullptr) ||
      (a->kind() == FormatArg::Kind::Wide && a->AsWide() == nullptr) ||
      (a->kind() == FormatArg::Kind::Narrow && a->AsNarrow() == nullptr)) {
    for (size_t i = 0; nullText[i] && i < limit; ++i) PutNarrowChar(body, nullText[i]);
  } else if (a->kind() == FormatArg::Kind::Wide) {
    const char16_t* s = a->AsWide();
    for (size_t i = 0; s[i] && i < limit; ++i) PutWideChar(body, s[i]);
  } else if (a->kind() == FormatArg::Kind::Narrow) {
    const char* s = a->AsNarrow();
    for (size_t i = 0; s[i] && i < limit; ++i) PutNarrowChar(body, s[i]);
  } else {
    // Nothing is written, not even the padding.
    return;  // a number where text was expected
  }
  PutPadded(out, body, spec);
}

// wideChar: the specifier asks for a wide character (%c in a wide format,
// %C in a narrow one); otherwise the value is a Windows-1252 byte.
template <class Out>
void PutChar(Out& out, const FormatArg& a, bool wideChar, const Spec& spec) {
  int64_t v = 0;
  // Text and pointer arguments print nothing; integers are cut to 16 bits for a wide character, 8
  // for a byte.
  if (a.kind() == FormatArg::Kind::Wide || a.kind() == FormatArg::Kind::Narrow ||
      a.kind() == FormatArg::Kind::Pointer || !ArgToInt64(a, &v))
    return;
  Out body;
  if (wideChar) PutWideChar(body, static_cast<char16_t>(v));
  else PutNarrowChar(body, static_cast<char>(static_cast<unsigned char>(v)));
  PutPadded(out, body, spec);
}

template <class F, class Out>
Out FormatEngine(const F* fmt, const FormatArg* args, size_t n) {
  Out out;
  // A null format gives an empty result.
  if (fmt == nullptr) return out;
  constexpr bool kWideFormat = sizeof(F) == 2;
  size_t next = 0;
  // Arguments are taken strictly in order; once they run out, take gives null, and each conversion
  // then prints nothing except %s, which prints "(null)".
  auto take = [&]() -> const FormatArg* { return next < n ? &args[next++] : nullptr; };

  const F* p = fmt;
  while (*p) {
    if (*p != F('%')) {
      out.push_back(static_cast<typename Out::value_type>(*p++));
      continue;
    }
    const F* start = p++;
    // "%%" prints one '%' and takes no argument.
    if (*p == F('%')) {
      out.push_back(static_cast<typename Out::value_type>('%'));
      ++p;
      continue;
    }
    Spec spec;
    for (;; ++p) {
      if (*p == F('-')) spec.left = true;
      else if (*p == F('+')) spec.plus = true;
      else if (*p == F(' ')) spec.space = true;
      else if (*p == F('0')) spec.zero = true;
      else if (*p == F('#')) spec.alt = true;
      else break;
    }
    if (*p == F('*')) {
      ++p;
      int64_t w = 0;
      const FormatArg* a = take();
      if (a && ArgToInt64(*a, &w)) {
        // A negative width from '*' means left alignment with its magnitude, clamped to the field
        // limit; a missing or non-numeric argument leaves the width 0.
        if (w < 0) {
          spec.left = true;
          w = w < -kMaxFormatField ? kMaxFormatField : -w;
        }
        spec.width = static_cast<int>(w > kMaxFormatField ? kMaxFormatField : w);
      }
    } else {
      spec.width = ReadNumber(p);
    }
    if (*p == F('.')) {
      ++p;
      if (*p == F('*')) {
        ++p;
        int64_t v = 0;
        const FormatArg* a = take();
        // A negative precision from '*' means none; a missing or non-numeric argument gives 0. A
        // bare '.' reads as 0 as well, so "%.f" prints no decimals.
        if (a && ArgToInt64(*a, &v)) spec.precision = v < 0 ? -1 : static_cast<int>(v > kMaxFormatField ? kMaxFormatField : v);
        else spec.precision = 0;
      } else {
        spec.precision = ReadNumber(p);
      }
    }
    // Size prefix.
    bool forceWide = false, forceNarrow = false;
    // forceWide and forceNarrow change only %c and %C; the kind of a text argument, not the
    // prefix, decides how %s reads it.
    if (*p == F('h')) {
      ++p;
      spec.bits = 16;
      forceNarrow = true;
      if (*p == F('h')) {
        ++p;
        spec.bits = 8;
      }
    } else if (*p == F('l')) {
      ++p;
      spec.bits = 32;
      forceWide = true;
      if (*p == F('l')) {
        ++p;
        spec.bits = 64;
        forceWide = false;
      }
    } else if (*p == F('w')) {
      ++p;
      forceWide = true;
    } else if (*p == F('I')) {
      ++p;
      spec.bits = 64;
      if (p[0] == F('6') && p[1] == F('4')) {
        p += 2;
      } else if (p[0] == F('3') && p[1] == F('2')) {
        p += 2;
        spec.bits = 32;
      }
    } else if (*p == F('L') || *p == F('j') || *p == F('z') || *p == F('t') || *p == F('q')) {
      spec.bits = 64;
      ++p;
    }

    const F type = *p;
    // "50%" ends right after the '%', and that '%' is copied as it stands, so the output is "50%".
    if (type == 0) {  // the format ends inside the specifier: copy it as written
      for (const F* q = start; q != p; ++q) out.push_back(static_cast<typename Out::value_type>(*q));
      break;
    }
    ++p;
    switch (type) {
      case F('d'): case F('i'): case F('u'): case F('x'): case F('X'): case F('o'):
        if (const FormatArg* a = take()) PutInteger(out, *a, static_cast<char>(type), spec);
        break;
      case F('p'): {
        Spec ps = spec;
        // 64 bits, so a pointer is never masked to the default 32.
        ps.bits = 64;
        if (const FormatArg* a = take()) PutInteger(out, *a, 'p', ps);
        break;
      }
      case F('f'): case F('F'): case F('e'): case F('E'):
      case F('g'): case F('G'): case F('a'): case F('A'):
        if (const FormatArg* a = take()) PutFloat(out, *a, static_cast<char>(type), spec);
        break;
      case F('c'): case F('C'): {
        // %c means the format's own width and %C the other: in a narrow format %c is a byte and %C
        // a wide character, the reverse in a wide one. "h" then forces a byte, "l" or "w" a wide
        // character.
        bool wideChar = (type == F('c')) == kWideFormat;
        if (forceWide) wideChar = true;
        if (forceNarrow) wideChar = false;
        if (const FormatArg* a = take()) PutChar(out, *a, wideChar, spec);
        break;
      }
      case F('s'): case F('S'):
        PutText(out, take(), spec);
        break;
      case F('n'):
        // %n takes its argument and writes nothing.
        take();
        break;
      default:  // unknown: copy the specifier as written
        // An unknown type such as "%5y" is copied as "%5y" and takes no argument.
        for (const F* q = start; q != p; ++q) out.push_back(static_cast<typename Out::value_type>(*q));
        break;
    }
  }
  return out;
}

// UTF-8 helpers.
void PutUtf8(std::string& out, uint32_t cp) {
  // Encodes one code point in 1 to 4 bytes, e.g. U+20AC as E2 82 AC; callers have already replaced
  // lone surrogates.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void PutUtf16(std::u16string& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 gives 0xF600 after the subtraction, then 0xD800 | 0x3D = 0xD83D and 0xDC00 | 0x200 =
    // 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

// ---------------------------------------------------------------------------

size_t WideLen(const char16_t* s) {
  // Null counts as the empty string.
  if (s == nullptr) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

int WideCmp(const char16_t* a, const char16_t* b) {
  return WideNCmp(a, b, std::numeric_limits<size_t>::max());
}

int WideNCmp(const char16_t* a, const char16_t* b, size_t n) {
  static const char16_t kEmpty[1] = {0};
  // Null counts as empty; units compare as unsigned values, the result is only -1, 0 or 1, and the
  // scan stops at the first difference, a shared terminator or n units.
  if (a == nullptr) a = kEmpty;
  if (b == nullptr) b = kEmpty;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) break;
  }
  return 0;
}

// Only ASCII letters change case; every other unit comes back as it is.
char16_t WideToLowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
char16_t WideToUpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

int WideCmpNoCase(const char16_t* a, const char16_t* b) {
  return WideNCmpNoCase(a, b, std::numeric_limits<size_t>::max());
}

int WideNCmpNoCase(const char16_t* a, const char16_t* b, size_t n) {
  static const char16_t kEmpty[1] = {0};
  if (a == nullptr) a = kEmpty;
  if (b == nullptr) b = kEmpty;
  for (size_t i = 0; i < n; ++i) {
    // Both sides fold to lower case before comparing, so '_' (0x5F) sorts before 'A', which
    // compares as 'a' (0x61).
    char16_t ca = WideToLowerAscii(a[i]), cb = WideToLowerAscii(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) break;
  }
  return 0;
}

const char16_t* WideChr(const char16_t* s, char16_t c) {
  if (s == nullptr) return nullptr;
  for (; *s; ++s)
    if (*s == c) return s;
  return nullptr;
}

const char16_t* WideStr(const char16_t* s, const char16_t* needle) {
  if (s == nullptr) return nullptr;
  // A null or empty needle matches at the very start.
  if (needle == nullptr || needle[0] == 0) return s;
  for (; *s; ++s) {
    size_t i = 0;
    while (needle[i] && s[i] == needle[i]) ++i;
    if (needle[i] == 0) return s;
  }
  return nullptr;
}

std::string Utf16ToUtf8(const char16_t* s) {
  return s ? Utf16ToUtf8(std::u16string_view(s, WideLen(s))) : std::string();
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  // One byte per unit is the least the result can take.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A high half followed by a low one joins into one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. A lone half becomes U+FFFD, so the output is always valid UTF-8.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    PutUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(const char* s) {
  return s ? Utf8ToUtf16(std::string_view(s)) : std::u16string();
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int extra;
    uint32_t cp, min;
    // C0 and C1 could only start overlong forms and F5 to FF values past U+10FFFF, so they, like a
    // stray continuation byte, give one replacement per byte.
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1; cp = b & 0x1F; min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2; cp = b & 0x0F; min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3; cp = b & 0x07; min = 0x10000;
    } else {
      PutUtf16(out, kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    int k = 0;
    for (; k < extra && j < s.size(); ++k, ++j) {
      unsigned char c = static_cast<unsigned char>(s[j]);
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms (E0 80 80 is 0 < 0x800), surrogates (ED A0 80 is 0xD800) and values past
    // U+10FFFF are refused. j stopped at the byte that broke the sequence, so "E2 82 41" gives
    // U+FFFD and then 'A'.
    if (k < extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // One replacement; go on at the byte that broke the sequence (or after
      // a complete sequence whose value is not allowed).
      PutUtf16(out, kReplacement);
      i = j;
      continue;
    }
    PutUtf16(out, cp);
    i = j;
  }
  return out;
}

char16_t ByteToWide(unsigned char b, CodePage cp) { return Table(cp)[b]; }

bool WideToByte(char16_t c, unsigned char* out, CodePage cp) {
  unsigned char b = 0;
  bool found = false;
  // ASCII maps to itself in both pages, and in 1252 so does A0 to FF; anything else is searched
  // for in the table's upper half, and the first byte that matches wins.
  if (c < 0x80) {
    b = static_cast<unsigned char>(c);
    found = true;
  } else if (cp == CodePage::Cp1252 && c >= 0xA0 && c <= 0xFF) {
    b = static_cast<unsigned char>(c);
    found = true;
  } else {
    const char16_t* t = Table(cp);
    for (int i = 0x80; i < 0x100; ++i) {
      if (t[i] == c) {
        b = static_cast<unsigned char>(i);
        found = true;
        break;
      }
    }
  }
  // When nothing matches, *out is left as it was and false comes back.
  if (found && out) *out = b;
  return found;
}

std::u16string AnsiToWide(std::string_view s, CodePage cp) {
  const char16_t* t = Table(cp);
  // One unit per byte, so the lengths are equal; NUL bytes inside the view are converted like any
  // other.
  std::u16string out(s.size(), u'\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = t[static_cast<unsigned char>(s[i])];
  return out;
}

std::u16string AnsiToWide(const char* s, CodePage cp) {
  return s ? AnsiToWide(std::string_view(s), cp) : std::u16string();
}

std::string WideToAnsi(std::u16string_view s, CodePage cp, char unmappable) {
  // One byte per unit: a surrogate half never maps, so a character beyond U+FFFF gives two
  // `unmappable` bytes.
  std::string out(s.size(), '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char b = 0;
    out[i] = WideToByte(s[i], &b, cp) ? static_cast<char>(b) : unmappable;
  }
  return out;
}

std::string WideToAnsi(const char16_t* s, CodePage cp, char unmappable) {
  return s ? WideToAnsi(std::u16string_view(s, WideLen(s)), cp, unmappable) : std::string();
}

std::u16string FormatWide(const char16_t* fmt, const FormatArg* args, size_t n) {
  // A null argument array counts as no arguments, whatever n says.
  return FormatEngine<char16_t, std::u16string>(fmt, args, args ? n : 0);
}

std::string FormatNarrow(const char* fmt, const FormatArg* args, size_t n) {
  return FormatEngine<char, std::string>(fmt, args, args ? n : 0);
}

// --- Lines of text no wider than a width ------------------------------------------------------

namespace {

// Whether the unit continues a character begun before it: a UTF-8
// continuation byte, the second half of a surrogate pair.
bool ContinuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
// A low surrogate is the second half of a pair.
bool ContinuesCharacter(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Where the character that begins at `at` ends (`to` at the most).
template <class Char>
int CharacterEnd(std::basic_string_view<Char> text, int at, int to) {
  // At least one unit, so the callers always move forward, even from a stray continuation unit.
  int end = at + 1;
  while (end < to && ContinuesCharacter(text[static_cast<size_t>(end)])) ++end;
  return end;
}

// Where the first line of a word [from, to) wider than `width` ends: the
// longest part that fits, one character at the least, moved back to just
// after a separator when one lies in that part's second half.
template <class Char>
int WordBreak(std::basic_string_view<Char> text, int from, int to, int width,
              const std::function<int(int, int)>& measure) {
  // The first character is taken even if it alone is too wide; then one character at a time is
  // added while measure(from, next) still fits.
  int end = CharacterEnd(text, from, to);
  while (end < to) {
    const int next = CharacterEnd(text, end, to);
    if (measure(from, next) > width) break;
    end = next;
  }
  if (end == to) return end;
  // The search covers the second half only: with from 0 and end 10, k runs from 10 down to 5, so a
  // '-' at index 6 makes the line end at 7, just after it.
  for (int k = end; k > from + 1 && 2 * (k - from) >= end - from; --k) {
    const Char c = text[static_cast<size_t>(k - 1)];
    if (c == Char('.') || c == Char('-') || c == Char('/') || c == Char('_')) return k;
  }
  return end;
}

}  // namespace

// With width 5 and measure returning the length, "aa bb cc" makes its blanks at 2 and 5
// candidates; at the end, 8 is too wide, so (0, 5) "aa bb" is a line, the end is looked at again
// from 6 and gives (6, 8). Blanks at breaks are dropped; other blanks stay inside their lines.
template <class Char>
std::vector<std::pair<int, int>> WrapParagraph(std::basic_string_view<Char> text, int width,
                                               const std::function<int(int from, int to)>& measure,
                                               bool breakWords) {
  std::vector<std::pair<int, int>> lines;
  const int length = static_cast<int>(text.size());
  int start = 0;       // where the current line starts
  int candidate = -1;  // the blank the line may end at
  bool closedByEnd = false;
  int i = 0;
  // Going to length itself lets the end of the paragraph close the last word like a blank.
  while (i <= length) {
    if (i < length && text[static_cast<size_t>(i)] != Char(' ')) {
      ++i;
      continue;
    }
    // A blank, or the end of the paragraph, which counts as one.
    if (measure(start, i) <= width) {
      candidate = i;
      ++i;
    } else if (candidate > start) {
      // Break at the candidate (its blank goes) and look at this blank
      // again for the new line.
      lines.emplace_back(start, candidate);
      start = candidate + 1;
      candidate = -1;
    } else if (breakWords) {
      // One word wider than a line: each part that fills a line goes on a
      // line of its own; the rest begins the next line, which the words
      // after it may fill up. A single character stays whole.
      while (CharacterEnd(text, start, i) < i && measure(start, i) > width) {
        const int end = WordBreak(text, start, i, width, measure);
        lines.emplace_back(start, end);
        start = end;
      }
      // The rest of the word now fits, or is one character; this blank becomes the candidate
      // either way.
      candidate = i;
      ++i;
    } else {
      // One word wider than a line: it forms a line of its own.
      lines.emplace_back(start, i);
      // A wide last word has closed the last line itself, and no empty line may follow it.
      closedByEnd = i == length;
      start = i + 1;
      candidate = -1;
      ++i;
    }
  }
  // Otherwise the rest is always a line, even when empty: an empty paragraph gives one pair (0,
  // 0).
  if (!closedByEnd) lines.emplace_back(start, length);
  return lines;
}

// Only the char and char16_t forms are instantiated here.
template std::vector<std::pair<int, int>> WrapParagraph<char>(std::string_view, int,
                                                              const std::function<int(int, int)>&, bool);
template std::vector<std::pair<int, int>> WrapParagraph<char16_t>(std::u16string_view, int,
                                                                  const std::function<int(int, int)>&, bool);

// Each '\n' ends a paragraph and is kept, so "a\n\nb" keeps its empty line; breaks added by
// wrapping are '\n' too, and overlong words are always broken.
std::string WrapText(std::string_view text, int width, const std::function<int(std::string_view line)>& measure) {
  std::string out;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    // With no newline left, npos takes the whole rest as the last paragraph.
    const std::string_view paragraph = text.substr(start, end == std::string_view::npos ? end : end - start);
    const auto part = [&](int from, int to) {
      return paragraph.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    };
    bool first = true;
    for (const auto& [from, to] :
         WrapParagraph(paragraph, width, [&](int from, int to) { return measure(part(from, to)); }, true)) {
      if (!first) out += '\n';
      out += part(from, to);
      first = false;
    }
    if (end == std::string_view::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

}  // namespace plat
