// The paddle game around its core, with the built packages: the screen
// manager's flow (command, tick, the screen shown), the game window's saved
// game, end and earnings, and the menu screens' own behaviour (volume bars,
// name entry, the end-game question).
#include <filesystem>
#include <fstream>

#include "framework/core/registry_key.h"
#include "framework/ui/edit_box.h"
#include "framework/ui/message_box.h"
#include "suite/game_services.h"
#include "minigames/paddle/geometry.h"
#include "minigames/paddle/paddle.h"
#include "minigames/paddle/windows/game_wnd.h"
#include "minigames/paddle/windows/menu_screens.h"
#include "minigames/paddle/windows/screen_manager.h"
#include "minigames/shell/kept_score.h"
#include "paddle_fixture.h"
#include "tests/platform/system/temp_home.h"

namespace {

using caromix::kUnitsPerPixel;
using paddletest::PaddleTest;

// A screen manager over the built data in a fresh suite home, ticked as the
// application does (tick pass, then the deferred deletions).
class ScreensTest : public PaddleTest {
 protected:
  // The window package list is pointed at the shared package list and the program folder at the
  // temp home, so save and score files land in that home. Two levels are set, each a full row of B
  // and four G.
  void SetUp() override {
    PaddleTest::SetUp();
    g_pWndPackList = &g_ResPackList;
    SetProgramFolder(CWideString::FromUtf8(home.path() + "/"));
    g_sLevelText = paddletest::Levels(2, paddletest::Level({"BBBBBBBBBBBBBBBB", "", "GGGG"}));
  }
  // Kept scores are finished first. The manager is then destroyed and its deferred deletions
  // flushed before the root is cleared, and the base fixture's TearDown runs last.
  void TearDown() override {
    FinishKeptScores();  // as the game's end does
    manager.reset();
    CBaseWnd::FlushDeferredDeletes();
    CBaseWnd::SetRootWnd(nullptr);
    SetProgramFolder(CWideString());
    g_pWndPackList = nullptr;
    PaddleTest::TearDown();
  }
  // Replaces any earlier manager, creates it full-screen at 480 by 640 and makes it the root, so
  // tree ticks and char dispatch reach it.
  CScreenManagerWnd& Make() {
    manager = std::make_unique<CScreenManagerWnd>();
    EXPECT_EQ(manager->Create(kScreenManagerId, plat::Rect{0, 0, 480, 640}, nullptr, 0), Z_OK);
    CBaseWnd::SetRootWnd(manager.get());
    return *manager;
  }
  // Game frames: the tick pass, the draw pass, then the deferred deletions.
  void Tick(int times = 1) {
    // Deletions are flushed after both the tick pass and the draw pass, so a window closed during
    // either pass is gone before the next step runs.
    for (int i = 0; i < times; ++i) {
      CBaseWnd::TickTree(manager.get(), 0);
      CBaseWnd::FlushDeferredDeletes();
      CBaseWnd::DrawTree(manager.get(), screen, 0, 0, screen.Bounds(), 0);
      CBaseWnd::FlushDeferredDeletes();
    }
  }
  // Calls OnMessage directly. As the tests below check, a command takes effect only on the
  // following Tick.
  void Send(uint32_t command, intptr_t p = 0) { manager->OnMessage(command, p, 0); }
  // Returns 0 when the manager shows no screen, otherwise that screen's id.
  int32_t Shown() const {
    const CBaseWnd* w = manager->CurrentScreen();
    return w != nullptr ? w->m_nId : 0;
  }
  std::string SavePath() const { return home.path() + "/savedstate.ino"; }

