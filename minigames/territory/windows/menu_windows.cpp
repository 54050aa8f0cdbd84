/*
 * Builds the territory game's menu windows from one table of layouts and runs their behaviour.
 * FindMenuLayout hands the main window the entry for a menu id. CTesselMenuWnd::Build creates the
 * window, loads its section, and adds its images, buttons and, where asked, a close button.
 * Subclasses extend Build and Tick with a timed intro, volume sliders, high-score labels added as
 * slots finish appearing, name entry with a soft keyboard, a confirmation before leaving a game,
 * win and lose sounds, and a scroll view for instructions. Results reach the parent through
 * NotifyParent as the commands the main window handles.
 */
#include "minigames/territory/windows/menu_windows.h"

#include <cstring>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "platform/kit/blit.h"
#include "platform/sound/sound.h"
#include "platform/system/text.h"

namespace tessel {

namespace {

// The five decorative images most menus share: back, head, bottom and the
// two ropes, named by the window's prefix.
std::vector<const char*> Frame(const char* back, const char* head, const char* bottom, const char* left,
                               const char* right) {
  // Build adds these as children in this order.
  return {back, head, bottom, left, right};
}

// Each entry gives the id, window name, description section, decorative images, buttons as
// section, command and input-off flag, and whether a close button is added; the intro and win
// windows have neither the shared frame nor a close button. CMenuOptionsWnd reads positions 1 and
// 3 of m_buttons as the volume bars, matching their place in the options list. The table is built
// once, on first use.
const std::vector<MenuLayout>& Layouts() {
  static const std::vector<MenuLayout> layouts = {
      {kIntroWnd, u"intro", "intro_wnd", {"intro_wnd"}, {}, false},
      {kMainMenuWnd,
       u"main_menu",
       "m_main_wnd",
       Frame("m_main_back_img", "m_main_head_img", "m_main_bott_img", "m_main_left_rope_img",
             "m_main_right_rope_img"),
       {{"m_main_newgame_btn", kCmdNewGame, false},
        {"m_main_options_btn", kCmdOptions, false},
        {"m_main_highscor_btn", kCmdHighScores, false},
        {"m_main_instruct_btn", kCmdInstructions, false},
        {"m_main_exit_btn", kCmdExit, false}},
       true},
      {kContinueWnd,
       u"continue_menu",
       "cont_wnd",
       Frame("cont_back_img", "cont_head_img", "cont_bott_img", "cont_left_rope_img", "cont_right_rope_img"),
       {{"cont_cont_btn", kCmdContinue, false},
        {"cont_mainmenu_btn", kCmdContinueMainMenu, false},
        {"cont_exit_btn", kCmdContinueExit, false}},
       true},
      {kOptionsWnd,
       u"options_menu",
       "options_wnd",
       Frame("options_back_img", "options_head_img", "options_bott_img", "options_left_rope_img",
             "options_right_rope_img"),
       {{"options_sound_btn", 20021, false},
        {"options_sound_vol", 20021, true},
        {"options_music_btn", 20023, false},
        {"options_music_vol", 20023, true},
        {"options_back_btn", kCmdOptionsBack, false}},
       true},
      {kHighScoresWnd,
       u"high_scores",
       "hs_wnd",
       Frame("hs_back_img", "hs_head_img", "hs_bott_img", "hs_left_rope_img", "hs_right_rope_img"),
       {{"hs_score1", 20051, true},
        {"hs_score2", 20051, true},
        {"hs_score3", 20051, true},
        {"hs_score4", 20051, true},
        {"hs_score5", 20051, true},
        {"hs_back_btn", kCmdBack, false}},
       true},
      {kInstructionsWnd,
       u"instructions",
       "instr_wnd",
       Frame("instr_back_img", "instr_head_img", "instr_bott_img", "instr_left_rope_img", "instr_right_rope_img"),
       {{"instr_up_btn", 20051, false},
        {"instr_1_btn", 20050, true},
        {"instr_2_btn", 20050, true},
        {"instr_3_btn", 20050, true},
        {"instr_down_btn", 20052, false},
        {"instr_back_btn", kCmdBack, false}},
       true},
      {kInGameMenuWnd,
       u"im_game_menu",
       "m_in_game_wnd",
       Frame("m_in_game_back_img", "m_in_game_head_img", "m_in_game_bott_img", "m_in_game_left_rope_img",
             "m_in_game_right_rope_img"),
       {{"m_in_game_playagain_btn", kCmdInGamePlayAgain, false},
        {"m_in_game_options_btn", kCmdInGameOptions, false},
        {"m_in_game_mainmenu_btn", kCmdInGameMainMenu, false},
        {"m_in_game_back_btn", kCmdInGameBack, false}},
       true},
      {kAddScoreWnd,
       u"addhscores",
       "add_hs_wnd",
       Frame("add_hs_back_img", "add_hs_head_img", "add_hs_bott_img", "add_hs_left_rope_img",
             "add_hs_right_rope_img"),
       {{"add_hs_under_btn", 20038, true}, {"add_hs_ok_btn", kCmdAddScoreOk, false}},
       true},
      {kYouLoseWnd,
       u"you_lose",
       "youlose_wnd",
       Frame("youlose_back_img", "youlose_head_img", "youlose_bott_img", "youlose_left_rope_img",
             "youlose_right_rope_img"),
       {{"youlose_playagain_btn", kCmdLosePlayAgain, false}, {"youlose_mainmenu_btn", kCmdLoseMainMenu, false}},
       true},
      {kYouWinWnd, u"you_win", "youwin_wnd", {"youwin_back_img"}, {{"youwin_next_btn", kCmdWinNext, false}}, false},
  };
  return layouts;
}

// Adds the section's sound to the bank under key 0 and plays it at its own volume; when the bank
// returns no object, nothing plays.
void PlayOnce(CSoundBank& bank, const char* section) {
  if (CSoundObject* sound = bank.AddSoundFromSection(0, SoundStore().FindSection(section), false))
    sound->PlaySound(1, sound->GetSoundVolume());
}

}  // namespace

// Linear search of the table; null for ids without an entry.
const MenuLayout* FindMenuLayout(int32_t id) {
  for (const MenuLayout& layout : Layouts())
    if (layout.id == id) return &layout;
  return nullptr;
}

ZRESULT CTesselMenuWnd::Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // Build returns Z_OK in every case; a button that could not be added is skipped when input is
  // turned off.
  Create(layout.id, rect, parent, style);
  SetName(layout.name);
  LoadDescription(layout.section);
  for (const char* image : layout.images) AddChild(image, 0);
  for (const MenuButtonSpec& spec : layout.buttons) {
    CImageButton* button = AddButton(spec.section, spec.command, true, true);
    if (button && spec.inputOff) button->m_bInputEnabled = 0;
  }
  if (layout.closeButton) CreateCloseButton();
  return Z_OK;
}

