/*
 * Drives CProgressWnd through a fixture that owns image packages, parsed window sections and a 480
 * × 640 target surface the window draws onto. Each test creates the window from one section, calls
 * Begin to set the range and step, moves the position with StepIt or SetPos, then draws and reads
 * pixels back. The window's sleep is replaced by a recorder, so the wait that Draw and WaitForStep
 * make for the next step shows up as a list of nap lengths without real sleeping. A hook run on
 * each nap can change the position in the middle of a wait.
 */
#include "framework/ui/progress_wnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/kit/blit.h"
#include "tests/framework/ui/control_fixture.h"

namespace {

constexpr uint32_t kBackImg = 5001;      // 40 × 30
constexpr uint32_t kPercentImg = 5002;   // 300 × 10
constexpr uint32_t kProgressBack = 5003; // 300 × 12
constexpr uint16_t kBack = 0x8410, kBar = 0x07E0, kTrack = 0x001F, kScreen = 0x0000;
const uint16_t kBoxFace = plat::ColorRefTo565(0xFFC8C8);
const uint16_t kBarFace = plat::ColorRefTo565(0x6A240A);

// Rects are left, top, width, height, and percent_rect is relative to progress_rect, so the
// percent image starts at (90 + 10, 560 + 4) = (100, 564). The step sections differ only in
// percent_step. boxed has no percent image, so the window draws a box instead, and missing_images
// names ids that are not in the packages.
const char* const kSections = R"(
[start_up_wnd]
back_rect=10 20 40 30
back_img=5001
progress_rect=90 560 300 20
percent_rect=10 4 280 10
percent_step=0
percent_img=5002
progress_back=5003
[step20]
progress_rect=90 560 300 20
percent_rect=10 4 280 10
percent_step=20
percent_img=5002
[step50]
progress_rect=90 560 300 20
percent_rect=10 4 280 10
percent_step=50
percent_img=5002
[boxed]
back_rect=0 0 40 30
back_img=5001
[missing_images]
back_rect=0 0 40 30
back_img=5099
percent_img=5098
)";

class ProgressWndTest : public ::testing::Test {
 protected:
  // Every image is a single colour, so a pixel read back tells which image covered it.
  ProgressWndTest()
      : packs({uitest::Item(kBackImg, uitest::StripEbm(40, 30, {kBack})),
               uitest::Item(kPercentImg, uitest::StripEbm(300, 10, {kBar})),
               uitest::Item(kProgressBack, uitest::StripEbm(300, 12, {kTrack})),
               uitest::Item(5100, uitest::GreyEbm(1, 1, 0))}),
        sections(kSections) {
    // Clearing to kScreen first lets a test tell an undrawn pixel from every image colour.
    screen.Fill(kScreen);
    wnd.SetTargetSurface(&screen);
    // Each nap is recorded instead of slept, and onNap runs after the record, so a test can step
    // the window at a chosen nap count.
    wnd.SetSleepFunction([this](uint32_t ms) {
      naps.push_back(ms);
      if (onNap) onNap();
    });
  }

  void Draw() { uitest::DrawAll(&wnd, screen); }
  // Length of the run of `color` on a row from x.
  int RunFrom(int x, int y, uint16_t color) const {
    // The run stops at the screen's right edge, and it is 0 when the pixel at x differs.
    int n = 0;
    while (x + n < screen.Width() && screen.GetPixel(x + n, y) == color) ++n;
    return n;
  }

  uitest::WndPackages packs;
  uitest::SectionStore sections;
  plat::Surface screen{480, 640};
  CProgressWnd wnd;
  std::vector<uint32_t> naps;
  std::function<void()> onNap;
};

