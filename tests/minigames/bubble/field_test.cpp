// The bubble field driven headless: geometry, snapping and shot flight,
// matching, bombs, pointers, falling, new rows, against hand-computed cases
// and a simple reference on random fields.
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "framework/gfx/image_surface.h"
#include "platform/system/random.h"
#include "bubble_fixture.h"

using namespace bubbletest;

// Field of 10 columns (cells 32, shift 16, rows 28 apart) in 0..480: 336
// wide, left 72; the ceiling row 0 (shifted) lies at -28, row 1 at 0.
TEST_F(FieldTest, GeometryIsCentred) {
  // The width is 10 × 32 + 16 for the row shift = 336, centred in 480 at (480 - 336) / 2 = 72. A
  // field made with 10 rows has 11 counting the ceiling, and the lowest bubble line starts at row
  // 1's bottom, 0 + 32, even with row 1 empty.
  EXPECT_EQ(field.GetFieldRect().left, 72);
  EXPECT_EQ(field.GetFieldRect().Width(), 336);
  EXPECT_EQ(field.GetRows(), 11);
  EXPECT_EQ(field.GetFirstRow(), 1);
  EXPECT_EQ(field.GetLowestBubY(), 32);
  // CellRect takes (row, col) while Cell takes (col, row). This is row 2, col 3, a shifted row:
  // left 72 + 16 + 3 × 32 and top -28 + 2 × 28.
  const plat::Rect r = field.CellRect(2, 3);
  EXPECT_EQ(r.left, 72 + 16 + 96);
  EXPECT_EQ(r.top, -28 + 56);
  for (int c = 0; c < 10; ++c) {
    EXPECT_TRUE(field.Cell(c, 0).IsOccupied());
    EXPECT_TRUE(field.Cell(c, 0).m_bBubHitUpWall);
    EXPECT_EQ(field.Cell(c, 0).GetState(), 5);
    EXPECT_FALSE(field.Cell(c, 1).IsOccupied());
  }
  CBubbleField tooWide;
  tooWide.UseStore(TestStore());
  // A 100-wide area cannot hold 336 pixels, which gives ZE_FAIL; zero rows or two columns are
  // refused as invalid arguments.
  EXPECT_EQ(tooWide.Create(0, 0, 100, 100, 10, 10, nullptr), ZE_FAIL);
  EXPECT_EQ(tooWide.Create(0, 0, 480, 640, 0, 10, nullptr), Z_E_INVALIDARG);
  EXPECT_EQ(tooWide.Create(0, 0, 480, 640, 5, 2, nullptr), Z_E_INVALIDARG);
}

TEST_F(FieldTest, PointToCellClamps) {
  struct Case {
    int x, y, col, row;
  } cases[] = {
      {72, 0, 0, 1},         // row 1, unshifted
      {72 + 15, 28, 0, 2},   // shifted row, just left of its first cell
      {72 + 48, 28, 1, 2},   // shifted row: (48 - 16) / 32
      {1000, 0, 9, 1},       // right of the grid
      {0, -500, 0, 0},       // above
      {100, 5000, 0, 10},    // below: the last row (shifted)
      {150, 5000, 1, 10},
  };
  // The column is x - 72, less 16 more in a shifted row, divided by 32; the row is (y + 28) / 28.
  // Both are clamped into the grid. For example, (150, 5000) clamps to row 10, and (150 - 72 - 16)
  // / 32 = 1.
  for (const Case& c : cases) {
    const CBubbleCell cell = field.PointToCell(c.x, c.y);
    EXPECT_EQ(cell.col, c.col) << c.x << "," << c.y;
    EXPECT_EQ(cell.row, c.row) << c.x << "," << c.y;
  }
}