// True only when every button is in the released state, and true with no buttons; subclasses use
// it to wait until all buttons are in place.
bool CTesselMenuWnd::AllButtonsShown() const {
  for (const Button& b : m_buttons)
    if (b.wnd->GetState() != kButtonReleased) return false;
  return true;
}

// ------------------------------------------------------------------ intro

ZRESULT CMenuIntroWnd::Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  Create(layout.id, rect, parent, style);
  SetName(layout.name);
  const CInoSection* section = LoadDescription(layout.section);
  const bool hasImage = AddChild(layout.section, 0) != nullptr;
  // The countdown comes from ticksToClose (default 30) only when both the section and the intro
  // image loaded; otherwise it is 0 and the first tick ends the intro.
  m_nCountdown = section && hasImage ? section->GetInt("ticksToClose", 30) : 0;
  // The game screen below takes the focus when it is made; the intro takes
  // it back, so a key closes it.
  SetFocus(this);
  return Z_OK;
}

ZRESULT CMenuIntroWnd::Tick(uint32_t flags) {
  CMenuWnd::Tick(flags);
  // Once the count reaches 0, kCmdIntroDone is sent on every following tick.
  if (m_nCountdown > 0)
    --m_nCountdown;
  else
    NotifyParent(kCmdIntroDone, 0, 0);
  return Z_OK;
}

