/*
 * An edit box control that keeps a text with a caret, takes typed characters through a class
 * filter (digits, letters, other, space) and edits with Backspace, Delete, the arrows and Insert.
 * It reports every key to its owner, or to its parent when there is no owner, as 96 and every real
 * change as 97, with its id as the last argument. After each notification it checks through a
 * CWndRef that it still exists before touching itself. Tick counts visible ticks that gate key
 * input and runs the caret blink. Draw uses the same caret position to place the caret image or a
 * blinking line.
 */
#include "framework/ui/edit_box.h"

#include <algorithm>
#include <string_view>

#include "framework/core/res_pack.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/text_draw.h"
#include "platform/kit/blit.h"
#include "platform/system/messages.h"

namespace {

// Letters of the Basic Multilingual Plane, as inclusive ranges in ascending
// order: the upper, lower and other alphabetic characters of the scripts a
// player may type, without combining marks, digits or punctuation.
struct LetterRange {
  // Both ends inclusive; a single character has first == last.
  char16_t first, last;
};
// Must stay sorted ascending and free of overlaps, because IsEditLetter binary-searches it by each
// range's last.
constexpr LetterRange kLetters[] = {
    {0x0041, 0x005A}, {0x0061, 0x007A},                    // ASCII
    {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA},  // ª µ º
    {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02C1},  // Latin-1, Extended, IPA
    {0x02C6, 0x02D1}, {0x02E0, 0x02E4}, {0x02EC, 0x02EC}, {0x02EE, 0x02EE},
    {0x0370, 0x0374}, {0x0376, 0x0377}, {0x037A, 0x037D}, {0x037F, 0x037F},  // Greek
    {0x0386, 0x0386}, {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1},
    {0x03A3, 0x03F5}, {0x03F7, 0x0481}, {0x048A, 0x052F},  // Greek, Cyrillic
    {0x0531, 0x0556}, {0x0559, 0x0559}, {0x0560, 0x0588},  // Armenian
    {0x05D0, 0x05EA}, {0x05EF, 0x05F2},                    // Hebrew
    {0x0620, 0x064A}, {0x066E, 0x066F}, {0x0671, 0x06D3}, {0x06D5, 0x06D5},  // Arabic
    {0x06E5, 0x06E6}, {0x06EE, 0x06EF}, {0x06FA, 0x06FC}, {0x06FF, 0x06FF},
    {0x0904, 0x0939}, {0x093D, 0x093D}, {0x0950, 0x0950}, {0x0958, 0x0961},  // Devanagari
    {0x0971, 0x0980}, {0x0985, 0x098C}, {0x098F, 0x0990}, {0x0993, 0x09A8},  // Bengali
    {0x09AA, 0x09B0}, {0x09B2, 0x09B2}, {0x09B6, 0x09B9},
    {0x0E01, 0x0E30}, {0x0E32, 0x0E33}, {0x0E40, 0x0E46},  // Thai
    {0x10A0, 0x10C5}, {0x10D0, 0x10FA}, {0x10FC, 0x10FF},  // Georgian
    {0x1100, 0x11FF},                                      // Hangul Jamo
    {0x1E00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D},  // Latin, Greek ext.
    {0x1F50, 0x1F57}, {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D},
    {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE},
    {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB},
    {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC},
    {0x2071, 0x2071}, {0x207F, 0x207F}, {0x2090, 0x209C},  // letter-like symbols
    {0x2102, 0x2102}, {0x2107, 0x2107}, {0x210A, 0x2113}, {0x2115, 0x2115},
    {0x2119, 0x211D}, {0x2124, 0x2124}, {0x2126, 0x2126}, {0x2128, 0x2128},
    {0x212A, 0x212D}, {0x212F, 0x2139},
    {0x2C00, 0x2CE4}, {0x2D00, 0x2D25},                    // Glagolitic, Coptic, Georgian
    {0x3041, 0x3096}, {0x309D, 0x309F}, {0x30A1, 0x30FA}, {0x30FC, 0x30FF},  // kana
    {0x3105, 0x312F}, {0x3131, 0x318E},                    // Bopomofo, Hangul compat.
    {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA48C},  // CJK ideographs, Yi
    {0xA640, 0xA66E}, {0xA680, 0xA69D}, {0xA722, 0xA788}, {0xA78B, 0xA7CA},
    {0xAC00, 0xD7A3},                                      // Hangul syllables
    {0xF900, 0xFA6D}, {0xFB00, 0xFB06}, {0xFB13, 0xFB17},  // compatibility forms
    {0xFB1D, 0xFB1D}, {0xFB1F, 0xFB28}, {0xFB2A, 0xFB36}, {0xFE70, 0xFE74},
    {0xFE76, 0xFEFC}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}, {0xFF66, 0xFFBE},  // full width
    {0xFFC2, 0xFFDC},
};

