// The game manager driven headless tick by tick: backgrounds by level,
// firing, the gun, the death item, lives, splitting at the ball limit, the
// next-level item inside the item pass, whole levels played by a stylus that
// follows the ball, the score rules, and what a frame shows.
#include <cstdlib>

#include "minigames/paddle/effects.h"
#include "minigames/paddle/game_sprites.h"
#include "paddle_fixture.h"
#include "platform/kit/image_io.h"

namespace {

using paddletest::Game;
using paddletest::Level;
using paddletest::Levels;
using paddletest::PaddleTest;

class Manager : public paddletest::GameTest {
 protected:
  // Ticks until the condition holds; the number of ticks, -1 when it never did.
  template <class F>
  int TickUntil(F done, int limit, int flags = 0) {
    // Returns the number of the first tick after which done() holds. If it holds after the third
    // tick, the result is 3. The same flags go to every tick.
    for (int t = 1; t <= limit; ++t) {
      game->Tick(flags);
      if (done()) return t;
    }
    return -1;
  }
};

TEST_F(Manager, BackgroundsByLevelThresholds) {
  UseLevels(Levels(12, Level({"B"})));
  const int* t = M().Thresholds();
  // With 12 levels, the background index climbs one step every two levels from level 3 and stops
  // at 5. With only 4 levels, each of them uses background 5.
  EXPECT_EQ(std::vector<int>(t, t + 5), (std::vector<int>{1, 3, 5, 7, 9}));
  const int expected[] = {1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5};
  for (int level = 0; level <= 11; ++level) EXPECT_EQ(M().BackgroundIndex(level), expected[level]) << level;
  EXPECT_NE(M().GetBackground(), nullptr) << "background1 of the data";

  UseLevels(Levels(4, Level({"B"})));
  for (int level = 1; level <= 4; ++level) EXPECT_EQ(M().BackgroundIndex(level), 5) << level;
}

TEST_F(Manager, FireReleasesStuckBallsBeforeTheGunMayShoot) {
  UseLevels(Level({"B"}));
  M().ApplyItem(16);  // two stuck balls
  M().ApplyItem(12);  // gun
  // The result is dropped so that the next Played() returns only the sounds of the firing tick.
  Played();
  game->Tick(CCaromixManager::kInputFire);
  // Each release asks for 65612; the second finds it still playing.
  EXPECT_EQ(Played(), (std::vector<uint32_t>{65612}));
  // The tick that releases the stuck balls fires no rocket; the gun's countdown only starts.
  EXPECT_EQ(M().RocketCount(), 0);
  EXPECT_EQ(M().GetRocketCountdown(), 352);
  EXPECT_FALSE(game->Ball(0)->IsStuck());
  EXPECT_FALSE(game->Ball(1)->IsStuck());
}

TEST_F(Manager, AGunPaddleFiresAPairEveryNineTicks) {
  UseLevels(Level({"B"}));
  // The first fire launches the stuck ball, so the later ticks can only fire the gun.
  game->Tick(CCaromixManager::kInputFire);
  M().ApplyItem(12);
  std::vector<int> fired;
  for (int t = 0; t < 30; ++t) {
    Played();
    game->Tick();
    // Records the tick of each firing sound; the gap between those ticks must be 9.
    for (uint32_t id : Played())
      if (id >= 65608 && id <= 65611) fired.push_back(t);
  }
  ASSERT_GE(fired.size(), 3u);
  EXPECT_EQ(fired[1] - fired[0], 9);
  EXPECT_EQ(fired[2] - fired[1], 9);
}

TEST_F(Manager, TheDeathItemEndsTheLifeEightTicksLater) {
  UseLevels(Level({"B"}));
  game->Tick(CCaromixManager::kInputFire);
  M().ApplyItem(1);
  game->Tick();
  // The countdown starts at 352 once a tick has passed after the item.
  EXPECT_EQ(M().GetDeathCountdown(), 352);
  M().ApplyItem(1);
  EXPECT_EQ(M().GetDeathCountdown(), 352) << "a running countdown is not restarted";
  for (int t = 1; t <= 7; ++t) {
    game->Tick();
    ASSERT_EQ(M().BallCount(), 1) << t;
  }
  // The eighth tick after the start removes the ball and sets the life-lost state.
  game->Tick();
  EXPECT_EQ(M().BallCount(), 0);
  EXPECT_NE(M().GetLifeLost(), nullptr);
}

TEST_F(Manager, ALostBallCostsALifeAfterThePaddleExplodes) {
  UseLevels(Level({"B"}));
  game->Tick(CCaromixManager::kInputFire);
  game->Ball()->SetPosition(25000, 38300);  // beside the paddle, falling
  game->Ball()->SetAngle(-201);
  Played();
  const int lostAt = TickUntil([&] { return M().GetLifeLost() != nullptr; }, 20);
  ASSERT_NE(lostAt, -1);
  // Only the life-lost sound plays while the ball falls out.
  EXPECT_EQ(Played(), std::vector<uint32_t>{65602});
  // The paddle takes no input while it explodes.
  const int x = game->Paddle()->GetX();
  game->Tick(CCaromixManager::kInputLeft);
  EXPECT_EQ(game->Paddle()->GetX(), x);
  const int back = TickUntil([&] { return M().BallCount() == 1; }, 200);
  ASSERT_NE(back, -1);
  // One life is gone, and the new ball waits stuck on the paddle.
  EXPECT_EQ(game->state.GetLives(), 4);
  EXPECT_TRUE(game->Ball()->IsStuck());
  EXPECT_EQ(M().GetLifeLost(), nullptr);
}

TEST_F(Manager, SplittingAtTheBallLimitNeverLosesBalls) {
  UseLevels(Level({"B"}));
  game->Tick(CCaromixManager::kInputFire);
  while (M().BallCount() < 250) M().AddFreeBall(15360, 20000, 10);
  M().ApplyItem(0);
  // The split adds only what fits under the limit. With 256 balls neither item 0 nor item 16 adds
  // any, and a tick after that still leaves balls.
  EXPECT_EQ(M().BallCount(), 255) << "6 copies of the first ball, the other 249 kept";
  while (M().BallCount() < 256) M().AddFreeBall(15360, 20000, 10);
  M().ApplyItem(0);
  EXPECT_EQ(M().BallCount(), 256);
  M().ApplyItem(16);
  EXPECT_EQ(M().BallCount(), 256);
  game->Tick();
  EXPECT_GT(M().BallCount(), 0);
}

TEST_F(Manager, SplittingSpreadsTheCopiesAroundTheTurn) {
  UseLevels(Level({"B"}));
  game->Tick(CCaromixManager::kInputFire);
  M().AddFreeBall(15360, 20000, 0);
  // The launched ball and the added one make two, so the copies land at indices 2 and 3. The copy
  // keeps x 15360, and its angle is pinned at 100 or -101.
  const int before = M().BallCount();
  M().ApplyItem(16);
  ASSERT_EQ(M().BallCount(), 2 * before);
  const CBall* a = game->Ball(2);
  const CBall* b = game->Ball(3);
  EXPECT_EQ(a->GetAngle(), 100);
  EXPECT_EQ(b->GetAngle(), -101);
  EXPECT_EQ(a->GetX(), 15360);
}

TEST_F(Manager, TheNextLevelItemCaughtAmongOthersChangesTheLevelSafely) {
  UseLevels(Levels(3, Level({"BBBB", "GGGG"})));
  game->Tick();
  const int px = game->Paddle()->GetX();
  // All three items start at the same place; the first two fall onto the paddle.
  M().AddItem(10, px, 35000, 0, 0);  // caught first
  M().AddItem(3, px, 35000, 0, 0);   // would be caught in the same pass
  M().AddItem(13, 3000, 2000, 0, 0);
  ASSERT_EQ(M().ItemCount(), 3);
  TickUntil([&] { return game->state.GetLevel() == 2; }, 40);
  EXPECT_EQ(game->state.GetLevel(), 2);
  EXPECT_EQ(M().ItemCount(), 0);
  EXPECT_EQ(M().BallCount(), 1);
  // Item 3 is never applied, because the pass stops at the level change. The new level holds its 4
  // + 4 bricks, with no items and a single ball.
  EXPECT_EQ(game->Paddle()->GetSegments(), 3) << "the pass ended with the level change";
  EXPECT_EQ(game->Field()->LivingCount(), 8);
}

TEST_F(Manager, TheNextLevelItemOnTheLastLevelWinsTheGame) {
  UseLevels(Level({"BBBB"}));
  // On the only level, item 10 finishes the game and leaves the manager with no level.
  M().ApplyItem(10);
  EXPECT_TRUE(game->state.LevelsFinished());
  EXPECT_TRUE(game->state.IsOver());
  EXPECT_EQ(M().GetLevel(), nullptr);
  game->Tick();  // an idle manager does nothing
  EXPECT_EQ(M().IsLevelCleared(), 1);
}

TEST_F(Manager, FallingBricksDropTheFieldAtEveryPaddleContact) {
  UseLevels(Level({"BBBB"}));
  M().ApplyItem(5);
  game->Tick(CCaromixManager::kInputFire);
  // Send the ball back down onto the paddle.
  game->Ball()->SetPosition(game->Paddle()->GetX(), 34000);
  game->Ball()->SetAngle(-201);
  TickUntil([&] { return game->Field()->GetBrick(0, 1) != nullptr; }, 20);
  // At the contact the field dropped one row: the brick of (0,0) is now at (0,1).
  EXPECT_EQ(game->Field()->GetBrick(0, 0), nullptr);
  EXPECT_NE(game->Field()->GetBrick(0, 1), nullptr);
}

// Plays whole levels with a stylus that keeps the paddle under the ball.
TEST_F(Manager, LevelsArePlayedThroughHeadless) {
  ASSERT_TRUE(LoadLevelText(g_ResPackList));
  const std::u16string all = g_sLevelText;
  UseLevels(all.substr(0, 2 * 486));  // the first two levels of the data
  game->ClearItems();
  int ticks = 0, level = 1;
  while (level <= 2 && ticks < 30000) {
    const CBall* b = game->Ball();
    // Under the ball, taking it on another part of the paddle now and then.
    const int stylus = b != nullptr ? b->GetX() / 64 + ((ticks / 150) % 9 - 4) * 10 : 240;
    // Fire every 30 ticks launches any ball left stuck.
    const int flags = CCaromixManager::kInputStylus | (ticks % 30 == 0 ? CCaromixManager::kInputFire : 0);
    game->Tick(flags, stylus);
    ++ticks;
    ASSERT_FALSE(game->state.IsOver()) << "lost at tick " << ticks;
    if (M().IsLevelCleared() == 1) {
      // The test moves to the next level itself once the manager reports it cleared.
      game->state.NextLevel();
      game->ClearItems();
      ++level;
    }
  }
  EXPECT_EQ(level, 3) << "after " << ticks << " ticks";
  EXPECT_TRUE(game->state.LevelsFinished());
  EXPECT_GT(game->state.GetScore(), 16 * 6 * 2);
}

TEST_F(Manager, AFrameShowsFieldBricksPaddleBallAndPanel) {
  ASSERT_TRUE(LoadLevelText(g_ResPackList));
  UseLevels(g_sLevelText.substr(0, 486));
  game->Tick(CCaromixManager::kInputFire);
  game->Tick(0, 0, 5);
  M().AddSparks(15360, 20000, 0);
  M().AddBrickDebris(3, 4, true);
  M().Draw();
  const plat::Surface& s = game->surface;
  auto pixel = [&](int px, int py) { return s.GetPixel(px, py); };
  // A brick of the first row (red, row 2) and the background between.
  EXPECT_NE(pixel(15, 48 + 2 * 16 + 8), pixel(15, 48 + 20 * 16));
  // The paddle at row 610 under its centre.
  const int cx = game->Paddle()->GetX() >> 6;
  // Below and above the paddle's centre column the pixels differ.
  EXPECT_NE(pixel(cx, 620), pixel(cx, 600));
  // The panel strip shows the score, lives and level digits.
  int lit = 0;
  for (int y = 5; y < 40; ++y)
    for (int x = 160; x < 400; ++x) lit += pixel(x, y) > 0x8410 ? 1 : 0;
  EXPECT_GT(lit, 20);
  // On failure the frame is saved as a PNG in the test temp directory.
  if (::testing::Test::HasFailure()) plat::SavePng(s, ::testing::TempDir() + "/paddle_frame.png");
}

TEST_F(Manager, WithoutABackgroundEachFrameStartsBlack) {
  UseLevels(Level({}));
  // With the section missing there is no background, so Draw fills the frame with 0 over the white
  // fill.
  M().LoadBackground("no_such_section");
  EXPECT_EQ(M().GetBackground(), nullptr);
  game->surface.Fill(0xFFFF);
  M().Draw();
  EXPECT_EQ(game->surface.GetPixel(240, 300), 0);
}

// --- score rules of the game state -----------------------------------------------

TEST_F(PaddleTest, PointsAndExtraLives) {
  CPaddleGameState s;
  struct Case {
    int level, score, code, points;
  } cases[] = {{1, 0, 7, 2}, {1, 0, 5, 1}, {1, 0, 25, 6}, {1, 0, 4, 1},
               {10, 0, 7, 18}, {10, 0, 5, 13}, {10, 0, 25, 25}, {0, 0, 7, 2}};
  for (const Case& c : cases) {
    s.SetLevel(c.level);
    s.SetScore(c.score);
    s.SetLives(3);
    s.AddPoints(c.code);
    EXPECT_EQ(s.GetScore(), c.points) << "level " << c.level << " code " << c.code;
  }
  s.SetLevel(4);
  s.SetScore(4990);
  s.AddPoints(7);
  // A life is added only when the score crosses 5000: 4995 + 7 = 5002 adds one, 4990 + 7 = 4997
  // does not.
  EXPECT_EQ(s.GetLives(), 3) << "4997 stays below 5000";
  s.SetScore(4995);
  s.AddPoints(7);
  EXPECT_EQ(s.GetScore(), 5002);
  EXPECT_EQ(s.GetLives(), 4);
  s.SetLives(99);
  s.SetScore(4999);
  s.AddPoints(7);
  // Points raise the lives past 99, while AddLife brings 100 back to 99.
  EXPECT_EQ(s.GetLives(), 100) << "points have no upper limit";
  s.AddLife();
  EXPECT_EQ(s.GetLives(), 99) << "the bonus item has";
  s.SetLives(0);
  s.LoseLife();
  s.LoseLife();
  // Two losses from zero leave -1.
  EXPECT_EQ(s.GetLives(), -1);
}

TEST_F(Manager, SavedGameStateRestartsTheLevelWithABallOnThePaddle) {
  UseLevels(Levels(3, Level({"^:.B#*", "GGGG"})));
  game->state.NextLevel();
  game->ClearItems();
  game->Field()->GetBrick(0, 0)->Hit(1, 0, 1, 1);
  game->Field()->GetBrick(3, 1)->StartDying(202, 50);
  game->state.SetScore(1234);
  game->state.SetLives(3);
  CInoFile store;
  const int doc = store.NewDocument(1);
  // Saved after level 2 starts, with one brick hit once and another dying.
  ASSERT_EQ(game->state.Save(store, doc), 0);

  Game other(Levels(3, Level({"BBBB"})));
  ASSERT_EQ(other.state.Load(store), 0);
  // Loading rebuilds level 2 from the save, not from the other game's level text. It keeps the hit
  // state and the die time, and puts a single stuck ball on the paddle.
  EXPECT_EQ(other.state.GetLevel(), 2);
  EXPECT_EQ(other.state.GetScore(), 1234);
  EXPECT_EQ(other.state.GetLives(), 3);
  ASSERT_NE(other.Field(), nullptr);
  EXPECT_EQ(other.Field()->LivingCount(), game->Field()->LivingCount());
  EXPECT_EQ(other.Field()->GetBrick(3, 1)->m_nMustDieTime, 202);
  EXPECT_EQ(other.Field()->GetBrick(0, 0)->m_pState->spriteId, 30003);
  ASSERT_EQ(other.manager->BallCount(), 1);
  EXPECT_TRUE(other.Ball()->IsStuck());
  CInoFile empty;
  empty.NewDocument(0);
  // A store without the game sections fails to load.
  EXPECT_EQ(other.state.Load(empty), ZE_FAIL);
}

}  // namespace