TEST_F(FieldTest, NeighboursFollowTheRowShift) {
  CBubbleCell nb[6];
  // The order is left, right, the two cells above, then the two below, each pair starting at the
  // same column. The other cell of a pair is col - 1 from an unshifted row and col + 1 from a
  // shifted row.
  field.Neighbours(4, 3, nb);  // rows 2 and 4 are shifted
  const std::vector<std::pair<int, int>> shifted = {{3, 3}, {5, 3}, {4, 2}, {3, 2}, {4, 4}, {3, 4}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::make_pair(nb[i].col, nb[i].row), shifted[i]) << i;
  field.Neighbours(4, 2, nb);  // rows 1 and 3 are not
  const std::vector<std::pair<int, int>> plain = {{3, 2}, {5, 2}, {4, 1}, {5, 1}, {4, 3}, {5, 3}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::make_pair(nb[i].col, nb[i].row), plain[i]) << i;
}

TEST_F(FieldTest, SnapAtTheCeiling) {
  // Under ceiling cell 0 (x 88): both cells below are 16 across and 5 down.
  CBubble tie = Shot(1, 88, -6, 0, 0);
  // -6 + 0.5 truncated toward zero gives a top of -5, which is 23 below ceiling cell 0 at top -28.
  ASSERT_EQ(tie.GetRect().top, -5);
  CBubbleCell cell = field.SnapShot(tie);
  EXPECT_EQ(cell.col, 1);  // equal distances: the later candidate
  EXPECT_EQ(cell.row, 1);
  CBubble left = Shot(1, 80, -7, 0, 0);  // top -6 (rounded toward zero)
  cell = field.SnapShot(left);
  EXPECT_EQ(cell.col, 0);
  EXPECT_EQ(cell.row, 1);
  // Too far from the ceiling: no contact.
  CBubble far = Shot(1, 88, -1, 0, 0);
  // From y -1 the top rounds to 0, which is 28 below the ceiling cell instead of 23.
  EXPECT_FALSE(field.SnapShot(far).IsValid());
}

// Putting (0, 2) lowers the lowest bubble line to row 2's 28 + 32 = 60. A shot whose top is on
// that line is not snapped; one 20 higher gets a free cell.
TEST_F(FieldTest, SnapNeverAtOrBelowTheLowestRow) {
  Put(0, 2, 1);
  field.UpdateLowestRow(true);
  ASSERT_EQ(field.GetLowestBubY(), 60);
  CBubble at = Shot(1, 92, 60, 0, 0);
  EXPECT_FALSE(field.SnapShot(at).IsValid());
  CBubble above = Shot(1, 92, 40, 0, 0);
  const CBubbleCell cell = field.SnapShot(above);
  ASSERT_TRUE(cell.IsValid());
  EXPECT_FALSE(field.Cell(cell.col, cell.row).IsOccupied());
}

TEST_F(FieldTest, MulticolourTakesTheLastTouchedColour) {
  Put(0, 1, 1);
  Put(1, 1, 2);
  field.UpdateLowestRow(true);
  // At (76, 20) the shot touches (0, 1) of colour 1 and (1, 1) of colour 2. It snaps into (0, 2)
  // as an ordinary bubble of colour 2, and SnapShot leaves its position and speed as they were.
  CBubble shot = Shot(10, 76, 20, 1.5, -3);
  const CBubbleCell cell = field.SnapShot(shot);
  EXPECT_EQ(cell.col, 0);
  EXPECT_EQ(cell.row, 2);
  EXPECT_EQ(shot.GetIndex(), 2);
  EXPECT_EQ(shot.GetType(), CBubble::kOrdinary);
  EXPECT_EQ(shot.GetRect().left, 76);
  EXPECT_EQ(shot.GetRect().top, 20);
  EXPECT_EQ(shot.GetDX(), 1.5);

  std::set<int> colours;
  // A multicolour touching only the ceiling draws a random colour. 200 tries reach each of 1..3
  // but never 4, whereas AddRow uses 1..4.
  for (int i = 0; i < 200; ++i) {
    CBubble m = Shot(10, 248, -6, 0, 0);
    field.SnapShot(m);
    colours.insert(m.GetIndex());
  }
  EXPECT_EQ(colours, (std::set<int>{1, 2, 3}));  // 1..P-2
}

