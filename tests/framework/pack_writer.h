// Builders of the exact bytes of resource packages and "eBM" images, for the
// tests and benchmarks (including broken variants a real writer refuses).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testutil {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutWide(Bytes& b, size_t at, const std::u16string& s, size_t chars) {
  if (b.size() < at + 2 * chars) b.resize(at + 2 * chars);
  for (size_t i = 0; i < chars; ++i) {
    char16_t c = i < s.size() ? s[i] : 0;
    b[at + 2 * i] = static_cast<uint8_t>(c);
    b[at + 2 * i + 1] = static_cast<uint8_t>(c >> 8);
  }
}

inline Bytes Compress(const Bytes& data) {
  uLongf len = compressBound(static_cast<uLong>(data.size()));
  Bytes out(len);
  if (compress(out.data(), &len, data.data(), static_cast<uLong>(data.size())) != Z_OK) return Bytes();
  out.resize(len);
  return out;
}

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One item of a test package. Sizes default to the real ones; a test may
// override them (or the stored bytes) to make a broken entry.
struct PackItem {
  uint32_t id = 0;
  Bytes data;
  std::u16string name;
  std::u16string type = u"BIN";
  int64_t packedSize = -1;    // -1: the real packed size
  int64_t unpackedSize = -1;  // -1: data.size()
  int64_t offset = -1;        // -1: where the writer puts the data
  bool rawStored = false;     // store `data` as it is, not compressed
};

// The bytes of a package file holding the items in the given order.
inline Bytes BuildPack(const std::vector<PackItem>& items, const std::u16string& packName = u"test",
                       int64_t countOverride = -1) {
  const size_t dirEnd = 100 + 92 * items.size();
  Bytes file(dirEnd, 0);
  PutWide(file, 16, packName, 32);
  Put32(file, 96, countOverride >= 0 ? static_cast<uint32_t>(countOverride) : static_cast<uint32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    const PackItem& it = items[i];
    Bytes stored = it.rawStored ? it.data : Compress(it.data);
    size_t entry = 100 + 92 * i;
    uint32_t offset = static_cast<uint32_t>(file.size());
    file.insert(file.end(), stored.begin(), stored.end());
    Put32(file, entry + 0, it.id);
    Put32(file, entry + 4, it.offset >= 0 ? static_cast<uint32_t>(it.offset) : offset);
    Put32(file, entry + 8, it.packedSize >= 0 ? static_cast<uint32_t>(it.packedSize) : static_cast<uint32_t>(stored.size()));
    Put32(file, entry + 12,
          it.unpackedSize >= 0 ? static_cast<uint32_t>(it.unpackedSize) : static_cast<uint32_t>(it.data.size()));
    Put32(file, entry + 16, 0);
    PutWide(file, entry + 20, it.name, 32);
    PutWide(file, entry + 84, it.type, 4);
  }
  return file;
}

// An "eBM" image: 48-byte header then the given pixel bytes.
inline Bytes BuildEbm(const char* format, int32_t width, int32_t height, const Bytes& pixels,
                      int32_t frames = 1, int32_t frameWidth = 0, uint32_t colorKey = 0xFF00FF,
                      int64_t dataSizeOverride = -1) {
  Bytes b(48, 0);
  std::memcpy(b.data(), "eBM", 4);
  std::memcpy(b.data() + 4, format, std::strlen(format) + 1 > 4 ? 4 : std::strlen(format) + 1);
  Put32(b, 8, static_cast<uint32_t>(width));
  Put32(b, 12, static_cast<uint32_t>(height));
  Put32(b, 16, dataSizeOverride >= 0 ? static_cast<uint32_t>(dataSizeOverride) : static_cast<uint32_t>(pixels.size()));
  Put32(b, 20, static_cast<uint32_t>(frames));
  Put32(b, 24, static_cast<uint32_t>(frameWidth ? frameWidth : width));
  Put32(b, 28, colorKey);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Pixel bytes of a "565" image from RGB565 values (little-endian).
inline Bytes Pixels565(const std::vector<uint16_t>& px) {
  Bytes b;
  for (uint16_t p : px) {
    b.push_back(static_cast<uint8_t>(p));
    b.push_back(static_cast<uint8_t>(p >> 8));
  }
  return b;
}

}  // namespace testutil
