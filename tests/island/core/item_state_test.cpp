// Item states on the shipped goods icons: lazy images freed after 62 idle
// ticks, play-once ends, random start frames and the pixel hit test.
#include <gtest/gtest.h>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/wide_string.h"
#include "island/core/item_state.h"
#include "platform/kit/blit.h"
#include "platform/null/null_speaker.h"

namespace {

// Exercises CItemState against the shipped goods package. Each test gets its own fixture, which
// opens the package in SetUp and starts an empty store. Section builds a named section from
// key/value strings for Load to read. A state must be loaded with Load and then LoadSprites before
// StartAnim, Tick, HitTest, Draw or StampPick have frames to act on. ItemStateSound adds a sound
// package and a null speaker, publishes both through globals for the test, and empties the globals
// and the sound cache again in TearDown.
class ItemState : public ::testing::Test {
 protected:
  void SetUp() override {
    const CWideString pack = CWideString::FromUtf8(ZEPH_BINARY_DIR "/data/zephyrholms_gameres.pak");
    // Any negative result from AddPack counts as failure, and a fatal assertion in SetUp makes
    // gtest skip the test body, so no test runs against an empty package list.
    ASSERT_GE(packs_.AddPack(pack.c_str()), 0);
    // Gives AddSection a document to put sections in.
    store_.NewDocument(0);
  }
  CInoSection* Section(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys) {
    CInoSection* s = store_.GetSection(store_.AddSection(0, name, 512));
    // Every value goes in as a string, so parsing of "-0.5" or "3 4 24 24" is Load's work, not
    // this helper's.
    for (const auto& [k, v] : keys) s->SetValue(k, v);
    return s;
  }
  CResPackList packs_;
  CInoFile store_;
};

TEST_F(ItemState, LoadReadsTheSection) {
  CItemState state(&packs_);
  ASSERT_EQ(state.Load(Section("st", {{"stateID", "7"}, {"offset", "3 4 24 24"}, {"sprite", "690100"},
                                      {"energy_down", "-0.5"}, {"select", "1"}, {"illuminate", "1"}})),
            0);
  EXPECT_EQ(state.state_id, 7);
  EXPECT_EQ(state.offset.left, 3);
  EXPECT_EQ(state.image_id, 690100u);
  EXPECT_DOUBLE_EQ(state.energy_down, -0.5);
  // The section has no key for it, so 1.1 is the value Load leaves when the key is absent.
  EXPECT_DOUBLE_EQ(state.energy_cost_factor, 1.1);
  EXPECT_EQ(state.flags, static_cast<uint32_t>(CItemState::kSelect | CItemState::kIlluminate));
  // Load takes no crop; the Init test shows a crop rect turning has_crop on.
  EXPECT_FALSE(state.has_crop);
  // A null section fails with the same code that LoadSprites gives for an unknown sprite id.
  EXPECT_EQ(state.Load(nullptr), static_cast<ZRESULT>(0xC8660001u));
  CItemState missing(&packs_);
  // Load accepts any sprite id; the lookup happens only in LoadSprites.
  missing.Load(Section("st2", {{"sprite", "123"}}));
  EXPECT_EQ(missing.LoadSprites(), static_cast<ZRESULT>(0xC8660001u));  // no package holds it
}

TEST_F(ItemState, ImagesGoOnThe62ndIdleTickAndComeBackWhenShown) {
  CItemState state(&packs_);
  state.Load(Section("st", {{"sprite", "690100"}, {"sprite_a", "690101"}}));
  ASSERT_EQ(state.LoadSprites(), 0);
  // StartAnim is what sets the shown bit that the mask check expects beside the two loaded bits.
  state.StartAnim(0, 0, 3);
  EXPECT_EQ(state.flags & (CItemState::kImageLoaded | CItemState::kAlphaLoaded | CItemState::kShown), 0x1003u);
  for (int i = 0; i < 100; ++i) state.Tick();  // shown: kept
  ASSERT_NE(state.GetImage(), nullptr);
  state.Show(false);
  // Hiding starts the idle count: 61 ticks keep the images, and the next one frees both.
  for (int i = 0; i < 61; ++i) state.Tick();
  EXPECT_NE(state.GetImage(), nullptr);
  state.Tick();
  EXPECT_EQ(state.GetImage(), nullptr);
  EXPECT_EQ(state.GetAlpha(), nullptr);
  EXPECT_EQ(state.flags & CItemState::kImageLoaded, 0u);
  // Unloading is not final; LoadSprites can read the images from the package again.
  ASSERT_EQ(state.LoadSprites(), 0);
  EXPECT_NE(state.GetImage(), nullptr);
}

TEST_F(ItemState, PlayOnceEndsAtTheLastFrameInItsDirection) {
  CItemState state(&packs_);
  state.Load(Section("st", {{"sprite", "690102"}}));
  ASSERT_EQ(state.LoadSprites(), 0);
  // Step 0 stands still and never ends.
  state.StartAnim(-3, 0, 1);
  // Set after StartAnim, so the bit is added to whatever flags StartAnim left.
  state.flags |= CItemState::kReportEnd;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(state.Tick(), 0);
  EXPECT_NE(state.flags & CItemState::kShown, 0u);
  // Backwards, at frame 0: ends, hides and reports.
  state.StartAnim(0, -1, 1);
  // The start frame is confirmed as 0, so the single Tick that follows is the one that runs past
  // the end.
  EXPECT_EQ(state.GetFrameIndex(), 0);
  // kReportEnd was set for the previous run and is still set, so the ending tick returns 1.
  EXPECT_EQ(state.Tick(), 1);
  EXPECT_EQ(state.flags & CItemState::kShown, 0u);
  // Hidden without a report.
  state.StartAnim(-1, 1, 1);
  // kReportEnd is cleared and kHideAtEnd set, so the ending tick hides the state but returns 0.
  state.flags = (state.flags & ~CItemState::kReportEnd) | CItemState::kHideAtEnd;
  EXPECT_EQ(state.Tick(), 0);
  EXPECT_EQ(state.flags & CItemState::kShown, 0u);
}

TEST_F(ItemState, HitTestMissesOutsideTheFrameWithAndWithoutAlpha) {
  CItemState masked(&packs_), keyed(&packs_);
  masked.Load(Section("a", {{"sprite", "690100"}, {"sprite_a", "690101"}, {"offset", "10 20 24 24"}}));
  keyed.Load(Section("b", {{"sprite", "690100"}}));
  EXPECT_NE(masked.HitTest(22, 32), 0);  // nothing loaded: no frame
  ASSERT_EQ(masked.LoadSprites(), 0);
  ASSERT_EQ(keyed.LoadSprites(), 0);
  // Offset 10 20 24 24 puts the frame at x 10 to 33 and y 20 to 43, so (22, 32) is its pixel (12,
  // 12).
  EXPECT_EQ(masked.HitTest(22, 32), 0);  // the coin's centre
  EXPECT_NE(masked.HitTest(10, 20), 0);  // its transparent corner
  // x 9 is one pixel left of the frame and (34, 44) is one pixel past its far corner, so both miss
  // whatever the pixels hold.
  EXPECT_NE(masked.HitTest(9, 32), 0);
  EXPECT_NE(masked.HitTest(34, 44), 0);
  // Without an offset key the frame sits at the origin: (12, 12) hits, while x -1 and y 24 are
  // each one pixel outside the 24 x 24 image.
  EXPECT_EQ(keyed.HitTest(12, 12), 0);
  EXPECT_NE(keyed.HitTest(-1, 12), 0);
  EXPECT_NE(keyed.HitTest(12, 24), 0);
}

// A 24 x 24 target of one colour and the pixel a state leaves at its centre.
uint16_t DrawnCentre(CItemState& state, uint16_t background, int drawFlags, plat::Surface* light = nullptr) {
  plat::Surface target;
  target.Create(24, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) target.SetPixel(x, y, background);
  // Draw returns 0 even for a state that is not shown, as the first call in the next test relies
  // on.
  EXPECT_EQ(state.Draw(target, 0, 0, drawFlags, light), 0);
  // Only the centre pixel is compared, so changes elsewhere in the frame go unseen by these tests.
  return target.GetPixel(12, 12);
}

TEST_F(ItemState, DrawingPreviewSelectionAndNightLight) {
  CItemState state(&packs_);
  state.Load(Section("st", {{"sprite", "690100"}, {"select", "1"}}));
  // Nothing is loaded or shown yet, so the background 0 stays.
  EXPECT_EQ(DrawnCentre(state, 0, 0), 0);  // not shown: nothing
  ASSERT_EQ(state.LoadSprites(), 0);
  state.StartAnim(0, 0, 3);
  // On a background of 0, any non-zero centre is the icon's own pixel.
  const uint16_t opaque = DrawnCentre(state, 0, 0);
  ASSERT_NE(opaque, 0);
  // A blocked preview draws at 128 whatever the state's alpha.
  const uint16_t half = DrawnCentre(state, 0, 1);
  EXPECT_NE(half, opaque);
  EXPECT_NE(half, 0);
  // alpha 40 changes the plain draw but not the preview, showing that the preview ignores the
  // state's alpha.
  state.alpha = 40;
  EXPECT_EQ(DrawnCentre(state, 0, 1), half);
  EXPECT_NE(DrawnCentre(state, 0, 0), half);
  state.alpha = 255;
  // Selected: tinted, only for a state that has select.
  EXPECT_NE(DrawnCentre(state, 0, 2), opaque);
  state.flags &= ~CItemState::kSelect;
  EXPECT_EQ(DrawnCentre(state, 0, 2), opaque);
  // At night a state without alpha image hides the light behind its shape;
  // an illuminated one lights itself.
  plat::Surface light;
  light.Create(24, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) light.SetPixel(x, y, 0xFFFF);
  DrawnCentre(state, 0, 0, &light);
  EXPECT_EQ(light.GetPixel(12, 12), 0);
  state.flags |= CItemState::kIlluminate;
  DrawnCentre(state, 0, 0, &light);
  // The light's centre ends up with exactly the plain drawn pixel, so the illuminated state writes
  // its own colour into the light surface.
  EXPECT_EQ(light.GetPixel(12, 12), opaque);
}

class ItemStateSound : public ItemState {
 protected:
  void SetUp() override {
    ItemState::SetUp();
    const CWideString pack = CWideString::FromUtf8(ZEPH_BINARY_DIR "/data/zephyrholms_sound.pak");
    ASSERT_GE(soundPacks_.AddPack(pack.c_str()), 0);
    ASSERT_EQ(speaker_.open(22050, 16, 1, 1, 4), Z_OK);
    // The globals point at fixture members, so TearDown has to empty them before the fixture is
    // destroyed.
    g_pSoundPackList = &soundPacks_;
    g_pSpeaker = &speaker_;
  }
  void TearDown() override {
    g_pSoundPackList = nullptr;
    g_pSpeaker = nullptr;
    g_SoundDataCache.Clear();
  }
  CResPackList soundPacks_;
  plat::NullSpeaker speaker_;
};

TEST_F(ItemStateSound, SelectedStatePlaysAtThirtyThenAtItsOwnVolume) {
  CItemState state(&packs_);
  state.Load(Section("st", {{"sprite", "690100"}, {"sound", "700100"}}));
  // Fails because LoadSound has not run yet.
  EXPECT_NE(state.PlaySound(0, 50), 0);  // not loaded
  ASSERT_EQ(state.LoadSprites(), 0);
  ASSERT_EQ(state.LoadSound(), 0);
  state.StartAnim(0, 0, 3);
  ASSERT_EQ(state.PlaySound(0, 50), 0);
  EXPECT_EQ(state.IsSoundPlaying(), 1);
  // A selected draw makes the next Tick play at 30 instead of the 50 passed to PlaySound; a plain
  // draw brings back 50 on the tick after it.
  DrawnCentre(state, 0, 2);
  state.Tick();
  EXPECT_EQ(state.volume, 30);
  DrawnCentre(state, 0, 0);
  state.Tick();
  EXPECT_EQ(state.volume, 50);
  // Switched off with a fade step: quieter each tick, then stopped.
  state.fade_step = 20;
  state.flags &= ~CItemState::kSoundOn;
  state.Tick();
  EXPECT_EQ(state.volume, 30);
  state.Tick();
  state.Tick();
  EXPECT_EQ(state.IsSoundPlaying(), 0);
  // Unloaded on the 62nd tick of silence.
  for (int i = 0; i < 61; ++i) state.Tick();
  EXPECT_NE(state.flags & CItemState::kSoundLoaded, 0u);
  state.Tick();
  EXPECT_EQ(state.flags & CItemState::kSoundLoaded, 0u);
}

}  // namespace