// Only ASCII '0'..'9' count as digits; any other character that is not in kLetters is of the other
// class.
bool IsEditDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// lower_bound finds the first range whose last is not below c, and c is a letter only if it also
// reaches that range's first; e.g. 0xD7 passes {0xC0,0xD6}, lands on {0xD8,0xF6} and fails since
// 0xD7 < 0xD8.
bool IsEditLetter(WCHAR c) {
  const auto* end = std::end(kLetters);
  const auto* it = std::lower_bound(std::begin(kLetters), end, c,
                                    [](const LetterRange& r, char16_t v) { return r.last < v; });
  return it != end && c >= it->first;
}

// Accepts when any enabled class matches, so filter 0 rejects everything. A space is neither
// letter nor digit, so kEditFilterOther alone already accepts it.
bool EditFilterAccepts(uint32_t filter, WCHAR c) {
  const bool letter = IsEditLetter(c);
  const bool digit = IsEditDigit(c);
  return ((filter & kEditFilterDigits) && digit) || ((filter & kEditFilterLetters) && letter) ||
         ((filter & kEditFilterOther) && !letter && !digit) ||
         ((filter & kEditFilterSpace) && c == u' ');
}

// --- Construction ------------------------------------------------------------------

CEditBox::CEditBox() = default;

CEditBox::CEditBox(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                   CBitmapFont* font, uint32_t filter, uint32_t imageId, uint32_t caretImageId,
                   int32_t blinkPeriod) {
  // Qualified call: Create always runs the edit box version with this font, and text colour stays
  // 0.
  CEditBox::CreateWithFont(id, rect, parent, style, font, filter, imageId, caretImageId, blinkPeriod);
}

CEditBox::CEditBox(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                   uint32_t filter, uint32_t imageId, uint32_t caretImageId, int32_t blinkPeriod,
                   uint32_t textColor) {
  // No font is stored; TextFont falls back to g_pWndDefaultFont at each use.
  CEditBox::CreateDefaultFont(id, rect, parent, style, filter, imageId, caretImageId, blinkPeriod,
                              textColor);
}

CEditBox::~CEditBox() = default;

namespace {

// Loads an optional image of the box from the window layer's packages:
// playing, `ticks` per frame, looping. A failed load leaves it unloaded.
void LoadBoxImage(CEditBox::Image& image, uint32_t id, int ticks) {
  // Id 0 or no package list means no image; loaded stays as it was.
  if (id == 0 || g_pWndPackList == nullptr) return;
  void* block = nullptr;
  uint32_t size = 0;
  if (!g_pWndPackList->ReadItem(id, &block, &size)) return;
  if (image.sprite.LoadFromMemory(block, size, 0, 0) != Z_OK) return;
  image.loaded = 1;
  image.id = id;
  // The image's colour key is set on every frame as a 565 value so keyed blits drop it.
  const uint16_t key = plat::ColorRefTo565(image.colorKey);
  for (int i = 0; i < image.sprite.GetFrameCount(); ++i)
    image.sprite.GetFrameSurface(i)->SetColorKey(key);
  image.sprite.SetAnimation(1, ticks, 1, 0, 0);
}

}  // namespace

ZRESULT CEditBox::CreateCommon(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                               CBitmapFont* font, uint32_t filter, uint32_t imageId,
                               uint32_t caretImageId, int32_t blinkPeriod, uint32_t textColor) {
  // The base Create runs first so the box joins its parent (or becomes root) before its own fields
  // are set; text and maximum length are not reset here.
  CBaseWnd::Create(id, rect, parent, style);
  m_pFont = font;
  m_dwFilter = filter;
  m_dwTextColor = textColor;
  m_nCaret = 0;
  m_nBlinkPeriod = blinkPeriod;
  // The counter starts at the period, so a line caret is shown right after focus.
  m_nBlinkCounter = blinkPeriod;
  m_bOverwrite = 0;
  LoadBoxImage(m_image, imageId, 10);
  // The caret image animates at the blink period, the box image at 10 ticks per frame.
  LoadBoxImage(m_caretImage, caretImageId, blinkPeriod);
  return Z_OK;
}

ZRESULT CEditBox::CreateWithFont(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                 uint32_t style, CBitmapFont* font, uint32_t filter,
                                 uint32_t imageId, uint32_t caretImageId, int32_t blinkPeriod) {
  return CreateCommon(id, rect, parent, style, font, filter, imageId, caretImageId, blinkPeriod, 0);
}

