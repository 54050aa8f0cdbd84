// Text services: wide (UTF-16) string helpers, conversions between UTF-16,
// UTF-8 and the two 8-bit code pages the suite uses, and a type-safe printf-
// style formatter with the device's wide conventions.
//
// Wide text is `char16_t` (see types.h). 8-bit text is Windows-1252 unless a
// caller asks for Windows-1251 (the Cyrillic pages of the soft keyboard).
// Both code pages convert one byte to one character and back: n bytes make n
// wide characters and n wide characters make n bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace plat {

// ---------------------------------------------------------------------------
// Wide string helpers. A null pointer counts as the empty text everywhere.

size_t WideLen(const char16_t* s);
// Exact comparison of 16-bit code units; <0, 0 or >0 like strcmp.
int WideCmp(const char16_t* a, const char16_t* b);
// The same over at most n characters.
int WideNCmp(const char16_t* a, const char16_t* b, size_t n);
// Comparison that folds the ASCII letters A-Z to a-z; other characters compare
// as they are.
int WideCmpNoCase(const char16_t* a, const char16_t* b);
int WideNCmpNoCase(const char16_t* a, const char16_t* b, size_t n);
char16_t WideToLowerAscii(char16_t c);
char16_t WideToUpperAscii(char16_t c);
// First occurrence of c in s (the terminator is not searched); null if none.
const char16_t* WideChr(const char16_t* s, char16_t c);
// First occurrence of needle in s; an empty needle matches at s; null if none.
const char16_t* WideStr(const char16_t* s, const char16_t* needle);

// ---------------------------------------------------------------------------
// UTF-8 <-> UTF-16, for file names, command lines and logs. Invalid input
// (bad UTF-8 sequences, unpaired surrogates) becomes U+FFFD.

std::string Utf16ToUtf8(const char16_t* s);  // up to the terminator
std::string Utf16ToUtf8(std::u16string_view s);
std::u16string Utf8ToUtf16(const char* s);  // up to the terminator
std::u16string Utf8ToUtf16(std::string_view s);

// ---------------------------------------------------------------------------
// 8-bit code pages. Every byte has a character (the few bytes the code page
// leaves undefined map to the control characters of the same number), so
// every byte survives a round trip. Wide characters the code page cannot
// show become `unmappable` when encoding ('?' by default; pass 0 to get 0).

enum class CodePage : uint8_t { Cp1252, Cp1251 };

char16_t ByteToWide(unsigned char b, CodePage cp = CodePage::Cp1252);
// True when c has a byte in the code page; *out receives it.
bool WideToByte(char16_t c, unsigned char* out, CodePage cp = CodePage::Cp1252);

std::u16string AnsiToWide(std::string_view s, CodePage cp = CodePage::Cp1252);
std::u16string AnsiToWide(const char* s, CodePage cp = CodePage::Cp1252);  // null: ""
std::string WideToAnsi(std::u16string_view s, CodePage cp = CodePage::Cp1252,
                       char unmappable = '?');
std::string WideToAnsi(const char16_t* s, CodePage cp = CodePage::Cp1252,
                       char unmappable = '?');  // null: ""

// ---------------------------------------------------------------------------
// Lines of text no wider than a width.

// The lines of a paragraph (text without line breaks) no wider than `width`,
// as [from, to) ranges of `text`, where `measure(from, to)` is the width of
// such a part (it grows with the part). A line breaks at a blank, which
// goes. A word wider than a line is a line of its own, or with `breakWords`
// is broken into parts that each fill a line (after a '.', '-', '/' or '_'
// when one falls in the line's second half: a name reads better so; one
// character at the least, a character's UTF-8 bytes or surrogate pair kept
// whole), the rest beginning the next line. Wide text (char16_t) or UTF-8
// (char). An empty paragraph is one empty line.
template <class Char>
std::vector<std::pair<int, int>> WrapParagraph(std::basic_string_view<Char> text, int width,
                                               const std::function<int(int from, int to)>& measure,
                                               bool breakWords);

// UTF-8 text with its lines broken so that none is wider than `width` as
// `measure` measures a line: each of its own lines (they stay) wrapped as
// WrapParagraph does, breaking words that do not fit.
std::string WrapText(std::string_view text, int width, const std::function<int(std::string_view line)>& measure);