// A key or a tap ends the intro at once, as the countdown would.
int32_t CMenuIntroWnd::KeyDown(int32_t, uint32_t) {
  NotifyParent(kCmdIntroDone, 0, 0);
  return 0;
}

ZRESULT CMenuIntroWnd::PenDown(int, int, const ZPoint*) {
  NotifyParent(kCmdIntroDone, 0, 0);
  return Z_OK;
}

// ----------------------------------------------------------------- options

int SliderVolume(int x, const plat::Rect& rect) {
  // Maps x to a volume from 0 at the left edge to 64 at the right: with left 10 and right 74, x 42
  // gives 32 / 64 × 64 = 32. A rect with no width gives -1, which Apply treats as nothing to set.
  if (rect.right <= rect.left) return -1;
  return static_cast<int>(static_cast<double>(x - rect.left) / (rect.right - rect.left) * 64.0);
}

int SliderBarWidth(int volume, int width) {
  // Scales the volume by width / 64 and clamps to 0..width: volume 32 on a 100-wide rect gives 50,
  // and 80 would give 125, clamped to 100.
  const int w = (volume * width) >> 6;
  return w < 0 ? 0 : (w > width ? width : w);
}

namespace {

// Positions in m_buttons of the sound and music volume bars.
constexpr size_t kSoundVolButton = 1, kMusicVolButton = 3;
// Same threshold as the main window's kMusicOnVolume: at or above it, the menu music starts again.
constexpr int kMusicOn = 5;

// A sprite from the package holding the id; false when it does not load.
bool LoadSprite(CSprite& sprite, uint32_t id) {
  // False for id 0, without a package list, when loading fails, or when the sprite has no frames.
  if (id == 0 || g_pWndPackList == nullptr) return false;
  return sprite.LoadFromPack(g_pWndPackList->FindPack(id), id) == Z_OK && sprite.GetFrameCount() > 0;
}

// Edges count as inside.
bool Inside(int x, int y, const plat::Rect& r) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

}  // namespace

ZRESULT CMenuOptionsWnd::Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // Without a section the slider rects and sprites are never read.
  CTesselMenuWnd::Build(layout, rect, parent, style | kWndStyleOverlay);
  if (!m_pSection) return Z_OK;
  m_pSection->GetRect("sound_vol_rect", m_rcSound);
  m_pSection->GetRect("music_vol_rect", m_rcMusic);
  LoadSprite(m_back, m_pSection->GetUInt("vol_back_img", 0));
  for (auto [sprite, rc, key] : {std::tuple{&m_soundBar, &m_rcSound, "sound_vol_img"},
                                 std::tuple{&m_musicBar, &m_rcMusic, "music_vol_img"}}) {
    // When a bar sprite loads, its frame size replaces the rect's width and height, so the section
    // only places the slider.
    if (!LoadSprite(*sprite, m_pSection->GetUInt(key, 0))) continue;
    int w = 0, h = 0;
    sprite->GetFrameSize(&w, &h, 0);
    rc->right = rc->left + w;
    rc->bottom = rc->top + h;
  }
  return Z_OK;
}

