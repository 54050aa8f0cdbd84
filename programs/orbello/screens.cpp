/*
 * Builds the bubble game's screens from static tables: each MenuSpec names a GUI-store section, a
 * menu name, a button style, its buttons and whether saved menu state is loaded.
 * CBubbleMenuScreen::Create feeds a spec through a fixed sequence: create the window, read the
 * section, add the buttons, run AfterButtons, then load state. Subclasses override
 * LoadSignDescription to read extra keys from the same section and AfterButtons to build child
 * controls from what was read. Several of them hold work back until AllButtonsNormal in Draw.
 * Screens report choices to their parent as NotifyParent commands, read images through
 * g_pWndPackList and volumes through g_pSpeaker.
 */
#include "programs/orbello/screens.h"

#include <algorithm>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/ui/edit_box.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/message_box.h"
#include "framework/ui/scroll_view.h"
#include "framework/ui/text_label.h"
#include "island/core/game_services.h"
#include "minigames/bubble/sounds.h"
#include "platform/sound/sound.h"
#include "platform/system/text.h"

namespace orbello {

// One button of a menu: its GUI-store section, window id and the command number it carries
// (m_nCommand). wanted and advance go unchanged to AddButton and default to true.
struct ButtonSpec {
  const char* section;
  int32_t id;
  int32_t command;
  bool wanted = true;
  bool advance = true;
};

// All that CBubbleMenuScreen::Create needs for one screen: buttonStyle goes to
// CreateFromDescription, and loadsState decides whether LoadMenuState runs after the buttons.
struct MenuSpec {
  const char* section;
  const WCHAR* menuName;
  uint32_t buttonStyle;
  std::vector<ButtonSpec> buttons;
  bool loadsState;
};

namespace {

// The new-game menu alone uses this style; its OnMessage acts at the end of the pressed animation
// rather than on the click itself.
constexpr uint32_t kAfterAnimation = kButtonStyleDeferredClick;

// Five buttons, each sending a kCmdMain command; the menu's state is loaded after the buttons are
// added.
const MenuSpec kMainMenu = {"mainmenu_wnd", u"main_menu", 0,
                            {{"mainmenu_newgame_btn", 11001, kCmdMainNewGame},
                             {"mainmenu_options_btn", 11002, kCmdMainOptions},
                             {"mainmenu_highscored_btn", 11003, kCmdMainHighScores},
                             {"mainmenu_instructions_btn", 11004, kCmdMainInstructions},
                             {"mainmenu_back_btn", 11005, kCmdMainBack}},
                            true};
// Medium, hard and puzzle start with wanted and advance false, so only easy and classic of their
// cycling groups show at first. The difficulty and mode buttons carry plain numbers (12102 to
// 12106): OnMessage handles their ids through kNext and never forwards their commands.
const MenuSpec kNewGame = {"newgame_wnd", u"newgame_menu", kAfterAnimation,
                           {{"newgame_startgame_btn", 12001, kCmdNewGameStart},
                            {"newgame_diff_easy_btn", kEasyButton, 12102},
                            {"newgame_diff_medium_btn", kMediumButton, 12103, false, false},
                            {"newgame_diff_hard_btn", kHardButton, 12104, false, false},
                            {"newgame_gamemode_classic_btn", kClassicButton, 12105},
                            {"newgame_gamemode_puzzle_btn", kPuzzleButton, 12106, false, false},
                            {"newgame_back_btn", 12002, kCmdNewGameBack}},
                           true};
// The four sound and music buttons (13001 to 13004) are captions that AfterButtons disables; the
// bars themselves are drawn and dragged by COptionsScreen. No menu state is loaded here.
const MenuSpec kOptions = {"options_wnd", u"options_menu", 0,
                           {{"options_sound_btn", 13001, 13101},
                            {"options_sound_empty_btn", 13002, 13102},
                            {"options_music_btn", 13003, 13101},
                            {"options_music_empty_btn", 13004, 13102},
                            {"options_back_btn", 13005, kCmdOptionsBack}},
                           false};
// Five row buttons share command 14102; the names and scores on the rows are labels built later by
// BuildEntries.
const MenuSpec kClassicScores = {"hs_classic_wnd", u"hs_classic", 0,
                                 {{"hs_classic_1_btn", 14001, 14102},
                                  {"hs_classic_2_btn", 14002, 14102},
                                  {"hs_classic_3_btn", 14003, 14102},
                                  {"hs_classic_4_btn", 14004, 14102},
                                  {"hs_classic_5_btn", 14005, 14102},
                                  {"hs_classic_back_btn", 14006, kCmdClassicScoresBack}},
                                 true};
// Same layout as the classic table; the section prefix for the score rows comes from the menu name
// "hs_puzzle".
const MenuSpec kPuzzleScores = {"hs_puzzle_wnd", u"hs_puzzle", 0,
                                {{"hs_puzzle_1_btn", 15001, 15102},
                                 {"hs_puzzle_2_btn", 15002, 15102},
                                 {"hs_puzzle_3_btn", 15003, 15102},
                                 {"hs_puzzle_4_btn", 15004, 15102},
                                 {"hs_puzzle_5_btn", 15005, 15102},
                                 {"hs_puzzle_back_btn", 15006, kCmdPuzzleScoresBack}},
                                true};
// Three buttons, each with its own kCmd command.
const MenuSpec kContinue = {"continue_wnd", u"continue_menu", 0,
                            {{"continue_continue_btn", 16001, kCmdContinue},
                             {"continue_menu_btn", 16002, kCmdContinueMenu},
                             {"continue_back_btn", 16003, kCmdContinueBack}},
                            true};
// Button 16503 must equal kOkButtonId, the id CAddHighScoreScreen::OnMessage watches to take the
// typed name.
const MenuSpec kAddScore = {"addhscores_wnd", u"addhscores", 0,
                            {{"addhscore_under_btn", 16504, 16602}, {"addhscore_ok_btn", 16503, kCmdAddScoreOk}},
                            false};
// Play again or return to the main menu; CYouLoseScreen adds the lose sound in AfterButtons.
const MenuSpec kLose = {"youlose_wnd", u"you_lose", 0,
                        {{"youlose_playagain_btn", 17001, kCmdLosePlayAgain},
                         {"youlose_mainmenu_btn", 17002, kCmdLoseMainMenu}},
                        true};
// No buttons; CYouWinScreen reports its closing through SetCloseCommand instead.
const MenuSpec kWin = {"youwin_wnd", u"you_win", 0, {}, false};
// One information button; CPuzzleLevelScreen reports through NotifyParent when its delay ends or
// on a tap.
const MenuSpec kPuzzleLevel = {"puzzle_dsp_wnd", u"puzzle_dsp", 0, {{"puzzle_dsp_info_btn", 18001, 18101}}, true};
// The up and down ids (18501, 18505) must equal kUpButtonId and kDownButtonId, which AfterButtons
// hands to the scroll view.
const MenuSpec kInstructions = {"instructions_wnd", u"instructions", 0,
                                {{"instructions_up_btn", 18501, 18603},
                                 {"instructions_1_btn", 18502, 18602},
                                 {"instructions_2_btn", 18503, 18602},
                                 {"instructions_3_btn", 18504, 18602},
                                 {"instructions_down_btn", 18505, 18604},
                                 {"instructions_back_btn", 18506, kCmdInstructionsBack}},
                                true};
// CCloseScreen replaces LoadSignDescription completely, so this section only supplies its two tick
// delays.
const MenuSpec kClose = {"close_wnd", u"closewnd", 0, {{"close_wnd_close_btn", 19001, kCmdClose}}, true};
// Play-again (20002) and main-menu (20001) must equal kPlayAgainButtonId and kMainMenuButtonId,
// the two choices that ask for confirmation first.
const MenuSpec kInGameMenu = {"tempmenu_wnd", u"temp_menu", 0,
                              {{"tempmenu_playagain_btn", 20002, kCmdInGamePlayAgain},
                               {"tempmenu_options_btn", 20003, kCmdInGameOptions},
                               {"tempmenu_mainmenu_btn", 20001, kCmdInGameMainMenu},
                               {"tempmenu_back_btn", 20005, kCmdInGameBack}},
                              true};

// High-score labels get kLabelIdBase plus the row index, shared by the name and score label of a
// row: the third row (i = 2) uses 70002.
constexpr int32_t kLabelIdBase = 70000;
constexpr int32_t kTextId = 79867;
constexpr int32_t kScrollViewId = 18700;
constexpr int32_t kHelpImageId = 18701;
// These ids must match the button ids in the tables above, since the screens look the buttons up
// by them.
constexpr int32_t kUpButtonId = 18501;
constexpr int32_t kDownButtonId = 18505;
// The edit box and soft keyboard are child windows of the name-entry screen, numbered next to its
// two buttons (16503, 16504).
constexpr int32_t kEditId = 16501;
constexpr int32_t kKeyboardId = 16502;
constexpr int32_t kOkButtonId = 16503;
constexpr int32_t kPlayAgainButtonId = 20002;
constexpr int32_t kMainMenuButtonId = 20001;

// A bitmap font whose image id is under imageKey and whose alpha image id is under alphaKey (0
// when absent). Null when there is no image id, no pack list or CreateFontFromPack fails. Callers
// hand the raw pointer to labels, so the unique_ptr must outlive them.
std::unique_ptr<CBitmapFont> SectionFont(const CInoSection& s, const char* imageKey, const char* alphaKey) {
  const uint32_t image = s.GetUInt(imageKey, 0);
  if (image == 0 || g_pWndPackList == nullptr) return nullptr;
  auto font = std::make_unique<CBitmapFont>();
  if (CreateFontFromPack(g_pWndPackList, font.get(), image, s.GetUInt(alphaKey, 0), u"@EN") == nullptr)
    return nullptr;
  return font;
}

// r starts zeroed, so whatever GetRect does not fill stays zero.
plat::Rect SectionRect(const CInoSection& s, const char* key) {
  plat::Rect r{};
  s.GetRect(key, r);
  return r;
}

// Every edge is inclusive: for a rect with left 10 and right 74, both x = 10 and x = 74 count as
// inside.
bool Contains(const plat::Rect& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

}  // namespace

CBubbleMenuScreen::CBubbleMenuScreen(const MenuSpec& spec) : CMenuScreen(kBubbleMenuPolicy), m_spec(spec) {}

// The order is needed: LoadSignDescription runs before the buttons, so a subclass's AfterButtons
// can use the rects its override read (the name entry's keyboard_rect, say). m_sMenuName is set
// before anything reads it, including BuildEntries' prefix. The result is Z_OK whatever the steps
// answered.
ZRESULT CBubbleMenuScreen::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CreateFromDescription(id, rect, parent, style, m_spec.buttonStyle);
  m_sMenuName = m_spec.menuName;
  LoadSignDescription(m_spec.section);
  for (const ButtonSpec& b : m_spec.buttons) AddButton(b.section, b.id, b.command, b.wanted, b.advance);
  AfterButtons();
  if (m_spec.loadsState) LoadMenuState();
  return Z_OK;
}

CMainMenuScreen::CMainMenuScreen() : CBubbleMenuScreen(kMainMenu) {}
CContinueScreen::CContinueScreen() : CBubbleMenuScreen(kContinue) {}

// --- Intro -----------------------------------------------------------------------------

ZRESULT CIntroScreen::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CBaseWnd::Create(id, rect, parent, style);
  // Without the section the intro lasts 30 ticks and has no background.
  const CInoSection* s = GuiStore().FindSection("intro_wnd");
  const uint32_t image = s != nullptr ? s->GetUInt("introBackground", 0) : 0;
  m_nCountdown = s != nullptr ? s->GetInt("ticksToClose", 30) : 30;
  // The background image is loaded from the pack that holds its id; with no id or no pack list the
  // intro draws nothing.
  if (image != 0 && g_pWndPackList != nullptr) m_background.LoadFromPack(g_pWndPackList->FindPack(image), image);
  return Z_OK;
}

