// The options dialog, the advanced options and the keyboard window, opened
// and played with taps as a player would.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/ui/edit_box.h"
#include "framework/core/ino_file.h"
#include "suite/game_services.h"
#include "island/core/island_app.h"
#include "island/core/island_world.h"
#include "island/windows/options_adv_wnd.h"
#include "island/windows/options_keyb_wnd.h"
#include "island/windows/options_wnd.h"
#include "tests/platform/sound/fixtures/sound_data.h"
#include "tests/island/core/temp_home.h"
#include "tests/island/windows/dialog_fixture.h"

namespace {

using wndtest::DialogEnv;
using wndtest::SpeakerEnv;

// Image ids that the sections of kGui refer to. Buttons show 5201 when released or disabled and
// 5202 when pressed. 5203 is a sound module that the music test loads by this id.
constexpr uint32_t kButton = 5201;
constexpr uint32_t kOn = 5202;
constexpr uint32_t kTune = 5203;

// The pack that DialogEnv serves images and sounds from. The last item is tagged "SND", unlike the
// two strips.
std::vector<testutil::PackItem> Images() {
  return {wndtest::Item(kButton, wndtest::StripEbm(40, 20, {0x07E0})),
          wndtest::Item(kOn, wndtest::StripEbm(40, 20, {0xF800})),
          wndtest::Item(kTune, sound_data::MakeModule(), u"SND")};
}

// A button section at x, y (40 × 20); radios and checks show 5202 when on.
std::string Button(const char* name, int x, int y) {
  // Builds one section of kGui. For example, Button("options_wnd_ok_btn", 20, 600) gives a 40 × 20
  // rect at 20, 600, which TapButton(env, 20, 600) later hits at its centre, 40, 610.
  return std::string("[") + name + "]\nrect=" + std::to_string(x) + " " + std::to_string(y) +
         " 40 20\nrel_ID=5201\npres_ID=5202\ndis_ID=5201\n";
}

// Every window covers the screen; each has its controls at its own places.
const std::string kGui =
    "[options_wnd]\nrect=0 0 480 640\nheader_rect=0 0 480 30\nsound_vol_rect=20 100 256 20\n"
    "music_vol_rect=20 140 256 20\nplayer_name_rect=20 200 200 20\n" +
    Button("options_wnd_exit_btn", 400, 0) + Button("options_wnd_ok_btn", 20, 600) +
    Button("options_wnd_cancel_btn", 80, 600) + Button("options_wnd_change_btn", 240, 200) +
    Button("options_wnd_advanced_btn", 140, 600) + Button("options_wnd_low_radio", 20, 300) +
    Button("options_wnd_med_radio", 80, 300) + Button("options_wnd_high_radio", 140, 300) +
    Button("options_wnd_custom_radio", 200, 300) +
    "[options_adv_wnd]\nrect=0 0 480 640\nheader_rect=0 0 480 30\n" + Button("options_adv_wnd_exit_btn", 400, 0) +
    Button("options_adv_wnd_ok_btn", 300, 600) + Button("options_adv_wnd_cancel_btn", 360, 600) +
    Button("options_adv_wnd_sky_low_radio", 20, 400) + Button("options_adv_wnd_sky_med_radio", 80, 400) +
    Button("options_adv_wnd_sky_high_radio", 140, 400) + Button("options_adv_wnd_night_off_radio", 20, 450) +
    Button("options_adv_wnd_night_low_radio", 80, 450) + Button("options_adv_wnd_night_high_radio", 140, 450) +
    Button("options_adv_wnd_fps_check", 20, 500) +
    "[options_keyb_wnd]\nrect=0 0 480 640\nheader_rect=0 0 480 30\nedit_rect=20 40 300 30\n"
    "keyboard_rect=50 400 380 174\nkeyboard_is_vga=1\nkeyb_line1_rect=4 4 372 30\nkeyb_line2_rect=4 38 346 30\n"
    "keyb_line3_rect=4 72 372 30\nkeyb_line4_rect=4 106 342 30\nkeyb_line5_rect=4 140 372 30\n" +
    Button("options_keyb_wnd_exit_btn", 400, 0) + Button("options_keyb_wnd_ok_btn", 300, 40) +
    Button("options_keyb_wnd_cancel_btn", 360, 40);

// The user settings each DialogEnv starts from: the island name the options window shows, and draw
// options 292. 292 is 0x124, the value the low-preset and cancel tests expect to find stored.
const char* const kUser = "[main]\nisland_name=Isle\n[options]\ndraw_options=292\n";

// The middle of a button section's rectangle (windows sit at 0, 0).
void TapButton(DialogEnv& env, int x, int y) { env.Tap(x + 20, y + 10); }

// The screen point of a key of the keyboard window (VGA widths).
ZPoint KeyPoint(int row, int index) {
  // These row tops copy the keyb_line rects in kGui, and the widths come from the VGA table. The
  // points only land on keys while kGui keeps those rects and keyboard_is_vga=1.
  static const int rowTop[5] = {4, 38, 72, 106, 140};
  int32_t count = 0;
  const CSoftKeyboard::Key* keys = COptionsKeybWnd::KeyRow(row, true, &count);
  // 50 is the keyboard rect's left and 4 is each line's left. The x walks past the widths of the
  // keys before index, then adds half the chosen key's width. The y is the keyboard top 400, plus
  // the row top, plus 15 (half a 30-pixel line). Row 0, index 0 gives x = 54 + width / 2 and y =
  // 419.
  int x = 50 + 4;
  for (int i = 0; i < index; ++i) x += keys[i].width;
  return ZPoint{x + keys[index].width / 2, 400 + rowTop[row] + 15};
}

void TapKey(DialogEnv& env, int row, int index) {
  const ZPoint pt = KeyPoint(row, index);
  env.Tap(pt.x, pt.y);
}

// Both helpers read what was saved in UserStore, so they see what an OK wrote rather than what a
// window shows.
uint32_t StoredDrawOptions() { return UserStore().FindSection("options")->GetUInt("draw_options", 0); }

CWideString StoredName() {
  CWideString name;
  UserStore().FindSection("main")->GetString("island_name", name);
  return name;
}

// ------------------------------------------------------------ keyboard

TEST(KeyboardWindow, ALongNameArrivesCutTo11) {
  // SetText comes before Create. The 16 letters are cut to their first 11 when the edit box is
  // built, and Create leaves the focus on that edit box.
  DialogEnv env(kGui, kUser, Images());
  COptionsKeybWnd keyb;
  keyb.SetText(u"ABCDEFGHIJKLMNOP");
  ASSERT_EQ(keyb.Create(19800, plat::Rect{}, &env.root, 0), Z_OK);
  EXPECT_EQ(keyb.Edit().m_text, CWideString(u"ABCDEFGHIJK"));
  EXPECT_EQ(CBaseWnd::GetFocusWnd(), &keyb.Edit());
}

TEST(KeyboardWindow, PunctuationFromTheKeysChangesNothingLettersDo) {
  DialogEnv env(kGui, kUser, Images());
  COptionsKeybWnd keyb;
  keyb.SetText(u"Abc");
  ASSERT_EQ(keyb.Create(19800, plat::Rect{}, &env.root, 0), Z_OK);
  env.Draw(4);
  TapKey(env, 0, 10);  // "-"
  TapKey(env, 3, 9);   // "."
  // After the "-" and "." taps the text is still exactly "Abc".
  EXPECT_EQ(keyb.Edit().m_text, CWideString(u"Abc"));
  TapKey(env, 1, 1);  // "q"
  TapKey(env, 4, 3);  // the blank
  TapKey(env, 0, 4);  // "5"
  // Only presence is checked, not position, so the test holds wherever the caret puts each
  // character.
  const std::u16string text = keyb.Edit().m_text.c_str();
  EXPECT_NE(text.find(u'q'), std::u16string::npos) << keyb.Edit().m_text.ToUtf8();
  EXPECT_NE(text.find(u' '), std::u16string::npos) << keyb.Edit().m_text.ToUtf8();
  EXPECT_NE(text.find(u'5'), std::u16string::npos) << keyb.Edit().m_text.ToUtf8();
}

TEST(KeyboardWindow, EnterFromEitherKeyboardActsAsOkAndCancelAnswersNothing) {
  enum How { kSoftEnter, kReturnKey, kOkButton, kCancel };
  // Each way of ending gets a fresh env and a fresh window, so notes from one pass never reach the
  // next.
  for (How how : {kSoftEnter, kReturnKey, kOkButton, kCancel}) {
    DialogEnv env(kGui, kUser, Images());
    // The window is on the heap because ending it in any of the four ways deletes it. CWndRef
    // reports this through IsAlive once the deferred deletes are flushed.
    auto* keyb = new COptionsKeybWnd;
    keyb->SetText(u"Abc");
    ASSERT_EQ(keyb->Create(19800, plat::Rect{}, &env.root, 0), Z_OK);
    // The owner is the env's root, so the WM_ISLAND_NAME_EDITED note lands where env.Received
    // collects it.
    keyb->m_pOwner = &env.root;
    const CWndRef ref(keyb);
    env.Draw(4);
    env.Tick(CEditBox::kSettleTicks);  // the name field takes keys from now on
    TapKey(env, 1, 1);  // "q"
    // Captured while the window still lives. Comparing it with "Abc" at the end proves the "q" tap
    // reached the edit box in every pass but cancel.
    const CWideString typed = keyb->Edit().m_text;
    // Row 2, key 11 is the soft keyboard's enter and 13 is the return key code. 300, 40 and 360,
    // 40 are the OK and cancel buttons of the keyboard section.
    if (how == kSoftEnter) TapKey(env, 2, 11);
    else if (how == kReturnKey) CBaseWnd::GetFocusWnd()->KeyDown(kWndKeyNone, 13);
    else if (how == kOkButton) TapButton(env, 300, 40);
    else TapButton(env, 360, 40);
    // Deletes are deferred, so liveness is checked only after flushing them.
    CBaseWnd::FlushDeferredDeletes();
    EXPECT_FALSE(ref.IsAlive()) << how;
    const std::vector<wndtest::Note> answers = env.Received(WM_ISLAND_NAME_EDITED);
    if (how == kCancel) {
      EXPECT_TRUE(answers.empty());
      continue;
    }
    ASSERT_EQ(answers.size(), 1u) << how;
    // The note's a carries the id Create was given, 19800.
    EXPECT_EQ(answers[0].a, 19800);
    EXPECT_NE(typed, CWideString(u"Abc"));
  }
}

TEST(KeyboardWindow, WithoutTheEditOrKeyboardRectangleItDoesNotOpen) {
  // Each pass removes exactly one rect line from kGui. Losing either one makes Create return
  // ZE_FAIL.
  for (const char* key : {"edit_rect=20 40 300 30\n", "keyboard_rect=50 400 380 174\n"}) {
    std::string gui = kGui;
    gui.erase(gui.find(key), std::string(key).size());
    DialogEnv env(gui, kUser, Images());
    COptionsKeybWnd keyb;
    EXPECT_EQ(keyb.Create(19800, plat::Rect{}, &env.root, 0), ZE_FAIL) << key;
  }
}

TEST(KeyboardWindow, TheKeyTablesHoldCyrillicPagesInWindows1251) {
  int32_t count = 0;
  // false picks the non-VGA table, whose second row has 13 keys.
  const CSoftKeyboard::Key* row2 = COptionsKeybWnd::KeyRow(1, false, &count);
  ASSERT_EQ(count, 13);
  EXPECT_EQ(row2[1].chars[0], 'q');
  // chars[2] and chars[3] are single bytes that KeyCharToWide turns into wide characters, page by
  // page.
  EXPECT_EQ(CSoftKeyboard::KeyCharToWide(row2[1].chars[2], 2), u'\u0439');  // й
  EXPECT_EQ(CSoftKeyboard::KeyCharToWide(row2[1].chars[3], 3), u'\u0419');  // Й
  // In the VGA fifth row, key 3 is the 182-wide blank that the punctuation test taps, and the last
  // key, 6, has width 0.
  const CSoftKeyboard::Key* row5 = COptionsKeybWnd::KeyRow(4, true, &count);
  ASSERT_EQ(count, 7);
  EXPECT_EQ(row5[3].width, 182);
  EXPECT_EQ(row5[6].width, 0);
}

// ------------------------------------------------------- advanced options

struct AdvAnswer {
  // answered becomes true on any WM_DRAW_OPTIONS_CHOSEN note; options keeps the p of the last such
  // note.
  bool answered = false;
  uint32_t options = 0;
};

// Opens the advanced window on `options`, runs `play`, and gives the answer.
template <class Play>
AdvAnswer RunAdvanced(uint32_t options, Play play) {
  // A fresh env on each call keeps notes from earlier runs out of the answer.
  DialogEnv env(kGui, kUser, Images());
  auto* adv = new COptionsAdvWnd;
  adv->SetDrawOptions(options);
  EXPECT_EQ(adv->Create(17800, plat::Rect{}, &env.root, 0), Z_OK);
  // The owner is the root, so the window's answer is a note that env.Received can collect after
  // play.
  adv->m_pOwner = &env.root;
  env.Draw(4);
  play(env, *adv);
  AdvAnswer answer;
  for (const wndtest::Note& n : env.Received(WM_DRAW_OPTIONS_CHOSEN)) {
    answer.answered = true;
    answer.options = static_cast<uint32_t>(n.p);
  }
  return answer;
}

TEST(AdvancedOptionsWindow, OpensWithTheChoicesTheOptionsSayAndAnswersTheNewOnes) {
  // 0x124 opens with sky choice 1, night choice 1 and the frame-rate box checked. Two "high" taps,
  // unchecking the box and OK turn that into 0x41.
  const AdvAnswer a = RunAdvanced(0x124, [](DialogEnv& env, COptionsAdvWnd& adv) {
    EXPECT_EQ(adv.GetSkyChoice(), 1);
    EXPECT_EQ(adv.GetNightChoice(), 1);
    EXPECT_EQ(adv.FrameRateCheck().IsChecked(), 1);
    TapButton(env, 140, 400);  // sky high
    TapButton(env, 140, 450);  // night high
    TapButton(env, 20, 500);   // frame rate off
    TapButton(env, 300, 600);  // OK
  });
  EXPECT_TRUE(a.answered);
  EXPECT_EQ(a.options, 0x41u);
}

TEST(AdvancedOptionsWindow, MissingBitsOpenAsMediumAndLowAndHighBitsSurvive) {
  struct Case {
    uint32_t given;
    int32_t sky, night;
    uint32_t answer;
  } cases[] = {
      {0x0, 2, 2, 0x12},
      {0x188, 2, 2, 0x112},          // 0x80 and 8 are not choices: dropped
      {0x31044, 3, 1, 0x31044},      // bits from 0x1000 up come back
      {0x71, 1, 3, 0x21},            // the first bit of each group wins
  };
  for (const Case& c : cases) {
    // Each case opens on the given bits and leaves by exit. Exit answers as OK does, so the answer
    // shows how the window read and rebuilt the bits.
    const AdvAnswer a = RunAdvanced(c.given, [&](DialogEnv& env, COptionsAdvWnd& adv) {
      EXPECT_EQ(adv.GetSkyChoice(), c.sky) << std::hex << c.given;
      EXPECT_EQ(adv.GetNightChoice(), c.night) << std::hex << c.given;
      TapButton(env, 400, 0);  // exit answers as OK does
    });
    EXPECT_TRUE(a.answered);
    EXPECT_EQ(a.options, c.answer) << std::hex << c.given;
  }
}

TEST(AdvancedOptionsWindow, CancelAnswersNothing) {
  // A choice is changed, then cancel is tapped. The result is no note at all, not even one
  // carrying the old options.
  const AdvAnswer a = RunAdvanced(0x124, [](DialogEnv& env, COptionsAdvWnd&) {
    TapButton(env, 140, 400);
    TapButton(env, 360, 600);
  });
  EXPECT_FALSE(a.answered);
}

// ------------------------------------------------------------- options

TEST(OptionsWindow, APresetChosenAndConfirmedIsStoredKeepingTheFrameRateBitWithTheVolumes) {
  island_test::TempHome home;
  DialogEnv env(kGui, kUser, Images());
  // Sound starts at volume 30 and music at 40.
  SpeakerEnv sound(30, 40);
  auto* options = new COptionsWnd;
  ASSERT_EQ(options->Create(52, plat::Rect{}, &env.root, 0), Z_OK);
  options->m_pOwner = &env.root;
  // The low preset comes from the stored 0x124 of kUser.
  EXPECT_EQ(options->GetPreset(), COptionsWnd::kPresetLow);
  env.Draw(4);
  TapButton(env, 140, 300);  // high
  // The sound bar is at 20 100 256 20. x = 20 + 48 is 48 pixels in, 48 × 64 / 256 = 12, and y 110
  // is the bar's middle.
  env.Tap(20 + 4 * 12, 110);  // sound 12
  TapButton(env, 20, 600);   // OK
  // High, with the frame-rate bit kept, is stored as 0x111, and the untouched music volume stays
  // at 40.
  EXPECT_EQ(StoredDrawOptions(), 0x111u);
  EXPECT_EQ(ReadSoundVolume(), 12);
  EXPECT_EQ(ReadMusicVolume(), 40);
  // OK closes the window with a single click note carrying kExitId, and the open-dialog count is
  // back to 0.
  ASSERT_EQ(env.Received(kWndMsgClick).size(), 1u);
  EXPECT_EQ(env.Received(kWndMsgClick)[0].a, COptionsWnd::kExitId);
  EXPECT_EQ(g_nOpenDialogs.load(), 0);
}

TEST(OptionsWindow, TheWorldsDrawOptionsAreReadAndWhatOkGivesIsAppliedToTheWorld) {
  island_test::TempHome home;
  DialogEnv env(kGui, kUser, Images());  // the settings say 0x124 (low)
  CIslandWorld world;
  // The world's 0x112 wins over the stored 0x124, so the window opens on medium.
  world.ApplyDrawOptions(0x112);  // the world runs on medium with the frame rate
  auto* options = new COptionsWnd;
  ASSERT_EQ(options->Create(52, plat::Rect{}, &env.root, 0), Z_OK);
  options->m_pOwner = &env.root;
  EXPECT_EQ(options->GetPreset(), COptionsWnd::kPresetMedium);
  env.Draw(4);
  TapButton(env, 140, 300);  // high
  TapButton(env, 20, 600);   // OK
  EXPECT_EQ(world.GetDrawFlags(), 0x111u);
  EXPECT_TRUE(g_bShowFrameRate.load());
  EXPECT_EQ(StoredDrawOptions(), 0x111u);
  // g_bShowFrameRate is global and stays set after OK, so it is cleared here to keep it out of
  // later tests.
  g_bShowFrameRate = false;
}

TEST(OptionsWindow, CustomKeepsWhatTheAdvancedWindowChose) {
  DialogEnv env(kGui, kUser, Images());
  SpeakerEnv sound(30, 40);
  auto* options = new COptionsWnd;
  ASSERT_EQ(options->Create(52, plat::Rect{}, &env.root, 0), Z_OK);
  options->m_pOwner = &env.root;
  env.Draw(4);
  // The advanced window becomes modal over the options window and hands modality back on its OK.
  TapButton(env, 140, 600);  // advanced: opens over the options
  ASSERT_NE(CBaseWnd::GetModalWnd(), options);
  env.Draw(4);
  TapButton(env, 140, 400);  // sky high
  TapButton(env, 140, 450);  // night high
  TapButton(env, 300, 600);  // OK
  EXPECT_EQ(CBaseWnd::GetModalWnd(), options);
  // The answer 0x141 matches no preset, so the window shows custom and OK stores those bits
  // unchanged.
  EXPECT_EQ(options->GetDrawOptions(), 0x141u);
  EXPECT_EQ(options->GetPreset(), COptionsWnd::kPresetCustom);
  env.Draw(4);
  TapButton(env, 20, 600);  // OK
  EXPECT_EQ(StoredDrawOptions(), 0x141u);
}

TEST(OptionsWindow, TheFirstTapThatSetsTheMusicAbove4StartsTheGameMusic) {
  DialogEnv env(kGui, kUser, Images());
  // Music starts at 0, so the taps below are the first to raise it.
  SpeakerEnv sound(30, 0);
  g_GameMusic.LoadMusic(kTune, true);
  COptionsWnd options;
  ASSERT_EQ(options.Create(52, plat::Rect{}, &env.root, 0), Z_OK);
  env.Draw(4);
  // The music bar is at 20 140 256 20: 12 pixels in gives volume 3, and y 150 is the bar's middle.
  env.Tap(20 + 4 * 3, 150);  // volume 3
  EXPECT_EQ(sound.speaker.volumeMusics(), 3);
  EXPECT_FALSE(g_GameMusic.IsMusicPlaying());
  // Volume 10 is above 4, so the music starts, and playMusic is called only once.
  env.Tap(20 + 4 * 10, 150);
  EXPECT_EQ(sound.speaker.volumeMusics(), 10);
  EXPECT_TRUE(g_GameMusic.IsMusicPlaying());
  EXPECT_EQ(sound.speaker.count("playMusic"), 1u);
  // A drag on the sound bar follows the pen and stops at the bar's ends.
  env.Down(20 + 4 * 8, 110);
  EXPECT_EQ(sound.speaker.volumeSounds(), 8);
  // The pen leaves the bar, far right and below it, yet the volume still follows and stops at 64.
  // x 0 lies left of the bar and gives 0.
  env.Move(470, 300);
  EXPECT_EQ(sound.speaker.volumeSounds(), 64);
  env.Move(0, 110);
  EXPECT_EQ(sound.speaker.volumeSounds(), 0);
  env.Up(0, 110);
}

TEST(OptionsWindow, CancelPutsTheVolumesBackButKeepsANameTyped) {
  DialogEnv env(kGui, kUser, Images());
  SpeakerEnv sound(30, 40);
  auto* options = new COptionsWnd;
  ASSERT_EQ(options->Create(52, plat::Rect{}, &env.root, 0), Z_OK);
  options->m_pOwner = &env.root;
  // The label starts with the island_name of kUser.
  EXPECT_EQ(options->NameLabel().m_text, CWideString(u"Isle"));
  env.Draw(4);
  env.Tap(20 + 4 * 10, 110);
  env.Tap(20 + 4 * 20, 150);
  // The sound tap 40 pixels in sets volume 10; the music tap at 80 pixels sets 20.
  EXPECT_EQ(sound.speaker.volumeSounds(), 10);

  // The change button makes the keyboard window modal, filled with the current name.
  TapButton(env, 240, 200);  // change name: the keyboard opens with the name
  auto* keyb = dynamic_cast<COptionsKeybWnd*>(CBaseWnd::GetModalWnd());
  ASSERT_NE(keyb, nullptr);
  EXPECT_EQ(keyb->Edit().m_text, CWideString(u"Isle"));
  env.Draw(4);
  keyb->Edit().SetText(u"Atoll");
  // The keyboard's OK saves the name at once and updates the label, before the options window
  // itself is confirmed.
  TapButton(env, 300, 40);  // its OK
  EXPECT_EQ(StoredName(), CWideString(u"Atoll"));
  EXPECT_EQ(options->NameLabel().m_text, CWideString(u"Atoll"));

  env.Draw(4);
  // Cancel restores both volumes to their values at open, 30 and 40. It leaves the new name and
  // the stored 0x124 as they are, and closes with the same exit click note as OK.
  TapButton(env, 80, 600);  // cancel
  EXPECT_EQ(sound.speaker.volumeSounds(), 30);
  EXPECT_EQ(sound.speaker.volumeMusics(), 40);
  EXPECT_EQ(StoredName(), CWideString(u"Atoll"));
  EXPECT_EQ(StoredDrawOptions(), 0x124u);
  ASSERT_EQ(env.Received(kWndMsgClick).size(), 1u);
  EXPECT_EQ(env.Received(kWndMsgClick)[0].a, COptionsWnd::kExitId);
}

TEST(OptionsWindow, VolumesFollowTheBarAndABarWithoutWidthGivesNothing) {
  struct Case {
    int x, l, r;
    int32_t volume;
  } cases[] = {{20, 20, 276, 0}, {276, 20, 276, 64}, {148, 20, 276, 32}, {23, 20, 276, 0},
               {24, 20, 276, 1}, {10, 10, 10, 0},    {5, 10, 10, 0}};
  // The cases fit (x − l) × 64 / (r − l), cut down: 148 is 128 of 256 pixels, so 32. 23 gives
  // 0.75, so 0, and 24 gives 1. l equal to r, or x left of l, gives 0.
  for (const Case& c : cases) EXPECT_EQ(COptionsWnd::VolumeAt(c.x, c.l, c.r), c.volume) << c.x << " " << c.l;
}

}  // namespace
