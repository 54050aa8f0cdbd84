/*
 * Builds the paddle game's menu screen set and its soft keyboard rows. kPaddleScreens fills the
 * shell's MenuScreenSet in its slot order: the policy, shared specs for the common screens, the
 * game's own options, close and in-game menu screens with their buttons, then the sound settings
 * and the keyboard row function. The screen manager hands this set to each screen it builds whose
 * constructor takes one.
 */
#include "minigames/paddle/windows/menu_screens.h"

namespace {

// Every screen spec here uses this style except the instructions, which passes 0.
constexpr uint32_t kAfterAnimation = kButtonStyleDeferredClick;

}  // namespace

const MenuKeyboardRows& PaddleKeyboardRows() {
  // Built on the first call and kept for the program's life. Each inner list is one row of key
  // widths; for example, the first row is twelve keys of 28 and one of 56, which is 392 in all.
  static const MenuKeyboardRows rows = BuildMenuKeyboardRows({{
      {28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 56},
      {28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
      {56, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 56},
      {56, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
      {56, 28, 28, 168, 41, 43},
  }});
  return rows;
}

// Made in a function: GCC 12 takes the clean-up path of a namespace-scope
// aggregate holding vectors for a use of uninitialised memory.
const MenuScreenSet kPaddleScreens = [] {
  // Arguments follow MenuScreenSet's slot order. The puzzle-scores slot is left empty: no name,
  // style 0 and no buttons.
  return MenuScreenSet{
    &kPaddleMenuPolicy,
    SharedMenuSpec(SharedMenu::kMain, kAfterAnimation, false),
    /*options=*/
    {"options_wnd", u"options_menu", kAfterAnimation,
     {{"options_sound_btn", 13001, 13103},
      {"options_sound_empty_btn", 13002, 13104},
      {"options_music_btn", 13003, 13103},
      {"options_music_empty_btn", 13004, 13104},
      {"options_back_btn", 13005, kCmdOptionsBack}}},
    SharedMenuSpec(SharedMenu::kClassicScores, kAfterAnimation, false),
    /*puzzleScores=*/{"", u"", 0, {}},
    SharedMenuSpec(SharedMenu::kContinue, kAfterAnimation, false),
    SharedMenuSpec(SharedMenu::kAddScore, kAfterAnimation, false),
    SharedMenuSpec(SharedMenu::kLose, kAfterAnimation, false),
    SharedMenuSpec(SharedMenu::kWin, kAfterAnimation, false),
    SharedMenuSpec(SharedMenu::kInstructions, 0, false),
    /*close=*/{"close_wnd", u"closewnd", kAfterAnimation, {{"close_wnd_close_btn", 89001, kCmdClose}}},
    /*inGameMenu=*/
    {"tempmenu_wnd", u"temp_menu", kAfterAnimation,
     {{"tempmenu_playagain_btn", 200020, kCmdInGamePlayAgain, true, true, true},
      {"tempmenu_options_btn", 200030, kCmdInGameOptions},
      {"tempmenu_mainmenu_btn", 200010, kCmdInGameMainMenu, true, true, true},
      {"tempmenu_back_btn", 200050, kCmdInGameBack}}},
    /*musicFollowsVolume=*/true,
    kPaddleLoseSound,
    kPaddleWinSound,
    /*endSoundVolume=*/50,
    /*loseSoundSection=*/nullptr,
    /*winSoundSection=*/nullptr,
    PaddleKeyboardRows,
  };
}();
