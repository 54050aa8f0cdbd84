// The bubble game's screen flow, run by the root window's ticks with the
// game's own data: the intro's way to continue or to the main menu, the
// score screens' rotation, losses that qualify for a list, the puzzle flow
// to the next level or to the win screen, the in-game menu's options and
// back, and the close button on every screen.
#include "programs/orbello/root_wnd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/core/game_services.h"
#include "island/core/temp_home.h"
#include "minigames/bubble/game_wnd.h"
#include "tests/minigames/bubble/bubble_fixture.h"

namespace orbello {
namespace {

class RootWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllStores();
    DeclareDescStores({DescStoreId::kGui, DescStoreId::kAddon, DescStoreId::kSound});
    bubbletest::LoadGameTexts();
    g_pWndPackList = &g_ResPackList;
    SetProgramFolder(CWideString::FromUtf8(home_.path() + "/"));
  }
  void TearDown() override {
    root_.reset();
    SetProgramFolder(CWideString());
    ResetAllStores();
  }
  void Make() {
    root_ = std::make_unique<CRootWnd>();
    ASSERT_EQ(root_->Create(kRootId, plat::Rect{0, 0, 480, 640}, nullptr, 8), Z_OK);
  }
  // A command, then the tick that carries it out.
  void Command(uint32_t command, intptr_t p = 0) {
    root_->OnMessage(command, p, 0);
    root_->Tick(0);
  }
  int32_t ScreenId() const { return root_->CurrentScreen() ? root_->CurrentScreen()->m_nId : 0; }
  // Into a game of the new-game screen's choice.
  void StartGame() {
    Command(kCmdIntroDone);
    Command(kCmdMainNewGame);
    Command(kCmdNewGameStart);
    ASSERT_NE(root_->GameWindow(), nullptr);
  }

  island_test::TempHome home_;
  std::unique_ptr<CRootWnd> root_;
};

TEST_F(RootWndTest, TheIntroLeadsToContinueOnlyWithAFinishedSave) {
  struct Case {
    const char* file;  // null: none
    int32_t screen;
  };
  const Case cases[] = {{nullptr, kMainMenuId}, {"finalize", kContinueId}, {"maingame", kMainMenuId}};
  for (const Case& c : cases) {
    const std::string path = home_.path() + "/gamestate.ino";
    std::remove(path.c_str());
    if (c.file) {
      CInoFile f;
      const int d = f.NewDocument(1);
      f.AddSection(d, c.file, 64);  // "saved_ok" is not needed
      ASSERT_EQ(f.SaveDocument(d, plat::Utf8ToUtf16(path).c_str()), 1);
    }
    Make();
    EXPECT_EQ(ScreenId(), kIntroId);
    Command(kCmdIntroDone);
    EXPECT_EQ(ScreenId(), c.screen) << (c.file ? c.file : "no file");
    root_.reset();
  }
}

TEST_F(RootWndTest, ScoreScreensRotateByTheirDisplayTime) {
  Make();
  Command(kCmdIntroDone);
  Command(kCmdMainHighScores);
  EXPECT_EQ(ScreenId(), kClassicScoresId);
  const int classic = root_->GetDisplayTime(false);
  ASSERT_GT(classic, 1);
  for (int i = 1; i < classic; ++i) root_->Tick(0);
  EXPECT_EQ(ScreenId(), kClassicScoresId);
  root_->Tick(0);
  EXPECT_EQ(ScreenId(), kPuzzleScoresId);
  Command(kCmdPuzzleScoresBack);
  EXPECT_EQ(ScreenId(), kMainMenuId);
}

// A loss goes to the name entry when the list of the game's type takes the
// score, else to the lose screen; the name lands in that list.
TEST_F(RootWndTest, ALossThatQualifiesAddsToItsList) {
  Make();
  StartGame();
  Command(CBubbleGameWnd::kNotifyLost, 0);  // nothing scored
  EXPECT_EQ(ScreenId(), kLoseId);
  EXPECT_EQ(root_->GameWindow(), nullptr);
  Command(kCmdLosePlayAgain);
  ASSERT_NE(root_->GameWindow(), nullptr);
  EXPECT_EQ(root_->GetScreenState(), 1);
  root_->GameWindow()->SetStartScore(120);
  Command(CBubbleGameWnd::kNotifyLost, 120);
  EXPECT_EQ(ScreenId(), kAddScoreId);
  Command(kCmdAddScoreOk);
  EXPECT_EQ(ScreenId(), kMainMenuId);
  ASSERT_EQ(root_->ClassicScores().GetEntries().size(), 1u);
  EXPECT_EQ(root_->ClassicScores().GetEntries()[0].score, 120);
  EXPECT_TRUE(root_->PuzzleScores().GetEntries().empty());
}

