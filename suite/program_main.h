// What every game program's main shares: the free-memory check with its
// box, the run of the game application with its error rule, and the
// stay-in-front setting of the service. The box shown when there may be no
// window of ours is the framework's (framework/app/process_helpers.h).
//
// Free memory: MemAvailable of /proc/meminfo; the environment variable
// ZEPH_FREE_MEMORY (a byte count) stands in for it, so that tests can start
// a program "on a machine with too little memory" (a test hook: only in
// builds with ZEPH_TEST_HOOKS, framework/core/test_hooks.h).
#pragma once

#include <chrono>
#include <cstdint>

#include "framework/app/process_helpers.h"
#include "framework/core/wide_string.h"
#include "suite/commands.h"

class CThreadedApp;

// How long a program of the suite (the games, the options program, the
// services host) waits for the registry held by another program before
// the operation fails and is said: no window freezes behind a program
// stopped in the middle of a transaction (plat::SetRegistryWaitLimit, set
// first thing by each program's main).
constexpr std::chrono::milliseconds kProgramRegistryWait{2000};

// Below this many free bytes the island game does not start.
constexpr uint64_t kMinFreeMemory = 15000000;

// The free physical memory, or ZEPH_FREE_MEMORY when set (test builds).
uint64_t ReadFreeMemory();
// The text of the too-little-memory box for a program that needs `limit`
// free bytes.
CWideString LowMemoryText(uint64_t freeBytes, uint64_t limit = kMinFreeMemory);
// The free-memory check every game program makes: true when at least
// `limit` bytes are free; else false, after the box of LowMemoryText under
// `caption` unless `silent` (started by another program of the suite).
bool CheckFreeMemory(uint64_t limit, bool silent, const WCHAR* caption);

// Runs a game application. A run that ends with an error text is a
// failure: the text goes to stderr after "<program>: " and the process ends
// at once with status 1. A failed result (a start that did not get as far
// as the window) gives 1 as well. Otherwise the run's result.
uint32_t RunGameApplication(CThreadedApp& app, const char* program);
// The stay-in-front flag of every game: 1 when bit 0 (phone-edition
// support) of the service's `propNameGameMode` is clear (default 1, written
// back when absent), else 0.
uint32_t StayInFrontSetting();
// A DWORD of the service's "Settings" key, its default written back when
// absent.
uint32_t ServiceSetting(const WCHAR* name, uint32_t def);
