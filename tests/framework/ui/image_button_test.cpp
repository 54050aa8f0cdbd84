/*
 * Tests a push-button control and its check and radio variants, created from ini-style sections,
 * from package ids, or from other buttons' sprites. The fixture builds in-memory packages holding
 * the button images and a click sound, parses kSections into a section store, installs a recording
 * null speaker as the global speaker, and makes a RecorderWnd root that logs every notification it
 * receives. Tests drive buttons through CBaseWnd's pen dispatch from the root, direct PenDown,
 * PenUp, KeyDown and KeyUp calls, and Tick, then check the shown look, the capture holder, the
 * notification order and what a drawn surface holds.
 */
#include "framework/ui/image_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/blit.h"
#include "platform/null/null_speaker.h"
#include "platform/sound/fixtures/sound_data.h"
#include "tests/framework/ui/control_fixture.h"

using uitest::Note;
using uitest::RecorderWnd;

namespace {

// Package ids.
constexpr uint32_t kReleased = 2001;   // 20 × 10 red, the first 5 columns transparent
// Three frames let a test see the pressed animation advance and end; "push" plays it once, which
// the deferred-click test relies on.
constexpr uint32_t kPressed = 2002;    // 3 frames of 20 × 10 greens
// A size different from the other looks, so a button that takes its size from its first loaded
// look can be told to have used this one.
constexpr uint32_t kDisabled = 2003;   // 22 × 11 grey
constexpr uint32_t kAppearing = 2004;  // 2 frames of 20 × 10 blues
// A grey image of alpha 128 that "alpha" pairs with the released look; the drawing test expects
// the red to blend with the background.
constexpr uint32_t kReleasedA = 2005;  // alpha 128 for the released look
constexpr uint32_t kClick = 2010;      // a short sound
constexpr uint32_t kNotInAnyPack = 9999;

// 16-bit colours; kBackground fills target surfaces so that keyed, blended and undrawn pixels can
// be told apart from the button's own.
constexpr uint16_t kRed = 0xF800, kGrey = 0x8410, kBackground = 0x001F;
const std::vector<uint16_t> kGreens = {0x07E0, 0x03E0, 0x01E0};
const std::vector<uint16_t> kBlues = {0x0010, 0x0018};

// Each section describes one button. "push" has an empty rect so it takes its size from an image,
// "missing" names an id no package holds, "looping" gives its appearing look animspeed 0, and
// "speed_keep" uses animspeed -1.
const char* const kSections = R"(
[push]
rect=10 20 0 0
dis_ID=2003
app_ID=2004
rel_ID=2001
pres_ID=2002
animpar=0 1 0 1
press_sound=2010

[plain]
rect=10 20 20 10
rel_ID=2001
pres_ID=2002

[speed_keep]
rect=10 20 20 10
rel_ID=2001
pres_ID=2002
animspeed=-1

[looping]
rect=10 20 20 10
app_ID=2004
rel_ID=2001
animspeed=0

[alpha]
rect=10 20 20 10
rel_ID=2001
rel_AID=2005
pres_ID=2002
animpar=0 1 0 1

[missing]
rel_ID=9999

[check]
rect=100 100 20 10
dis_ID=2003
rel_ID=2001
pres_ID=2002
animspeed=-1

[radio]
rect=0 0 20 10
dis_ID=2003
app_ID=2004
rel_ID=2001
pres_ID=2002
animpar=0 1 0 1
)";

// Members are built in declaration order, so the speaker and packages exist before the root, and
// every button is a test local destroyed before them.
class ImageButtonTest : public ::testing::Test {
 protected:
  ImageButtonTest()
      : packs({uitest::Item(kReleased, uitest::StripEbm(20, 10, {kRed}, 5)),
               uitest::Item(kPressed, uitest::StripEbm(20, 10, kGreens)),
               uitest::Item(kDisabled, uitest::StripEbm(22, 11, {kGrey})),
               uitest::Item(kAppearing, uitest::StripEbm(20, 10, kBlues)),
               uitest::Item(kReleasedA, uitest::GreyEbm(20, 10, 128)),
               uitest::Item(kClick, sound_data::MakeWaveMs(20), u"WAV")}),
        sections(kSections) {
    // A constructor can't hold gtest's fatal assertions, so a failed open is only reported and the
    // test goes on.
    EXPECT_EQ(speaker.open(22050, 16, 1, 1, 4), Z_OK);
    // Press sounds go through the global speaker; pointing it at the recording speaker lets tests
    // count playSound and volume calls.
    g_pSpeaker = &speaker;
    root.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  }
  // Cleared so that no later code reaches this fixture's speaker after it is destroyed.
  ~ImageButtonTest() override { g_pSpeaker = nullptr; }

