// The menu screen base of the paddle and bubble games: when buttons appear
// and take their normal look, when a click's command leaves, the click sound,
// closing by time, the menu state file, the shared background, and where the
// two games' policies put the ropes.
#include "minigames/shell/menu_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/stores.h"
#include "framework/gfx/image_surface.h"
#include "suite/game_services.h"
#include "minigames/shell/sound_pool.h"
#include "platform/null/null_speaker.h"
#include "tests/framework/ui/control_fixture.h"
#include "tests/platform/sound/fixtures/sound_data.h"

namespace {

// Pixel values the test images are filled with, so that reading one pixel tells which image was
// drawn on top at that point.
constexpr uint16_t kBlue = 0x001F, kGreen = 0x07E0, kRed = 0xF800, kWhite = 0xFFFF, kGrey = 0x8410;

// With ButtonsShowDelayTicks=10 and BetweenButtonsTicks=5 in "timed", three advancing buttons
// appear on frames 10, 15 and 20. "closing" holds the show time of 60 ticks and "tapping" the
// close on tap. "quiet_btn" sits at x 30 with play_sound=0, and "options_back_btn" sits at x 60.
const char* const kGui = R"(
[timed]
background=5100
ButtonsShowDelayTicks=10
BetweenButtonsTicks=5
[closing]
showTimeInTicks=60
[tapping]
closeOnTap=1
[sign]
head_spt=5101
head_rect=100 100 20 20
left_rope_spt=5102
left_rope_mask=5103
left_rope_rect=0 0 20 20
[btn]
rect=0 0 20 20
dis_ID=5001
rel_ID=5002
pres_ID=5001
animpar=0 1 1 1
[quiet_btn]
rect=30 0 20 20
dis_ID=5001
rel_ID=5002
pres_ID=5001
animpar=0 1 1 1
play_sound=0
[options_back_btn]
rect=60 0 20 20
rel_ID=5002
)";

// Each test builds its menu screens as children of the recorder window `parent`, so every command
// a screen sends can be read back with Commands().
class MenuScreenTest : public ::testing::Test {
 protected:
  // Each package id matches an image or sound id named in kGui: 5001 and 5002 are the button
  // looks, 5100 is the background, 5101 to 5103 are the sign parts, and 66800 is the click wave.
  MenuScreenTest()
      : packs({uitest::Item(5001, uitest::StripEbm(20, 20, {kBlue, kBlue, kBlue})),
               uitest::Item(5002, uitest::StripEbm(20, 20, {kGreen})),
               uitest::Item(5100, uitest::StripEbm(480, 640, {kGrey})),
               uitest::Item(5101, uitest::StripEbm(20, 20, {kWhite})),
               uitest::Item(5102, uitest::StripEbm(20, 20, {kRed})),
               uitest::Item(5103, uitest::GreyEbm(20, 20, 255)),
               uitest::Item(66800, sound_data::MakeWaveMs(50), u"WAV")}) {
    // Clearing the stores first keeps sections from an earlier test out of this one's GUI store.
    ResetAllStores();
    uitest::SectionStore fill(kGui, &GuiStore());
    // The null speaker is installed as the global speaker, so click sounds end up in its call
    // list, where ClickSounds() counts them.
    EXPECT_EQ(speaker.open(22050, 16, 1, 1, 8), Z_OK);
    g_pSpeaker = &speaker;
    // The pool is reset and given a preload list that holds only the click wave 66800.
    CSoundPool::Instance().Reset();
    CSoundPool::Instance().SetPreloadList(SoundPreloadList{{66800}, {}});
    // The recorder parent covers the whole 480 by 640 screen, so pen events at any point reach its
    // children.
    parent.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  }
  // The pool gets the paddle preload list back, and the global speaker pointer is cleared, because
  // the speaker it points to is a member that dies with the fixture.
  ~MenuScreenTest() override {
    CSoundPool::Instance().Reset();
    CSoundPool::Instance().SetPreloadList(PaddleSoundPreloadList());
    g_pSpeaker = nullptr;
    ResetAllStores();
  }

