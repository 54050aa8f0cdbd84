/*
 * Checks the image loaders and the PNG writer by building small images in memory and comparing the
 * decoded RGB565 pixels. MakeBmp writes each BMP variant that kBmpKinds lists, and ExpectedPixel
 * recomputes the colour each pixel should decode to. WritePng produces PNG input through the
 * libpng simplified write API. The remaining tests cut short, patch or corrupt valid data and
 * check the result code, and that both the colour and alpha surfaces stay invalid on failure. The
 * ImageIoFiles fixture gives each file test its own temporary directory.
 */
#include "platform/kit/image_io.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit/blit.h"

namespace plat {
namespace {

// Colours that survive every BMP variant below unchanged at RGB565 precision
// (the 555 green keeps its sixth bit equal to its first).
const std::vector<uint32_t> kColours = {0x000000, 0xFFFFFF, 0xFF00FF, 0x12845A, 0x9040C8, 0x084000};
// Six pixels, so each kColours entry is used once, except by the 1-bit variant. A width of 3
// forces row padding at most depths: 24 bits gives 9 pixel bytes in a 12-byte stride.
constexpr int kW = 3, kH = 2;

// BMP header fields are little-endian, so the low byte goes first.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// topDown only takes effect with the 40-byte header, because the core header stores height as an
// unsigned 16-bit value.
struct BmpKind {
  const char* name;
  int bpp;
  bool topDown;
  bool core;        // 12-byte header
  bool bitfields;   // 16-bit 565 masks
};

// A small BMP writer for the fixtures: kColours laid out as a kW x kH image.
std::vector<uint8_t> MakeBmp(const BmpKind& k) {
  const int bpp = k.bpp;
  const size_t hdr = k.core ? 12 : 40;
  const size_t masks = k.bitfields ? 12 : 0;
  const size_t palEntry = k.core ? 3 : 4;
  const size_t palCount = bpp <= 8 ? (size_t(1) << bpp) : 0;
  // Rows round up to whole 32-bit words: 1, 4 and 8 bpp give 4 bytes, 16 bpp gives 8, and 24 or 32
  // bpp gives 12.
  const size_t stride = ((size_t(kW) * bpp + 31) / 32) * 4;
  // Pixel data follows the 14-byte file header, the info header, the masks and the palette. For
  // the 8-bit, 40-byte case that is 14 + 40 + 0 + 256 * 4 = 1078.
  const size_t off = 14 + hdr + masks + palCount * palEntry;
  std::vector<uint8_t> v(off + stride * kH, 0);
  v[0] = 'B';
  v[1] = 'M';
  Put32(v, 2, uint32_t(v.size()));
  Put32(v, 10, uint32_t(off));
  Put32(v, 14, uint32_t(hdr));
  if (k.core) {
    Put16(v, 18, kW);
    Put16(v, 20, kH);
    Put16(v, 22, 1);
    Put16(v, 24, uint32_t(bpp));
  } else {
    Put32(v, 18, kW);
    // A negative height marks a top-down file: -2 is stored as its two's-complement bit pattern.
    Put32(v, 22, uint32_t(k.topDown ? -kH : kH));
    Put16(v, 26, 1);
    Put16(v, 28, uint32_t(bpp));
    // 3 selects BI_BITFIELDS and 0 selects uncompressed BI_RGB.
    Put32(v, 30, k.bitfields ? 3 : 0);
    if (k.bitfields) {
      // Offset 54 is 14 + 40, directly after the info header. The order is red, green, blue.
      Put32(v, 54, 0xF800);
      Put32(v, 58, 0x07E0);
      Put32(v, 62, 0x001F);
    }
  }
  // palette: index i holds kColours[i] (the 1-bit case uses the first two)
  for (size_t i = 0; i < palCount && i < kColours.size(); ++i) {
    const size_t at = 14 + hdr + masks + i * palEntry;
    // Palette entries are stored blue, green, red. In 4-byte entries the fourth byte stays zero
    // from the vector's initialisation.
    v[at] = uint8_t(kColours[i]);
    v[at + 1] = uint8_t(kColours[i] >> 8);
    v[at + 2] = uint8_t(kColours[i] >> 16);
  }
  for (int y = 0; y < kH; ++y) {
    // In bottom-up files the last image row comes first, so image row 0 is file row 1 when kH is
    // 2.
    const int fileRow = k.topDown ? y : kH - 1 - y;
    uint8_t* row = v.data() + off + stride * size_t(fileRow);
    for (int x = 0; x < kW; ++x) {
      // Must match ExpectedPixel. With 1 bpp the index alternates 0, 1, 0, 1, 0, 1, so only black
      // and white are used.
      const size_t i = size_t(y * kW + x) % (bpp == 1 ? 2 : kColours.size());
      const uint32_t c = kColours[i];
      const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      switch (bpp) {
        // The leftmost pixel takes the highest bit. At 4 bpp the even x takes the high nibble.
        case 1: row[0] |= uint8_t(i << (7 - x)); break;
        case 4: row[x / 2] |= uint8_t(i << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = uint8_t(i); break;
        case 16: {
          // Without masks, 16 bits means 5-5-5 at bit positions 10, 5 and 0, with the top bit
          // clear.
          const uint32_t p = k.bitfields ? To565(c) : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
          row[2 * x] = uint8_t(p);
          row[2 * x + 1] = uint8_t(p >> 8);
          break;
        }
        case 24: row[3 * x] = uint8_t(b); row[3 * x + 1] = uint8_t(g); row[3 * x + 2] = uint8_t(r); break;
        case 32:
          row[4 * x] = uint8_t(b); row[4 * x + 1] = uint8_t(g); row[4 * x + 2] = uint8_t(r);
          row[4 * x + 3] = 0x5A;  // ignored
          break;
      }
    }
  }
  return v;
}

// Gives the colour a reader should decode at (x, y), whatever the depth, because all variants
// share kColours.
uint16_t ExpectedPixel(int bpp, int x, int y) {
  const size_t i = size_t(y * kW + x) % (bpp == 1 ? 2 : kColours.size());
  return To565(kColours[i]);
}

const BmpKind kBmpKinds[] = {
    {"24-bit bottom-up", 24, false, false, false}, {"24-bit top-down", 24, true, false, false},
    {"24-bit core header", 24, false, true, false}, {"8-bit palette", 8, false, false, false},
    {"8-bit core palette", 8, false, true, false},  {"4-bit palette", 4, true, false, false},
    {"1-bit palette", 1, false, false, false},       {"16-bit 555", 16, false, false, false},
    {"16-bit 565 masks", 16, true, false, true},     {"32-bit", 32, false, false, false},
};

TEST(ImageIoBmp, ReadsEveryVariant) {
  for (const BmpKind& k : kBmpKinds) {
    SCOPED_TRACE(k.name);
    const std::vector<uint8_t> bmp = MakeBmp(k);
    EXPECT_EQ(DetectImageFormat(bmp.data(), bmp.size()), ImageFormat::kBmp);
    Surface s, a;
    ASSERT_EQ(LoadImageFromMemory(bmp.data(), bmp.size(), s, &a), Z_OK);
    ASSERT_EQ(s.Width(), kW);
    ASSERT_EQ(s.Height(), kH);
    // Loaded BMPs are expected to carry kColorKey565 as their key even though no pixel uses it.
    EXPECT_EQ(s.ColorKey(), kColorKey565);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        EXPECT_EQ(s.GetPixel(x, y), ExpectedPixel(k.bpp, x, y)) << x << "," << y;
        EXPECT_EQ(a.GetPixel(x, y), 0xFFFF);  // no alpha in a BMP: opaque
      }
  }
}

TEST(ImageIoBmp, TruncatedDataIsRefusedUpToTheLastRowsPadding) {
  const std::vector<uint8_t> bmp = MakeBmp(kBmpKinds[0]);
  // 3 pixels of 24 bits: 9 bytes of pixels and 3 of padding per row.
  const size_t needed = bmp.size() - 3;
  for (size_t n = 0; n < bmp.size(); ++n) {
    Surface s;
    const ZRESULT r = LoadBmp(bmp.data(), n, s);
    // Every shorter prefix, down to zero bytes, must fail and leave the surface invalid.
    if (n < needed) {
      EXPECT_TRUE(ZFailed(r)) << n;
      EXPECT_FALSE(s.IsValid()) << n;
    } else {
      EXPECT_EQ(r, Z_OK) << n;
    }
  }
}

TEST(ImageIoBmp, LyingHeadersAreRefused) {
  struct Patch {
    const char* name;
    size_t at;
    int size;  // 2 or 4 bytes
    uint32_t value;
    ZRESULT expect;
  };
  // Palette variant, so offsets 14 to 50 are the 40-byte info header followed by a 1024-byte
  // palette.
  const std::vector<uint8_t> good = MakeBmp(kBmpKinds[3]);  // 8-bit with palette
  const Patch patches[] = {
      {"magic", 1, 2, 'X', ZE_NOSECTION},
      {"header size beyond the file", 14, 4, 0xFFFFFFF0u, ZE_NOSECTION},
      {"header size too small", 14, 4, 20, ZE_NOSECTION},
      {"width 0", 18, 4, 0, ZE_NOSECTION},
      {"negative width", 18, 4, uint32_t(-3), ZE_NOSECTION},
      {"height 0", 22, 4, 0, ZE_NOSECTION},
      {"smallest height", 22, 4, 0x80000000u, ZE_NOSECTION},
      {"more rows than data", 22, 4, 3, ZE_NOSECTION},
      {"planes 2", 26, 2, 2, ZE_NOSECTION},
      {"7 bits per pixel", 28, 2, 7, ZE_NOSECTION},
      {"run-length compression", 30, 4, 1, ZE_NOSECTION},
      {"offset beyond the file", 10, 4, 0x7FFFFFFF, ZE_NOSECTION},
      {"offset inside the header", 10, 4, 20, ZE_NOSECTION},
      {"huge image", 18, 4, 100000, Z_E_OUTOFMEMORY},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.name);
    std::vector<uint8_t> bad = good;
    if (p.size == 2) Put16(bad, p.at, p.value); else Put32(bad, p.at, p.value);
    // Height is also set to 100000, and 100000 x 100000 is expected to be refused as out of memory
    // rather than as short data.
    if (std::string(p.name) == "huge image") Put32(bad, 22, 100000);
    Surface s, a;
    EXPECT_EQ(LoadBmp(bad.data(), bad.size(), s, &a), p.expect);
    EXPECT_FALSE(s.IsValid());
    EXPECT_FALSE(a.IsValid());
  }
  // Bit masks that are zero or not contiguous.
  std::vector<uint8_t> masked = MakeBmp(kBmpKinds[8]);
  // Zeroes the red mask of the 565 bitfields file.
  Put32(masked, 54, 0);
  Surface s;
  EXPECT_EQ(LoadBmp(masked.data(), masked.size(), s), ZE_NOSECTION);
  // 0xF00F has two separate runs of set bits.
  Put32(masked, 54, 0xF00F);
  EXPECT_EQ(LoadBmp(masked.data(), masked.size(), s), ZE_NOSECTION);
  // A palette announced larger than the file holds.
  std::vector<uint8_t> palette = good;
  // Keeps the headers and only 16 of the 1024 bytes that the 256-entry palette needs.
  palette.resize(14 + 40 + 16);
  EXPECT_EQ(LoadBmp(palette.data(), palette.size(), s), ZE_NOSECTION);
}

// --- PNG ---

std::vector<uint8_t> WritePng(int w, int h, uint32_t format, const std::vector<uint8_t>& pixels) {
  // The first call sizes the output and the second writes it. Row stride 0 means tightly packed
  // rows, and failures are recorded through EXPECT_TRUE.
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(w);
  img.height = png_uint_32(h);
  img.format = format;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_get_memory_size(img, size, 0, pixels.data(), 0, nullptr));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(ImageIoPng, AlphaBecomesKeyOrAlphaSurface) {
  // Four pixels of one colour with alpha 0, 100, 200 and 255.
  const std::vector<uint8_t> rgba = {10, 200, 30, 0,   10, 200, 30, 100,
                                     10, 200, 30, 200, 10, 200, 30, 255};
  const std::vector<uint8_t> png = WritePng(4, 1, PNG_FORMAT_RGBA, rgba);
  EXPECT_EQ(DetectImageFormat(png.data(), png.size()), ImageFormat::kPng);
  const uint16_t colour = To565(0x0AC81E);

  Surface s;
  // Without an alpha surface, alphas 0 and 100 become the key and alphas 200 and 255 keep the
  // colour.
  ASSERT_EQ(LoadImageFromMemory(png.data(), png.size(), s), Z_OK);
  const uint16_t keyed[] = {kColorKey565, kColorKey565, colour, colour};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(s.GetPixel(x, 0), keyed[x]) << x;

  Surface c, a;
  // With an alpha surface, only alpha 0 is keyed, and each alpha comes back as a grey pixel.
  ASSERT_EQ(LoadPng(png.data(), png.size(), c, &a), Z_OK);
  const uint16_t withAlpha[] = {kColorKey565, colour, colour, colour};
  const uint32_t alphas[] = {0, 100, 200, 255};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(c.GetPixel(x, 0), withAlpha[x]) << x;
    EXPECT_EQ(a.GetPixel(x, 0), GreyPixel(alphas[x])) << x;
  }
}

