// The world as a window: picking a building by the pen, dragging the
// placement preview inside its rectangle, the draw options and the night
// shading. Built without packages (the ground rectangle is the default
// 0 248 480 260: cells of 10 x 9 pixels).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/core/stores.h"
#include "island/core/game_clock.h"
#include "island/core/island_world.h"
#include "platform/kit/blit.h"
#include "world_fixture.h"

namespace {

using world_test::TestItem;

// A building that is hit anywhere inside its rectangle, tested once per pen
// scan as a building is (it marks itself and refuses a second test).
class SolidItem : public TestItem {
 public:
  SolidItem(const char* name, int state, int kind = kItemBuilding) : TestItem(name, nullptr, kind) {
    CurItemState = state;
  }
  ZRESULT HitTest(int x, int y) override {
    if (m_bHitTested) return ZE_FAIL;
    m_bHitTested = 1;
    ++hitTests;
    return x >= 0 && y >= 0 && x < m_Rect.right - m_Rect.left && y < m_Rect.bottom - m_Rect.top ? 0 : ZE_FAIL;
  }
  ZRESULT Draw(CImageSurface* target, int ox, int oy, int flags, CImageSurface*) override {
    if (m_bDrawn) return 0;  // once per frame, as a building draws
    m_bDrawn = 1;
    drawFlags.push_back(flags);
    plat::Rect r{ox + m_Rect.left, oy + m_Rect.top, ox + m_Rect.right, oy + m_Rect.bottom};
    plat::FillRect(*target, &r, color);
    return 0;
  }
  int hitTests = 0;
  uint16_t color = 0x07E0;
  std::vector<int> drawFlags;
};

// A world that records which building window it was asked for.
class RecordingWorld : public CIslandWorld {
 public:
  struct Opened {
    int32_t id;
    CMapItem* item;
    uint32_t style;
  };
  std::vector<Opened> opened;
  CBaseWnd* root = nullptr;  // with a root, real windows open under it
  CBaseWnd* OpenItemWindow(int32_t id, CMapItem* item, uint32_t style) override {
    opened.push_back(Opened{id, item, style});
    if (root == nullptr) return nullptr;
    auto* wnd = new CBaseWnd;
    wnd->Create(id, plat::Rect{0, 0, 100, 100}, root, 0);
    return wnd;
  }
};

class WorldWindow : public ::testing::Test {
 protected:
  SolidItem* Place(const char* name, int state, int l, int t, int r, int b, int kind = kItemBuilding) {
    auto* item = new SolidItem(name, state, kind);
    item->SetRect(l, t, r, b);
    EXPECT_EQ(world_.PlaceItem(item), 0) << name;
    return item;
  }
  void Tap(int x, int y) { world_.PenDown(x, y + 248, nullptr); }

