// The command numbers a window leaves for its application, and the exit
// codes, that every game program of the suite shares: the island game runs
// them as its commands, the mini-games' root windows return the same numbers
// as their results, and a parent reads the exit codes of a child it started.
#pragma once

#include <cstdint>

#include "platform/system/messages.h"

// Commands (a screen's pending command, or a root window's result).
enum : int32_t {
  kCmdQuit = 1,
  kCmdRunMiniGame = 3,
  kCmdMinimize = 48,
  kCmdExit = 64,
  kCmdBack = 96,
  kCmdNewGame = 4097,
  kCmdSave = 4098,
  kCmdGameOver = 4099,
  kCmdIntro = 4100,
  kCmdPlay = 4101,
  kCmdDeleteAndQuit = 4102,
};

// The exit code of a game program that found too little free memory (it
// travels as status 35 on Linux; plat::ExitStatusFor and its reader map it).
constexpr uint32_t kExitNoMemory = 0xA23123u;

// The screen-saver service's message at power-on: every game ends.
constexpr uint32_t WM_SAVER_POWER_ON = plat::kMsgSaverQuit;  // 0x1E850
