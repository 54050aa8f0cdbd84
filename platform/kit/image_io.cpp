/*
 * Decodes PNG (through libpng's simplified API) and BMP (parsed by hand) into RGB565 surfaces, and
 * encodes a surface back to PNG. Each public loader first empties both output surfaces, and
 * DetectImageFormat's signature check chooses the decoder. Every decoder failure goes through
 * Fail, so an error leaves no pixels in either surface. The decoders validate every size and
 * offset before MakeSurfaces allocates anything.
 */
#include "platform/kit/image_io.h"

#include "platform/system/bytes.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "platform/kit/blit.h"
#include "platform/system/files.h"
#include "platform/system/safe_save.h"

namespace plat {

namespace {

// Both decoders check width times height against this before allocating, and return
// Z_E_OUTOFMEMORY when it is larger.
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 24;  // 16 Mpixel
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Makes the result surfaces; the alpha one starts all opaque.
ZRESULT MakeSurfaces(int w, int h, Surface& out, Surface* alpha) {
  if (!out.Create(w, h)) return Z_E_OUTOFMEMORY;
  out.SetColorKey(kColorKey565);
  if (alpha) {
    // If the alpha surface cannot be made, the colour surface is destroyed as well, so neither is
    // left half made.
    if (!alpha->Create(w, h)) {
      out.Destroy();
      return Z_E_OUTOFMEMORY;
    }
    // The all-opaque fill is what BMP keeps; DecodePng overwrites every alpha pixel.
    alpha->Fill(0xFFFF);
  }
  return Z_OK;
}

// The loaders' shared failure path: it leaves both surfaces without pixels and passes the code
// through.
ZRESULT Fail(ZRESULT r, Surface& out, Surface* alpha) {
  out.Destroy();
  if (alpha) alpha->Destroy();
  return r;
}

// --- BMP -------------------------------------------------------------------


// One channel of a BI_BITFIELDS mask: where it sits and how wide it is.
struct MaskChannel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  // Finds the lowest set bit (shift) and the run of ones above it (bits), then checks that the
  // mask is one run. For example, 0x03E0 gives shift 5, bits 5 and true, while 0x0505 gives bits 1
  // and false. A zero mask returns before the first loop, which would never end on it.
  bool Set(uint32_t m) {
    mask = m;
    if (!m) return false;
    shift = 0;
    while (!((m >> shift) & 1)) ++shift;
    bits = 0;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
    // The bits == 32 branch avoids shifting 1u by 32, which is undefined.
    return (m >> shift) == ((bits == 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));  // contiguous
  }
  // Scales a channel to 8 bits. Wider channels keep their top eight bits, so 10 bits shift right
  // by 2. Narrower ones repeat their bits and are then trimmed: 5-bit 22 (10110) becomes
  // 1011010110, then 181.
  uint32_t Get8(uint32_t v) const {
    uint32_t x = (v & mask) >> shift;
    if (bits >= 8) return x >> (bits - 8);
    // widen by repeating the high bits
    uint32_t out = 0;
    int have = 0;
    while (have < 8) {
      out = (out << bits) | x;
      have += bits;
    }
    return out >> (have - 8);
  }
};

ZRESULT DecodeBmp(const uint8_t* d, size_t size, Surface& out, Surface* alpha) {
  constexpr size_t kFileHeader = 14;
  // The 14-byte file header plus at least the 12-byte core header must be present before any field
  // is read.
  if (size < kFileHeader + 12 || d[0] != 'B' || d[1] != 'M') return ZE_NOSECTION;
  const uint32_t offBits = Le32(d + 10);
  const uint32_t hdrSize = Le32(d + 14);
  // Bounding hdrSize by the remaining bytes keeps every read from h inside the data, including
  // masks stored within headers of 52 bytes or more.
  if (hdrSize < 12 || hdrSize > size - kFileHeader) return ZE_NOSECTION;
  const uint8_t* h = d + kFileHeader;
  int64_t width, height;
  uint32_t planes, bpp, compression = 0, colorsUsed = 0;
  size_t paletteEntry = 4;
  size_t afterHeader = kFileHeader + hdrSize;
  MaskChannel mr, mg, mb;
  bool haveMasks = false;
  // The core header has 16-bit fields, no compression or colour count, and 3-byte palette entries.
  if (hdrSize == 12) {  // core header
    width = Le16(h + 4);
    height = Le16(h + 6);
    planes = Le16(h + 8);
    bpp = Le16(h + 10);
    paletteEntry = 3;
  } else {
    if (hdrSize < 40) return ZE_NOSECTION;
    width = int32_t(Le32(h + 4));
    height = int32_t(Le32(h + 8));
    planes = Le16(h + 12);
    bpp = Le16(h + 14);
    compression = Le32(h + 16);
    colorsUsed = Le32(h + 32);
    if (compression == 3 || compression == 6) {  // BI_BITFIELDS, BI_ALPHABITFIELDS
      const uint8_t* m = h + 40;
      // After a 40-byte info header the three masks follow it. afterHeader then moves past them,
      // which shifts the palette and the lowest allowed pixel offset.
      if (hdrSize < 52) {  // masks follow the header
        if (afterHeader + 12 > size) return ZE_NOSECTION;
        afterHeader += 12;
      }
      if (!mr.Set(Le32(m)) || !mg.Set(Le32(m + 4)) || !mb.Set(Le32(m + 8))) return ZE_NOSECTION;
      haveMasks = true;
    } else if (compression != 0) {
      return ZE_NOSECTION;  // run-length and embedded JPEG/PNG are not read
    }
  }
  // INT32_MIN is refused because its magnitude does not fit the int used for the surface height.
  if (planes != 1 || width <= 0 || height == 0 || height == INT32_MIN) return ZE_NOSECTION;
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (uint64_t(width) * uint64_t(height) > kMaxImagePixels) return Z_E_OUTOFMEMORY;
  switch (bpp) {
    case 1: case 4: case 8: case 24: break;
    case 16: case 32:
      // Without bitfields, 16-bit means 555 and 32-bit means 8-bit channels in the low 24 bits,
      // with the top byte ignored.
      if (!haveMasks) {
        if (bpp == 16) {
          mr.Set(0x7C00); mg.Set(0x03E0); mb.Set(0x001F);
        } else {
          mr.Set(0xFF0000); mg.Set(0x00FF00); mb.Set(0x0000FF);
        }
      }
      break;
    default: return ZE_NOSECTION;
  }
  if (haveMasks && bpp != 16 && bpp != 32) return ZE_NOSECTION;

  // Palette.
  uint16_t palette[256] = {};
  // Indices past the stored colours read 0 (black) from the zero-initialised table.
  if (bpp <= 8) {
    const uint32_t maxColors = 1u << bpp;
    const uint32_t n = (colorsUsed == 0 || colorsUsed > maxColors) ? maxColors : colorsUsed;
    if (afterHeader + uint64_t(n) * paletteEntry > size) return ZE_NOSECTION;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = d + afterHeader + i * paletteEntry;
      palette[i] = To565((uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0]);
    }
  }

