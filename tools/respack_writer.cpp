/*
 * Builds package images from added items and reads them back for checking. Add validates each item
 * and stores it in insertion order. Build sorts pointers to the items by id, compresses each one,
 * then writes the fixed header, one directory entry per item and the compressed streams back to
 * back, so each entry's offset is the running sum of the packed sizes before it. ParsePackage
 * reads the header and directory with matching checks, and InflateItem unpacks one of its entries
 * and verifies it. ParseManifest turns manifest text into item lines with the same id rules.
 */
#include "tools/respack_writer.h"

#include <algorithm>

namespace ztools {

namespace {

// Always writes exactly `chars` little-endian UTF-16 units: the text, then zeros; text longer than
// `chars` is cut off.
void PutText(Bytes& b, std::u16string_view text, size_t chars) {
  for (size_t i = 0; i < chars; ++i) PutLE16(b, i < text.size() ? text[i] : 0);
}

// Stops at the first zero unit, so padding is dropped, and a field filled to its full width comes
// back without needing a terminator.
std::u16string GetText(const uint8_t* p, size_t chars) {
  std::u16string s;
  for (size_t i = 0; i < chars; ++i) {
    char16_t c = GetLE16(p + 2 * i);
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

}  // namespace

// The checks run in order and the first failure is reported with the item id in front; only an
// accepted item is stored, with its data moved in.
bool ResPackWriter::Add(uint32_t id, std::u16string_view name, std::u16string_view type, Bytes data,
                        std::string* error) {
  auto fail = [&](const std::string& m) {
    if (error) *error = "item " + std::to_string(id) + ": " + m;
    return false;
  };
  // ParsePackage rejects any entry whose id is 0, so such an item could never be read back.
  if (id == 0) return fail("id 0 cannot be looked up");
  // A linear scan over the stored items. Duplicates must be caught here, because Build would place
  // equal ids side by side, and ParsePackage rejects that as not ascending.
  for (const Item& it : items_)
    if (it.id == id) return fail("id used twice");
  // ParsePackage rejects an entry whose packed or unpacked size is zero.
  if (data.empty()) return fail("the item is empty");
  if (name.size() > kPackNameChars) return fail("name longer than 32 characters");
  if (type.size() > kPackTypeChars) return fail("type longer than 4 characters");
  // Keeps the unpacked size within the 32-bit directory field.
  if (data.size() > 0x7FFFFFFFu) return fail("item too large");
  items_.push_back(Item{id, std::u16string(name), std::u16string(type), std::move(data)});
  return true;
}

// Sorting pointers leaves items_ untouched, so the const writer can build again and insertion
// order only affects nothing but the output order by id.
Bytes ResPackWriter::Build() const {
  std::vector<const Item*> sorted;
  for (const Item& it : items_) sorted.push_back(&it);
  std::sort(sorted.begin(), sorted.end(), [](const Item* a, const Item* b) { return a->id < b->id; });

  std::vector<Bytes> packed;
  // packed[i] belongs to sorted[i]; the directory loop and the final append both rely on this
  // index pairing.
  for (const Item* it : sorted) packed.push_back(ZlibCompress(it->data));

  Bytes out;
  PutTag(out, "ZPAK");
  PutLE32(out, 1);
  // Pads the 8 zero bytes up to offset 16, where the 64-byte name goes; the resize to 96 then adds
  // the 16 zero bytes before the count.
  out.resize(16, 0);
  PutText(out, packName_, kPackNameChars);
  out.resize(96, 0);
  PutLE32(out, static_cast<uint32_t>(sorted.size()));
  // The first item's data starts right after the directory: with 3 items at 100 + 92 * 3 = 376,
  // and each entry then advances the offset by its packed size.
  uint32_t offset = kPackHeaderSize + kPackEntrySize * static_cast<uint32_t>(sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    const Item& it = *sorted[i];
    PutLE32(out, it.id);
    PutLE32(out, offset);
    PutLE32(out, static_cast<uint32_t>(packed[i].size()));
    PutLE32(out, static_cast<uint32_t>(it.data.size()));
    // The CRC covers the unpacked bytes, which is what InflateItem checks after inflating.
    PutLE32(out, Crc32(it.data.data(), it.data.size()));
    // 20 bytes of numbers, 64 of name and 8 of type make the 92-byte entry.
    PutText(out, it.name, kPackNameChars);
    PutText(out, it.type, kPackTypeChars);
    offset += static_cast<uint32_t>(packed[i].size());
  }
  // Appended in the same sorted order as the directory, so each stored offset points at its own
  // stream.
  for (const Bytes& p : packed) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool ResPackWriter::WriteFile(const std::string& path, std::string* error) const {
  // Build alone would give a valid-looking header with count 0; writing such a file is refused.
  if (items_.empty()) {
    if (error) *error = path + ": a package needs at least one item";
    return false;
  }
  return WriteFileBytes(path, Build(), error);
}

bool ParsePackage(const Bytes& image, std::u16string& packName, std::vector<PackEntry>& entries,
                  std::string* error) {
  // Cleared first, so after a failure it holds the entries accepted before the bad one.
  entries.clear();
  auto fail = [&](const std::string& m) {
    if (error) *error = m;
    return false;
  };
  if (image.size() < kPackHeaderSize) return fail("shorter than the package header");
  packName = GetText(image.data() + 16, kPackNameChars);
  uint32_t n = GetLE32(image.data() + 96);
  // The division keeps n * 92 from overflowing; for example, a 376-byte image allows at most (376
  // - 100) / 92 = 3 entries.
  if (n > (image.size() - kPackHeaderSize) / kPackEntrySize) return fail("directory runs past the end");
  for (uint32_t i = 0; i < n; ++i) {
    // Widened to size_t before the multiply so the entry address cannot wrap.
    const uint8_t* p = image.data() + kPackHeaderSize + static_cast<size_t>(kPackEntrySize) * i;
    PackEntry e;
    e.id = GetLE32(p);
    e.offset = GetLE32(p + 4);
    e.packedSize = GetLE32(p + 8);
    e.unpackedSize = GetLE32(p + 12);
    e.crc = GetLE32(p + 16);
    e.name = GetText(p + 20, kPackNameChars);
    e.type = GetText(p + 84, kPackTypeChars);
    std::string what = "entry " + std::to_string(i) + " (id " + std::to_string(e.id) + ")";
    if (e.id == 0) return fail(what + ": id 0");
    // Strictly ascending, which also rejects a repeated id.
    if (!entries.empty() && e.id <= entries.back().id) return fail(what + ": ids do not ascend");
    if (e.packedSize == 0 || e.unpackedSize == 0) return fail(what + ": empty item");
    // The sum is done in 64 bits so offset plus size cannot wrap around 32 bits and pass the
    // check.
    if (static_cast<uint64_t>(e.offset) + e.packedSize > image.size())
      return fail(what + ": data runs past the end");
    entries.push_back(std::move(e));
  }
  return true;
}

bool InflateItem(const Bytes& image, const PackEntry& e, Bytes& out, std::string* error) {
  std::string what = "item " + std::to_string(e.id);
  // Repeated here, so an entry that did not come from ParsePackage is still checked against the
  // image.
  if (static_cast<uint64_t>(e.offset) + e.packedSize > image.size()) {
    if (error) *error = what + ": data runs past the end";
    return false;
  }
  // The expected unpacked size is passed in, and any failure is reported as not matching it.
  if (!ZlibUncompress(image.data() + e.offset, e.packedSize, e.unpackedSize, out)) {
    if (error) *error = what + ": does not inflate to its size";
    return false;
  }
  if (Crc32(out.data(), out.size()) != e.crc) {
    if (error) *error = what + ": CRC-32 mismatch";
    return false;
  }
  return true;
}

bool ParseManifest(const std::string& text, const std::string& fileName,
                   std::vector<ManifestItem>& items, std::string* error) {
  // Errors stop at the first bad line; lines are numbered from 1 for the message.
  items.clear();
  std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    int lineNo = static_cast<int>(i) + 1;
    auto fail = [&](const std::string& m) {
      if (error) *error = SourceError(fileName, lineNo, m);
      return false;
    };
    std::string line = Trim(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    // id, type and name are single words; the path is the rest of the line.
    ManifestItem item;
    item.line = lineNo;
    std::string rest = line;
    std::string words[3];
    // Each of the three words needs a blank after it, so a line such as "1 a b" fails when the
    // third word is looked for; Trim lets runs of blanks separate words.
    for (std::string& w : words) {
      size_t end = rest.find_first_of(" \t");
      if (end == std::string::npos) return fail("expected \"id type name path\"");
      w = rest.substr(0, end);
      rest = Trim(rest.substr(end));
    }
    item.path = rest;
    if (item.path.empty()) return fail("expected \"id type name path\"");
    if (!ParseU32(words[0], item.id) || item.id == 0) return fail("bad item id \"" + words[0] + "\"");
    item.type = words[1];
    item.name = words[2];
    std::u16string t16, n16;
    // Lengths are counted in UTF-16 units, as stored in the package; text that fails to convert
    // gets the same message.
    if (!Utf8ToUtf16(item.type, t16) || t16.size() > kPackTypeChars)
      return fail("item type \"" + item.type + "\" is longer than 4 characters");
    if (!Utf8ToUtf16(item.name, n16) || n16.size() > kPackNameChars)
      return fail("item name \"" + item.name + "\" is longer than 32 characters");
    // The same strictly ascending rule ParsePackage applies, checked here with the line number.
    if (!items.empty() && item.id <= items.back().id)
      return fail("item id " + std::to_string(item.id) + " does not follow " +
                  std::to_string(items.back().id) + " (ids must ascend)");
    items.push_back(std::move(item));
  }
  // Reported without a line number, since no line is at fault.
  if (items.empty()) {
    if (error) *error = fileName + ": the manifest lists no items";
    return false;
  }
  return true;
}

}  // namespace ztools
