// The bubble game's screens around its game window: the intro, the main
// menu, new game (difficulty and mode), options with two volume bars, the
// two high-score screens (classic and puzzle), continue, the name entry,
// lose, win, the screen between puzzle levels, instructions, the close
// button over every screen, and the in-game menu.
//
// All but the intro are menu screens on the shell's CMenuScreen with the
// bubble game's policy (minigames/shell/menu_screen.h): ropes under the
// buttons, click sound 30510 and menu music 31001 at 64, the shown command
// 10008, and a menu state file "<menu name>.ino" written when a screen is
// deleted; the screens marked so load it at the end of Create, so the
// buttons' wanted-visible flags (the new game screen's choice) survive.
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
#include <vector>

#include "framework/app/sound_object.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/soft_keyboard.h"
#include "minigames/shell/local_score_list.h"
#include "minigames/shell/menu_screen.h"
#include "minigames/shell/sound_pool.h"

class CEditBox;
class CImageCtrl;
class CScrollView;
class CTextLabel;

namespace orbello {

// Commands of the screens.
enum Command : uint32_t {
  kCmdIntroDone = 10104,
  kCmdMainNewGame = 11101,
  kCmdMainBack = 11102,
  kCmdMainOptions = 11103,
  kCmdMainHighScores = 11104,
  kCmdMainInstructions = 11105,
  kCmdNewGameStart = 12100,
  kCmdNewGameBack = 12101,
  kCmdOptionsBack = 13103,
  kCmdClassicScoresBack = 14101,
  kCmdPuzzleScoresBack = 15101,
  kCmdContinue = 16101,
  kCmdContinueMenu = 16102,
  kCmdContinueBack = 16103,
  kCmdAddScoreOk = 16601,
  kCmdLosePlayAgain = 17101,
  kCmdLoseMainMenu = 17102,
  kCmdWinClosed = 17603,
  kCmdNextLevel = 18102,
  kCmdNoNextLevel = 18103,
  kCmdInstructionsBack = 18601,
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

struct MenuSpec;

// A menu screen built from its table row (menu_screens.cpp): the gui
// section, the menu name, the button style, the buttons, whether it loads
// its menu state file.
class CBubbleMenuScreen : public CMenuScreen {
 public:
  explicit CBubbleMenuScreen(const MenuSpec& spec);
  // CreateFromDescription, the menu name, the sign, the buttons, AfterButtons,
  // then the menu state file when the row says so. 0.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;

 protected:
  virtual void AfterButtons() {}
  const MenuSpec& m_spec;
};

// The parameters of a game that screens carry between game windows.
struct GameParams {
  int type = 0;            // 0 classic, 1 puzzle
  std::string difficulty;  // "easy_lvl", ...
  std::string puzzleSet;   // "easy_puzzle", ...
  int level = 0;
  int score = 0;
};

// The intro: "intro_wnd" ("introBackground", "ticksToClose", default 30);
// 10104 when the countdown runs out, or at once on a key or a tap.
class CIntroScreen : public CBaseWnd {
 public:
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;

 private:
  CSprite m_background;
  int m_nCountdown = 30;
};

class CMainMenuScreen : public CBubbleMenuScreen {
 public:
  CMainMenuScreen();
};

class CContinueScreen : public CBubbleMenuScreen {
 public:
  CContinueScreen();
};

// Difficulty cycles easy, medium, hard; mode alternates classic, puzzle: a
// click plays the pressed look without a sound, and when it has played the
// wanted-visible flags move on. Start and back send their commands.
class CNewGameScreen : public CBubbleMenuScreen {
 public:
  CNewGameScreen();
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  // The choice: "easy_lvl"/"medium_lvl"/"hard_lvl" (empty when none is
  // wanted), and whether classic is chosen.
  std::string Difficulty() const;
  bool IsClassic() const;
};

// Two volume bars: a tap or drag sets the speaker's sound or music volume
// to the share of the bar left of the pen (0..64); the volumes go to the
// registry when the screen is deleted.
class COptionsScreen : public CBubbleMenuScreen {
 public:
  COptionsScreen();
  ~COptionsScreen() override;
  ZRESULT DrawOverlay(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  ZRESULT LoadSignDescription(const char* section) override;

 protected:
  void AfterButtons() override;

 private:
  static int VolumeAt(const plat::Rect& bar, int x);
  void Set(bool sound, int x);

  CSprite m_back, m_bar;
  plat::Rect m_soundRect{}, m_musicRect{};
  bool m_bDragSound = false, m_bDragMusic = false;
};

// A local list's names and scores as labels, once every button has
// appeared, for the entries whose section "<menu>_score<n>" exists.
class CHighScoresScreen : public CBubbleMenuScreen {
 public:
  explicit CHighScoresScreen(bool puzzle);
  ~CHighScoresScreen() override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT LoadSignDescription(const char* section) override;
  void SetEntries(const std::vector<CScoreEntry>* entries) { m_pEntries = entries; }
  ZRESULT BuildEntries();
  int LabelCount() const { return static_cast<int>(m_labels.size()); }