  // For example, width 3 at 24 bpp gives rowBytes 9 and stride 12, because rows are padded to
  // 4-byte multiples.
  const uint64_t rowBytes = (uint64_t(width) * bpp + 7) / 8;
  const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  // With offBits between the header end and the data end, the next check bounds the whole pixel
  // area. That area is height - 1 full strides plus one unpadded row, so the loop never reads past
  // size.
  if (offBits < afterHeader || offBits > size) return ZE_NOSECTION;
  // The last row may come without its padding.
  if (uint64_t(offBits) + stride * uint64_t(height - 1) + rowBytes > size) return ZE_NOSECTION;

  const int w = int(width), hgt = int(height);
  const ZRESULT r = MakeSurfaces(w, hgt, out, alpha);
  if (ZFailed(r)) return r;
  // Only 16-bit with exactly the 565 masks is copied raw; every other mask set goes through Get8
  // and To565.
  const bool exact565 = bpp == 16 && mr.mask == 0xF800 && mg.mask == 0x07E0 && mb.mask == 0x001F;
  for (int y = 0; y < hgt; ++y) {
    const uint8_t* src = d + offBits + stride * uint64_t(y);
    // Bottom-up files store the lowest screen row first, so source row y lands at hgt - 1 - y.
    uint16_t* dst = out.Row(topDown ? y : hgt - 1 - y);
    switch (bpp) {
      case 1: case 4: case 8: {
        const int perByte = 8 / int(bpp);
        const uint32_t m = (1u << bpp) - 1;
        for (int x = 0; x < w; ++x) {
          const uint8_t byte = src[x / perByte];
          // Pixels are packed from the high bits: at 4 bpp, x = 0 uses shift 4 and x = 1 uses
          // shift 0.
          const int shift = 8 - int(bpp) * (x % perByte + 1);
          dst[x] = palette[(byte >> shift) & m];
        }
        break;
      }
      case 24:
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = src + 3 * x;
          dst[x] = To565((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
        }
        break;
      case 16:
        if (exact565) {
          for (int x = 0; x < w; ++x) dst[x] = Le16(src + 2 * x);
        } else {
          for (int x = 0; x < w; ++x) {
            const uint32_t v = Le16(src + 2 * x);
            dst[x] = To565((mr.Get8(v) << 16) | (mg.Get8(v) << 8) | mb.Get8(v));
          }
        }
        break;
      case 32:
        for (int x = 0; x < w; ++x) {
          const uint32_t v = Le32(src + 4 * x);
          dst[x] = To565((mr.Get8(v) << 16) | (mg.Get8(v) << 8) | mb.Get8(v));
        }
        break;
    }
  }
  return Z_OK;
}

// --- PNG -------------------------------------------------------------------

ZRESULT DecodePng(const uint8_t* data, size_t size, Surface& out, Surface* alpha) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  // The simplified API needs a zeroed struct with its version set before begin_read.
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) {
    png_image_free(&img);
    return ZE_NOSECTION;
  }
  if (img.width == 0 || img.height == 0 ||
      uint64_t(img.width) * uint64_t(img.height) > kMaxImagePixels) {
    png_image_free(&img);
    return Z_E_OUTOFMEMORY;
  }
  // Asking for RGBA makes libpng convert every colour type and depth to 8-bit RGBA. Alpha is 255
  // when the image has none.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
  // Row stride 0 asks for packed rows, which the indexing below relies on.
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&img);
    return ZE_NOSECTION;
  }
  const int w = int(img.width), h = int(img.height);
  png_image_free(&img);
  const ZRESULT r = MakeSurfaces(w, h, out, alpha);
  if (ZFailed(r)) return r;
  // Without an alpha surface half-transparent pixels count as transparent;
  // with one only the fully transparent ones do.
  const uint8_t keyBelow = alpha ? 1 : 128;
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = rgba.data() + size_t(y) * size_t(w) * 4;
    uint16_t* dst = out.Row(y);
    uint16_t* a = alpha ? alpha->Row(y) : nullptr;
    for (int x = 0; x < w; ++x, p += 4) {
      // For example, alpha 100 becomes the colour key when there is no alpha surface. With one,
      // the pixel keeps its colour and gets GreyPixel(100).
      dst[x] = p[3] < keyBelow
                   ? kColorKey565
                   : To565((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
      if (a) a[x] = GreyPixel(p[3]);
    }
  }
  return Z_OK;
}

}  // namespace