TEST(ImageIoPng, GreyAndOpaqueImagesLoad) {
  const std::vector<uint8_t> grey = {0, 128, 255, 64};
  // Row 0 holds grey 0 and 128, row 1 holds 255 and 64. The alpha stays opaque because the format
  // has no alpha channel.
  const std::vector<uint8_t> png = WritePng(2, 2, PNG_FORMAT_GRAY, grey);
  Surface s, a;
  ASSERT_EQ(LoadPng(png.data(), png.size(), s, &a), Z_OK);
  EXPECT_EQ(s.GetPixel(0, 0), 0);
  EXPECT_EQ(s.GetPixel(1, 0), To565(0x808080));
  EXPECT_EQ(s.GetPixel(0, 1), 0xFFFF);
  EXPECT_EQ(a.GetPixel(1, 1), 0xFFFF);
}

TEST(ImageIoPng, EncodeThenLoadGivesTheSamePixels) {
  Surface s(37, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 37; ++x) s.Row(y)[x] = uint16_t(x * 1777 + y * 31);
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(s, png));
  Surface back;
  ASSERT_EQ(LoadPng(png.data(), png.size(), back), Z_OK);
  ASSERT_EQ(back.Width(), 37);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 37; ++x) {
      const uint16_t p = s.Row(y)[x];
      EXPECT_EQ(back.GetPixel(x, y), p) << x << "," << y;
    }
  Surface empty;
  // An empty surface is refused, and the output vector is left empty.
  EXPECT_FALSE(EncodePng(empty, png));
  EXPECT_TRUE(png.empty());
}