ZRESULT CIntroScreen::Draw(plat::Surface& target, int x, int y, intptr_t) {
  if (m_background.GetFrameCount() > 0) {
    // The source is the window's own rectangle, so the part of the background under the window is
    // drawn.
    const plat::Rect source = m_rcWindow;
    m_background.Draw(target, -1, x + m_rcWindow.left, y + m_rcWindow.top, &source);
  }
  return Z_OK;
}

ZRESULT CIntroScreen::Tick(uint32_t) {
  // Counts down once per tick and notifies exactly when the count reaches zero: with 30, the
  // thirtieth tick sends kCmdIntroDone. A count of zero or less from the section never ends the
  // intro by itself.
  if (m_nCountdown > 0 && --m_nCountdown == 0) NotifyParent(kCmdIntroDone, 0, 0);
  return Z_OK;
}

// Any key ends the intro at once, whatever the countdown.
int32_t CIntroScreen::KeyDown(int32_t, uint32_t) {
  NotifyParent(kCmdIntroDone, 0, 0);
  return 0;
}

// A tap ends the intro the same way a key does.
ZRESULT CIntroScreen::PenDown(int, int, const ZPoint*) {
  NotifyParent(kCmdIntroDone, 0, 0);
  return Z_OK;
}

// --- New game --------------------------------------------------------------------------

