// The loading window's background: the program folder's LastSnapshot.bmp
// when it is there and shows, else the section's image, and nothing
// without "back_rect". A snapshot that is there but cannot be shown is
// kept aside and said.
#include "minigames/shell/loading_wnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/kit/image_io.h"
#include "platform/system/notices.h"
#include "platform/system/unreadable.h"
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
  enum class Odd { kNone, kUnreadable, kTooLarge };
  const struct {
    const char* what;
    const char* section;
    bool writeFile;
    testutil::Bytes file;
    Odd odd;
    uint16_t seen;
    std::string said;  // "": nothing
    bool keptAside;    // else the file stays as it is
  } cases[] = {
      {"no snapshot", "start_up_wnd", false, {}, Odd::kNone, kBack, "", false},
      {"a snapshot", "start_up_wnd", true, RedBmp(), Odd::kNone, 0xF800, "", false},
      {"bytes that are no picture", "start_up_wnd", true, {'B', 'M', 1, 2, 3}, Odd::kNone, kBack,
       "The picture\nLastSnapshot.bmp was damaged.\nIt is kept as\nLastSnapshot.bmp.broken.", true},
      // Not damaged: its mode shuts the user out.
      {"a snapshot that may not be read", "start_up_wnd", true, RedBmp(), Odd::kUnreadable, kBack,
       "The picture\nLastSnapshot.bmp " + testutil::MayNotReadMode000() +
           "It is left as it is; nothing is written over it.\n" + testutil::kGiveItBack + ".",
       false},
      {"a snapshot too large", "start_up_wnd", true, RedBmp(), Odd::kTooLarge, kBack,
       "The picture\nLastSnapshot.bmp is too large.\nIt is kept as\nLastSnapshot.bmp.broken.", true},
      {"no back_rect", "no_back", true, RedBmp(), Odd::kNone, kScreen, "", false},
  };
  // Each case's folder lives to the end: the file a run leaves alone is
  // known by its inode too, which a later case's file must not take.
  std::vector<std::unique_ptr<testutil::TempDir>> folders;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plat::TakeNotices();
    folders.push_back(std::make_unique<testutil::TempDir>());
    testutil::TempDir& folder = *folders.back();
    const std::string file = folder.path() + "/LastSnapshot.bmp";
    if (c.writeFile) folder.Write("LastSnapshot.bmp", c.file);
    // A sparse file: its size costs no disk, and it is never read.
    if (c.odd == Odd::kTooLarge) std::filesystem::resize_file(file, plat::kMaxPictureFileBytes + 1);
    if (c.odd == Odd::kUnreadable) testutil::MakeUnreadable(file);
    plat::Surface screen{480, 640};
    screen.Fill(kScreen);
    {
      testutil::CannotReadEverything asAUser;
      CLoadingWnd wnd(CWideString(testutil::Wide(folder.path() + "/").c_str()));
      wnd.SetTargetSurface(&screen);
      ASSERT_EQ(wnd.CreateFromSection(3, plat::Rect{0, 0, 480, 640}, nullptr, 0, sections[c.section]), Z_OK);
      EXPECT_EQ(screen.GetPixel(10, 20), c.seen);
      EXPECT_EQ(screen.GetPixel(9, 19), kScreen);
      wnd.DrawBackground(*sections[c.section], 10, 20);  // the picture is looked at once
    }
    EXPECT_EQ(plat::TakeNotices(), c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(file)), c.writeFile && !c.keptAside);
    EXPECT_EQ(std::filesystem::exists(file + ".broken"), c.keptAside);
  }
}

}  // namespace
