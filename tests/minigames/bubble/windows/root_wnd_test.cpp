// The bubble game's screen flow, run by the root window's ticks with the
// game's own data: the intro's way to continue or to the main menu, the
// score screens' rotation, losses that qualify for a list, the puzzle flow
// to the next level or to the win screen, the in-game menu's options and
// back, the close button on every screen, and the about box that never
// ends the program.
#include "minigames/bubble/windows/root_wnd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "suite/game_services.h"
#include "minigames/bubble/windows/game_wnd.h"
#include "minigames/shell/kept_score.h"
#include "orbello_fixture.h"

namespace orbello {
namespace {

class RootWndTest : public OrbelloGuiTest {
 protected:
  void TearDown() override {
    FinishKeptScores();  // as the game's end does
    CBaseWnd::SetRootWnd(nullptr);
    root_.reset();
    OrbelloGuiTest::TearDown();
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

// The score screens take turns after their "showDelay" ticks; a delay of 0
// keeps the first one up.
TEST_F(RootWndTest, ScoreScreensRotateByTheirDisplayTime) {
  for (const bool stopped : {false, true}) {
    if (stopped) {
      // A writable copy of the section in its place, with a delay of 0.
      const int index = GuiStore().FindSectionIndex("hs_classic_wnd");
      ASSERT_GE(index, 0);
      const int copy = GuiStore().AddSectionCopy(GuiStore().NewDocument(0), GuiStore().GetSection(index),
                                                 "hs_classic_wnd", 64);
      ASSERT_GE(copy, 0);
      ASSERT_EQ(GuiStore().DeleteSection(index), 1);
      CInoSection* s = GuiStore().FindSection("hs_classic_wnd");
      ASSERT_NE(s, nullptr);
      s->DeleteKey("showDelay");
      ASSERT_EQ(s->SetValue("showDelay", "0"), 1);
    }
    Make();
    Command(kCmdIntroDone);
    Command(kCmdMainHighScores);
    EXPECT_EQ(ScreenId(), kClassicScoresId);
    const int classic = root_->GetDisplayTime(false);
    if (stopped) {
      EXPECT_EQ(classic, 0);
      for (int i = 0; i < 400; ++i) root_->Tick(0);
      EXPECT_EQ(ScreenId(), kClassicScoresId);
      root_.reset();
      continue;
    }
    ASSERT_GT(classic, 1);
    for (int i = 1; i < classic; ++i) root_->Tick(0);
    EXPECT_EQ(ScreenId(), kClassicScoresId);
    root_->Tick(0);
    EXPECT_EQ(ScreenId(), kPuzzleScoresId);
    Command(kCmdPuzzleScoresBack);
    EXPECT_EQ(ScreenId(), kMainMenuId);
    root_.reset();
  }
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

// A classic and a puzzle score go to their own lists, and both into the
// one HighScores.sco of the game.
TEST_F(RootWndTest, BothModesSignTheOneHighScoreFile) {
  Make();
  StartGame();
  root_->GameWindow()->SetStartScore(120);
  Command(CBubbleGameWnd::kNotifyLost, 120);
  ASSERT_EQ(ScreenId(), kAddScoreId);
  Command(kCmdAddScoreOk);
  Command(kCmdMainNewGame);
  root_->NewGameScreen()->FindButton(kClassicButton)->m_bWantedVisible = false;
  root_->NewGameScreen()->FindButton(kPuzzleButton)->m_bWantedVisible = true;
  Command(kCmdNewGameStart);
  ASSERT_NE(root_->GameWindow(), nullptr);
  ASSERT_EQ(root_->GameWindow()->GetGameType(), 1);
  root_->GameWindow()->SetStartScore(90);
  Command(CBubbleGameWnd::kNotifyLost, 90);
  ASSERT_EQ(ScreenId(), kAddScoreId);
  Command(kCmdAddScoreOk);
  ASSERT_EQ(root_->ClassicScores().GetEntries().size(), 1u);
  EXPECT_EQ(root_->ClassicScores().GetEntries()[0].score, 120);
  ASSERT_EQ(root_->PuzzleScores().GetEntries().size(), 1u);
  EXPECT_EQ(root_->PuzzleScores().GetEntries()[0].score, 90);
  FinishKeptScores();
  std::ifstream in(home_.path() + "/HighScores.sco");
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "1002|1|Vrn Orbello");
  EXPECT_EQ(lines[1].substr(lines[1].find('|')), "|120|");
  EXPECT_EQ(lines[2].substr(lines[2].find('|')), "|90|");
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

// The about box is shown on a tap in the game's info rectangle; its OK
// closes it and the game goes on: no box ends the program.
TEST_F(RootWndTest, TheAboutBoxOnlyClosesOnOk) {
  Make();
  CBaseWnd::SetRootWnd(root_.get());
  StartGame();
  CBubbleGameWnd* game = root_->GameWindow();
  const plat::Rect& info = game->InfoRect();
  const ZPoint at{info.left + 1, info.top + 1};
  game->PenDown(at.x, at.y, &at);
  CBaseWnd* box = game->AboutBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->m_pParent, root_.get());
  box->OnMessage(kWndMsgClick, 0, kMsgBoxOkId);
  CBaseWnd::FlushDeferredDeletes();
  root_->Tick(0);
  EXPECT_EQ(game->AboutBox(), nullptr);
  EXPECT_NE(root_->m_nPendingCommand, kRequestQuit);
  EXPECT_EQ(root_->GameWindow(), game);
  EXPECT_EQ(ScreenId(), kGameWndId);
  // Even an OK of such a box that reaches the root leaves the program alone.
  CMessageBox other;
  other.m_nId = CBubbleGameWnd::kAboutBoxId;
  root_->OnMessage(kWndMsgBoxAnswer, reinterpret_cast<intptr_t>(&other), kMsgBoxAnswerOk);
  root_->Tick(0);
  EXPECT_NE(root_->m_nPendingCommand, kRequestQuit);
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