TEST_F(FieldTest, SnapInTheLastRowAppendsARow) {
  CBubbleField small;
  // MakeField with 2 rows gives rows 0..2. A snap attempt reaching the last row appends row 3 even
  // when nothing is touched, and the new row's offset is the opposite of row 2's.
  MakeField(small, 2, 10);  // rows 0..2
  CBubble& c = small.Cell(0, 2);
  c = small.Prototype(1);
  c.SetRect(small.CellRect(2, 0));
  small.UpdateLowestRow(true);
  // The shot is 30 across and 12 down from cell (0, 2) at (88, 28), about 32.3 away, so it does
  // not touch.
  CBubble shot = Shot(1, 118, 40, 0, 0);  // beside cell (0, 2), not touching
  EXPECT_FALSE(small.SnapShot(shot).IsValid());
  EXPECT_EQ(small.GetRows(), 4);
  EXPECT_EQ(small.GetRowOffset(3), !small.GetRowOffset(2));

  // A shot touching the last row's bubbles: the row below comes before
  // the cell is chosen, and the shot sticks there (the touched cells are
  // both full).
  CBubbleField full;
  MakeField(full, 2, 10);
  for (int col = 0; col < 2; ++col) {
    CBubble& b = full.Cell(col, 2);
    b = full.Prototype(1);
    b.SetRect(full.CellRect(2, col));
  }
  full.UpdateLowestRow(true);
  const plat::Rect under = full.CellRect(2, 0);
  CBubble touching = full.Prototype(1);
  // Placed 20 across and 12 down from (0, 2), the shot touches both full cells of row 2. Row 3 is
  // appended first, so the snap can choose a cell in it.
  touching.SetPosition(under.left + 20, under.top + 12);
  ASSERT_EQ(full.PointToCell(touching.GetRect().left, touching.GetRect().top).row, 2);
  const CBubbleCell cell = full.SnapShot(touching);
  EXPECT_EQ(full.GetRows(), 4);
  ASSERT_TRUE(cell.IsValid());
  EXPECT_EQ(cell.row, 3);
}

TEST_F(FieldTest, FastShotIsCaughtAtASubStep) {
  for (int r = 1; r <= 5; ++r)
    for (int c = 0; c < 10; ++c) Put(c, r, 1);
  field.UpdateLowestRow(true);
  // Rows 1..5 are full; row 5's top is -28 + 5 × 28 = 112, so the lowest bottom is 144.
  ASSERT_EQ(field.GetLowestBubY(), 144);
  // 100 pixels a tick would carry it past row 5; at the second sub-step
  // (top 131) it touches (4, 5) and takes the free cell below.
  CBubble shot = Shot(2, 200, 143, 0, -100);
  // A return of 1 means the shot stuck: it lands in (4, 6) under row 5 with its rect on that cell,
  // the count rises to 51 and the lowest row becomes 6.
  EXPECT_EQ(field.StepShot(&shot), 1);
  EXPECT_TRUE(field.Cell(4, 6).IsOccupied());
  EXPECT_EQ(field.Cell(4, 6).GetIndex(), 2);
  EXPECT_EQ(field.Cell(4, 6).GetRect().left, field.CellRect(6, 4).left);
  EXPECT_EQ(field.m_nTotalBubbleCount, 51);
  // Nothing bursts or drops here, yet the gun receives two score reports, both 0.
  EXPECT_EQ(gun.scores, (std::vector<int>{0, 0}));
  EXPECT_EQ(field.GetLowestRow(), 6);
  EXPECT_EQ(field.StepShot(nullptr), 0);
}

TEST_F(FieldTest, ShotFliesUntilItSticks) {
  // Fired up from (200, 500) at 2 across and 9 up, the shot may bounce off the sides; the 500-tick
  // cap only stops a shot that never sticks.
  CBubble shot = Shot(3, 200, 500, 2, -9);
  int ticks = 0;
  while (field.StepShot(&shot) == 0 && ticks < 500) ++ticks;
  ASSERT_LT(ticks, 500);
  EXPECT_EQ(field.m_nTotalBubbleCount, 1);
  EXPECT_EQ(Occupied(), 1);
  int row = -1;
  for (int c = 0; c < 10; ++c)
    if (field.Cell(c, 1).IsOccupied()) row = 1;
  EXPECT_EQ(row, 1);  // hangs from the ceiling
}

