// CPaddleGameWnd: the paddle game's window. It holds one game (state and
// manager), turns keys and the stylus into the manager's input flags, runs a
// game tick per tick, draws the game, reports the end of the game to its
// parent (10102 lost, 10103 won, with the score, on every tick while over)
// and its menu button (10106).
//
// The saved game "savedstate.ino" (scrambled, in the program folder): the
// state's "gamestate" and brick sections, then "saved_status" with
// "finalized" = 1. The window writes it when it is destroyed with the game
// not over and deletes it when the game is over; it then pays the points
// gained (score minus the score the game started or continued with) into
// the island as "brick".
//
// Input flags: 1 left, 2 right, 4 fire (latched from the press until the
// next tick has used it), 8 the stylus is held. Lifting the stylus fires
// when it went down in this window (a pen-up alone, left over from a tap on
// another screen, does not).
//
// Threads: the window and game threads under the application lock.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/gfx/image_surface.h"
#include "framework/ui/base_wnd.h"
#include "minigames/paddle/game_state.h"
#include "minigames/paddle/manager.h"

class CImageButton;
class CInoFile;

// Commands the game window sends its parent.
constexpr uint32_t kPaddleGameLost = 10102;
constexpr uint32_t kPaddleGameWon = 10103;
constexpr uint32_t kPaddleGameMenu = 10106;
// The menu button's id (a message of this type also opens the menu).
constexpr int32_t kPaddleMenuButtonId = 10105;
// The game music.
constexpr uint32_t kPaddleGameMusic = 66200;

class CPaddleGameWnd : public CBaseWnd {
 public:
  static constexpr uint32_t kInputLeft = 1, kInputRight = 2, kInputFire = 4, kInputStylus = 8;

  CPaddleGameWnd();
  // Saves (or, over, deletes) the game, then pays the points gained.
  ~CPaddleGameWnd() override;

  // Seeds the random generator, makes the back surface, the menu button
  // ("mainwnd_menu_btn" when present) and takes the keyboard focus. 0.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t code, uint32_t rawKey) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  // A desktop pointer over the field steers the paddle until an arrow key
  // does; a click fires (as a stylus tap does).
  ZRESULT PointerHover(int x, int y, const ZPoint* screenPt) override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // A new game (then the game music); 1, or 0 without level 1.
  int StartNewGame();
  // The saved game, else a new one; then the game music.
  void ContinueSavedGame();
  void PauseGame();
  // Running again, with the game music.
  void ResumeGame();
  // Into the store's document, or (store null) into savedstate.ino. 0, or
  // 0xC8660001 without a program folder or when the file cannot be saved.
  int SaveState(CInoFile* store, int document);
  // Deletes savedstate.ino.
  void DeleteSavedState();
  // The points gained as "brick" into the island's earnings report.
  void PayEarnings();

  CPaddleGameState& State() { return m_state; }
  CCaromixManager& Manager() { return m_manager; }
  uint32_t GetInputFlags() const { return m_nInput; }
  CImageButton* GetMenuButton() const { return m_pMenuButton.get(); }

 private:
  void PlayGameMusic();

  std::unique_ptr<CImageSurface> m_pBack;
  uint32_t m_nInput = 0;
  // The manager goes before the state: its destructor reaches the level.
  CPaddleGameState m_state;
  CCaromixManager m_manager;
  std::unique_ptr<CImageButton> m_pMenuButton;
  int m_nStylusX = 0;
  bool m_bFollowPointer = false;
};

// The saved game's path: the program folder's "savedstate.ino" (empty
// without a program folder).
CWideString PaddleSavePath();
// Whether savedstate.ino loads (unscrambled, with a good check sum).
bool HasSavedPaddleGame();
