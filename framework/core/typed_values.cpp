/*
 * Converts between text and typed values for the sections of a CInoFile. It has locale-independent
 * parsers for integers, doubles, booleans and hex byte strings, plus the matching formatters. The
 * CInoSection getters look a key up with FindValue and parse its text, returning a default or
 * false when the key is absent. The setters format a value and pass it to SetValue, returning -4
 * for a null key. The CInoFile index forms pick a section with SectionAt and forward the call,
 * giving the default or -1 when no section exists at that index.
 */
#include "framework/core/typed_values.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "framework/core/ino_file.h"
#include "platform/system/text.h"

namespace {

// The blanks the C library skips before a number.
inline bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns the value of a hex digit in either case, or -1. Callers compare it with the base, so
// 'a'..'f' end a decimal scan.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The common scan of the integer conversions: blanks, sign, optional "0x"
// for base 16, digits. The magnitude saturates just above 32 bits.
struct Scanned {
  uint64_t magnitude = 0;
  bool negative = false;
  bool overflow = false;  // beyond 0xFFFFFFFF
  const char* end = nullptr;
};

Scanned ScanInteger(const char* text, int base) {
  Scanned s;
  s.end = text;
  // A null text scans as nothing, with end left null and value 0.
  if (text == nullptr) return s;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  if (*p == '+' || *p == '-') {
    s.negative = *p == '-';
    ++p;
  }
  // The prefix is taken only when a hex digit follows: in "0xg" the scan reads the single 0 and
  // stops at x.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) >= 0) p += 2;
  const char* digits = p;
  // Once overflow is set, the remaining digits are still consumed, so end lands after the whole
  // number while the magnitude stops growing.
  for (int d; (d = DigitValue(*p)) >= 0 && d < base; ++p) {
    if (!s.overflow) {
      s.magnitude = s.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      if (s.magnitude > 0xFFFFFFFFull) s.overflow = true;
    }
  }
  // With no digits, any blanks or sign already consumed are undone: end is the start of text and
  // the value is 0.
  if (p == digits) return Scanned{0, false, false, text};
  s.end = p;
  return s;
}

locale_t CLocale() {
  // A C locale created once, so strtod_l reads '.' as the decimal point whatever the process
  // locale is.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

int32_t TextToLong(const char* text, const char** end) {
  Scanned s = ScanInteger(text, 10);
  if (end) *end = s.end;
  if (s.negative) {
    // The negative limit is one larger than the positive one: "-2147483648" converts exactly, and
    // anything beyond saturates to INT32_MIN.
    if (s.overflow || s.magnitude > 0x80000000ull) return INT32_MIN;
    return static_cast<int32_t>(-static_cast<int64_t>(s.magnitude));
  }
  if (s.overflow || s.magnitude > 0x7FFFFFFFull) return INT32_MAX;
  return static_cast<int32_t>(s.magnitude);
}

uint32_t TextToULong(const char* text, const char** end, int base) {
  // Any base other than 16 is read as decimal.
  Scanned s = ScanInteger(text, base == 16 ? 16 : 10);
  if (end) *end = s.end;
  if (s.overflow) return 0xFFFFFFFFu;
  uint32_t value = static_cast<uint32_t>(s.magnitude);
  // A sign negates modulo 2^32, so "-1" gives 0xFFFFFFFF.
  return s.negative ? 0u - value : value;
}

double TextToDouble(const char* text, const char** end) {
  if (end) *end = text;
  if (text == nullptr) return 0.0;
  // The decimal form only: [blanks][sign]digits[.digits][e[sign]digits].
  const char* p = text;
  while (IsBlank(*p)) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (IsDigit(*p)) ++p, digits = true;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p, digits = true;
  }
  // Without a digit on either side of the point nothing is converted: "." or "-" gives 0 and
  // leaves end at text.
  if (!digits) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    // An exponent needs at least one digit; in "2e+" only "2" is converted and end stops at the e.
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      p = q;
    }
  }
  // The accepted span is copied out, so strtod_l cannot read forms this scan rejects, such as hex
  // or inf.
  std::string number(start, p);
  double value = strtod_l(number.c_str(), nullptr, CLocale());
  if (end) *end = p;
  return value;
}

