/*
 * Seeds the process-wide generator from a settable source, or from the tick count when none is
 * set.
 */
#include "minigames/paddle/random_seed.h"

#include "platform/system/random.h"
#include "platform/system/time.h"

namespace caromix {

namespace {
uint32_t (*g_source)() = nullptr;
}

void SeedRandom() { plat::SRand(g_source != nullptr ? g_source() : plat::TickCount()); }
int Random() { return plat::Rand(); }
void SetSeedSource(uint32_t (*source)()) { g_source = source; }

}  // namespace caromix
