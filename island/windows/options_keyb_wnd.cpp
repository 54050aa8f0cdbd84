/*
 * Builds the island-name dialog from a fixed key layout and the window's text. Five static rows of
 * key specs are expanded once, on first use, into normal and wide Key vectors that the soft
 * keyboard points into. Create fills the edit box with the window text set by the opener and
 * focuses it, then adds one keyboard row per section rectangle. OK, exit, or an enter code
 * reported by the edit box copies the edit text into the window text and sends the window itself
 * to the owner; cancel closes without an answer.
 */
#include "island/windows/options_keyb_wnd.h"

#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"

namespace {

// A key: its characters on the four pages (a control key: 0 and its code,
// twice), its width in the normal and the wide layout.
struct KeySpec {
  uint8_t chars[4];
  int16_t normal;
  int16_t vga;
};

// Pages 2 and 3 are Windows-1251: 0xE0.. small, 0xC0.. capital letters,
// 0xB8 / 0xA8 the small and capital io.
const KeySpec kRow1[] = {
    {{'1', '1', '1', '1'}, 15, 26}, {{'2', '2', '2', '2'}, 15, 26}, {{'3', '3', '3', '3'}, 15, 26},
    {{'4', '4', '4', '4'}, 15, 26}, {{'5', '5', '5', '5'}, 15, 26}, {{'6', '6', '6', '6'}, 15, 26},
    {{'7', '7', '7', '7'}, 15, 28}, {{'8', '8', '8', '8'}, 15, 26}, {{'9', '9', '9', '9'}, 15, 28},
    {{'0', '0', '0', '0'}, 15, 26}, {{'-', '-', '-', '-'}, 15, 28}, {{'=', '=', '=', '='}, 15, 26},
    {{0, 0x08, 0, 0x08}, 30, 54}};
// Across the tables, the normal widths of rows 1, 3 and 5 each add up to 210 and those of rows 2
// and 4 to 196; the wide widths of row 1 add up to 372.
const KeySpec kRow2[] = {
    {{0, 0x09, 0, 0x09}, 15, 26},     {{'q', 'Q', 0xE9, 0xC9}, 15, 26}, {{'w', 'W', 0xF6, 0xD6}, 15, 26},
    {{'e', 'E', 0xF3, 0xD3}, 15, 28}, {{'r', 'R', 0xEA, 0xCA}, 15, 26}, {{'t', 'T', 0xE5, 0xC5}, 15, 28},
    {{'y', 'Y', 0xED, 0xCD}, 15, 26}, {{'u', 'U', 0xE3, 0xC3}, 15, 28}, {{'i', 'I', 0xF8, 0xD8}, 15, 26},
    {{'o', 'O', 0xF9, 0xD9}, 15, 26}, {{'p', 'P', 0xE7, 0xC7}, 15, 28}, {{'[', '{', 0xF5, 0xD5}, 16, 26},
    {{']', '}', 0xFA, 0xDA}, 15, 26}};
// The last key's code 0x13 is 19, the value OnMessage accepts as kEnterCode from the edit box.
const KeySpec kRow3[] = {
    {{0, 0x14, 0, 0x14}, 30, 54},     {{'a', 'A', 0xF4, 0xD4}, 15, 26}, {{'s', 'S', 0xFB, 0xDB}, 15, 26},
    {{'d', 'D', 0xE2, 0xC2}, 15, 26}, {{'f', 'F', 0xE0, 0xC0}, 15, 26}, {{'g', 'G', 0xEF, 0xCF}, 15, 26},
    {{'h', 'H', 0xF0, 0xD0}, 15, 28}, {{'j', 'J', 0xEE, 0xCE}, 15, 26}, {{'k', 'K', 0xEB, 0xCB}, 15, 28},
    {{'l', 'L', 0xE4, 0xC4}, 15, 26}, {{';', ':', 0xE6, 0xC6}, 15, 28}, {{0, 0x13, 0, 0x13}, 30, 52}};
const KeySpec kRow4[] = {
    {{0, 0x10, 0, 0x10}, 30, 48},     {{'z', 'Z', 0xFF, 0xDF}, 15, 26},   {{'x', 'X', 0xF7, 0xD7}, 15, 26},
    {{'c', 'C', 0xF1, 0xD1}, 15, 28}, {{'v', 'V', 0xEC, 0xCC}, 15, 26},   {{'b', 'B', 0xE8, 0xC8}, 15, 28},
    {{'n', 'N', 0xF2, 0xD2}, 15, 26}, {{'m', 'M', 0xFC, 0xDC}, 15, 26},   {{',', '<', 0xE1, 0xC1}, 15, 26},
    {{'.', '>', 0xFE, 0xDE}, 15, 28}, {{'/', '?', '.', ','}, 15, 28},     {{'\'', '"', '\'', '"'}, 16, 26}};
const KeySpec kRow5[] = {
    {{0, 0x11, 0, 0x11}, 33, 58},     {{'`', '~', 0xB8, 0xA8}, 15, 26}, {{'\\', '|', '\\', '/'}, 15, 26},
    {{' ', ' ', ' ', ' '}, 102, 182}, {{0, 0x25, 0, 0x25}, 22, 40},     {{0, 0x27, 0, 0x27}, 23, 40},
    {{0, 0, 0, 0}, 0, 0}};

// Copies every spec and picks the width by layout; the fields of Key other than width and chars
// keep the value-initialised state from Key{}.
template <size_t N>
std::vector<CSoftKeyboard::Key> MakeRow(const KeySpec (&specs)[N], bool vga) {
  std::vector<CSoftKeyboard::Key> keys;
  for (const KeySpec& s : specs) {
    CSoftKeyboard::Key key{};
    key.width = vga ? s.vga : s.normal;
    for (int i = 0; i < 4; ++i) key.chars[i] = s.chars[i];
    keys.push_back(key);
  }
  return keys;
}

// The tables the keyboard points into: they live as long as the program.
struct KeyTables {
  // Index 0 holds the normal widths and 1 the wide ones; the rows follow kRow1 to kRow5.
  std::vector<CSoftKeyboard::Key> rows[2][COptionsKeybWnd::kRows];
  KeyTables() {
    for (int vga = 0; vga < 2; ++vga) {
      rows[vga][0] = MakeRow(kRow1, vga != 0);
      rows[vga][1] = MakeRow(kRow2, vga != 0);
      rows[vga][2] = MakeRow(kRow3, vga != 0);
      rows[vga][3] = MakeRow(kRow4, vga != 0);
      rows[vga][4] = MakeRow(kRow5, vga != 0);
    }
  }
};

const KeyTables& Tables() {
  // A function-local static is built once, on the first call, and its vectors are never changed
  // afterwards, so the data pointers handed out stay valid.
  static const KeyTables tables;
  return tables;
}

// The edit box: digits, letters and the blank; caret and padding.
constexpr uint32_t kNameFilter = kEditFilterDigits | kEditFilterLetters | kEditFilterSpace;
constexpr int32_t kBlinkPeriod = 10;
constexpr int32_t kCaretTopAdjust = 1;
constexpr int32_t kCaretBottomAdjust = -2;
constexpr int32_t kKeyboardPages = 2;
// Keys of the edit box that confirm: the keyboard's enter, a Return key.
constexpr intptr_t kEnterCode = 19;
constexpr intptr_t kReturnKey = 13;

}  // namespace

