// The menu screens the paddle and bubble games share around their game
// windows: the intro, the main menu, options with two volume bars, the
// high-score lists, the continue question, the name entry with its soft
// keyboard, the lose and win screens, the instructions with a scrolling help
// image, the close button that stays over every screen, and the in-game menu
// with its end-game question. All but the intro are menu screens
// (menu_screen.h); their buttons send commands to the game's root window,
// which decides what happens.
//
// What differs between the games is one `MenuScreenSet` per game, given to
// every screen at construction: the menu screen policy (sounds, ropes, the
// shown command, the menu state file), one table row per screen (gui
// section, menu name, button style, buttons with their ids and commands,
// whether the screen loads its menu state file), whether the music bar
// starts and stops the menu music, the lose and win sounds, and the soft
// keyboard's rows. The paddle game's set is `kPaddleScreens`
// (minigames/paddle/windows/menu_screens.h), the bubble game's `kBubbleScreens`
// (minigames/bubble/windows/screens.h).
//
// Threads: the window and game threads under the application lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/soft_keyboard.h"
#include "minigames/shell/local_score_list.h"
#include "minigames/shell/menu_screen.h"
#include "minigames/shell/sound_pool.h"

class CEditBox;
class CInoSection;
class CImageCtrl;
class CMessageBox;
class CScrollView;
class CTextLabel;

// Commands both games' screens send with the same number.
enum MenuCommand : uint32_t {
  kCmdIntroDone = 10104,
  kCmdMainNewGame = 11101,
  kCmdMainBack = 11102,
  kCmdMainOptions = 11103,
  kCmdMainHighScores = 11104,
  kCmdMainInstructions = 11105,
  kCmdClassicScoresBack = 14101,
  kCmdContinue = 16101,
  kCmdContinueMenu = 16102,
  kCmdContinueBack = 16103,
  kCmdAddScoreOk = 16601,
  kCmdLosePlayAgain = 17101,
  kCmdLoseMainMenu = 17102,
  kCmdWinClosed = 17603,
  kCmdInstructionsBack = 18601,
};

// One button of a screen's table row.
struct MenuButtonSpec {
  const char* section;
  int32_t id;
  int32_t command;
  bool wanted = true;   // wanted visible at first
  bool advance = true;  // appears BetweenButtonsTicks after the one before
  bool asks = false;    // in-game menu: asks the end-game question first
};

// One screen's table row.
struct MenuSpec {
  const char* section;
  const WCHAR* menuName;
  uint32_t buttonStyle;
  std::vector<MenuButtonSpec> buttons;
  bool loadsState = false;  // LoadMenuState at the end of Create
};

// The screens whose rows both games share but for the button style and
// whether the screen loads its menu state file.
enum class SharedMenu { kMain, kClassicScores, kContinue, kAddScore, kLose, kWin, kInstructions };
MenuSpec SharedMenuSpec(SharedMenu menu, uint32_t buttonStyle, bool loadsState);

using MenuKeyboardRows = std::vector<std::vector<CSoftKeyboard::Key>>;
// The key widths of the soft keyboard's five rows, key by key from the
// left, control keys included: 13, 13, 12, 12 and 6 keys.
using MenuKeyboardWidths = std::array<std::vector<int>, 5>;
// The name entry's keyboard (pages 0 and 1 Latin, 2 and 3 Cyrillic in
// Windows-1251) with the given widths.
MenuKeyboardRows BuildMenuKeyboardRows(const MenuKeyboardWidths& widths);

// A bitmap font of the window layer's packages from a section's two
// resource-id keys, ASCII characters; null when it cannot be made.
std::unique_ptr<CBitmapFont> MenuSectionFont(const CInoSection& s, const char* imageKey, const char* alphaKey);
// A rectangle key of a section (empty without the key).
plat::Rect MenuSectionRect(const CInoSection& s, const char* key);

