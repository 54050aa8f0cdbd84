// CSpeedupWnd: a progress window with a percentage bar and a percentage
// text that its user sets (SetProgress). Nothing in the game opens it yet.
//
// The window becomes modal only when it is shown through SetShown(true)
// (and gives the modal slot back when hidden or destroyed); it is not an
// open dialog for the boss, sits at z-order 1001 and can be dragged by its
// header (kept inside the parent). In screen-saver mode a tap asks the
// program to quit.
//
// The text is the data's `out_text_format` applied to the percentage
// through the checked formatter (a format that does not fit an integer
// shows its conversion marked, never reads a missing argument). The bar's
// filled width is trunc(bar width × percentage / 100), rounded down to a
// multiple of `percent_step` when that is not 0.
//
// Keys of "speedup_wnd": `rect`, `header_rect`, `back_sprite`,
// `percent_rect`, `percent_step`, `percent_img`, and, for the text,
// `text_rect` (no text without it), `text_font`, `text_font_a`,
// `text_font_chars`, `text_color`, `out_text_format`.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/core/wide_string.h"
#include "framework/core/ino_file.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/text_label.h"

class CInoSection;

class CSpeedupWnd : public CBaseWnd {
 public:
  static constexpr int32_t kTextId = 100;
  static constexpr int32_t kZOrder = 1001;

  CSpeedupWnd();
  ~CSpeedupWnd() override;

  // Without the extra argument: 0xC8660070.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  // 0, 0xC8661000 without packages, 0xC8660070 without "speedup_wnd" or
  // without `extra` (kept for the window's user, not used here). Shows 0 %.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, intptr_t extra);

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  // 21 releases the background and the bar, 22 loads them again; 2 (0
  // when the base answers 0).
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // The percentage, limited to 0..100 (nothing when unchanged).
  void SetProgress(int32_t percent);
  void SetShown(bool shown);

  int32_t GetProgress() const { return m_nPercent; }
  int32_t GetFilledWidth() const { return m_rcSource.right; }
  const CWideString& GetText() const { return m_sText; }
  intptr_t GetExtra() const { return m_nExtra; }
  bool IsDragging() const { return m_bDragging != 0; }

 private:
  static bool LoadSprite(CSprite& sprite, uint32_t id);

  const CInoSection* m_pSection = nullptr;
  intptr_t m_nExtra = 0;
  CSprite m_back;
  uint32_t m_nBackId = 0;
  CBitmapFont m_font;
  CTextLabel m_label;
  int32_t m_bHasLabel = 0;
  CWideString m_sFormat;
  CWideString m_sText;
  plat::Rect m_rcBar;
  plat::Rect m_rcSource;
  CSprite m_bar;
  uint32_t m_nBarId = 0;
  ZColorRef m_textColor = 0;
  int32_t m_nPercent = -1;
  int32_t m_nStep = 0;
  plat::Rect m_rcHeader;
  ZPoint m_ptDrag{0, 0};
  int32_t m_bDragging = 0;
  bool m_bShown = false;
};
