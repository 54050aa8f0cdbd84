// The bubble game's own screens and its set of the shared ones, with the
// game's data: the new-game choice cycling and surviving in its menu state
// file, which clicks sound, the puzzle level screen's wait, and the music
// bar without the paddle game's music rule.
#include "minigames/bubble/windows/screens.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/gfx/image_surface.h"
#include "framework/ui/text_label.h"
#include "minigames/bubble/sounds.h"
#include "platform/null/null_speaker.h"
#include "orbello_fixture.h"

namespace orbello {
namespace {

// Records the commands its screens send.
struct Recorder : CBaseWnd {
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    if (type > 1000) commands.push_back(type);
    return CBaseWnd::OnMessage(type, p, a);
  }
  std::vector<uint32_t> commands;
};

class ScreensTest : public OrbelloGuiTest {
 protected:
  void SetUp() override {
    OrbelloGuiTest::SetUp();
    ASSERT_EQ(speaker_.open(22050, 16, 1, 1, 16), Z_OK);
    g_pSpeaker = &speaker_;
    CSoundPool& pool = CSoundPool::Instance();
    pool.Reset();
    pool.SetPreloadList(BubbleSoundPreloadList());
    pool.PreloadAll();
    root_.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    CBaseWnd::SetRootWnd(&root_);
  }
  void TearDown() override {
    CBaseWnd::FlushDeferredDeletes();
    CSoundPool::Instance().Reset();
    CSoundPool::Instance().SetPreloadList(PaddleSoundPreloadList());
    g_pSpeaker = nullptr;
    OrbelloGuiTest::TearDown();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      CBaseWnd::TickTree(&root_, 0);
      CBaseWnd::DrawTree(&root_, surface_, 0, 0, surface_.Bounds(), 0);
      CBaseWnd::FlushDeferredDeletes();
    }
  }
  // A tap on the middle of a button, then frames for its pressed look.
  void Tap(CMenuScreen& screen, int32_t id) {
    CMenuButton* b = screen.FindButton(id);
    ASSERT_NE(b, nullptr) << id;
    ASSERT_TRUE(b->m_bVisible) << id;
    const int x = b->m_rcWindow.left + b->m_rcWindow.Width() / 2, y = b->m_rcWindow.top + b->m_rcWindow.Height() / 2;
    CBaseWnd::DispatchPenDown(&root_, x, y, nullptr);
    CBaseWnd::DispatchPenUp(&root_, x, y, nullptr);
    Frames(40);
  }
  // Whether the speaker started the sound since the last call.
  bool Played(uint32_t id) {
    const CSoundChannel* s = CSoundPool::Instance().FindSound(id);
    bool played = false;
    for (const plat::SpeakerCall& c : speaker_.calls())
      played = played || (c.op == "playSound" && s != nullptr && c.clip == s->GetClip());
    speaker_.clearCalls();
    return played;
  }

  plat::NullSpeaker speaker_;
  Recorder root_;
  CImageSurface surface_{480, 640};
};

// Difficulty cycles easy, medium, hard, easy and the mode alternates, each a
// click without the click sound; the last choice comes back with the next
// screen from newgame_menu.ino.
TEST_F(ScreensTest, TheNewGameChoiceCyclesAndSurvivesTheScreen) {
  auto screen = std::make_unique<CNewGameScreen>();
  screen->Create(kNewGameId, plat::Rect{0, 0, 480, 640}, &root_, 8);
  Frames(60);
  EXPECT_EQ(screen->Difficulty(), "easy");
  EXPECT_TRUE(screen->IsClassic());
  speaker_.clearCalls();
  const struct {
    int32_t tap;
    const char* difficulty;
    bool classic;
  } steps[] = {{kEasyButton, "medium", true},   {kMediumButton, "hard", true}, {kHardButton, "easy", true},
               {kClassicButton, "easy", false}, {kPuzzleButton, "easy", true}, {kEasyButton, "medium", true},
               {kClassicButton, "medium", false}};
  for (const auto& s : steps) {
    Tap(*screen, s.tap);
    EXPECT_EQ(screen->Difficulty(), s.difficulty) << s.tap;
    EXPECT_EQ(screen->IsClassic(), s.classic) << s.tap;
    EXPECT_FALSE(Played(kBubbleClickSound)) << s.tap;
  }
  EXPECT_TRUE(root_.commands.empty());
  screen.reset();
  auto again = std::make_unique<CNewGameScreen>();
  again->Create(kNewGameId, plat::Rect{0, 0, 480, 640}, &root_, 8);
  EXPECT_EQ(again->Difficulty(), "medium");
  EXPECT_FALSE(again->IsClassic());
  // Start still sends its command.
  Frames(60);
  root_.commands.clear();
  Tap(*again, 12001);
  ASSERT_FALSE(root_.commands.empty());
  EXPECT_EQ(root_.commands, std::vector<uint32_t>(root_.commands.size(), kCmdNewGameStart));
}

