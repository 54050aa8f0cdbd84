// The character lists of bitmap fonts: which character each glyph run of a
// font image stands for, in order.
//   "@EN"   the 95 printable ASCII characters, blank to tilde;
//   "@ENRU" those 95, then the 33 Cyrillic capitals (Ё after Е), then the 33
//           small letters (ё after е): 161 characters;
//   "@RU"   blank to "@", the Cyrillic capitals, "[" to "`", the small
//           letters, "{" to "~": 109 characters;
// any other text is its own list, one glyph per character.
#pragma once

#include <string>
#include <string_view>

namespace ztools {

// The named list, or an empty text for a name that is not one of the three.
std::u16string NamedCharList(std::string_view name);
// A named list or the literal UTF-8 text; false with a message for malformed
// UTF-8, an empty list or a character listed twice.
bool ResolveCharList(const std::string& list, std::u16string& out, std::string* error);

}  // namespace ztools
