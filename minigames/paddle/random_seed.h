// Where the paddle game seeds the random generator from: the tick count, as
// the game does at every level, burst and spark spawn. Tests fix the source
// to make a run repeatable.
#pragma once

#include <cstdint>

namespace caromix {

// Seeds the process-wide generator from the seed source.
void SeedRandom();
// The next number of the process-wide generator, 0..32767.
int Random();
// null: the tick count again.
void SetSeedSource(uint32_t (*source)());

}  // namespace caromix