CNewGameScreen::CNewGameScreen() : CBubbleMenuScreen(kNewGame) {}

// Two steps: a click only shows the pressed look, and the choice is acted on when that animation
// ends.
intptr_t CNewGameScreen::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const int32_t id = static_cast<int32_t>(a);
  if (type == kWndMsgClick) {
    if (CMenuButton* b = FindButton(id)) b->SetState(kMenuLookPressed, true);
    return 0;
  }
  // Anything but the end of the pressed animation is swallowed.
  if (type != kWndMsgAnimationEnd || p != kMenuLookPressed) return 0;
  // Each choice hands on to the next one, which appears in its place.
  static const int32_t kNext[][2] = {{kEasyButton, kMediumButton},
                                     {kMediumButton, kHardButton},
                                     {kHardButton, kEasyButton},
                                     {kClassicButton, kPuzzleButton},
                                     {kPuzzleButton, kClassicButton}};
  // A cycling button hands over to the next in its ring and sends nothing: pressing easy hides
  // easy and shows medium, while pressing hard shows easy again.
  for (const auto& n : kNext) {
    if (n[0] != id) continue;
    CMenuButton* from = FindButton(n[0]);
    CMenuButton* to = FindButton(n[1]);
    if (from) from->m_bWantedVisible = false;
    if (to) to->m_bWantedVisible = true;
    return 0;
  }
  // Other buttons (start, back) forward their command to the parent.
  if (CMenuButton* b = FindButton(id)) NotifyParent(static_cast<uint32_t>(b->m_nCommand), 0, 0);
  return 0;
}

// The first of easy, medium and hard that is wanted visible; an empty string when none is found.
// const_cast is there because FindButton is not const.
std::string CNewGameScreen::Difficulty() const {
  const struct {
    int32_t id;
    const char* name;
  } kChoices[] = {{kEasyButton, "easy"}, {kMediumButton, "medium"}, {kHardButton, "hard"}};
  for (const auto& c : kChoices) {
    const CMenuButton* b = const_cast<CNewGameScreen*>(this)->FindButton(c.id);
    if (b != nullptr && b->m_bWantedVisible) return c.name;
  }
  return "";
}

