// Writer of the games' own "eBM" image format.
//
// 48-byte header (little-endian 32-bit words): "eBM\0", pixel format "565\0"
// or "8GA\0", width, height, pixel data size, frame count, frame width, colour
// key (0xBBGGRR, normally 0xFF00FF), 16 zero bytes; then the pixels:
//   "565": height rows of width RGB565 pixels (16-bit), top row first;
//   "8GA": height rows of width grey bytes (alpha images).
// Animation strips hold their frames side by side: frame count n and frame
// width w with n * w <= width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tool_util.h"

namespace ztools {

constexpr uint32_t kEbmHeaderSize = 48;
constexpr uint32_t kEbmDefaultKey = 0xFF00FF;  // magenta as a colour value

struct EbmInfo {
  bool grey = false;  // "8GA" rather than "565"
  int width = 0, height = 0;
  uint32_t dataSize = 0;
  int frames = 1, frameWidth = 0;
  uint32_t colorKey = kEbmDefaultKey;
};

// A "565" image; frames/frameWidth describe a strip (frameWidth 0: width / frames).
Bytes EncodeEbm565(const uint16_t* pixels, int width, int height, int frames = 1, int frameWidth = 0,
                   uint32_t colorKey = kEbmDefaultKey);
// An "8GA" grey image (one byte per pixel).
Bytes EncodeEbmGrey(const uint8_t* grey, int width, int height, int frames = 1, int frameWidth = 0,
                    uint32_t colorKey = kEbmDefaultKey);

// Reads and checks a header: magic, format, positive sizes, a data size that
// matches the format and the pixels present after the header, a frame layout
// that fits the width. False with a message.
bool ParseEbmHeader(const Bytes& image, EbmInfo& info, std::string* error);

}  // namespace ztools