ZRESULT CMenuOptionsWnd::DrawOverlay(plat::Surface& target, int x, int y, intptr_t) {
  // Without a speaker nothing is drawn.
  if (g_pSpeaker == nullptr) return Z_OK;
  const struct {
    size_t button;
    const plat::Rect& rc;
    CSprite& bar;
    int volume;
  } sliders[] = {{kSoundVolButton, m_rcSound, m_soundBar, g_pSpeaker->volumeSounds()},
                 {kMusicVolButton, m_rcMusic, m_musicBar, g_pSpeaker->volumeMusics()}};
  for (const auto& s : sliders) {
    // A slider is drawn only when its volume button exists and is in the released state.
    if (s.button >= m_buttons.size() || m_buttons[s.button].wnd->GetState() != kButtonReleased) continue;
    m_back.Draw(target, -1, x + s.rc.left, y + s.rc.top);
    // Only the left part of the bar, as wide as the volume allows, is drawn; at volume 0 it is
    // skipped but still ticks.
    const plat::Rect part{0, 0, SliderBarWidth(s.volume, s.rc.Width()), s.rc.Height()};
    if (part.right > 0) s.bar.Draw(target, -1, x + s.rc.left, y + s.rc.top, &part);
    s.bar.Tick();
  }
  return Z_OK;
}

void CMenuOptionsWnd::Apply(bool music, int x) {
  const plat::Rect& rc = music ? m_rcMusic : m_rcSound;
  // x is clamped to the slider first, so a drag past the right edge sets 64 and past the left edge
  // sets 0.
  const int volume = SliderVolume(x < rc.left ? rc.left : (x > rc.right ? rc.right : x), rc);
  if (volume < 0 || g_pSpeaker == nullptr) return;
  if (!music) {
    g_pSpeaker->volumeSounds(volume);
    return;
  }
  g_pSpeaker->volumeMusics(volume);
  // Raising music to kMusicOn or more plays key 2, the bank's menu music, because the main window
  // unloads the musics when options close below that level.
  if (volume >= kMusicOn && m_pSounds) m_pSounds->PlayMusic(2, -1, true, true);
}

ZRESULT CMenuOptionsWnd::PenDown(int x, int y, const ZPoint*) {
  for (bool music : {false, true}) {
    const plat::Rect& rc = music ? m_rcMusic : m_rcSound;
    // The sound slider is checked first, and a rect with no width is never hit; a hit starts a
    // drag, sets the volume at once and captures the pen.
    if (rc.right <= rc.left || !Inside(x, y, rc)) continue;
    (music ? m_bDragMusic : m_bDragSound) = true;
    Apply(music, x);
    SetCapture(this);
    break;
  }
  return Z_OK;
}

ZRESULT CMenuOptionsWnd::PenMove(int x, int, const ZPoint*) {
  // Only x matters; if both flags were set, the sound slider would win.
  if (m_bDragSound)
    Apply(false, x);
  else if (m_bDragMusic)
    Apply(true, x);
  return Z_OK;
}

ZRESULT CMenuOptionsWnd::PenUp(int, int, const ZPoint*) {
  // Capture is released only if this window still holds it.
  m_bDragSound = m_bDragMusic = false;
  if (GetCaptureWnd() == this) SetCapture(nullptr);
  return Z_OK;
}

// ------------------------------------------------------------- high scores

ZRESULT CHighScoresWnd::Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CTesselMenuWnd::Build(layout, rect, parent, style);
  if (m_pSection) {
    m_pSection->GetRect("name_rect", m_rcName);
    m_pSection->GetRect("score_rect", m_rcScore);
    m_pNameFont = CreateFontFromSection(g_pWndPackList, &m_nameFont, m_pSection, "name_font", "name_font_a",
                                        "name_font_chars");
    m_pScoreFont = CreateFontFromSection(g_pWndPackList, &m_scoreFont, m_pSection, "score_font", "score_font_a",
                                         "score_font_chars");
  }
  // Slot buttons are those with command 20051; their positions in m_buttons are kept until each
  // shows.
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i].command == 20051) m_waiting.push_back(i);
  return Z_OK;
}