// One game's menu screens.
struct MenuScreenSet {
  const MenuScreenPolicy* policy;
  MenuSpec mainMenu, options, classicScores, puzzleScores, continueMenu, addScore, lose, win, instructions, close,
      inGameMenu;
  // A music volume below 10 stops the menu music, 10 or more plays it.
  bool musicFollowsVolume;
  // Played once when the screen is made, at endSoundVolume.
  uint32_t loseSound, winSound;
  int endSoundVolume;
  // Sound-store sections loaded into the screen's channel (never played);
  // null: none.
  const char* loseSoundSection;
  const char* winSoundSection;
  const MenuKeyboardRows& (*keyboardRows)();
};

// The parameters of a finished or running game that screens carry from one
// game window to the next (the paddle game uses only the score).
struct GameParams {
  int type = 0;            // 0 classic, 1 puzzle
  std::string difficulty;  // "easy_lvl", ...
  std::string puzzleSet;   // "easy_puzzle", ...
  int level = 0;
  int score = 0;
};

// A menu screen built from its table row.
class CTableMenuScreen : public CMenuScreen {
 public:
  CTableMenuScreen(const MenuScreenSet& set, const MenuSpec& spec);
  // CreateFromDescription, the menu name, the sign, the buttons,
  // AfterButtons, then the menu state file when the row says so. 0.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;

 protected:
  virtual void AfterButtons() {}
  const MenuScreenSet& m_set;
  const MenuSpec& m_spec;
};

// The intro: a background and a countdown ("intro_wnd": "introBackground",
// "ticksToClose", default 30); 10104 when it runs out, or at once on a key
// or a tap.
class CIntroScreen : public CBaseWnd {
 public:
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  int GetCountdown() const { return m_nCountdown; }

 private:
  CSprite m_background;
  int m_nCountdown = 30;
};

class CMainMenuScreen : public CTableMenuScreen {
 public:
  explicit CMainMenuScreen(const MenuScreenSet& set);
};

class CContinueScreen : public CTableMenuScreen {
 public:
  explicit CContinueScreen(const MenuScreenSet& set);
};

// Plays the set's lose sound when made; keeps (does not play) the set's
// sound section in its channel.
class CYouLoseScreen : public CTableMenuScreen {
 public:
  explicit CYouLoseScreen(const MenuScreenSet& set);
  void OnCreated() override;
  GameParams m_params;

 protected:
  void AfterButtons() override;

 private:
  CSoundChannel m_sound;
};

// No buttons: closed by its show time or a tap (17603). Plays the set's win
// sound; keeps the set's sound section like the lose screen.
class CYouWinScreen : public CTableMenuScreen {
 public:
  explicit CYouWinScreen(const MenuScreenSet& set);
  void OnCreated() override;
  void SetScore(int score) { m_params.score = score; }
  int GetScore() const { return m_params.score; }
  GameParams m_params;

 protected:
  void AfterButtons() override;

 private:
  CSoundChannel m_sound;
};

// The close button, over every other screen; no sign, no background of its
// own (it draws the shared one under its rectangle when that is loaded).
class CCloseScreen : public CTableMenuScreen {
 public:
  explicit CCloseScreen(const MenuScreenSet& set);
  ZRESULT LoadSignDescription(const char* section) override;
};