  // Ticks until the button leaves the appearing look (at most 100 ticks).
  static void TickPastAppearing(CImageButton& b) {
    // The cap stops the loop on a button whose appearing look never ends, such as one built from
    // "looping".
    for (int i = 0; i < 100 && b.GetState() == kButtonAppearing; ++i) b.Tick(0);
  }
  // Goes through the root so hit testing and capture routing decide which window gets the pen; the
  // result is ZE_FAIL when no window takes it.
  ZRESULT Down(int x, int y) {
    ZPoint pt{x, y};
    return CBaseWnd::DispatchPenDown(&root, x, y, &pt);
  }
  ZRESULT Up(int x, int y) {
    ZPoint pt{x, y};
    return CBaseWnd::DispatchPenUp(&root, x, y, &pt);
  }
  // The notification types the root recorded, in arrival order, without their parameters.
  std::vector<uint32_t> Types() const { return root.Types(); }

  plat::NullSpeaker speaker;
  uitest::WndPackages packs;
  uitest::SectionStore sections;
  RecorderWnd root;
};

// --- Creation ---------------------------------------------------------------------

TEST_F(ImageButtonTest, AnimationComesFromAnimparElseAnimspeed) {
  // One creation case: the section, and the ticks per frame and play-once flag expected on the
  // pressed sprite.
  struct Case {
    const char* section;
    int ticks;
    int once;
  } cases[] = {
      {"push", 0, 1},                                  // animpar "0 1 0 1"
      {"plain", 10, 0},                                // no animpar: animspeed 10, looping
      {"speed_keep", CSprite::kDefaultTicksPerFrame, 0},  // animspeed -1: sprite defaults
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    CImageButton b;
    ASSERT_EQ(b.CreateFromSection(5, nullptr, &root, 0, sections[c.section]), Z_OK);
    int playing = 0, ticks = 0, step = 0, once = 0, counter = 0;
    // Reads back the pressed sprite's playing flag, ticks per frame, frame step, play-once flag
    // and tick counter.
    b.GetStateSprite(kButtonPressed)->GetAnimation(&playing, &ticks, &step, &once, &counter);
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(once, c.once);
  }

  // 10 ticks per frame: the frame changes on every 11th tick.
  CImageButton b;
  // With no animpar and no animspeed the pressed look gets 10 ticks per frame; ticks 1 to 10 keep
  // frame 0, and the 11th moves to frame 1.
  b.CreateFromSection(5, nullptr, &root, 0, sections["plain"]);
  b.SetState(kButtonPressed, true);
  for (int i = 0; i < 10; ++i) b.Tick(0);
  EXPECT_EQ(b.GetStateSprite(kButtonPressed)->GetCurrentFrame(), 0);
  b.Tick(0);
  EXPECT_EQ(b.GetStateSprite(kButtonPressed)->GetCurrentFrame(), 1);
}

TEST_F(ImageButtonTest, EmptyRectTakesTheFirstLoadedLookAndAppearingPlaysOnceThenReleases) {
  CImageButton b;
  // kButtonStyleNotifyAnimEnd makes the end of the appearing look send kWndMsgAnimationEnd to the
  // parent.
  ASSERT_EQ(b.CreateFromSection(5, nullptr, &root, kButtonStyleNotifyAnimEnd, sections["push"]), Z_OK);
  // The disabled look comes first in the order disabled, appearing, released, pressed.
  EXPECT_EQ(b.m_rcWindow.left, 10);
  EXPECT_EQ(b.m_rcWindow.top, 20);
  // 22 by 11 is the disabled image's size, since the disabled look is loaded first and the
  // section's rect gives no size.
  EXPECT_EQ(b.m_rcWindow.Width(), 22);
  EXPECT_EQ(b.m_rcWindow.Height(), 11);
  EXPECT_EQ(b.GetState(), kButtonAppearing);
  EXPECT_EQ(b.GetPressSound().GetSoundId(), kClick);

  b.Tick(0);  // frame 1 of 2
  EXPECT_EQ(b.GetState(), kButtonAppearing);
  // (15, 25) lies on the button, yet the pen is refused while the appearing look plays.
  EXPECT_EQ(Down(15, 25), ZE_FAIL);  // no pen while appearing
  // The second tick runs past the last of the two blue frames, so the play-once look ends and the
  // button switches to released.
  b.Tick(0);  // past the end: the look ends
  EXPECT_EQ(b.GetState(), kButtonReleased);
  // The notification carries the state that just ended, not a pointer to the button.
  EXPECT_EQ(root.notes, (std::vector<Note>{{kWndMsgAnimationEnd, kButtonAppearing, 5}}));

  // Without an appearing look the button starts released.
  CImageButton plain;
  plain.CreateFromSection(6, nullptr, &root, 0, sections["plain"]);
  EXPECT_EQ(plain.GetState(), kButtonReleased);
}