TEST(ImageIoPng, DamagedDataFailsCleanly) {
  Surface s(6, 4);
  s.Fill(0x1234);
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(s, png));
  // Every cut before the closing 12-byte IEND chunk loses pixel data and
  // fails; a cut inside IEND still holds the whole image.
  const size_t iend = png.size() - 12;
  for (size_t n = 0; n < png.size(); ++n) {
    Surface out, a;
    const ZRESULT r = LoadImageFromMemory(png.data(), n, out, &a);
    if (n < iend) {
      EXPECT_TRUE(ZFailed(r)) << n;
      EXPECT_FALSE(out.IsValid());
      EXPECT_FALSE(a.IsValid());
    } else if (r == Z_OK) {
      EXPECT_EQ(out.GetPixel(5, 3), 0x1234) << n;
    }
  }
  // A damaged byte anywhere either fails cleanly or still gives a 6 x 4 image.
  for (size_t i = 0; i < png.size(); ++i) {
    std::vector<uint8_t> damaged = png;
    // XOR with 0xA5 flips four of the eight bits of one byte.
    damaged[i] ^= 0xA5;
    Surface out, a;
    const ZRESULT r = LoadPng(damaged.data(), damaged.size(), out, &a);
    if (ZFailed(r)) {
      EXPECT_FALSE(out.IsValid()) << i;
      EXPECT_FALSE(a.IsValid()) << i;
    } else {
      EXPECT_EQ(out.Width(), 6) << i;
      EXPECT_EQ(a.Height(), 4) << i;
    }
  }
  std::vector<uint8_t> zeroWidth = png;
  // Offset 16 follows the 8-byte signature, the chunk length and the "IHDR" type.
  std::memset(zeroWidth.data() + 16, 0, 4);  // IHDR width
  Surface out;
  EXPECT_EQ(LoadPng(zeroWidth.data(), zeroWidth.size(), out), ZE_NOSECTION);
  const uint8_t junk[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(LoadImageFromMemory(junk, sizeof junk, out), ZE_NOSECTION);
  // A null pointer or zero length counts as a bad argument, whereas unrecognised bytes give
  // ZE_NOSECTION.
  EXPECT_EQ(LoadImageFromMemory(nullptr, 10, out), Z_E_INVALIDARG);
  EXPECT_EQ(LoadImageFromMemory(junk, 0, out), Z_E_INVALIDARG);
}

