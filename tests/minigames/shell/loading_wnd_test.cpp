// The loading window's background: the program folder's LastSnapshot.bmp
// when it is there and readable, else the section's image, and nothing
// without "back_rect".
#include "minigames/shell/loading_wnd.h"

#include <gtest/gtest.h>

#include "tests/framework/ui/control_fixture.h"

namespace {

constexpr uint16_t kBack = 0x8410, kScreen = 0x0000;

const char* const kSections = R"(
[start_up_wnd]
back_rect=10 20 40 30
back_img=5001
[no_back]
back_img=5001
)";

// A 2 × 2 24-bit BMP, all pure red.
testutil::Bytes RedBmp() {
  testutil::Bytes b = {'B', 'M'};
  auto put32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&b](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  put32(14 + 40 + 16);
  put32(0);
  put32(14 + 40);
  put32(40);
  put32(2);
  put32(2);
  put16(1);
  put16(24);
  put32(0);
  put32(16);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int row = 0; row < 2; ++row) {
    for (int px = 0; px < 2; ++px) b.insert(b.end(), {0x00, 0x00, 0xFF});
    b.insert(b.end(), {0, 0});  // rows are padded to four bytes
  }
  return b;
}

TEST(LoadingWnd, DrawsTheSnapshotElseTheSectionImage) {
  uitest::WndPackages packs({uitest::Item(5001, uitest::StripEbm(40, 30, {kBack}))});
  uitest::SectionStore sections(kSections);
  const struct {
    const char* what;
    const char* section;
    bool writeFile;
    testutil::Bytes file;
    uint16_t seen;
  } cases[] = {
      {"no snapshot", "start_up_wnd", false, {}, kBack},
      {"a snapshot", "start_up_wnd", true, RedBmp(), 0xF800},
      {"an unreadable snapshot", "start_up_wnd", true, {'B', 'M', 1, 2, 3}, kBack},
      {"no back_rect", "no_back", true, RedBmp(), kScreen},
  };
  for (const auto& c : cases) {
    testutil::TempDir folder;
    if (c.writeFile) folder.Write("LastSnapshot.bmp", c.file);
    plat::Surface screen{480, 640};
    screen.Fill(kScreen);
    CLoadingWnd wnd(CWideString(testutil::Wide(folder.path() + "/").c_str()));
    wnd.SetTargetSurface(&screen);
    ASSERT_EQ(wnd.CreateFromSection(3, plat::Rect{0, 0, 480, 640}, nullptr, 0, sections[c.section]), Z_OK);
    EXPECT_EQ(screen.GetPixel(10, 20), c.seen) << c.what;
    EXPECT_EQ(screen.GetPixel(9, 19), kScreen) << c.what;
  }
}

}  // namespace
