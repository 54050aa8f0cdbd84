// The mask operations: lines, discs, the fills against a plain reference
// flood fill on random fields, the region test; and the 8.8 helpers.
#include <cmath>
#include <cstring>
#include <queue>
#include <random>

#include <gtest/gtest.h>

#include "minigames/territory/field_mask.h"
#include "minigames/territory/fixed_point.h"
#include "territory_fixture.h"

namespace {

using territory_test::RowsWithBit;

// Cells are collected row by row and left to right, so front() and back() are the first and the
// last cell set.
std::vector<std::pair<int, int>> SetCells(const CFieldMask& m, uint8_t value) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x)
      if (m.At(x, y) == value) out.push_back({x, y});
  return out;
}

TEST(DrawMaskLine, AxisLinesLeaveTheFarEndAndOtherLinesKeepBoth) {
  CFieldMask m;
  ASSERT_TRUE(m.Create(20, 20));
  m.ClearBits(0xFF);
  DrawMaskLine(m, 0, 5, 10, 5, 2, MASK_OP_SET);
  // The horizontal line from x 0 to x 10 sets ten cells, 0 through 9, because the far end of an
  // axis line is not drawn.
  auto row = SetCells(m, 2);
  ASSERT_EQ(row.size(), 10u);
  EXPECT_EQ(row.front(), std::make_pair(0, 5));
  EXPECT_EQ(row.back(), std::make_pair(9, 5));

  m.ClearBits(0xFF);
  DrawMaskLine(m, 0, 0, 10, 5, 2, MASK_OP_SET);
  EXPECT_EQ(m.At(0, 0), 2);
  EXPECT_EQ(m.At(10, 5), 2);
  // The diagonal from (0, 0) to (10, 5) sets eleven cells, one per step in x, including both ends.
  EXPECT_EQ(SetCells(m, 2).size(), 11u);

  m.ClearBits(0xFF);
  // A line of zero length sets nothing, and lines lying entirely outside the field set nothing.
  DrawMaskLine(m, 3, 3, 3, 3, 2, MASK_OP_SET);
  DrawMaskLine(m, 0, 25, 10, 25, 2, MASK_OP_SET);   // row outside
  DrawMaskLine(m, -50, -40, -10, -5, 2, MASK_OP_SET);  // wholly outside
  EXPECT_TRUE(SetCells(m, 2).empty());

  // Clipped diagonal: nothing is written outside, the inside part is.
  DrawMaskLine(m, -10, -10, 30, 30, 2, MASK_OP_SET);
  // The line from (-10, -10) to (30, 30) crosses the 20 by 20 field on its diagonal, (0, 0) to
  // (19, 19), which is 20 cells.
  EXPECT_EQ(SetCells(m, 2).size(), 20u);
}

TEST(DrawMaskLine, RasterOperations) {
  CFieldMask m;
  ASSERT_TRUE(m.Create(4, 1));
  DrawMaskLine(m, 0, 0, 4, 0, 16, MASK_OP_OR);
  // The OR of 16 yields 17, which shows that the cells hold 1 after Create. The XOR with 16 then
  // takes the cell back to 1, and the AND with 0 clears it.
  EXPECT_EQ(m.At(2, 0), 17);
  DrawMaskLine(m, 0, 0, 4, 0, 16, MASK_OP_XOR);
  EXPECT_EQ(m.At(2, 0), 1);
  DrawMaskLine(m, 0, 0, 4, 0, 0, MASK_OP_AND);
  EXPECT_EQ(m.At(2, 0), 0);
}

TEST(MaskFillCircle, DiscOfRadiusFiveCoversNineRows) {
  CFieldMask m;
  ASSERT_TRUE(m.Create(200, 100));
  MaskFillCircle(m, 100, 50, 5, MASK_SLOW, MASK_OP_OR);
  // The disc of radius 5 at row 50 covers rows 46 to 54, that is 50 ± 4.
  EXPECT_EQ(RowsWithBit(m, MASK_SLOW), std::make_pair(46, 54));
  // The left end at x 95 (100 - 5) gains the bit, while x 105 keeps only its initial 1.
  EXPECT_EQ(m.At(95, 50), 17);
  EXPECT_EQ(m.At(105, 50), 1);  // the right end is excluded
  EXPECT_EQ(MaskFillCircle(m, 0, 0, 0, MASK_SLOW, MASK_OP_OR), 0);
}

