// The territory game's menu windows, each a CMenuWnd built from its gui
// sections. A window's id is followed by the commands its buttons send to
// the main window (the main menu 20014 sends 20015-20019).
//
// Every window is laid out from a MenuLayout; the classes below add what a
// window does beyond its buttons.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/sound_object.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/edit_box.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/scroll_view.h"
#include "framework/ui/soft_keyboard.h"
#include "framework/ui/text_label.h"
#include "suite/game_services.h"
#include "minigames/shell/menu_wnd.h"

namespace tessel {

// Window ids and commands.
enum : int32_t {
  kIntroWnd = 20012,
  kCmdIntroDone = 20013,
  kMainMenuWnd = 20014,
  kCmdNewGame = 20015,
  kCmdExit = 20016,
  kCmdOptions = 20017,
  kCmdHighScores = 20018,
  kCmdInstructions = 20019,
  kOptionsWnd = 20020,
  kCmdOptionsBack = 20025,
  kHighScoresWnd = 20026,
  kContinueWnd = 20030,
  kCmdContinue = 20031,
  kCmdContinueMainMenu = 20032,
  kCmdContinueExit = 20033,
  kAddScoreWnd = 20034,
  kCmdAddScoreOk = 20037,
  kYouLoseWnd = 20039,
  kCmdLosePlayAgain = 20040,
  kCmdLoseMainMenu = 20041,
  kYouWinWnd = 20042,
  kCmdWinNext = 20044,
  kInstructionsWnd = 20045,
  kCmdBack = 20049,
  kInGameMenuWnd = 20054,
  kCmdInGameMainMenu = 20055,
  kCmdInGamePlayAgain = 20056,
  kCmdInGameOptions = 20057,
  kCmdInGameBack = 20058,
};

struct MenuButtonSpec {
  const char* section;
  int32_t command;
  bool inputOff;  // decoration: takes part in the appearance, never clicks
};

struct MenuLayout {
  int32_t id;
  const WCHAR* name;
  const char* section;
  std::vector<const char*> images;
  std::vector<MenuButtonSpec> buttons;
  bool closeButton;
};

// The layouts of the windows above, by window id (null for another id).
const MenuLayout* FindMenuLayout(int32_t id);

// A menu window laid out from a MenuLayout.
class CTesselMenuWnd : public CMenuWnd {
 public:
  // Create, name, description, images, buttons, close button. 0.
  virtual ZRESULT Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style);
  // True once every button has appeared (reached its released look).
  bool AllButtonsShown() const;
};

// The intro: closes itself (20013 to the main window) after "ticksToClose"
// ticks (default 30; 0 when its image is missing), or at once on a key or a
// tap. It takes the keyboard focus, so keys reach it.
class CMenuIntroWnd : public CTesselMenuWnd {
 public:
  ZRESULT Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  int32_t GetCountdown() const { return m_nCountdown; }

 private:
  int32_t m_nCountdown = 0;
};

// All levels done: its one button shows at once; after "show_timer" seconds
// (default 5) times the frame rate it sends 20044 once. The sound
// "you_win_sound" plays once when it opens, and the back buffer (when
// given) is darkened once, black at opacity 128, under the window.
class CYouWinWnd : public CTesselMenuWnd {
 public:
  explicit CYouWinWnd(int framesPerSecond, plat::Surface* backBuffer = nullptr)
      : m_nFramesPerSecond(framesPerSecond), m_pBackBuffer(backBuffer) {}
  ZRESULT Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Tick(uint32_t flags) override;
  int32_t GetCountdown() const { return m_nCountdown; }

 private:
  int m_nFramesPerSecond;
  plat::Surface* m_pBackBuffer;
  int32_t m_nCountdown = 0;
  CSoundBank m_sounds;
};

// The in-game menu: play again and main menu first ask in a box
// ("message_box_qerry"); OK sends the command, Cancel puts the button back.
class CInGameMenuWnd : public CTesselMenuWnd {
 public:
  static constexpr int32_t kPlayAgainBox = 0x2000001;
  static constexpr int32_t kMainMenuBox = 0x2000002;

  // Removes a box still open.
  ~CInGameMenuWnd() override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  CBaseWnd* GetOpenBox() const { return m_box.Get(); }

 private:
  Button* FindByCommand(int32_t command);

  CWndRef m_box;
};

// A volume slider's value at x: (x - left) / (right - left) x 64, truncated;
// -1 for a slider without width (its pen input is ignored).
int SliderVolume(int x, const plat::Rect& rect);
// The drawn width of a bar for a volume, never past the slider.
int SliderBarWidth(int volume, int width);