ZRESULT CHighScoresWnd::Tick(uint32_t flags) {
  CMenuWnd::Tick(flags);
  if (!m_bWaiting) return Z_OK;
  for (auto it = m_waiting.begin(); it != m_waiting.end();) {
    const size_t position = *it;
    const Button& button = m_buttons[position];
    // A slot stays waiting until its button reaches the released state.
    if (button.wnd->GetState() != kButtonReleased) {
      ++it;
      continue;
    }
    it = m_waiting.erase(it);
    CWideString name;
    int32_t score = 0;
    // The button's position is the entry index, so position 0 shows the first entry; a slot with
    // no entry is dropped without labels.
    if (!m_pList || !m_pList->GetEntry(static_cast<int>(position), name, score)) continue;
    const int dx = button.wnd->m_rcWindow.left, dy = button.wnd->m_rcWindow.top;
    const std::u16string digits = plat::Utf8ToUtf16(std::to_string(score));
    const struct {
      const plat::Rect& rc;
      CBitmapFont* font;
      const WCHAR* text;
    } labels[] = {{m_rcName, m_pNameFont, name.c_str()}, {m_rcScore, m_pScoreFont, digits.c_str()}};
    for (const auto& l : labels) {
      auto label = std::make_unique<CTextLabel>();
      // Label rects are relative to the slot button: a name_rect left of 5 with the button at left
      // 40 places the name at 45. Each label takes the next id from m_nNextLabelId.
      const plat::Rect at{l.rc.left + dx, l.rc.top + dy, l.rc.right + dx, l.rc.bottom + dy};
      label->CreateWithFont(m_nNextLabelId++, at, this, kWndStyleKeyedBlit, l.font, l.text, kLabelAlignCenter, 0);
      m_labels.push_back(std::move(label));
    }
  }
  // m_bWaiting is cleared only once all buttons are released, so slots not yet shown still get
  // labels later.
  if (AllButtonsShown()) m_bWaiting = false;
  return Z_OK;
}

// -------------------------------------------------------------- name entry

namespace {

// One key: a character pair, or a control code (first character 0).
struct KeySpec {
  // normal and shifted are used when code is 0; small and vga are the key widths for the two
  // keyboard sizes.
  char normal, shifted;
  uint8_t code;
  int small, vga;
};

// A character key stores the normal character in chars[0] and chars[2] and the shifted one in
// chars[1] and chars[3]; a control key has only its code in chars[1], the rest left zero by key{}.
CSoftKeyboard::Key MakeKey(const KeySpec& k, bool vga) {
  CSoftKeyboard::Key key{};
  key.width = vga ? k.vga : k.small;
  if (k.code != 0) {
    key.chars[1] = k.code;
  } else {
    key.chars[0] = key.chars[2] = static_cast<uint8_t>(k.normal);
    key.chars[1] = key.chars[3] = static_cast<uint8_t>(k.shifted);
  }
  return key;
}

// Letters shifted to capitals, 17 / 26 wide, 28 on VGA for those in `wide`.
void Letters(std::vector<KeySpec>& row, const char* letters, const char* wide) {
  // The shifted character is the capital by offset, so 'q' gives 'Q'; with wide "etup", 'e' is 28
  // wide on VGA and 'q' is 26.
  for (const char* c = letters; *c; ++c)
    row.push_back({*c, static_cast<char>(*c - 'a' + 'A'), 0, 17, std::strchr(wide, *c) ? 28 : 26});
}

}  // namespace

