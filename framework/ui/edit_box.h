// CEditBox: the toolkit's single-line text field.
//
// The text is the window text (m_text), drawn with a bitmap font (the box's
// own, else the window layer's default font) two pixels in from the left.
// While the box holds the keyboard focus a caret shows: a line that blinks
// (shown for period + 1 ticks, hidden for period ticks) or, when a caret image
// was given, that image's animation. The box edits in insert or overwrite
// mode up to a maximum length, accepts only the characters its filter lets
// through and may show the text padded with a fill character up to the
// maximum length (the caret never passes the real text).
//
// Input comes from the focus routing of the window base:
//  - Char: characters as 16-bit code units. Characters below 32 change
//    nothing (a backspace character only reports notification 96; the edit
//    itself happens on the key-down of the backspace key).
//  - KeyDown: the raw keys 8 (backspace), 0x25 (left), 0x27 (right), 0x2D
//    (insert: toggles overwrite) and 0x2E (delete), as the device's virtual
//    key codes (platform/system/messages.h).
//
// Fresh presses only: a key acts on the box only when it was pressed while
// the box is shown. For its first kSettleTicks ticks the box takes no key;
// a control character (Return's 13, backspace's 8, ...) acts only when the
// box saw its key go down, and never as an auto-repeat, so a key held down
// since before the box opened does nothing. Typed text (characters from 32
// up) is taken at once.
//
// Return, which confirms a field, asks for a deliberate press: it counts
// only after kConfirmPauseTicks ticks (half a second) in which no key went
// down, counted from the box's creation, or once a character was typed
// into the box. A player hammering a game's fire key (Return too) through
// the end of a game never confirms the name screen that comes up
// meanwhile: it stays until he stops, or types his name.
//
// Notifications go to the owner, else to the parent:
//  - 96 for every character and key (p = the character or raw key, a = id);
//  - 97 when the text changed (p = the box, a = id): before the 96 of a
//    character, after the 96 of a key.
//
// Threads: used by the window tree's passes under the application lock.
#pragma once

#include <bitset>
#include <cstdint>

#include "framework/core/wide_string.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"

class CBitmapFont;

// Character filter bits: a character passes when any set bit accepts it.
constexpr uint32_t kEditFilterDigits = 0x1;  // "0" to "9"
constexpr uint32_t kEditFilterLetters = 0x2; // letters of any script (IsEditLetter)
constexpr uint32_t kEditFilterOther = 0x4;   // neither such letters nor digits
constexpr uint32_t kEditFilterSpace = 0x8;   // the blank
constexpr uint32_t kEditFilterAll = 0xF;

// Whether a UTF-16 code unit is a letter (upper case, lower case or other
// alphabetic character) in the sense of the device's wide character classes:
// Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic, the Indic and South-East
// Asian scripts, kana, Hangul and the CJK ideographs. Independent of the
// process locale. Surrogates and private-use characters are not letters.
bool IsEditLetter(WCHAR c);
// Whether the filter lets the character through.
bool EditFilterAccepts(uint32_t filter, WCHAR c);

class CEditBox : public CBaseWnd {
 public:
  // An optional image of the box (kept for the owner, not drawn by the box)
  // or its caret image.
  struct Image {
    CSprite sprite;
    int32_t loaded = 0;
    uint32_t id = 0;
    uint32_t colorKey = plat::kColorKeyRGB;  // colour value
  };

  static constexpr int32_t kDefaultBlinkPeriod = 15;
  static constexpr int32_t kDefaultMaxLength = 1000;
  static constexpr uint32_t kDefaultFilter = kEditFilterAll;
  static constexpr WCHAR kDefaultFillChar = u'_';
  // Pixels between the box's left edge and the text.
  static constexpr int kTextIndent = 2;
  // Ticks after its creation during which the box takes no key.
  static constexpr int32_t kSettleTicks = 10;
  // Ticks without a key press after which Return counts.
  static constexpr int32_t kConfirmPauseTicks = 15;

  CEditBox();
  // Run CreateWithFont / CreateDefaultFont directly.
  CEditBox(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CBitmapFont* font,
           uint32_t filter, uint32_t imageId, uint32_t caretImageId, int32_t blinkPeriod);
  CEditBox(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, uint32_t filter,
           uint32_t imageId, uint32_t caretImageId, int32_t blinkPeriod, uint32_t textColor);
  ~CEditBox() override;

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // Counts the ticks shown and those since the last key press; blinks the
  // caret (only while the box has the focus).
  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t code, uint32_t rawKey) override;
  int32_t Char(WCHAR ch, intptr_t lParam) override;
  // Takes the focus and puts the caret at the tapped character boundary. 0.
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;

  // Base Create; the font (not owned; null: the default font) and filter;
  // text colour 0, caret 0, insert mode, blink period and counter := period;
  // the images when their ids are not 0 and the window layer has packages
  // (a failed load leaves the image unloaded). 0.
  virtual ZRESULT CreateWithFont(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                 CBitmapFont* font, uint32_t filter, uint32_t imageId,
                                 uint32_t caretImageId, int32_t blinkPeriod);
  // The same with the default font and a text colour.
  virtual ZRESULT CreateDefaultFont(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                    uint32_t style, uint32_t filter, uint32_t imageId,
                                    uint32_t caretImageId, int32_t blinkPeriod, uint32_t textColor);

  // Text := text (null changes nothing), then cut to the maximum length.
  void SetText(const WCHAR* text);
  // Maximum := n; the text is cut to its first n characters and a caret
  // beyond the text moves to its end.
  void SetMaxLength(int32_t n);

  CSprite* GetImageSprite();
  CSprite* GetCaretSprite();

  // --- Members (in the system's order) ------------------------------------
  uint32_t m_dwTextColor = 0;       // for the owner; the box draws in the font's colours
  CBitmapFont* m_pFont = nullptr;   // not owned
  Image m_image;
  Image m_caretImage;
  int32_t m_nCaret = 0;             // characters before the caret
  CWideString m_scratch;            // the text before the edit being made
  int32_t m_nBlinkPeriod = kDefaultBlinkPeriod;
  int32_t m_nBlinkCounter = kDefaultBlinkPeriod;  // the line caret shows while >= 0
  int32_t m_bOverwrite = 0;
  uint32_t m_dwFilter = kDefaultFilter;
  int32_t m_nMaxLength = kDefaultMaxLength;
  int32_t m_nCaretTopAdjust = 0;
  int32_t m_nCaretBottomAdjust = 0;
  int32_t m_bPad = 0;
  WCHAR m_chFill = kDefaultFillChar;
  int32_t m_nShownTicks = 0;
  int32_t m_nQuietTicks = 0;  // ticks since a key last went down (up to kConfirmPauseTicks)
  bool m_bTyped = false;      // a character went into the text

 private:
  std::bitset<256> m_keysDown;  // raw keys that went down while the box took keys
  ZRESULT CreateCommon(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                       CBitmapFont* font, uint32_t filter, uint32_t imageId, uint32_t caretImageId,
                       int32_t blinkPeriod, uint32_t textColor);
  // The font text is drawn and measured with, or null.
  const CBitmapFont* TextFont() const;
  // Width of the first n characters of text in the text font (0 without one).
  int PrefixWidth(const CWideString& text, int n) const;
  // Sends to the owner, else the parent.
  void Notify(uint32_t type, intptr_t p);
};
