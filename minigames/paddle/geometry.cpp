/*
 * Provides integer trigonometry and collision tests for the paddle game. Sine and cosine come from
 * tables of values scaled by 64 for the half turn 0..201, which are built once on first use.
 * DirSin and DirCos fold any angle index onto these tables by normalising it and mirroring on its
 * sign. The collision tests compare squared distances in 64-bit integers.
 */
#include "minigames/paddle/geometry.h"

#include <cmath>
#include <cstdlib>

namespace caromix {

namespace {

struct Tables {
  int sin[204] = {};
  int cos[204] = {};
  Tables() {
    const double kPi = 3.14159265358979323846;
    for (int i = 0; i <= 201; ++i) {
      // Values are rounded half up by floor(v + 0.5). For example, i = 0 gives sin 0 and cos 64,
      // and i = 201 is half a turn, so cos is -64.
      sin[i] = static_cast<int>(std::floor(64.0 * std::sin(2 * kPi * i / 402) + 0.5));
      cos[i] = static_cast<int>(std::floor(64.0 * std::cos(2 * kPi * i / 402) + 0.5));
    }
    // Entries that differ from the rounding rule.
    sin[146] = 49;
    sin[149] = 47;
    const int cosFix[][2] = {{47, 48}, {92, 9}, {93, 8}, {94, 7}, {95, 6}, {96, 5},
                             {97, 4}, {101, 0}, {102, -1}, {103, -2}, {147, -42}, {193, -63}};
    for (const auto& f : cosFix) cos[f[0]] = f[1];
  }
};

const Tables& T() {
  static const Tables t;
  return t;
}

int64_t Sq(int64_t v) { return v * v; }

}  // namespace

int SinTable(int i) { return i >= 0 && i < 204 ? T().sin[i] : 0; }
int CosTable(int i) { return i >= 0 && i < 204 ? T().cos[i] : 0; }

int NormalizeAngle(int a) {
  if (a < -201) {
    // The angle is negated through int64, so that INT_MIN is also handled. For example, -202 gives
    // m = 0 and returns 200, and -402 gives m = 200 and returns 0.
    uint32_t m = (static_cast<uint32_t>(-static_cast<int64_t>(a)) - 202u) % 402u;
    return 200 - static_cast<int>(m);
  }
  if (a > 200) {
    // For example, 201 gives 402 % 402 - 201 = -201, and 402 gives 603 % 402 - 201 = 0.
    uint32_t m = (static_cast<uint32_t>(a) + 201u) % 402u;
    return static_cast<int>(m) - 201;
  }
  return a;
}

int DirSin(int a) {
  a = NormalizeAngle(a);
  int s = SinTable(std::abs(a));
  return a < 0 ? -s : s;
}

int DirCos(int a) { return CosTable(std::abs(NormalizeAngle(a))); }

bool CircleTouchesHSegment(int cx, int cy, int r, int x1, int x2, int y) {
  // Shifting every value right by 3 keeps the squares small, but it makes the test coarse to 8
  // units.
  cx >>= 3;
  cy >>= 3;
  r >>= 3;
  x1 >>= 3;
  x2 >>= 3;
  y >>= 3;
  const int64_t r2 = Sq(r);
  if (r2 >= Sq(cx - x1) + Sq(cy - y) || r2 >= Sq(cx - x2) + Sq(cy - y)) return true;
  return std::abs(cy - y) <= r && cx >= x1 && cx <= x2;
}

bool CircleTouchesVSegment(int cx, int cy, int r, int x, int y1, int y2) {
  // The same test with x and y swapped.
  return CircleTouchesHSegment(cy, cx, r, y1, y2, x);
}

bool CircleTouchesBox(int cx, int cy, int r, int left, int top, int right, int bottom) {
  if (cx >= left && cx <= right && cy >= top && cy <= bottom) return true;
  return CircleTouchesHSegment(cx, cy, r, left, right, top) || CircleTouchesVSegment(cx, cy, r, right, top, bottom) ||
         CircleTouchesHSegment(cx, cy, r, left, right, bottom) || CircleTouchesVSegment(cx, cy, r, left, top, bottom);
}

bool CirclesOverlap(int x1, int y1, int r1, int x2, int y2, int r2) {
  // Distances equal to r1 + r2 count as overlapping.
  return Sq(static_cast<int64_t>(r1) + r2) >= Sq(static_cast<int64_t>(x1) - x2) + Sq(static_cast<int64_t>(y1) - y2);
}

bool BoxesOverlap(int l1, int t1, int r1, int b1, int l2, int t2, int r2, int b2) {
  return (l1 > l2 ? l1 : l2) < (r1 < r2 ? r1 : r2) && (t1 > t2 ? t1 : t2) < (b1 < b2 ? b1 : b2);
}

void PointOnCircle(int cx, int cy, int r, int a, int* px, int* py, int* reversed) {
  a = NormalizeAngle(a);
  // The >> 6 undoes the table scale of 64. y subtracts because a positive cos points up while
  // field y grows down.
  if (px != nullptr) *px = cx + ((r * DirSin(a)) >> 6);
  if (py != nullptr) *py = cy - ((r * DirCos(a)) >> 6);
  // For example, 0 (up) gives 201, which normalises to -201 (down).
  if (reversed != nullptr) *reversed = NormalizeAngle(a + 201);
}

}  // namespace caromix