// Two volume bars ("sound_vol_rect"/"sound_vol_img", "music_vol_rect"/
// "music_vol_img", the track "vol_back_img"; a bar's size is its image's):
// a tap or drag sets the speaker's sound or music volume to the share of the
// bar left of the pen (0..64). With the set's music rule, music below 10
// stops the menu music and 10 or more plays it. The volumes go to the
// registry when the screen is deleted.
class COptionsScreen : public CTableMenuScreen {
 public:
  explicit COptionsScreen(const MenuScreenSet& set);
  ~COptionsScreen() override;
  ZRESULT DrawOverlay(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  ZRESULT LoadSignDescription(const char* section) override;

  const plat::Rect& SoundBar() const { return m_soundRect; }
  const plat::Rect& MusicBar() const { return m_musicRect; }

 protected:
  void AfterButtons() override;

 private:
  // The volume for a pen x on a bar (clamped to the bar), or -1 for a bar
  // without width.
  static int VolumeAt(const plat::Rect& bar, int x);
  void SetSound(int x);
  void SetMusic(int x);

  CSprite m_back, m_soundBar, m_musicBar;
  plat::Rect m_soundRect{}, m_musicRect{};
  bool m_bDragSound = false, m_bDragMusic = false;
};

// A local list's names and scores as labels, once every button has
// appeared, for the entries whose section "<menu>_score<n>" exists. The
// classic list's screen, or with `puzzle` the puzzle list's.
class CHighScoresScreen : public CTableMenuScreen {
 public:
  explicit CHighScoresScreen(const MenuScreenSet& set, bool puzzle = false);
  ~CHighScoresScreen() override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT LoadSignDescription(const char* section) override;
  // The list's entries (not copied; the list outlives the screen).
  virtual void SetEntries(const std::vector<CScoreEntry>* entries) { m_pEntries = entries; }
  // 0, or 0xC8660001 without entries.
  virtual ZRESULT BuildEntries();
  int LabelCount() const { return static_cast<int>(m_labels.size()); }
  const CTextLabel* GetLabel(int i) const { return m_labels[static_cast<size_t>(i)].get(); }

 private:
  std::unique_ptr<CBitmapFont> m_nameFont, m_scoreFont;
  std::vector<std::unique_ptr<CTextLabel>> m_labels;
  const std::vector<CScoreEntry>* m_pEntries = nullptr;
  bool m_bEntriesPending = true;
};

// The help image in a scroll view that its up and down buttons scroll; those
// two never send their commands.
class CInstructionsScreen : public CTableMenuScreen {
 public:
  explicit CInstructionsScreen(const MenuScreenSet& set);
  ~CInstructionsScreen() override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT LoadSignDescription(const char* section) override;
  virtual void ShowHelp();
  CScrollView* GetScrollView() const { return m_pScroll.get(); }

 protected:
  void AfterButtons() override;

 private:
  std::unique_ptr<CScrollView> m_pScroll;
  std::unique_ptr<CImageCtrl> m_pHelp;
  plat::Rect m_scrollRect{};
  bool m_bHelpPending = true;
};

// The name entry: an edit box of at most five letters or digits (shown
// padded with '_') and the set's soft keyboard; Enter (13, or the keyboard's
// 19) acts as OK.
class CAddHighScoreScreen : public CTableMenuScreen {
 public:
  static constexpr int kMaxName = 5;

  explicit CAddHighScoreScreen(const MenuScreenSet& set);
  ~CAddHighScoreScreen() override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  ZRESULT LoadSignDescription(const char* section) override;
  // The name entered, or "no name".
  virtual CWideString GetName() const;
  virtual void SetScore(int score) { m_params.score = score; }
  virtual int GetScore() const { return m_params.score; }
  CEditBox* GetEditBox() const { return m_pEdit.get(); }
  CSoftKeyboard* GetKeyboard() const { return m_pKeyboard.get(); }
  GameParams m_params;

 protected:
  void AfterButtons() override;

 private:
  void TakeName();

  std::unique_ptr<CBitmapFont> m_editFont;
  std::unique_ptr<CEditBox> m_pEdit;
  std::unique_ptr<CSoftKeyboard> m_pKeyboard;
  uint32_t m_nKeyboardImage = 0;
  plat::Rect m_keyboardRect{}, m_editRect{};
  plat::Rect m_rowRects[5]{};
  CWideString m_name;
};

// The buttons marked to ask (play again, main menu) show "This will end
// your current game!" first: OK sends the button's command, Cancel lets the
// button appear again.
class CInGameMenuScreen : public CTableMenuScreen {
 public:
  static constexpr int32_t kQuestionId = 0x2000001;

  explicit CInGameMenuScreen(const MenuScreenSet& set);
  ~CInGameMenuScreen() override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  CMessageBox* GetQuestion() const;
  GameParams m_params;

 private:
  bool Asks(int32_t id) const;

  CWndRef m_box;
  CMenuButton* m_pAsking = nullptr;
};
