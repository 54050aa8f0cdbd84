// 8.8 fixed-point helpers of the territory game: positions, velocities and
// speeds are 32-bit integers with 256 = one pixel (or one pixel per tick).
// Products go through 64 bits; floating point is used only for square roots,
// sines, cosines and angles (direction changes, never every tick).
#pragma once

#include <cstdint>

// An 8.8 vector.
struct FixedVec {
  int32_t x = 0;
  int32_t y = 0;
};

// (x * f) >> 8, (y * f) >> 8 with 64-bit products.
FixedVec FixedScale(const FixedVec& v, int32_t factor);
// Normalises v in place to length 256 and returns its old 8.8 length
// (FixedSqrt((x*x >> 8) + (y*y >> 8))); a zero length leaves v as it is.
int32_t FixedNormalize(FixedVec& v);
// Square root, cosine and sine (v in radians) of an 8.8 value, in 8.8,
// rounded by adding 0.5 and truncating toward zero.
int32_t FixedSqrt(int32_t v);
int32_t FixedCos(int32_t v);
int32_t FixedSin(int32_t v);
// The angle of (x, y) in whole degrees 0..359; y grows downward, so 90
// points down.
int VectorAngleDegrees(double x, double y);
// (a * b) >> 8 with a 64-bit intermediate.
inline int32_t FixedMul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 8);
}
// u . v in 8.8.
inline int32_t FixedDot(const FixedVec& u, const FixedVec& v) { return FixedMul(u.x, v.x) + FixedMul(u.y, v.y); }
