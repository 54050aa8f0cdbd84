// Counts the island keeps as int (people, income totals) add without
// wrapping: a sum past the int range stops at its end. Numbers from a save
// or from data can be anything.
#pragma once

#include <algorithm>
#include <cstdint>

inline int AddSaturated(int a, int64_t b) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}