// A plain breadth-first fill for comparison.
int ReferenceFill(std::vector<uint8_t>& cells, int w, int h, int x, int y, uint8_t bits, bool inverse) {
  // With inverse set, a cell matches when it has none of the bits. Otherwise it matches when it
  // has any of them.
  auto match = [&](uint8_t c) { return inverse ? (c & bits) == 0 : (c & bits) != 0; };
  if (!match(cells[y * w + x])) return 0;
  std::queue<std::pair<int, int>> q;
  q.push({x, y});
  // Each cell is marked when it is queued, so no cell is counted twice. Only the four orthogonal
  // neighbours spread the fill.
  cells[y * w + x] = MASK_REMOVED;
  int n = 1;
  while (!q.empty()) {
    auto [px, py] = q.front();
    q.pop();
    const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (int k = 0; k < 4; ++k) {
      int nx = px + dx[k], ny = py + dy[k];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h || !match(cells[ny * w + nx])) continue;
      cells[ny * w + nx] = MASK_REMOVED;
      q.push({nx, ny});
      ++n;
    }
  }
  return n;
}

TEST(FillMaskRegion, MatchesAPlainFloodFillOnRandomFields) {
  // The fixed seed makes the forty random fields, each 30 to 229 cells a side, the same on every
  // run.
  std::mt19937 rng(7);
  CPointStack stack;
  for (int round = 0; round < 40; ++round) {
    const int w = 30 + static_cast<int>(rng() % 200), h = 30 + static_cast<int>(rng() % 200);
    CFieldMask m;
    ASSERT_TRUE(m.Create(w, h));
    const int density = 20 + static_cast<int>(rng() % 40);
    for (int i = 0; i < w * h; ++i) {
      unsigned r = rng() % 100;
      // A density percentage of the cells is removed, the rest up to 95 percent is plain wood, and
      // the last 5 percent is wood with a trail.
      m.Data()[i] = r < static_cast<unsigned>(density) ? MASK_REMOVED : r < 95u ? MASK_WOOD : (MASK_WOOD | MASK_TRAIL);
    }
    std::vector<uint8_t> ref(m.Data(), m.Data() + m.Size());
    plat::Surface tex(w, h);
    tex.Fill(0x1234);
    const int x = static_cast<int>(rng() % w), y = static_cast<int>(rng() % h);
    const bool inverse = round % 2 == 1;
    // Odd rounds fill the cells that have neither the removed bit nor the trail bit. Even rounds
    // fill wood.
    const uint8_t bits = inverse ? (MASK_REMOVED | MASK_TRAIL) : MASK_WOOD;
    int n = FillMaskRegion(m, &tex, x, y, bits, inverse, stack);
    EXPECT_EQ(n, ReferenceFill(ref, w, h, x, y, bits, inverse));
    // Identical bytes show that FillMaskRegion marks each filled cell MASK_REMOVED, just as the
    // reference does.
    ASSERT_EQ(0, std::memcmp(ref.data(), m.Data(), ref.size())) << "round " << round;
    int magenta = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) magenta += tex.Row(j)[i] == plat::kColorKey565;
    // Each filled cell also paints its texture pixel with the colour key, so the count of key
    // pixels equals the fill count.
    EXPECT_EQ(magenta, n);
  }
}

TEST(FillMaskRegion, SeedOutsideOrNotMatchingFillsNothing) {
  CFieldMask m;
  CPointStack stack;
  ASSERT_TRUE(m.Create(10, 10));
  // Seeds at x -1 and x 10 lie outside the 10 by 10 field. The fresh cells carry no MASK_REMOVED
  // bit, so that seed does not match.
  EXPECT_EQ(FillMaskRegion(m, nullptr, -1, 0, MASK_WOOD, false, stack), 0);
  EXPECT_EQ(FillMaskRegion(m, nullptr, 10, 0, MASK_WOOD, false, stack), 0);
  EXPECT_EQ(FillMaskRegion(m, nullptr, 0, 0, MASK_REMOVED, false, stack), 0);
  // A diagonal of removed cells does not stop a fill, an orthogonal line does.
  for (int i = 0; i < 10; ++i) m.At(i, i) = MASK_REMOVED;
  // The removed diagonal holds 10 of the 100 cells, and the fill from (9, 0) covers the triangle
  // above it: 90 / 2 = 45 cells.
  EXPECT_EQ(FillMaskRegion(m, nullptr, 9, 0, MASK_WOOD, false, stack), 45);
  ASSERT_TRUE(m.Create(10, 10));
  // The removed column at x 5 splits the field, so the fill from (0, 0) covers columns 0 to 4,
  // which is 50 cells.
  DrawMaskLine(m, 5, 0, 5, 10, MASK_REMOVED, MASK_OP_SET);
  EXPECT_EQ(FillMaskRegion(m, nullptr, 0, 0, MASK_WOOD, false, stack), 50);
}