// An out-of-range row gives null and a count of 0, and count may be null. Row 4 (kRow5) answers 7
// keys.
const CSoftKeyboard::Key* COptionsKeybWnd::KeyRow(int row, bool vga, int32_t* count) {
  if (row < 0 || row >= kRows) {
    if (count) *count = 0;
    return nullptr;
  }
  const std::vector<CSoftKeyboard::Key>& keys = Tables().rows[vga ? 1 : 0][row];
  if (count) *count = static_cast<int32_t>(keys.size());
  return keys.data();
}

COptionsKeybWnd::COptionsKeybWnd() : CDialogWnd("options_keyb_wnd") {}

COptionsKeybWnd::~COptionsKeybWnd() {
  CBaseWnd* focus = GetFocusWnd();
  // Create puts the focus on the edit box, a child, so both it and the dialog are checked.
  if (focus == this || focus == &m_edit) SetFocus(nullptr);
}

ZRESULT COptionsKeybWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_nOvershadow = 0;
  m_bHeaderSticky = 0;
  AddButton(m_exit, kExitId, "options_keyb_wnd_exit_btn");
  AddButton(m_ok, kOkId, "options_keyb_wnd_ok_btn");
  AddButton(m_cancel, kCancelId, "options_keyb_wnd_cancel_btn");
  m_pFont = CreateFontFromSection(g_pWndPackList, &m_font, m_pSection, "edit_font", "edit_font_a", "edit_font_chars");

  plat::Rect editRect;
  // A missing edit_rect ends Create here with ZE_FAIL, before the edit box, the keyboard and
  // EndCreate.
  if (!m_pSection->GetRect("edit_rect", editRect)) return ZE_FAIL;
  m_edit.CreateWithFont(kEditId, editRect, this, 0, m_pFont, kNameFilter, 0, 0, kBlinkPeriod);
  m_edit.SetMaxLength(kMaxName);
  // m_text is the window text the opener set with SetText.
  m_edit.SetText(m_text.c_str());
  m_edit.m_bOverwrite = 1;
  m_edit.m_nCaretTopAdjust = kCaretTopAdjust;
  m_edit.m_nCaretBottomAdjust = kCaretBottomAdjust;
  m_edit.m_bPad = 1;
  m_edit.m_chFill = u'_';
  SetFocus(&m_edit);

  plat::Rect keyboardRect;
  if (!m_pSection->GetRect("keyboard_rect", keyboardRect)) return ZE_FAIL;
  m_keyboard.CreateFromIds(kKeyboardId, keyboardRect, this, 0, m_pSection->GetUInt("keyboard_img", 0),
                           kKeyboardPages);
  m_keyboard.SetClickSound(m_pSection->GetUInt("key_press_sound", 0));
  const bool vga = m_pSection->GetBool("keyboard_is_vga", false);
  for (int row = 0; row < kRows; ++row) {
    plat::Rect rowRect;
    // GetRect's result is ignored: a missing keyb_lineN_rect leaves rowRect as constructed, and
    // the row is still added.
    m_pSection->GetRect(("keyb_line" + std::to_string(row + 1) + "_rect").c_str(), rowRect);
    int32_t count = 0;
    const CSoftKeyboard::Key* keys = KeyRow(row, vga, &count);
    m_keyboard.AddRow(rowRect, keys, count);
  }
  EndCreate(true);
  return Z_OK;
}

intptr_t COptionsKeybWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  if (type == kWndMsgClick) {
    if (a == kExitId || a == kOkId) {
      m_bVisible = 0;
      // The owner gets only this window in p, so the name must be in m_text before CloseSelf.
      m_text = m_edit.m_text;
      CloseSelf(WM_ISLAND_NAME_EDITED, reinterpret_cast<intptr_t>(this), m_nId);
    } else if (a == kCancelId) {
      CloseQuietly();
    }
    return 0;
  }
  // Re-enters OnMessage as a click on OK with p 0, so the base handler also runs on this synthetic
  // click.
  if (type == kWndMsgKeyTyped && a == kEditId && (p == kReturnKey || p == kEnterCode))
    return OnMessage(kWndMsgClick, 0, kOkId);
  return kWndAnswer;
}