TEST_F(FieldTest, ThreeBurstTwoStay) {
  // Two colour-1 bubbles are not enough: Match returns 0 and leaves their states at 0.
  Put(3, 5, 1);
  Put(4, 5, 1);
  EXPECT_EQ(field.Match(4, 5), 0);
  EXPECT_EQ(field.Cell(3, 5).GetState(), 0);
  EXPECT_EQ(field.Cell(4, 5).GetState(), 0);
  Put(5, 5, 1);
  Put(6, 5, 2);
  // Three in a row burst while the colour-2 neighbour stays. Four placed less three burst leaves a
  // count of 1, the three burst bubbles go to the dying list, and ordinary bubbles grant no trace
  // shots.
  EXPECT_EQ(field.Match(5, 5), 3);
  EXPECT_FALSE(field.Cell(3, 5).IsOccupied());
  EXPECT_TRUE(field.Cell(6, 5).IsOccupied());
  EXPECT_EQ(field.m_nTotalBubbleCount, 1);
  EXPECT_EQ(field.Dying().size(), 3u);
  EXPECT_EQ(gun.traceShots, 0);
}

TEST_F(FieldTest, PointerTakesItsColourAndGrantsTraceShots) {
  Put(3, 1, 2);
  Put(4, 1, 2);
  // Prototype 6 is the second pointer, so it counts as colour 2 and joins the two bubbles beside
  // it; the burst gives the gun 3 trace shots.
  Put(5, 1, 6);  // pointer of colour 2
  EXPECT_EQ(field.Match(5, 1), 3);
  EXPECT_EQ(gun.traceShots, 3);
  // A lone pointer bursts nothing and grants nothing, but its cell shows colour 2 while keeping
  // the pointer type.
  Put(8, 5, 6);
  EXPECT_EQ(field.Match(8, 5), 0);
  EXPECT_EQ(field.Cell(8, 5).GetIndex(), 2);
  EXPECT_EQ(field.Cell(8, 5).GetType(), CBubble::kPointer);
  EXPECT_EQ(gun.traceShots, 3);
}

