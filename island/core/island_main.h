// The island game's entry: the single-instance guard, the command line, the
// free-memory check, the two configuration records, and the run of the
// game application.
//
// Command line: the whole arguments "/NoCloseFS" (keep the full screen at
// exit; no box on too little memory) and "-ScreenSaver" (screen-saver mode
// 1, or 2 when `propNameScreenSaverMode` has bit 0x100). The driver switches
// (--fullscreen, --video=, --script=) may stand beside them.
//
// Free memory: MemAvailable of /proc/meminfo; the environment variable
// ZEPH_FREE_MEMORY (a byte count) stands in for it, so that tests can start
// the program "on a machine with too little memory".
//
// Exit status: the application's result; 0xA23123 (too little memory)
// travels as 35. A run that ends with an error text prints it on stderr and
// exits with 1.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/app/app_base.h"
#include "framework/app/sound_app.h"

// Below this many free bytes the game does not start.
constexpr uint64_t kMinFreeMemory = 15000000;

struct CIslandStart {
  uint32_t modeWord = 0;      // 0x100 with "/NoCloseFS"
  int32_t screenSaver = 0;    // 0, 1 or 2
  bool anySwitch() const { return (modeWord & 0x100) != 0 || screenSaver != 0; }
};

// Reads the switches (and, for "-ScreenSaver", the service's screen-saver
// setting, written back with 6 when absent).
CIslandStart ParseIslandCommandLine(int argc, const char* const* argv);
// The free physical memory, or ZEPH_FREE_MEMORY when set.
uint64_t ReadFreeMemory();
// The text of the too-little-memory box for a program that needs `limit`
// free bytes.
CWideString LowMemoryText(uint64_t freeBytes, uint64_t limit = kMinFreeMemory);
// The free-memory check every game program makes: true when at least
// `limit` bytes are free; else false, after the box of LowMemoryText under
// `caption` unless `silent` (started by another program of the suite).
bool CheckFreeMemory(uint64_t limit, bool silent, const WCHAR* caption);

class CThreadedApp;
// Runs a game application. A run that ends with an error text is a
// failure: the text goes to stderr after "<program>: " and the process ends
// at once with status 1. A failed result (a start that did not get as far
// as the window) gives 1 as well. Otherwise the run's result.
uint32_t RunGameApplication(CThreadedApp& app, const char* program);
// The stay-in-front flag of every game: 1 when bit 0 (phone-edition
// support) of the service's `propNameGameMode` is clear (default 1, written
// back when absent), else 0.
uint32_t StayInFrontSetting();
// Fills the configuration records of the island game.
void FillIslandConfig(const CIslandStart& start, CAppConfig& config, CSoundConfig& sound);

// The whole program; returns the 32-bit exit code.
uint32_t IslandMain(int argc, const char* const* argv);
