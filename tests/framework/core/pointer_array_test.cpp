/*
 * Checks how the pointer-array templates manage capacity: automatic growth, an explicit step given
 * to SetSize, and zeroing of slots that come back into view. The same templates are used with
 * ints, points and raw pointers. The tests also cover RemoveAt, InsertAt, Find and a move.
 */
#include "framework/core/pointer_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each step is an eighth of the old capacity, clamped to the range 4 to 1024. Traced: 41/8=5 gives
// 46, 46/8=5 gives 51, and 51/8=6 gives 57.
TEST(PointerArray, AppendingGrowsByAnEighthBetween4And1024) {
  CIntArray a;
  std::vector<int> capacities;
  for (int i = 0; i < 20000; ++i) {
    a.Add(i);
    if (capacities.empty() || capacities.back() != a.GetCapacity()) capacities.push_back(a.GetCapacity());
  }
  const std::vector<int> first = {1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46, 51, 57};
  ASSERT_GT(capacities.size(), first.size());
  EXPECT_EQ(std::vector<int>(capacities.begin(), capacities.begin() + first.size()), first);
  for (size_t i = 1; i < capacities.size(); ++i) {
    int step = capacities[i] - capacities[i - 1];
    EXPECT_LE(step, 1024);
    // From 8192 up, an eighth is already 1024, so every later step is exactly the cap.
    if (capacities[i - 1] >= 8192) {
      EXPECT_EQ(step, 1024) << "after capacity " << capacities[i - 1];
    }
  }
  for (int i = 0; i < a.GetSize(); ++i) ASSERT_EQ(a[i], i);
}

TEST(PointerArray, StepAndFirstBlock) {
  CIntArray a;
  a.SetSize(3, 10);  // the first block is exactly the size asked for
  EXPECT_EQ(a.GetCapacity(), 3);
  a.SetSize(4);  // then the stored step
  EXPECT_EQ(a.GetCapacity(), 13);
  a.SetSize(20, 0);  // back to automatic: max(20, 13 + 4)
  EXPECT_EQ(a.GetCapacity(), 20);
  a.SetSize(21);  // 20 / 8 = 2, clamped to 4
  EXPECT_EQ(a.GetCapacity(), 24);

  a.SetSize(0);  // frees the block
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetCapacity(), 0);
  EXPECT_EQ(a.GetSize(), 0);
  a.SetSize(1);
  EXPECT_EQ(a.GetCapacity(), 1);
  a.SetSize(-5);  // ignored
  EXPECT_EQ(a.GetSize(), 1);
}

TEST(PointerArray, ReExposedSlotsAreZeroed) {
  CPointArray points;
  for (int i = 1; i <= 6; ++i) points.Add(ZPoint{i, -i});
  points.SetSize(2);
  // Six Adds reach capacity 9, following 1, 5, 9; shrinking the size keeps that capacity.
  EXPECT_EQ(points.GetCapacity(), 9);
  points.SetSize(6);  // within the capacity
  EXPECT_EQ(points[1], (ZPoint{2, -2}));
  // Slots 2 to 5 still held 3 to 6, yet they must read as zero.
  for (int i = 2; i < 6; ++i) EXPECT_EQ(points[i], (ZPoint{0, 0})) << i;
  points.SetSize(12);  // beyond it
  for (int i = 2; i < 12; ++i) EXPECT_EQ(points[i], (ZPoint{0, 0})) << i;

  int objects[3] = {};
  CPointerArray<int*> ptrs;
  ptrs.Add(&objects[0]);
  ptrs.Add(&objects[1]);
  ptrs.SetSize(1);
  ptrs.SetSize(3);
  EXPECT_EQ(ptrs[0], &objects[0]);
  EXPECT_EQ(ptrs[1], nullptr);
  EXPECT_EQ(ptrs[2], nullptr);
}

TEST(PointerArray, RemoveInsertAndFind) {
  CIntArray a;
  for (int i = 0; i < 6; ++i) a.Add(i * 10);
  int capacity = a.GetCapacity();
  a.RemoveAt(1, 2);
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 30, 40, 50}));
  EXPECT_EQ(a.GetCapacity(), capacity);  // not shrunk
  a.RemoveAt(3, 10);                     // count cut at the end
  a.RemoveAt(7);                         // outside: nothing
  a.RemoveAt(-1);
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 30, 40}));

  EXPECT_EQ(a.InsertAt(1, 5), 1);
  EXPECT_EQ(a.InsertAt(4, 99), 4);
  // Inserting at index 5, past the size, returns -1 and leaves the array unchanged.
  EXPECT_EQ(a.InsertAt(9, 1), -1);
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 5, 30, 40, 99}));
  EXPECT_EQ(a.Find(40), 3);
  EXPECT_EQ(a.Find(41), -1);

  CIntArray b(std::move(a));
  EXPECT_EQ(b.GetSize(), 5);
  // The move leaves the source empty.
  EXPECT_EQ(a.GetSize(), 0);
  b.RemoveAll();
  EXPECT_EQ(b.GetData(), nullptr);
}

}  // namespace