  testutil::TempHome home;
  CImageSurface screen{480, 640};
  std::unique_ptr<CScreenManagerWnd> manager;
};

// Each step sends a command with its parameter, ticks once, and checks the shown screen id and the
// manager's state number. Cases with savedGame set write a real save first. The loss parameter
// picks the path: 0 leads to the lose screen, 120 to the add-score screen.
TEST_F(ScreensTest, CommandsTakeEffectOnTheNextTick) {
  struct Step {
    uint32_t command;
    intptr_t p;
    int32_t shown;
    int state;
  };
  const struct {
    const char* what;
    bool savedGame;
    std::vector<Step> steps;
  } cases[] = {
      {"intro to the main menu", false, {{kCmdIntroDone, 0, kMainMenuScreenId, 2}}},
      {"intro to continue with a saved game", true, {{kCmdIntroDone, 0, kContinueScreenId, 14}}},
      {"new game", false, {{kCmdIntroDone, 0, kMainMenuScreenId, 2}, {kCmdMainNewGame, 0, kPaddleGameWndId, 1}}},
      {"a loss of 0 points", false,
       {{kCmdIntroDone, 0, kMainMenuScreenId, 2}, {kCmdMainNewGame, 0, kPaddleGameWndId, 1},
        {kPaddleGameLost, 0, kLoseScreenId, 21}, {kCmdLoseMainMenu, 0, kMainMenuScreenId, 2}}},
      {"a qualifying loss", false,
       {{kCmdIntroDone, 0, kMainMenuScreenId, 2}, {kCmdMainNewGame, 0, kPaddleGameWndId, 1},
        {kPaddleGameLost, 120, kAddScoreScreenId, 18}, {kCmdAddScoreOk, 0, kMainMenuScreenId, 2}}},
      {"options from the main menu", false,
       {{kCmdIntroDone, 0, kMainMenuScreenId, 2}, {kCmdMainOptions, 0, kOptionsScreenId, 7},
        {kCmdOptionsBack, 0, kMainMenuScreenId, 2}}},
      {"options from the game", false,
       {{kCmdIntroDone, 0, kMainMenuScreenId, 2}, {kCmdMainNewGame, 0, kPaddleGameWndId, 1},
        {kPaddleGameMenu, 0, kInGameMenuScreenId, 33}, {kCmdInGameOptions, 0, kOptionsScreenId, 8},
        {kCmdOptionsBack, 0, kInGameMenuScreenId, 33}, {kCmdInGameBack, 0, kPaddleGameWndId, 1}}},
      {"options back elsewhere is ignored", false,
       {{kCmdIntroDone, 0, kMainMenuScreenId, 2}, {kCmdOptionsBack, 0, kMainMenuScreenId, 2}}},
      {"commands nobody handles", false,
       {{kCmdIntroDone, 0, kMainMenuScreenId, 2}, {14102, 0, kMainMenuScreenId, 2}, {18602, 0, kMainMenuScreenId, 2},
        {13103, 0, kMainMenuScreenId, 2}, {16602, 0, kMainMenuScreenId, 2}}},
      {"high scores and instructions", false,
       {{kCmdIntroDone, 0, kMainMenuScreenId, 2}, {kCmdMainHighScores, 0, kHighScoresScreenId, 12},
        {kCmdHighScoresBack, 0, kMainMenuScreenId, 2}, {kCmdMainInstructions, 0, kInstructionsScreenId, 30},
        {kCmdInstructionsBack, 0, kMainMenuScreenId, 2}}},
      {"a won game without a qualifying score", false,
       {{kCmdIntroDone, 0, kMainMenuScreenId, 2}, {kCmdMainNewGame, 0, kPaddleGameWndId, 1},
        {kPaddleGameWon, 0, kWinScreenId, 25}, {kCmdWinClosed, 0, kMainMenuScreenId, 2}}},
  };
  for (const auto& c : cases) {
    // Each case starts without a save unless it writes one below.
    std::filesystem::remove(SavePath());
    if (c.savedGame) {
      // A real saved game: a game window closed during play.
      CPaddleGameWnd game;
      game.Create(kPaddleGameWndId, plat::Rect{0, 0, 480, 640}, nullptr, 0);
      ASSERT_EQ(game.StartNewGame(), 1);
    }
    Make();
    for (const Step& s : c.steps) {
      Send(s.command, s.p);
      Tick();
      EXPECT_EQ(Shown(), s.shown) << c.what << ", after " << s.command;
      EXPECT_EQ(manager->GetState(), s.state) << c.what << ", after " << s.command;
    }
    // Dropping the manager and flushing lets the next case's Make start a fresh flow.
    manager.reset();
    CBaseWnd::FlushDeferredDeletes();
  }
}

// Options and high scores are both sent before one tick, and only the later one shows. After Close
// the manager holds a quit request, and the close screen gets z-order 1000 and is the last child.
TEST_F(ScreensTest, TheLastCommandBeforeATickWinsAndCloseQuitsFromAnywhere) {
  Make();
  Send(kCmdIntroDone);
  Tick();
  Send(kCmdMainOptions);
  Send(kCmdMainHighScores);
  Tick();
  EXPECT_EQ(Shown(), kHighScoresScreenId);
  Send(kCmdClose);
  Tick();
  EXPECT_EQ(manager->m_nPendingCommand, kPaddleRequestQuit);
  EXPECT_EQ(manager->CloseScreen()->m_nZOrder, 1000);
  EXPECT_EQ(manager->m_children[manager->m_children.GetSize() - 1], manager->CloseScreen()) << "drawn last";
}

// Under the in-game menu the game pauses. Going back must find the same window pointer, level,
// running state and game music. Play again must give a running game window on screen.
TEST_F(ScreensTest, ThePausePathKeepsTheSameGame) {
  Make();
  Send(kCmdIntroDone);
  Tick();
  Send(kCmdMainNewGame);
  Tick();
  CPaddleGameWnd* game = manager->GameWindow();
  ASSERT_NE(game, nullptr);
  Tick(5);
  const int level = game->State().GetLevel();
  Send(kPaddleGameMenu);
  Tick();
  EXPECT_FALSE(game->State().IsRunning()) << "paused under the menu";
  Send(kCmdInGameBack);
  Tick();
  EXPECT_EQ(manager->GameWindow(), game);
  EXPECT_TRUE(game->State().IsRunning());
  EXPECT_EQ(game->State().GetLevel(), level);
  EXPECT_EQ(CSoundPool::Instance().GetCurrentMusic(), kPaddleGameMusic);

  // Play again discards this game for a new one.
  Send(kPaddleGameMenu);
  Tick();
  Send(kCmdInGamePlayAgain);
  Tick();
  ASSERT_NE(manager->GameWindow(), nullptr);
  EXPECT_TRUE(manager->GameWindow()->State().IsRunning());
  EXPECT_EQ(Shown(), kPaddleGameWndId);
}

// With 250 points and no lives, two ticks bring the add-score screen. "ann!42x" is typed, and the
// '!' and the sixth character are dropped. Enter, key 13, presses OK. Ticking stops at state 2,
// the main menu state in the table above.
TEST_F(ScreensTest, AQualifyingScoreReachesTheListAndHighScores) {
  Make();
  Send(kCmdIntroDone);
  Tick();
  Send(kCmdMainNewGame);
  Tick();
  manager->GameWindow()->State().SetScore(250);
  manager->GameWindow()->State().SetLives(0);
  Tick(2);  // the game window reports the loss, the manager acts on it
  ASSERT_NE(manager->AddScoreScreen(), nullptr);
  EXPECT_EQ(manager->AddScoreScreen()->GetScore(), 250);
  EXPECT_FALSE(std::filesystem::exists(SavePath())) << "a finished game leaves no save";
  Tick(40);  // the buttons drop in
  for (char16_t c : std::u16string(u"ann!42x")) CBaseWnd::DispatchChar(manager.get(), c, 0);
  // Enter acts as OK: the OK button plays its pressed look, then the command.
  manager->AddScoreScreen()->GetEditBox()->KeyDown(0, 13);
  for (int i = 0; i < 20 && manager->GetState() != 2; ++i) Tick();
  ASSERT_EQ(manager->ScoreList()->GetEntries().size(), 1u);
  EXPECT_EQ(manager->ScoreList()->GetEntries()[0].name, CWideString(u"ann42")) << "letters and digits, five at most";
  EXPECT_EQ(manager->ScoreList()->GetEntries()[0].score, 250);
  // Finishing kept scores writes the score file into the temp home.
  FinishKeptScores();
  EXPECT_TRUE(std::filesystem::exists(home.path() + "/HighScores.sco"));
}

// The first window is destroyed inside the block while playing, which writes the scrambled save.
// The continued game must bring back level, lives, score, start score 1000, the living brick
// count, cell (0,0)'s item 7 and a ball stuck on the paddle.
TEST_F(ScreensTest, ClosingDuringPlaySavesAndContinuingRestores) {
  int level = 0, lives = 0, score = 0, bricks = 0;
  {
    CPaddleGameWnd game;
    game.Create(kPaddleGameWndId, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    ASSERT_EQ(game.StartNewGame(), 1);
    game.State().SetScore(1000);
    game.State().SetLives(3);
    game.Manager().GetField()->GetCell(0, 0)->m_nItemID = 7;
    level = game.State().GetLevel();
    lives = game.State().GetLives();
    score = game.State().GetScore();
    bricks = game.Manager().GetField()->LivingCount();
  }
  CInoFile saved;
  saved.SetScramble(1);
  ASSERT_GE(saved.LoadFile(CWideString::FromUtf8(SavePath()).c_str()), 0);
  ASSERT_NE(saved.FindSection("saved_status"), nullptr);
  EXPECT_EQ(saved.FindSection("saved_status")->GetInt("finalized", 0), 1);

  CPaddleGameWnd game;
  game.Create(kPaddleGameWndId, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  game.ContinueSavedGame();
  EXPECT_EQ(game.State().GetLevel(), level);
  EXPECT_EQ(game.State().GetLives(), lives);
  EXPECT_EQ(game.State().GetScore(), score);
  EXPECT_EQ(game.State().GetStartScore(), 1000);
  EXPECT_EQ(game.Manager().GetField()->LivingCount(), bricks);
  EXPECT_EQ(game.Manager().GetField()->GetCell(0, 0)->m_nItemID, 7);
  ASSERT_GE(game.Manager().BallCount(), 1);
  EXPECT_NE(game.Manager().GetBall(0)->IsStuck(), 0) << "a new ball on the paddle";
}

// The points gained since the game started or continued, as "brick".
std::string Reported() {
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  CWideString path;
  key.GetString(path, u"PlugInData", nullptr);
  CInoFile file;
  file.SetScramble(1);
  if (path.IsEmpty() || file.LoadFile(path.c_str()) < 0) return "";
  std::string seen;
  for (int i = 0; i < file.GetSectionCount(); ++i) {
    CInoSection* s = file.GetSection(i);
    if (std::string(s->GetName()) == "ZephPlugInInfo")
      seen += std::string(s->FindValue("plugin_name")) + ":" + s->FindValue("1_res_name") + ":" +
              s->FindValue("1_res_add") + ";";
  }
  return seen;
}

// Closing at 0 reports nothing, and closing at 1000 reports 1000. Continuing from 1000 and closing
// at 1300 adds only 1300 - 1000 = 300 after the earlier entry.
TEST_F(ScreensTest, TheGameWindowPaysOnlyThePointsItGained) {
  {
    CPaddleGameWnd game;
    game.Create(kPaddleGameWndId, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    ASSERT_EQ(game.StartNewGame(), 1);
  }
  EXPECT_EQ(Reported(), "") << "a new game closed at 0 points";
  {
    CPaddleGameWnd game;
    game.Create(kPaddleGameWndId, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    ASSERT_EQ(game.StartNewGame(), 1);
    game.State().SetScore(1000);
  }
  EXPECT_EQ(Reported(), "Pingrove II:brick:1000;");
  {
    CPaddleGameWnd game;
    game.Create(kPaddleGameWndId, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    game.ContinueSavedGame();
    ASSERT_EQ(game.State().GetScore(), 1000);
    game.State().SetScore(1300);
  }
  EXPECT_EQ(Reported(), "Pingrove II:brick:1000;Pingrove II:brick:300;");
}

// Start pressed and released before a tick still frees the stuck ball, and the fire flag is clear
// afterwards. Hovering 120 pixels left of the paddle's pixel position moves it exactly there
// within 30 ticks. Holding Right then moves it further right.
TEST_F(ScreensTest, AFirePressBetweenTicksCountsAndAHoveringPointerSteers) {
  CPaddleGameWnd game;
  game.Create(kPaddleGameWndId, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  ASSERT_EQ(game.StartNewGame(), 1);
  game.Tick(0);
  ASSERT_GE(game.Manager().BallCount(), 1);
  ASSERT_NE(game.Manager().GetBall(0)->IsStuck(), 0);
  // Pressed and released between two ticks: the tick still fires, once.
  game.KeyDown(kWndKeyStart, 0);
  game.KeyUp(kWndKeyStart, 0);
  game.Tick(0);
  EXPECT_EQ(game.Manager().GetBall(0)->IsStuck(), 0);
  EXPECT_EQ(game.GetInputFlags() & CPaddleGameWnd::kInputFire, 0u);

  // The pointer moving over the field with no button held: the paddle goes
  // there over a few ticks and stays with it; an arrow key takes over.
  const CPaddle* paddle = game.Manager().GetPaddle();
  const int start = paddle->GetX();
  const int target = start / kUnitsPerPixel - 120;
  game.PointerHover(target, 600, nullptr);
  for (int i = 0; i < 30; ++i) game.Tick(0);
  EXPECT_EQ(paddle->GetX(), target * kUnitsPerPixel);
  game.KeyDown(kWndKeyRight, 0);
  game.Tick(0);
  EXPECT_GT(paddle->GetX(), target * kUnitsPerPixel);
  game.KeyUp(kWndKeyRight, 0);
}

// Records the commands a window sends its parent.
struct Parent : CBaseWnd {
  // Records each message with its parameter, then hands it to the base handler.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    notes.emplace_back(type, p);
    return CBaseWnd::OnMessage(type, p, a);
  }
  std::vector<std::pair<uint32_t, intptr_t>> notes;
};

// The game is a child of the recording parent. Each of three ticks after the loss sends the lost
// notice with the score 42. A file written at the save path before deletion must be gone
// afterwards.
TEST_F(ScreensTest, ALostGameReportsOnEveryTickAndLeavesNoSave) {
  Parent parent;
  {
    auto* game = new CPaddleGameWnd();
    game->Create(kPaddleGameWndId, plat::Rect{0, 0, 480, 640}, &parent, 0);
    ASSERT_EQ(game->StartNewGame(), 1);
    game->State().SetScore(42);
    game->State().SetLives(0);
    for (int i = 0; i < 3; ++i) game->Tick(0);
    EXPECT_EQ(parent.notes, (std::vector<std::pair<uint32_t, intptr_t>>(3, {kPaddleGameLost, 42})));
    std::ofstream(SavePath()) << "old";
    delete game;
  }
  EXPECT_FALSE(std::filesystem::exists(SavePath()));
}

}  // namespace
