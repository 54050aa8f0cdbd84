/*
 * Resolves a font character list by first looking the text up among the named lists the games use,
 * and otherwise decoding it as UTF-8. The list is refused when it is empty or holds any UTF-16
 * unit twice.
 */
#include "tools/charsets.h"

#include <set>

#include "framework/gfx/char_lists.h"
#include "platform/system/text.h"
#include "tools/tool_util.h"

namespace ztools {

// The name is widened byte by byte, which keeps ASCII names intact. An empty name, or a charset
// with no list, gives an empty text.
std::u16string NamedCharList(std::string_view name) {
  // The same lists the games build their fonts with.
  const std::u16string wide(name.begin(), name.end());
  const WCHAR* list = GetCharsetList(CharsetFromName(wide.c_str()));
  return name.empty() || !list ? std::u16string() : std::u16string(list);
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
  // Duplicates are compared per UTF-16 unit, and the first repeat found is reported.
  std::set<char16_t> seen;
  for (char16_t c : out)
    if (!seen.insert(c).second) {
      if (error) *error = "character list holds \"" + plat::Utf16ToUtf8(std::u16string(1, c)) + "\" twice";
      return false;
    }
  return true;
}

}  // namespace ztools