// Builds five rows in spec order: digits, three letter rows with their punctuation, and a last row
// holding the space bar; widths come from the small or the VGA column.
std::vector<std::vector<CSoftKeyboard::Key>> KeyboardRows(bool vga) {
  std::vector<std::vector<KeySpec>> specs(5);
  // Digits, '-' and '=' shift to themselves; '7', '9' and '-' are wider on VGA.
  for (const char* c = "1234567890-="; *c; ++c) specs[0].push_back({*c, *c, 0, 17, std::strchr("79-", *c) ? 28 : 26});
  specs[0].push_back({0, 0, 8, 36, 54});
  specs[1].push_back({0, 0, 9, 17, 26});
  Letters(specs[1], "qwertyuiop", "etup");
  specs[1].push_back({'[', '{', 0, 17, 26});
  specs[1].push_back({']', '}', 0, 18, 26});
  specs[2].push_back({0, 0, 20, 35, 54});
  Letters(specs[2], "asdfghjkl", "hk");
  specs[2].push_back({';', ':', 0, 17, 28});
  specs[2].push_back({0, 0, 19, 35, 52});
  specs[3].push_back({0, 0, 16, 33, 48});
  Letters(specs[3], "zxcvbnm", "cb");
  specs[3].push_back({',', '<', 0, 17, 26});
  specs[3].push_back({'.', '>', 0, 17, 28});
  specs[3].push_back({'/', '?', 0, 17, 28});
  specs[3].push_back({'\'', '"', 0, 18, 26});
  specs[4].push_back({0, 0, 17, 33, 58});
  specs[4].push_back({'`', '~', 0, 17, 26});
  specs[4].push_back({'\\', '|', 0, 17, 26});
  specs[4].push_back({' ', ' ', 0, 120, 182});
  specs[4].push_back({0, 0, 37, 26, 40});
  specs[4].push_back({0, 0, 39, 27, 40});
  specs[4].push_back({0, 0, 0, 0, 0});
  std::vector<std::vector<CSoftKeyboard::Key>> rows;
  for (const auto& row : specs) {
    rows.emplace_back();
    for (const KeySpec& k : row) rows.back().push_back(MakeKey(k, vga));
  }
  return rows;
}

CAddHighScoreWnd::~CAddHighScoreWnd() {
  m_pKeyboard.reset();
  m_pEdit.reset();
}

ZRESULT CAddHighScoreWnd::Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent,
                                uint32_t style) {
  CTesselMenuWnd::Build(layout, rect, parent, style);
  plat::Rect editRect, keyboardRect;
  // Without a section or edit_rect, Build fails before making the edit box; a missing
  // keyboard_rect fails after the edit box exists and has the focus.
  if (!m_pSection || !m_pSection->GetRect("edit_rect", editRect)) return ZE_FAIL;
  CBitmapFont* font =
      CreateFontFromSection(g_pWndPackList, &m_font, m_pSection, "edit_font", "edit_font_a", "edit_font_chars");
  m_pEdit = std::make_unique<CEditBox>();
  m_pEdit->CreateWithFont(kEditId, editRect, this, 0, font, 11, 0, 0, 10);
  m_pEdit->SetMaxLength(kMaxName);
  m_pEdit->SetText(u"");
  // Shown padded with "_" to the eight characters it takes.
  m_pEdit->m_bPad = 1;
  m_pEdit->m_chFill = u'_';
  m_pEdit->m_nCaretTopAdjust = 1;
  m_pEdit->m_nCaretBottomAdjust = -2;
  SetFocus(m_pEdit.get());
  if (!m_pSection->GetRect("keyboard_rect", keyboardRect)) return ZE_FAIL;
  m_pKeyboard = std::make_unique<CSoftKeyboard>();
  m_pKeyboard->CreateFromIds(kKeyboardId, keyboardRect, this, 0, m_pSection->GetUInt("keyboard_img", 0), 2);
  m_pKeyboard->SetClickSound(m_pSection->GetUInt("key_press_sound", 0));
  // VGA widths are used when keyboard_is_vga is non-zero.
  m_rows = KeyboardRows(m_pSection->GetInt("keyboard_is_vga", 0) != 0);
  // Row i's rect comes from keyb_line<i+1>_rect, so the digits use keyb_line1_rect. The rows live
  // in m_rows, so the arrays whose data() pointers AddRow receives last as long as the window.
  for (size_t i = 0; i < m_rows.size(); ++i) {
    plat::Rect rowRect;
    m_pSection->GetRect(("keyb_line" + std::to_string(i + 1) + "_rect").c_str(), rowRect);
    m_pKeyboard->AddRow(rowRect, m_rows[i].data(), static_cast<int32_t>(m_rows[i].size()));
  }
  return Z_OK;
}

