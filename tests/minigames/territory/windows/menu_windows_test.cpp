// The territory game's menu windows: every layout builds from its sections,
// decoration buttons take no input, and the intro and all-levels-done
// windows close on their timers.
#include "minigames/territory/windows/menu_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/stores.h"
#include "framework/ui/edit_box.h"
#include "framework/ui/message_box.h"
#include "platform/kit/input.h"
#include "platform/null/null_speaker.h"
#include "tests/framework/ui/control_fixture.h"

namespace tessel {
namespace {

// A button section that appears and presses with play-once looks.
std::string ButtonSection(const std::string& name) {
  // The appear, release and press looks all name item 5001, the one strip the fixture's package
  // holds, so every button gets images without more data.
  return "[" + name + "]\nrect=0 0 20 20\napp_ID=5001\nrel_ID=5001\npres_ID=5001\nanimpar=0 1 1 1\n";
}

// An image that reuses the same 20x20 strip.
std::string ImageSection(const std::string& name) { return "[" + name + "]\nimage_rect=0 0 20 20\nimage=5001\n"; }

class TesselMenuTest : public ::testing::Test {
 protected:
  // The package registers a single item, 5001, a 20x20 strip; every section FillAll writes points
  // to it. The stores are reset before the parent is created, and the destructor resets them
  // again, so one test's sections never reach the next.
  TesselMenuTest() : packs({uitest::Item(5001, uitest::StripEbm(20, 20, {0x001F, 0x07E0}))}) {
    ResetAllStores();
    parent.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  }
  ~TesselMenuTest() override { ResetAllStores(); }

  // Every section every layout names, with timings on the window sections.
  void FillAll(const std::string& extra = "") {
    // A test's own sections come first, followed by the generated sections for every layout.
    std::string text = extra;
    for (int32_t id : {kIntroWnd, kMainMenuWnd, kContinueWnd, kOptionsWnd, kHighScoresWnd, kInstructionsWnd,
                       kInGameMenuWnd, kAddScoreWnd, kYouLoseWnd, kYouWinWnd}) {
      const MenuLayout* layout = FindMenuLayout(id);
      // The intro gets no timing section here; tests that need one pass their own [intro_wnd] with
      // ticksToClose.
      if (id != kIntroWnd)
        text += "[" + std::string(layout->section) + "]\nButtonsShowDelayTicks=2\nBetweenButtonsTicks=1\n";
      for (const char* image : layout->images) text += ImageSection(image);
      for (const MenuButtonSpec& b : layout->buttons) text += ButtonSection(b.section);
    }
    // One close button section serves every layout; the tests expect each menu but the intro to
    // carry it.
    text += ButtonSection("close_x_btn");
    // The store stays alive for the test's length, so the built windows can read their sections.
    store = std::make_unique<uitest::SectionStore>(text, &GuiStore());
  }

