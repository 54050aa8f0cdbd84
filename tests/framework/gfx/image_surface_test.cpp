/*
 * Checks that CImageSurface loads images from a C-heap block, a file or a module resource into a
 * 16-bit surface. "eBM" images built byte by byte are read directly: 565 pixels are copied row by
 * row and grey bytes are widened. PNG and BMP bytes are handed to the platform image kit. Every
 * failing case must leave the surface invalid, and for files it must leave no descriptor open.
 * PixelsOf flattens a surface row by row so that whole images compare as one vector.
 */
#include "framework/gfx/image_surface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/framework/pack_test_util.h"
#include "platform/kit/image_io.h"

using testutil::BuildEbm;
using testutil::Bytes;
using testutil::MallocCopy;
using testutil::Pixels565;
using testutil::TempDir;
using testutil::Wide;

namespace {

std::vector<uint16_t> PixelsOf(const plat::Surface& s) {
  std::vector<uint16_t> px;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) px.push_back(s.GetPixel(x, y));
  return px;
}

// A 2x1 24-bit BMP: a red and a green pixel.
Bytes TinyBmp() {
  // The BMP fields set here are the file size, pixel offset 54, info header size 40, width 2,
  // height 1 and image size 8.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  testutil::Put32(b, 2, 54 + 8);
  testutil::Put32(b, 10, 54);
  testutil::Put32(b, 14, 40);
  testutil::Put32(b, 18, 2);
  testutil::Put32(b, 22, 1);
  b[26] = 1;   // planes
  b[28] = 24;  // bits
  testutil::Put32(b, 34, 8);
  // Two 3-byte pixels make 6 bytes, which are padded to BMP's 4-byte row boundary, giving 8.
  const uint8_t row[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // BGR BGR + padding
  b.insert(b.end(), row, row + 8);
  return b;
}

TEST(ImageSurface, Reads565RowByRowWithTheHeaderKey) {
  const std::vector<uint16_t> px = {0x0001, 0x0002, 0x0003, 0x0004, 0xF800, 0x07E0, 0x001F, 0xFFFF};
  Bytes ebm = BuildEbm("565", 4, 2, Pixels565(px), 1, 4, 0x00FF00);
  ASSERT_EQ(ebm.size(), 48u + 16u);  // a 4 x 2 image carries exactly 16 bytes

  CImageSurface s;
  // Before any load the key is the default kColorKey565; after the load it is the header's
  // 0x00FF00 turned into 565.
  EXPECT_EQ(s.ColorKey(), plat::kColorKey565);
  ASSERT_EQ(s.LoadFromMemory(0, MallocCopy(ebm), static_cast<uint32_t>(ebm.size())), Z_OK);
  EXPECT_EQ(s.Width(), 4);
  EXPECT_EQ(s.Height(), 2);
  EXPECT_EQ(PixelsOf(s), px);
  EXPECT_EQ(s.ColorKey(), 0x07E0);  // green as a colour value
}

TEST(ImageSurface, ExpandsGreyImages) {
  Bytes ebm = BuildEbm("8GA", 3, 1, Bytes{255, 128, 0});
  CImageSurface s;
  ASSERT_EQ(s.LoadFromMemory(0, MallocCopy(ebm), static_cast<uint32_t>(ebm.size())), Z_OK);
  // 128 truncated to 5, 6 and 5 bits gives 16, 32 and 16, so (16<<11)|(32<<5)|16 = 0x8410.
  EXPECT_EQ(PixelsOf(s), (std::vector<uint16_t>{0xFFFF, 0x8410, 0x0000}));
}

TEST(ImageSurface, RefusesShortOrImpossibleImages) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Bytes px8 = Bytes(16, 0x11);
  // The announced size (BuildEbm's last argument) must cover width x height x bytes per pixel and
  // must not exceed the bytes present; 0x10000 x 0x10000 does not fit in 32 bits.
  const std::vector<Case> cases = {
      {"pixels end before the announced size", BuildEbm("565", 4, 2, Bytes(10, 0), 1, 4, 0xFF00FF, 16)},
      {"announced size below width x height x 2", BuildEbm("565", 4, 2, px8, 1, 4, 0xFF00FF, 8)},
      {"grey size below width x height", BuildEbm("8GA", 4, 2, Bytes(8, 0), 1, 4, 0xFF00FF, 7)},
      {"width 0", BuildEbm("565", 0, 2, px8)},
      {"negative height", BuildEbm("565", 4, -2, px8)},
      {"absurd size", BuildEbm("565", 0x10000, 0x10000, px8, 1, 0x10000, 0xFF00FF, 0xFFFFFFFFu)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CImageSurface s;
    EXPECT_EQ(s.LoadFromMemory(0, MallocCopy(c.bytes), static_cast<uint32_t>(c.bytes.size())), ZE_NOSECTION);
    EXPECT_FALSE(s.IsValid());

    // The same from a file, which is closed again.
    const std::u16string path = Wide(dir.Write("bad.ebm", c.bytes));
    const int files = testutil::OpenFileCount();
    EXPECT_EQ(s.LoadFromFile(0, path.c_str()), ZE_NOSECTION);
    // Equal descriptor counts before and after show that the failing file load closes whatever it
    // opened.
    EXPECT_EQ(testutil::OpenFileCount(), files);
    EXPECT_FALSE(s.IsValid());
  }
}

TEST(ImageSurface, PassesPngAndBmpToTheKit) {
  plat::Surface source(3, 2);
  const std::vector<uint16_t> px = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
  for (int i = 0; i < 6; ++i) source.SetPixel(i % 3, i / 3, px[i]);
  Bytes png;
  ASSERT_TRUE(plat::EncodePng(source, png));

  CImageSurface fromPng;
  ASSERT_EQ(fromPng.LoadFromMemory(0, MallocCopy(png), static_cast<uint32_t>(png.size())), Z_OK);
  EXPECT_EQ(PixelsOf(fromPng), px);

  Bytes bmp = TinyBmp();
  CImageSurface fromBmp;
  ASSERT_EQ(fromBmp.LoadFromMemory(0, MallocCopy(bmp), static_cast<uint32_t>(bmp.size())), Z_OK);
  // The BGR bytes 0,0,255 and 0,255,0 come out as pure red 0xF800 and pure green 0x07E0.
  EXPECT_EQ(PixelsOf(fromBmp), (std::vector<uint16_t>{0xF800, 0x07E0}));

  TempDir dir;
  CImageSurface fromFile;
  ASSERT_EQ(fromFile.LoadFromFile(0, Wide(dir.Write("a.png", png)).c_str()), Z_OK);
  EXPECT_EQ(PixelsOf(fromFile), px);
  // Loading into the same surface again replaces the 3 x 2 PNG, so the width becomes the BMP's 2.
  ASSERT_EQ(fromFile.LoadFromFile(0, Wide(dir.Write("a.bmp", bmp)).c_str()), Z_OK);
  EXPECT_EQ(fromFile.Width(), 2);

  // Whatever the kit says about data it cannot read is passed on.
  Bytes junk = testutil::ToBytes("not an image at all");
  CImageSurface s;
  // The expected code is whatever the kit itself returns for these bytes, so any kit error passes.
  EXPECT_EQ(s.LoadFromMemory(0, MallocCopy(junk), static_cast<uint32_t>(junk.size())),
            plat::LoadImageFromMemory(junk.data(), junk.size(), source));
  EXPECT_FALSE(s.IsValid());
}

TEST(ImageSurface, ArgumentsFilesAndResources) {
  CImageSurface s;
  EXPECT_EQ(s.LoadFromMemory(0, nullptr, 10), Z_E_INVALIDARG);
  EXPECT_EQ(s.LoadFromMemory(0, std::malloc(4), 0), Z_E_INVALIDARG);  // the block is still freed
  EXPECT_EQ(s.LoadFromFile(0, nullptr), Z_E_INVALIDARG);
  TempDir dir;
  EXPECT_EQ(s.LoadFromFile(0, Wide(dir.path() + "/missing.ebm").c_str()), ZE_NOFILE);
  EXPECT_EQ(s.LoadFromFile(0, Wide(dir.path()).c_str()), ZE_NOFILE);  // a folder

  static const Bytes ebm = BuildEbm("8GA", 2, 1, Bytes{255, 0});
  // The item points into ebm, so both the bytes and the table are static and outlive every load
  // from the module.
  static const ModuleResource items[] = {{7, u"EBM", ebm.data(), static_cast<uint32_t>(ebm.size())}};
  static const ResourceModule module = {items, 1};
  ASSERT_EQ(s.LoadFromResource(0, &module, 7, u"EBM"), Z_OK);
  EXPECT_EQ(PixelsOf(s), (std::vector<uint16_t>{0xFFFF, 0}));
  EXPECT_EQ(s.LoadFromResource(0, &module, 7, u"PNG"), ZE_NOFILE);
  EXPECT_EQ(s.LoadFromResource(0, &module, 8, u"EBM"), ZE_NOFILE);
  // The failed lookups leave the surface invalid even though the load before them succeeded.
  EXPECT_FALSE(s.IsValid());

  int w = 0, h = 0;
  // Width 6 comes from 10 and 4, and height 5 from 20 and 25, even though the first pair runs
  // backwards.
  GetRectSize(plat::Rect{10, 20, 4, 25}, &w, &h);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 5);
}

}  // namespace
