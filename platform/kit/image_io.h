// Image codecs of the kit: PNG (through libpng) and BMP (our own reader) into
// RGB565 surfaces, and PNG writing of a surface.
//
// Loading:
//  - The result surface is (re)created at the image's size with the colour
//    key magenta (0xF81F); on failure it is left without pixels.
//  - PNG images of every colour type and depth are accepted. Pixels whose
//    alpha is below 128 become the colour key 0xF81F, so a keyed blit leaves
//    them out. When an alpha surface is asked for (`alpha` not null) it is
//    created at the same size and gets each pixel's alpha as a grey RGB565
//    pixel (GreyPixel in blit.h: 255 -> 0xFFFF, 0 -> 0x0000), and then only
//    fully transparent pixels (alpha 0) become the key in the colour surface.
//    An image without alpha gives an all-opaque (0xFFFF) alpha surface.
//  - BMP: 1, 4 and 8-bit palettised, 16-bit (555, or the masks of
//    BI_BITFIELDS such as 565), 24-bit and 32-bit, bottom-up and top-down,
//    with the core, info and later headers. Compressed BMPs are refused.
//    A BMP has no alpha: an alpha surface, when asked for, is all opaque.
//  - Headers that are short, lie about sizes or offsets, or announce more
//    pixels than the data holds are refused with an error, never read past.
//
// Results: Z_OK; Z_E_INVALIDARG for no data or size 0 (or an empty path);
// ZE_NOFILE when a file cannot be opened or read; ZE_NOSECTION when the data
// is not a readable PNG or BMP (unknown signature, truncated, corrupt,
// unsupported variant); Z_E_OUTOFMEMORY for images larger than 16 Mpixel or
// when a surface cannot be made.
//
// Writing: EncodePng writes 8-bit RGB (each channel widened with its high
// bits, From565) into a memory buffer, so that callers can save it with the
// suite's safe file replace; SavePng is the plain convenience for tools and
// frame dumps (through the safe save of system/safe_save.h).
//
// All functions are reentrant; they keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/surface.h"
#include "platform/system/types.h"

namespace plat {

enum class ImageFormat { kUnknown, kPng, kBmp };

// Tells the format from the first bytes (PNG signature, "BM").
ImageFormat DetectImageFormat(const uint8_t* data, size_t size);

// Loads a PNG or BMP image from memory (the caller keeps the data).
ZRESULT LoadImageFromMemory(const uint8_t* data, size_t size, Surface& out,
                            Surface* alpha = nullptr);
// The largest picture file a program reads: three times the game's whole
// screen (480 x 640) as an uncompressed 32-bit BMP (1.2 MB). The suite's
// own pictures read from files (a clock skin's images, a mini-game's
// LastSnapshot.bmp) are smaller; a larger file is refused before it is read.
constexpr uint64_t kMaxPictureFileBytes = 4 << 20;

// The same from a file (native path); ZE_NOFILE also for a file larger
// than kMaxPictureFileBytes.
ZRESULT LoadImageFromFile(const std::string& path, Surface& out, Surface* alpha = nullptr);

ZRESULT LoadPng(const uint8_t* data, size_t size, Surface& out, Surface* alpha = nullptr);
ZRESULT LoadBmp(const uint8_t* data, size_t size, Surface& out, Surface* alpha = nullptr);

// Encodes the whole surface as PNG into `out` (replacing its content).
// False for a surface without pixels or when encoding fails.
bool EncodePng(const Surface& s, std::vector<uint8_t>& out);

// Writes the surface as a PNG file. Z_OK, Z_E_INVALIDARG (no pixels, empty
// path), ZE_NOFILE (cannot write).
ZRESULT SavePng(const Surface& s, const std::string& path);

}  // namespace plat