  uitest::WndPackages packs;
  uitest::RecorderWnd parent;
  std::unique_ptr<uitest::SectionStore> store;
};

TEST_F(TesselMenuTest, EveryLayoutBuildsWithItsButtons) {
  FillAll();
  // The intro and the win window are left out: they have their own classes (the win window takes
  // constructor arguments) and are tested below.
  for (int32_t id : {kMainMenuWnd, kContinueWnd, kOptionsWnd, kHighScoresWnd, kInstructionsWnd, kInGameMenuWnd,
                     kAddScoreWnd, kYouLoseWnd}) {
    const MenuLayout* layout = FindMenuLayout(id);
    ASSERT_NE(layout, nullptr) << id;
    CTesselMenuWnd menu;
    ASSERT_EQ(menu.Build(*layout, plat::Rect{0, 0, 480, 640}, &parent, 0), Z_OK);
    EXPECT_EQ(menu.m_nId, id);
    ASSERT_EQ(menu.GetButtonCount(), static_cast<int>(layout->buttons.size())) << id;
    EXPECT_TRUE(menu.HasCloseButton()) << id;
    for (int i = 0; i < menu.GetButtonCount(); ++i) {
      EXPECT_EQ(menu.GetButton(i).command, layout->buttons[static_cast<size_t>(i)].command);
      // Buttons the layout marks inputOff are decoration and get input disabled; every other
      // button takes input.
      EXPECT_EQ(menu.GetButton(i).wnd->m_bInputEnabled != 0, !layout->buttons[static_cast<size_t>(i)].inputOff);
    }
  }
  // An id no layout has gives null, not a default layout.
  EXPECT_EQ(FindMenuLayout(12345), nullptr);
}

TEST_F(TesselMenuTest, TheIntroClosesOnItsTimerOrAtOnce) {
  FillAll("[intro_wnd]\nimage_rect=0 0 20 20\nimage=5001\nticksToClose=3\n");
  {
    CMenuIntroWnd intro;
    intro.Build(*FindMenuLayout(kIntroWnd), plat::Rect{0, 0, 480, 640}, &parent, 0);
    // The countdown is read from ticksToClose in the test's [intro_wnd] section.
    EXPECT_EQ(intro.GetCountdown(), 3);
    EXPECT_FALSE(intro.HasCloseButton());
    // Three ticks use up the countdown of 3 without a note; the command goes out only on the
    // fourth.
    for (int i = 0; i < 3; ++i) intro.Tick(0);
    EXPECT_TRUE(parent.notes.empty());
    intro.Tick(0);
    EXPECT_EQ(parent.Types(), std::vector<uint32_t>{kCmdIntroDone});
  }
  // The first intro was destroyed at the end of its block, so the parent now holds only the new
  // one.
  parent.notes.clear();
  CMenuIntroWnd intro;
  intro.Build(*FindMenuLayout(kIntroWnd), plat::Rect{0, 0, 480, 640}, &parent, 0);
  // Keys reach it: it holds the focus.
  plat::KeyList keys;
  keys.code[plat::KeyList::kUp] = plat::kVkUp;
  // The key goes to the parent, and the intro answers it at once, without waiting for its timer.
  CBaseWnd::DispatchKeyDown(&parent, plat::kVkUp, keys);
  EXPECT_EQ(parent.Types(), std::vector<uint32_t>{kCmdIntroDone});
}

TEST_F(TesselMenuTest, TheWinWindowSendsNextOnceAfterItsTimer) {
  FillAll("[youwin_wnd]\nshow_timer=2\nButtonsShowDelayTicks=1\nBetweenButtonsTicks=1\n");
  // A 48x64 buffer filled with 0xFFFF, so the darkening done by Build can be measured.
  plat::Surface back{48, 64};
  back.Fill(0xFFFF);
  CYouWinWnd win(3, &back);
  win.Build(*FindMenuLayout(kYouWinWnd), plat::Rect{0, 0, 480, 640}, &parent, 0);
  // The back buffer is darkened once, to about half.
  EXPECT_GT(back.GetPixel(10, 10), 0);
  EXPECT_LT(back.GetPixel(10, 10), 0x8000);
  // Opposite corners still match, so the whole buffer was darkened alike.
  EXPECT_EQ(back.GetPixel(0, 0), back.GetPixel(47, 63));
  EXPECT_EQ(win.GetCountdown(), 6);
  // The first button shows straight after Build, although ButtonsShowDelayTicks is 1.
  EXPECT_TRUE(win.GetButton(0).wnd->m_bVisible);  // at once
  // Twenty ticks run well past the countdown, yet only one kCmdWinNext is sent; afterwards the
  // countdown stands at -1.
  for (int i = 0; i < 20; ++i) win.Tick(0);
  EXPECT_EQ(parent.Types(), std::vector<uint32_t>{kCmdWinNext});
  EXPECT_EQ(win.GetCountdown(), -1);
}

TEST_F(TesselMenuTest, TheInstructionsShowTheirContentOnceEveryButtonHasAppeared) {
  FillAll("[instr_scroll_back]\nimage_rect=0 0 20 20\nimage=5001\n"
          "[instr_text_1]\nitem_count=3\n1_type=1 1 0 0 200 20 1 0\n1_value=Hello\n"
          "2_type=2 0 4 1 1 0 0 0\n2_value=5001\n3_type=1 3 0 4 200 400 1 0\n3_value=@V\n"
          "[instr_wnd]\nButtonsShowDelayTicks=2\nBetweenButtonsTicks=1\nscroll_rect=10 100 200 100\n");
  // Made on the heap so it can be deleted at a chosen point, while the parent and the stores still
  // exist.
  CInstructionsWnd* wnd = new CInstructionsWnd;
  wnd->Build(*FindMenuLayout(kInstructionsWnd), plat::Rect{0, 0, 480, 640}, &parent, 0);
  CScrollView& view = wnd->View();
  EXPECT_EQ(view.m_nId, CInstructionsWnd::kScrollViewId);
  EXPECT_EQ(view.GetItemCount(), 3);
  EXPECT_GT(view.GetContentHeight(), 100);  // taller than the view: it scrolls
  // The view stays hidden while the buttons are still appearing.
  EXPECT_FALSE(view.m_bVisible);
  // The up and down buttons are the view's scroll buttons; they click only
  // after their pressed look until the content shows.
  CMenuWnd::Button& up = wnd->GetButton(0);
  // Buttons 0 and 4 are the up and down buttons; the others sit between them.
  CMenuWnd::Button& down = wnd->GetButton(4);
  EXPECT_EQ(view.GetScrollButtonId(kScrollButtonUp), up.wnd->m_nId);
  EXPECT_EQ(view.GetScrollButtonId(kScrollButtonDown), down.wnd->m_nId);
  EXPECT_EQ(up.wnd->m_pOwner, &view);
  // While the window waits, the scroll buttons carry the deferred-click style; it is cleared once
  // the content shows.
  EXPECT_NE(up.wnd->m_dwStyle & kButtonStyleDeferredClick, 0u);
  EXPECT_TRUE(wnd->m_bVisible);
  // TickTree ticks the window and its children. With a show delay of 2 and a gap of 1 between
  // buttons, 30 ticks are a generous limit, and the loop stops as soon as waiting ends.
  for (int i = 0; i < 30 && wnd->IsWaiting(); ++i) CBaseWnd::TickTree(wnd, 0);
  EXPECT_FALSE(wnd->IsWaiting());
  EXPECT_TRUE(view.m_bVisible);
  EXPECT_EQ(up.wnd->m_dwStyle & kButtonStyleDeferredClick, 0u);
  EXPECT_EQ(down.wnd->m_dwStyle & kButtonStyleDeferredClick, 0u);
  // rfind with position 0 checks for a prefix. The escaped "\\n" is a backslash and an n in the
  // text, not a newline.
  EXPECT_EQ(InstructionsVersionText().ToUtf8().rfind("Version 1.1 (310)\\n", 0), 0u);
  // The view keeps its items on destruction; the window deletes them (the
  // leak check of the sanitizer build sees the difference).
  delete wnd;
}

TEST_F(TesselMenuTest, TheInGameMenuAsksBeforeLeavingTheGame) {
  FillAll("[message_box_qerry]\nimage=5001\nimage_rect=0 0 200 100\nok_bnt=btn\ncancel_bnt=btn\n");
  // The question box is made under the root window, so a root is needed here.
  CBaseWnd::SetRootWnd(&parent);
  {
    CInGameMenuWnd menu;
    menu.Build(*FindMenuLayout(kInGameMenuWnd), plat::Rect{0, 0, 480, 640}, &parent, 0);
    // Button 0 is play again; it asks before it sends anything.
    const int32_t playAgain = menu.GetButton(0).id;
    menu.OnMessage(kWndMsgClick, 0, playAgain);
    ASSERT_NE(menu.GetOpenBox(), nullptr);
    EXPECT_EQ(menu.GetOpenBox()->m_nId, CInGameMenuWnd::kPlayAgainBox);
    // The question stands on three lines.
    EXPECT_EQ(static_cast<CMessageBox*>(menu.GetOpenBox())->Text().GetLines().size(), 3u);
    EXPECT_TRUE(parent.Types().empty());  // nothing sent yet
    // Cancel: the button appears again and nothing is sent.
    menu.OnMessage(kWndMsgBoxAnswer, reinterpret_cast<intptr_t>(menu.GetOpenBox()), 2);
    EXPECT_EQ(menu.GetButton(0).wnd->GetState(), kButtonAppearing);
    EXPECT_TRUE(parent.Types().empty());
    // OK sends the command.
    menu.OnMessage(kWndMsgBoxAnswer, reinterpret_cast<intptr_t>(menu.GetOpenBox()), 1);
    EXPECT_EQ(parent.Types(), std::vector<uint32_t>{kCmdInGamePlayAgain});
    // Options and back go straight through.
    menu.OnMessage(kWndMsgClick, 0, menu.GetButton(1).id);
    EXPECT_EQ(parent.Types().back(), static_cast<uint32_t>(kCmdInGameOptions));
  }
  // Without a root the box cannot be made: the button is usable again.
  CBaseWnd::SetRootWnd(nullptr);
  CInGameMenuWnd menu;
  menu.Build(*FindMenuLayout(kInGameMenuWnd), plat::Rect{0, 0, 480, 640}, &parent, 0);
  // Button 2 also asks first; with no box made, it goes back to released instead of waiting.
  menu.OnMessage(kWndMsgClick, 0, menu.GetButton(2).id);
  EXPECT_EQ(menu.GetOpenBox(), nullptr);
  EXPECT_EQ(menu.GetButton(2).wnd->GetState(), kButtonReleased);
}

TEST_F(TesselMenuTest, ScoreLinesAreFilledInAsTheirButtonsAppear) {
  FillAll("[hs_wnd]\nButtonsShowDelayTicks=1\nBetweenButtonsTicks=3\nname_rect=0 0 60 10\nscore_rect=60 0 40 10\n");
  CHighScoreList list;
  // Only two entries, so only the first two score lines get labels.
  list.Insert(u"Amy", 450);
  list.Insert(u"Zed", 120);
  CHighScoresWnd scores(&list);
  scores.Build(*FindMenuLayout(kHighScoresWnd), plat::Rect{0, 0, 480, 640}, &parent, 0);
  EXPECT_TRUE(scores.IsWaiting());
  // The show delay is 1 and the gap between buttons is 3. Five ticks bring in only the first
  // button, which adds that entry's name and score labels.
  for (int i = 0; i < 5; ++i) CBaseWnd::TickTree(&scores, 0);
  EXPECT_EQ(scores.GetLabelCount(), 2);  // the first button has appeared
  EXPECT_EQ(scores.GetLabel(0).m_nId, 12302);
  for (int i = 0; i < 40; ++i) CBaseWnd::TickTree(&scores, 0);
  // The remaining buttons appear, but there are no entries left for them, so the count stops at 2
  // × 2 = 4.
  EXPECT_EQ(scores.GetLabelCount(), 4);  // two entries: no labels for the rest
  EXPECT_FALSE(scores.IsWaiting());
}

TEST(NameEntry, KeyboardLayouts) {
  for (bool vga : {false, true}) {
    // Both screen sizes use the same rows and key counts and differ only in widths. chars[0] is
    // the plain character and chars[1] the shifted one; a control key has 0 first and its code
    // second.
    const auto rows = KeyboardRows(vga);
    ASSERT_EQ(rows.size(), 5u);
    const size_t counts[] = {13, 13, 12, 12, 7};
    for (size_t r = 0; r < 5; ++r) EXPECT_EQ(rows[r].size(), counts[r]) << r;
    EXPECT_EQ(rows[0][12].chars[0], 0);  // backspace: a control code
    EXPECT_EQ(rows[0][12].chars[1], 8);
    EXPECT_EQ(rows[2][11].chars[1], 19);  // enter
    EXPECT_EQ(rows[1][1].chars[0], 'q');
    EXPECT_EQ(rows[1][1].chars[1], 'Q');
    // The space key is wider on the larger screen: 182 against 120.
    EXPECT_EQ(rows[4][3].width, vga ? 182 : 120);  // space
  }
  int small = 0;
  const auto rows = KeyboardRows(false);
  for (const auto& key : rows[0]) small += key.width;
  EXPECT_EQ(small, 240);  // the digit row fills the small screen's width
}

TEST_F(TesselMenuTest, TheNameEntryTakesEightCharactersAndConfirmsOnEnter) {
  FillAll("[add_hs_wnd]\nButtonsShowDelayTicks=1\nBetweenButtonsTicks=1\nedit_rect=100 100 200 20\n"
          "keyboard_rect=0 400 240 100\nkeyboard_img=5001\nkeyb_line1_rect=0 0 240 20\n");
  CAddHighScoreWnd entry;
  ASSERT_EQ(entry.Build(*FindMenuLayout(kAddScoreWnd), plat::Rect{0, 0, 480, 640}, &parent, 0), Z_OK);
  // A name is filled in before anything is typed.
  EXPECT_TRUE(entry.GetName() == u"<unknown>");
  ASSERT_NE(entry.GetKeyboard(), nullptr);
  EXPECT_EQ(entry.GetKeyboard()->GetRowCount(), 5);
  // Eleven characters are typed, and only the first eight are kept.
  for (char16_t c : std::u16string(u"abcdefghijk")) CBaseWnd::DispatchChar(&parent, c, 1);
  EXPECT_TRUE(entry.GetName() == u"abcdefgh");
  EXPECT_TRUE(parent.Types().empty());
  plat::KeyList keys;
  CBaseWnd::DispatchKeyDown(&parent, 13u, keys);  // just shown: no key confirms yet
  EXPECT_TRUE(parent.Types().empty());
  // The edit box ignores confirm keys for its first kSettleTicks ticks after being shown.
  for (int i = 0; i < CEditBox::kSettleTicks; ++i) CBaseWnd::TickTree(&entry, 0);
  // Both 19, the on-screen keyboard's enter code, and 13 confirm; each sends kCmdAddScoreOk.
  for (uint32_t enter : {19u, 13u}) CBaseWnd::DispatchKeyDown(&parent, enter, keys);
  EXPECT_EQ(parent.Types(), (std::vector<uint32_t>{kCmdAddScoreOk, kCmdAddScoreOk}));
}

TEST_F(TesselMenuTest, TheNameEntryNeedsItsRectangles) {
  // Without keyboard_rect and the keyboard's other keys, Build fails.
  FillAll("[add_hs_wnd]\nButtonsShowDelayTicks=1\nedit_rect=100 100 200 20\n");
  CAddHighScoreWnd entry;
  EXPECT_EQ(entry.Build(*FindMenuLayout(kAddScoreWnd), plat::Rect{0, 0, 480, 640}, &parent, 0), ZE_FAIL);
}

TEST(Slider, VolumeAndBarWidth) {
  const plat::Rect rc{100, 10, 228, 30};
  // The volume is (x − left) × 64 / (right − left); for x = 164 that is 64 × 64 / 128 = 32.
  EXPECT_EQ(SliderVolume(100, rc), 0);    // far left
  EXPECT_EQ(SliderVolume(228, rc), 64);   // far right
  EXPECT_EQ(SliderVolume(164, rc), 32);
  EXPECT_EQ(SliderVolume(150, plat::Rect{150, 10, 150, 30}), -1);  // no width: ignored
  // The bar width is volume × width / 64, kept between 0 and the width; 32 × 128 / 64 = 64.
  EXPECT_EQ(SliderBarWidth(32, 128), 64);
  EXPECT_EQ(SliderBarWidth(64, 128), 128);
  EXPECT_EQ(SliderBarWidth(200, 128), 128);  // a registry value past 64 stays inside
  EXPECT_EQ(SliderBarWidth(-3, 128), 0);
}

TEST_F(TesselMenuTest, OptionsSlidersSetTheSpeakersVolumes) {
  FillAll("[options_wnd]\nButtonsShowDelayTicks=1\nBetweenButtonsTicks=1\n"
          "sound_vol_rect=100 500 128 20\nmusic_vol_rect=100 560 128 20\n");
  // A null speaker stands in, so the volumes can be read back. It is set into g_pSpeaker only
  // while the options window lives, and cleared after, so the global never points at a dead
  // object.
  plat::NullSpeaker speaker;
  ASSERT_EQ(speaker.open(22050, 16, 1, 1, 4), Z_OK);
  g_pSpeaker = &speaker;
  {
    CSoundBank bank;
    CMenuOptionsWnd options(&bank);
    options.Build(*FindMenuLayout(kOptionsWnd), plat::Rect{0, 0, 480, 640}, &parent, 0);
    options.PenDown(100, 505, nullptr);
    EXPECT_EQ(speaker.volumeSounds(), 0);
    // The drag goes on after PenDown; x = 400 lies past the right edge at 228, so the volume stays
    // at 64.
    options.PenMove(400, 505, nullptr);  // clamped to the right edge
    EXPECT_EQ(speaker.volumeSounds(), 64);
    options.PenUp(400, 505, nullptr);
    options.PenMove(100, 505, nullptr);  // no drag any more
    EXPECT_EQ(speaker.volumeSounds(), 64);
    // Only the music slider, from 100 to 228, contains this point: (132 − 100) × 64 / 128 = 16.
    // The sound volume is left alone.
    options.PenDown(132, 570, nullptr);
    EXPECT_EQ(speaker.volumeMusics(), 16);
    EXPECT_EQ(speaker.volumeSounds(), 64);
    options.PenUp(132, 570, nullptr);
    options.PenDown(300, 300, nullptr);  // outside both
    EXPECT_EQ(speaker.volumeMusics(), 16);
  }
  g_pSpeaker = nullptr;
}

}  // namespace
}  // namespace tessel
