// The paddle game's screens around the game window: the intro, the main
// menu, options with two volume bars, the high-score list, the continue
// question, the name entry, the lose and win screens, the instructions with a
// scrolling help image, the in-game menu with its end-game question, and the
// small close-button screen that stays on top. All but the intro are menu
// screens (minigames/shell/menu_screen.h); their buttons send commands to
// the screen manager (screen_manager.h), which decides what happens.
//
// Each menu screen's gui section, menu name, button style and buttons are in
// one table (menu_screens.cpp); every button is wanted visible and advancing.
//
// Threads: the window and game threads under the application lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/soft_keyboard.h"
#include "minigames/shell/local_score_list.h"
#include "minigames/shell/menu_screen.h"

class CEditBox;
class CImageCtrl;
class CMessageBox;
class CScrollView;
class CTextLabel;

// Commands of the screens.
enum PaddleCommand : uint32_t {
  kCmdIntroDone = 10104,
  kCmdMainNewGame = 11101,
  kCmdMainBack = 11102,
  kCmdMainOptions = 11103,
  kCmdMainHighScores = 11104,
  kCmdMainInstructions = 11105,
  kCmdOptionsBack = 13105,
  kCmdHighScoresBack = 14101,
  kCmdContinue = 16101,
  kCmdContinueMenu = 16102,
  kCmdContinueBack = 16103,
  kCmdAddScoreOk = 16601,
  kCmdLosePlayAgain = 17101,
  kCmdLoseMainMenu = 17102,
  kCmdWinClosed = 17603,
  kCmdInstructionsBack = 18601,
  kCmdClose = 89101,
  kCmdInGameMainMenu = 201010,
  kCmdInGamePlayAgain = 201020,
  kCmdInGameOptions = 201030,
  kCmdInGameBack = 201040,
};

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

// What a screen's table row says.
struct PaddleMenuSpec;

// A menu screen built from its table row.
class CPaddleMenuScreen : public CMenuScreen {
 public:
  explicit CPaddleMenuScreen(const PaddleMenuSpec& spec) : m_spec(spec) {}
  // CreateFromDescription, the menu name, the sign and the buttons, then
  // AfterButtons. 0.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;

 protected:
  virtual void AfterButtons() {}
  const PaddleMenuSpec& m_spec;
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

class CMainMenuScreen : public CPaddleMenuScreen {
 public:
  CMainMenuScreen();
};

class CContinueScreen : public CPaddleMenuScreen {
 public:
  CContinueScreen();
};

class CYouLoseScreen : public CPaddleMenuScreen {
 public:
  CYouLoseScreen();

 protected:
  void AfterButtons() override;
};

// No buttons: closed by its show time or a tap (17603).
class CYouWinScreen : public CPaddleMenuScreen {
 public:
  CYouWinScreen();
  void SetScore(int score) { m_nScore = score; }
  int GetScore() const { return m_nScore; }

 protected:
  void AfterButtons() override;

 private:
  int m_nScore = 0;
};

// The close button, over every other screen; no sign, no background of its
// own (it draws the shared one under its rectangle when that is loaded).
class CCloseScreen : public CPaddleMenuScreen {
 public:
  CCloseScreen();
  ZRESULT LoadSignDescription(const char* section) override;
};

// Two volume bars: a tap or drag sets the speaker's sound or music volume
// to the share of the bar left of the pen (0..64). Music below 10 stops the
// menu music, 10 or more plays it. The volumes go to the registry when the
// screen is deleted.
class COptionsScreen : public CPaddleMenuScreen {
 public:
  COptionsScreen();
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

// The local list's names and scores as labels, once every button has
// appeared, for the entries whose section "<menu>_score<n>" exists.
class CHighScoresScreen : public CPaddleMenuScreen {
 public:
  CHighScoresScreen();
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
class CInstructionsScreen : public CPaddleMenuScreen {
 public:
  CInstructionsScreen();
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
// padded with '_') and a soft keyboard; Enter (13, or the keyboard's 19)
// acts as OK.
class CAddHighScoreScreen : public CPaddleMenuScreen {
 public:
  static constexpr int kMaxName = 5;

  CAddHighScoreScreen();
  ~CAddHighScoreScreen() override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  ZRESULT LoadSignDescription(const char* section) override;
  // The name entered, or "no name".
  virtual CWideString GetName() const;
  virtual void SetScore(int score) { m_nScore = score; }
  virtual int GetScore() const { return m_nScore; }
  CEditBox* GetEditBox() const { return m_pEdit.get(); }
  CSoftKeyboard* GetKeyboard() const { return m_pKeyboard.get(); }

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
  int m_nScore = 0;
};

// Play again and main menu ask "This will end your current game!" first:
// OK sends the button's command, Cancel lets the button appear again.
class CInGameMenuScreen : public CPaddleMenuScreen {
 public:
  static constexpr int32_t kQuestionId = 0x2000001;

  CInGameMenuScreen();
  ~CInGameMenuScreen() override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  CMessageBox* GetQuestion() const;

 private:
  CWndRef m_box;
  CMenuButton* m_pAsking = nullptr;
};

// The paddle game's soft keyboard rows (pages 0 and 1 Latin, 2 and 3
// Cyrillic), 5 rows.
const std::vector<std::vector<CSoftKeyboard::Key>>& PaddleKeyboardRows();
