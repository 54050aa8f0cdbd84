/*
 * Tests how CSlider maps a range and value onto its thumb, handles pen input, draws its default
 * thumb box for each state, loads its track and knob looks from packages, and routes messages.
 * Each test builds sliders as children of a recording screen window, so every notification a
 * slider sends lands in screen_.notes, which Notes and Values filter by type. Sliders built
 * without image ids have no thumb image and use a 6 × 10 box, so a 206-pixel track gives a travel
 * of 200; a 20-wide knob image gives a travel of 186. Pen coordinates passed straight to a slider
 * are slider-local; those sent through Dispatch* are screen coordinates offset by (50, 100).
 */
#include "framework/ui/slider.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/kit/blit.h"
#include "tests/framework/ui/control_fixture.h"

namespace {

using uitest::GreyEbm;
using uitest::Item;
using uitest::Note;
using uitest::RecorderWnd;
using uitest::StripEbm;
using uitest::WndPackages;

// Every change, press, release and click note carries this id in its a field.
constexpr int32_t kSliderId = 77;
constexpr uint32_t kTrackId = 2001;
constexpr uint32_t kKnobReleasedId = 2002;
constexpr uint32_t kKnobPressedId = 2003;
constexpr uint32_t kKnobAlphaId = 2004;
constexpr uint32_t kKnobDisabledId = 2005;
constexpr uint16_t kTrackColor = 0x001F;
constexpr uint16_t kKnobColor = 0x07E0;
constexpr uint16_t kPressedColor = 0xF800;

// A 206 × 20 track; knob looks 20 × 10 whose first 4 columns are the key;
// an all-opaque alpha image for the knob.
std::vector<testutil::PackItem> SliderImages() {
  // Packs all five looks so that WndPackages can serve them by id while a test runs.
  return {Item(kTrackId, StripEbm(206, 20, {kTrackColor})),
          Item(kKnobReleasedId, StripEbm(20, 10, {kKnobColor}, 4)),
          Item(kKnobPressedId, StripEbm(20, 10, {kPressedColor}, 4)),
          Item(kKnobAlphaId, GreyEbm(20, 10, 255)),
          Item(kKnobDisabledId, StripEbm(20, 10, {0x7BEF}, 4))};
}

class SliderTest : public ::testing::Test {
 protected:
  // The screen has id 0, no parent and the full 480 × 640 rect; it parents every slider, so its
  // note log is the test's record.
  void SetUp() override { screen_.Create(0, plat::Rect{0, 0, 480, 640}, nullptr, 0); }
  // Sliders are destroyed before deferred deletes are flushed, and no window may still hold the
  // pen capture, so each test must end with the pen lifted.
  void TearDown() override {
    sliders_.clear();
    CBaseWnd::FlushDeferredDeletes();
    EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
  }

  // A slider at (50, 100) of the screen.
  CSlider* Make(int w, int h, uint32_t style, uint32_t track = 0, uint32_t knob1 = 0, uint32_t knob2 = 0) {
    // Ids left at 0 load no image.
    auto s = std::make_unique<CSlider>();
    EXPECT_EQ(s->CreateFromIds(kSliderId, plat::Rect{50, 100, 50 + w, 100 + h}, &screen_, style, track, 0,
                               knob1, knob2, nullptr),
              Z_OK);
    // The fixture owns each slider until TearDown, so the returned raw pointer stays valid for the
    // whole test.
    sliders_.push_back(std::move(s));
    return sliders_.back().get();
  }
  std::vector<Note> Notes(uint32_t type) const {
    std::vector<Note> out;
    for (const Note& n : screen_.notes)
      if (n.type == type) out.push_back(n);
    return out;
  }
  // Change notes carry the new value in p; the id in a is checked on each one.
  std::vector<intptr_t> Values() const {
    std::vector<intptr_t> out;
    for (const Note& n : Notes(kWndMsgSliderChanged)) {
      EXPECT_EQ(n.a, kSliderId);
      out.push_back(n.p);
    }
    return out;
  }