// ---------------------------------------------------------------------------
// Formatting.
//
// FormatW/FormatA take a printf-style format and a list of arguments, each of
// which is captured as a FormatArg that knows its own type. Formats may come
// from data files: nothing a format says can make the formatter read past
// the arguments it was given or misread one.
//
// Specifiers: %[flags][width][.precision][size]type
//   flags      '-' left-justify, '+' sign, ' ' blank for sign, '0' zero pad,
//              '#' alternate form (0x / 0X / leading 0 / keep the point)
//   width,     decimal digits or '*' (taken from the next argument; a negative
//   precision  width means '-'; a negative precision counts as none); both are
//              capped at kMaxFormatField
//   size       h, hh, l, ll, L, I, I32, I64, j, z, t. The device's long is 32
//              bits: no prefix and 'l' make 32-bit values, 'h' 16, 'hh' 8,
//              'll', 'I64', 'I', 'j', 'z', 't' 64. Floating point ignores sizes.
//   type       d i u x X o   integers (signed for d i, unsigned for the rest)
//              c C           a character: wide in FormatW (%c), narrow (%C);
//                            in FormatA the other way round
//              s S           text: in FormatW %s is wide text and %S narrow,
//                            in FormatA %s is narrow text and %S wide
//              f F e E g G a A   floating point, always with a '.' point
//              p             a pointer as upper-case hexadecimal digits
//              n             consumes an argument, writes nothing
//              %%            a single '%'
// An unknown type character, or a format that ends inside a specifier, is
// copied to the output as written.
//
// Because arguments know their types, text prints as text whatever %s or %S
// says (narrow text is decoded as Windows-1252, wide text encoded to it in
// FormatA with '?' for what it cannot show). Mismatches never read memory:
//   - a missing argument prints nothing, except "(null)" for %s / %S;
//   - a null text pointer prints "(null)";
//   - a number given to %s / %S prints nothing; text given to a number or
//     character specifier prints nothing;
//   - integers given to floating point specifiers convert to double, and
//     doubles given to integer specifiers convert (truncated, clamped) to
//     integers; a pointer given to an integer specifier prints its address.
// Arguments beyond those the format uses are ignored.

constexpr int kMaxFormatField = 4096;

class FormatArg;

// A type may make itself formattable by declaring, in its own namespace,
//   plat::FormatArg FormatArgOf(const T&);
// (CWideString does this in framework/core/wide_string.h).
namespace detail {
template <class T, class = void>
struct HasFormatArgOf : std::false_type {};
}  // namespace detail

class FormatArg {
 public:
  enum class Kind : uint8_t { Int, UInt, Double, Wide, Narrow, Pointer };

  // Integers (including char, char16_t, bool and enums) keep their value and
  // signedness; the size prefix of the specifier decides the width printed.
  template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  FormatArg(T v) {  // NOLINT(google-explicit-constructor)
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Int;
      i_ = static_cast<int64_t>(v);
    } else {
      kind_ = Kind::UInt;
      u_ = static_cast<uint64_t>(v);
    }
  }
  template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  FormatArg(T v)  // NOLINT(google-explicit-constructor)
      : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
  FormatArg(double v) : kind_(Kind::Double), d_(v) {}  // NOLINT
  FormatArg(float v) : kind_(Kind::Double), d_(v) {}   // NOLINT
  FormatArg(long double v) : kind_(Kind::Double), d_(static_cast<double>(v)) {}  // NOLINT
  // Text. The pointer must stay valid until the formatting call returns
  // (a temporary std::u16string in the argument list is fine).
  FormatArg(const char16_t* s) : kind_(Kind::Wide), w_(s) {}  // NOLINT
  FormatArg(const char* s) : kind_(Kind::Narrow), n_(s) {}    // NOLINT
  FormatArg(const std::u16string& s) : kind_(Kind::Wide), w_(s.c_str()) {}  // NOLINT
  FormatArg(const std::string& s) : kind_(Kind::Narrow), n_(s.c_str()) {}   // NOLINT
  FormatArg(const void* p) : kind_(Kind::Pointer), p_(p) {}  // NOLINT
  FormatArg(std::nullptr_t) : kind_(Kind::Pointer), p_(nullptr) {}  // NOLINT
  // Any class type with a FormatArgOf overload found by argument lookup.
  template <class T, std::enable_if_t<detail::HasFormatArgOf<T>::value, int> = 0>
  FormatArg(const T& v) : FormatArg(FormatArgOf(v)) {}  // NOLINT

  Kind kind() const { return kind_; }
  int64_t AsInt() const { return i_; }
  uint64_t AsUInt() const { return u_; }
  double AsDouble() const { return d_; }
  const char16_t* AsWide() const { return w_; }
  const char* AsNarrow() const { return n_; }
  const void* AsPointer() const { return p_; }

 private:
  Kind kind_;
  union {
    int64_t i_;
    uint64_t u_;
    double d_;
    const char16_t* w_;
    const char* n_;
    const void* p_;
  };
};

namespace detail {
template <class T>
struct HasFormatArgOf<
    T, std::enable_if_t<std::is_class_v<T> &&
                        std::is_same_v<decltype(FormatArgOf(std::declval<const T&>())),
                                       FormatArg>>> : std::true_type {};
}  // namespace detail

// The engines. fmt may be null (empty result); args may be null when n is 0.
std::u16string FormatWide(const char16_t* fmt, const FormatArg* args, size_t n);
std::string FormatNarrow(const char* fmt, const FormatArg* args, size_t n);

// Variadic conveniences: FormatW(u"%d items", count).
template <class... A>
std::u16string FormatW(const char16_t* fmt, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return FormatWide(fmt, nullptr, 0);
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    return FormatWide(fmt, list, sizeof...(A));
  }
}

template <class... A>
std::string FormatA(const char* fmt, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return FormatNarrow(fmt, nullptr, 0);
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    return FormatNarrow(fmt, list, sizeof...(A));
  }
}

}  // namespace plat
