// Images: `CImageSurface`, an RGB565 surface that loads the suite's own
// "eBM" format and, for anything else, the kit's PNG and BMP loaders.
//
// "eBM" image (little-endian 32-bit numbers):
//   0   "eBM" and a 0 byte
//   4   pixel format: "565" or "8GA", each with a 0 byte
//   8   width, 12 height (pixels)
//   16  pixel data size in bytes
//   20  frame count, 24 frame width (animation strips; see sprite.h)
//   28  colour key as a colour value (red in the low byte), normally 0xFF00FF
//   32  16 bytes, not used
//   48  pixel data: "565" rows of width RGB565 pixels, top row first;
//       "8GA" rows of width 8-bit grey values v, each becoming the pixel
//       (v & 0xF8) << 8 | (v & 0xFC) << 3 | v >> 3.
//
// Results of the loaders: Z_OK; Z_E_INVALIDARG for a null path, a null block
// or a size of 0; ZE_NOFILE (0xC8660060) when the file or resource cannot be
// found or opened; ZE_NOSECTION (0xC8660070) for an eBM image that is short,
// announces less pixel data than its size needs, or has a width or height
// that is not positive or absurdly large; the kit's codes for PNG and BMP
// (image_io.h). A failed load leaves the surface without pixels.
//
// Kit create flags are accepted for every loader and have no effect: our
// surfaces live in system memory whatever the flags say.
//
// Threads: a surface is used by one thread at a time (the application lock
// and the package locks serialise loading and drawing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/gfx/module_resources.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

constexpr uint32_t kEbmHeaderSize = 48;

struct EbmHeader {
  bool grey = false;        // "8GA" (else "565")
  int32_t width = 0;
  int32_t height = 0;
  uint32_t dataSize = 0;
  int32_t frameCount = 0;
  int32_t frameWidth = 0;
  uint32_t colorKey = 0;    // colour value, red in the low byte
};

// Reads the 48-byte header; false when the data is shorter than a header, the
// magic is not "eBM" or the format is neither "565" nor "8GA" (the data is
// then some other image format).
bool ParseEbmHeader(const uint8_t* data, size_t size, EbmHeader* out);

// Loads an image held in memory into a surface: eBM, else PNG or BMP through
// the kit. The caller keeps the data. Results as above.
ZRESULT LoadImageData(const uint8_t* data, size_t size, plat::Surface& out);

// Reads a whole picture file (UTF-16 path) into a block from the C heap
// (malloc; the caller frees it). Z_E_INVALIDARG for a null path, ZE_NOFILE
// when it cannot be opened or read or is larger than a picture file may be
// (plat::kMaxPictureFileBytes, refused before it is read), Z_E_OUTOFMEMORY
// when no block can be had.
ZRESULT ReadFileToBlock(const WCHAR* path, void** block, uint32_t* size);

class CImageSurface : public plat::Surface {
 public:
  CImageSurface();  // no pixels, colour key magenta
  CImageSurface(int width, int height);  // zeroed pixels (none for a bad size)
  virtual ~CImageSurface();

  // eBM file, else the kit's file loader.
  ZRESULT LoadFromFile(uint32_t createFlags, const WCHAR* path);
  // eBM image in the block, else the kit's memory loader. The block must come
  // from the C heap (malloc); it belongs to the call and is freed before the
  // call returns, whatever the result.
  ZRESULT LoadFromMemory(uint32_t createFlags, void* block, uint32_t size);
  // A resource built into the program (module null: the program's own).
  ZRESULT LoadFromResource(uint32_t createFlags, const ResourceModule* module, uint32_t id,
                           const WCHAR* type);
};

// width = |right - left|, height = |bottom - top|.
void GetRectSize(const plat::Rect& r, int* width, int* height);