// An appearing look that loops never ends, so the button never reaches released and never takes
// the pen.
TEST_F(ImageButtonTest, LoopingAppearingLookLeavesTheButtonDead) {
  CImageButton b;
  b.CreateFromSection(5, nullptr, &root, 0, sections["looping"]);
  for (int i = 0; i < 50; ++i) b.Tick(0);
  EXPECT_EQ(b.GetState(), kButtonAppearing);
  // Called directly in local coordinates, bypassing the root's hit test.
  EXPECT_EQ(b.PenDown(12, 5, nullptr), ZE_FAIL);
}

TEST_F(ImageButtonTest, MissingImagesLeaveAnEmptyButtonThatTakesNoPen) {
  CImageButton b;
  // Creation succeeds even though no image loads; the button is left with an empty rect.
  EXPECT_EQ(b.CreateFromSection(5, nullptr, &root, 0, sections["missing"]), Z_OK);
  EXPECT_TRUE(b.m_rcWindow.IsEmpty());
  EXPECT_FALSE(b.GetStateImage(kButtonReleased)->IsLoaded());
  // A null section is refused with Z_E_INVALIDARG.
  EXPECT_EQ(b.CreateFromSection(5, nullptr, &root, 0, nullptr), Z_E_INVALIDARG);
  plat::Surface target(64, 64);
  uitest::DrawAll(&root, target);  // draws nothing, and does not fail
  // Nothing was drawn, so the pixel keeps the target's initial value of 0.
  EXPECT_EQ(target.GetPixel(10, 20), 0);
}

TEST_F(ImageButtonTest, CreateFromIdsAndSurfacesShowTheSameLooks) {
  CImageButton fromIds;
  const plat::Rect rect{0, 0, 20, 10};
  // Only the released and pressed ids are given, so the button starts released with the
  // three-frame pressed look.
  ASSERT_EQ(fromIds.CreateFromIds(5, &rect, &root, 0, 0, 0, kReleased, kPressed, nullptr), Z_OK);
  EXPECT_EQ(fromIds.GetState(), kButtonReleased);
  EXPECT_EQ(fromIds.GetStateSprite(kButtonPressed)->GetFrameCount(), 3);

  CImageButton fromSprites;
  // Built from the first button's sprites with no rect; the size comes from the released sprite.
  ASSERT_EQ(fromSprites.CreateFromSurfaces(6, nullptr, &root, 0, nullptr, nullptr,
                                           fromIds.GetStateSprite(kButtonReleased),
                                           fromIds.GetStateSprite(kButtonPressed), nullptr),
            Z_OK);
  EXPECT_EQ(fromSprites.m_rcWindow.Width(), 20);  // the released look gives the size
  // Both buttons end up with the same frame list as the source sprites.
  EXPECT_EQ(fromSprites.GetStateSprite(kButtonPressed)->GetFrames(),
            fromIds.GetStateSprite(kButtonPressed)->GetFrames());
  // kFromSurface marks a look that has no package id to reload from.
  EXPECT_EQ(fromSprites.GetStateImage(kButtonPressed)->m_nImageId, CStateImage::kFromSurface);
}

// --- Pen ------------------------------------------------------------------------------