// True while classic is the shown mode button; false for puzzle, and also when the button is
// missing.
bool CNewGameScreen::IsClassic() const {
  const CMenuButton* b = const_cast<CNewGameScreen*>(this)->FindButton(kClassicButton);
  return b != nullptr && b->m_bWantedVisible;
}

// --- Options -----------------------------------------------------------------------------

COptionsScreen::COptionsScreen() : CBubbleMenuScreen(kOptions) {}

// Saves both volumes when the screen goes, and releases the pointer capture so that it is not left
// on a destroyed window.
COptionsScreen::~COptionsScreen() {
  if (g_pSpeaker != nullptr) {
    WriteSoundVolume(g_pSpeaker->volumeSounds());
    WriteMusicVolume(g_pSpeaker->volumeMusics());
  }
  if (GetCaptureWnd() == this) SetCapture(nullptr);
}

// Besides the base description, it reads the two bar rects and the bar and background images;
// without the section or pack list these stay unset.
ZRESULT COptionsScreen::LoadSignDescription(const char* section) {
  const ZRESULT r = CMenuScreen::LoadSignDescription(section);
  const CInoSection* s = GuiStore().FindSection(section);
  if (s == nullptr || g_pWndPackList == nullptr) return r;
  m_soundRect = SectionRect(*s, "sound_vol_rect");
  m_musicRect = SectionRect(*s, "music_vol_rect");
  const uint32_t bar = s->GetUInt("sound_vol_img", 0), back = s->GetUInt("vol_back_img", 0);
  if (bar != 0) m_bar.LoadFromPack(g_pWndPackList->FindPack(bar), bar);
  if (back != 0) m_back.LoadFromPack(g_pWndPackList->FindPack(back), back);
  return r;
}

// The bars' captions are buttons only for their look, so input is switched off on all four.
void COptionsScreen::AfterButtons() {
  // The bars' captions take no input.
  for (int32_t id : {13001, 13002, 13003, 13004})
    if (CMenuButton* b = FindButton(id)) b->m_bInputEnabled = 0;
}

ZRESULT COptionsScreen::DrawOverlay(plat::Surface& target, int x, int y, intptr_t arg) {
  CMenuScreen::DrawOverlay(target, x, y, arg);
  // Nothing is drawn until m_nDrawCount passes m_nLastShowTick, or without a speaker.
  if (m_nDrawCount <= m_nLastShowTick || g_pSpeaker == nullptr) return Z_OK;
  const int ox = x + m_rcWindow.left, oy = y + m_rcWindow.top;
  const auto draw = [&](const plat::Rect& r, int volume) {
    if (m_back.GetFrameCount() > 0) m_back.Draw(target, -1, ox + r.left, oy + r.top, nullptr, plat::kBlitKeySrc);
    // The bar is cut to the volume's share of the rect width on a 0..64 scale: width 128 at volume
    // 32 draws 64 pixels. Out-of-range volumes are clamped first.
    const plat::Rect source{0, 0, r.Width() * std::clamp(volume, 0, 64) / 64, r.Height()};
    // Volume 0 gives a zero-width source, so the bar is skipped and only its background shows.
    if (m_bar.GetFrameCount() > 0 && source.right > 0)
      m_bar.Draw(target, -1, ox + r.left, oy + r.top, &source, plat::kBlitKeySrc);
  };
  draw(m_soundRect, g_pSpeaker->volumeSounds());
  draw(m_musicRect, g_pSpeaker->volumeMusics());
  return Z_OK;
}

// Maps x across the bar to 0..64, truncating, after clamping x to the bar: for left 100 and right
// 228, x = 164 gives 32, and x = 300 gives 64. An empty or inverted bar gives -1, which Set
// ignores.
int COptionsScreen::VolumeAt(const plat::Rect& bar, int x) {
  if (bar.right <= bar.left) return -1;
  x = std::clamp(x, bar.left, bar.right);
  return static_cast<int>(static_cast<double>(x - bar.left) / (bar.right - bar.left) * 64.0);
}

// Sets the sound or music volume from the pen's x; nothing happens on -1 or without a speaker.
void COptionsScreen::Set(bool sound, int x) {
  const int v = VolumeAt(sound ? m_soundRect : m_musicRect, x);
  if (v < 0 || g_pSpeaker == nullptr) return;
  if (sound)
    g_pSpeaker->volumeSounds(v);
  else
    g_pSpeaker->volumeMusics(v);
}

// The sound bar is tested first, so it wins where the two rects overlap. Capturing the pen keeps
// moves outside the bar coming to this screen.
ZRESULT COptionsScreen::PenDown(int x, int y, const ZPoint*) {
  if (Contains(m_soundRect, x, y)) {
    Set(true, x);
    m_bDragSound = true;
    SetCapture(this);
  } else if (Contains(m_musicRect, x, y)) {
    Set(false, x);
    m_bDragMusic = true;
    SetCapture(this);
  }
  return Z_OK;
}

