// The field with the cutter: levels load into mask and objects, cuts close
// into captures that remove the unguarded sides, scoring, the level-done
// command, prize spawners, the death sequence, and objects deleted while
// the tick walks the list.
#include "territory_fixture.h"

#include "framework/gfx/image_surface.h"
#include "minigames/territory/enemies.h"
#include "minigames/territory/prize.h"

namespace territory_test {
namespace {

// An object that counts its ticks.
class CountingObject : public CGameObject {
 public:
  ZRESULT Tick(CFieldMask*, uint32_t) override {
    ++ticks;
    return Z_OK;
  }
  int ticks = 0;
};

// The cutter and one enemy straight above it, in its way up.
const std::string kEnemyAbove = std::string(kCutterOnly) + "en_2_ID=0x901\nen_2_xy=232 440\n";

TEST_F(TerritoryTest, LevelBuildsFrameMaskAndFindsItsCutter) {
  CGameField& f = LoadLevel(kCutterOnly, 1);
  ASSERT_NE(f.GetCutter(), nullptr);
  EXPECT_EQ(f.Mask().Width(), 464);
  EXPECT_EQ(f.Mask().Height(), 544);
  EXPECT_EQ(f.Mask().At(5, 5), MASK_REMOVED);      // outside the border lines
  EXPECT_EQ(f.Mask().At(20, 100), MASK_REMOVED);   // the border line itself
  EXPECT_EQ(f.Mask().At(100, 100), MASK_WOOD);
  EXPECT_EQ(f.Texture().Row(5)[5], plat::kColorKey565);
  EXPECT_NE(f.Texture().Row(100)[100], plat::kColorKey565);
  EXPECT_EQ(f.m_nInitialPercent, 15);
  EXPECT_EQ(f.m_nPercent, 15);
  EXPECT_EQ(f.m_pCutter->CellX(), 232);
  EXPECT_TRUE(f.GetCutter()->IsProtected());
}

TEST_F(TerritoryTest, MissingLevelOrImagesFailTheLoad) {
  ASSERT_TRUE(LoadText(store_, "[[level]]\ndifficulty=1\nlevel_num=1\nback_img=1000100\ntexture_img=999\n"));
  CGameField f;
  ASSERT_EQ(f.LoadDescription(GameStore().FindSection("game_filed")), Z_OK);
  EXPECT_EQ(f.LoadLevel(&store_, 1, 2), ZE_FAIL);  // no such level
  EXPECT_EQ(f.LoadLevel(&store_, 1, 1), ZE_FAIL);  // texture missing
  f.Clear();
  EXPECT_EQ(f.LoadDescription(nullptr), ZE_FAIL);
  f.Step();  // no cutter: nothing happens
}

TEST_F(TerritoryTest, CutAcrossAnEmptyFieldRemovesBothSides) {
  CGameField& f = LoadSettled();
  f.OnKeyDown(kWndKeyUp);
  CCutter* c = f.GetCutter();
  int ticks = StepUntil([&] { return f.m_nPercent == 100; }, 400);
  EXPECT_LT(ticks, 400);
  EXPECT_EQ(f.Mask().CountBits(MASK_WOOD), 0);
  EXPECT_EQ(f.Mask().CountBits(MASK_TRAIL), 0);
  EXPECT_EQ(c->GetDirection(), kDirNone);  // the cutter stops after a capture
  EXPECT_EQ(f.m_nScore, 229);  // 85 % at once: 85 x (1 + 1.7), truncated
  EXPECT_EQ(f.m_rcBar.right, f.m_rcPass.Width());
  EXPECT_FALSE(c->IsHit());
}

TEST_F(TerritoryTest, GuardedSidesKeepTheirWoodAndOnlyTheTrailGoes) {
  CGameField& f =
      LoadSettled(std::string(kCutterOnly) + "en_2_ID=0x901\nen_2_xy=100 270\nen_3_ID=0x901\nen_3_xy=360 270\n", 3);
  int wood = f.Mask().CountBits(MASK_WOOD);
  f.OnKeyDown(kWndKeyUp);
  StepUntil([&] { return f.GetCutter()->CellY() < 20; }, 400);
  f.Step();
  EXPECT_EQ(f.GetObjectCount(), 3);
  int removed = wood - f.Mask().CountBits(MASK_WOOD);
  EXPECT_EQ(removed, 3 * 503);  // the three-pixel trail from border to border
  EXPECT_EQ(f.Mask().CountBits(MASK_TRAIL), 0);
  // The edges of both regions are outlined in the borders colour.
  EXPECT_EQ(f.Texture().Row(300)[230], plat::ColorRefTo565(f.m_nBordersColor));
}

TEST_F(TerritoryTest, UnguardingEnemyGoesWithItsSideWhileTheWalkGoesOn) {
  // The non-guarding enemy stands before the cutter in the list, so the
  // capture inside the cutter's tick deletes an object the walk has passed.
  CGameField& f = LoadSettled("en_1_ID=0x902\nen_1_xy=100 270\nen_2_ID=0x900\nen_2_xy=232 534\n"
                            "en_3_ID=0x901\nen_3_xy=360 270\n", 3);
  CountingObject* counter = new CountingObject();
  counter->m_bProcess = 1;
  counter->m_nMoveOn = 3;  // never misplaced
  f.AddObject(counter);
  CGameObject* victim = f.GetObject(0);
  CGameObject* guard = f.GetObject(2);
  guard->m_pTarget = victim;  // compared only; must not outlive the victim
  f.OnKeyDown(kWndKeyUp);
  int steps = StepUntil([&] { return f.GetObjectCount() == 3; }, 400);
  EXPECT_LT(steps, 400);
  EXPECT_EQ(f.GetObject(0), f.GetCutter());
  EXPECT_EQ(guard->m_pTarget, nullptr);
  EXPECT_EQ(counter->ticks, steps);  // ticked once in every step, the capture's included
  EXPECT_EQ(f.Mask().At(100, 270), MASK_REMOVED);
  EXPECT_EQ(f.Mask().At(360, 270), MASK_WOOD);
}

TEST_F(TerritoryTest, TurningBackIntoTheOwnTrailHitsAndCapturesNothing) {
  CGameField& f = LoadSettled();
  CCutter* c = f.GetCutter();
  f.OnKeyDown(kWndKeyUp);
  StepUntil([&] { return c->CellY() < 480; });
  f.OnKeyDown(kWndKeyDown);  // refused while cutting
  f.Step();
  EXPECT_EQ(c->GetDirection(), kDirUp);
  // Other keys keep the guard: start and an action key, then the reverse.
  for (int32_t other : {kWndKeyStart, kWndKeyStart + 1}) {
    f.OnKeyDown(other);
    f.Step();
    f.OnKeyDown(kWndKeyDown);
    f.Step();
    EXPECT_EQ(c->GetDirection(), kDirUp) << other;
    EXPECT_FALSE(c->IsHit()) << other;
  }
  c->SetDirection(kDirStop, true);  // a stop ends the cut's direction ...
  f.Step();
  f.OnKeyDown(kWndKeyDown);  // ... so the reversal is taken
  int wood = f.Mask().CountBits(MASK_WOOD);
  f.Step();
  EXPECT_TRUE(c->IsHit());
  EXPECT_EQ(f.Mask().CountBits(MASK_WOOD), wood);
  EXPECT_EQ(f.m_nDeathCountdown, 3 * kTerritoryTickRate - 1);
  int lives = f.m_nLives;
  StepUntil([&] { return !c->IsHit(); }, 400);
  EXPECT_EQ(f.m_nLives, lives - 1);
  EXPECT_EQ(c->CellX(), 232);
  EXPECT_EQ(c->CellY(), 534);
  EXPECT_EQ(f.Mask().CountBits(MASK_TRAIL), 0);
  EXPECT_TRUE(c->IsProtected());
}

TEST_F(TerritoryTest, ReversingOnRemovedGroundIsAllowed) {
  CGameField& f = LoadSettled();
  CCutter* c = f.GetCutter();
  f.OnKeyDown(kWndKeyLeft);
  f.Step();
  f.OnKeyDown(kWndKeyRight);
  f.Step();
  EXPECT_EQ(c->GetDirection(), kDirRight);
  // Two turns within one step: only the first counts; stop always does.
  f.OnKeyDown(kWndKeyUp);
  f.OnKeyDown(kWndKeyLeft);
  EXPECT_EQ(c->GetDirection(), kDirUp);
  f.OnKeyDown(255);
  EXPECT_EQ(c->m_vel.x, 0);
  EXPECT_EQ(c->m_vel.y, 0);
}

TEST_F(TerritoryTest, CutterStopsAtTheMarginOfTheField) {
  CGameField& f = LoadSettled();
  CCutter* c = f.GetCutter();
  f.OnKeyDown(kWndKeyLeft);
  StepUntil([&] { return c->m_vel.x == 0; }, 200);
  EXPECT_EQ(c->m_nX, 8 * 256);  // the radius
  EXPECT_EQ(c->GetDirection(), kDirNone);
}

TEST_F(TerritoryTest, LevelNumberGoesIntoACopyOfTheBottomImage) {
  CGameField& f = LoadLevel(kCutterOnly, 1);
  ASSERT_GT(f.m_bottImage.GetFrameCount(), 0);
  const plat::Surface* shared = f.m_bottImage.GetFrameSurface(-1);
  int differ = 0;
  for (int y = 0; y < shared->Height(); ++y)
    for (int x = 0; x < shared->Width(); ++x) differ += shared->GetPixel(x, y) != f.m_bottSurface.GetPixel(x, y);
  EXPECT_GT(differ, 0);  // the number is drawn on the copy ...
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(g_ResPackList.ReadItem(1000110, &block, &size));
  CImageSurface original;
  ASSERT_EQ(original.LoadFromMemory(0, block, size), Z_OK);
  int changed = 0;
  for (int y = 0; y < shared->Height(); ++y)
    for (int x = 0; x < shared->Width(); ++x) changed += shared->GetPixel(x, y) != original.GetPixel(x, y);
  EXPECT_EQ(changed, 0);  // ... and the frame the cache shares stays as loaded
}

TEST_F(TerritoryTest, SlowingAreaSlowsTheNextStep) {
  CGameField& f = LoadLevel(kCutterOnly, 1);
  MaskFillCircle(f.Mask(), 232, 500, 10, MASK_SLOW, MASK_OP_OR);
  Settle();
  CCutter* c = f.GetCutter();
  f.OnKeyDown(kWndKeyUp);
  StepUntil([&] { return c->m_nSlowSteps > 0; }, 100);
  int32_t y = c->m_nY;
  f.Step();
  EXPECT_EQ(y - c->m_nY, 3 * 128);  // half speed
}

TEST_F(TerritoryTest, StylusSteersWithinItsPressTime) {
  CGameField& f = LoadSettled();
  CCutter* c = f.GetCutter();
  const plat::Rect& b = f.BackRect();
  const plat::Rect& g = f.GameFieldRect();
  auto screen = [&](int x, int y) { return std::make_pair(x + b.left + g.left, y + b.top + g.top); };
  auto [rx, ry] = screen(300, 530);  // right and slightly up
  EXPECT_EQ(f.OnPenDown(rx, ry), Z_OK);
  EXPECT_EQ(f.OnPenUp(rx, ry), Z_OK);
  EXPECT_EQ(c->GetDirection(), kDirRight);
  f.Step();
  auto [sx, sy] = screen(c->CellX(), c->CellY());  // a tap on the cutter stops it
  f.OnPenDown(sx, sy);
  f.OnPenUp(sx, sy);
  EXPECT_EQ(c->m_vel.x, 0);
  f.Step();
  auto [ux, uy] = screen(c->CellX(), 100);
  f.OnPenDown(ux, uy);
  for (int i = 0; i < 41; ++i) f.Step();  // held too long: the press lapses
  f.OnPenUp(ux, uy);
  EXPECT_NE(c->GetDirection(), kDirUp);
  EXPECT_EQ(f.OnPenDown(5, 5), ZE_FAIL);  // outside the stylus area
}

TEST_F(TerritoryTest, ScoreFollowsTheBonusMultiplier) {
  CGameField& f = LoadLevel(kCutterOnly, 1);
  f.FillArea(100, 100, MASK_WOOD, false, false);  // everything removed: 100 %
  struct Case {
    int delta, price, points;
  } cases[] = {{4, 1, 4}, {5, 1, 5}, {5, 10, 55}, {99, 1, 295}, {100, 1, 300}, {100, 2, 600}, {0, 1, 0}};
  for (const Case& k : cases) {
    f.m_nScore = 0;
    f.m_nPercentPrice = k.price;
    f.m_nLastPercent = 100 - k.delta;
    f.UpdateScore();
    EXPECT_EQ(f.m_nScore, k.points) << k.delta;
    EXPECT_EQ(f.m_rcBar.right, f.m_rcPass.Width());  // never beyond the bar
  }
}

TEST_F(TerritoryTest, LevelDoneComesFromTheThirdFrameAndRepeats) {
  RecordingWnd main;
  CGameField& f = LoadLevel(kCutterOnly, 1, 50);
  f.SetMainWnd(&main);
  plat::Surface screen(480, 640);
  Settle();
  f.OnKeyDown(kWndKeyUp);
  StepUntil([&] { return f.m_nPercent >= 50; }, 400);
  f.Draw(screen, 0, 0);
  f.Draw(screen, 0, 0);
  EXPECT_TRUE(main.commands.empty());
  f.Draw(screen, 0, 0);
  f.Draw(screen, 0, 0);
  EXPECT_EQ(main.commands, (std::vector<uint32_t>{kCmdLevelDone, kCmdLevelDone}));
}

TEST_F(TerritoryTest, PassPercentAtTheStartDoesNotDivideByZero) {
  CGameField& f = LoadLevel(kCutterOnly, 1, 10);
  f.m_nLastPercent = 0;
  f.UpdateScore();
  EXPECT_EQ(f.m_rcBar.right, f.m_rcPass.Width());
}

TEST_F(TerritoryTest, SpawnerWaitsForItsPrizeToGoBeforeTheNext) {
  CGameField& f = LoadLevel(std::string(kCutterOnly) + "prize_count=2\nprz_1_ID=0x903\nprz_1_rand=1 1 1 2\nprz_2_ID=0\n", 1);
  ASSERT_EQ(f.m_spawners.size(), 1u);
  auto prizes = [&] {
    int n = 0;
    for (int i = 0; i < f.GetObjectCount(); ++i) n += f.GetObject(i)->m_nID == 0x903;
    return n;
  };
  StepUntil([&] { return prizes() == 1; }, 100);
  EXPECT_EQ(f.m_spawners[0].remaining, 1);
  // The prize lives one second, fades, and only then the next one comes.
  StepUntil([&] { return prizes() == 0; }, 200);
  EXPECT_EQ(f.m_spawners[0].remaining, 1);
  StepUntil([&] { return prizes() == 1; }, 200);
  EXPECT_EQ(prizes(), 1);
  EXPECT_TRUE(f.m_spawners.empty());  // no spawns left: the spawner is gone
}

TEST_F(TerritoryTest, DuringTheDeathSequenceObjectsOnlyFadeAndNoPrizeComes) {
  CGameField& f = LoadSettled(std::string(kCutterOnly) + "prize_count=1\nprz_1_ID=0x903\nprz_1_rand=1 1 1 1\n", 1);
  f.GetCutter()->SetProtection(false);
  f.GetCutter()->OnHit();
  ASSERT_TRUE(f.GetCutter()->IsHit());
  const int timer = f.m_spawners[0].timer;
  ASSERT_GT(timer, 0);
  for (int i = 0; i < 80; ++i) f.Step();
  EXPECT_EQ(f.GetObjectCount(), 1);
  EXPECT_EQ(f.m_spawners[0].timer, timer);
  EXPECT_EQ(f.GetCutter()->m_death[0], 15);  // faded as far as it goes
}

TEST_F(TerritoryTest, RandomPlacementStaysInsideAndDropsTheUnplaceable) {
  CGameField& f = LoadLevel(kCutterOnly, 1);
  int placed = 0;
  for (int i = 0; i < 50; ++i) {
    CGameObject* o = f.CreateObject(0x901, -1, -1);
    if (o == nullptr) continue;
    ++placed;
    EXPECT_TRUE(f.Mask().Contains(o->CellX(), o->CellY()));
    EXPECT_TRUE(f.Mask().At(o->CellX(), o->CellY()) & MASK_WOOD);
    delete o;
  }
  EXPECT_GT(placed, 0);  // a fresh field has room: some draws must land
  f.FillArea(100, 100, MASK_WOOD, false, false);  // no wood left anywhere
  EXPECT_EQ(f.CreateObject(0x901, -1, -1), nullptr);
  EXPECT_EQ(f.CreateObject(0x12345, 10, 10), nullptr);  // no such section
}

TEST_F(TerritoryTest, GodModeKillsTheEnemyAndItsMarkShowsOnlyOnWood) {
  CGameField& f = LoadSettled(kEnemyAbove, 2);
  CCutter* c = f.GetCutter();
  f.SetCutterGodMode(10);
  CGameObject* enemy = f.GetObject(1);
  // Remove the ground right of the enemy: its mark must not show there.
  for (int y = 420; y < 460; ++y)
    for (int x = 233; x < 260; ++x) {
      f.Mask().At(x, y) = MASK_REMOVED;
      f.Texture().Row(y)[x] = plat::kColorKey565;
    }
  f.OnKeyDown(kWndKeyUp);
  StepUntil([&] { return enemy->IsDying(); }, 100);
  EXPECT_FALSE(c->IsHit());
  EXPECT_EQ(f.Texture().Row(440)[240], plat::kColorKey565);
  EXPECT_NE(f.Texture().Row(440)[226], plat::kColorKey565);
  StepUntil([&] { return f.GetObjectCount() == 1; }, 100);
  EXPECT_EQ(f.GetObjectCount(), 1);
}

TEST_F(TerritoryTest, TouchingAnEnemyWhileCuttingHitsTheCutter) {
  CGameField& f = LoadSettled(kEnemyAbove, 2);
  f.OnKeyDown(kWndKeyUp);
  StepUntil([&] { return f.GetCutter()->IsHit(); }, 100);
  EXPECT_TRUE(f.GetCutter()->IsHit());
  EXPECT_FALSE(f.GetObject(1)->IsDying());
}

}  // namespace
}  // namespace territory_test
