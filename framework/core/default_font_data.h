// The built-in default font's image, generated at build time by the font
// tool (tools/zeph_font) into the build tree and compiled into the framework:
// one zlib stream that inflates to an eBM "565" image of 2740 x 18 pixels
// (kDefaultFontImageSize bytes), 161 glyph runs of 8 pixels, 17 pixels apart,
// black glyphs on magenta, in the order of the "@ENRU" list.
#pragma once

#include <cstdint>

constexpr uint32_t kDefaultFontImageSize = 48 + 2740 * 18 * 2;  // 98,688 bytes

extern const uint8_t g_DefaultFontData[];
extern const uint32_t g_DefaultFontDataSize;