// Only x matters while dragging; past either end of the bar VolumeAt clamps to 0 or 64.
ZRESULT COptionsScreen::PenMove(int x, int, const ZPoint*) {
  if (m_bDragSound || m_bDragMusic) Set(m_bDragSound, x);
  return Z_OK;
}

// Lifting the pen ends either drag and releases the capture if this screen still holds it.
ZRESULT COptionsScreen::PenUp(int, int, const ZPoint*) {
  m_bDragSound = m_bDragMusic = false;
  if (GetCaptureWnd() == this) SetCapture(nullptr);
  return Z_OK;
}

// --- High scores --------------------------------------------------------------------------

CHighScoresScreen::CHighScoresScreen(bool puzzle) : CBubbleMenuScreen(puzzle ? kPuzzleScores : kClassicScores) {}

// The labels are created as children of this window and dropped here explicitly.
CHighScoresScreen::~CHighScoresScreen() { m_labels.clear(); }

// Reads the name and score fonts; they must outlive the labels that BuildEntries gives their raw
// pointers.
ZRESULT CHighScoresScreen::LoadSignDescription(const char* section) {
  const ZRESULT r = CMenuScreen::LoadSignDescription(section);
  if (const CInoSection* s = GuiStore().FindSection(section)) {
    m_nameFont = SectionFont(*s, "name_font", "name_font_alpha");
    m_scoreFont = SectionFont(*s, "score_font", "score_font_alpha");
  }
  return r;
}

ZRESULT CHighScoresScreen::Draw(plat::Surface& target, int x, int y, intptr_t arg) {
  CMenuScreen::Draw(target, x, y, arg);
  // The rows are built once, on the first draw after every button has settled; m_bPending keeps it
  // from happening again.
  if (m_bPending && AllButtonsNormal()) {
    BuildEntries();
    m_bPending = false;
  }
  return Z_OK;
}

// Fails when no entries were handed over. Row i is placed by section "<menu name>_score<i+1>",
// e.g. "hs_classic_score1" for the first classic row with label id 70000. A row without its
// section is skipped.
ZRESULT CHighScoresScreen::BuildEntries() {
  if (m_pEntries == nullptr) return ZE_FAIL;
  const std::string prefix = m_sMenuName.ToUtf8() + "_score";
  for (size_t i = 0; i < m_pEntries->size(); ++i) {
    const CInoSection* s = GuiStore().FindSection((prefix + std::to_string(i + 1)).c_str());
    if (s == nullptr) continue;
    const CScoreEntry& e = (*m_pEntries)[i];
    const int32_t id = kLabelIdBase + static_cast<int32_t>(i);
    auto name = std::make_unique<CTextLabel>();
    name->CreateWithFont(id, SectionRect(*s, "nameField"), this, kWndStyleKeyedBlit, m_nameFont.get(), e.name.c_str(),
                         kLabelAlignLeft, 0xFFFFFF);
    auto score = std::make_unique<CTextLabel>();
    // The score is shown as a plain decimal number.
    score->CreateWithFont(id, SectionRect(*s, "scoreField"), this, kWndStyleKeyedBlit, m_scoreFont.get(),
                          plat::FormatW(u"%d", e.score).c_str(), kLabelAlignLeft, 0xFFFFFF);
    // The screen keeps both labels of each row alive in m_labels.
    m_labels.push_back(std::move(name));
    m_labels.push_back(std::move(score));
  }
  return Z_OK;
}

// --- Name entry ---------------------------------------------------------------------------

namespace {

// A character key stores four code bytes in order: plain, shifted, Cyrillic and Cyrillic upper
// case. The last field is 0.
CSoftKeyboard::Key CharKey(uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3, int width) {
  return CSoftKeyboard::Key{width, {p0, p1, p2, p3}, 0};
}

// A control key puts the same code in the second and fourth slot and 0 in the other two.
CSoftKeyboard::Key ControlKey(uint8_t code, int width) { return CSoftKeyboard::Key{width, {0, code, 0, code}, 0}; }

// Character keys with their widths, the Latin pages from two texts, the
// Cyrillic ones from two byte strings (Windows-1251).
void AddKeys(std::vector<CSoftKeyboard::Key>& row, const char* latin, const char* shifted, const char* cyr,
             const char* cyrUpper, const std::vector<int>& widths) {
  // Runs the length of latin, so shifted, cyr, cyrUpper and widths must all hold at least as many
  // entries; each row here passes equal counts (12 in the first two rows).
  for (size_t i = 0; latin[i] != 0; ++i)
    row.push_back(CharKey(static_cast<uint8_t>(latin[i]), static_cast<uint8_t>(shifted[i]),
                          static_cast<uint8_t>(cyr[i]), static_cast<uint8_t>(cyrUpper[i]), widths[i]));
}

}  // namespace

