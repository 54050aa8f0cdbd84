// CMessageBox: the toolkit's modal message. A child of the root window at
// z-order 1000 that darkens everything below it and shows a background
// picture, a text and an OK button, or OK and Cancel. The pressed button is
// reported to the box's owner (else its parent) with message 0x2000010,
// p = the box, a = 1 for OK or 2 for Cancel; a box whose creator set
// delete-on-close then hides itself and is deleted once the running pass is
// over (it is still inside its button's notification when it decides to go).
//
// Windows make boxes from the gui sections "message_box_info",
// "message_box_error" and "message_box_qerry":
//   image, image_a, image_rect, image_speed   the background (its size is the box's)
//   text_color    "r g b" (absent: 0, the font's own colours)
//   text_rect     "x y w h" inside the box (default {5, 34, width - 5, height - 34})
//   text_font, text_font_a, text_font_chars   the text font (absent: the default font)
//   ok_bnt        name of the OK button's section in the same store
//   cancel_bnt    name of the Cancel button's section
//   show_sound    sound played on the first tick
// Style: 0xF0000 is the text's alignment; both 0x200 and 0x2000000 add the
// Cancel button (0x30000 information and errors, 0x2030200 questions).
//
// The text wraps at blanks to the text rectangle's width; a word wider than
// that (a long file name) is broken over lines. A text of more lines than
// the rectangle holds whole is shown in pages, the last line of each saying
// "(page/pages)"; a paragraph (the notices ShowPostedNotices puts together
// are one each, a blank line between them) that fits on a page is not
// split over two. OK shows the next page, and only the last page's OK
// answers (Escape without Cancel does what OK does); Cancel answers on
// any page.
//
// While the box is modal the pen goes to it first, so the windows below take
// no taps. Every message the box does not answer itself goes on to its owner
// (else its parent).
//
// Threads: as every window, under the application lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/app/sound_object.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/image_button.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/text_label.h"

class CInoSection;

// Child ids of the box.
constexpr int32_t kMsgBoxBackgroundId = 0x2000001;
constexpr int32_t kMsgBoxTextId = 0x2000002;
constexpr int32_t kMsgBoxOkId = 0x2000003;
constexpr int32_t kMsgBoxCancelId = 0x2000004;
// The id windows give their boxes.
constexpr int32_t kMsgBoxId = 0x2000000;

// Style bits: both make a Cancel button.
constexpr uint32_t kMsgBoxStyleCancel = 0x200;
constexpr uint32_t kMsgBoxStyleQuestion = 0x2000000;

// Answers in message 0x2000010 (kWndMsgBoxAnswer).
constexpr intptr_t kMsgBoxAnswerOk = 1;
constexpr intptr_t kMsgBoxAnswerCancel = 2;

// Z-order of a box among the root's children.
constexpr int32_t kMsgBoxZOrder = 1000;

class CMessageBox : public CBaseWnd {
 public:
  CMessageBox();
  // Runs CreateFromIds.
  CMessageBox(int32_t id, const WCHAR* text, uint32_t style, uint32_t textColor, uint32_t backId,
              uint32_t okAppearingId, uint32_t okReleasedId, uint32_t cancelAppearingId,
              uint32_t cancelReleasedId);
  // Hands the modal slot back when the box still holds it.
  ~CMessageBox() override;

  // Fills the whole target with black at opacity 128 (the children draw
  // over it).
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // Plays the show sound on the first tick.
  ZRESULT Tick(uint32_t flags) override;
  // Answers as Cancel does when the box has Cancel, else does what OK does.
  bool Escape() override;
  // A click of OK shows the next page while there is one; else a click of
  // OK or Cancel sends the answer (and, with delete on close, removes the
  // box); everything else goes on to the owner.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Background from an image id (10 ticks per frame), the text in the
  // default font in {5, 34, width - 5, height - 10}, buttons with appearing
  // and released images, their bottoms 15 pixels above the box's. 0, the
  // background's error, or ZE_FAIL without a root window.
  virtual ZRESULT CreateFromIds(int32_t id, const WCHAR* text, uint32_t style, uint32_t textColor,
                                uint32_t backId, uint32_t okAppearingId, uint32_t okReleasedId,
                                uint32_t cancelAppearingId, uint32_t cancelReleasedId);
  // The same from shared sprites.
  virtual ZRESULT CreateFromSurfaces(int32_t id, const WCHAR* text, uint32_t style, uint32_t textColor,
                                     const CSprite* back, const CSprite* okAppearing,
                                     const CSprite* okReleased, const CSprite* cancelAppearing,
                                     const CSprite* cancelReleased);
  // From a description section (see the file comment); `unused` is ignored
  // (windows pass 150). 0, the background's error, or ZE_FAIL without a
  // root window.
  virtual ZRESULT CreateFromSection(int32_t id, const WCHAR* text, uint32_t style, int32_t unused,
                                    const CInoSection* section);