// Options: two volume sliders drawn in the overlay once their "vol" buttons
// have appeared. A tap or drag sets the speaker's volume; a music volume of
// 5 or more starts the menu music. The registry gets the volumes when the
// main window handles "back".
class CMenuOptionsWnd : public CTesselMenuWnd {
 public:
  // `sounds`: the main window's bank, whose key 2 is the menu music.
  explicit CMenuOptionsWnd(CSoundBank* sounds) : m_pSounds(sounds) {}
  ZRESULT Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT DrawOverlay(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;

  const plat::Rect& SoundRect() const { return m_rcSound; }
  const plat::Rect& MusicRect() const { return m_rcMusic; }

 private:
  void Apply(bool music, int x);

  CSoundBank* m_pSounds;
  plat::Rect m_rcSound, m_rcMusic;
  CSprite m_back, m_soundBar, m_musicBar;
  bool m_bDragSound = false;
  bool m_bDragMusic = false;
};

// High scores: as each of the five score buttons finishes appearing, it
// gets the name and the score of its entry of the list as labels.
class CHighScoresWnd : public CTesselMenuWnd {
 public:
  explicit CHighScoresWnd(const CHighScoreList* list) : m_pList(list) {}
  ZRESULT Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Tick(uint32_t flags) override;
  int GetLabelCount() const { return static_cast<int>(m_labels.size()); }
  CTextLabel& GetLabel(int index) { return *m_labels[static_cast<size_t>(index)]; }
  bool IsWaiting() const { return m_bWaiting; }

 private:
  const CHighScoreList* m_pList;
  plat::Rect m_rcName, m_rcScore;
  CBitmapFont m_nameFont, m_scoreFont;
  CBitmapFont* m_pNameFont = nullptr;
  CBitmapFont* m_pScoreFont = nullptr;
  std::vector<size_t> m_waiting;
  std::vector<std::unique_ptr<CTextLabel>> m_labels;
  int32_t m_nNextLabelId = 12302;
  bool m_bWaiting = true;
};

// The on-screen keyboard's five rows, small or VGA layout.
std::vector<std::vector<CSoftKeyboard::Key>> KeyboardRows(bool vga);

// Name entry: an edit box (at most 8 characters) and an on-screen keyboard
// with a normal and a shifted page. Enter (19) or a Return key (13) in the
// box confirms like OK. Building fails (0xC8660001) without "edit_rect" or
// "keyboard_rect".
class CAddHighScoreWnd : public CTesselMenuWnd {
 public:
  static constexpr int32_t kEditId = 20035;
  static constexpr int32_t kKeyboardId = 20036;
  static constexpr int32_t kMaxName = 8;

  ~CAddHighScoreWnd() override;
  ZRESULT Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  // The entered name, "<unknown>" when empty.
  CWideString GetName() const;
  CEditBox* GetEditBox() { return m_pEdit.get(); }
  CSoftKeyboard* GetKeyboard() { return m_pKeyboard.get(); }

 private:
  CBitmapFont m_font;
  std::unique_ptr<CEditBox> m_pEdit;
  std::unique_ptr<CSoftKeyboard> m_pKeyboard;
  std::vector<std::vector<CSoftKeyboard::Key>> m_rows;
};

// Game over: the sound "you_lose_sound" plays once when it opens.
class CYouLoseWnd : public CTesselMenuWnd {
 public:
  ZRESULT Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;

 private:
  CSoundBank m_sounds;
};

// The version text the instructions show for "@V": "Version 1.1 (310)",
// a line break (the two characters backslash and n) and the build's date
// and time.
CWideString InstructionsVersionText();

// Instructions: a scroll view (id 20245) over "scroll_rect" holding the gui
// section "instr_text_1"; it and the scroll background "instr_scroll_back"
// show once every button has appeared, and from then on the up and down
// buttons scroll while they are held (2 pixels a frame, 10 after 30 ticks).
class CInstructionsWnd : public CTesselMenuWnd {
 public:
  static constexpr int32_t kScrollViewId = 20245;

  // Deletes the content the view holds (it only detaches its items).
  ~CInstructionsWnd() override;
  ZRESULT Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Tick(uint32_t flags) override;
  CScrollView& View() { return m_view; }
  bool IsWaiting() const { return m_bWaiting; }

 private:
  CImageButton* ButtonOf(int32_t command);

  CScrollView m_view;
  plat::Rect m_rcScroll;
  CImageCtrl* m_pScrollBack = nullptr;
  bool m_bWaiting = true;
};

}  // namespace tessel
