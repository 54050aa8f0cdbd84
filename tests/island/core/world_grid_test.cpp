// The island grid: placement test and snapping, placing, the first free
// spot, the path search and cell reservations.
#include <gtest/gtest.h>

#include <memory>

#include "island/core/island_world.h"
#include "world_fixture.h"

using namespace world_test;

namespace {

class WorldGrid : public ::testing::Test {
 protected:
  TestItem* Item(int l, int t, int r, int b, int kind = kItemBuilding) {
    auto* item = new TestItem("i", nullptr, kind);
    item->SetRect(l, t, r, b);
    return item;
  }
  TestItem* PlaceAt(int column, int row) {
    TestItem* item = Item(column * 10, row * 9, column * 10 + 5, row * 9 + 5);
    EXPECT_EQ(world_.PlaceItem(item), 0);
    return item;
  }
  CIslandWorld world_;
};

TEST_F(WorldGrid, DefaultGroundGivesTenByNineCells) {
  EXPECT_EQ(world_.GetCellWidth(), 10);
  EXPECT_EQ(world_.GetCellHeight(), 9);
  EXPECT_EQ(world_.GetGroundRect().bottom, 508);
  EXPECT_EQ(world_.GetDragRect().top, 206);
  EXPECT_EQ(world_.GetCantPlaceColor(), ZRGB(255, 100, 100));
  EXPECT_EQ(CIslandWorld::Current(), &world_);
}

TEST_F(WorldGrid, LandscapeSectionSetsTheGround) {
  CInoFile store;
  store.NewDocument(0);
  CInoSection* s = store.GetSection(store.AddSection(0, "main_land_1", 256));
  s->SetValue("ground_rect", "0 100 960 540");
  s->SetValue("cant_place_color", "1 2 3");
  world_.LoadLandscape(s);
  EXPECT_EQ(world_.GetCellWidth(), 20);
  EXPECT_EQ(world_.GetCellHeight(), 20);
  EXPECT_EQ(world_.GetCantPlaceColor(), ZRGB(1, 2, 3));
}

TEST_F(WorldGrid, PlacementTestSnapsToTheNearerCell) {
  // Column 1 (pixels 10..19) is taken; an item at left 14 snaps onto it,
  // one at left 15 snaps past it.
  PlaceAt(1, 5);
  std::unique_ptr<TestItem> at14(Item(14, 45, 18, 49));
  std::unique_ptr<TestItem> at15(Item(15, 45, 19, 49));
  EXPECT_NE(world_.TestPlacement(at14.get()), 0);
  EXPECT_EQ(world_.TestPlacement(at15.get()), 0);
  EXPECT_EQ(at14->m_Rect.left, 14);  // the test leaves the item alone
  // Left -5 snaps to 0 and is free; a snapped rectangle reaching column 48
  // or row 27 is blocked.
  std::unique_ptr<TestItem> left(Item(-5, 45, 0, 49));
  std::unique_ptr<TestItem> right(Item(470, 45, 480, 49));
  std::unique_ptr<TestItem> below(Item(30, 240, 35, 245));
  EXPECT_EQ(world_.TestPlacement(left.get()), 0);
  EXPECT_NE(world_.TestPlacement(right.get()), 0);
  EXPECT_NE(world_.TestPlacement(below.get()), 0);
  EXPECT_EQ(world_.TestPlacement(nullptr), 0);
}

TEST_F(WorldGrid, BlockedListLeavesOutRowZeroAndColumnZero) {
  world_.SetCellFlags(ZItemRect{0, 0, 20, 18}, 2);  // columns 0..2, rows 0..2 not buildable
  std::unique_ptr<TestItem> item(Item(0, 0, 20, 18));
  CPointArray blocked;
  blocked.Add(ZPoint{40, 20});  // emptied first
  EXPECT_NE(world_.TestPlacement(item.get(), &blocked), 0);
  ASSERT_EQ(blocked.GetSize(), 4);
  EXPECT_EQ(blocked[0], (ZPoint{1, 1}));
  EXPECT_EQ(blocked[3], (ZPoint{2, 2}));
  // Out of the grid: blocked, and the clamped cells are still listed.
  std::unique_ptr<TestItem> edge(Item(465, 100, 485, 110));
  EXPECT_NE(world_.TestPlacement(edge.get(), &blocked), 0);
  EXPECT_EQ(blocked.GetSize(), 0);
}

TEST_F(WorldGrid, PlacingTakesTheCellsAndAnnouncesTheItem) {
  TestItem* item = Item(30, 90, 55, 110);  // columns 3..5, rows 10..12
  world_.BeginPlacement(item);
  item->SetRect(30, 90, 55, 110);
  ASSERT_EQ(world_.PlaceItem(item), 0);
  EXPECT_EQ(item->left_map_xy, (ZCell{3, 10}));
  EXPECT_EQ(item->map_xy, (ZCell{4, 11}));
  EXPECT_EQ(world_.GetCell(5, 12)->item, item);
  EXPECT_EQ(world_.GetPreview(), nullptr);
  EXPECT_EQ(item->m_nSelected, 0u);
  EXPECT_EQ(world_.GetQueuedCount(), 1);
  // The same spot again is blocked and nothing changes.
  std::unique_ptr<TestItem> again(Item(30, 90, 55, 110));
  EXPECT_EQ(world_.PlaceItem(again.get()), kPlacementBlocked);
  EXPECT_EQ(world_.GetItems().GetSize(), 1);
  EXPECT_EQ(world_.PlaceItem(nullptr), ZE_FAIL);
  EXPECT_EQ(world_.ClearItemCells(item), 0);
  EXPECT_EQ(world_.GetCell(5, 12)->item, nullptr);
}

TEST_F(WorldGrid, BeginPlacementFindsTheFirstFreeSpotOrStaysCentred) {
  std::unique_ptr<TestItem> item(Item(0, 0, 30, 18));
  world_.BeginPlacement(item.get());
  EXPECT_EQ(item->m_Rect.left, 225);
  EXPECT_EQ(item->m_Rect.top, 153);
  EXPECT_EQ(world_.GetPreview(), item.get());
  EXPECT_EQ(item->m_nSelected, 1u);
  EXPECT_EQ(item->m_nSelectionMode, 1u);
  // The centre taken: the first free spot row by row.
  world_.SetCellFlags(ZItemRect{200, 130, 260, 180}, 2);
  world_.SetCellFlags(ZItemRect{0, 0, 60, 0}, 2);
  world_.BeginPlacement(item.get());
  EXPECT_EQ(item->m_Rect.left, 70);
  EXPECT_EQ(item->m_Rect.top, 0);
  // A full island: centred, blocked, and still the preview.
  world_.SetCellFlags(ZItemRect{0, 0, 479, 242}, 2);
  world_.CancelPlacement();
  world_.BeginPlacement(item.get());
  EXPECT_EQ(item->m_Rect.left, 225);
  EXPECT_NE(world_.TestPlacement(item.get()), 0);
  EXPECT_EQ(world_.GetPreview(), item.get());
  EXPECT_EQ(world_.BeginPlacement(nullptr), ZE_FAIL);
}

TEST_F(WorldGrid, PathSearch) {
  // A free neighbour: one step.
  auto path = world_.FindPath(10, 10, 11, 10);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0].column, 11);
  EXPECT_TRUE(world_.FindPath(10, 10, 10, 10).empty());
  EXPECT_TRUE(world_.FindPath(-1, 10, 10, 10).empty());
  // An occupied goal cannot be reached.
  PlaceAt(20, 10);
  EXPECT_TRUE(world_.FindPath(10, 10, 20, 10).empty());
  // A wall around the goal.
  for (int c = 29; c <= 31; ++c)
    for (int r = 9; r <= 11; ++r)
      if (c != 30 || r != 10) PlaceAt(c, r);
  EXPECT_TRUE(world_.FindPath(10, 10, 30, 10).empty());
  // Equal costs go to the node inserted last: the diagonal path is the same
  // on every run, and each step is one cell from the last.
  auto diagonal = world_.FindPath(0, 0, 3, 3);
  ASSERT_EQ(diagonal.size(), 3u);
  EXPECT_EQ(diagonal[0].column, 1);
  EXPECT_EQ(diagonal[0].row, 1);
  EXPECT_EQ(diagonal[2].column, 3);
  EXPECT_EQ(diagonal[2].g, 4);
  auto around = world_.FindPath(19, 10, 21, 10);
  ASSERT_EQ(around.size(), 2u);
  EXPECT_EQ(around[0].column, 20);
  EXPECT_EQ(around[0].row, 11);
}

TEST_F(WorldGrid, ReservingACellReplacesAPersonButNotABuilding) {
  TestItem* building = PlaceAt(5, 5);
  std::unique_ptr<TestItem> a(Item(0, 0, 0, 0, kItemPerson));
  std::unique_ptr<TestItem> b(Item(0, 0, 0, 0, kItemPerson));
  EXPECT_EQ(world_.ReserveCell(6, 6, a.get()), 1);
  EXPECT_EQ(world_.ReserveCell(6, 6, b.get()), 1);
  EXPECT_EQ(world_.GetCell(6, 6)->item, b.get());
  EXPECT_EQ(world_.ReserveCell(5, 5, a.get()), 0);
  EXPECT_EQ(world_.GetCell(5, 5)->item, building);
  EXPECT_EQ(world_.ReserveCell(48, 0, a.get()), 0);
  EXPECT_EQ(world_.IsCellFreeFor(6, 6, b.get()), 1);
  EXPECT_EQ(world_.IsCellFreeFor(6, 6, a.get()), 0);
}

}  // namespace
