// The device's pseudo-random generator: a 32-bit linear congruential
// generator (state = state * 214013 + 2531011) whose results are bits 16..30
// of the state, 0..32767. The same seed gives the same sequence everywhere.
#pragma once

#include <cstdint>

namespace plat {

constexpr int kRandMax = 32767;

// A private generator, for code that must not disturb (or be disturbed by)
// the process-wide sequence. Not thread-safe: one owner at a time.
class RandomGenerator {
 public:
  explicit RandomGenerator(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  // The next number, 0..32767.
  int Next() {
    state_ = Step(state_);
    return Output(state_);
  }
  uint32_t state() const { return state_; }

  static constexpr uint32_t Step(uint32_t s) { return s * 214013u + 2531011u; }
  static constexpr int Output(uint32_t s) { return static_cast<int>((s >> 16) & 0x7FFF); }

 private:
  uint32_t state_;
};

// The process-wide generator (seed 1 until SRand is called). Safe to call
// from any thread: each call advances the one shared state atomically.
int Rand();
void SRand(uint32_t seed);

}  // namespace plat