const std::vector<std::vector<CSoftKeyboard::Key>>& BubbleKeyboardRows() {
  // Built once on the first call and shared afterwards; the five rows match the five row rects of
  // the name-entry screen.
  static const std::vector<std::vector<CSoftKeyboard::Key>> rows = [] {
    std::vector<std::vector<CSoftKeyboard::Key>> r(5);
    AddKeys(r[0], "1234567890-=", "1234567890-=", "1234567890-=", "1234567890-=",
            {26, 26, 26, 26, 26, 26, 28, 26, 28, 26, 28, 26});
    // Within a row, keys keep the order in which they are pushed here, so a control key pushed
    // before AddKeys precedes the character keys.
    r[0].push_back(ControlKey(8, 54));
    r[1].push_back(ControlKey(9, 26));
    AddKeys(r[1], "qwertyuiop[]", "QWERTYUIOP{}", "\xE9\xF6\xF3\xEA\xE5\xED\xE3\xF8\xF9\xE7\xF5\xFA",
            "\xC9\xD6\xD3\xCA\xC5\xCD\xC3\xD8\xD9\xC7\xD5\xDA", {26, 26, 28, 26, 28, 26, 28, 26, 26, 28, 26, 26});
    r[2].push_back(ControlKey(20, 54));
    AddKeys(r[2], "asdfghjkl;", "ASDFGHJKL:", "\xF4\xFB\xE2\xE0\xEF\xF0\xEE\xEB\xE4\xE6",
            "\xD4\xDB\xC2\xC0\xCF\xD0\xCE\xCB\xC4\xC6", {26, 26, 26, 26, 26, 28, 26, 28, 26, 28});
    r[2].push_back(ControlKey(19, 52));
    r[3].push_back(ControlKey(16, 48));
    AddKeys(r[3], "zxcvbnm,./", "ZXCVBNM<>?", "\xFF\xF7\xF1\xEC\xE8\xF2\xFC\xE1\xFE.",
            "\xDF\xD7\xD1\xCC\xC8\xD2\xDC\xC1\xDE,", {26, 26, 28, 26, 28, 26, 26, 26, 28, 28});
    r[3].push_back(CharKey('\'', '"', 0, 0, 26));
    r[4].push_back(ControlKey(17, 58));
    r[4].push_back(CharKey('`', '~', 0xB8, 0xA8, 26));
    r[4].push_back(CharKey('|', '/', 0, 0, 26));
    // The space key gives the same code on all four pages and is the widest key.
    r[4].push_back(CharKey(' ', ' ', ' ', ' ', 182));
    r[4].push_back(ControlKey(37, 40));
    r[4].push_back(ControlKey(39, 40));
    return r;
  }();
  return rows;
}

CAddHighScoreScreen::CAddHighScoreScreen() : CBubbleMenuScreen(kAddScore) {}

// Focus moves back to the parent (or is cleared if the edit box held it) before the edit box is
// destroyed, so focus is never left on a deleted window.
CAddHighScoreScreen::~CAddHighScoreScreen() {
  if (m_pParent != nullptr)
    SetFocus(m_pParent);
  else if (GetFocusWnd() == m_pEdit.get())
    SetFocus(nullptr);
  m_pKeyboard.reset();
  m_pEdit.reset();
}

ZRESULT CAddHighScoreScreen::LoadSignDescription(const char* section) {
  const ZRESULT r = CMenuScreen::LoadSignDescription(section);
  const CInoSection* s = GuiStore().FindSection(section);
  if (s == nullptr) return r;
  m_font = SectionFont(*s, "edit_font", "edit_font_alpha");
  m_nKeyboardImage = s->GetUInt("keyboard_img", 0);
  m_keyboardRect = SectionRect(*s, "keyboard_rect");
  // Five rects, "keyboard_line1_rect" to "keyboard_line5_rect", one per keyboard row.
  for (int i = 0; i < 5; ++i) m_rows[i] = SectionRect(*s, ("keyboard_line" + std::to_string(i + 1) + "_rect").c_str());
  m_editRect = SectionRect(*s, "edit_rect");
  return r;
}

// Relies on LoadSignDescription having already run, as Create ensures: the keyboard rect, row
// rects, image and font come from it.
void CAddHighScoreScreen::AfterButtons() {
  m_pKeyboard = std::make_unique<CSoftKeyboard>();
  m_pKeyboard->CreateFromIds(kKeyboardId, m_keyboardRect, this, kWndStyleKeyedBlit, m_nKeyboardImage, 2);
  const auto& rows = BubbleKeyboardRows();
  for (size_t i = 0; i < rows.size(); ++i)
    m_pKeyboard->AddRow(m_rows[i], rows[i].data(), static_cast<int32_t>(rows[i].size()));
  m_pEdit = std::make_unique<CEditBox>();
  // The edit box accepts only digits and letters and is limited to kMaxName characters; m_bPad and
  // the '_' fill character are set next.
  m_pEdit->CreateWithFont(kEditId, m_editRect, this, 0, m_font.get(), kEditFilterDigits | kEditFilterLetters, 0, 0, 10);
  m_pEdit->SetMaxLength(kMaxName);
  m_pEdit->m_bPad = 1;
  m_pEdit->m_chFill = u'_';
  // Focus goes to the edit box so typed keys reach it straight away.
  SetFocus(m_pEdit.get());
}

void CAddHighScoreScreen::TakeName() {
  if (m_pEdit) m_name = m_pEdit->m_text;
}

