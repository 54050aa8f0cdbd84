// The game screen headless on the shipped data: new games, the top panel's
// labels, the saved game, and whole levels played tick by tick with
// scripted keys to a pass and to a loss.
#include "territory_fixture.h"

#include <algorithm>

#include "minigames/territory/windows/game_screen.h"
#include "platform/kit/display.h"

namespace territory_test {
namespace {

class GameScreenTest : public TerritoryTest {
 protected:
  void SetUp() override {
    TerritoryTest::SetUp();
    ASSERT_EQ(display_.Open(0, 480, 640), Z_OK);
    document_ = UserStore().NewDocument(1);
    main_.Create(10001, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    MakeScreen();
  }
  void TearDown() override {
    screen_.reset();
    TerritoryTest::TearDown();
  }
  void MakeScreen() {
    screen_ = std::make_unique<CGameScreen>();
    screen_->SetDisplay(&display_);
    screen_->SetSettingsDocument(document_);
    ASSERT_EQ(screen_->Create(10002, plat::Rect{0, 0, 480, 640}, &main_, 0), Z_OK);
    plat::SRand(20240);  // the screen seeds from the clock; the tests want one sequence
  }
  // One game tick and one frame, as the application runs them.
  void Frame() {
    CBaseWnd::TickTree(screen_.get(), 0);
    CBaseWnd::DrawTree(screen_.get(), *display_.BackBuffer(), 0, 0, plat::Rect{0, 0, 480, 640}, 0);
    ++frames_;
  }
  CTextLabel* Label(int32_t id) { return static_cast<CTextLabel*>(CBaseWnd::FindChildById(&screen_->TopPanel(), id)); }
  std::u16string LabelText(int32_t id) {
    CTextLabel* l = Label(id);
    return l && !l->GetLines().empty() ? std::u16string(l->GetLines()[0].c_str()) : std::u16string();
  }
  void Key(int32_t code) { screen_->KeyDown(code, 0); }

  // A player who closes vertical cuts from band to band between the enemy
  // and the far edge of the wood, and starts each cut when the enemy is far
  // from the line and moving away, until the level is done.
  bool PlayToPass(int limit) {
    CGameField& f = screen_->Field();
    enum { kWalk, kCut } phase = kWalk;
    int target = 232;
    while (frames_ < limit && main_.Count(kCmdLevelDone) == 0 && f.m_nLives > 0) {
      CCutter* c = f.GetCutter();
      if (c == nullptr) return false;
      const CGameObject* enemy = Enemy(f);
      if (c->IsHit()) {
        phase = kWalk;
      } else if (phase == kWalk) {
        target = NextCut(f, enemy);
        int dx = target - c->CellX();
        if (std::abs(dx) <= 2) {
          bool clear = enemy == nullptr || (std::abs(enemy->CellX() - target) > 70 &&
                                            (enemy->CellX() - target) * enemy->m_vel.x > 0);
          if (c->GetDirection() != kDirNone) Key(255);
          if (clear) {
            Key(c->CellY() > 272 ? kWndKeyUp : kWndKeyDown);
            phase = kCut;
          }
        } else if (c->GetDirection() != (dx > 0 ? kDirRight : kDirLeft)) {
          Key(dx > 0 ? kWndKeyRight : kWndKeyLeft);
        }
      } else if (c->m_vel.x == 0 && c->m_vel.y == 0) {
        phase = kWalk;
      }
      Frame();
    }
    return main_.Count(kCmdLevelDone) > 0;
  }
  static const CGameObject* Enemy(CGameField& f) {
    for (int i = 0; i < f.GetObjectCount(); ++i)
      if (f.GetObject(i)->m_nMoveOn == 2 && !f.GetObject(i)->IsDying()) return f.GetObject(i);
    return nullptr;
  }
  static int NextCut(CGameField& f, const CGameObject* enemy) {
    int lo = f.Mask().Width(), hi = -1;
    for (int x = 0; x < f.Mask().Width(); ++x)
      if (f.Mask().At(x, 270) & MASK_WOOD) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    if (hi < 0) return 232;
    int ex = enemy ? enemy->CellX() : (lo + hi) / 2;
    return ex > (lo + hi) / 2 ? lo + (ex - lo) / 2 : ex + (hi - ex) / 2;
  }

  plat::Display display_;
  int document_ = 0;
  RecordingWnd main_;
  std::unique_ptr<CGameScreen> screen_;
  int frames_ = 0;
};

TEST_F(GameScreenTest, NewGameLoadsTheFirstLevelWithTheStartValues) {
  ASSERT_EQ(screen_->NewGame(1, 1), Z_OK);
  EXPECT_EQ(screen_->GetLevelLimit(), 6);
  EXPECT_EQ(screen_->Field().m_nLives, 5);
  EXPECT_EQ(screen_->Field().m_nScore, 0);
  Frame();
  EXPECT_EQ(LabelText(kIdLivesLabel), u"x5");
  EXPECT_EQ(LabelText(kIdScoreLabel), u"0");
  screen_->Field().m_nLives = 3;
  screen_->Field().m_nScore = 42;
  EXPECT_EQ(LabelText(kIdLivesLabel), u"x5");  // labels change on ticks only
  Frame();
  EXPECT_EQ(LabelText(kIdLivesLabel), u"x3");
  EXPECT_EQ(LabelText(kIdScoreLabel), u"42");
  // The frame shows the top panel, the wood and the bottom panel.
  const plat::Surface& back = *display_.BackBuffer();
  EXPECT_NE(back.GetPixel(100, 300), 0);
  EXPECT_NE(back.GetPixel(100, 300), plat::kColorKey565);
  EXPECT_NE(back.GetPixel(5, 5), 0);
  EXPECT_NE(back.GetPixel(5, 630), 0);
}

TEST_F(GameScreenTest, EveryLevelOfTheDataLoads) {
  ASSERT_EQ(screen_->NewGame(1, 1), Z_OK);
  for (int level = 2; level <= 6; ++level) {
    ASSERT_EQ(screen_->NextLevel(), Z_OK) << level;
    CGameField& f = screen_->Field();
    EXPECT_NE(f.GetCutter(), nullptr) << level;
    EXPECT_GT(f.m_nPassPercent, f.m_nInitialPercent) << level;
    const int objects = f.GetObjectCount();
    EXPECT_GE(objects, 2) << level;
    for (int i = 0; i < 60; ++i) Frame();
    // Every object stands on its own ground: none was taken off as misplaced.
    EXPECT_EQ(f.GetObjectCount(), objects) << level;
    EXPECT_NE(f.GetCutter(), nullptr);
  }
  EXPECT_EQ(screen_->NextLevel(), kResultLastLevelPassed);
}

TEST_F(GameScreenTest, PlaysTheFirstLevelToAPassWithKeys) {
  ASSERT_EQ(screen_->NewGame(1, 1), Z_OK);
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_TRUE(PlayToPass(6000)) << "percent " << screen_->Field().m_nPercent;
  CGameField& f = screen_->Field();
  EXPECT_EQ(f.m_nLives, 5);
  EXPECT_EQ(LabelText(kIdScoreLabel), u"100");
  EXPECT_GE(f.m_nPercent, 65);
  EXPECT_GT(f.m_nScore, 0);
  EXPECT_GT(screen_->PointsSinceLastReport(), 0);
  EXPECT_EQ(screen_->PointsSinceLastReport(), 0);
  // Removed wood shows the meadow: the field's back surface there is the
  // background image's pixel.
  const plat::Surface& back = *display_.BackBuffer();
  int shown = 0;
  for (int y = 30; y < 520; y += 7)
    for (int x = 30; x < 440; x += 7)
      if (f.Mask().At(x, y) == MASK_REMOVED)
        shown += back.GetPixel(x + 8, y + 56) == f.m_backImage.GetFrameSurface(-1)->GetPixel(x + 8, y + 8);
  EXPECT_GT(shown, 1000);
  // The command repeats until the main window acts; the next level loads.
  Frame();
  EXPECT_GE(main_.Count(kCmdLevelDone), 2);
  EXPECT_EQ(screen_->NextLevel(), Z_OK);
  EXPECT_EQ(f.m_nScoreAtLevelStart, f.m_nScore);
}

TEST_F(GameScreenTest, RunningIntoTheOwnTrailLosesTheGameAndNothingIsLeftToContinue) {
  ASSERT_EQ(screen_->NewGame(1, 1), Z_OK);
  CGameField& f = screen_->Field();
  for (int i = 0; i < 5; ++i) Frame();
  int guard = 0;
  while (f.m_nLives > 0 && guard++ < 5000) {
    CCutter* c = f.GetCutter();
    if (!c->IsHit() && c->GetDirection() == kDirNone && c->CellY() > 500) {
      Key(kWndKeyUp);
    } else if (!c->IsHit() && c->GetDirection() == kDirUp && c->CellY() < 480) {
      Key(255);  // stop, then back into the trail
      Frame();
      Key(kWndKeyDown);
    }
    Frame();
  }
  ASSERT_EQ(f.m_nLives, 0);
  Frame();
  Frame();
  EXPECT_GE(main_.Count(kCmdGameLost), 2);  // every tick while the lives are 0
  screen_.reset();  // program end: a lost game is not saved
  EXPECT_FALSE(HasGameSave(UserStore()));
  MakeScreen();
  EXPECT_EQ(screen_->ContinueSavedGame(), ZE_FAIL);
}

TEST_F(GameScreenTest, OnlyAGameLeftUnfinishedIsSavedAtTheEnd) {
  // Left in the middle of level 2 with a life lost on the way: the level's
  // start values are saved and continued.
  ASSERT_EQ(screen_->NewGame(1, 2), Z_OK);
  Frame();
  screen_->Field().m_nLives = 4;
  screen_.reset();
  CGameSave save;
  ASSERT_TRUE(ReadGameSave(UserStore(), &save));
  EXPECT_EQ(save.level, 2);
  EXPECT_EQ(save.lives, 5);
  MakeScreen();
  ASSERT_EQ(screen_->ContinueSavedGame(), Z_OK);
  EXPECT_EQ(screen_->Field().m_nLives, 5);
  DeleteGameSave(UserStore());  // as the main window does after a continue
  // Won: the last level passed leaves nothing to continue.
  ASSERT_EQ(screen_->NextLevel(), Z_OK);
  while (screen_->GetLevel() < 6) ASSERT_EQ(screen_->NextLevel(), Z_OK);
  EXPECT_EQ(screen_->NextLevel(), kResultLastLevelPassed);
  screen_.reset();
  EXPECT_FALSE(HasGameSave(UserStore()));
}

TEST_F(GameScreenTest, ContinuingAboveTheLevelLimitStartsTheLastLevel) {
  ASSERT_EQ(WriteGameSave(UserStore(), document_, CGameSave{1, 9, 120, 2}), Z_OK);
  ASSERT_EQ(screen_->ContinueSavedGame(), Z_OK);
  EXPECT_EQ(screen_->GetLevel(), 6);
  EXPECT_EQ(screen_->Field().m_nScore, 120);
  EXPECT_EQ(screen_->Field().m_nLives, 2);
  EXPECT_EQ(screen_->PointsSinceLastReport(), 0);
  screen_->Field().m_nScore = 100;  // lower than reported: nothing to pay
  EXPECT_EQ(screen_->PointsSinceLastReport(), 0);
  DeleteGameSave(UserStore());
  EXPECT_FALSE(HasGameSave(UserStore()));
  EXPECT_EQ(screen_->ContinueSavedGame(), ZE_FAIL);
}

TEST_F(GameScreenTest, NewGameDeletesTheSaveAndAMissingLevelFails) {
  ASSERT_EQ(WriteGameSave(UserStore(), document_, CGameSave{1, 3, 10, 1}), Z_OK);
  EXPECT_EQ(screen_->NewGame(1, 7), Z_OK);  // above the limit: the last level
  EXPECT_EQ(screen_->GetLevel(), 6);
  EXPECT_FALSE(HasGameSave(UserStore()));
  EXPECT_NE(screen_->NewGame(2, 1), Z_OK);  // no such difficulty
  EXPECT_FALSE(screen_->IsLevelLoaded());
}

TEST_F(GameScreenTest, ScreenNeedsThePackageList) {
  g_pWndPackList = nullptr;
  CGameScreen screen;
  EXPECT_EQ(screen.Create(3, plat::Rect{0, 0, 480, 640}, &main_, 0), ZE_RESNOTREADY);
  CTopPanel panel;
  EXPECT_EQ(panel.Create(4, nullptr, &main_, 0), ZE_RESNOTREADY);
}

TEST_F(GameScreenTest, MenuButtonGoesToTheMainWindow) {
  ASSERT_EQ(screen_->NewGame(1, 1), Z_OK);
  Frame();
  CBaseWnd* button = CBaseWnd::FindChildById(&screen_->TopPanel(), static_cast<int32_t>(kCmdMenuButton));
  ASSERT_NE(button, nullptr);
  screen_->TopPanel().OnMessage(kWndMsgClick, reinterpret_cast<intptr_t>(button), kCmdMenuButton);
  EXPECT_EQ(main_.Count(kCmdMenuButton), 1);
}

TEST_F(GameScreenTest, BannerDarkensTheScreenAndFlips) {
  plat::Surface* back = display_.BackBuffer();
  back->Fill(0xFFFF);
  uint32_t before = display_.FrameCount();
  ASSERT_EQ(screen_->NewGame(1, 1), Z_OK);
  EXPECT_EQ(display_.FrameCount(), before + 1);
  EXPECT_LT(back->GetPixel(2, 2), 0xFFFF);
  // The banner stays over the field for its ticks; the field waits and a
  // press meanwhile does nothing.
  CCutter* cutter = screen_->Field().GetCutter();
  ASSERT_NE(cutter, nullptr);
  const int y = cutter->CellY();
  Key(kWndKeyUp);
  for (int i = 1; i < CGameScreen::kBannerTicks; ++i) Frame();
  const uint16_t banner = back->GetPixel(2, 2);
  EXPECT_EQ(screen_->GetBannerTicks(), 1);
  EXPECT_EQ(cutter->CellY(), y);
  EXPECT_EQ(cutter->GetDirection(), kDirNone);
  Frame();  // the banner's time is over: the field alone
  EXPECT_NE(back->GetPixel(2, 2), banner);
  for (int i = 0; i < 5; ++i) Frame();  // past the cutter's own start lock
  Key(kWndKeyUp);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_LT(cutter->CellY(), y);
  CLevelBanner none;
  none.Load(nullptr, nullptr);
  EXPECT_EQ(none.Show(1, 0), Z_E_INVALIDARG);
}

}  // namespace
}  // namespace territory_test
