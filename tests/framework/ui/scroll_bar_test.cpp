/*
 * Exercises CScrollBar inside a recording parent window. Each bar is made at (100, 50) of a 480 ×
 * 640 screen and given a range through the set-range message. It is then moved either by messages
 * or by pen events dispatched to the screen in screen coordinates. The thumb's length, the scale
 * from span to pixels and the thumb's place all follow from the range and the bar's length, and
 * the expected numbers in the cases are derived from them. Position changes that the bar reports
 * reach the parent, or the owner, as scroll-changed notes, which Reported collects. Later tests
 * load images from packages to check drawing, the thumb's pixel test, and releasing and restoring
 * sprites.
 */
#include "framework/ui/scroll_bar.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "platform/kit/blit.h"
#include "tests/framework/ui/control_fixture.h"

namespace {

using uitest::Item;
using uitest::Note;
using uitest::RecorderWnd;
using uitest::StripEbm;
using uitest::WndPackages;

// Every bar uses this id, and Reported checks that each note carries it.
constexpr int32_t kBarId = 112;
constexpr uint32_t kTrackId = 1001;
constexpr uint32_t kThumbDisabledId = 1002;
constexpr uint32_t kThumbReleasedId = 1003;
constexpr uint32_t kThumbPressedId = 1004;
constexpr uint16_t kTrackColor = 0x001F;
constexpr uint16_t kReleasedColor = 0x07E0;
constexpr uint16_t kPressedColor = 0xF800;

// Track 16 × 200; thumb looks 16 × 20 whose first four columns are the
// colour key.
std::vector<testutil::PackItem> BarImages() {
  // The 16 × 200 track matches MakeImageBar's bar size, so the track is drawn at its own size.
  return {Item(kTrackId, StripEbm(16, 200, {kTrackColor})),
          Item(kThumbDisabledId, StripEbm(16, 20, {0x7BEF}, 4)),
          Item(kThumbReleasedId, StripEbm(16, 20, {kReleasedColor}, 4)),
          Item(kThumbPressedId, StripEbm(16, 20, {kPressedColor}, 4))};
}

// Bars live in bars_ so a test can make several, and screen_ records every message passed up to
// it.
class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override { screen_.Create(0, plat::Rect{0, 0, 480, 640}, nullptr, 0); }
  void TearDown() override {
    // Every test must end with the pen capture released. The bars are destroyed and deferred
    // deletes flushed before that check.
    bars_.clear();
    CBaseWnd::FlushDeferredDeletes();
    EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
  }

  // A bar in the screen at (100, 50) without images.
  CScrollBar* MakeBar(int w, int h, uint32_t style = 0x1000) {
    auto bar = std::make_unique<CScrollBar>();
    // Image ids 0 mean no images, so the bar works on geometry alone. The trailing 10 is the
    // animation tick count, which the image test reads back.
    bar->CreateFromIds(kBarId, plat::Rect{100, 50, 100 + w, 50 + h}, &screen_, style, 0, 0, 0, 0, 10);
    bars_.push_back(std::move(bar));
    return bars_.back().get();
  }
  CScrollBar* MakeImageBar(uint32_t style) {
    auto bar = std::make_unique<CScrollBar>();
    EXPECT_EQ(bar->CreateFromIds(kBarId, plat::Rect{100, 50, 116, 250}, &screen_, style, kTrackId,
                                 kThumbDisabledId, kThumbReleasedId, kThumbPressedId, 10),
              Z_OK);
    bars_.push_back(std::move(bar));
    return bars_.back().get();
  }
  static void SetRange(CScrollBar* bar, int32_t min, int32_t max, int32_t pos) {
    // The range is passed by pointer in the message's first argument, and pos sets the starting
    // position.
    const CScrollRange r{min, max, 0, pos};
    EXPECT_EQ(CBaseWnd::SendTo(bar, kWndMsgSetScrollRange, reinterpret_cast<intptr_t>(&r), 0), 0);
  }
  // Positions the bar reported with 80.
  std::vector<intptr_t> Reported() const {
    // Only scroll-changed notes count, and each must carry the bar's id. The reported position is
    // the note's p field.
    std::vector<intptr_t> out;
    for (const Note& n : screen_.notes)
      if (n.type == kWndMsgScrollChanged) {
        EXPECT_EQ(n.a, kBarId);
        out.push_back(n.p);
      }
    return out;
  }

