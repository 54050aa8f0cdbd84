/*
 * Defines the bubble game's menu data and its two own screens. kBubbleScreens gathers the specs,
 * sounds and keyboard rows that CRootWnd passes to the screens it builds with Show. The new-game
 * screen cycles its difficulty and mode buttons in place, one of each visible, and reports the
 * choice through Difficulty and IsClassic. The puzzle-level screen is created successfully only
 * when the gui data has a section for the next level; once its buttons settle it shows a loading
 * line, then after the section's delay or a pen press tells its parent to start that level or
 * finish the set.
 */
#include "minigames/bubble/windows/screens.h"

#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/ui/text_label.h"
#include "minigames/bubble/sounds.h"
#include "platform/system/text.h"

namespace orbello {

namespace {

// Id of the puzzle-level screen's text label.
constexpr int32_t kTextId = 79867;

// Each row gives a button's section, id and command; the five choice buttons' commands are never
// sent, because OnMessage cycles those buttons instead.
const MenuSpec kNewGame = {"newgame_wnd", u"newgame_menu", kButtonStyleDeferredClick,
                           {{"newgame_startgame_btn", 12001, kCmdNewGameStart},
                            {"newgame_diff_easy_btn", kEasyButton, 12102},
                            {"newgame_diff_medium_btn", kMediumButton, 12103, false, false},
                            {"newgame_diff_hard_btn", kHardButton, 12104, false, false},
                            {"newgame_gamemode_classic_btn", kClassicButton, 12105},
                            {"newgame_gamemode_puzzle_btn", kPuzzleButton, 12106, false, false},
                            {"newgame_back_btn", 12002, kCmdNewGameBack}},
                           true};
// A single info button; the screen's work is done in Draw.
const MenuSpec kPuzzleLevel = {"puzzle_dsp_wnd", u"puzzle_dsp", 0, {{"puzzle_dsp_info_btn", 18001, 18101}}, true};

}  // namespace

const MenuKeyboardRows& BubbleKeyboardRows() {
  // Built on the first call and kept for the program's life; each inner list is one row.
  static const MenuKeyboardRows rows = BuildMenuKeyboardRows({{
      {26, 26, 26, 26, 26, 26, 28, 26, 28, 26, 28, 26, 54},
      {26, 26, 26, 28, 26, 28, 26, 28, 26, 26, 28, 26, 26},
      {54, 26, 26, 26, 26, 26, 28, 26, 28, 26, 28, 52},
      {48, 26, 26, 28, 26, 28, 26, 26, 26, 28, 28, 26},
      {58, 26, 26, 182, 40, 40},
  }});
  return rows;
}

// Made in a function: GCC 12 takes the clean-up path of a namespace-scope
// aggregate holding vectors for a use of uninitialised memory.
const MenuScreenSet kBubbleScreens = [] {
  // The options screen's sound and music buttons share the command pair 13101 and 13102.
  return MenuScreenSet{
    &kBubbleMenuPolicy,
    SharedMenuSpec(SharedMenu::kMain, 0, true),
    /*options=*/
    {"options_wnd", u"options_menu", 0,
     {{"options_sound_btn", 13001, 13101},
      {"options_sound_empty_btn", 13002, 13102},
      {"options_music_btn", 13003, 13101},
      {"options_music_empty_btn", 13004, 13102},
      {"options_back_btn", 13005, kCmdOptionsBack}}},
    SharedMenuSpec(SharedMenu::kClassicScores, 0, true),
    /*puzzleScores=*/
    {"hs_puzzle_wnd", u"hs_puzzle", 0,
     {{"hs_puzzle_1_btn", 15001, 15102},
      {"hs_puzzle_2_btn", 15002, 15102},
      {"hs_puzzle_3_btn", 15003, 15102},
      {"hs_puzzle_4_btn", 15004, 15102},
      {"hs_puzzle_5_btn", 15005, 15102},
      {"hs_puzzle_back_btn", 15006, kCmdPuzzleScoresBack}},
     true},
    SharedMenuSpec(SharedMenu::kContinue, 0, true),
    SharedMenuSpec(SharedMenu::kAddScore, 0, false),
    SharedMenuSpec(SharedMenu::kLose, 0, true),
    SharedMenuSpec(SharedMenu::kWin, 0, false),
    SharedMenuSpec(SharedMenu::kInstructions, 0, true),
    /*close=*/{"close_wnd", u"closewnd", 0, {{"close_wnd_close_btn", 19001, kCmdClose}}, true},
    /*inGameMenu=*/
    {"tempmenu_wnd", u"temp_menu", 0,
     {{"tempmenu_playagain_btn", 20002, kCmdInGamePlayAgain, true, true, true},
      {"tempmenu_options_btn", 20003, kCmdInGameOptions},
      {"tempmenu_mainmenu_btn", 20001, kCmdInGameMainMenu, true, true, true},
      {"tempmenu_back_btn", 20005, kCmdInGameBack}},
     true},
    /*musicFollowsVolume=*/false,
    kBubbleLoseSound,
    kBubbleWinSound,
    /*endSoundVolume=*/kBubbleVolume,
    /*loseSoundSection=*/"you_lose_sound",
    /*winSoundSection=*/"you_win_sound",
    BubbleKeyboardRows,
  };
}();

// --- New game --------------------------------------------------------------------------

CNewGameScreen::CNewGameScreen(const MenuScreenSet& set) : CTableMenuScreen(set, kNewGame) {}

intptr_t CNewGameScreen::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const int32_t id = static_cast<int32_t>(a);
  // A click only starts the pressed look; the action waits for that animation to end, so the press
  // is seen first.
  if (type == kWndMsgClick) {
    if (CMenuButton* b = FindButton(id)) b->SetState(kMenuLookPressed, true);
    return 0;
  }
  // Anything else, including animations ending in another look, is swallowed with 0.
  if (type != kWndMsgAnimationEnd || p != kMenuLookPressed) return 0;
  // Each choice hands on to the next one, which appears in its place.
  static const int32_t kNext[][2] = {{kEasyButton, kMediumButton},
                                     {kMediumButton, kHardButton},
                                     {kHardButton, kEasyButton},
                                     {kClassicButton, kPuzzleButton},
                                     {kPuzzleButton, kClassicButton}};
  // A choice button hides itself and shows the next: easy to medium to hard to easy, classic to
  // puzzle and back; the visible one is the current choice.
  for (const auto& n : kNext) {
    if (n[0] != id) continue;
    CMenuButton* from = FindButton(n[0]);
    CMenuButton* to = FindButton(n[1]);
    if (from) from->m_bWantedVisible = false;
    if (to) to->m_bWantedVisible = true;
    return 0;
  }
  // Remaining buttons (start, back) report their table command to the root window.
  if (CMenuButton* b = FindButton(id)) NotifyParent(static_cast<uint32_t>(b->m_nCommand), 0, 0);
  return 0;
}