int32_t TextToInt(const char* text) { return TextToLong(text, nullptr); }

uint32_t TextToUInt(const char* text) {
  // Hex is used only for a literal lowercase "0x" at the first character; " 0x1F" with a leading
  // blank is read as decimal and gives 0.
  bool hex = text != nullptr && text[0] == '0' && text[1] == 'x';
  return TextToULong(text, nullptr, hex ? 16 : 10);
}

uint32_t TextToHex(const char* text) { return TextToULong(text, nullptr, 16); }

bool TextToBool(const char* text) {
  if (text == nullptr) return false;
  // Any text starting with '1' is true, so "10" is true; "0", empty text and other words are
  // false.
  if (text[0] == '1') return true;
  return TextEqualsNoCase(text, "yes") || TextEqualsNoCase(text, "on") || TextEqualsNoCase(text, "true");
}

const char* TextReadInts(const char* text, int32_t* out, int count) {
  const char* p = text;
  // Each read starts where the previous one ended. Once the text runs out, the remaining slots get
  // 0 and p stops moving.
  for (int i = 0; i < count; ++i) out[i] = TextToLong(p, &p);
  return p;
}

int TextListCount(int32_t n, const char* rest, int perItem) {
  if (n <= 0 || perItem <= 0) return 0;
  const size_t length = rest ? std::strlen(rest) : 0;
  // The claimed count n is accepted without counting when it is no larger than the text length,
  // which keeps n bounded by the value's size; otherwise the numbers actually present are counted.
  if (static_cast<size_t>(n) <= length) return n;
  int present = 0;
  for (const char* p = rest;; ++present) {
    const char* next;
    TextToLong(p, &next);
    if (next == p) break;
    p = next;
  }
  // Example: n = 9 with rest " 1 2 3 4 5" (length 10) returns 9. n = 20 with the same rest counts
  // 5 numbers and, with perItem 2, returns 2.
  return present / perItem;
}

int TextHexByteCount(const char* text) {
  // Counts every character, hex digit or not, rounding up: "abc" gives 2.
  return text ? static_cast<int>((std::strlen(text) + 1) / 2) : 0;
}

void TextToHexBytes(const char* text, uint8_t* out, int size) {
  if (out == nullptr || size <= 0) return;
  std::memset(out, 0, static_cast<size_t>(size));
  if (text == nullptr) return;
  int nibble = 0;  // nibbles written so far
  // Non-hex characters are skipped, and an odd final digit fills only the high nibble: "abc"
  // writes 0xAB, 0xC0.
  for (const char* p = text; *p && nibble < 2 * size; ++p) {
    int d = DigitValue(*p);
    if (d < 0) continue;
    if (nibble % 2 == 0) {
      out[nibble / 2] = static_cast<uint8_t>(d << 4);
    } else {
      out[nibble / 2] = static_cast<uint8_t>(out[nibble / 2] | d);
    }
    ++nibble;
  }
}

std::string IntToText(int32_t value) { return std::to_string(value); }

std::string UIntToText(uint32_t value) { return std::to_string(value); }

std::string DoubleToText(double value) {
  char buffer[64];
  // Shortest general form with up to 15 significant digits: 0.1 gives "0.1" and 1e20 gives
  // "1e+20".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

std::string BoolToText(bool value) { return value ? "1" : "0"; }

std::string IntsToText(const int32_t* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(values[i]);
  }
  return text;
}