TEST_F(FieldTest, BombBlastsItsPatternForBothRowFlags) {
  // These are the 14 cells a bomb clears, as (column, row) offsets, for rows with offset flag 0
  // and 1; the columns reached one row up or down shift with the flag.
  const int kOffsets[2][14][2] = {
      {{0, 2}, {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {-2, -1}, {-1, -1}, {0, -1},
       {1, -1}, {0, -2}},
      {{0, 2}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {-1, -1}, {0, -1}, {1, -1},
       {2, -1}, {0, -2}}};
  // The bomb sits at (5, 5), an unshifted row, and at (5, 4), a shifted one, inside full rows
  // 1..9. Match returns the 14 neighbours it clears, and removing the bomb as well leaves 90 - 15.
  for (int bombRow : {5, 4}) {
    CBubbleField f;
    MakeField(f, 10, 10);
    f.SetGun(&gun);
    for (int r = 1; r <= 9; ++r)
      for (int c = 0; c < 10; ++c) {
        f.Cell(c, r) = f.Prototype(1);
        f.Cell(c, r).SetRect(f.CellRect(r, c));
      }
    f.Cell(5, bombRow) = f.Prototype(9);
    f.m_nTotalBubbleCount = 90;
    const int flag = f.GetRowOffset(bombRow);
    EXPECT_EQ(flag, bombRow % 2 == 0 ? 1 : 0);
    EXPECT_EQ(f.Match(5, bombRow), 14) << bombRow;
    std::set<std::pair<int, int>> expected{{5, bombRow}};
    for (const auto& o : kOffsets[flag]) expected.insert({5 + o[0], bombRow + o[1]});
    for (int r = 1; r <= 9; ++r)
      for (int c = 0; c < 10; ++c)
        EXPECT_EQ(f.Cell(c, r).IsOccupied(), expected.count({c, r}) == 0) << c << "," << r;
    EXPECT_EQ(f.m_nTotalBubbleCount, 90 - 15);
  }
  // At the top the ceiling is never touched.
  Put(5, 1, 9);
  Put(4, 1, 3);
  EXPECT_EQ(field.Match(5, 1), 1);
  for (int c = 0; c < 10; ++c) EXPECT_TRUE(field.Cell(c, 0).m_bBubHitUpWall);
}

TEST_F(FieldTest, BurstLetsTheHangingClusterFall) {
  // A column of colour 3 hangs from (2, 1) through (2, 2); a second
  // cluster hangs elsewhere from the first row.
  Put(2, 1, 1);
  Put(2, 2, 2);
  Put(2, 3, 3);
  Put(1, 3, 3);
  Put(7, 1, 4);
  Put(7, 2, 4);
  Put(1, 1, 1);
  Put(3, 1, 1);  // (1,1), (2,1), (3,1) burst
  EXPECT_EQ(field.Match(3, 1), 3);
  // (2,2) hung only from (2,1) and (3,1)... in row 2 (shifted) it touches
  // (2,1) and (3,1): both gone.
  EXPECT_EQ(field.DropUnconnected(), 3);
  // The three dropped bubbles join the falling list in state 3, and the count falls to 8 - 3 - 3 =
  // 2. The column-7 cluster still hangs and is not marked as unable to fall.
  EXPECT_EQ(field.Falling().size(), 3u);
  EXPECT_EQ(field.m_nTotalBubbleCount, 2);
  EXPECT_TRUE(field.Cell(7, 1).IsOccupied());
  EXPECT_TRUE(field.Cell(7, 2).IsOccupied());
  EXPECT_FALSE(field.Cell(7, 2).m_bBubCantFall);
  EXPECT_EQ(field.Falling()[0].GetState(), 3);
  EXPECT_EQ(field.DropUnconnected(), 0);
}

namespace {

// Reference rules on a plain grid of indices (0 empty) with the same
// neighbours: the group of the placed cell and the unconnected cells.
struct RefGrid {
  int rows, cols, first;
  std::vector<std::vector<int>> idx;
  const CBubbleField* field;
  // A breadth-first walk: start grows as the queue and is returned together with its first cells,
  // and seen keeps each cell once. Colour 0 accepts any bubble, and rows above first are skipped,
  // so the ceiling never joins a group or a path.
  std::vector<std::pair<int, int>> Walk(std::vector<std::pair<int, int>> start, int colour) const {
    std::set<std::pair<int, int>> seen(start.begin(), start.end());
    for (size_t i = 0; i < start.size(); ++i) {
      CBubbleCell nb[6];
      field->Neighbours(start[i].first, start[i].second, nb);
      for (const CBubbleCell& n : nb) {
        if (n.row < first || n.row >= rows || n.col < 0 || n.col >= cols) continue;
        const int v = idx[n.row][n.col];
        if (v == 0 || (colour != 0 && v != colour) || seen.count({n.col, n.row})) continue;
        seen.insert({n.col, n.row});
        start.push_back({n.col, n.row});
      }
    }
    return start;
  }
};

}  // namespace

TEST_F(FieldTest, MatchAndDropAgreeWithAReferenceOnRandomFields) {
  // Seed 19 makes the 60 fields the same on every run; each cell of rows 1..8 is filled with a 55%
  // chance from colours 1..3.
  plat::RandomGenerator rng(19);
  for (int trial = 0; trial < 60; ++trial) {
    CBubbleField f;
    MakeField(f, 10, 10);
    RefGrid ref{f.GetRows(), f.GetCols(), f.GetFirstRow(), {}, &f};
    ref.idx.assign(ref.rows, std::vector<int>(ref.cols, 0));
    for (int r = 1; r <= 8; ++r)
      for (int c = 0; c < 10; ++c)
        if (rng.Next() % 100 < 55) {
          const int k = 1 + rng.Next() % 3;
          f.Cell(c, r) = f.Prototype(k);
          f.Cell(c, r).SetRect(f.CellRect(r, c));
          ref.idx[r][c] = k;
          ++f.m_nTotalBubbleCount;
        }
    int pc = rng.Next() % 10, pr = 1 + rng.Next() % 8;
    if (ref.idx[pr][pc] == 0) {
      ref.idx[pr][pc] = 1;
      f.Cell(pc, pr) = f.Prototype(1);
      ++f.m_nTotalBubbleCount;
    }
    // A group of three or more is cleared in the reference before the hanging cells are found,
    // matching Match coming before DropUnconnected.
    const auto group = ref.Walk({{pc, pr}}, ref.idx[pr][pc]);
    const int expectMatch = group.size() >= 3 ? static_cast<int>(group.size()) : 0;
    if (expectMatch)
      for (const auto& g : group) ref.idx[g.second][g.first] = 0;
    std::vector<std::pair<int, int>> roots;
    for (int c = 0; c < 10; ++c)
      if (ref.idx[1][c]) roots.push_back({c, 1});
    const auto hung = ref.Walk(roots, 0);
    int total = 0;
    for (const auto& row : ref.idx) total += static_cast<int>(std::count_if(row.begin(), row.end(), [](int v) { return v; }));
    const int expectDrop = total - static_cast<int>(hung.size()) > 0 ? total - static_cast<int>(hung.size()) : 0;

    // The field must agree with the reference on the match size, the drop count, every kept cell
    // and the final count, and no kept bubble may be left marked as unable to fall.
    EXPECT_EQ(f.Match(pc, pr), expectMatch) << trial;
    EXPECT_EQ(f.DropUnconnected(), expectDrop) << trial;
    std::set<std::pair<int, int>> kept(hung.begin(), hung.end());
    for (int r = 1; r < f.GetRows(); ++r)
      for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(f.Cell(c, r).IsOccupied(), kept.count({c, r}) == 1) << trial << ": " << c << "," << r;
        EXPECT_FALSE(f.Cell(c, r).m_bBubCantFall);
      }
    EXPECT_EQ(f.m_nTotalBubbleCount, static_cast<int>(hung.size())) << trial;
  }
}