intptr_t CAddHighScoreWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t result = CMenuWnd::OnMessage(type, p, a);
  // After the base handles the message, codes 13 and 19 typed in the edit box send the OK button's
  // command; the main window keeps only the first in state 18.
  if (type == kWndMsgKeyTyped && m_pEdit && a == kEditId && (p == 13 || p == 19))
    NotifyParent(kCmdAddScoreOk, 0, 0);
  return result;
}

CWideString CAddHighScoreWnd::GetName() const {
  // A missing or empty name is kept as "<unknown>".
  if (!m_pEdit || m_pEdit->m_text.IsEmpty()) return CWideString(u"<unknown>");
  return m_pEdit->m_text;
}

// ---------------------------------------------------------- in-game menu

CInGameMenuWnd::~CInGameMenuWnd() { delete m_box.Get(); }

// The first button with the command, or null.
CMenuWnd::Button* CInGameMenuWnd::FindByCommand(int32_t command) {
  for (Button& b : m_buttons)
    if (b.command == command) return &b;
  return nullptr;
}

intptr_t CInGameMenuWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // The box's id tells which action was being confirmed: answer 1 sends that command to the main
  // window, and any other answer sets the button appearing again.
  if (type == kWndMsgBoxAnswer) {
    auto* box = reinterpret_cast<CBaseWnd*>(p);
    const bool playAgain = box != nullptr && box->m_nId == kPlayAgainBox;
    const int32_t command = playAgain ? kCmdInGamePlayAgain : kCmdInGameMainMenu;
    if (a == 1) {
      NotifyParent(static_cast<uint32_t>(command), 0, 0);
    } else if (Button* button = FindByCommand(command)) {
      button->wnd->SetState(kButtonAppearing, true);
    }
    return 2;
  }
  // Other messages and other buttons' clicks go to the base; play-again and main-menu clicks wait
  // for confirmation.
  Button* button = type == kWndMsgClick ? FindButton(static_cast<int32_t>(a)) : nullptr;
  if (!button || (button->command != kCmdInGamePlayAgain && button->command != kCmdInGameMainMenu))
    return CMenuWnd::OnMessage(type, p, a);
  button->wnd->SetState(kButtonPressed, false);
  const int32_t boxId = button->command == kCmdInGamePlayAgain ? kPlayAgainBox : kMainMenuBox;
  CMessageBox* box = CMessageBox::Open(boxId, u"This will end \\nyour current game!\\nAre you sure?", 0x2030200,
                                       GuiStore().FindSection("message_box_qerry"), this);
  if (box == nullptr) {
    // No box: the button is usable again.
    button->wnd->SetState(kButtonReleased, false);
    return 2;
  }
  // The open box is kept in m_box, which the destructor deletes.
  m_box = CWndRef(box);
  return 2;
}

// --------------------------------------------------------------- game over

ZRESULT CYouLoseWnd::Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CTesselMenuWnd::Build(layout, rect, parent, style);
  PlayOnce(m_sounds, "you_lose_sound");
  return Z_OK;
}

ZRESULT CYouWinWnd::Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CTesselMenuWnd::Build(layout, rect, parent, style);
  // The countdown is in ticks: show_timer 5 at 25 frames per second gives 125 ticks before
  // kCmdWinNext.
  const int seconds = m_pSection ? m_pSection->GetInt("show_timer", 5) : 5;
  m_nCountdown = seconds * m_nFramesPerSecond;
  // Only when a back buffer was passed.
  if (m_pBackBuffer) {
    const plat::Rect all = m_pBackBuffer->Bounds();
    plat::FillRect(*m_pBackBuffer, &all, 0, 128);
  }
  // Its button is there at once and clicks on release.
  for (Button& b : m_buttons) {
    b.wnd->OnMessage(kWndMsgSetVisible, 1, 0);
    b.wnd->m_dwStyle &= ~kButtonStyleDeferredClick;
  }
  PlayOnce(m_sounds, "you_win_sound");
  return Z_OK;
}

