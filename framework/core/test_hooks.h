// Test hooks: environment variables through which the whole-program tests
// reach into a running program (ZEPH_ISLAND_BUILD, ZEPH_ISLAND_REPAIR,
// ZEPH_MINIGAME_REQUEST, ZEPH_FREE_MEMORY, ZEPH_DIE_AFTER_CREDIT_SAVED,
// ZEPH_SLOW_COPY_MS: milliseconds a program folder's copy-in waits before
// each file, HomePlaces::MakeOwn; ZEPH_KILL_COPY_AT: the step of a copy-in
// at which the program kills itself with SIGKILL, a step name of
// plat::SetFolderStepHookForTests; ZEPH_HOLD_START: a start held between
// making its runtime folder and its guard's lock file, EnsureSingleInstance).
// They exist only in builds made with the CMake option ZEPH_TEST_HOOKS,
// which is on with the tests and off in the release ./zeph run builds: there
// every hook reads as unset, so a shipped program ignores these variables.
#pragma once

// The hook's value: the environment variable when the build has the hooks
// and it is set and not empty, else null.
const char* TestHook(const char* name);

// Whether this build has the hooks.
bool TestHooksBuiltIn();
