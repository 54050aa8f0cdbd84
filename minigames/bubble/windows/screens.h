// The bubble game's screens around its game window: the shared menu screens
// (minigames/shell/menu_screens.h) with the bubble game's set, plus its own
// two: new game (difficulty and mode) and the screen between puzzle levels.
//
// The bubble set: the shell's bubble policy (ropes under the buttons, click
// sound 30510 and menu music 31001 at 64, the shown command 10008, and a
// menu state file "<menu name>.ino" written when a screen is deleted; the
// screens marked so load it at the end of Create, so the buttons'
// wanted-visible flags survive), one table row per screen, no music rule on
// the options screen's music bar, the lose and win sounds 30509 and 30511 at
// 64 with the sound sections "you_lose_sound" and "you_win_sound" (loaded,
// not played), and the bubble game's key widths.
//
// Several screens carry a game's parameters (type, difficulty, puzzle set,
// level, score) from one game window to the next: the root window
// (root_wnd.h) sets and reads them.
//
// Threads: the window and game threads under the application lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "minigames/shell/menu_screens.h"

namespace orbello {

// The commands of the screens that differ from the paddle game's (the
// others are the shell's MenuCommand).
enum Command : uint32_t {
  kCmdNewGameStart = 12100,
  kCmdNewGameBack = 12101,
  kCmdOptionsBack = 13103,
  kCmdPuzzleScoresBack = 15101,
  kCmdNextLevel = 18102,
  kCmdNoNextLevel = 18103,
  kCmdClose = 19101,
  kCmdInGameMainMenu = 20101,
  kCmdInGamePlayAgain = 20102,
  kCmdInGameOptions = 20103,
  kCmdInGameBack = 20104,
};

// Window ids of the screens.
enum ScreenId : int32_t {
  kIntroId = 10103,
  kMainMenuId = 11000,
  kNewGameId = 12000,
  kOptionsId = 13000,
  kClassicScoresId = 14000,
  kPuzzleScoresId = 15000,
  kContinueId = 16000,
  kAddScoreId = 16500,
  kLoseId = 17000,
  kWinId = 17500,
  kPuzzleLevelId = 18000,
  kInstructionsId = 18500,
  kCloseId = 19000,
  kInGameMenuId = 20000,
};

// The new game screen's buttons.
enum : int32_t { kEasyButton = 12003, kMediumButton = 12004, kHardButton = 12005, kClassicButton = 12006,
                 kPuzzleButton = 12007 };

// The bubble game's menu screens.
extern const MenuScreenSet kBubbleScreens;

// The bubble game's soft keyboard rows.
const MenuKeyboardRows& BubbleKeyboardRows();

// Difficulty cycles easy, medium, hard; mode alternates classic, puzzle: a
// click plays the pressed look without a sound, and when it has played the
// wanted-visible flags move on. Start and back send their commands.
class CNewGameScreen : public CTableMenuScreen {
 public:
  explicit CNewGameScreen(const MenuScreenSet& set = kBubbleScreens);
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  // The choice: "easy"/"medium"/"hard" (empty when none is wanted), and
  // whether classic is chosen.
  std::string Difficulty() const;
  bool IsClassic() const;
};

// Between puzzle levels: "loading level %d" once the buttons have appeared;
// after "onScreenDelay" frames or a tap, 18102 when the set has a next level,
// else 18103 with the score. Create fails when there is no next level.
class CPuzzleLevelScreen : public CTableMenuScreen {
 public:
  explicit CPuzzleLevelScreen(const MenuScreenSet& set = kBubbleScreens);
  ~CPuzzleLevelScreen() override;
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT LoadSignDescription(const char* section) override;
  bool HasNextLevel() const;
  void BuildText();
  GameParams m_params;
  const CTextLabel* Text() const { return m_pText.get(); }

 private:
  std::unique_ptr<CBitmapFont> m_font;
  std::unique_ptr<CTextLabel> m_pText;
  plat::Rect m_textRect{};
  int m_nDelay = 0;
  bool m_bSkip = false;
  bool m_bTextPending = true;
};

}  // namespace orbello
