// The built-in character lists of bitmap fonts. The n-th glyph run of a font
// image stands for the n-th character of its list.
//
//   "@EN"   flag 0x10: the 95 printable ASCII characters, blank (0x20) to
//           tilde (0x7E);
//   "@ENRU" flag 0x40: the 95 of "@EN", then the 33 Cyrillic capitals А..Я
//           (Ё after Е), then the 33 small letters а..я (ё after е): 161;
//   "@RU"   flag 0x20: blank to "@" (0x20..0x40), the 33 capitals, "[" to "`"
//           (0x5B..0x60), the 33 small letters, "{" to "~" (0x7B..0x7E): 109,
//           the Cyrillic letters in the places of the Latin ones.
//
// Uses no other framework code (only the platform library), so build tools
// may compile it too.
#pragma once

#include <cstdint>

#include "platform/system/types.h"

constexpr uint32_t kCharsetEN = 0x10;
constexpr uint32_t kCharsetRU = 0x20;
constexpr uint32_t kCharsetENRU = 0x40;

// The zero-terminated list of a charset flag; null for any other flag.
const WCHAR* GetCharsetList(uint32_t flag);

// The charset flag a key value names: "@ENRU", "@EN" or "@RU" (exact
// comparison); 0 for any other text. A null text (absent key) names "@EN".
uint32_t CharsetFromName(const WCHAR* name);