std::string HexBytesToText(const uint8_t* bytes, int count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  if (bytes == nullptr || count <= 0) return text;
  text.resize(static_cast<size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    // Lowercase digits, high nibble first: {0xAB, 0x0C} gives "ab0c".
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

bool TextEqualsNoCase(const char* a, const char* b) {
  // Two nulls are equal; a null and a text never are.
  if (a == nullptr || b == nullptr) return a == b;
  for (;; ++a, ++b) {
    // Only ASCII A-Z fold, so non-ASCII bytes must match exactly.
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
    if (x == 0) return true;
  }
}

std::string NumberedKey(const char* format, int number) { return plat::FormatA(format, number); }

// =============================================================================
// Typed getters and setters of CInoSection

namespace {

// Wrapping 32-bit arithmetic, as the device computes rectangles.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

int CInoSection::GetStoredCount(const char* key) const {
  const int claimed = GetInt(key, 0);
  const int room = static_cast<int>(GetDataSize() / 6);
  // The stored count is clamped to 0..GetDataSize()/6: a claim of 100 with 120 bytes of data gives
  // 20, and a negative claim gives 0.
  return claimed < 0 ? 0 : (claimed < room ? claimed : room);
}

int CInoSection::GetInt(const char* key, int def) const {
  const char* value = FindValue(key);
  return value ? TextToInt(value) : def;
}

uint32_t CInoSection::GetUInt(const char* key, uint32_t def) const {
  const char* value = FindValue(key);
  return value ? TextToUInt(value) : def;
}

uint32_t CInoSection::GetHex(const char* key, uint32_t def) const {
  const char* value = FindValue(key);
  return value ? TextToHex(value) : def;
}

double CInoSection::GetDouble(const char* key, double def) const {
  const char* value = FindValue(key);
  return value ? TextToDouble(value, nullptr) : def;
}

bool CInoSection::GetBool(const char* key, bool def) const {
  const char* value = FindValue(key);
  return value ? TextToBool(value) : def;
}

bool CInoSection::GetString(const char* key, CWideString& out) const {
  const char* value = FindValue(key);
  if (value == nullptr) return false;
  out.AssignAnsi(value);
  return true;
}

bool CInoSection::GetRect(const char* key, plat::Rect& out) const {
  const char* value = FindValue(key);
  if (value == nullptr) return false;
  int32_t v[4];
  TextReadInts(value, v, 4);
  out.left = v[0];
  out.top = v[1];
  // The text stores x y w h. "10 20 30 40" yields left 10, top 20, right 40 and bottom 60, with
  // the sums wrapped as 32-bit values.
  out.right = Wrap(static_cast<int64_t>(v[0]) + v[2]);
  out.bottom = Wrap(static_cast<int64_t>(v[1]) + v[3]);
  return true;
}

// Missing x, y, w or h keys count as 0.
void CInoSection::GetRectFromKeys(plat::Rect& out) const {
  int x = GetInt("x", 0), y = GetInt("y", 0);
  out.left = x;
  out.top = y;
  out.right = Wrap(static_cast<int64_t>(x) + GetInt("w", 0));
  out.bottom = Wrap(static_cast<int64_t>(y) + GetInt("h", 0));
}

bool CInoSection::GetFourInts(const char* key, int (&out)[4]) const {
  const char* value = FindValue(key);
  if (value == nullptr) return false;
  TextReadInts(value, out, 4);
  return true;
}

bool CInoSection::GetColor(const char* key, ZColorRef& out) const {
  const char* value = FindValue(key);
  if (value == nullptr) return false;
  int32_t v[3];
  TextReadInts(value, v, 3);
  out = ZRGB(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]));
  return true;
}

bool CInoSection::GetPoint(const char* key, ZPoint& out) const {
  const char* value = FindValue(key);
  if (value == nullptr) return false;
  int32_t v[2];
  TextReadInts(value, v, 2);
  out.x = v[0];
  out.y = v[1];
  return true;
}

bool CInoSection::GetEightInts(const char* key, int (&out)[8]) const {
  const char* value = FindValue(key);
  if (value == nullptr) return false;
  TextReadInts(value, out, 8);
  return true;
}

bool CInoSection::GetIntArray(const char* key, CIntArray& out) const {
  const char* value = FindValue(key);
  if (value == nullptr) return false;
  const char* p;
  // The first number is the claimed element count, and the elements follow it.
  const int32_t given = TextToLong(value, &p);
  const int n = TextListCount(given, p, 1);
  // The array is emptied before filling, so a value with no elements leaves it empty while still
  // returning true.
  out.SetSize(0, -1);
  for (int i = 0; i < n; ++i) out.Add(TextToLong(p, &p));
  return true;
}

bool CInoSection::GetPointArray(const char* key, CPointArray& out) const {
  const char* value = FindValue(key);
  if (value == nullptr) return false;
  const char* p;
  const int32_t given = TextToLong(value, &p);
  const int n = TextListCount(given, p, 2);
  out.SetSize(0, -1);
  for (int i = 0; i < n; ++i) {
    ZPoint point;
    point.x = TextToLong(p, &p);
    point.y = TextToLong(p, &p);
    out.Add(point);
  }
  return true;
}

bool CInoSection::GetIntList(const char* key, int** block, int* count) const {
  // *count is the capacity of *block, and 0 asks for a fresh block; a negative capacity is
  // rejected.
  if (block == nullptr || count == nullptr || *count < 0) return false;
  const char* value = FindValue(key);
  if (value == nullptr) return false;
  const char* p;
  const int32_t given = TextToLong(value, &p);
  const int n = TextListCount(given, p, 1);
  if (*count == 0) {
    // At least one int is allocated, so an empty list still yields a valid pointer; the block
    // comes from malloc.
    auto* fresh = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(std::max(n, 1))));
    if (fresh == nullptr) return false;
    *block = fresh;
  } else if (*block == nullptr || n > *count) {
    // A caller block that is null or too small fails without writing anything.
    return false;
  }
  *count = n;
  TextReadInts(p, *block, n);
  return true;
}

