// The test hooks as the release builds them (without ZEPH_TEST_HOOKS): a
// hook's variable set in the environment reads as unset.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/core/test_hooks.h"

namespace {

TEST(ReleaseHooks, EveryHookReadsAsUnset) {
  EXPECT_FALSE(TestHooksBuiltIn());
  for (const char* hook : {"ZEPH_ISLAND_BUILD", "ZEPH_ISLAND_REPAIR", "ZEPH_MINIGAME_REQUEST", "ZEPH_FREE_MEMORY",
                           "ZEPH_DIE_AFTER_CREDIT_SAVED", "ZEPH_SLOW_COPY_MS", "ZEPH_KILL_COPY_AT"}) {
    setenv(hook, "1", 1);
    EXPECT_EQ(TestHook(hook), nullptr) << hook;
    unsetenv(hook);
  }
}

}  // namespace