  RecorderWnd screen_;
  std::vector<std::unique_ptr<CScrollBar>> bars_;
};

TEST_F(ScrollBarTest, RangeGivesThumbLengthScaleAndPlace) {
  struct Case {
    const char* what;
    int w, h;
    uint32_t style;
    int32_t min, max, pos;
    plat::Rect thumb;
    float scale;
    int32_t position;
  };
  // On a 200-pixel bar, span 40 leaves a 160-pixel thumb at one pixel per unit. Span 500 gets the
  // 10-pixel minimum thumb and a scale of (200 − 10) / 500 = 0.38, so position 100 puts the top at
  // 38. When the bar is too short for the thumb to travel, the thumb fills the bar and the
  // position stays 0. The full 32-bit range is a span of 4294967295, giving 190 / 4294967295.
  const Case cases[] = {
      {"span fits: a pixel per unit", 16, 200, 0x1000, 0, 40, 0, {0, 0, 16, 160}, 1.0f, 0},
      {"only the span counts, not min", 16, 200, 0x1000, 100, 140, 25, {0, 25, 16, 185}, 1.0f, 25},
      {"long span: 10-pixel thumb", 16, 200, 0x1000, 0, 500, 100, {0, 38, 16, 48}, 0.38f, 100},
      {"horizontal", 200, 16, 0x2000, 0, 40, 25, {25, 0, 185, 16}, 1.0f, 25},
      {"0x1000 wins over 0x2000", 16, 200, 0x3000, 0, 40, 0, {0, 0, 16, 160}, 1.0f, 0},
      {"neither bit: vertical", 16, 200, 0, 0, 40, 0, {0, 0, 16, 160}, 1.0f, 0},
      {"span 0: empty thumb", 16, 200, 0x1000, 5, 5, 0, {0, 0, 0, 0}, 1.0f, 0},
      {"negative span: empty thumb", 16, 200, 0x1000, 9, 3, 0, {0, 0, 0, 0}, 1.0f, 0},
      {"no length: empty thumb", 16, 0, 0x1000, 0, 40, 0, {0, 0, 0, 0}, 1.0f, 0},
      {"10 pixels cannot travel: thumb fills, position 0", 16, 10, 0x1000, 0, 5, 3, {0, 0, 16, 10}, 1.0f, 0},
      {"shorter still", 6, 16, 0x2000, 0, 300, 200, {0, 0, 6, 16}, 1.0f, 0},
      {"the whole 32-bit range", 16, 200, 0x1000, INT32_MIN, INT32_MAX, 0, {0, 0, 16, 10},
       190.0f / 4294967295.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScrollBar* bar = MakeBar(c.w, c.h, c.style);
    SetRange(bar, c.min, c.max, c.pos);
    const plat::Rect& t = bar->GetThumbRect();
    EXPECT_EQ(t.left, c.thumb.left);
    EXPECT_EQ(t.top, c.thumb.top);
    EXPECT_EQ(t.right, c.thumb.right);
    EXPECT_EQ(t.bottom, c.thumb.bottom);
    EXPECT_EQ(bar->GetScale(), c.scale);
    EXPECT_EQ(bar->GetPosition(), c.position);
  }
  EXPECT_TRUE(Reported().empty()) << "setting the range never reports";
}

TEST_F(ScrollBarTest, SetPositionClampsThroughTheThumbAndNeverReports) {
  struct Case {
    int32_t span, value, top, position;
  };
  const Case cases[] = {
      {40, 25, 25, 25},     // a pixel per unit
      {40, 70, 40, 40},     // beyond the span: the thumb stops at the end
      {40, -5, 0, 0},       // below 0
      {500, 100, 38, 100},  // 100 × 0.38f = 38, and back 38 / 0.38f = 100
      {500, 97, 36, 94},    // 97 × 0.38f = 36.86 → 36, 36 / 0.38f = 94.7 → 94
      {500, 9999, 190, 500},
  };
  // The position read back is derived from the thumb's top, so it can fall below the value that
  // was set.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "span " << c.span << " value " << c.value);
    CScrollBar* bar = MakeBar(16, 200);
    SetRange(bar, 0, c.span, 0);
    EXPECT_EQ(CBaseWnd::SendTo(bar, kWndMsgSetValue, c.value, 0), 0);
    EXPECT_EQ(bar->GetThumbRect().top, c.top);
    EXPECT_EQ(bar->GetPosition(), c.position);
  }
  EXPECT_TRUE(Reported().empty());
}