TEST_F(FieldTest, NewRowsAndPushDown) {
  std::set<int> colours;
  for (int i = 0; i < 20; ++i) {
    // Each AddRow inserts a full row of colours 1..4 at row 1 and moves the other rows down.
    // Twenty calls give 200 bubbles, 31 rows, a lowest row of 20 and alternating offsets.
    EXPECT_EQ(field.AddRow(), 1);
    for (int c = 0; c < 10; ++c) colours.insert(field.Cell(c, 1).GetIndex());
  }
  EXPECT_EQ(colours, (std::set<int>{1, 2, 3, 4}));  // 1..P-1
  EXPECT_EQ(field.m_nTotalBubbleCount, 200);
  EXPECT_EQ(field.GetRows(), 31);
  EXPECT_EQ(field.GetLowestRow(), 20);
  EXPECT_EQ(field.GetRowOffset(1), !field.GetRowOffset(2));
  const int second = field.Cell(3, 1).GetIndex();
  const int lowest = field.GetLowestBubY();
  // PushDown moves the bubbles one row lower without adding any. Row 1 becomes ceiling (state 5,
  // stuck to the top), the old row 1 becomes row 2 with matching rects, and the lowest bottom
  // drops by 28.
  EXPECT_EQ(field.PushDown(), 1);
  EXPECT_EQ(field.GetFirstRow(), 2);
  EXPECT_EQ(field.Cell(3, 2).GetIndex(), second);
  EXPECT_EQ(field.Cell(3, 2).GetRect().top, field.CellRect(2, 3).top);
  for (int c = 0; c < 10; ++c) {
    EXPECT_EQ(field.Cell(c, 1).GetState(), 5);
    EXPECT_TRUE(field.Cell(c, 1).m_bBubHitUpWall);
  }
  EXPECT_EQ(field.GetLowestBubY(), lowest + kRowY);
  EXPECT_EQ(field.m_nTotalBubbleCount, 200);
  EXPECT_EQ(field.DropUnconnected(), 0);
}

