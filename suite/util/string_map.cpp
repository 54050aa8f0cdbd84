/*
 * Implements the text form and the typed accessors of CStringPropertyMap. Numbers are stored as
 * decimal text: the setters print with snprintf and widen the ASCII bytes to UTF-16, and the
 * getters narrow the stored text and read a single field with sscanf. A value therefore
 * round-trips only as far as the C library reads back what it printed. Booleans use the unsigned
 * pair, stored as 0 or 1.
 */
#include "suite/util/string_map.h"

#include <cinttypes>
#include <cstdio>

namespace {

std::string Narrow(const std::u16string& s) {
  std::string out;
  // Units below 0x80 are kept as their byte and all others become '?', so sscanf only ever sees
  // ASCII.
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::u16string Widen(const char* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  return out;
}

// One field read by the format, as the C library reads it.
template <typename T>
bool ScanOne(const CStringPropertyMap& map, const std::u16string& key, const char* format,
             T& out) {
  std::u16string text;
  if (!map.GetPropertyString(key, text)) return false;
  T value{};
  // One converted field counts as success, and text after the number is ignored: "42px" reads 42,
  // while "px" fails and leaves out untouched.
  if (std::sscanf(Narrow(text).c_str(), format, &value) != 1) return false;
  out = value;
  return true;
}

}  // namespace

bool CStringPropertyMap::ParseProperties(const std::u16string& text, char16_t itemSep,
                                         char16_t keySep) {
  size_t pos = 0;
  // Example: "a=1;b=2" with ';' and '=' yields a→1 and b→2. Empty text inserts nothing and gives
  // true.
  while (pos < text.size()) {
    size_t end = text.find(itemSep, pos);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string item = text.substr(pos, end - pos);
    // At the last item, end is size, so pos becomes size + 1 and the loop ends; a trailing item
    // separator therefore adds no empty item.
    pos = end + 1;
    // Only the first key separator splits, so "a=b=c" gives key "a" with value "b=c".
    const size_t split = item.find(keySep);
    if (split == std::u16string::npos) return false;
    Insert(item.substr(0, split), item.substr(split + 1));
  }
  return true;
}

std::u16string CStringPropertyMap::FormatProperties(char16_t itemSep, char16_t keySep) const {
  std::u16string out;
  uint32_t cursor = 1;
  std::u16string key, value;
  while (Next(cursor, key, value)) {
    // The separator goes before every item but the first, so an empty map formats as an empty
    // string.
    if (!out.empty()) out.push_back(itemSep);
    out += key;
    out.push_back(keySep);
    out += value;
  }
  return out;
}

bool CStringPropertyMap::GetPropertyInt64(const std::u16string& key, int64_t& out) const {
  long long v = 0;
  if (!ScanOne(*this, key, "%lld", v)) return false;
  out = v;
  return true;
}

bool CStringPropertyMap::GetPropertyUInt(const std::u16string& key, uint32_t& out) const {
  unsigned v = 0;
  if (!ScanOne(*this, key, "%u", v)) return false;
  out = v;
  return true;
}

bool CStringPropertyMap::GetPropertyInt(const std::u16string& key, int32_t& out) const {
  int v = 0;
  if (!ScanOne(*this, key, "%d", v)) return false;
  out = v;
  return true;
}

bool CStringPropertyMap::GetPropertyBool(const std::u16string& key, bool& out) const {
  uint32_t v = 0;
  if (!GetPropertyUInt(key, v)) return false;
  // Any nonzero unsigned text is true, and "0" is false; text that sscanf cannot read as %u fails
  // and leaves out untouched.
  out = v != 0;
  return true;
}

bool CStringPropertyMap::SetPropertyInt64(const std::u16string& key, int64_t value) {
  // 32 bytes hold the longest 64-bit decimal, 19 digits plus sign and terminator; the 16 bytes
  // below likewise cover 32-bit values.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
  return Insert(key, Widen(buf));
}

bool CStringPropertyMap::SetPropertyUInt(const std::u16string& key, uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u", value);
  return Insert(key, Widen(buf));
}

bool CStringPropertyMap::SetPropertyInt(const std::u16string& key, int32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  return Insert(key, Widen(buf));
}