TEST_F(ImageButtonTest, TapClicksWithSoundAndPenUpOutsideStillClicks) {
  struct Case {
    uint32_t style;
    ZPoint up;
  } cases[] = {
      {0, {20, 25}},                       // lifted on the button
      {0, {300, 400}},                     // lifted far outside: the button holds the capture
      {kButtonStylePixelTest, {300, 400}},  // outside the frame counts as opaque
      {kButtonStylePixelTest, {0, 0}},      // a negative local point too
  };
  // For each case a fresh button is pressed at local (10, 5) and lifted at the case's point.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " up " << c.up.x << "," << c.up.y);
    root.notes.clear();
    speaker.clearCalls();
    CImageButton b;
    b.CreateFromSection(5, nullptr, &root, c.style, sections["plain"]);
    ASSERT_EQ(Down(20, 25), Z_OK);
    EXPECT_EQ(b.GetState(), kButtonPressed);
    EXPECT_EQ(CBaseWnd::GetCaptureWnd(), &b);
    // The button holds the capture, so a lift anywhere goes to it and still counts as a click;
    // with the pixel test, points outside the frame count as opaque.
    EXPECT_EQ(Up(c.up.x, c.up.y), Z_OK);
    EXPECT_EQ(b.GetState(), kButtonReleased);
    EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
    const intptr_t p = reinterpret_cast<intptr_t>(&b);
    // Each notification carries the button pointer and its id, in the order pressed, released,
    // click.
    EXPECT_EQ(root.notes, (std::vector<Note>{{kWndMsgPressed, p, 5}, {kWndMsgReleased, p, 5}, {kWndMsgClick, p, 5}}));
  }

  // The press sound plays once at volume 30.
  root.notes.clear();
  speaker.clearCalls();
  CImageButton b;
  b.CreateFromSection(5, nullptr, &root, 0, sections["push"]);
  // The appearing look must end first, since no pen is taken while it plays.
  TickPastAppearing(b);
  ASSERT_EQ(Down(20, 25), Z_OK);
  // The sound plays on pen-down, once.
  EXPECT_EQ(speaker.count("playSound"), 1u);
  bool volume30 = false;
  // Looks for a channel volume call whose first value is kButtonPressVolume.
  for (const plat::SpeakerCall& call : speaker.calls())
    if (call.op == "channel.volume" && !call.values.empty() && call.values[0] == kButtonPressVolume) volume30 = true;
  EXPECT_TRUE(volume30);
}

TEST_F(ImageButtonTest, TapOnTransparentPixelIsTakenSilently) {
  CImageButton b;
  b.CreateFromSection(5, nullptr, &root, kButtonStylePixelTest, sections["plain"]);
  // Local column 2 is among the five transparent columns, so the tap is taken but ignored: no
  // press, no capture, no notification.
  EXPECT_EQ(Down(12, 25), Z_OK);  // local column 2: the colour key
  EXPECT_EQ(b.GetState(), kButtonReleased);
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
  EXPECT_TRUE(root.notes.empty());

  // Without the pixel test the same tap presses.
  CImageButton any;
  any.CreateFromSection(6, nullptr, &root, 0, sections["plain"]);
  // Moved so it doesn't overlap the first button; (12, 105) is again local column 2.
  any.MoveTo(10, 100);
  EXPECT_EQ(Down(12, 105), Z_OK);
  EXPECT_EQ(any.GetState(), kButtonPressed);
  Up(12, 105);
}

TEST_F(ImageButtonTest, StolenCaptureReleasesTheLookAndTheLaterPenUpDoesNothing) {
  CImageButton b;
  b.CreateFromSection(5, nullptr, &root, 0, sections["plain"]);
  RecorderWnd other;
  other.Create(7, plat::Rect{200, 200, 210, 210}, &root, 0);
  ASSERT_EQ(Down(20, 25), Z_OK);
  root.notes.clear();

  // Taking the capture away from a pressed button drops it back to its released look.
  CBaseWnd::SetCapture(&other);
  EXPECT_EQ(b.GetState(), kButtonReleased);
  Up(20, 25);  // goes to the capture holder
  // Once the capture is gone, the button's own pen-up is refused and sends nothing.
  EXPECT_EQ(b.PenUp(10, 5, nullptr), ZE_FAIL);
  EXPECT_TRUE(root.notes.empty());
  CBaseWnd::SetCapture(nullptr);
}