std::string CNewGameScreen::Difficulty() const {
  const struct {
    int32_t id;
    const char* name;
  } kChoices[] = {{kEasyButton, "easy"}, {kMediumButton, "medium"}, {kHardButton, "hard"}};
  // The first difficulty button marked visible wins; none gives an empty string, which the root
  // treats as no difficulty.
  for (const auto& c : kChoices) {
    const CMenuButton* b = const_cast<CNewGameScreen*>(this)->FindButton(c.id);
    if (b != nullptr && b->m_bWantedVisible) return c.name;
  }
  return "";
}

bool CNewGameScreen::IsClassic() const {
  const CMenuButton* b = const_cast<CNewGameScreen*>(this)->FindButton(kClassicButton);
  // False also when the button is missing, which the root reads as puzzle mode.
  return b != nullptr && b->m_bWantedVisible;
}

// --- Between puzzle levels ------------------------------------------------------------------

CPuzzleLevelScreen::CPuzzleLevelScreen(const MenuScreenSet& set) : CTableMenuScreen(set, kPuzzleLevel) {}

CPuzzleLevelScreen::~CPuzzleLevelScreen() {
  // The label is destroyed before the font it was created with.
  m_pText.reset();
  m_font.reset();
}

bool CPuzzleLevelScreen::HasNextLevel() const {
  // Example: set "easy_puzzle" at level 2 looks for the section "easy_puzzle_3".
  return GuiStore().FindSection((m_params.puzzleSet + "_" + std::to_string(m_params.level + 1)).c_str()) != nullptr;
}

ZRESULT CPuzzleLevelScreen::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // Without a next level nothing is created, and ZE_FAIL sends the root to the win screen instead.
  if (!HasNextLevel()) return ZE_FAIL;
  CTableMenuScreen::Create(id, rect, parent, style);
  NotifyShown();
  return Z_OK;
}

ZRESULT CPuzzleLevelScreen::LoadSignDescription(const char* section) {
  // Base loading runs first and its result is returned; a missing section leaves delay, font and
  // rect as they were.
  const ZRESULT r = CMenuScreen::LoadSignDescription(section);
  if (const CInoSection* s = GuiStore().FindSection(section)) {
    m_nDelay = s->GetInt("onScreenDelay", 0);
    m_font = MenuSectionFont(*s, "font", "font_a");
    m_textRect = MenuSectionRect(*s, "outtxt_rect");
  }
  return r;
}

void CPuzzleLevelScreen::BuildText() {
  m_pText = std::make_unique<CTextLabel>();
  // Shows level + 2: clearing level 0 gives "loading level 2".
  m_pText->CreateWithFont(kTextId, m_textRect, this, kWndStyleKeyedBlit, m_font.get(),
                          plat::FormatW(u"loading level %d", m_params.level + 2).c_str(), kLabelAlignLeft, 0xFFFFFF);
}

ZRESULT CPuzzleLevelScreen::Draw(plat::Surface& target, int x, int y, intptr_t arg) {
  CMenuScreen::Draw(target, x, y, arg);
  if (m_bTextPending) {
    // The text waits until every button is back in its normal look, and no draws are counted
    // before it exists.
    if (!AllButtonsNormal()) return Z_OK;
    BuildText();
    m_bTextPending = false;
  }
  ++m_nDrawCount;
  // Once the delay in draws has passed or the pen was pressed, the parent is told on this and
  // every later draw until it takes the screen away.
  if (m_nDrawCount >= m_nDelay || m_bSkip) {
    if (HasNextLevel())
      NotifyParent(kCmdNextLevel, 0, 0);
    else
      NotifyParent(kCmdNoNextLevel, m_params.score, 0);
  }
  return Z_OK;
}

ZRESULT CPuzzleLevelScreen::PenDown(int, int, const ZPoint*) {
  // A pen press anywhere skips the remaining delay; the notification still waits for the text.
  m_bSkip = true;
  return Z_OK;
}

}  // namespace orbello
