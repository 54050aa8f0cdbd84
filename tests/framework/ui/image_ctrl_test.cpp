/*
 * Checks the image control: it reads an image, an alpha image, a rect and a speed from a section,
 * advances frames on ticks, draws into a 64 × 64 surface, ignores pen input, and drops or keeps
 * its sprites on the release and restore broadcasts. Each test creates controls under the
 * fixture's root window from the sections in kSections, and their images come from the fixture's
 * two packages. The probe pixel (6,7) lies inside image_rect, so its colour shows which frame was
 * drawn, or the background if none was.
 */
#include "framework/ui/image_ctrl.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/framework/ui/control_fixture.h"

namespace {

constexpr uint32_t kStrip = 3001;  // 3 frames of 8 × 6
constexpr uint32_t kAlpha = 3002;  // 3 opaque frames of 8 × 6
// One colour per frame of kStrip; a test finds the drawn frame by comparing the probe pixel
// against these.
const std::vector<uint16_t> kColors = {0xF800, 0x07E0, 0xFFE0};
// Fill colour of the target, unlike every frame colour, so an undrawn control reads back as this
// value.
constexpr uint16_t kBackground = 0x001F;

// image_rect reads as x, y, width, height: 5 6 8 6 covers x 5–12 and y 6–11, so the probe (6,7)
// falls inside; pic_missing names an item no package holds.
const char* const kSections = R"(
[pic]
image_rect=5 6 8 6
image=3001
image_speed=0
[pic_slow]
image_rect=5 6 8 6
image=3001
image_speed=3
[pic_norect]
image=3001
[pic_alpha_only]
image_rect=5 6 8 6
image_a=3002
[pic_alpha]
image_rect=5 6 8 6
image=3001
image_a=3002
[pic_missing]
image=9999
)";

class ImageCtrlTest : public ::testing::Test {
 protected:
  // The root must exist before any test creates a control under it; the target starts at the
  // background colour.
  ImageCtrlTest()
      : packs({uitest::Item(kStrip, uitest::StripEbm(8, 6, kColors)),
               uitest::Item(kAlpha, uitest::GreyEbm(8, 6, 255, 3))}),
        sections(kSections) {
    root.Create(1, plat::Rect{0, 0, 64, 64}, nullptr, 0);
    target.Fill(kBackground);
  }

  uitest::WndPackages packs;
  uitest::SectionStore sections;
  uitest::RecorderWnd root;
  plat::Surface target{64, 64};
};

// image_speed n advances one frame every n+1 ticks: with 3, tick 3 still shows frame 0, tick 4
// frame 1 and tick 8 frame 2; with 0 the three frames wrap, so tick 3 is back at frame 0.
TEST_F(ImageCtrlTest, ImageSpeedSetsTicksPerFrame) {
  struct Case {
    const char* section;
    int ticks;
    int frame;
  } cases[] = {
      {"pic", 1, 1}, {"pic", 2, 2}, {"pic", 3, 0},  // a new frame every tick, looping
      {"pic_slow", 3, 0}, {"pic_slow", 4, 1}, {"pic_slow", 8, 2},  // every fourth tick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.section << " after " << c.ticks);
    // A fresh control per case, so its tick count starts at zero.
    CImageCtrl pic;
    ASSERT_EQ(pic.CreateFromSection(2, nullptr, &root, 0, sections[c.section]), Z_OK);
    for (int i = 0; i < c.ticks; ++i) CBaseWnd::TickTree(&root, 0);
    EXPECT_EQ(pic.GetSprite()->GetCurrentFrame(), c.frame);
    // Refilling before each draw keeps an earlier case's pixels from passing as this one's.
    target.Fill(kBackground);
    uitest::DrawAll(&root, target);
    EXPECT_EQ(target.GetPixel(6, 7), kColors[c.frame]);
  }
}

// Without image_rect the window takes the image's 8 × 6 size at the parent origin; a rect passed
// by the caller is in left, top, right, bottom form, unlike the section's.
TEST_F(ImageCtrlTest, WithoutImageRectItSitsAtTheParentOriginWithTheImageSize) {
  CImageCtrl pic;
  ASSERT_EQ(pic.CreateFromSection(2, nullptr, &root, 0, sections["pic_norect"]), Z_OK);
  EXPECT_EQ(pic.m_rcWindow.left, 0);
  EXPECT_EQ(pic.m_rcWindow.top, 0);
  EXPECT_EQ(pic.m_rcWindow.right, 8);
  EXPECT_EQ(pic.m_rcWindow.bottom, 6);

  // A given rect wins over the section's.
  CImageCtrl placed;
  const plat::Rect rect{20, 30, 24, 33};
  placed.CreateFromSection(3, &rect, &root, 0, sections["pic"]);
  EXPECT_EQ(placed.m_rcWindow.right, 24);
  EXPECT_EQ(placed.m_rcWindow.bottom, 33);
}

