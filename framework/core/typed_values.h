// Text forms of the typed values kept in data-file records, and the
// conversions between them. CInoSection's typed getters and setters stand on
// these; they are free functions so that tools and tests can use them alone.
//
//   int         written in decimal; read as a signed decimal (optional sign,
//               digits; anything else ends the number: "0x10" reads 0)
//   unsigned    written in decimal; read as hex when the text starts with
//               "0x", else as decimal
//   hex         read as hex, with or without "0x"
//   double      written with 15 significant digits; read as a decimal number
//   bool        written "1" / "0"; true when the text starts with '1' or is
//               "yes", "on" or "true" in any case
//   rectangle   "x y w h"          colour  "r g b" (red in the low byte)
//   point       "x y"              four / eight ints  "a b c d ..."
//   int list    "n v1 .. vn"       point list  "n x1 y1 .. xn yn"
//   hex bytes   two lower-case digits per byte
//
// Numbers in one text are read one after another, each starting where the
// previous one ended (blanks before a number are skipped); a number that is
// missing or cannot be read is 0, and so is every number after it.
//
// The numbers follow the device, whose long is 32 bits: a decimal beyond the
// 32-bit range reads as the nearest limit, an unsigned one beyond it as
// 0xFFFFFFFF, and a negative unsigned one as its two's complement. Nothing
// here depends on the C library's locale.
#pragma once

#include <cstdint>
#include <string>

// --- Reading numbers ---------------------------------------------------------
// `end` (when given) receives where the number ended, or `text` itself when
// no number could be read (then the result is 0). A null text reads as 0.
int32_t TextToLong(const char* text, const char** end);
// base 10 or 16 (16 takes an optional "0x" / "0X" after the sign).
uint32_t TextToULong(const char* text, const char** end, int base);
double TextToDouble(const char* text, const char** end);

// Whole-value forms used by the getters.
int32_t TextToInt(const char* text);
uint32_t TextToUInt(const char* text);
uint32_t TextToHex(const char* text);
bool TextToBool(const char* text);

// Reads `count` signed numbers one after another into out (missing ones 0);
// returns where reading stopped.
const char* TextReadInts(const char* text, int32_t* out, int count);

// The number of items a counted list reads. `n` is the count the text gives,
// `rest` the text after it and `perItem` the numbers per item. A negative
// count reads nothing. A count up to the length of the rest is taken as it
// stands (items the text lacks read as 0); a larger one, which no text of
// that length can hold, is cut to the whole items the rest really holds.
int TextListCount(int32_t n, const char* rest, int perItem);

// Fills `size` bytes from hex digits (high digit first; characters that are
// not hex digits are skipped); bytes the text leaves without digits are 0.
void TextToHexBytes(const char* text, uint8_t* out, int size);
// The bytes a hex text describes: half its length, rounded up.
int TextHexByteCount(const char* text);

// --- Writing -----------------------------------------------------------------
std::string IntToText(int32_t value);
std::string UIntToText(uint32_t value);
std::string DoubleToText(double value);  // 15 significant digits
std::string BoolToText(bool value);
// The numbers separated by single blanks.
std::string IntsToText(const int32_t* values, int count);
std::string HexBytesToText(const uint8_t* bytes, int count);

// Equality of two 8-bit texts, ignoring the case of the ASCII letters.
bool TextEqualsNoCase(const char* a, const char* b);

// A numbered key such as "3_res_name" from the format "%d_res_name" and 3.
std::string NumberedKey(const char* format, int number);