TEST_F(ImageButtonTest, PenUpHandsTheCaptureBackOnlyToALiveWindow) {
  for (bool holderDies : {false, true}) {
    SCOPED_TRACE(holderDies ? "holder deleted" : "holder alive");
    root.notes.clear();
    CImageButton b;
    b.CreateFromSection(5, nullptr, &root, 0, sections["plain"]);
    auto* holder = new RecorderWnd;
    holder->Create(7, plat::Rect{200, 200, 210, 210}, &root, 0);
    CBaseWnd::SetCapture(holder);
    // A window that holds the capture hands a tap on to the button.
    ASSERT_EQ(b.PenDown(10, 5, nullptr), Z_OK);
    ASSERT_EQ(CBaseWnd::GetCaptureWnd(), &b);
    if (holderDies) {
      delete holder;
      holder = nullptr;
    }
    EXPECT_EQ(Up(20, 25), Z_OK);
    // On release the capture goes back to the earlier holder if it still exists; otherwise no
    // window holds it.
    EXPECT_EQ(CBaseWnd::GetCaptureWnd(), holder);
    EXPECT_EQ(Types(), (std::vector<uint32_t>{kWndMsgPressed, kWndMsgReleased, kWndMsgClick}));
    CBaseWnd::SetCapture(nullptr);
    // Deleting a null pointer does nothing, so the dead-holder case passes through here safely.
    delete holder;
  }
}

TEST_F(ImageButtonTest, DeferredClickWaitsForThePlayOncePressedLook) {
  struct Case {
    uint32_t style;
    bool hideBeforeEnd;
    bool click;
  } cases[] = {
      {kButtonStyleDeferredClick, false, true},
      {kButtonStyleDeferredClick, true, false},  // hidden meanwhile: no click
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hideBeforeEnd ? "hidden" : "visible");
    root.notes.clear();
    CImageButton b;
    b.CreateFromSection(5, nullptr, &root, c.style, sections["push"]);
    TickPastAppearing(b);
    ASSERT_EQ(b.GetState(), kButtonReleased);
    ASSERT_EQ(Down(20, 25), Z_OK);
    ASSERT_EQ(Up(20, 25), Z_OK);
    // With the deferred style the lift leaves the button pressed and the click pending; only
    // kWndMsgPressed has been sent so far.
    EXPECT_EQ(b.GetState(), kButtonPressed);
    EXPECT_TRUE(b.IsClickPending());
    EXPECT_EQ(Types(), (std::vector<uint32_t>{kWndMsgPressed}));
    // Hiding the button while the click waits makes the end of the look drop the click.
    if (c.hideBeforeEnd) b.m_bVisible = 0;
    b.Tick(0);  // frame 1
    b.Tick(0);  // frame 2, the last
    EXPECT_EQ(Types(), (std::vector<uint32_t>{kWndMsgPressed}));
    // The play-once pressed look has three frames, so the third tick after the lift ends it; only
    // then are released and click sent, or nothing if hidden.
    b.Tick(0);  // the pressed look ends
    EXPECT_FALSE(b.IsClickPending());
    if (c.click) {
      EXPECT_EQ(b.GetState(), kButtonReleased);
      EXPECT_EQ(Types(), (std::vector<uint32_t>{kWndMsgPressed, kWndMsgReleased, kWndMsgClick}));
    } else {
      EXPECT_EQ(Types(), (std::vector<uint32_t>{kWndMsgPressed}));
    }
  }
}

TEST_F(ImageButtonTest, KeysSwitchTheLookEvenWhenDisabled) {
  CImageButton b;
  b.CreateFromSection(5, nullptr, &root, 0, sections["plain"]);
  // A key press switches the look like the pen does, but only the click is notified.
  b.KeyDown(kWndKeyA, 0);
  EXPECT_EQ(b.GetState(), kButtonPressed);
  b.KeyUp(kWndKeyA, 0);
  EXPECT_EQ(b.GetState(), kButtonReleased);
  EXPECT_EQ(Types(), (std::vector<uint32_t>{kWndMsgClick}));

  // Both values passed to SetState end in the disabled look.
  for (int32_t s : {4, 7}) {
    b.SetState(s, true);
    EXPECT_EQ(b.GetState(), kButtonDisabled) << s;
  }
  EXPECT_EQ(Down(20, 25), ZE_FAIL);  // a disabled button takes no pen
  // A disabled button refuses the pen, but a key still switches it to pressed.
  b.KeyDown(kWndKeyA, 0);
  EXPECT_EQ(b.GetState(), kButtonPressed);
}

