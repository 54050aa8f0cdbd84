// The test hooks in a test build: a hook reads its variable; unset and
// empty read as null. (tests/framework/release_hooks: the release build.)
#include "framework/core/test_hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(TestHooks, ATestBuildReadsTheHooksVariables) {
  ASSERT_TRUE(TestHooksBuiltIn());
  unsetenv("ZEPH_FREE_MEMORY");
  EXPECT_EQ(TestHook("ZEPH_FREE_MEMORY"), nullptr);
  setenv("ZEPH_FREE_MEMORY", "", 1);
  EXPECT_EQ(TestHook("ZEPH_FREE_MEMORY"), nullptr);
  setenv("ZEPH_FREE_MEMORY", "1234", 1);
  ASSERT_NE(TestHook("ZEPH_FREE_MEMORY"), nullptr);
  EXPECT_STREQ(TestHook("ZEPH_FREE_MEMORY"), "1234");
  unsetenv("ZEPH_FREE_MEMORY");
}

}  // namespace