ZRESULT CYouWinWnd::Tick(uint32_t flags) {
  CMenuWnd::Tick(flags);
  // Setting -1 after notifying sends kCmdWinNext once; a countdown built as 0 sends it on the
  // first tick.
  if (m_nCountdown > 0) {
    --m_nCountdown;
  } else if (m_nCountdown == 0) {
    m_nCountdown = -1;
    NotifyParent(kCmdWinNext, 0, 0);
  }
  return Z_OK;
}

}  // namespace tessel

// ------------------------------------------------------------ instructions

namespace tessel {

namespace {

// Commands of the instruction scroll buttons, matching instr_up_btn and instr_down_btn in the
// layout table.
constexpr int32_t kCmdScrollUp = 20051;
constexpr int32_t kCmdScrollDown = 20052;
constexpr uint32_t kScrollViewStyle = 18;

}  // namespace

// Text put in place of "@V" in the instructions: the version line followed by the build date and
// time from __DATE__ and __TIME__.
CWideString InstructionsVersionText() {
  CWideString text;
  text.Format(u"Version %d.%d (%d)\\n", 1, 1, 310);
  text += CWideString::FromUtf8(__DATE__ " " __TIME__);
  return text;
}

CInstructionsWnd::~CInstructionsWnd() { m_view.RemoveAllItems(true); }

// The image window of the first button with the command, or null.
CImageButton* CInstructionsWnd::ButtonOf(int32_t command) {
  for (Button& b : m_buttons)
    if (b.command == command) return b.wnd.get();
  return nullptr;
}

ZRESULT CInstructionsWnd::Build(const MenuLayout& layout, const plat::Rect& rect, CBaseWnd* parent,
                                uint32_t style) {
  CTesselMenuWnd::Build(layout, rect, parent, style);
  if (m_pSection) m_pSection->GetRect("scroll_rect", m_rcScroll);
  // The scroll background and the view start hidden; Tick shows them once all buttons are
  // released.
  m_pScrollBack = AddChild("instr_scroll_back", kWndStyleKeyedBlit);
  if (m_pScrollBack) m_pScrollBack->OnMessage(kWndMsgSetVisible, 0, 0);
  m_view.CreateFromId(kScrollViewId, m_rcScroll, this, kScrollViewStyle, 0);
  m_view.AddTextSubstitution(u"@V", InstructionsVersionText().c_str());
  m_view.LoadContent(GuiStore().FindSection("instr_text_1"));
  const struct {
    int index;
    int32_t command;
  } scrollers[] = {{kScrollButtonUp, kCmdScrollUp}, {kScrollButtonDown, kCmdScrollDown}};
  // Each scroll button gets the view as owner and is registered as its up or down button; a
  // missing button is skipped.
  for (const auto& s : scrollers) {
    CImageButton* button = ButtonOf(s.command);
    if (!button) continue;
    button->m_pOwner = &m_view;
    m_view.SetScrollButtonId(s.index, button->m_nId);
  }
  m_view.SetScrollSteps(kAxisVertical, 2, 10, 30);
  m_view.UpdateLayout(false, true);
  // The view hands messages it does not know to its parent: the base's.
  m_view.CBaseWnd::OnMessage(kWndMsgSetVisible, 0, 0);
  return Z_OK;
}

ZRESULT CInstructionsWnd::Tick(uint32_t flags) {
  CMenuWnd::Tick(flags);
  // Runs once, because m_bWaiting is cleared when all buttons are released.
  if (!m_bWaiting || !AllButtonsShown()) return Z_OK;
  m_bWaiting = false;
  if (m_pScrollBack) m_pScrollBack->OnMessage(kWndMsgSetVisible, 1, 0);
  m_view.CBaseWnd::OnMessage(kWndMsgSetVisible, 1, 0);
  // From now on they scroll while held instead of clicking once.
  for (int32_t command : {kCmdScrollUp, kCmdScrollDown})
    if (CImageButton* button = ButtonOf(command)) button->m_dwStyle &= ~kButtonStyleDeferredClick;
  return Z_OK;
}

}  // namespace tessel