TEST(TagMaskRegion, TagsPureWoodPaintsEdgesAndRemembersTags) {
  CFieldMask m;
  CPointStack stack;
  ASSERT_TRUE(m.Create(12, 5));
  DrawMaskLine(m, 6, 0, 6, 5, MASK_REMOVED, MASK_OP_SET);
  m.At(2, 2) = MASK_WOOD | MASK_SLOW;  // slowing wood is pure wood
  plat::Surface tex(12, 5);
  tex.Fill(0);
  // The target (3, 3) lies on the seed's side of the removed column at x 6, while (9, 3) lies
  // across it.
  EXPECT_TRUE(TagMaskRegion(m, &tex, 0, 0, 3, 3, true, 0x07E0, stack));
  EXPECT_FALSE(TagMaskRegion(m, &tex, 0, 0, 9, 3, true, 0x07E0, stack));
  EXPECT_EQ(m.At(2, 2), MASK_TAG);
  EXPECT_EQ(m.At(8, 2), MASK_WOOD);
  // The colour is painted only on edge cells, such as x 5 beside the removed column, and not on
  // inner cells such as x 3.
  EXPECT_EQ(tex.Row(2)[5], 0x07E0);  // beside the removed column
  EXPECT_EQ(tex.Row(2)[3], 0);
  // A target already tagged answers at once; points outside answer false.
  EXPECT_TRUE(TagMaskRegion(m, nullptr, 8, 0, 3, 3, false, 0, stack));
  EXPECT_FALSE(TagMaskRegion(m, nullptr, 0, 0, 12, 3, false, 0, stack));
}

TEST(FixedPoint, HelpersAgreeWithFloatingPoint) {
  struct Case {
    double v;
  } cases[] = {{0.0}, {0.5}, {1.0}, {2.25}, {3.1415926}, {-1.2}, {100.0}};
  for (const Case& c : cases) {
    // 8.8 values carry 256 per unit, so 2.25 becomes 576.
    int32_t v = static_cast<int32_t>(c.v * 256);
    // The expected value is the floating-point result times 256, rounded by adding 0.5 and
    // truncating.
    EXPECT_EQ(FixedCos(v), static_cast<int32_t>(std::cos(v / 256.0) * 256 + 0.5)) << c.v;
    EXPECT_EQ(FixedSin(v), static_cast<int32_t>(std::sin(v / 256.0) * 256 + 0.5)) << c.v;
    if (v > 0) {
      EXPECT_NEAR(FixedSqrt(v) / 256.0, std::sqrt(v / 256.0), 1.0 / 256);
    }
  }
  EXPECT_EQ(FixedSqrt(-5), 0);
  FixedVec v{3 * 256, 4 * 256};
  // The vector (3, 4) has length 5. It becomes (0.6, 0.8), and 0.6 × 256 = 153.6 and 0.8 × 256 =
  // 204.8 truncate to 153 and 204.
  EXPECT_EQ(FixedNormalize(v), 5 * 256);
  EXPECT_EQ(v.x, 153);
  EXPECT_EQ(v.y, 204);
  FixedVec zero{0, 0};
  EXPECT_EQ(FixedNormalize(zero), 0);
  // 384 is 1.5 in 8.8, so 256 scales to 384 and -512 scales to -768.
  FixedVec s = FixedScale(FixedVec{256, -512}, 384);
  EXPECT_EQ(s.x, 384);
  EXPECT_EQ(s.y, -768);
  struct Angle {
    int x, y, degrees;
  } angles[] = {{0, 1, 90}, {0, -1, 270}, {-2, 0, 180}, {1, 1, 45}, {1, -1, 315}};
  // Angles run from the positive x axis toward positive y, so (0, 1) is 90 degrees and (1, -1) is
  // 315.
  for (const Angle& a : angles) EXPECT_EQ(VectorAngleDegrees(a.x, a.y), a.degrees) << a.x << "," << a.y;
}

}  // namespace