  // A box that deletes itself once answered: made from the section (as
  // CreateFromSection), its answer going to `owner` (the root window when
  // null). Null, and nothing left behind, when it cannot be made.
  static CMessageBox* Open(int32_t id, const WCHAR* text, uint32_t style, const CInoSection* section,
                           CBaseWnd* owner = nullptr);

  void SetDeleteOnClose(bool on) { m_bDeleteOnClose = on ? 1 : 0; }
  bool GetDeleteOnClose() const { return m_bDeleteOnClose != 0; }
  bool HasCancel() const { return (m_dwBoxStyle & kMsgBoxStyleCancel) && (m_dwBoxStyle & kMsgBoxStyleQuestion); }

  CImageCtrl& Background() { return m_background; }
  CTextLabel& Text() { return m_text; }
  CImageButton& OkButton() { return m_ok; }
  CImageButton& CancelButton() { return m_cancel; }
  uint32_t GetTextColor() const { return m_dwTextColor; }
  CBaseWnd* GetPreviousModal() const { return m_pPreviousModal; }
  const CSoundObject& GetShowSound() const { return m_showSound; }
  int32_t GetTickCount() const { return m_nTicks; }
  // The text's pages (1 when it fits at once) and the one shown (0 first).
  int GetPageCount() const { return m_pages.empty() ? 1 : static_cast<int>(m_pages.size()); }
  int GetPage() const { return static_cast<int>(m_nPage); }

 private:
  // Steps shared by the create variants once the background stands: the
  // box is centred on the root (10 pixels above the middle), joins it and
  // becomes the modal window. ZE_FAIL without a root.
  ZRESULT JoinRoot(int32_t id, uint32_t style);
  // The text label in the rectangle (wrapping, in m_pFont), and its
  // pages when the text does not fit at once.
  void CreateText(const plat::Rect& rect, const WCHAR* text, uint32_t alignment);
  // The buttons of the id and sprite variants: centred, or on the first and
  // third quarter, their bottoms 15 pixels above the box's.
  void PlaceBottomButtons();
  bool Has(const CBaseWnd& child) const { return child.m_pParent == this; }

  CImageCtrl m_background;
  CTextLabel m_text;
  CImageButton m_ok;
  CImageButton m_cancel;
  CBitmapFont m_font;
  CBitmapFont* m_pFont = nullptr;  // m_font once built, else null (the default font)
  uint32_t m_dwTextColor = 0;
  int32_t m_bDeleteOnClose = 0;
  CBaseWnd* m_pPreviousModal = nullptr;
  CSoundObject m_showSound;
  int32_t m_nTicks = 0;
  uint32_t m_dwBoxStyle = 0;
  std::vector<CWideString> m_pages;  // empty when the text fits at once
  size_t m_nPage = 0;
};

// Shows the notices posted for the player (plat::PostNotice) in one box made
// from `section` (the gui store's "message_box_error"): the box that says a
// damaged file was kept aside, or that saving fails. Under the application
// lock, with a root window up. The notices shown; none are lost when the
// box cannot be made (they wait for the next call).
std::vector<std::string> ShowPostedNotices(const CInoSection* section, int32_t id);
// The same box for notices already taken, its answer going to `owner` (the
// root window when null). Null when it cannot be made (no notices, no
// section, no root window).
CMessageBox* OpenNoticesBox(const std::vector<std::string>& notices, const CInoSection* section, int32_t id,
                            CBaseWnd* owner = nullptr);