TEST_F(ScrollBarTest, DragReportsEachChangeOnce) {
  CScrollBar* bar = MakeBar(16, 200);
  SetRange(bar, 0, 40, 0);
  // (105, 60) is (5, 10) inside the bar, on the thumb covering 0..160. Grabbing the thumb captures
  // the pen.
  ASSERT_EQ(CBaseWnd::DispatchPenDown(&screen_, 105, 60, nullptr), Z_OK);  // on the thumb at 10
  EXPECT_EQ(bar->GetThumbState(), kThumbPressed);
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), bar);
  EXPECT_TRUE(Reported().empty()) << "grabbing moves nothing";
  CBaseWnd::DispatchPenMove(&screen_, 105, 85, nullptr);  // top to 25
  CBaseWnd::DispatchPenMove(&screen_, 140, 85, nullptr);  // across only: no change
  // Local y 250 with the grab offset of 10 would put the top at 240. It clamps at 40, the last
  // place a 160-pixel thumb fits in 200 pixels.
  CBaseWnd::DispatchPenMove(&screen_, 105, 300, nullptr); // far below: clamped at 40
  // The thumb is already at the end, so this move reports nothing.
  CBaseWnd::DispatchPenMove(&screen_, 105, 400, nullptr);
  CBaseWnd::DispatchPenUp(&screen_, 105, 400, nullptr);
  EXPECT_EQ(Reported(), (std::vector<intptr_t>{25, 40}));
  EXPECT_EQ(bar->GetThumbState(), kThumbReleased);
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
}

TEST_F(ScrollBarTest, FloatScaleOfALongSpan) {
  CScrollBar* bar = MakeBar(16, 200);
  SetRange(bar, 0, 500, 0);
  // Local y 2 is inside the 10-pixel thumb at 0..10. Moving the pen to local 39 therefore puts the
  // top at 37.
  CBaseWnd::DispatchPenDown(&screen_, 105, 52, nullptr);  // grab the thumb 2 below its top
  CBaseWnd::DispatchPenMove(&screen_, 105, 89, nullptr);  // top to 37
  EXPECT_EQ(bar->GetThumbRect().top, 37);
  EXPECT_EQ(bar->GetPosition(), 97) << "37 / 0.38f = 97.37";
  CBaseWnd::DispatchPenUp(&screen_, 105, 89, nullptr);
  EXPECT_EQ(Reported(), (std::vector<intptr_t>{97}));
}

TEST_F(ScrollBarTest, TrackTapJumpsOnceThenDragsWithoutJumping) {
  CScrollBar* bar = MakeBar(16, 200);
  SetRange(bar, 0, 40, 0);  // thumb 0..160
  // A tap below the thumb: its top jumps to the tap, clamped at the end.
  CBaseWnd::DispatchPenDown(&screen_, 105, 50 + 180, nullptr);
  // Local y 180 is past the thumb's end at 160, so the top jumps to 180 and clamps at 40.
  EXPECT_EQ(bar->GetThumbRect().top, 40);
  EXPECT_EQ(bar->GetThumbState(), kThumbPressed);
  EXPECT_EQ(Reported(), (std::vector<intptr_t>{40}));
  // The pen stays where it was: nothing moves.
  CBaseWnd::DispatchPenMove(&screen_, 105, 50 + 180, nullptr);
  EXPECT_EQ(Reported().size(), 1u);
  // Dragging up moves the thumb by the pen's way.
  CBaseWnd::DispatchPenMove(&screen_, 105, 50 + 170, nullptr);
  // The drag follows the pen from 180 to 170, not the clamped top, so the top goes from 40 to 30.
  EXPECT_EQ(bar->GetThumbRect().top, 30);
  CBaseWnd::DispatchPenUp(&screen_, 105, 50 + 170, nullptr);
  EXPECT_EQ(Reported(), (std::vector<intptr_t>{40, 30}));
}

