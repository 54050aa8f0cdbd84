/*
 * Checks the generator's sequences: a default generator gives a fixed list, Rand after SRand
 * matches a generator made with that seed, and the 32-bit state wraps.
 */
#include "platform/system/random.h"

#include <gtest/gtest.h>

namespace {

TEST(Random, SeedOneGivesTheClassicSequence) {
  plat::RandomGenerator g;
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int e : expected) EXPECT_EQ(g.Next(), e);
}

TEST(Random, ProcessWideGeneratorFollowsItsSeed) {
  plat::SRand(12345);
  plat::RandomGenerator g(12345);
  for (int i = 0; i < 100; ++i) {
    int r = plat::Rand();
    EXPECT_EQ(r, g.Next());
    EXPECT_GE(r, 0);
    EXPECT_LE(r, plat::kRandMax);
  }
  // Reseeding restarts the sequence.
  plat::SRand(12345);
  EXPECT_EQ(plat::Rand(), plat::RandomGenerator(12345).Next());
}

TEST(Random, ResultUsesBits16To30OnlyAndTheStateWraps) {
  plat::RandomGenerator g(0xFFFFFFFFu);
  // Unsigned multiplication wraps modulo 2^32, which is the state the generator should hold.
  uint32_t next = 0xFFFFFFFFu * 214013u + 2531011u;
  // Only bits 16 to 30 of the new state form the result, so it stays within 0 to 0x7FFF.
  EXPECT_EQ(g.Next(), static_cast<int>((next >> 16) & 0x7FFF));
  EXPECT_EQ(g.state(), next);
}

}  // namespace