TEST_F(ProgressWndTest, PercentImageGrowsWithThePositionSnappedToTheStep) {
  // Position 3 of 0..7 fills 3 × 280 / 7 = 120 pixels of the 280-wide percent rect. Step 0 and
  // step 20 keep 120, while step 50 rounds it down to 100.
  struct Case {
    const char* section;
    int width;
  } cases[] = {{"start_up_wnd", 120}, {"step20", 120}, {"step50", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    screen.Fill(kScreen);
    // Each case uses a new window with a sleep that does nothing, because each section needs its
    // own creation and the draw must not wait.
    CProgressWnd w;
    w.SetTargetSurface(&screen);
    w.SetSleepFunction([](uint32_t) {});
    ASSERT_EQ(w.CreateFromSection(3, plat::Rect{0, 0, 480, 640}, nullptr, 0, sections[c.section]), Z_OK);
    ASSERT_TRUE(w.HasPercentImage());
    EXPECT_EQ(w.GetPercentRect().left, 100);
    EXPECT_EQ(w.GetPercentRect().top, 564);
    ASSERT_EQ(w.Begin(nullptr, 0, 0, 7, 1), Z_OK);
    for (int i = 0; i < 3; ++i) w.StepIt();
    uitest::DrawAll(&w, screen);
    EXPECT_EQ(RunFrom(100, 568, kBar), c.width);  // 3 × 280 / 7 = 120, snapped
  }
}

// back_rect 10 20 40 30 covers x 10..49 and y 20..49, so (49, 49) is inside and (50, 50) is not.
// The 300 × 12 progress back at (90, 560) reaches (389, 571) and is drawn only by Begin.
TEST_F(ProgressWndTest, BackgroundsAreDrawnOnceStraightOntoTheTarget) {
  ASSERT_EQ(wnd.CreateFromSection(3, plat::Rect{0, 0, 480, 640}, nullptr, 0, sections["start_up_wnd"]), Z_OK);
  EXPECT_EQ(screen.GetPixel(10, 20), kBack);
  EXPECT_EQ(screen.GetPixel(49, 49), kBack);
  EXPECT_EQ(screen.GetPixel(50, 50), kScreen);
  EXPECT_EQ(screen.GetPixel(90, 560), kScreen);  // the bar's background comes with Begin
  wnd.Begin(nullptr, 0, 0, 7, 1);
  EXPECT_EQ(screen.GetPixel(90, 560), kTrack);
  EXPECT_EQ(screen.GetPixel(389, 571), kTrack);

  // Position 0: nothing of the bar yet; the full range fills the percent width.
  Draw();
  EXPECT_EQ(screen.GetPixel(100, 568), kTrack);
  wnd.SetPos(7);
  Draw();
  EXPECT_EQ(RunFrom(100, 568, kBar), 280);

  // An empty range draws nothing.
  screen.Fill(kScreen);
  // With min equal to max, StepIt has no range to fill, so the percent row keeps the track colour.
  wnd.Begin(nullptr, 0, 5, 5, 1);
  wnd.StepIt();
  Draw();
  EXPECT_EQ(screen.GetPixel(100, 568), kTrack);
}

TEST_F(ProgressWndTest, WithoutPercentImageADrawnBoxWithBlocks) {
  // Without a percent image, Begin lays out a 100 × 20 box centred in the 480 × 640 rect: (480 −
  // 100) / 2 = 190 and (640 − 20) / 2 = 310. Its inner rect is 96 pixels wide, from x 192 to 288.
  ASSERT_EQ(wnd.CreateFromSection(3, plat::Rect{0, 0, 480, 640}, nullptr, 0, sections["boxed"]), Z_OK);
  ASSERT_FALSE(wnd.HasPercentImage());
  wnd.Begin(nullptr, 0, 0, 7, 1);
  const plat::Rect box = wnd.GetBox();
  EXPECT_EQ(box.left, 190);
  EXPECT_EQ(box.top, 310);
  EXPECT_EQ(box.right, 290);
  EXPECT_EQ(box.bottom, 330);
  EXPECT_EQ(wnd.GetInnerRect().Width(), 96);

  Draw();  // position 0: the box only
  EXPECT_EQ(screen.GetPixel(190, 310), plat::To565(0xFFFFFF));
  EXPECT_EQ(screen.GetPixel(195, 320), kBoxFace);

  wnd.SetPos(7);
  Draw();
  // Ten blocks on the inner width, the last one cut at the inner right.
  int blocks = 0;
  // Each box-face run ends at a block, and the block's own pixels are then skipped. A run that
  // reaches 288 ends the count, so the block cut at the inner right is still counted.
  for (int x = 192; x < 288;) {
    const int run = RunFrom(x, 320, kBoxFace);
    x += run;
    if (x >= 288) break;
    ++blocks;
    while (x < 288 && screen.GetPixel(x, 320) != kBoxFace) ++x;
  }
  EXPECT_EQ(blocks, 10);
  EXPECT_EQ(screen.GetPixel(193, 320), kBarFace);
  EXPECT_EQ(screen.GetPixel(200, 320), kBoxFace);  // the 2-pixel gap
  EXPECT_EQ(screen.GetPixel(286, 320), kBarFace);  // inside the cut last block
  EXPECT_EQ(screen.GetPixel(288, 320), kBoxFace);

  // Solid: one bar up to the fill end.
  wnd.Begin(nullptr, kProgressSolid, 0, 7, 1);
  wnd.SetPos(3);
  Draw();
  // 3 × 96 / 7 in integer arithmetic is 41 pixels.
  EXPECT_EQ(RunFrom(192, 320, kBarFace), 3 * 96 / 7);

  // After Reset (position -1) nothing is drawn.
  wnd.Reset();
  screen.Fill(kScreen);
  Draw();
  EXPECT_EQ(screen.GetPixel(195, 320), kScreen);
}

TEST_F(ProgressWndTest, DrawWaitsUpToASecondForTheNextStep) {
  wnd.CreateFromSection(3, plat::Rect{0, 0, 480, 640}, nullptr, 0, sections["boxed"]);
  wnd.Begin(nullptr, 0, 0, 7, 1);
  Draw();
  EXPECT_TRUE(naps.empty());  // Begin counts as a change

  // With nothing changed since the last draw, Draw naps 50 ms up to 20 times, one second in all,
  // and then draws anyway.
  Draw();  // no step: 20 naps of 50 ms, then it draws anyway
  EXPECT_EQ(naps, std::vector<uint32_t>(20, 50));

  naps.clear();
  // Stepping during the fourth nap ends the wait there, and the draw then shows the first block.
  onNap = [this] {
    if (naps.size() == 4) wnd.StepIt();
  };
  Draw();
  EXPECT_EQ(naps.size(), 4u);
  EXPECT_EQ(screen.GetPixel(193, 320), kBarFace);

  // Setting the same position again is no change.
  naps.clear();
  // The position is already 1 from the step above, so SetPos(1) changes nothing and the wait runs
  // all 20 naps.
  onNap = [this] {
    if (naps.size() == 2) wnd.SetPos(1);
  };
  Draw();
  EXPECT_EQ(naps.size(), 20u);
}

// An owner that draws under a lock the loader needs waits before it takes
// the lock: Draw then never naps, and the wait ends with the loader (Reset).
TEST_F(ProgressWndTest, AnOwnerWaitsForTheStepBeforeDrawing) {
  wnd.CreateFromSection(3, plat::Rect{0, 0, 480, 640}, nullptr, 0, sections["boxed"]);
  // With waiting in Draw turned off, only WaitForStep naps, and only when the last change has
  // already been drawn.
  wnd.SetWaitInDraw(false);
  wnd.WaitForStep();  // before Begin: nothing to wait for
  EXPECT_TRUE(naps.empty());
  wnd.Begin(nullptr, 0, 0, 7, 1);
  wnd.WaitForStep();  // Begin counts as a change
  Draw();
  Draw();
  EXPECT_TRUE(naps.empty());
  wnd.WaitForStep();  // drawn, no step since: up to a second
  EXPECT_EQ(naps, std::vector<uint32_t>(20, 50));
  naps.clear();
  wnd.StepIt();
  wnd.WaitForStep();
  EXPECT_TRUE(naps.empty());
  Draw();
  wnd.Reset();  // the loader is done
  wnd.WaitForStep();
  Draw();
  wnd.WaitForStep();
  EXPECT_TRUE(naps.empty());
}

TEST_F(ProgressWndTest, LoaderThreadStepsWhileTheWindowDraws) {
  wnd.CreateFromSection(3, plat::Rect{0, 0, 480, 640}, nullptr, 0, sections["start_up_wnd"]);
  wnd.Begin(nullptr, 0, 0, 7, 1);
  // Here the sleep really sleeps for 200 µs, so Draw's waits overlap the loader's steps, which
  // come 1 ms apart. The draw loop is capped at 2000 passes in case the position never reaches 7.
  wnd.SetSleepFunction([](uint32_t) { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
  std::thread loader([this] {
    for (int i = 0; i < 7; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      wnd.StepIt();
    }
  });
  for (int i = 0; i < 2000 && wnd.GetPos() < 7; ++i) Draw();
  loader.join();
  Draw();
  EXPECT_EQ(wnd.GetPos(), 7);
  EXPECT_EQ(RunFrom(100, 568, kBar), 280);
}

TEST_F(ProgressWndTest, PositionClampsAndReportsTheOldOne) {
  // The range is 2..9 with step 3. StepIt and SetPos return the position from before the call.
  // SetPos clamps 100 to 9 and −4 to 2, and SetStep returns the old step.
  wnd.Begin(nullptr, 0, 2, 9, 3);
  EXPECT_EQ(wnd.GetPos(), 2);
  EXPECT_EQ(wnd.StepIt(), 2);
  EXPECT_EQ(wnd.SetPos(100), 5);
  EXPECT_EQ(wnd.GetPos(), 9);
  EXPECT_EQ(wnd.SetPos(-4), 9);
  EXPECT_EQ(wnd.GetPos(), 2);
  EXPECT_EQ(wnd.SetStep(4), 3);
  EXPECT_EQ(wnd.Reset(), Z_OK);
  EXPECT_EQ(wnd.GetPos(), -1);
  EXPECT_EQ(wnd.SetStep(1), 10);
}

TEST_F(ProgressWndTest, TapQuitsOnlyInScreenSaverMode) {
  wnd.CreateFromSection(3, plat::Rect{0, 0, 480, 640}, nullptr, 0, sections["boxed"]);
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    // The pending command is cleared before each mode. The pen down is taken in every mode, but
    // only modes 1 and 2 leave the quit command pending.
    wnd.m_nPendingCommand = kWndNoCommand;
    wnd.SetScreenSaverMode(mode);
    ZPoint pt{200, 300};
    EXPECT_EQ(CBaseWnd::DispatchPenDown(&wnd, 200, 300, &pt), Z_OK);
    EXPECT_EQ(wnd.m_nPendingCommand, mode == 0 ? kWndNoCommand : kProgressQuitCommand);
  }
}

TEST_F(ProgressWndTest, ImageDrawingErrors) {
  // A null section fails. A section whose images are missing still creates the window, with no
  // background drawn and a box in place of the percent image.
  EXPECT_EQ(wnd.CreateFromSection(3, plat::Rect{0, 0, 480, 640}, nullptr, 0, nullptr), ZE_FAIL);
  // Missing images: created without a background and with a drawn box.
  EXPECT_EQ(wnd.CreateFromSection(3, plat::Rect{0, 0, 480, 640}, nullptr, 0, sections["missing_images"]), Z_OK);
  EXPECT_FALSE(wnd.HasPercentImage());
  EXPECT_EQ(screen.GetPixel(5, 5), kScreen);

  const plat::Rect clip{1, 2, 3, 4};
  // DrawPackImage draws outside the target's clip and then puts the clip back.
  screen.SetClip(&clip);
  EXPECT_EQ(wnd.DrawPackImage(kBackImg, 100, 100, 0), Z_OK);
  EXPECT_EQ(screen.GetPixel(100, 100), kBack);  // drawn outside the clip...
  EXPECT_EQ(screen.Clip().left, 1);             // ...which is restored
  EXPECT_EQ(screen.Clip().bottom, 4);
  screen.SetClip(nullptr);

  // Id 0 and a null path are invalid arguments, while an id absent from the packages and an
  // unreadable file both fail as out of memory.
  EXPECT_EQ(wnd.DrawPackImage(0, 0, 0, 0), Z_E_INVALIDARG);
  EXPECT_EQ(wnd.DrawPackImage(5050, 0, 0, 0), Z_E_OUTOFMEMORY);  // not in the package
  EXPECT_EQ(wnd.DrawFileImage(nullptr, 0, 0, 0), Z_E_INVALIDARG);
  EXPECT_EQ(wnd.DrawFileImage(u"/nonexistent/zeph.ebm", 0, 0, 0), Z_E_OUTOFMEMORY);

  testutil::TempDir dir;
  // A 4 × 4 file drawn at (200, 200) covers (203, 203).
  const std::string path = dir.Write("bar.ebm", uitest::StripEbm(4, 4, {kTrack}));
  EXPECT_EQ(wnd.DrawFileImage(testutil::Wide(path).c_str(), 200, 200, 0), Z_OK);
  EXPECT_EQ(screen.GetPixel(203, 203), kTrack);

  // Both a missing target and a missing package list make pack drawing fail as invalid arguments.
  wnd.SetTargetSurface(nullptr);
  EXPECT_EQ(wnd.DrawPackImage(kBackImg, 0, 0, 0), Z_E_INVALIDARG);
  wnd.SetTargetSurface(&screen);
  g_pWndPackList = nullptr;
  EXPECT_EQ(wnd.DrawPackImage(kBackImg, 0, 0, 0), Z_E_INVALIDARG);
}

}  // namespace
