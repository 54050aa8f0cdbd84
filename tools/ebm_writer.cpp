/*
 * Writes and checks eBM images. Header builds the fixed-size block shared by both pixel formats,
 * and each encoder appends its pixels after it in little-endian order. ParseEbmHeader reads the
 * same fields back at the same offsets and checks them against each other and against the byte
 * count.
 */
#include "tools/ebm_writer.h"

#include <cstring>

namespace ztools {

namespace {

// A frame count below 1 counts as 1. A frame width of 0 or less becomes width / frames, so width
// 100 with 3 frames gives 33 and the strip leaves one column spare.
Bytes Header(const char* format, int width, int height, uint32_t dataSize, int frames, int frameWidth,
             uint32_t colorKey) {
  if (frames < 1) frames = 1;
  if (frameWidth <= 0) frameWidth = width / frames;
  Bytes b;
  PutTag(b, "eBM", true);
  PutTag(b, format, true);
  PutLE32(b, static_cast<uint32_t>(width));
  PutLE32(b, static_cast<uint32_t>(height));
  PutLE32(b, dataSize);
  PutLE32(b, static_cast<uint32_t>(frames));
  PutLE32(b, static_cast<uint32_t>(frameWidth));
  PutLE32(b, colorKey);
  // Zero bytes pad the header up to kEbmHeaderSize after the eight fields.
  b.resize(kEbmHeaderSize, 0);
  return b;
}

}  // namespace

Bytes EncodeEbm565(const uint16_t* pixels, int width, int height, int frames, int frameWidth,
                   uint32_t colorKey) {
  size_t n = static_cast<size_t>(width) * height;
  Bytes b = Header("565", width, height, static_cast<uint32_t>(n * 2), frames, frameWidth, colorKey);
  b.reserve(b.size() + n * 2);
  for (size_t i = 0; i < n; ++i) PutLE16(b, pixels[i]);
  return b;
}

Bytes EncodeEbmGrey(const uint8_t* grey, int width, int height, int frames, int frameWidth,
                    uint32_t colorKey) {
  size_t n = static_cast<size_t>(width) * height;
  Bytes b = Header("8GA", width, height, static_cast<uint32_t>(n), frames, frameWidth, colorKey);
  b.insert(b.end(), grey, grey + n);
  return b;
}

bool ParseEbmHeader(const Bytes& image, EbmInfo& info, std::string* error) {
  auto fail = [&](const std::string& m) {
    if (error) *error = m;
    return false;
  };
  // The length is checked before any field is read, so the offsets below stay inside the buffer
  // and the later subtraction cannot wrap.
  if (image.size() < kEbmHeaderSize) return fail("shorter than the eBM header");
  if (std::memcmp(image.data(), "eBM", 4) != 0) return fail("no eBM magic");
  if (std::memcmp(image.data() + 4, "565", 4) == 0) info.grey = false;
  else if (std::memcmp(image.data() + 4, "8GA", 4) == 0) info.grey = true;
  else return fail("unknown eBM pixel format");
  uint32_t w = GetLE32(image.data() + 8), h = GetLE32(image.data() + 12);
  info.dataSize = GetLE32(image.data() + 16);
  uint32_t frames = GetLE32(image.data() + 20), fw = GetLE32(image.data() + 24);
  info.colorKey = GetLE32(image.data() + 28);
  // Limiting each side to 32768 keeps w * h * 2 at most 2^31, and the product is computed in 64
  // bits.
  if (w == 0 || h == 0 || w > 32768 || h > 32768) return fail("bad eBM size");
  info.width = static_cast<int>(w);
  info.height = static_cast<int>(h);
  uint64_t want = static_cast<uint64_t>(w) * h * (info.grey ? 1 : 2);
  if (info.dataSize != want) return fail("eBM data size does not match width x height");
  // Bytes beyond the pixel data are accepted; only a shortfall fails.
  if (image.size() - kEbmHeaderSize < want) return fail("eBM pixels end early");
  // The product is taken in 64 bits, so a large frame count times a large frame width cannot wrap
  // below the width.
  if (frames == 0 || fw == 0 || static_cast<uint64_t>(frames) * fw > w)
    return fail("eBM frames do not fit the width");
  info.frames = static_cast<int>(frames);
  info.frameWidth = static_cast<int>(fw);
  return true;
}

}  // namespace ztools
