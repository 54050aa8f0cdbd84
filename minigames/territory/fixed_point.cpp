/*
 * Implements the 8.8 helpers: scaling and dot products stay in integers, normalisation goes
 * through an integer length, and square root, sine and cosine go to double and are rounded back
 * with Round88.
 */
#include "minigames/territory/fixed_point.h"

#include <cmath>

namespace {
constexpr double kPi = 3.1415926535;

int32_t Round88(double v) { return static_cast<int32_t>(v * 256.0 + 0.5); }
}  // namespace

FixedVec FixedScale(const FixedVec& v, int32_t factor) {
  return FixedVec{FixedMul(v.x, factor), FixedMul(v.y, factor)};
}

int32_t FixedNormalize(FixedVec& v) {
  // (3, 4) pixels is (768, 1024): 2304 + 4096 = 6400, the length is 1280, and v becomes (153,
  // 204).
  int64_t sq = ((static_cast<int64_t>(v.x) * v.x) >> 8) + ((static_cast<int64_t>(v.y) * v.y) >> 8);
  if (sq > INT32_MAX) sq = INT32_MAX;
  int32_t len = FixedSqrt(static_cast<int32_t>(sq));
  if (len != 0) {
    v.x = static_cast<int32_t>(static_cast<int64_t>(v.x) * 256 / len);
    v.y = static_cast<int32_t>(static_cast<int64_t>(v.y) * 256 / len);
  }
  return len;
}

int32_t FixedSqrt(int32_t v) { return v <= 0 ? 0 : Round88(std::sqrt(v / 256.0)); }
int32_t FixedCos(int32_t v) { return Round88(std::cos(v / 256.0)); }
int32_t FixedSin(int32_t v) { return Round88(std::sin(v / 256.0)); }

int VectorAngleDegrees(double x, double y) {
  if (x == 0) return y >= 0 ? 90 : 270;
  if (y == 0) return x >= 0 ? 0 : 180;
  int a = static_cast<int>(std::atan2(y, x) / kPi * 180.0);
  return a < 0 ? a + 360 : a;
}
