// CGameOverWnd: the screen that ends a game (the state machine's state 9,
// window 10005). The win music plays once; the first picture shows for
// `back1_timeout` + 1 ticks or until a tap; then the second picture with yes
// (100: command 4097, a new island) and no (101: command 4102, the saved
// game deleted and the program ended).
//
// Keys of "gameover_wnd": `rect`, `win_music` (played once at volume 64, and
// not even loaded while the music volume is 4 or less), `back1_img`,
// `back1_timeout` (default 60), `back2_img`. Button sections
// "gameover_yes_btn" and "gameover_no_btn".
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/gfx/sprite.h"
#include "framework/ui/image_button.h"

class CInoSection;

class CGameOverWnd : public CBaseWnd {
 public:
  static constexpr int32_t kYesId = 100;
  static constexpr int32_t kNoId = 101;
  static constexpr int32_t kDefaultTimeout = 60;

  CGameOverWnd();
  // Stops and unloads the game music's piece.
  ~CGameOverWnd() override;

  // 0xC8661000 without packages, 0xC8660070 without "gameover_wnd"; an
  // empty rect takes the section's. The music, then the first picture. 0.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  // During the first picture a tap shows the second at once. 0.
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  // Yes and no leave their command in the pending command (32 answers 0).
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // 1 while the first picture shows, 2 after.
  int GetStage() const { return m_nCountdown >= 0 ? 1 : 2; }
  int32_t GetCountdown() const { return m_nCountdown; }
  CSprite& Picture() { return m_picture; }

 private:
  void ShowSecondPicture();
  void LoadPicture(const char* key);

  const CInoSection* m_pSection = nullptr;
  CSprite m_picture;
  CImageButton m_yes;
  int32_t m_nCountdown = -1;
  CImageButton m_no;
};