ImageFormat DetectImageFormat(const uint8_t* data, size_t size) {
  if (!data) return ImageFormat::kUnknown;
  // PNG needs all eight signature bytes; BMP needs only "BM", and DecodeBmp does the fuller header
  // checks.
  if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
    return ImageFormat::kPng;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::kBmp;
  return ImageFormat::kUnknown;
}

ZRESULT LoadPng(const uint8_t* data, size_t size, Surface& out, Surface* alpha) {
  // Emptying first means even the invalid-argument return leaves no pixels.
  out.Destroy();
  if (alpha) alpha->Destroy();
  if (!data || size == 0) return Z_E_INVALIDARG;
  const ZRESULT r = DecodePng(data, size, out, alpha);
  return ZFailed(r) ? Fail(r, out, alpha) : r;
}

ZRESULT LoadBmp(const uint8_t* data, size_t size, Surface& out, Surface* alpha) {
  out.Destroy();
  if (alpha) alpha->Destroy();
  if (!data || size == 0) return Z_E_INVALIDARG;
  const ZRESULT r = DecodeBmp(data, size, out, alpha);
  return ZFailed(r) ? Fail(r, out, alpha) : r;
}

ZRESULT LoadImageFromMemory(const uint8_t* data, size_t size, Surface& out, Surface* alpha) {
  switch (DetectImageFormat(data, size)) {
    case ImageFormat::kPng: return LoadPng(data, size, out, alpha);
    case ImageFormat::kBmp: return LoadBmp(data, size, out, alpha);
    case ImageFormat::kUnknown: break;
  }
  out.Destroy();
  if (alpha) alpha->Destroy();
  // An unknown format gives Z_E_INVALIDARG for no data or size 0, and ZE_NOSECTION otherwise.
  return (!data || size == 0) ? Z_E_INVALIDARG : ZE_NOSECTION;
}