ZRESULT CEditBox::CreateDefaultFont(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                    uint32_t style, uint32_t filter, uint32_t imageId,
                                    uint32_t caretImageId, int32_t blinkPeriod,
                                    uint32_t textColor) {
  return CreateCommon(id, rect, parent, style, nullptr, filter, imageId, caretImageId, blinkPeriod,
                      textColor);
}

// --- Text -----------------------------------------------------------------------------

void CEditBox::SetText(const WCHAR* text) {
  if (text == nullptr) return;
  m_text = text;
  // Reapplying the maximum length truncates the new text and pulls the caret back inside it.
  SetMaxLength(m_nMaxLength);
}

// E.g. "hello" with caret 5 and n = 3 becomes "hel" with caret 3.
void CEditBox::SetMaxLength(int32_t n) {
  m_nMaxLength = n;
  if (m_text.GetLength() > n) m_text = m_text.Left(n);
  const int length = m_text.GetLength();
  if (m_nCaret > length) m_nCaret = length;
  if (m_nCaret < 0) m_nCaret = 0;
}

CSprite* CEditBox::GetImageSprite() { return m_image.loaded ? &m_image.sprite : nullptr; }
CSprite* CEditBox::GetCaretSprite() { return m_caretImage.loaded ? &m_caretImage.sprite : nullptr; }

const CBitmapFont* CEditBox::TextFont() const {
  return m_pFont != nullptr ? m_pFont : g_pWndDefaultFont;
}

int CEditBox::PrefixWidth(const CWideString& text, int n) const {
  const CBitmapFont* font = TextFont();
  if (font == nullptr || n <= 0) return 0;
  const int length = text.GetLength();
  // n is capped at the text length; no font or n <= 0 gives width 0.
  return font->MeasureText(std::u16string_view(text.c_str(), static_cast<size_t>(std::min(n, length))));
}

void CEditBox::Notify(uint32_t type, intptr_t p) {
  SendTo(m_pOwner != nullptr ? m_pOwner : m_pParent, type, p, m_nId);
}

// --- Input ------------------------------------------------------------------------------

int32_t CEditBox::Char(WCHAR ch, intptr_t lParam) {
  const WCHAR c = ch;
  // A control character only counts when KeyDown marked its key as down and this is not an
  // auto-repeat; otherwise it is dropped without any notification.
  if (c < 32 && (!m_keysDown.test(c) || plat::IsKeyRepeat(lParam))) return 0;  // not a fresh press
  const int length = m_text.GetLength();
  // With max 8 and length 8, overwrite at caret 3 still has room (it replaces), at caret 8 it has
  // none.
  const bool room = length < m_nMaxLength || (m_bOverwrite && m_nCaret < m_nMaxLength);
  // Control characters, a full box or a filtered character edit nothing but still reach the owner
  // as 96.
  if (c < 32 || !room || !EditFilterAccepts(m_dwFilter, c)) {
    Notify(kWndMsgKeyTyped, c);
    return 0;
  }
  m_scratch = m_text;
  const int caret = std::clamp(m_nCaret, 0, length);
  // Overwrite replaces the character under the caret (or appends at the end).
  const int skip = (m_bOverwrite && caret < length) ? 1 : 0;
  CWideString edited = m_scratch.Left(caret);
  edited.AppendChar(c);
  edited += m_scratch.Mid(caret + skip);
  m_text = edited;
  m_nCaret = caret + 1;
  m_bTyped = true;
  // Overwriting a character with the same one leaves the text equal, so no 97 is sent.
  if (m_text != m_scratch) {
    const CWndRef self(this);
    Notify(kWndMsgTextChanged, reinterpret_cast<intptr_t>(this));
    // The 97 handler may delete the box; then the 96 notice is skipped too.
    if (!self.IsAlive()) return 0;
  }
  Notify(kWndMsgKeyTyped, c);
  return 0;
}