 private:
  std::unique_ptr<CBitmapFont> m_nameFont, m_scoreFont;
  std::vector<std::unique_ptr<CTextLabel>> m_labels;
  const std::vector<CScoreEntry>* m_pEntries = nullptr;
  bool m_bPending = true;
};

// The name entry: an edit box of at most five letters or digits and a soft
// keyboard; Enter acts as OK.
class CAddHighScoreScreen : public CBubbleMenuScreen {
 public:
  static constexpr int kMaxName = 5;
  CAddHighScoreScreen();
  ~CAddHighScoreScreen() override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  ZRESULT LoadSignDescription(const char* section) override;
  // The name, or "no name".
  CWideString GetName() const;
  GameParams m_params;
  CEditBox* GetEditBox() const { return m_pEdit.get(); }

 protected:
  void AfterButtons() override;

 private:
  void TakeName();
  std::unique_ptr<CBitmapFont> m_font;
  std::unique_ptr<CEditBox> m_pEdit;
  std::unique_ptr<CSoftKeyboard> m_pKeyboard;
  uint32_t m_nKeyboardImage = 0;
  plat::Rect m_keyboardRect{}, m_editRect{};
  plat::Rect m_rows[5]{};
  CWideString m_name;
};

// Lose and win carry the finished game's parameters; each plays its sound
// when made and keeps (not plays) the sound section's channel.
class CYouLoseScreen : public CBubbleMenuScreen {
 public:
  CYouLoseScreen();
  void OnCreated() override;
  GameParams m_params;

 protected:
  void AfterButtons() override;

 private:
  CSoundChannel m_sound;
};

class CYouWinScreen : public CBubbleMenuScreen {
 public:
  CYouWinScreen();
  void OnCreated() override;
  GameParams m_params;

 protected:
  void AfterButtons() override;

 private:
  CSoundChannel m_sound;
};

// Between puzzle levels: "loading level %d" once the buttons have appeared;
// after "onScreenDelay" frames or a tap, 18102 when the set has a next level,
// else 18103 with the score. Create fails when there is no next level.
class CPuzzleLevelScreen : public CBubbleMenuScreen {
 public:
  CPuzzleLevelScreen();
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

// The help picture in a scroll view that the up and down buttons scroll.
class CInstructionsScreen : public CBubbleMenuScreen {
 public:
  CInstructionsScreen();
  ~CInstructionsScreen() override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT LoadSignDescription(const char* section) override;

 protected:
  void AfterButtons() override;

 private:
  std::unique_ptr<CScrollView> m_pScroll;
  std::unique_ptr<CImageCtrl> m_pHelp;
  plat::Rect m_scrollRect{};
  bool m_bPending = true;
};

// The close button over every screen; it draws no sign of its own.
class CCloseScreen : public CBubbleMenuScreen {
 public:
  CCloseScreen();
  ZRESULT LoadSignDescription(const char* section) override;
};

// Play again and main menu ask "This will end your current game!" first:
// OK sends the button's command, Cancel lets the button appear again.
class CInGameMenuScreen : public CBubbleMenuScreen {
 public:
  static constexpr int32_t kQuestionId = 0x2000001;
  CInGameMenuScreen();
  ~CInGameMenuScreen() override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  CBaseWnd* GetQuestion() const { return m_box.Get(); }
  GameParams m_params;

 private:
  CWndRef m_box;
  CMenuButton* m_pAsking = nullptr;
};

// The bubble game's soft keyboard rows.
const std::vector<std::vector<CSoftKeyboard::Key>>& BubbleKeyboardRows();

}  // namespace orbello
