// COptionsKeybWnd: the dialog in which the player types the island's name.
// The opener puts the name into the window text before Create; an edit box
// (digits, letters and blanks, at most 11 characters, overwrite mode, padded
// with underscores) and a five-row on-screen keyboard edit it. OK, exit and
// the keyboard's enter key (or a hardware Return) put the edited name into
// the window text and send 65737 (p = this window, a = its id) to the owner;
// cancel closes without an answer. Either way the window deletes itself.
//
// Keys of "options_keyb_wnd" besides the dialog pattern's (dialog_wnd.h; no
// overshadow, no sticky header): `edit_font`, `edit_font_a`,
// `edit_font_chars`, `edit_rect` and `keyboard_rect` (both required),
// `keyboard_img` (two pages: small and capital letters), `key_press_sound`,
// `keyboard_is_vga` (the wide key widths), `keyb_line1_rect` ..
// `keyb_line5_rect`. Button sections "options_keyb_wnd_exit_btn",
// "options_keyb_wnd_ok_btn", "options_keyb_wnd_cancel_btn".
//
// The key tables hold four pages (Latin small and capital, then Cyrillic
// small and capital in Windows-1251); a two-page image reaches only the
// first two.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/gfx/bitmap_font.h"
#include "framework/ui/edit_box.h"
#include "framework/ui/image_button.h"
#include "framework/ui/soft_keyboard.h"
#include "island/windows/dialog_wnd.h"

// The message that hands the edited name to the owner.
constexpr uint32_t WM_ISLAND_NAME_EDITED = 65737;

class COptionsKeybWnd : public CDialogWnd {
 public:
  static constexpr int32_t kExitId = 19701;
  static constexpr int32_t kOkId = 19801;
  static constexpr int32_t kCancelId = 19802;
  static constexpr int32_t kEditId = 201;
  static constexpr int32_t kKeyboardId = 202;
  static constexpr int32_t kMaxName = 11;
  static constexpr int kRows = 5;

  COptionsKeybWnd();
  // Gives the focus up (also when the edit box holds it).
  ~COptionsKeybWnd() override;

  // The dialog pattern's Create (an empty rect: the section's), the edit box
  // with the window text, the keyboard; modal. 0; 0xC8661000 without
  // packages, 0xC8660070 without the section, 0xC8660001 without
  // `edit_rect` or `keyboard_rect`.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  // 32 from exit, OK or cancel (answers 0); 96 from the edit box with 13 or
  // 19 acts as OK; else 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // The key table of a row (0..4), normal or wide, and its key count.
  static const CSoftKeyboard::Key* KeyRow(int row, bool vga, int32_t* count);

  CEditBox& Edit() { return m_edit; }
  CSoftKeyboard& Keyboard() { return m_keyboard; }

 private:
  CImageButton m_exit;
  CImageButton m_ok;
  CImageButton m_cancel;
  // The font goes after the edit box that draws with it.
  CBitmapFont m_font;
  CBitmapFont* m_pFont = nullptr;
  CEditBox m_edit;
  CSoftKeyboard m_keyboard;
};