TEST_F(ScrollBarTest, EmptyThumbStillGrabsAndReportsTheTapOffset) {
  CScrollBar* bar = MakeBar(16, 200);
  // Span 0 leaves an empty thumb. A pen at local 70 is still pressed and reports 70.
  SetRange(bar, 0, 0, 0);
  CBaseWnd::DispatchPenDown(&screen_, 105, 50 + 70, nullptr);
  EXPECT_EQ(bar->GetThumbState(), kThumbPressed);
  EXPECT_EQ(Reported(), (std::vector<intptr_t>{70}));
  CBaseWnd::DispatchPenUp(&screen_, 105, 50 + 70, nullptr);
}

TEST_F(ScrollBarTest, BarTooShortToTravelStaysAtZero) {
  // A 10-pixel bar with span 50 has a thumb that fills it, so neither the drag nor the set value
  // moves it, and nothing is reported.
  CScrollBar* bar = MakeBar(16, 10);
  SetRange(bar, 0, 50, 20);
  CBaseWnd::DispatchPenDown(&screen_, 105, 50 + 9, nullptr);
  CBaseWnd::DispatchPenMove(&screen_, 105, 50 + 300, nullptr);
  CBaseWnd::DispatchPenUp(&screen_, 105, 50 + 300, nullptr);
  CBaseWnd::SendTo(bar, kWndMsgSetValue, 40, 0);
  EXPECT_EQ(bar->GetPosition(), 0);
  EXPECT_EQ(bar->GetThumbRect().top, 0);
  EXPECT_TRUE(Reported().empty());
}

TEST_F(ScrollBarTest, NotificationGoesToTheOwnerWhenThereIsOne) {
  RecorderWnd owner;
  CScrollBar* bar = MakeBar(16, 200);
  // With m_pOwner set, the note goes to the owner and the parent gets none.
  bar->m_pOwner = &owner;
  SetRange(bar, 0, 40, 0);
  CBaseWnd::DispatchPenDown(&screen_, 105, 50 + 190, nullptr);
  CBaseWnd::DispatchPenUp(&screen_, 105, 50 + 190, nullptr);
  EXPECT_TRUE(Reported().empty());
  ASSERT_EQ(owner.notes.size(), 1u);
  EXPECT_EQ(owner.notes[0], (Note{kWndMsgScrollChanged, 40, kBarId}));
}

TEST_F(ScrollBarTest, DisabledOrHiddenBarLeavesThePenUntaken) {
  struct Case {
    const char* what;
    bool hide;
    int32_t state;
  };
  const Case cases[] = {{"hidden", true, kThumbReleased}, {"disabled", false, kThumbDisabled}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScrollBar* bar = MakeBar(16, 200);
    SetRange(bar, 0, 40, 0);
    bar->ForceThumbState(c.state);
    if (c.hide) bar->m_bVisible = 0;
    // The pen calls go to the bar directly, in its own coordinates. All of them fail without
    // capturing.
    EXPECT_EQ(bar->PenDown(5, 100, nullptr), ZE_FAIL);
    EXPECT_EQ(bar->PenUp(5, 100, nullptr), ZE_FAIL);
    EXPECT_EQ(bar->PenMove(5, 120, nullptr), ZE_FAIL);
    EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
    if (c.state == kThumbDisabled) {
      bar->SetThumbState(kThumbPressed);
      EXPECT_EQ(bar->GetThumbState(), kThumbDisabled) << "SetThumbState leaves state 0 alone";
    }
    // Each finished bar is hidden, since every case makes its bar at the same place in the screen.
    bar->m_bVisible = 0;
  }
  EXPECT_TRUE(Reported().empty());
}

