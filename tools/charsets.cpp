#include "tools/charsets.h"

#include <set>

#include "platform/system/text.h"
#include "tools/tool_util.h"

namespace ztools {

namespace {

void AppendRange(std::u16string& s, char16_t first, char16_t last) {
  for (char16_t c = first; c <= last; ++c) s.push_back(c);
}

// А..Я with Ё after Е, or а..я with ё after е.
void AppendCyrillic(std::u16string& s, bool capitals) {
  char16_t a = capitals ? u'\u0410' : u'\u0430';
  char16_t yo = capitals ? u'\u0401' : u'\u0451';
  AppendRange(s, a, static_cast<char16_t>(a + 5));  // А..Е
  s.push_back(yo);
  AppendRange(s, static_cast<char16_t>(a + 6), static_cast<char16_t>(a + 31));  // Ж..Я
}

}  // namespace

std::u16string NamedCharList(std::string_view name) {
  std::u16string s;
  if (name == "@EN") {
    AppendRange(s, 0x20, 0x7E);
  } else if (name == "@ENRU") {
    AppendRange(s, 0x20, 0x7E);
    AppendCyrillic(s, true);
    AppendCyrillic(s, false);
  } else if (name == "@RU") {
    AppendRange(s, 0x20, 0x40);
    AppendCyrillic(s, true);
    AppendRange(s, 0x5B, 0x60);
    AppendCyrillic(s, false);
    AppendRange(s, 0x7B, 0x7E);
  }
  return s;
}

bool ResolveCharList(const std::string& list, std::u16string& out, std::string* error) {
  out = NamedCharList(list);
  if (out.empty() && !Utf8ToUtf16(list, out)) {
    if (error) *error = "character list is not UTF-8";
    return false;
  }
  if (out.empty()) {
    if (error) *error = "empty character list";
    return false;
  }
  std::set<char16_t> seen;
  for (char16_t c : out)
    if (!seen.insert(c).second) {
      if (error) *error = "character list holds \"" + plat::Utf16ToUtf8(std::u16string(1, c)) + "\" twice";
      return false;
    }
  return true;
}

}  // namespace ztools