int32_t CEditBox::KeyDown(int32_t, uint32_t rawKey) {
  // Every key restarts the quiet count, including keys dropped below.
  const int32_t quiet = m_nQuietTicks;
  m_nQuietTicks = 0;
  // Keys are ignored until the box has been visible for kSettleTicks ticks.
  if (m_nShownTicks < kSettleTicks) return 0;
  // Return right after other presses is a fire key still being hammered.
  if (rawKey == plat::kVkReturn && !m_bTyped && quiet < kConfirmPauseTicks) return 0;
  // Marks the key's low byte so Char accepts the matching control character only after a real
  // press.
  m_keysDown.set(rawKey & 0xFF);
  m_scratch = m_text;
  const int length = m_text.GetLength();
  m_nCaret = std::clamp(m_nCaret, 0, length);
  bool edits = false;
  switch (rawKey) {
    case plat::kVkBack:
      edits = true;
      if (m_nCaret > 0) {
        // E.g. "abc" with caret 2 becomes "ac" with caret 1; at caret 0 nothing changes but the
        // key still counts as an edit.
        m_text = m_scratch.Left(m_nCaret - 1) + m_scratch.Mid(m_nCaret);
        --m_nCaret;
      }
      break;
    case plat::kVkLeft:
      if (m_nCaret > 0) --m_nCaret;
      break;
    case plat::kVkRight:
      if (m_nCaret < length) ++m_nCaret;
      break;
    case plat::kVkInsert:
      m_bOverwrite = m_bOverwrite ? 0 : 1;
      break;
    case plat::kVkDelete:
      edits = true;
      // Delete removes the character under the caret, which stays in place.
      if (m_nCaret < length) m_text = m_scratch.Left(m_nCaret) + m_scratch.Mid(m_nCaret + 1);
      m_nCaret = std::min(m_nCaret, m_text.GetLength());
      break;
    default:
      break;
  }
  // The owner may close the box from the 96 handler; nothing of the box is
  // touched after it unless the box is still there.
  const bool changed = edits && m_text != m_scratch;
  const CWndRef self(this);
  // 96 always goes out before 97.
  Notify(kWndMsgKeyTyped, static_cast<intptr_t>(rawKey));
  if (changed && self.IsAlive()) Notify(kWndMsgTextChanged, reinterpret_cast<intptr_t>(this));
  return 0;
}

int32_t CEditBox::KeyUp(int32_t, uint32_t rawKey) {
  // Clears the mark, so a later control character without a new press is dropped by Char.
  m_keysDown.reset(rawKey & 0xFF);
  return 0;
}

// Takes the focus and always consumes the event.
ZRESULT CEditBox::PenDown(int x, int, const ZPoint*) {
  SetFocus(this);
  const int length = m_text.GetLength();
  const CBitmapFont* font = TextFont();
  int n = 0;
  if (font == nullptr) {
    // Without a font, any x >= 0 puts the caret at the end.
    n = x >= 0 ? length : 0;
  } else {
    // The widths grow with n: the last prefix that still fits.
    while (n < length && PrefixWidth(m_text, n + 1) <= x) ++n;
  }
  m_nCaret = n;
  return Z_OK;
}

// --- Drawing and ticking -------------------------------------------------------------

ZRESULT CEditBox::Draw(plat::Surface& target, int x, int y, intptr_t) {
  if (!m_bVisible) return Z_OK;
  CWideString shown = m_text;
  if (m_bPad) {
    // With padding, the text is filled with m_chFill up to the maximum length before drawing.
    for (int n = shown.GetLength(); n < m_nMaxLength; ++n) shown.AppendChar(m_chFill);
  }
  // Negative window coordinates are treated as 0, and the text starts kTextIndent to the right.
  const int ox = x + std::max(m_rcWindow.left, 0) + kTextIndent;
  const int oy = y + std::max(m_rcWindow.top, 0);
  int caretOffset = 0;
  if (const CBitmapFont* font = TextFont()) {
    DrawBitmapText(target, ox, oy, shown.c_str(), font);
    // The caret offset is measured on the padded text, which has the same prefix as the real one.
    caretOffset = PrefixWidth(shown, m_nCaret);
  }
  if (GetFocusWnd() != this) return Z_OK;
  if (m_caretImage.loaded) {
    m_caretImage.sprite.Draw(target, -1, ox + caretOffset, oy, nullptr, plat::kBlitKeySrc);
  } else if (m_nBlinkCounter >= 0) {
    // The line runs 2 pixels in from the top and bottom, shifted by the two adjustments, in colour
    // 0.
    plat::DrawLine(target, ox + caretOffset, oy + m_nCaretTopAdjust + 2, ox + caretOffset,
                   oy + m_rcWindow.Height() + m_nCaretBottomAdjust - 2, 0);
  }
  return Z_OK;
}

ZRESULT CEditBox::Tick(uint32_t) {
  if (m_bVisible) {
    // Both counters only advance while visible and stop at their limits.
    if (m_nShownTicks < kSettleTicks) ++m_nShownTicks;
    if (m_nQuietTicks < kConfirmPauseTicks) ++m_nQuietTicks;
  }
  if (GetFocusWnd() != this) return Z_OK;
  if (m_caretImage.loaded) {
    // With a caret image the sprite animates and the blink counter stays untouched.
    m_caretImage.sprite.Tick();
    return Z_OK;
  }
  // Period 3: the counter goes 3, 2, 1, 0 (shown), then -1, -2, -3 (hidden), and reaching -4
  // resets it to 3.
  if (--m_nBlinkCounter < -m_nBlinkPeriod) m_nBlinkCounter = m_nBlinkPeriod;
  return Z_OK;
}