  RecordingWorld world_;
};

TEST_F(WorldWindow, ATapOpensTheWindowTheBuildingsStateAsksFor) {
  struct Case {
    int state;
    int kind;
    int32_t window;  // 0: none
    uint32_t style;
  } cases[] = {
      {kStateBuilding, kItemBuilding, kBuildStatWndId, 0},
      {kStateRepair, kItemBuilding, kBuildStatWndId, kBuildStatRepairStyle},
      {kStateWorking, kItemBuilding, kRepairWndId, 0},
      {kStatePreview, kItemTerrain, 0, 0},
  };
  int column = 0;
  for (const Case& c : cases) {
    SolidItem* item = Place("b", c.state, column * 10, 90, column * 10 + 19, 107, c.kind);
    world_.opened.clear();
    Tap(column * 10 + 5, 95);
    EXPECT_EQ(world_.GetSelected(), item) << c.state;
    if (c.window == 0) {
      EXPECT_TRUE(world_.opened.empty()) << c.state;
    } else {
      ASSERT_EQ(world_.opened.size(), 1u) << c.state;
      EXPECT_EQ(world_.opened[0].id, c.window);
      EXPECT_EQ(world_.opened[0].item, item);
      EXPECT_EQ(world_.opened[0].style, c.style);
    }
    column += 3;
  }
  // A tap on nothing clears the selection.
  Tap(400, 200);
  EXPECT_EQ(world_.GetSelected(), nullptr);
}

TEST_F(WorldWindow, AnOpenWindowGoesAtTheNextTapOrWhenItReportsClosing) {
  CBaseWnd root;
  root.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  world_.root = &root;
  Place("worker", kStateWorking, 100, 90, 119, 107);
  Tap(105, 95);
  CWndRef repair(world_.GetRepairWnd());
  ASSERT_NE(repair.Get(), nullptr);
  EXPECT_EQ(repair.Get()->m_pOwner, &world_);
  // Its closing notice: the selection goes and so does the window.
  world_.OnMessage(kWndMsgClick, 0, 201);
  EXPECT_EQ(world_.GetSelected(), nullptr);
  CBaseWnd::FlushDeferredDeletes();
  EXPECT_FALSE(repair.IsAlive());
  // A window still open goes at the next tap on the world.
  Tap(105, 95);
  CWndRef again(world_.GetRepairWnd());
  ASSERT_TRUE(again.IsAlive());
  Tap(400, 200);
  CBaseWnd::FlushDeferredDeletes();
  EXPECT_FALSE(again.IsAlive());
  EXPECT_EQ(world_.GetRepairWnd(), nullptr);
  CBaseWnd::SetRootWnd(nullptr);
}

TEST_F(WorldWindow, OverlappingBuildingsGiveTheTapToTheLowerRowAndEachIsTestedOnce) {
  // Both cover the tapped point; the front one's cells reach a lower row.
  SolidItem* back = Place("back", kStateWorking, 100, 45, 149, 98);
  SolidItem* front = Place("front", kStateWorking, 150, 72, 199, 125);
  // The front one's rectangle reaches back over the other's pixels.
  front->m_Rect.left = 100;
  Tap(120, 80);
  EXPECT_EQ(world_.GetSelected(), front);
  EXPECT_EQ(front->hitTests, 1);
  EXPECT_EQ(back->hitTests, 0);
  // People are never picked.
  auto* person = new SolidItem("person", kStateWorking, kItemPerson);
  person->SetRect(300, 180, 309, 188);
  world_.AddHuman(person);
  ASSERT_EQ(world_.ReserveCell(30, 20, person), 1);
  Tap(305, 183);
  EXPECT_EQ(world_.GetSelected(), nullptr);
}

TEST_F(WorldWindow, ThePreviewMovesOnlyWithThePenInsideTheDragRectangle) {
  auto* preview = new SolidItem("preview", kStatePreview);
  preview->SetRect(0, 0, 30, 27);
  ASSERT_EQ(world_.BeginPlacement(preview), 0);
  const ZItemRect start = preview->m_Rect;
  // Grab it 5 pixels in from its corner.
  world_.PenDown(start.left + 5, start.top + 248 + 5, nullptr);
  ASSERT_TRUE(world_.IsDragging());
  struct Move {
    int y;
    bool moves;
  } moves[] = {{205, false}, {206, true}, {508, true}, {509, false}};
  for (const Move& m : moves) {
    preview->m_Rect = start;
    world_.PenMove(100, m.y, nullptr);
    if (m.moves) {
      EXPECT_EQ(preview->m_Rect.left, 95) << m.y;
      EXPECT_EQ(preview->m_Rect.top, m.y - 248 - 5) << m.y;
      EXPECT_EQ(preview->m_Rect.right - preview->m_Rect.left, 30);
    } else {
      EXPECT_EQ(preview->m_Rect.left, start.left) << m.y;
    }
  }
  world_.PenUp(0, 0, nullptr);
  EXPECT_FALSE(world_.IsDragging());
  EXPECT_EQ(preview->m_nSelected, 1u);
  world_.CancelPlacement();
  delete preview;
}

TEST_F(WorldWindow, DrawOptionsAnswerWhatTheyApplied) {
  struct Case {
    uint32_t flags, applied;
    bool lightLayers;
  } cases[] = {
      {17, 15 | 0x10, true},
      {0x22, 2 | 0x20, false},
      {0x144, 4 | 0x40 | 0x100, false},
      {0x10, 0x10, false},  // no night bit: the mode stays (4)
      {0x11, 15 | 0x10, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(world_.ApplyDrawOptions(c.flags), c.applied) << c.flags;
    EXPECT_EQ(world_.GetLightSurface(10, 10) != nullptr, c.lightLayers) << c.flags;
  }
  // The small light layer grows on demand and never shrinks.
  CImageSurface* light = world_.GetLightSurface(500, 20);
  ASSERT_NE(light, nullptr);
  EXPECT_GE(light->Width(), 500);
  EXPECT_GE(world_.GetLightSurface(10, 10)->Width(), 500);
  world_.ApplyDrawOptions(4);
  EXPECT_EQ(world_.GetLightSurface(1, 1), nullptr);
  EXPECT_EQ(world_.GetNightLayer(), nullptr);
}

TEST_F(WorldWindow, ItemsDrawInRowOrderOnceAndABlockedPreviewHalfTransparent) {
  SolidItem* tall = Place("tall", kStateWorking, 0, 0, 19, 44);
  SolidItem* low = Place("low", kStateWorking, 30, 27, 49, 35);
  low->color = 0x001F;
  auto* preview = new SolidItem("preview", kStatePreview);
  preview->SetRect(0, 0, 19, 17);  // on the tall one: blocked
  world_.BeginPlacement(preview);
  preview->SetRect(0, 0, 19, 17);
  world_.ApplyDrawOptions(0x14);
  g_GameClock.SetGameTime(kGameDay + 12 * 3600);
  CImageSurface frame;
  ASSERT_TRUE(frame.Create(480, 640));
  world_.DrawWorld(frame);
  EXPECT_EQ(tall->drawFlags, std::vector<int>{0});
  EXPECT_EQ(low->drawFlags, std::vector<int>{0});
  EXPECT_EQ(preview->drawFlags, std::vector<int>{1});
  EXPECT_EQ(frame.GetPixel(35, 248 + 30), 0x001F);
  // The next frame draws every item again, the preview as well; moved to a
  // free spot it is drawn whole.
  preview->SetRect(60, 45, 79, 62);
  world_.DrawWorld(frame);
  EXPECT_EQ(tall->drawFlags, (std::vector<int>{0, 0}));
  EXPECT_EQ(preview->drawFlags, (std::vector<int>{1, 0}));
  EXPECT_EQ(frame.GetPixel(70, 248 + 50), 0x07E0);
  world_.CancelPlacement();
  delete preview;
}

TEST_F(WorldWindow, NightModeTwoDarkensTheWholeWindowSkyIncluded) {
  Place("house", kStateWorking, 100, 100, 139, 130);
  world_.ApplyDrawOptions(0x12);
  CImageSurface day, night;
  ASSERT_TRUE(day.Create(480, 640));
  ASSERT_TRUE(night.Create(480, 640));
  g_GameClock.SetGameTime(kGameDay + 12 * 3600);
  ASSERT_EQ(g_GameClock.GetDarkness(), 0);
  world_.DrawWorld(day);
  g_GameClock.SetGameTime(kGameDay + 1 * 3600);
  ASSERT_EQ(g_GameClock.GetDarkness(), 150);
  world_.DrawWorld(night);
  plat::FillRect(day, nullptr, 0, 150);
  for (int y : {0, 100, 300, 639})
    for (int x : {0, 120, 479}) EXPECT_EQ(night.GetPixel(x, y), day.GetPixel(x, y)) << x << "," << y;
  EXPECT_NE(night.GetPixel(0, 0), 0) << "opacity 150 is not black";
}

}  // namespace