  // One game frame: the tick pass, then the draw pass.
  void Frame(CMenuScreen& menu) {
    // The tick pass runs on the menu tree only. The draw pass starts from the parent, so the
    // background and the sign are drawn in the order the parent draws its children.
    CBaseWnd::TickTree(&menu, 0);
    uitest::DrawAll(&parent, surface);
  }
  // Number of click sounds the speaker started since the last call.
  int ClickSounds() {
    int n = 0;
    // Only "playSound" calls are counted. Clearing the list afterwards makes the next call count
    // only the sounds started since this one.
    for (const plat::SpeakerCall& c : speaker.calls()) n += c.op == "playSound";
    speaker.clearCalls();
    return n;
  }
  // Commands the parent received (its message types).
  std::vector<uint32_t> Commands() {
    // The notes are cleared after reading, so each call reports only the commands that arrived
    // since the previous call.
    std::vector<uint32_t> t = parent.Types();
    parent.notes.clear();
    return t;
  }
  // Reads column x of row y of the last drawn frame.
  uint16_t Pixel(int x, int y) const { return surface.Row(y)[x]; }

  uitest::WndPackages packs;
  plat::NullSpeaker speaker;
  uitest::RecorderWnd parent;
  // The surface is as large as the screen rectangle, so Pixel() can read any point the menus
  // cover.
  CImageSurface surface{480, 640};
};

TEST_F(MenuScreenTest, ButtonsDropInOnTheirFramesAndThenTakeTheirNormalLook) {
  // A button added with advance set to false takes the same tick as the button before it, so
  // {true, false, true} gives 10, 10, 15. A lone button appears on frame 1 even though the delay
  // is 10.
  const struct {
    const char* what;
    std::vector<bool> advance;
    std::vector<int> appears;
  } cases[] = {
      {"three advancing", {true, true, true}, {10, 15, 20}},
      {"one at the same tick", {true, false, true}, {10, 10, 15}},
      {"a single button whatever the delay", {true}, {1}},
  };
  for (const auto& c : cases) {
    CMenuScreen menu;
    // The screen id is 11000, and the screen is created over the full screen as a child of the
    // recorder.
    menu.CreateFromDescription(11000, plat::Rect{0, 0, 480, 640}, &parent, 0, 0);
    ASSERT_EQ(menu.LoadSignDescription("timed"), Z_OK);
    // Button ids count up from 11001 so that each button is distinct. Every button sends command
    // 11101, and only the advance flag changes from case to case.
    for (size_t i = 0; i < c.advance.size(); ++i)
      ASSERT_NE(menu.AddButton("btn", 11001 + static_cast<int>(i), 11101, true, c.advance[i]), nullptr);
    std::vector<int> appears(c.advance.size(), 0);
    const int last = c.appears.back();
    // Eight frames past the last expected appearance give the appearing look time to finish, so
    // AllButtonsNormal() can be checked after the loop.
    for (int frame = 1; frame <= last + 8; ++frame) {
      Frame(menu);
      for (int i = 0; i < menu.GetButtonCount(); ++i) {
        CMenuButton* b = menu.GetButton(i);
        // Frames are counted from 1, so 0 marks a button not yet seen visible. Only the first
        // visible frame is recorded.
        if (b->m_bVisible && appears[static_cast<size_t>(i)] == 0) appears[static_cast<size_t>(i)] = frame;
        // The appearing look holds its last frame until the show phase is over.
        if (b->m_bVisible && frame <= menu.GetLastShowTick()) {
          EXPECT_EQ(b->GetState(), kMenuLookAppearing) << c.what << " " << frame;
        }
      }
    }
    EXPECT_EQ(appears, c.appears) << c.what;
    // Once the loop is over, every button has left the appearing look.
    EXPECT_TRUE(menu.AllButtonsNormal()) << c.what;
  }
}

