// Resource package writer: builds the package files the games read their
// images, sounds, music and description texts from.
//
// Layout written (little-endian, text UTF-16):
//   0    "ZPAK"                  magic (not read by the games)
//   4    1                       writer version (not read by the games)
//   8    8 zero bytes
//   16   package name            32 UTF-16 characters, zero-padded
//   80   16 zero bytes
//   96   item count N
//   100  N directory entries of 92 bytes, ids ascending:
//          0 id, 4 data offset, 8 packed size, 12 unpacked size,
//          16 CRC-32 of the unpacked item, 20 name (32 UTF-16 characters),
//          84 type (4 UTF-16 characters)
//   ...  the items, each one zlib stream, in directory order
//
// The same module reads a package back (ParsePackage, InflateItem) so that the
// tools and the tests can check what was written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tool_util.h"

namespace ztools {

constexpr uint32_t kPackHeaderSize = 100;
constexpr uint32_t kPackEntrySize = 92;
constexpr size_t kPackNameChars = 32;
constexpr size_t kPackTypeChars = 4;

class ResPackWriter {
 public:
  explicit ResPackWriter(std::u16string packName = u"") : packName_(std::move(packName)) {}

  // Adds an item. Refused (false, with a message) for id 0, an id already
  // added, an empty item (the games cannot read one), a name longer than 32
  // characters or a type longer than 4.
  bool Add(uint32_t id, std::u16string_view name, std::u16string_view type, Bytes data,
           std::string* error);

  size_t Count() const { return items_.size(); }

  // The package image: items sorted by ascending id, each zlib-compressed.
  Bytes Build() const;
  bool WriteFile(const std::string& path, std::string* error) const;

 private:
  struct Item {
    uint32_t id;
    std::u16string name, type;
    Bytes data;
  };
  std::u16string packName_;
  std::vector<Item> items_;
};

// One directory entry as read back.
struct PackEntry {
  uint32_t id = 0, offset = 0, packedSize = 0, unpackedSize = 0, crc = 0;
  std::u16string name, type;
};

// Reads the header and directory of a package image and checks that every
// entry lies inside the image and the ids ascend. False with a message.
bool ParsePackage(const Bytes& image, std::u16string& packName, std::vector<PackEntry>& entries,
                  std::string* error);
// Inflates one item and checks its size and CRC-32.
bool InflateItem(const Bytes& image, const PackEntry& entry, Bytes& out, std::string* error);

// One line of a package manifest: "id type name path".
struct ManifestItem {
  uint32_t id = 0;
  std::string type;  // up to 4 characters
  std::string name;  // up to 32 characters, no blanks
  std::string path;  // the rest of the line (may hold blanks)
  int line = 0;
};

// Parses a manifest: one item per line, "#" comment lines and blank lines
// ignored; ids must be non-zero and strictly ascending. Errors name the file
// and line.
bool ParseManifest(const std::string& text, const std::string& fileName,
                   std::vector<ManifestItem>& items, std::string* error);

}  // namespace ztools
