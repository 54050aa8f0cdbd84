// The paddle game's screens around the game window: the shared menu screens
// (minigames/shell/menu_screens.h) with the paddle game's set: its menu
// screen policy, one table row per screen, the music bar's rule (music below
// 10 stops the menu music), the lose and win sounds at 50 and the keyboard's
// key widths. The screens' buttons send commands to the screen manager
// (screen_manager.h), which decides what happens.
//
// Threads: the window and game threads under the application lock.
#pragma once

#include <cstdint>

#include "minigames/shell/menu_screens.h"

// The commands of the paddle game's screens that differ from the bubble
// game's (the others are the shell's MenuCommand).
enum PaddleCommand : uint32_t {
  kCmdOptionsBack = 13105,
  kCmdClose = 89101,
  kCmdInGameMainMenu = 201010,
  kCmdInGamePlayAgain = 201020,
  kCmdInGameOptions = 201030,
  kCmdInGameBack = 201040,
};

constexpr uint32_t kCmdHighScoresBack = kCmdClassicScoresBack;

// Window ids of the screens.
enum PaddleScreenId : int32_t {
  kIntroScreenId = 10103,
  kMainMenuScreenId = 11000,
  kOptionsScreenId = 13000,
  kHighScoresScreenId = 14000,
  kContinueScreenId = 16000,
  kAddScoreScreenId = 16500,
  kLoseScreenId = 17000,
  kWinScreenId = 17500,
  kInstructionsScreenId = 18500,
  kInGameMenuScreenId = 200000,
  kCloseScreenId = 89000,
};

// The menu music and the screens' sounds.
constexpr uint32_t kPaddleMenuMusic = 66201;
constexpr uint32_t kPaddleLoseSound = 66801;
constexpr uint32_t kPaddleWinSound = 66802;

// The paddle game's menu screens.
extern const MenuScreenSet kPaddleScreens;

// The paddle game's soft keyboard rows (pages 0 and 1 Latin, 2 and 3
// Cyrillic), 5 rows.
const MenuKeyboardRows& PaddleKeyboardRows();