TEST_F(ImageCtrlTest, DrawingNeedsTheImageTheAlphaImageAloneShowsNothing) {
  struct Case {
    const char* section;
    uint16_t expected;
  } cases[] = {
      {"pic_alpha_only", kBackground},
      {"pic_alpha", kColors[0]},  // fully opaque alpha: the image itself
      {"pic_missing", kBackground},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    CImageCtrl pic;
    pic.CreateFromSection(2, nullptr, &root, 0, sections[c.section]);
    target.Fill(kBackground);
    uitest::DrawAll(&root, target);
    EXPECT_EQ(target.GetPixel(6, 7), c.expected);
  }

  // A missing image is the create result, and the empty control stays empty.
  CImageCtrl missing;
  EXPECT_NE(missing.CreateFromSection(2, nullptr, &root, 0, sections["pic_missing"]), Z_OK);
  EXPECT_TRUE(missing.m_rcWindow.IsEmpty());
  EXPECT_EQ(missing.GetSprite(), nullptr);
  // A null section is rejected with Z_E_INVALIDARG rather than with the missing-image failure.
  EXPECT_EQ(missing.CreateFromSection(2, nullptr, &root, 0, nullptr), Z_E_INVALIDARG);
}

TEST_F(ImageCtrlTest, NeverTakesInput) {
  CImageCtrl pic;
  pic.CreateFromSection(2, nullptr, &root, 0, sections["pic"]);
  // Input stays disabled after creation, so a pen-down on the control's own pixel falls through
  // and the dispatch reports that no window took it.
  EXPECT_EQ(pic.m_bInputEnabled, 0);
  ZPoint pt{6, 7};
  EXPECT_EQ(CBaseWnd::DispatchPenDown(&root, 6, 7, &pt), ZE_FAIL);  // reached nobody
}

// Two ticks put pic on frame 2, and the second control is built from pic's own sprites, so it sees
// the same frame. On release, the control that loaded from the section drops both sprites, while
// the one given sprites keeps them. Restore reloads them with the frame, playing flag and tick
// setting as before.
TEST_F(ImageCtrlTest, ReleaseAndRestoreKeepTheAnimationAndSharedSpritesStay) {
  CImageCtrl pic;
  pic.CreateFromSection(2, nullptr, &root, 0, sections["pic_alpha"]);
  pic.Tick(0);
  pic.Tick(0);
  CImageCtrl shared;
  shared.CreateFromSurfaces(3, nullptr, &root, 0, &pic.m_image, &pic.m_alpha);
  EXPECT_EQ(shared.m_rcWindow.Width(), 8);
  EXPECT_EQ(shared.m_image.GetCurrentFrame(), 2);  // the animation state is shared too

  CBaseWnd::BroadcastAll(kWndMsgReleaseSurfaces, 0, 0);
  EXPECT_EQ(pic.GetSprite(), nullptr);
  EXPECT_EQ(pic.GetAlphaSprite(), nullptr);
  EXPECT_NE(shared.GetSprite(), nullptr);  // given as a sprite: stays
  EXPECT_EQ(shared.m_image.GetFrameCount(), 3);

  CBaseWnd::BroadcastAll(kWndMsgRestoreSurfaces, 0, 0);
  ASSERT_NE(pic.GetSprite(), nullptr);
  ASSERT_NE(pic.GetAlphaSprite(), nullptr);
  EXPECT_EQ(pic.m_image.GetCurrentFrame(), 2);
  int playing = 0, ticks = -1;
  pic.m_image.GetAnimation(&playing, &ticks, nullptr, nullptr, nullptr);
  EXPECT_EQ(playing, 1);
  EXPECT_EQ(ticks, 0);
  // Hiding the sharing control leaves pic as the only one drawing the probe pixel, which must then
  // show frame 2.
  shared.m_bVisible = 0;
  uitest::DrawAll(&root, target);
  EXPECT_EQ(target.GetPixel(6, 7), kColors[2]);
}

// The constructor loads by package id; SetAnimation as called here plays once, so ten ticks end on
// the last of three frames, with the alpha sprite following the image and playback stopped.
TEST_F(ImageCtrlTest, SetAnimationPlaysOnceAndStopsOnTheLastFrame) {
  CImageCtrl pic(2, nullptr, &root, 0, kStrip, kAlpha, 0);
  EXPECT_EQ(pic.m_rcWindow.Width(), 8);
  pic.SetAnimation(1, 0, 1, 1);
  for (int i = 0; i < 10; ++i) pic.Tick(0);
  EXPECT_EQ(pic.m_image.GetCurrentFrame(), 2);
  EXPECT_EQ(pic.m_alpha.GetCurrentFrame(), 2);
  EXPECT_FALSE(pic.m_image.IsPlaying());
}

}  // namespace