TEST_F(ScreensTest, OtherMenuButtonsClick) {
  CMainMenuScreen menu(kBubbleScreens);
  menu.Create(kMainMenuId, plat::Rect{0, 0, 480, 640}, &root_, 8);
  Frames(60);
  speaker_.clearCalls();
  Tap(menu, 11002);
  EXPECT_TRUE(Played(kBubbleClickSound));
  EXPECT_EQ(root_.commands, std::vector<uint32_t>{kCmdMainOptions});
}

// "onScreenDelay" 60: the draw count runs one a frame until the label is
// made, two a frame after; the next level is asked for on the first frame it
// reaches 60, or on the frame after a tap. A set without a next level gives
// no screen.
TEST_F(ScreensTest, ThePuzzleLevelScreenWaitsItsDelayOrATap) {
  for (const bool tap : {false, true}) {
    root_.commands.clear();
    CPuzzleLevelScreen screen;
    screen.m_params.puzzleSet = "easy_puzzle";
    screen.m_params.level = 0;
    ASSERT_EQ(screen.Create(kPuzzleLevelId, plat::Rect{0, 0, 480, 640}, &root_, 8), Z_OK);
    int frames = 0;
    while (screen.Text() == nullptr && frames < 100) {
      Frames(1);
      ++frames;
    }
    ASSERT_NE(screen.Text(), nullptr);
    ASSERT_GE(screen.Text()->GetLines().size(), 1u);
    EXPECT_EQ(screen.Text()->GetLines()[0], CWideString(u"loading level 2"));
    const int built = screen.GetDrawCount();
    EXPECT_EQ(built, frames + 1);
    if (tap) {
      screen.PenDown(10, 10, nullptr);
      Frames(1);
      EXPECT_EQ(root_.commands.back(), kCmdNextLevel);
      continue;
    }
    int waited = 0;
    while ((root_.commands.empty() || root_.commands.back() != kCmdNextLevel) && waited < 100) {
      EXPECT_LT(screen.GetDrawCount(), 60);
      Frames(1);
      ++waited;
    }
    EXPECT_GE(screen.GetDrawCount(), 60);
    EXPECT_EQ(waited, (60 - built + 1) / 2);
  }
  CPuzzleLevelScreen last;
  last.m_params.puzzleSet = "easy_puzzle";
  int n = 0;
  while (GuiStore().FindSection(("easy_puzzle_" + std::to_string(n + 1)).c_str())) ++n;
  last.m_params.level = n;
  EXPECT_NE(last.Create(kPuzzleLevelId, plat::Rect{0, 0, 480, 640}, &root_, 8), Z_OK);
}

// The music bar sets the music volume only: the menu music plays on at any
// volume (the paddle game's bar stops it below 10).
TEST_F(ScreensTest, TheMusicBarOnlySetsTheVolume) {
  COptionsScreen options(kBubbleScreens);
  options.Create(kOptionsId, plat::Rect{0, 0, 480, 640}, &root_, 0x28);
  const plat::Rect bar = options.MusicBar();
  ASSERT_GT(bar.Width(), 0);
  CMusicChannel* music = CSoundPool::Instance().FindMusic(kBubbleMenuMusic);
  ASSERT_NE(music, nullptr);
  ASSERT_TRUE(music->IsPlaying());
  options.PenDown(bar.left, bar.top + 2, nullptr);
  options.PenUp(bar.left, bar.top + 2, nullptr);
  EXPECT_EQ(speaker_.volumeMusics(), 0);
  EXPECT_TRUE(music->IsPlaying());
}

}  // namespace
}  // namespace orbello