TEST_F(FieldTest, ClearedAndLost) {
  EXPECT_TRUE(field.IsCleared());
  EXPECT_FALSE(field.IsLost());
  // Row n's top is -28 + 28n, so the bottom of row 19 is 536 and the bottom of row 20 is 564.
  for (int i = 0; i < 19; ++i) field.AddRow();
  EXPECT_FALSE(field.IsLost());  // lowest bottom 536, rope at 560
  field.AddRow();
  EXPECT_TRUE(field.IsLost());  // 564
  EXPECT_FALSE(field.IsCleared());
}

TEST_F(FieldTest, FallingAndDyingBubblesEndAsParticles) {
  CImageSurface target(480, 640);
  field.EffectSettings().particlesQuantity = 3;
  field.EffectSettings().fallingAccel = 1;
  field.EffectSettings().randomDX = 0;  // no division by zero
  field.ParticleTemplate().SetSizes(4, 4, 8, 2);
  field.ParticleTemplate().SetMotion(0, 0.5, 0.2, 0, 2, 0);
  field.SetWaterRect(plat::Rect{0, 600, 480, 640});
  Put(2, 1, 1);
  Put(2, 2, 2);
  Put(2, 3, 3);
  // Killing (2, 1) by hand, with the count lowered to match, leaves (2, 2) and (2, 3) without
  // support.
  field.Cell(2, 1).Kill();
  --field.m_nTotalBubbleCount;
  EXPECT_EQ(field.DropUnconnected(), 2);
  int frames = 0;
  // The loop runs until both lists are empty, capped at 500 frames. At least 6 particles, 3 for
  // each of the two dropped bubbles, are then present, and all of them expire within 2000 more
  // ticks.
  while ((!field.Falling().empty() || !field.Dying().empty()) && frames++ < 500) {
    field.Draw(&target);
    field.Tick();
  }
  EXPECT_TRUE(field.IsCleared());
  EXPECT_GE(field.Particles().size(), 6u);
  for (int i = 0; i < 2000 && !field.Particles().empty(); ++i) field.Tick();
  EXPECT_TRUE(field.Particles().empty());
}

TEST_F(FieldTest, EffectsGuardDegenerateSettings) {
  CBubbleField f;
  MakeField(f, 1, 3);
  // Negative frequencies with positive quantities are ticked 50 times; the test only requires Tick
  // to cope with them.
  f.EffectSettings().flashFrequency = -1;
  f.EffectSettings().flashQuantity = 2;
  f.EffectSettings().starsFrequency = -1;
  f.EffectSettings().starsQuantity = 2;
  for (int i = 0; i < 50; ++i) f.Tick();
  f.SpawnParticles(100, 100);
  EXPECT_TRUE(f.Particles().empty());  // no particles asked for
  // With a store of one colour, AddRow can only use colour 1, and with no pointer prototype P is
  // -1.
  std::vector<CBubble> coloursOnly;
  coloursOnly.push_back(MakeBubble(1, 0));
  CBubbleField one;
  one.UseStore(coloursOnly);
  ASSERT_EQ(one.Create(0, 0, 480, 640, 4, 5, nullptr), Z_OK);
  EXPECT_EQ(one.AddRow(), 1);
  EXPECT_EQ(one.Cell(0, 1).GetIndex(), 1);
  CBubble m = MakeBubble(1, CBubble::kMulticolour);
  m.SetPosition(one.CellRect(0, 0).left, -6);
  one.SnapShot(m);  // P = -1: no modulo by a negative value
}