// A cleared puzzle level leads to the next level with the score carried,
// the last level of a set to the win screen with the puzzle score.
TEST_F(RootWndTest, PuzzleLevelsFollowEachOtherUntilTheSetIsDone) {
  Make();
  Command(kCmdIntroDone);
  Command(kCmdMainNewGame);
  CMenuButton* classic = root_->NewGameScreen()->FindButton(kClassicButton);
  CMenuButton* puzzle = root_->NewGameScreen()->FindButton(kPuzzleButton);
  classic->m_bWantedVisible = false;
  puzzle->m_bWantedVisible = true;
  Command(kCmdNewGameStart);
  ASSERT_NE(root_->GameWindow(), nullptr);
  EXPECT_EQ(root_->GameWindow()->GetGameType(), 1);
  EXPECT_EQ(root_->GameWindow()->GetPuzzleSet(), "easy_puzzle");
  root_->GameWindow()->SetStartScore(40);
  Command(CBubbleGameWnd::kNotifyPuzzleCleared);
  EXPECT_EQ(root_->GetScreenState(), 36);
  ASSERT_NE(root_->PuzzleLevelScreen(), nullptr);
  Command(kCmdNextLevel);
  ASSERT_NE(root_->GameWindow(), nullptr);
  EXPECT_EQ(root_->GameWindow()->GetPuzzleLevel(), 1);
  EXPECT_EQ(root_->GameWindow()->GetScore(), 40);
  // The last level of the set.
  int last = 0;
  while (GuiStore().FindSection(("easy_puzzle_" + std::to_string(last + 1)).c_str())) ++last;
  root_->GameWindow()->SetPuzzleLevel(last);
  Command(CBubbleGameWnd::kNotifyPuzzleCleared);
  EXPECT_EQ(root_->GetScreenState(), 31);
  EXPECT_EQ(ScreenId(), kWinId);
  EXPECT_EQ(root_->GameWindow(), nullptr);
  EXPECT_FALSE(HasSavedBubbleGame());  // the finished set is not offered again
}

TEST_F(RootWndTest, OptionsFromTheInGameMenuComeBackToTheSameGame) {
  Make();
  StartGame();
  CBubbleGameWnd* game = root_->GameWindow();
  Command(CBubbleGameWnd::kNotifyMenu);
  EXPECT_EQ(ScreenId(), kInGameMenuId);
  Command(kCmdInGameOptions);
  EXPECT_EQ(ScreenId(), kOptionsId);
  Command(kCmdOptionsBack);
  EXPECT_EQ(ScreenId(), kInGameMenuId);
  Command(kCmdInGameBack);
  EXPECT_EQ(root_->GameWindow(), game);
  EXPECT_EQ(ScreenId(), kGameWndId);
  // Main menu from the in-game menu keeps the game for later.
  Command(CBubbleGameWnd::kNotifyMenu);
  Command(kCmdInGameMainMenu);
  EXPECT_EQ(root_->GameWindow(), nullptr);
  EXPECT_TRUE(HasSavedBubbleGame());
}

TEST_F(RootWndTest, TheCloseButtonQuitsFromEveryScreen) {
  const uint32_t ways[] = {0, kCmdMainNewGame, kCmdMainOptions, kCmdMainHighScores, kCmdMainInstructions};
  for (uint32_t way : ways) {
    Make();
    Command(kCmdIntroDone);
    if (way) Command(way);
    Command(kCmdClose);
    EXPECT_EQ(root_->m_nPendingCommand, kRequestQuit) << way;
    root_.reset();
  }
}

}  // namespace
}  // namespace orbello
