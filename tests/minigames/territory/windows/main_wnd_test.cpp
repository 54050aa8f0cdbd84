// The territory game's screen flow: from the intro through the menus into a
// game and back, run by the main window's draws with the game's own data.
#include "minigames/territory/windows/main_wnd.h"

#include <gtest/gtest.h>

#include "framework/core/stores.h"
#include "minigames/shell/kept_score.h"
#include "island/core/temp_home.h"
#include "platform/kit/display.h"
#include "platform/system/files.h"
#include "tests/minigames/territory/territory_fixture.h"

namespace tessel {
namespace {

class MainWndTest : public territory_test::TerritoryTest {
 protected:
  void SetUp() override {
    TerritoryTest::SetUp();
    ASSERT_EQ(display_.Open(0, 480, 640), Z_OK);
    UserStore().NewDocument(1);
    SetProgramFolder(CWideString::FromUtf8(home_.path() + "/"));
    // The application's writer of the settings file, which holds the scores.
    SetSettingsWriter([] {
      CWideString path = GetProgramFolder();
      path += u"Settings.ino";
      return UserStore().SaveDocument(0, path.c_str()) == 1;
    });
    main_ = std::make_unique<CMainWnd>();
    main_->SetDisplay(&display_);
    main_->GameScreen().SetSettingsDocument(0);
    ASSERT_EQ(main_->Create(10001, plat::Rect{0, 0, 480, 640}, nullptr, 0), Z_OK);
  }
  void TearDown() override {
    FinishKeptScores();  // as the game's end does, before its windows go
    main_.reset();
    SetSettingsWriter(nullptr);
    SetProgramFolder(CWideString());
    TerritoryTest::TearDown();
  }
  // A command, then the draw that carries it out.
  void Command(uint32_t command) {
    main_->OnMessage(command, 0, 0);
    main_->RunStateMachine();
  }
  int32_t MenuId() const { return main_->GetMenuWindow() ? main_->GetMenuWindow()->m_nId : 0; }

  island_test::TempHome home_;
  plat::Display display_;
  std::unique_ptr<CMainWnd> main_;
};

TEST_F(MainWndTest, FromTheIntroIntoAGameAndBack) {
  EXPECT_EQ(main_->GetScreenState(), 5);
  EXPECT_EQ(MenuId(), kIntroWnd);
  Command(kCmdIntroDone);  // no saved game: the main menu
  EXPECT_EQ(main_->GetScreenState(), 3);
  EXPECT_EQ(MenuId(), kMainMenuWnd);

  Command(kCmdNewGame);
  EXPECT_EQ(main_->GetScreenState(), 1);
  EXPECT_EQ(main_->GetMenuWindow(), nullptr);
  EXPECT_TRUE(main_->GameScreen().m_bVisible);

  // The top panel's menu button pauses into the in-game menu; options
  // opened there come back to it.
  Command(kCmdMenuButton);
  EXPECT_EQ(main_->GetScreenState(), 14);
  EXPECT_FALSE(main_->GameScreen().m_bVisible);
  Command(kCmdInGameOptions);
  EXPECT_EQ(MenuId(), kOptionsWnd);
  Command(kCmdOptionsBack);
  EXPECT_EQ(main_->GetScreenState(), 14);
  EXPECT_EQ(MenuId(), kInGameMenuWnd);
  Command(kCmdInGameBack);
  EXPECT_EQ(main_->GetScreenState(), 1);
  EXPECT_TRUE(main_->GameScreen().m_bVisible);

  // Leaving for the main menu drops the saved game.
  main_->GameScreen().SaveGame();
  ASSERT_TRUE(HasGameSave(UserStore()));
  Command(kCmdMenuButton);
  Command(kCmdInGameMainMenu);
  EXPECT_EQ(MenuId(), kMainMenuWnd);
  EXPECT_FALSE(HasGameSave(UserStore()));

  // A level-done command outside play starts nothing.
  Command(kCmdLevelDone);
  EXPECT_EQ(MenuId(), kMainMenuWnd);
  EXPECT_FALSE(main_->GameScreen().m_bVisible);

  main_->OnMessage(kWndMsgClick, 0, kMenuCloseButtonId);
  EXPECT_EQ(main_->m_nPendingCommand, kRequestQuit);
}

TEST_F(MainWndTest, AGameLostWithPointsAsksForANameAndReportsThemOnce) {
  Command(kCmdIntroDone);
  Command(kCmdNewGame);
  main_->GameScreen().Field().m_nScore = 120;
  Command(kCmdGameLost);
  EXPECT_EQ(MenuId(), kAddScoreWnd);
  Command(kCmdAddScoreOk);
  EXPECT_EQ(MenuId(), kMainMenuWnd);
  ASSERT_EQ(main_->HighScores().GetCount(), 1);
  FinishKeptScores();
  main_.reset();  // the end of the program writes the files

  CInoFile report;
  report.SetScramble(1);
  ASSERT_GE(report.LoadFile(CWideString::FromUtf8(home_.path() + "/PlugInData.ino").c_str()), 0);
  int reports = 0;
  for (int i = 0; i < report.GetSectionCount(); ++i)
    if (std::string(report.GetSection(i)->GetName()) == "ZephPlugInInfo") {
      ++reports;
      EXPECT_STREQ(report.GetSection(i)->FindValue("1_res_add"), "120");
    }
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(plat::FileExists(home_.path() + "/HighScores.sco"));
}

TEST_F(MainWndTest, ASaveIsRequestedEvery601Ticks) {
  for (int i = 0; i < 600; ++i) main_->Tick(0);
  EXPECT_NE(main_->m_nPendingCommand, kRequestSave);
  main_->Tick(0);
  EXPECT_EQ(main_->m_nPendingCommand, kRequestSave);
}

}  // namespace
}  // namespace tessel
