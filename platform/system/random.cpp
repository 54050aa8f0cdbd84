/*
 * Shares one generator state across threads, advancing it with RandomGenerator's step.
 */
#include "platform/system/random.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<uint32_t> g_state{1};
}  // namespace

int Rand() {
  uint32_t old = g_state.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    // A failed exchange reloads old, so the step reruns on another thread's state.
    next = RandomGenerator::Step(old);
  } while (!g_state.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return RandomGenerator::Output(next);
}

void SRand(uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

}  // namespace plat