intptr_t CAddHighScoreScreen::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // Pressing OK takes the name and then passes the message on to the base handler.
  if (type == kWndMsgPressed && a == kOkButtonId) TakeName();
  // Key codes 13 and 19 (19 is also a soft-keyboard ControlKey) take the name and press OK's look
  // instead. The message stops here.
  if (type == kWndMsgKeyTyped && (p == 13 || p == 19)) {
    TakeName();
    if (CMenuButton* ok = FindButton(kOkButtonId)) ok->SetState(kMenuLookPressed, true);
    return 0;
  }
  return CMenuScreen::OnMessage(type, p, a);
}

// An empty name is stored as "no name".
CWideString CAddHighScoreScreen::GetName() const { return m_name.IsEmpty() ? CWideString(u"no name") : m_name; }

// --- Lose and win ---------------------------------------------------------------------------

CYouLoseScreen::CYouLoseScreen() : CBubbleMenuScreen(kLose) {}

void CYouLoseScreen::OnCreated() { m_sound.LoadFromDescription("you_lose_sound"); }

// The lose sound plays during Create, once the buttons are in place.
void CYouLoseScreen::AfterButtons() { PlayBubbleSound(kBubbleLoseSound); }

CYouWinScreen::CYouWinScreen() : CBubbleMenuScreen(kWin) {}

void CYouWinScreen::OnCreated() { m_sound.LoadFromDescription("you_win_sound"); }

void CYouWinScreen::AfterButtons() {
  // With no buttons, closing the screen is what reports kCmdWinClosed.
  SetCloseCommand(kCmdWinClosed);
  PlayBubbleSound(kBubbleWinSound);
}

// --- Between puzzle levels ------------------------------------------------------------------

CPuzzleLevelScreen::CPuzzleLevelScreen() : CBubbleMenuScreen(kPuzzleLevel) {}

// The text label is released before the font, since the label holds the font's raw pointer.
CPuzzleLevelScreen::~CPuzzleLevelScreen() {
  m_pText.reset();
  m_font.reset();
}

bool CPuzzleLevelScreen::HasNextLevel() const {
  // The next level exists when the GUI store has section "<puzzleSet>_<level+1>": set "puzzle" at
  // level 3 needs "puzzle_4".
  return GuiStore().FindSection((m_params.puzzleSet + "_" + std::to_string(m_params.level + 1)).c_str()) != nullptr;
}

ZRESULT CPuzzleLevelScreen::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // With no next level nothing is created and Create fails.
  if (!HasNextLevel()) return ZE_FAIL;
  CBubbleMenuScreen::Create(id, rect, parent, style);
  NotifyShown();
  return Z_OK;
}

ZRESULT CPuzzleLevelScreen::LoadSignDescription(const char* section) {
  const ZRESULT r = CMenuScreen::LoadSignDescription(section);
  if (const CInoSection* s = GuiStore().FindSection(section)) {
    m_nDelay = s->GetInt("onScreenDelay", 0);
    m_font = SectionFont(*s, "font", "font_a");
    m_textRect = SectionRect(*s, "outtxt_rect");
  }
  return r;
}

void CPuzzleLevelScreen::BuildText() {
  m_pText = std::make_unique<CTextLabel>();
  m_pText->CreateWithFont(kTextId, m_textRect, this, kWndStyleKeyedBlit, m_font.get(),
                          plat::FormatW(u"loading level %d", m_params.level + 2).c_str(), kLabelAlignLeft, 0xFFFFFF);
}

ZRESULT CPuzzleLevelScreen::Draw(plat::Surface& target, int x, int y, intptr_t arg) {
  CMenuScreen::Draw(target, x, y, arg);
  if (m_bTextPending) {
    // Counting waits until the text is built, and that waits until every button has settled.
    if (!AllButtonsNormal()) return Z_OK;
    BuildText();
    m_bTextPending = false;
  }
  ++m_nDrawCount;
  // Once the count reaches onScreenDelay (at once when it is 0 or missing) or after a tap, the
  // parent is told on this draw and on every later draw. It gets kCmdNextLevel if the next level's
  // section still exists, else kCmdNoNextLevel with the score.
  if (m_nDrawCount >= m_nDelay || m_bSkip) {
    if (HasNextLevel())
      NotifyParent(kCmdNextLevel, 0, 0);
    else
      NotifyParent(kCmdNoNextLevel, m_params.score, 0);
  }
  return Z_OK;
}

ZRESULT CPuzzleLevelScreen::PenDown(int, int, const ZPoint*) {
  // A tap anywhere skips the rest of the delay, noticed on the next draw.
  m_bSkip = true;
  return Z_OK;
}

// --- Instructions ------------------------------------------------------------------------

CInstructionsScreen::CInstructionsScreen() : CBubbleMenuScreen(kInstructions) {}

CInstructionsScreen::~CInstructionsScreen() {
  // The help image is released before the scroll view that is its parent.
  m_pHelp.reset();
  m_pScroll.reset();
}

ZRESULT CInstructionsScreen::LoadSignDescription(const char* section) {
  const ZRESULT r = CMenuScreen::LoadSignDescription(section);
  if (const CInoSection* s = GuiStore().FindSection(section)) m_scrollRect = SectionRect(*s, "scroll_rect");
  return r;
}