  RecorderWnd screen_;
  std::vector<std::unique_ptr<CSlider>> sliders_;
};

// Worked example from the first row: range 1..100 on a 200-pixel travel gives a float scale of
// 200/99; a value of 100 sits at (100 − 1) × scale = 199.99998, which truncates to 199. The
// thumb's cross coordinate is half the slider's other dimension, so 10 for a 20-high track.
TEST_F(SliderTest, RangeAndValuePlaceTheThumb) {
  struct Case {
    const char* what;
    int w, h;
    uint32_t style;
    int32_t a, b, set;
    int32_t value, travel;
    ZPoint thumb;
  };
  // In the last row the span is capped at INT32_MAX, so the upper limit becomes INT32_MIN +
  // INT32_MAX = −1, and setting INT32_MAX clamps the value to −1, at the end of the travel.
  const Case cases[] = {
      {"99 × (200/99)f = 199.99998 → 199", 206, 20, 0x2000, 1, 100, 100, 100, 200, {199, 10}},
      {"below min: min at the start", 206, 20, 0x2000, 1, 100, 0, 1, 200, {0, 10}},
      {"reversed limits", 206, 20, 0x2000, 100, 1, 100, 100, 200, {199, 10}},
      {"middle: 49 × (200/99)f = 98.99", 206, 20, 0x2000, 1, 100, 50, 50, 200, {98, 10}},
      {"above max", 206, 20, 0x2000, -50, 50, 70, 50, 200, {200, 10}},
      {"vertical: 10 × 6 default thumb", 20, 106, 0x1000, 0, 10, 5, 5, 100, {10, 50}},
      {"no orientation bit: vertical", 20, 106, 0, 0, 10, 10, 10, 100, {10, 100}},
      {"track shorter than the thumb: travel 1", 20, 4, 0x1000, 0, 2, 2, 2, 1, {10, 1}},
      {"equal limits: start, value min", 206, 20, 0x2000, 7, 7, 9, 7, 200, {0, 10}},
      {"the whole 32-bit range: span held at INT32_MAX", 206, 20, 0x2000, INT32_MIN, INT32_MAX, INT32_MAX, -1,
       200, {200, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSlider* s = Make(c.w, c.h, c.style);
    s->SetRange(c.a, c.b);
    // Right after SetRange the value is the lower limit, whichever order the limits came in.
    EXPECT_EQ(s->GetValue(), std::min(c.a, c.b));
    s->SetValue(c.set);
    EXPECT_EQ(s->GetValue(), c.value);
    EXPECT_EQ(s->GetTravel(), c.travel);
    EXPECT_EQ(s->GetThumbPoint(), c.thumb);
  }
  // Checked once after all the cases, so no SetValue in the table may have sent a change note.
  EXPECT_TRUE(Notes(kWndMsgSliderChanged).empty()) << "SetValue never notifies";
}

TEST_F(SliderTest, FloatTruncationOfTheExampleRange) {
  CSlider* s = Make(206, 20, 0x2000);
  s->SetRange(1, 100);
  // An exact float comparison: the scale is stored as the float quotient, not rounded.
  EXPECT_EQ(s->GetScale(), 200.0f / 99.0f);
  EXPECT_EQ(s->GetMin(), 1);
  EXPECT_EQ(s->GetMax(), 100);
  EXPECT_EQ(s->GetThumbWidth(), 6);
  EXPECT_EQ(s->GetThumbHeight(), 10);
  EXPECT_FALSE(s->HasThumbImage());
}

// Value and range messages are applied silently: neither the owner nor the parent hears a change.
TEST_F(SliderTest, OwnersSetValueAndRangeWithoutEcho) {
  RecorderWnd owner;
  CSlider* s = Make(206, 20, 0x2000);
  s->m_pOwner = &owner;
  s->SetRange(0, 50);
  EXPECT_EQ(CBaseWnd::SendTo(s, kWndMsgSetValue, 20, 0), 0);
  EXPECT_EQ(s->GetValue(), 20);
  EXPECT_EQ(CBaseWnd::SendTo(s, kSliderMsgSetLower, 10, 0), 0);
  EXPECT_EQ(s->GetMin(), 10);
  EXPECT_EQ(s->GetMax(), 50);
  // The expectations show the upper-limit message leaving the lower limit at 0, not at the 10 set
  // just before.
  EXPECT_EQ(CBaseWnd::SendTo(s, kSliderMsgSetUpper, 80, 0), 0);
  EXPECT_EQ(s->GetMin(), 0);
  EXPECT_EQ(s->GetMax(), 80);
  const CScrollRange r{0, 600, 300, 120};
  EXPECT_EQ(CBaseWnd::SendTo(s, kWndMsgSetScrollRange, reinterpret_cast<intptr_t>(&r), 0), 0);
  EXPECT_EQ(s->GetMax(), 600);
  EXPECT_EQ(s->GetValue(), 120);
  // A null range pointer is answered with 0 and changes nothing.
  EXPECT_EQ(CBaseWnd::SendTo(s, kWndMsgSetScrollRange, 0, 0), 0);
  EXPECT_EQ(s->GetValue(), 120) << "a null range changes nothing";
  EXPECT_TRUE(owner.notes.empty());
  // Anything else goes to the parent, not the owner.
  EXPECT_EQ(CBaseWnd::SendTo(s, 4711, 3, 4), kWndAnswer);
  EXPECT_TRUE(owner.notes.empty());
  EXPECT_EQ(screen_.notes.back(), (Note{4711, 3, 4}));
}

// Tapping off the thumb places its centre under the pen without capturing. With range 0..186 and a
// 20-wide knob, one unit is one pixel, so a tap at slider x 100 gives 100 − 10 = 90.
TEST_F(SliderTest, TapBesideTheThumbCentresItWithoutGrabbing) {
  WndPackages packs(SliderImages());
  CSlider* s = Make(206, 20, 0x2000, kTrackId, kKnobReleasedId, kKnobPressedId);
  ASSERT_TRUE(s->HasThumbImage());
  EXPECT_EQ(s->GetThumbWidth(), 20);
  s->SetRange(0, 186);  // travel 186: a pixel per unit
  CBaseWnd::DispatchPenDown(&screen_, 50 + 100, 110, nullptr);
  EXPECT_EQ(s->GetValue(), 90) << "centred: offset = x - 10";
  EXPECT_EQ(s->GetThumbState(), kThumbReleased);
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
  CBaseWnd::DispatchPenMove(&screen_, 50 + 150, 110, nullptr);
  EXPECT_EQ(s->GetValue(), 90) << "the thumb does not follow";
  CBaseWnd::DispatchPenUp(&screen_, 50 + 150, 110, nullptr);
  // The exact list shows that a tap beside the thumb sends no press note, only change, release and
  // click on pen-up.
  const intptr_t self = reinterpret_cast<intptr_t>(s);
  EXPECT_EQ(screen_.notes, (std::vector<Note>{{kWndMsgSliderChanged, 90, kSliderId},
                                              {kWndMsgReleased, self, kSliderId},
                                              {kWndMsgClick, self, kSliderId}}));
}

// The value follows the pen minus the grab offset. The box's left edge is at 100 and it is grabbed
// at 102, so pen x 112 gives 110. Moves that land on a value already reported add no change note.
TEST_F(SliderTest, DragClampsAndReportsOnlyChanges) {
  CSlider* s = Make(206, 20, 0x2000);
  s->SetRange(0, 200);  // 6-pixel box, travel 200
  s->SetValue(100);
  // Grab the box 2 pixels right of its left edge.
  CBaseWnd::DispatchPenDown(&screen_, 50 + 102, 110, nullptr);
  EXPECT_EQ(s->GetThumbState(), kThumbPressed);
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), s);
  CBaseWnd::DispatchPenMove(&screen_, 50 + 112, 130, nullptr);  // 110
  CBaseWnd::DispatchPenMove(&screen_, 50 + 500, 130, nullptr);  // clamped 200
  CBaseWnd::DispatchPenMove(&screen_, 50 + 600, 130, nullptr);  // still 200: nothing
  CBaseWnd::DispatchPenMove(&screen_, 0, 130, nullptr);         // clamped 0
  CBaseWnd::DispatchPenMove(&screen_, 0, 0, nullptr);
  CBaseWnd::DispatchPenUp(&screen_, 0, 0, nullptr);
  EXPECT_EQ(Values(), (std::vector<intptr_t>{110, 200, 0}));
  const intptr_t self = reinterpret_cast<intptr_t>(s);
  EXPECT_EQ(screen_.notes.front(), (Note{kWndMsgPressed, self, kSliderId}));
  EXPECT_EQ(Notes(kWndMsgClick).size(), 1u);
  EXPECT_EQ(s->GetThumbState(), kThumbReleased);
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
}

// With equal limits the scale is 0. Neither a tap beside the thumb nor a drag may move the value
// or divide by the zero span.
TEST_F(SliderTest, EqualLimitsNeverDivide) {
  CSlider* s = Make(206, 20, 0x2000);
  s->SetRange(5, 5);
  EXPECT_EQ(s->GetScale(), 0.0f);
  CBaseWnd::DispatchPenDown(&screen_, 50 + 150, 110, nullptr);  // beside the thumb
  CBaseWnd::DispatchPenUp(&screen_, 50 + 150, 110, nullptr);
  CBaseWnd::DispatchPenDown(&screen_, 50 + 2, 110, nullptr);    // on it
  CBaseWnd::DispatchPenMove(&screen_, 50 + 180, 110, nullptr);
  CBaseWnd::DispatchPenUp(&screen_, 50 + 180, 110, nullptr);
  EXPECT_EQ(s->GetValue(), 5);
  EXPECT_EQ(s->GetThumbPoint(), (ZPoint{0, 10}));
  EXPECT_TRUE(Values().empty());
}

// Vertically the 6 × 10 box turns into 10 wide by 6 tall, centred on x 10 and starting at the
// thumb point's y. Both box edges are inclusive, as the taps at (15, 46) and (4, 43) show. The
// value is reset before each tap because a missed tap re-centres the thumb.
TEST_F(SliderTest, VerticalThumbBoxAndScreenCentre) {
  CSlider* s = Make(20, 106, 0x1000);
  s->SetRange(0, 100);
  s->SetValue(40);  // thumb point (10, 40); box x 5..15, y 40..46
  EXPECT_EQ(s->GetThumbScreenCentre(), (ZPoint{50 + 10, 100 + 43}));
  struct Tap {
    int x, y;
    bool grabs;
  };
  const Tap taps[] = {{5, 40, true}, {15, 46, true}, {10, 43, true}, {4, 43, false}, {10, 47, false}};
  for (const Tap& t : taps) {
    SCOPED_TRACE(::testing::Message() << t.x << "," << t.y);
    s->SetValue(40);
    EXPECT_EQ(s->PenDown(t.x, t.y, nullptr), Z_OK);
    EXPECT_EQ(s->GetThumbState(), t.grabs ? kThumbPressed : kThumbReleased);
    s->PenUp(t.x, t.y, nullptr);
  }
}

// At value 0 the box covers x 0..5, so x 3 hits it and x 100 does not; a double tap sends a click
// only, never a release.
TEST_F(SliderTest, DoubleTapClicksOnlyOnTheThumb) {
  CSlider* s = Make(206, 20, 0x2000);
  s->SetRange(0, 200);
  EXPECT_EQ(s->PenDoubleClick(3, 10, nullptr), Z_OK);
  EXPECT_EQ(s->PenDoubleClick(100, 10, nullptr), Z_OK);
  EXPECT_EQ(Notes(kWndMsgClick).size(), 1u);
  EXPECT_TRUE(Notes(kWndMsgReleased).empty());
}

// Once the state is forced to disabled, SetThumbState cannot lift it. A disabled, hidden or
// never-created slider refuses the pen with ZE_FAIL and sends nothing.
TEST_F(SliderTest, DisabledOrHiddenSliderLeavesThePen) {
  CSlider* s = Make(206, 20, 0x2000);
  s->SetRange(0, 200);
  s->ForceThumbState(kThumbDisabled, true);
  s->SetThumbState(kThumbReleased, true);
  EXPECT_EQ(s->GetThumbState(), kThumbDisabled);
  EXPECT_EQ(s->PenDown(3, 10, nullptr), ZE_FAIL);
  EXPECT_EQ(s->PenUp(3, 10, nullptr), ZE_FAIL);
  s->ForceThumbState(kThumbReleased, true);
  s->m_bVisible = 0;
  EXPECT_EQ(s->PenDown(3, 10, nullptr), ZE_FAIL);
  EXPECT_EQ(s->PenDoubleClick(3, 10, nullptr), ZE_FAIL);
  CSlider uncreated;
  EXPECT_EQ(uncreated.PenDown(0, 0, nullptr), ZE_FAIL);
  EXPECT_TRUE(screen_.notes.empty());
}

// With a value of 100 the box spans x 100..105 and y 5..14: a one-pixel outline, an inner ring at
// (1, 1), and fill inside. Colours are given as 0xRRGGBB and compared after conversion to 565. No
// track is drawn without images, so the pixel right of the box stays 0.
TEST_F(SliderTest, DefaultThumbBoxColoursPerState) {
  CSlider* s = Make(206, 20, 0x2000);
  s->SetRange(0, 200);
  s->SetValue(100);  // box x 100..105, y 5..14 of the slider
  struct Case {
    int32_t state;
    uint32_t fill, outline, inner;
  };
  const Case cases[] = {{kThumbDisabled, 0x5A5A5A, 0x808080, 0x6C6C6C},
                        {kThumbReleased, 0x5A6266, 0xFFFFFF, 0xDCDCDC},
                        {kThumbPressed, 0xC8D0D4, 0x000000, 0x646464}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    s->ForceThumbState(c.state, false);
    plat::Surface target(480, 640);
    uitest::DrawAll(&screen_, target);
    const int x = 50 + 100, y = 100 + 5;
    EXPECT_EQ(target.GetPixel(x, y), plat::ColorRefTo565(c.outline));
    EXPECT_EQ(target.GetPixel(x + 5, y + 9), plat::ColorRefTo565(c.outline));
    EXPECT_EQ(target.GetPixel(x + 1, y + 1), plat::ColorRefTo565(c.inner));
    EXPECT_EQ(target.GetPixel(x + 2, y + 4), plat::ColorRefTo565(c.fill));
    EXPECT_EQ(target.GetPixel(x + 6, y + 4), 0) << "nothing right of the box";
  }
}

// --- With images -----------------------------------------------------------------------------

TEST_F(SliderTest, DrawsTrackAndTheCurrentLook) {
  // With range 0..186 and a value of 50, the knob covers x 50..69. Its first four columns are
  // keyed, so x 51 shows the track, while x 60 shows the look of the forced state.
  WndPackages packs(SliderImages());
  CSlider* s = Make(206, 20, 0x2002, kTrackId, kKnobReleasedId, kKnobPressedId);
  s->SetRange(0, 186);
  s->SetValue(50);  // knob x 50..69, y 5..14
  for (int32_t state : {kThumbReleased, kThumbPressed}) {
    s->ForceThumbState(state, true);
    plat::Surface target(480, 640);
    uitest::DrawAll(&screen_, target);
    EXPECT_EQ(target.GetPixel(50 + 60, 100 + 10), state == kThumbReleased ? kKnobColor : kPressedColor);
    EXPECT_EQ(target.GetPixel(50 + 51, 100 + 10), kTrackColor) << "keyed columns show the track";
    EXPECT_EQ(target.GetPixel(50 + 120, 100 + 10), kTrackColor);
  }
}

// A tap inside the knob's bounds but on a keyed pixel neither grabs nor re-centres: the value
// stays 100, where a miss elsewhere would have moved it to 92. Only the opaque column 110 presses
// the knob.
TEST_F(SliderTest, PixelTestUsesThePointUnderThePenInTheLook) {
  WndPackages packs(SliderImages());
  CSlider* s = Make(206, 20, 0x2100, 0, kKnobReleasedId, kKnobPressedId);
  s->SetRange(0, 186);
  s->SetValue(100);  // knob x 100..119; its columns 100..103 are the key
  EXPECT_EQ(s->PenDown(102, 10, nullptr), Z_OK);
  EXPECT_EQ(s->GetThumbState(), kThumbReleased);
  EXPECT_EQ(s->GetValue(), 100);
  EXPECT_EQ(s->PenDown(110, 10, nullptr), Z_OK);
  EXPECT_EQ(s->GetThumbState(), kThumbPressed);
  s->PenUp(110, 10, nullptr);
  EXPECT_EQ(Notes(kWndMsgPressed).size(), 1u);
}

// Looks are indexed by thumb state. States 1 and 2 are given and state 0 is not, so its sprite
// stays null, and only state 1 gets an alpha sprite. The animation parameters read back with the
// third value as ticks and the fourth as once.
TEST_F(SliderTest, IdSetLoadsAlphaAndAnimations) {
  WndPackages packs(SliderImages());
  CSliderImageSet set;
  set.trackId = kTrackId;
  set.states[1] = {kKnobReleasedId, kKnobAlphaId, AnimParams{0, 1, 7, 0}};
  set.states[2] = {kKnobPressedId, 0, AnimParams{0, 1, 4, 1}};
  CSlider s;
  EXPECT_EQ(s.CreateFromIdSet(1, plat::Rect{0, 0, 206, 20}, &screen_, 0x2000, &set), Z_OK);
  EXPECT_NE(s.GetTrackSprite(), nullptr);
  ASSERT_NE(s.GetThumbSprite(1), nullptr);
  EXPECT_NE(s.GetThumbAlphaSprite(1), nullptr);
  EXPECT_EQ(s.GetThumbAlphaSprite(2), nullptr);
  EXPECT_EQ(s.GetThumbSprite(0), nullptr);
  int ticks = 0, once = 0;
  s.GetThumbSprite(1)->GetAnimation(nullptr, &ticks, nullptr, &once, nullptr);
  EXPECT_EQ(ticks, 7);
  s.GetThumbSprite(2)->GetAnimation(nullptr, &ticks, nullptr, &once, nullptr);
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(once, 1);
}

// Even with style 0x1000 the pressed look already has frames at creation, so it is not waiting to
// load on first use.
TEST_F(SliderTest, VerticalStyleStillLoadsEveryLookAtOnce) {
  WndPackages packs(SliderImages());
  CSlider* s = Make(20, 206, 0x1000, kTrackId, kKnobReleasedId, kKnobPressedId);
  ASSERT_NE(s->GetThumbSprite(1), nullptr);
  ASSERT_NE(s->GetThumbSprite(2), nullptr);
  EXPECT_GT(s->GetThumbSprite(2)->GetFrameCount(), 0) << "0x1000 is not lazy loading here";
}

// Releasing surfaces drops every sprite but keeps the thumb size, so hit-testing still works.
// Restoring reloads them. Both messages are then passed on to the parent, whose answer is
// returned.
TEST_F(SliderTest, ReleaseAndRestoreImagesThenPassOn) {
  WndPackages packs(SliderImages());
  CSlider* s = Make(206, 20, 0x2000, kTrackId, kKnobReleasedId, kKnobPressedId);
  EXPECT_EQ(CBaseWnd::SendTo(s, kWndMsgReleaseSurfaces, 0, 0), kWndAnswer);
  EXPECT_EQ(s->GetTrackSprite(), nullptr);
  EXPECT_EQ(s->GetThumbSprite(1), nullptr);
  EXPECT_EQ(s->GetThumbWidth(), 20) << "the thumb keeps its size";
  EXPECT_EQ(CBaseWnd::SendTo(s, kWndMsgRestoreSurfaces, 0, 0), kWndAnswer);
  EXPECT_NE(s->GetTrackSprite(), nullptr);
  EXPECT_NE(s->GetThumbSprite(1), nullptr);
  EXPECT_NE(s->GetThumbSprite(2), nullptr);
  EXPECT_EQ(screen_.Types(), (std::vector<uint32_t>{kWndMsgReleaseSurfaces, kWndMsgRestoreSurfaces}));
}

}  // namespace