int CInoSection::GetHexBytes(const char* key, uint8_t** block, int size) const {
  const char* value = FindValue(key);
  if (value == nullptr) return -1;
  const int r = TextHexByteCount(value);
  // A null block turns the call into a size query: the byte count is returned and nothing is
  // written.
  if (block == nullptr) return r;
  // A null *block or a non-positive size asks for allocation, and the supplied *block is then
  // replaced by the new one.
  if (*block == nullptr || size <= 0) {
    auto* fresh = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max(r, 1))));
    if (fresh == nullptr) return -3;
    *block = fresh;
  } else if (size < r) {
    // -2 means the caller's buffer is shorter than the value needs; -1 means an absent key and -3
    // an allocation failure.
    return -2;
  }
  TextToHexBytes(value, *block, r);
  return r;
}

int CInoSection::SetInt(const char* key, int value) {
  return key ? SetValue(key, IntToText(value).c_str()) : -4;
}

int CInoSection::SetUInt(const char* key, uint32_t value) {
  return key ? SetValue(key, UIntToText(value).c_str()) : -4;
}

int CInoSection::SetDouble(const char* key, double value) {
  return key ? SetValue(key, DoubleToText(value).c_str()) : -4;
}

int CInoSection::SetBool(const char* key, bool value) {
  return key ? SetValue(key, BoolToText(value).c_str()) : -4;
}

int CInoSection::SetString(const char* key, const CWideString& value) { return SetString(key, value.c_str()); }

int CInoSection::SetString(const char* key, const WCHAR* value) {
  if (key == nullptr) return -4;
  // -5 distinguishes a null value from a null key.
  if (value == nullptr) return -5;
  return SetValue(key, plat::WideToAnsi(value).c_str());
}

int CInoSection::SetRect(const char* key, const plat::Rect& rect) {
  // Stores width and height, the inverse of GetRect: left 10 and right 40 are written as x 10, w
  // 30.
  int32_t v[4] = {rect.left, rect.top, Wrap(static_cast<int64_t>(rect.right) - rect.left),
                  Wrap(static_cast<int64_t>(rect.bottom) - rect.top)};
  return key ? SetValue(key, IntsToText(v, 4).c_str()) : -4;
}

int CInoSection::SetFourInts(const char* key, const int (&values)[4]) {
  return key ? SetValue(key, IntsToText(values, 4).c_str()) : -4;
}