void CInstructionsScreen::AfterButtons() {
  m_pScroll = std::make_unique<CScrollView>();
  // The scroll view starts hidden and Draw shows it only once the buttons have settled.
  m_pScroll->CreateFromId(kScrollViewId, m_scrollRect, this, kWndStyleKeyedBlit | kScrollViewKeepItems, 0);
  if (const CInoSection* s = GuiStore().FindSection("help_image")) {
    m_pHelp = std::make_unique<CImageCtrl>();
    // The help image is added only when the store has a "help_image" section; otherwise the scroll
    // view stays empty.
    m_pHelp->CreateFromSection(kHelpImageId, nullptr, m_pScroll.get(), 0, s);
    m_pScroll->AddItem(m_pHelp.get(), 0);
  }
  m_pScroll->SetScrollButtonId(kScrollButtonUp, kUpButtonId);
  m_pScroll->SetScrollButtonId(kScrollButtonDown, kDownButtonId);
  // The up and down buttons get the scroll view as m_pOwner, matching the ids it was just given
  // through SetScrollButtonId.
  for (int32_t id : {kUpButtonId, kDownButtonId})
    if (CMenuButton* b = FindButton(id)) b->m_pOwner = m_pScroll.get();
  m_pScroll->SetScrollSteps(kAxisVertical, 2, 10, 30);
  m_pScroll->UpdateLayout(false, true);
  m_pScroll->m_bVisible = 0;
}

ZRESULT CInstructionsScreen::Draw(plat::Surface& target, int x, int y, intptr_t arg) {
  CMenuScreen::Draw(target, x, y, arg);
  // Until every button is normal only the scroll view's showing is awaited. The draw that shows it
  // returns early.
  if (m_bPending) {
    if (AllButtonsNormal() && m_pScroll) {
      m_pScroll->m_bVisible = 1;
      m_bPending = false;
    }
    return Z_OK;
  }
  // After that, a pressed up or down button is set back to normal on each draw, so it does not
  // stay pressed.
  for (int32_t id : {kUpButtonId, kDownButtonId}) {
    CMenuButton* b = FindButton(id);
    if (b != nullptr && b->GetState() == kMenuLookPressed) b->SetState(kMenuLookNormal, true);
  }
  return Z_OK;
}

// --- Close --------------------------------------------------------------------------------

CCloseScreen::CCloseScreen() : CBubbleMenuScreen(kClose) {}

ZRESULT CCloseScreen::LoadSignDescription(const char* section) {
  // The base description is not read: a missing section fails, and the two delays default to 0
  // ticks.
  const CInoSection* s = GuiStore().FindSection(section);
  if (s == nullptr) return ZE_FAIL;
  m_nButtonsShowDelay = s->GetInt("ButtonsShowDelayTicks", 0);
  m_nBetweenButtons = s->GetInt("BetweenButtonsTicks", 0);
  return Z_OK;
}

// --- In-game menu -------------------------------------------------------------------------

CInGameMenuScreen::CInGameMenuScreen() : CBubbleMenuScreen(kInGameMenu) {}

CInGameMenuScreen::~CInGameMenuScreen() { delete m_box.Get(); }

intptr_t CInGameMenuScreen::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // At the end of the pressed animation of play-again or main-menu, the command is not sent yet; a
  // confirmation box is opened first.
  if (type == kWndMsgAnimationEnd && (a == kPlayAgainButtonId || a == kMainMenuButtonId)) {
    m_pAsking = FindButton(static_cast<int32_t>(a));
    // A missing button, or one not in the pressed look, gets kWndAnswer and no box.
    if (m_pAsking == nullptr || m_pAsking->GetState() != kMenuLookPressed) return kWndAnswer;
    // Only one box at a time. If it cannot be created, the button goes back to its appearing look
    // and nothing else happens.
    if (m_box.Get() == nullptr) {
      auto* box = new CMessageBox();
      if (box->CreateFromSection(kQuestionId, u"This will end \nyour current game!\nAre you sure?", 0x2030200, 150,
                                 GuiStore().FindSection("message_box")) != Z_OK) {
        delete box;
        m_pAsking->SetState(kMenuLookAppearing, true);
        return 0;
      }
      box->m_pOwner = this;
      // The box deletes itself when closed; m_box follows it by reference and this screen is its
      // owner.
      box->SetDeleteOnClose(true);
      m_box = CWndRef(box);
    }
    return 0;
  }
  // Only answers from our own box count. OK forwards the waiting button's command; cancel replays
  // its appearing and pressed looks and drops the box reference.
  if (type == kWndMsgBoxAnswer && reinterpret_cast<const CBaseWnd*>(p) == m_box.Address()) {
    if (a == kMsgBoxAnswerOk && m_pAsking != nullptr) {
      NotifyParent(static_cast<uint32_t>(m_pAsking->m_nCommand), 0, 0);
    } else if (a == kMsgBoxAnswerCancel && m_pAsking != nullptr) {
      RestartMenuLook(*m_pAsking, kMenuLookAppearing);
      RestartMenuLook(*m_pAsking, kMenuLookPressed);
      m_pAsking->SetState(kMenuLookAppearing, true);
      m_box.Reset();
    }
    return 0;
  }
  return CMenuScreen::OnMessage(type, p, a);
}

}  // namespace orbello