TEST_F(ScrollBarTest, StatesFollowKeysAndCaptureLoss) {
  CScrollBar* bar = MakeBar(16, 200);
  SetRange(bar, 0, 40, 0);
  // Key A presses and releases the thumb without moving it.
  bar->KeyDown(kWndKeyA, 0);
  EXPECT_EQ(bar->GetThumbState(), kThumbPressed);
  EXPECT_EQ(bar->GetPosition(), 0) << "keys never move the thumb";
  bar->KeyUp(kWndKeyA, 0);
  EXPECT_EQ(bar->GetThumbState(), kThumbReleased);
  CBaseWnd::DispatchPenDown(&screen_, 105, 60, nullptr);
  RecorderWnd other;
  // Taking the capture away ends the press begun by the pen down on the thumb at local (5, 10).
  CBaseWnd::SetCapture(&other);
  EXPECT_EQ(bar->GetThumbState(), kThumbReleased);
  CBaseWnd::SetCapture(nullptr);
  bar->SetThumbState(5);
  EXPECT_EQ(bar->GetThumbState(), kThumbDisabled) << "3 and above become 0";
}

TEST_F(ScrollBarTest, OtherMessagesGoToTheParent) {
  CScrollBar* bar = MakeBar(16, 200);
  // An unknown message goes to the parent, and the parent's answer comes back. A set-range message
  // with a null range is answered 0 and not passed on, so the parent records only one note.
  EXPECT_EQ(CBaseWnd::SendTo(bar, 4711, 1, 2), kWndAnswer);
  EXPECT_EQ(CBaseWnd::SendTo(bar, kWndMsgSetScrollRange, 0, 0), 0) << "a null range is ignored";
  ASSERT_EQ(screen_.notes.size(), 1u);
  EXPECT_EQ(screen_.notes[0], (Note{4711, 1, 2}));
  CScrollBar orphan;
  orphan.CreateFromIds(1, plat::Rect{0, 0, 10, 10}, nullptr, 0, 0, 0, 0, 0, 10);
  // With no parent and no root window, nobody receives the message.
  CBaseWnd::SetRootWnd(nullptr);
  EXPECT_EQ(CBaseWnd::SendTo(&orphan, 4711, 0, 0), kWndNoReceiver);
}

// --- With images -------------------------------------------------------------------------

TEST_F(ScrollBarTest, DrawsTrackAndStretchedThumbUnlessHiddenWhileEmpty) {
  WndPackages packs(BarImages());
  struct Case {
    const char* what;
    uint32_t style;
    int32_t span;
    uint16_t atThumb, belowThumb;
  };
  // 0x5000 is 0x1000 plus 0x4000. With a span the thumb draws as usual, but at span 0 nothing is
  // drawn, while 0x1000 alone still draws the track.
  const Case cases[] = {
      {"thumb over track", 0x1000, 40, kReleasedColor, kTrackColor},
      {"hidden while empty, but not empty", 0x5000, 40, kReleasedColor, kTrackColor},
      {"empty thumb: track only", 0x1000, 0, kTrackColor, kTrackColor},
      {"empty thumb with 0x4000: nothing", 0x5000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScrollBar* bar = MakeImageBar(c.style);
    SetRange(bar, 0, c.span, 0);
    plat::Surface target(480, 640);
    uitest::DrawAll(&screen_, target);
    // The thumb covers 0..160 of the bar, its image stretched from 20 rows.
    EXPECT_EQ(target.GetPixel(100 + 8, 50 + 150), c.atThumb);
    EXPECT_EQ(target.GetPixel(100 + 8, 50 + 190), c.belowThumb);
    // Hidden so the next case's bar, made at the same place, is the only one drawn.
    bar->m_bVisible = 0;
  }
}

TEST_F(ScrollBarTest, PixelTestLooksAtTheStretchedImage) {
  WndPackages packs(BarImages());
  // The thumb covers 0..160, so pen row 100 lies far past the image's own 20 rows.
  CScrollBar* bar = MakeImageBar(0x1100);
  SetRange(bar, 0, 40, 0);  // thumb 0..160, image 20 rows stretched 8 times
  // Column 2 is the key in every row of the image, also far below its 20 rows.
  EXPECT_EQ(bar->PenDown(2, 100, nullptr), Z_OK);
  EXPECT_EQ(bar->GetThumbState(), kThumbReleased) << "taken, but nothing happens";
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
  // Column 10 is past the four keyed columns, so the pen presses the thumb and takes the capture.
  EXPECT_EQ(bar->PenDown(10, 100, nullptr), Z_OK);
  EXPECT_EQ(bar->GetThumbState(), kThumbPressed);
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), bar);
  bar->PenUp(10, 100, nullptr);
}