TEST_F(MenuScreenTest, AButtonNoLongerWantedGoesAndComesBackAppearing) {
  CMenuScreen menu;
  menu.CreateFromDescription(11000, plat::Rect{0, 0, 480, 640}, &parent, 0, 0);
  menu.LoadSignDescription("closing");
  CMenuButton* b = menu.AddButton("btn", 11001, 11101, true, true);
  // The "closing" section sets no button timings. The ASSERT shows that eight frames bring the
  // button to its normal look.
  for (int i = 0; i < 8; ++i) Frame(menu);
  ASSERT_EQ(b->GetState(), kMenuLookNormal);
  // Clearing the wanted flag hides the button on the next frame. Setting it again brings the
  // button back with the appearing look rather than the normal one.
  b->m_bWantedVisible = false;
  Frame(menu);
  EXPECT_FALSE(b->m_bVisible);
  b->m_bWantedVisible = true;
  Frame(menu);
  EXPECT_TRUE(b->m_bVisible);
  EXPECT_EQ(b->GetState(), kMenuLookAppearing);
}

TEST_F(MenuScreenTest, TheCommandLeavesWhenThePressedLookHasPlayed) {
  const struct {
    const char* section;
    int x;
    int sounds;
  } cases[] = {{"btn", 5, 1}, {"quiet_btn", 35, 0}};
  for (const auto& c : cases) {
    CMenuScreen menu;
    menu.CreateFromDescription(11000, plat::Rect{0, 0, 480, 640}, &parent, 0, 0);
    menu.LoadSignDescription("closing");
    menu.AddButton(c.section, 11001, 11101, true, true);
    for (int i = 0; i < 8; ++i) Frame(menu);
    ASSERT_EQ(menu.GetButton(0)->GetState(), kMenuLookNormal);
    // Sounds and commands from the drop-in frames are drained, so the checks below see only the
    // click.
    ClickSounds();
    Commands();
    // The point (x, 5) lies inside the button's 20 by 20 rect, which starts at y 0.
    ASSERT_EQ(CBaseWnd::DispatchPenDown(&parent, c.x, 5, nullptr), Z_OK);
    ASSERT_EQ(CBaseWnd::DispatchPenUp(&parent, c.x, 5, nullptr), Z_OK);
    // The sound starts on the click itself, before any further frame.
    EXPECT_EQ(ClickSounds(), c.sounds) << c.section;
    EXPECT_TRUE(Commands().empty()) << c.section << ": not before the pressed look has played";
    std::vector<uint32_t> seen;
    for (int i = 0; i < 8; ++i) {
      Frame(menu);
      for (uint32_t t : Commands()) seen.push_back(t);
    }
    // Over the next eight frames exactly one command arrives, and it is the button's command.
    EXPECT_EQ(seen, std::vector<uint32_t>{11101}) << c.section;
  }
}

TEST_F(MenuScreenTest, EscapeSendsTheBackButtonsCommandAndAScreenWithoutOneLetsItGo) {
  CMenuScreen plain;
  plain.CreateFromDescription(11000, plat::Rect{0, 0, 480, 640}, &parent, 0, 0);
  plain.AddButton("btn", 11001, 11101, true, true);
  // A screen without a back button does not handle escape, so the dispatch reports it unhandled.
  EXPECT_FALSE(CBaseWnd::DispatchEscape(&parent));
  // The first screen is hidden before the options screen is added, so only the options screen is
  // shown when escape is dispatched again.
  plain.m_bVisible = 0;
  CMenuScreen options;
  options.CreateFromDescription(12000, plat::Rect{0, 0, 480, 640}, &parent, 0, 0);
  options.AddButton("btn", 12001, 12101, true, true);
  options.AddButton("options_back_btn", 12002, 12102, true, true);
  Commands();
  // Also before the button has dropped in.
  EXPECT_TRUE(CBaseWnd::DispatchEscape(&parent));
  // Only the back button's command 12102 arrives, not the command 12101 of the other button.
  EXPECT_EQ(Commands(), std::vector<uint32_t>{12102});
}

