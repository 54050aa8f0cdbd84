/*
 * Loads images into RGB565 surfaces. The suite's eBM format is decoded here; any other data goes
 * to the kit's memory loader. ReadFileToBlock reads a file into a C-heap block, and
 * CImageSurface's three loaders rest on LoadImageData. The file and memory loaders free their
 * block whatever the result, while the resource loader leaves the embedded bytes alone.
 */
#include "framework/gfx/image_surface.h"

#include "platform/system/bytes.h"

#include <cstdlib>
#include <cstring>

#include "platform/kit/blit.h"
#include "platform/kit/image_io.h"
#include "platform/system/files.h"
#include "platform/system/text.h"

namespace {

// Larger images are corrupt headers, not pictures (the kit's codecs use the
// same bound).
constexpr int64_t kMaxPixels = int64_t(1) << 24;


}  // namespace

bool ParseEbmHeader(const uint8_t* data, size_t size, EbmHeader* out) {
  // The 4-byte compare also checks the 0 byte after "eBM", and the size test keeps every header
  // read inside the data.
  if (!data || size < kEbmHeaderSize || std::memcmp(data, "eBM", 4) != 0) return false;
  bool grey;
  if (std::memcmp(data + 4, "565", 4) == 0) {
    grey = false;
  } else if (std::memcmp(data + 4, "8GA", 4) == 0) {
    grey = true;
  } else {
    return false;
  }
  // The output may be null when a caller only wants to know whether the data is eBM.
  if (out) {
    out->grey = grey;
    out->width = static_cast<int32_t>(plat::Le32(data + 8));
    out->height = static_cast<int32_t>(plat::Le32(data + 12));
    out->dataSize = plat::Le32(data + 16);
    out->frameCount = static_cast<int32_t>(plat::Le32(data + 20));
    out->frameWidth = static_cast<int32_t>(plat::Le32(data + 24));
    out->colorKey = plat::Le32(data + 28);
  }
  return true;
}

ZRESULT LoadImageData(const uint8_t* data, size_t size, plat::Surface& out) {
  if (!data || size == 0) {
    out.Destroy();
    return Z_E_INVALIDARG;
  }
  EbmHeader h;
  if (!ParseEbmHeader(data, size, &h)) return plat::LoadImageFromMemory(data, size, out);

  out.Destroy();
  // Widened to 64 bits, so w * hgt cannot overflow before it is compared with 2^24.
  const int64_t w = h.width, hgt = h.height;
  if (w <= 0 || hgt <= 0 || w * hgt > kMaxPixels) return ZE_NOSECTION;
  // The pixel data must hold every row, and the input all the data the header
  // announces.
  const uint64_t need = static_cast<uint64_t>(w * hgt) * (h.grey ? 1u : 2u);
  // Written as a subtraction (size is at least 48 here), so the test cannot overflow; pixel data
  // beyond what the rows need is ignored.
  if (h.dataSize < need || size - kEbmHeaderSize < h.dataSize) return ZE_NOSECTION;
  if (!out.Create(static_cast<int>(w), static_cast<int>(hgt))) return Z_E_OUTOFMEMORY;

  const uint8_t* src = data + kEbmHeaderSize;
  for (int y = 0; y < hgt; ++y) {
    uint16_t* row = out.Row(y);
    if (h.grey) {
      for (int x = 0; x < w; ++x) row[x] = plat::GreyPixel(src[x]);
      src += w;
    } else {
      // Each 565 pixel is stored low byte first.
      for (int x = 0; x < w; ++x) row[x] = static_cast<uint16_t>(src[2 * x] | src[2 * x + 1] << 8);
      src += 2 * w;
    }
  }
  // The header's colour value (red in the low byte) becomes the surface's 565 colour key.
  out.SetColorKey(plat::ColorRefTo565(h.colorKey));
  return Z_OK;
}

ZRESULT ReadFileToBlock(const WCHAR* path, void** block, uint32_t* size) {
  if (!path || !block || !size) return Z_E_INVALIDARG;
  plat::ReadOnlyFile file(plat::Utf16ToUtf8(path), plat::kMaxPictureFileBytes);
  if (!file.IsOpen()) return ZE_NOFILE;
  // The size limit was applied when the file was opened, so the size fits in 32 bits.
  const uint32_t total = static_cast<uint32_t>(file.size());
  // An empty file still gets a 1-byte block, so the block is never null; its size of 0 then makes
  // LoadImageData answer Z_E_INVALIDARG.
  auto* data = static_cast<uint8_t*>(std::malloc(total ? total : 1));
  if (!data) return Z_E_OUTOFMEMORY;
  // A file that shrank while being read hands on what was there: the image
  // decoders refuse data that ends early.
  *block = data;
  *size = static_cast<uint32_t>(file.Read(data, total));
  return Z_OK;
}

// Surfaces start with magenta as their colour key, which eBM images replace with their own key.
CImageSurface::CImageSurface() { SetColorKey(plat::kColorKey565); }

CImageSurface::CImageSurface(int width, int height) : plat::Surface(width, height) {
  SetColorKey(plat::kColorKey565);
}

CImageSurface::~CImageSurface() = default;

ZRESULT CImageSurface::LoadFromFile(uint32_t /*createFlags*/, const WCHAR* path) {
  if (!path || !*path) {
    Destroy();
    return Z_E_INVALIDARG;
  }
  void* block = nullptr;
  uint32_t size = 0;
  ZRESULT r = ReadFileToBlock(path, &block, &size);
  if (ZFailed(r)) {
    Destroy();
    return r;
  }
  r = LoadImageData(static_cast<const uint8_t*>(block), size, *this);
  // The block is freed whether or not the image loaded.
  std::free(block);
  return r;
}

ZRESULT CImageSurface::LoadFromMemory(uint32_t /*createFlags*/, void* block, uint32_t size) {
  // A null block or a size of 0 gives Z_E_INVALIDARG, and the free that follows still runs;
  // freeing null does nothing.
  ZRESULT r = block && size ? LoadImageData(static_cast<const uint8_t*>(block), size, *this) : Z_E_INVALIDARG;
  if (ZFailed(r)) Destroy();
  std::free(block);
  return r;
}

ZRESULT CImageSurface::LoadFromResource(uint32_t /*createFlags*/, const ResourceModule* module, uint32_t id,
                                        const WCHAR* type) {
  const ModuleResource* res = FindModuleResource(module, id, type);
  if (!res || !res->data || res->size == 0) {
    Destroy();
    return ZE_NOFILE;
  }
  // The bytes are embedded in the program, so nothing is freed here.
  return LoadImageData(res->data, res->size, *this);
}

void GetRectSize(const plat::Rect& r, int* width, int* height) {
  // Absolute differences: left 10 and right 4 give a width of 6.
  if (width) *width = r.right >= r.left ? r.right - r.left : r.left - r.right;
  if (height) *height = r.bottom >= r.top ? r.bottom - r.top : r.top - r.bottom;
}
