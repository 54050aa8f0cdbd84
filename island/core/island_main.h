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
// ZEPH_FREE_MEMORY (a byte count) stands in for it in test builds, so that
// tests can start the program "on a machine with too little memory".
//
// Exit status: the application's result; 0xA23123 (too little memory)
// travels as 35. A run that ends with an error text prints it on stderr and
// exits with 1.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/app/app_base.h"
#include "framework/app/sound_app.h"
#include "suite/program_main.h"

struct CIslandStart {
  uint32_t modeWord = 0;      // 0x100 with "/NoCloseFS"
  int32_t screenSaver = 0;    // 0, 1 or 2
  bool anySwitch() const { return (modeWord & 0x100) != 0 || screenSaver != 0; }
};

// Reads the switches (and, for "-ScreenSaver", the service's screen-saver
// setting, written back with 6 when absent).
CIslandStart ParseIslandCommandLine(int argc, const char* const* argv);
// Fills the configuration records of the island game.
void FillIslandConfig(const CIslandStart& start, CAppConfig& config, CSoundConfig& sound);

// The whole program; returns the 32-bit exit code.
uint32_t IslandMain(int argc, const char* const* argv);