int CInoSection::SetColor(const char* key, ZColorRef color) {
  // Low byte first: bits 0-7, 8-15 and 16-23 are written as three decimal numbers in that order.
  int32_t v[3] = {static_cast<int32_t>(color & 0xFF), static_cast<int32_t>((color >> 8) & 0xFF),
                  static_cast<int32_t>((color >> 16) & 0xFF)};
  return key ? SetValue(key, IntsToText(v, 3).c_str()) : -4;
}

int CInoSection::SetPoint(const char* key, const ZPoint& point) {
  int32_t v[2] = {point.x, point.y};
  return key ? SetValue(key, IntsToText(v, 2).c_str()) : -4;
}

int CInoSection::SetEightInts(const char* key, const int (&values)[8]) {
  return key ? SetValue(key, IntsToText(values, 8).c_str()) : -4;
}

int CInoSection::SetIntList(const char* key, const int* values, int count) {
  if (key == nullptr) return -4;
  if (count < 0 || (count > 0 && values == nullptr)) return -5;
  // The count leads the list, as GetIntList expects: values {3, 4} become "2 3 4", and count 0
  // becomes "0".
  std::string text = IntToText(count);
  if (count > 0) text += ' ' + IntsToText(values, count);
  return SetValue(key, text.c_str());
}

int CInoSection::SetHexBytes(const char* key, const uint8_t* bytes, int count) {
  // A non-positive count is rejected with the same -4 as a null key.
  if (key == nullptr || bytes == nullptr || count <= 0) return -4;
  return SetValue(key, HexBytesToText(bytes, count).c_str());
}

// =============================================================================
// Index forms of CInoFile

int CInoFile::GetInt(int section, const char* key, int def) const {
  // A missing section gives the caller's default, just as a missing key does.
  const CInoSection* s = SectionAt(section);
  return s ? s->GetInt(key, def) : def;
}

uint32_t CInoFile::GetUInt(int section, const char* key, uint32_t def) const {
  const CInoSection* s = SectionAt(section);
  return s ? s->GetUInt(key, def) : def;
}

double CInoFile::GetDouble(int section, const char* key, double def) const {
  const CInoSection* s = SectionAt(section);
  return s ? s->GetDouble(key, def) : def;
}

bool CInoFile::GetBool(int section, const char* key, bool def) const {
  const CInoSection* s = SectionAt(section);
  return s ? s->GetBool(key, def) : def;
}

bool CInoFile::GetString(int section, const char* key, CWideString& out) const {
  const CInoSection* s = SectionAt(section);
  return s ? s->GetString(key, out) : false;
}

int CInoFile::GetHexBytes(int section, const char* key, uint8_t** block, int size) const {
  const CInoSection* s = SectionAt(section);
  return s ? s->GetHexBytes(key, block, size) : -1;
}

int CInoFile::SetInt(int section, const char* key, int value) {
  // The key is checked first, so a null key gives -4 even when no section exists at that index.
  if (key == nullptr) return -4;
  CInoSection* s = SectionAt(section);
  return s ? s->SetInt(key, value) : -1;
}

int CInoFile::SetBool(int section, const char* key, bool value) {
  if (key == nullptr) return -4;
  CInoSection* s = SectionAt(section);
  return s ? s->SetBool(key, value) : -1;
}

int CInoFile::SetUInt(int section, const char* key, uint32_t value) {
  if (key == nullptr) return -4;
  CInoSection* s = SectionAt(section);
  return s ? s->SetUInt(key, value) : -1;
}

int CInoFile::SetDouble(int section, const char* key, double value) {
  if (key == nullptr) return -4;
  CInoSection* s = SectionAt(section);
  return s ? s->SetDouble(key, value) : -1;
}

int CInoFile::SetString(int section, const char* key, const CWideString& value) {
  if (key == nullptr) return -4;
  CInoSection* s = SectionAt(section);
  return s ? s->SetString(key, value) : -1;
}

int CInoFile::SetHexBytes(int section, const char* key, const uint8_t* bytes, int count) {
  if (key == nullptr) return -4;
  CInoSection* s = SectionAt(section);
  return s ? s->SetHexBytes(key, bytes, count) : -1;
}