// SetUp makes a fresh directory per test. TearDown removes the file names the tests can create and
// then the directory, and rmdir leaves the directory in place if anything else remains.
class ImageIoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kit_image_io_XXXXXX";
    // mkdtemp replaces the XXXXXX in tmpl itself, so tmpl then holds the created path.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (const char* f : {"/shot.png", "/shot.png.tmp", "/empty.png"})
      std::remove((dir_ + f).c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(ImageIoFiles, SaveAndLoadFiles) {
  Surface s(4, 3);
  s.Fill(0xF00F);
  // One keyed pixel checks that the key value survives the save and load.
  s.SetPixel(1, 1, kColorKey565);
  const std::string path = dir_ + "/shot.png";
  ASSERT_EQ(SavePng(s, path), Z_OK);
  Surface back;
  ASSERT_EQ(LoadImageFromFile(path, back), Z_OK);
  EXPECT_EQ(back.GetPixel(0, 0), 0xF00F);
  EXPECT_EQ(back.GetPixel(1, 1), kColorKey565);

  // A failed load must also invalidate a surface that held the previous image.
  EXPECT_EQ(LoadImageFromFile(dir_ + "/missing.png", back), ZE_NOFILE);
  EXPECT_FALSE(back.IsValid());
  EXPECT_EQ(LoadImageFromFile("", back), Z_E_INVALIDARG);
  std::FILE* f = std::fopen((dir_ + "/empty.png").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // An existing but zero-byte file counts as an unrecognised format, not as a missing file.
  EXPECT_EQ(LoadImageFromFile(dir_ + "/empty.png", back), ZE_NOSECTION);
  Surface none;
  EXPECT_EQ(SavePng(none, path), Z_E_INVALIDARG);
}

}  // namespace
}  // namespace plat