ZRESULT LoadImageFromFile(const std::string& path, Surface& out, Surface* alpha) {
  out.Destroy();
  if (alpha) alpha->Destroy();
  if (path.empty()) return Z_E_INVALIDARG;
  std::vector<uint8_t> bytes;
  // Every read failure, including a file over the byte limit, maps to ZE_NOFILE.
  if (!ReadWholeFile(path, bytes, kMaxPictureFileBytes)) return ZE_NOFILE;
  // An empty file counts as unreadable image data, not as a missing argument.
  if (bytes.empty()) return ZE_NOSECTION;
  return LoadImageFromMemory(bytes.data(), bytes.size(), out, alpha);
}

bool EncodePng(const Surface& s, std::vector<uint8_t>& out) {
  out.clear();
  if (!s.IsValid()) return false;
  const int w = s.Width(), h = s.Height();
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y) {
    const uint16_t* row = s.Row(y);
    uint8_t* p = rgb.data() + size_t(y) * size_t(w) * 3;
    for (int x = 0; x < w; ++x, p += 3) {
      const uint32_t c = From565(row[x]);
      p[0] = uint8_t(c >> 16);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c);
    }
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(w);
  img.height = png_uint_32(h);
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // This pass writes nothing and only measures the encoded size. The write below then fills out,
  // which is shrunk to the bytes actually written.
  if (!png_image_write_get_memory_size(img, size, 0, rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  out.resize(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    // Cleared on failure so out never holds a partial PNG.
    out.clear();
    return false;
  }
  out.resize(size);
  png_image_free(&img);
  return true;
}

ZRESULT SavePng(const Surface& s, const std::string& path) {
  if (!s.IsValid() || path.empty()) return Z_E_INVALIDARG;
  std::vector<uint8_t> bytes;
  if (!EncodePng(s, bytes)) return ZE_FAIL;
  // An encoding failure gives ZE_FAIL; any save failure gives ZE_NOFILE.
  return SafeSaveFile(path, bytes.data(), bytes.size()).Ok() ? Z_OK : ZE_NOFILE;
}

}  // namespace plat
