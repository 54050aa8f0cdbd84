/*
 * Reads test hooks from the environment only in builds made with ZEPH_TEST_HOOKS; otherwise both
 * functions are constant stubs.
 */
#include "framework/core/test_hooks.h"

#include <cstdlib>

#ifdef ZEPH_TEST_HOOKS

const char* TestHook(const char* name) {
  const char* value = name != nullptr ? std::getenv(name) : nullptr;
  return value != nullptr && *value != 0 ? value : nullptr;
}

bool TestHooksBuiltIn() { return true; }

#else

const char* TestHook(const char*) { return nullptr; }

bool TestHooksBuiltIn() { return false; }

#endif
