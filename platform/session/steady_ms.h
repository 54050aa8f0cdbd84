// Milliseconds of the steady clock, for the sources' retry times and idle
// counts (the real clock even in a scripted run: the desktop's time).
#pragma once

#include <chrono>
#include <cstdint>

namespace plat {

inline int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace plat
