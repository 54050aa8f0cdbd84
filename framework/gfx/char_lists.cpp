/*
 * Builds the three built-in character lists once as UTF-16 strings and maps a charset flag or a
 * list name to them; the returned pointers point into function statics, so they stay valid for the
 * rest of the program.
 */
#include "framework/gfx/char_lists.h"

#include <string>

#include "platform/system/text.h"

namespace {

// Appends the Cyrillic capitals (upper) or small letters, Ё / ё after Е / е.
void AppendCyrillic(std::u16string& s, bool upper) {
  // Thirty-two letters start at А (0x410) or а (0x430); with Ё or ё inserted that gives 33 per
  // case.
  const char16_t first = upper ? u'\u0410' : u'\u0430';
  const char16_t yo = upper ? u'\u0401' : u'\u0451';
  for (char16_t c = first; c < first + 32; ++c) {
    s += c;
    // first + 5 is Е (0x415) or е (0x435), so Ё or ё follows it.
    if (c == first + 5) s += yo;  // after Е / е
  }
}

void AppendRange(std::u16string& s, char16_t from, char16_t to) {
  // Inclusive on both ends: 0x20..0x7E gives 95 characters.
  for (char16_t c = from; c <= to; ++c) s += c;
}

std::u16string MakeEN() {
  std::u16string s;
  AppendRange(s, 0x20, 0x7E);
  return s;
}

std::u16string MakeENRU() {
  std::u16string s = MakeEN();
  AppendCyrillic(s, true);
  AppendCyrillic(s, false);
  return s;
}

std::u16string MakeRU() {
  std::u16string s;
  AppendRange(s, 0x20, 0x40);
  AppendCyrillic(s, true);
  AppendRange(s, 0x5B, 0x60);
  AppendCyrillic(s, false);
  AppendRange(s, 0x7B, 0x7E);
  return s;
}

}  // namespace

const WCHAR* GetCharsetList(uint32_t flag) {
  // The statics are built together at the first call, whatever flag it asks for.
  static const std::u16string en = MakeEN(), enru = MakeENRU(), ru = MakeRU();
  switch (flag) {
    case kCharsetEN:
      return en.c_str();
    case kCharsetENRU:
      return enru.c_str();
    case kCharsetRU:
      return ru.c_str();
    default:
      return nullptr;
  }
}

uint32_t CharsetFromName(const WCHAR* name) {
  if (!name) return kCharsetEN;
  if (plat::WideCmp(name, u"@ENRU") == 0) return kCharsetENRU;
  if (plat::WideCmp(name, u"@EN") == 0) return kCharsetEN;
  if (plat::WideCmp(name, u"@RU") == 0) return kCharsetRU;
  // Any other text gives 0, for which GetCharsetList returns null.
  return 0;
}