// --- Looks ------------------------------------------------------------------------------

TEST_F(ImageButtonTest, LazyStyleKeepsOnlyTheCurrentLookLoaded) {
  CImageButton b;
  b.CreateFromSection(5, nullptr, &root, kButtonStyleLazy, sections["push"]);
  auto loaded = [&] {
    std::string s;
    // One flag per state index, in the order disabled, appearing, released, pressed.
    for (int i = 0; i < 4; ++i) s += b.GetStateImage(i)->IsLoaded() ? '1' : '0';
    return s;
  };
  // The appearing look loads regardless of the lazy style; the others wait until they are shown.
  EXPECT_EQ(loaded(), "0100");  // only the appearing look (never lazy)
  TickPastAppearing(b);
  EXPECT_EQ(loaded(), "0010");
  // Leaving the appearing look drops its frames.
  EXPECT_EQ(b.GetStateSprite(kButtonAppearing)->GetFrameCount(), 0);
  Down(20, 25);
  EXPECT_EQ(loaded(), "0001");
  EXPECT_EQ(b.GetStateSprite(kButtonPressed)->GetFrameCount(), 3);
  Up(20, 25);
  EXPECT_EQ(loaded(), "0010");
}

TEST_F(ImageButtonTest, ReleaseAndRestoreKeepImagesAndAnimation) {
  CImageButton b;
  b.CreateFromSection(5, nullptr, &root, 0, sections["plain"]);
  b.SetState(kButtonPressed, true);
  // At 10 ticks per frame, 15 ticks give frame 1 with 5 ticks spent in it, leaving the counter at
  // 4.
  for (int i = 0; i < 15; ++i) b.Tick(0);  // frame 1, counter 4
  CSprite* pressed = b.GetStateSprite(kButtonPressed);
  int before[5], after[5];
  pressed->GetAnimation(&before[0], &before[1], &before[2], &before[3], &before[4]);
  ASSERT_TRUE(b.GetPressSound().GetSoundId() == 0);  // "plain" has no sound

  // Broadcast hands the message to the button, which unloads every look; the pressed sprite keeps
  // no frames.
  EXPECT_EQ(CBaseWnd::Broadcast(&b, kWndMsgReleaseSurfaces, 0, 0), 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(b.GetStateImage(i)->IsLoaded()) << i;
  EXPECT_EQ(pressed->GetFrameCount(), 0);
  plat::Surface target(64, 64);
  target.Fill(kBackground);
  uitest::DrawAll(&root, target);
  // With its images released the button draws nothing over the background.
  EXPECT_EQ(target.GetPixel(20, 25), kBackground);

  EXPECT_EQ(b.OnMessage(kWndMsgRestoreSurfaces, 0, 0), kWndAnswer);
  EXPECT_TRUE(b.GetStateImage(kButtonPressed)->IsLoaded());
  EXPECT_TRUE(b.GetStateImage(kButtonReleased)->IsLoaded());
  pressed->GetAnimation(&after[0], &after[1], &after[2], &after[3], &after[4]);
  // Restoring reloads the images but keeps every animation field as it was before the release.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_EQ(pressed->GetCurrentFrame(), 1);
  uitest::DrawAll(&root, target);
  // Local (10, 5) shows the second green, the frame the animation had reached.
  EXPECT_EQ(target.GetPixel(20, 25), kGreens[1]);

  // kWndMsgSetVisible with 0 hides the button.
  EXPECT_EQ(b.OnMessage(kWndMsgSetVisible, 0, 0), 0);
  EXPECT_EQ(b.m_bVisible, 0);
}

TEST_F(ImageButtonTest, PressSoundIsUnloadedAndReloadedWithTheSurfaces) {
  CImageButton b;
  b.CreateFromSection(5, nullptr, &root, 0, sections["push"]);
  EXPECT_TRUE(b.GetPressSound().IsSoundLoaded());
  b.OnMessage(kWndMsgReleaseSurfaces, 0, 0);
  EXPECT_FALSE(b.GetPressSound().IsSoundLoaded());
  // Only the loaded sound is dropped; its data stays in the global cache for the restore.
  EXPECT_NE(g_SoundDataCache.Find(kClick), nullptr);  // the data stays cached
  b.OnMessage(kWndMsgRestoreSurfaces, 0, 0);
  EXPECT_TRUE(b.GetPressSound().IsSoundLoaded());
}

TEST_F(ImageButtonTest, DrawUsesKeyOpacityOrAlpha) {
  struct Case {
    const char* section;
    uint32_t style;
    int32_t opacity;
    int localX;
    // An expected value of 0 means no exact colour: the pixel must mix red and the background's
    // blue.
    uint16_t expected;  // 0: a blend of red over the background
  } cases[] = {
      {"plain", 0, 0, 2, plat::kColorKey565},  // no key: the magenta shows
      {"plain", kWndStyleKeyedBlit, 0, 2, kBackground},
      {"plain", kWndStyleKeyedBlit, 0, 10, kRed},
      {"plain", 0, 128, 10, 0},
      {"alpha", 0, 0, 10, 0},  // the alpha image blends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.section << " style " << c.style << " opacity " << c.opacity);
    CImageButton b;
    b.CreateFromSection(5, nullptr, &root, c.style, sections[c.section]);
    b.m_nOpacity = c.opacity;
    plat::Surface target(64, 64);
    target.Fill(kBackground);
    uitest::DrawAll(&root, target);
    // Local (localX, 5) of a button placed at (10, 20).
    const uint16_t px = target.GetPixel(10 + c.localX, 25);
    if (c.expected != 0) {
      EXPECT_EQ(px, c.expected);
    } else {
      EXPECT_NE(px, kRed);
      EXPECT_NE(px, kBackground);
      // The top five bits hold red and the bottom five blue in these 16-bit colours.
      EXPECT_GT(px >> 11, 8);   // some red
      EXPECT_GT(px & 0x1F, 8);  // some blue
    }
  }
}

// --- Check and radio buttons -------------------------------------------------------------

TEST_F(ImageButtonTest, CheckButtonLookIsTheTruthWhileEnabled) {
  int32_t value = 0;
  CCheckButton c;
  c.CreateFromSection(11, nullptr, &root, 0, sections["check"]);
  // Binds the integer, which the checked state is written into on each tick while enabled.
  c.Bind(&value);
  c.SetChecked(1);
  EXPECT_EQ(c.GetState(), kButtonPressed);
  c.Tick(0);
  EXPECT_EQ(value, 1);

  // A tap toggles: the look does not change at the press.
  ASSERT_EQ(Down(105, 105), Z_OK);
  // The press leaves the pressed look; the lift toggles it to released and writes 0 on the way.
  EXPECT_EQ(c.GetState(), kButtonPressed);
  ASSERT_EQ(Up(105, 105), Z_OK);
  EXPECT_EQ(c.GetState(), kButtonReleased);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(Types(), (std::vector<uint32_t>{kWndMsgPressed, kWndMsgReleased, kWndMsgClick}));
  // The tap ends with no window holding the capture.
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);

  // The integer follows the look on every tick.
  value = 1;
  // The look wins: a value set from outside is overwritten by the next tick.
  c.Tick(0);
  EXPECT_EQ(value, 0);

  // Disabled: the integer is left alone and the pen is not taken.
  c.SetState(kButtonDisabled, true);
  value = 1;
  // While disabled the bound integer isn't written.
  c.Tick(0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(c.GetState(), kButtonDisabled);
  EXPECT_EQ(Down(105, 105), ZE_FAIL);

  // Enabled again it shows the look it had, and the next tick writes it back...
  c.SetState(kButtonReleased, true);
  // Enabled again, the button shows the released look it had before and the next tick writes 0.
  c.Tick(0);
  EXPECT_EQ(value, 0);
  // ...unless SetChecked is called after enabling.
  value = 1;
  // SetChecked after enabling makes the value the truth again: the look becomes pressed and the
  // tick keeps 1.
  c.SetChecked(value);
  c.Tick(0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(c.GetState(), kButtonPressed);

  // A key toggles without notification.
  root.notes.clear();
  // A key toggles the checked state and writes it, but sends no notification.
  c.KeyUp(kWndKeyA, 0);
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(root.notes.empty());
}

TEST_F(ImageButtonTest, RadioGroupShowsTheSelectedButton) {
  int32_t group = 2;
  CRadioButton r[3];
  for (int i = 0; i < 3; ++i) {
    // Buttons stacked 20 pixels apart from y 100, each 20 by 10.
    const plat::Rect rect = plat::Rect::XYWH(0, 100 + 20 * i, 20, 10);
    r[i].CreateFromSection(20 + i, &rect, &root, 0, sections["radio"]);
    r[i].Bind(&group);
    // Each button stands for a value from 1 to 3; the group holds 2, so the second button shows
    // pressed.
    r[i].m_nValue = i + 1;
    EXPECT_EQ(r[i].GetState(), kButtonAppearing);
  }
  // The first tick ends the appearing look and shows the group.
  for (CRadioButton& b : r) b.Tick(0);
  EXPECT_EQ(r[0].GetState(), kButtonReleased);
  EXPECT_EQ(r[1].GetState(), kButtonPressed);
  EXPECT_EQ(r[2].GetState(), kButtonReleased);

  // (10, 145) lies in the third button, which sets the group to its value, 3.
  ASSERT_EQ(Down(10, 145), Z_OK);
  ASSERT_EQ(Up(10, 145), Z_OK);
  EXPECT_EQ(group, 3);
  const intptr_t p = reinterpret_cast<intptr_t>(&r[2]);
  EXPECT_EQ(root.notes, (std::vector<Note>{{kWndMsgPressed, p, 22}, {kWndMsgReleased, p, 22}, {kWndMsgClick, p, 22}}));
  for (CRadioButton& b : r) b.Tick(0);
  EXPECT_EQ(r[1].GetState(), kButtonReleased);
  EXPECT_EQ(r[2].GetState(), kButtonPressed);

  // A disabled radio button keeps its disabled look whatever the group holds.
  r[0].SetState(kButtonDisabled, true);
  // The group becomes 1, which is the disabled first button's value, yet it keeps the disabled
  // look and the third goes back to released.
  r[1].SetGroupValue(1);
  for (CRadioButton& b : r) b.Tick(0);
  EXPECT_EQ(r[0].GetState(), kButtonDisabled);
  EXPECT_EQ(r[2].GetState(), kButtonReleased);
  // (10, 105) lies in the disabled first button, which refuses the pen.
  EXPECT_EQ(Down(10, 105), ZE_FAIL);

  // Keys select without notification.
  root.notes.clear();
  // A key on the third button writes its value into the group without notifying.
  r[2].KeyUp(kWndKeyA, 0);
  EXPECT_EQ(group, 3);
  EXPECT_TRUE(root.notes.empty());
}

TEST_F(ImageButtonTest, NotificationsGoToTheOwnerBeforeTheParent) {
  RecorderWnd owner;
  CImageButton b;
  b.CreateFromSection(5, nullptr, &root, 0, sections["plain"]);
  // With an owner set, notifications go to it and the parent gets none.
  b.m_pOwner = &owner;
  Down(20, 25);
  Up(20, 25);
  EXPECT_TRUE(root.notes.empty());
  EXPECT_EQ(owner.Types(), (std::vector<uint32_t>{kWndMsgPressed, kWndMsgReleased, kWndMsgClick}));
}

TEST_F(ImageButtonTest, ButtonDeletedFromItsOwnClickIsSafe) {
  auto* b = new CImageButton;
  // The reference reports whether the button still exists after the dispatch.
  const CWndRef ref(b);
  b->CreateFromSection(5, nullptr, &root, 0, sections["plain"]);
  struct Closer : RecorderWnd {
    intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
      // The click's parameter is the button, which asks for its own deferred deletion.
      if (type == kWndMsgClick) reinterpret_cast<CBaseWnd*>(p)->DeleteLater();
      return RecorderWnd::OnMessage(type, p, a);
    }
  } owner;
  b->m_pOwner = &owner;
  Down(20, 25);
  Up(20, 25);  // the button goes away after the dispatch
  // The deferred delete has run by the time the pen-up dispatch returns, and all three
  // notifications arrived first.
  EXPECT_FALSE(ref.IsAlive());
  EXPECT_EQ(owner.Types(), (std::vector<uint32_t>{kWndMsgPressed, kWndMsgReleased, kWndMsgClick}));
}

}  // namespace