TEST_F(ScrollBarTest, ReleaseAndRestoreImagesThenPassOn) {
  WndPackages packs(BarImages());
  CScrollBar* bar = MakeImageBar(0x1000);
  ASSERT_NE(bar->GetTrackSprite(), nullptr);
  for (int s = 0; s < 3; ++s) ASSERT_NE(bar->GetThumbSprite(s), nullptr);
  int ticks = 0;
  bar->GetThumbSprite(1)->GetAnimation(nullptr, &ticks, nullptr, nullptr, nullptr);
  EXPECT_EQ(ticks, 10);

  // Release frees the track and all three thumb sprites, and restore reloads them from the
  // packages. Both messages are also passed on to the parent.
  EXPECT_EQ(CBaseWnd::SendTo(bar, kWndMsgReleaseSurfaces, 0, 0), kWndAnswer);
  EXPECT_EQ(bar->GetTrackSprite(), nullptr);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(bar->GetThumbSprite(s), nullptr);
  EXPECT_EQ(CBaseWnd::SendTo(bar, kWndMsgRestoreSurfaces, 0, 0), kWndAnswer);
  EXPECT_NE(bar->GetTrackSprite(), nullptr);
  for (int s = 0; s < 3; ++s) EXPECT_NE(bar->GetThumbSprite(s), nullptr);
  bar->GetThumbSprite(1)->GetAnimation(nullptr, &ticks, nullptr, nullptr, nullptr);
  EXPECT_EQ(ticks, 10) << "the animation survives the reload";
  EXPECT_EQ(screen_.Types(), (std::vector<uint32_t>{kWndMsgReleaseSurfaces, kWndMsgRestoreSurfaces}));

  // Shared sprites belong to their owner: 21 leaves them.
  CSprite track;
  track.CreateFrames(1);
  track.AddFrame(16, 200, kTrackColor);
  CScrollBar shared;
  // One sprite serves as both the track and the released thumb, with null for the disabled and
  // pressed looks.
  EXPECT_EQ(shared.CreateFromSurfaces(7, plat::Rect{0, 0, 16, 200}, &screen_, 0, &track, nullptr, &track,
                                      nullptr),
            Z_OK);
  // Sprites handed in by the caller are kept through the release message.
  shared.OnMessage(kWndMsgReleaseSurfaces, 0, 0);
  EXPECT_NE(shared.GetTrackSprite(), nullptr);
  EXPECT_NE(shared.GetThumbSprite(1), nullptr);
  EXPECT_EQ(shared.GetThumbSprite(2), nullptr);
}

TEST_F(ScrollBarTest, CreateReportsTheLastLoad) {
  WndPackages packs(BarImages());
  CScrollBar bar;
  // Disabled id 0 loads nothing, and 999999 is not in the packages, so the result is not Z_OK. The
  // loads that worked are still kept, and the thumb starts released.
  EXPECT_NE(bar.CreateFromIds(1, plat::Rect{0, 0, 16, 200}, &screen_, 0, kTrackId, 0, kThumbReleasedId,
                              999999, 10),
            Z_OK)
      << "the pressed look is missing";
  EXPECT_NE(bar.GetTrackSprite(), nullptr);
  EXPECT_NE(bar.GetThumbSprite(1), nullptr);
  EXPECT_EQ(bar.GetThumbSprite(2), nullptr);
  EXPECT_EQ(bar.GetThumbState(), kThumbReleased);
}

}  // namespace