TEST_F(MenuScreenTest, ClosingByShowTimeRepeatsEveryTickAndByTapOnce) {
  CMenuScreen timed;
  timed.CreateFromDescription(17500, plat::Rect{0, 0, 480, 640}, &parent, 0, 0);
  timed.LoadSignDescription("closing");
  timed.SetCloseCommand(17603);
  // With showTimeInTicks=60, sixty frames are not enough to send the close command.
  for (int i = 0; i < 60; ++i) Frame(timed);
  EXPECT_TRUE(Commands().empty());
  Frame(timed);  // the 61st frame
  // After the show time has passed, every further tick sends the close command again.
  timed.Tick(0);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{17603}));
  timed.Tick(0);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{17603}));

  // The timed screen is taken out of the tree, so its repeating close command cannot mix into the
  // tap check.
  parent.RemoveChild(&timed);
  CMenuScreen tapped;
  // This screen is created without a parent and inserted afterwards, so it sits in the parent's
  // tree and receives the dispatched pen event.
  tapped.CreateFromDescription(17500, plat::Rect{0, 0, 480, 640}, nullptr, 0, 0);
  tapped.LoadSignDescription("tapping");
  tapped.SetCloseCommand(17603);
  parent.InsertChild(&tapped);
  Commands();
  // With closeOnTap=1, a pen down anywhere sends the close command once, with no frame needed.
  EXPECT_EQ(CBaseWnd::DispatchPenDown(&parent, 200, 300, nullptr), Z_OK);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{17603}));
}

TEST_F(MenuScreenTest, TheMenuStateFileBelongsToItsMenu) {
  testutil::TempDir home;
  // The temporary directory becomes the program folder, so the state file is written there. The
  // copy below shows that it is named after m_sMenuName with ".ino".
  SetProgramFolder(CWideString((testutil::Wide(home.path()) + u"/").c_str()));
  {
    CMenuScreen menu;
    menu.m_sMenuName = u"newgame_menu";
    menu.LoadSignDescription("timed");
    menu.AddButton("btn", 12003, 12102, true, true);
    // Both buttons have their wanted flags flipped from how they were added, so the load can only
    // restore them from the saved file.
    menu.AddButton("btn", 12004, 12103, false, false);
    menu.FindButton(12003)->m_bWantedVisible = false;
    menu.FindButton(12004)->m_bWantedVisible = true;
    ASSERT_EQ(menu.SaveMenuState(), Z_OK);
  }
  CMenuScreen same;
  same.m_sMenuName = u"newgame_menu";
  same.AddButton("btn", 12003, 12102, true, true);
  same.AddButton("btn", 12004, 12103, false, false);
  same.AddButton("btn", 12005, 12104, false, false);  // no section in the file: keeps its flag
  EXPECT_EQ(same.LoadMenuState(), Z_OK);
  EXPECT_FALSE(same.FindButton(12003)->m_bWantedVisible);
  EXPECT_TRUE(same.FindButton(12004)->m_bWantedVisible);
  // Button 12005 has no section in the file, so it keeps the false it was added with.
  EXPECT_FALSE(same.FindButton(12005)->m_bWantedVisible);

  // Another menu's file (copied under this menu's name) changes nothing.
  std::filesystem::copy_file(home.path() + "/newgame_menu.ino", home.path() + "/main_menu.ino");
  CMenuScreen other;
  other.m_sMenuName = u"main_menu";
  other.AddButton("btn", 12003, 11101, true, true);
  // The copied file still belongs to "newgame_menu", so the "main_menu" screen refuses it and
  // leaves its button unchanged.
  EXPECT_EQ(other.LoadMenuState(), ZE_FAIL);
  EXPECT_TRUE(other.FindButton(12003)->m_bWantedVisible);

  // With an empty program folder there is no path for the state file, so both saving and loading
  // fail.
  SetProgramFolder(CWideString());
  EXPECT_EQ(same.SaveMenuState(), ZE_FAIL);
  EXPECT_EQ(same.LoadMenuState(), ZE_FAIL);
}