namespace {

TEST_F(ItemState, AStateFromValuesSharesItsImagesAndKeepsThem) {
  CItemState source(&packs_);
  source.Load(Section("src", {{"sprite", "690100"}, {"sprite_a", "690101"}}));
  ASSERT_EQ(source.LoadSprites(), 0);
  CItemState state(&packs_);
  const plat::Rect crop{2, 2, 10, 10};
  // Everything is given directly: id, offset rect, the source's image and alpha pointers, a crop
  // rect and 0. image_id stays 0 because no package id was given.
  ASSERT_EQ(state.Init(4, plat::Rect{5, 6, 29, 30}, source.GetImage(), source.GetAlpha(), &crop, 0), 0);
  EXPECT_EQ(state.state_id, 4);
  EXPECT_EQ(state.offset.top, 6);
  EXPECT_TRUE(state.has_crop);
  EXPECT_EQ(state.image_id, 0u);
  ASSERT_NE(state.GetImage(), nullptr);
  // The same frame count as the source's image shows the frames came from the source.
  EXPECT_EQ(state.GetImage()->GetFrames(), source.GetImage()->GetFrames());
  // No package to reload them from: hidden for long, they stay.
  for (int i = 0; i < 100; ++i) state.Tick();
  EXPECT_NE(state.GetImage(), nullptr);
  // 64 is the volume of a state made by Init, which sets no sound.
  EXPECT_EQ(state.GetVolume(), 64);
}

TEST_F(ItemState, ThePickStampMarksTheShapeOnlyWhereThePickSurfaceIsEmpty) {
  CItemState state(&packs_);
  // Offset 2 0 puts the 24 x 24 frame at x 2 to 25.
  state.Load(Section("st", {{"sprite", "690100"}, {"sprite_a", "690101"}, {"offset", "2 0 24 24"}}));
  ASSERT_EQ(state.LoadSprites(), 0);
  CImageSurface pick(40, 30);
  // A null rect fills the whole surface, so every pixel starts at 0, which StampPick treats as
  // empty.
  plat::FillRect(pick, nullptr, 0);
  // Row takes y and indexes x, so this is the pixel that GetPixel(14, 12) reads back.
  pick.Row(12)[14] = 7;  // another item's mark
  state.StampPick(pick, 0, 0);
  EXPECT_EQ(pick.GetPixel(14, 12), 7);
  // The stamped value; 0 around it and 7 above it show where StampPick writes.
  EXPECT_EQ(pick.GetPixel(14, 13), 1000);  // inside the icon's shape
  // x 1 is left of the frame's first column (2), and x 30 is past its last (25).
  EXPECT_EQ(pick.GetPixel(1, 12), 0);      // left of it
  EXPECT_EQ(pick.GetPixel(30, 12), 0);     // right of it
  CItemState keyed(&packs_);
  keyed.Load(Section("k", {{"sprite", "690100"}}));
  keyed.LoadSprites();
  plat::FillRect(pick, nullptr, 0);
  keyed.StampPick(pick, 0, 0);  // no alpha image: nothing
  EXPECT_EQ(pick.GetPixel(14, 13), 0);
}

}  // namespace