TEST_F(MenuScreenTest, TheBackgroundIsSharedUntilTheLastScreenGoesOrItIsReleased) {
  // The first screen is held in a unique_ptr so the test can destroy it at a chosen point and then
  // check that no screens are left.
  auto first = std::make_unique<CMenuScreen>();
  first->CreateFromDescription(11000, plat::Rect{0, 0, 480, 640}, &parent, 0, 0);
  first->LoadSignDescription("timed");
  const CSprite* shared = CMenuScreen::SharedBackground();
  ASSERT_NE(shared, nullptr);
  {
    // A second screen that loads the same section reuses the loaded sprite instead of loading
    // another.
    CMenuScreen second;
    second.LoadSignDescription("timed");
    EXPECT_EQ(CMenuScreen::SharedBackground(), shared) << "loaded once";
  }
  EXPECT_EQ(CMenuScreen::SharedBackground(), shared) << "one screen still lives";
  uitest::DrawAll(&parent, surface);
  // The screen's centre shows the grey background image 5100.
  EXPECT_EQ(Pixel(240, 320), kGrey);

  // Released for the game window: the screen that is left keeps drawing.
  first->ReleaseSharedBackground();
  // After the release, the shared pointer is null and the centre is left unpainted by the redraw.
  EXPECT_EQ(CMenuScreen::SharedBackground(), nullptr);
  surface.Fill(0);
  uitest::DrawAll(&parent, surface);
  EXPECT_EQ(Pixel(240, 320), 0);
  first.reset();
  // Destroying the last screen brings the count of living screens to zero.
  EXPECT_EQ(CMenuScreen::LivingScreens(), 0);
}

TEST_F(MenuScreenTest, EachGameDrawsTheSignItsWay) {
  struct Case {
    const char* game;
    const MenuScreenPolicy& policy;
    uint16_t ropeOverButton;
  };
  // The button's released look is green and the left rope is red. The paddle policy draws the rope
  // over the button, while the bubble policy leaves the button on top.
  for (const Case& c : {Case{"paddle", kPaddleMenuPolicy, kRed}, Case{"bubble", kBubbleMenuPolicy, kGreen}}) {
    CMenuScreen menu(c.policy);
    menu.CreateFromDescription(11000, plat::Rect{0, 0, 480, 640}, &parent, 0, 0);
    menu.LoadSignDescription("sign");
    menu.AddButton("btn", 11001, 11101, true, true);  // under the left rope at 0, 0
    for (int i = 0; i < 8; ++i) Frame(menu);
    EXPECT_EQ(Pixel(5, 5), c.ropeOverButton) << c.game;
    // A head without a mask is drawn at 0, 0 whatever its rect says.
    EXPECT_NE(Pixel(105, 105), kWhite) << c.game;
  }
}

TEST_F(MenuScreenTest, EachGameHasItsClickSoundAndMenuMusic) {
  CMenuScreen paddle(kPaddleMenuPolicy);
  paddle.CreateFromDescription(11000, plat::Rect{0, 0, 480, 640}, &parent, 0, 0);
  // The paddle policy preloads the pool and starts music 66201 when the screen is created.
  EXPECT_TRUE(CSoundPool::Instance().IsPreloaded()) << "the paddle game's screens preload the pool";
  EXPECT_EQ(CSoundPool::Instance().GetCurrentMusic(), 66201u);
  // The pool is reset so that the bubble screen's effect is seen on its own.
  CSoundPool::Instance().Reset();
  CMenuScreen bubble(kBubbleMenuPolicy);
  bubble.CreateFromDescription(11000, plat::Rect{0, 0, 480, 640}, &parent, 0, 0);
  EXPECT_FALSE(CSoundPool::Instance().IsPreloaded()) << "the bubble game's root window preloads";
  EXPECT_EQ(CSoundPool::Instance().GetCurrentMusic(), 31001u);
  Commands();
  bubble.NotifyShown();
  paddle.NotifyShown();
  // Of the two shown notices, only one command, 10008, reaches the parent.
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{10008}));
}

}  // namespace
