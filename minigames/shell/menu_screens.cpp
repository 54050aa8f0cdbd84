/*
 * Builds the menu screens both games share from their table rows and adds each screen's own
 * behaviour on top of CMenuScreen. A table screen's Create runs the base steps in a fixed order
 * and then calls AfterButtons, where a screen adds what needs its buttons to exist: disabled
 * captions, the scroll view, the soft keyboard and edit box. Each overriding LoadSignDescription
 * calls the base first, reads extra keys from the same gui section and returns the base's result
 * unchanged. Options turns pen positions on two bars into speaker volumes. High scores and
 * instructions wait in Draw until every wanted button shows its normal look, while name entry and
 * the in-game menu intercept button messages before passing the rest to the base.
 */
#include "minigames/shell/menu_screens.h"

#include <algorithm>
#include <string>

#include "framework/app/sound_object.h"
#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/gfx/char_lists.h"
#include "framework/ui/edit_box.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/message_box.h"
#include "framework/ui/scroll_view.h"
#include "framework/ui/text_label.h"
#include "suite/game_services.h"
#include "platform/sound/sound.h"
#include "platform/system/text.h"

namespace {

// Label ids are this base plus the entry index; an entry's name and score labels share the same
// id.
constexpr int32_t kLabelIdBase = 70000;
constexpr int32_t kScrollViewId = 18700;
constexpr int32_t kHelpImageId = 18701;
// These two ids match the instructions row's up and down buttons (18501, 18505), so FindButton
// reaches them and the scroll view is told to use them.
constexpr int32_t kUpButtonId = 18501;
constexpr int32_t kDownButtonId = 18505;
constexpr int32_t kEditId = 16501;
constexpr int32_t kKeyboardId = 16502;
// Matches the id of "addhscore_ok_btn" in the add-score row, so a press of that button or an Enter
// key can be recognised here.
constexpr int32_t kOkButtonId = 16503;
// Music volumes below this stop the menu music and volumes at or above it play it, when the set's
// musicFollowsVolume is on.
constexpr int kMusicThreshold = 10;

// Inclusive on all four edges: with left 10 and right 20, both x = 10 and x = 20 count as inside.
bool Contains(const plat::Rect& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

}  // namespace

// Returns null when the image key is missing or 0, when there is no package list, or when
// CreateFontFromPack fails; a missing alpha key is passed as 0.
std::unique_ptr<CBitmapFont> MenuSectionFont(const CInoSection& s, const char* imageKey, const char* alphaKey) {
  const uint32_t image = s.GetUInt(imageKey, 0);
  if (image == 0 || g_pWndPackList == nullptr) return nullptr;
  auto font = std::make_unique<CBitmapFont>();
  if (CreateFontFromPack(g_pWndPackList, font.get(), image, s.GetUInt(alphaKey, 0), u"@EN") == nullptr)
    return nullptr;
  return font;
}

plat::Rect MenuSectionRect(const CInoSection& s, const char* key) {
  // Starts zeroed, so a section without the key gives an all-zero rectangle.
  plat::Rect r{};
  s.GetRect(key, r);
  return r;
}

// --- Table-built screens -----------------------------------------------------------

MenuSpec SharedMenuSpec(SharedMenu menu, uint32_t buttonStyle, bool loadsState) {
  // Buttons use the defaults of MenuButtonSpec: wanted visible, advancing by BetweenButtonsTicks,
  // not asking. Several buttons share one command: the five classic score buttons send 14102 and
  // the three instruction page buttons send 18602.
  switch (menu) {
    case SharedMenu::kMain:
      return {"mainmenu_wnd", u"main_menu", buttonStyle,
              {{"mainmenu_newgame_btn", 11001, kCmdMainNewGame},
               {"mainmenu_options_btn", 11002, kCmdMainOptions},
               {"mainmenu_highscored_btn", 11003, kCmdMainHighScores},
               {"mainmenu_instructions_btn", 11004, kCmdMainInstructions},
               {"mainmenu_back_btn", 11005, kCmdMainBack}},
              loadsState};
    case SharedMenu::kClassicScores:
      return {"hs_classic_wnd", u"hs_classic", buttonStyle,
              {{"hs_classic_1_btn", 14001, 14102},
               {"hs_classic_2_btn", 14002, 14102},
               {"hs_classic_3_btn", 14003, 14102},
               {"hs_classic_4_btn", 14004, 14102},
               {"hs_classic_5_btn", 14005, 14102},
               {"hs_classic_back_btn", 14006, kCmdClassicScoresBack}},
              loadsState};
    case SharedMenu::kContinue:
      return {"continue_wnd", u"continue_menu", buttonStyle,
              {{"continue_continue_btn", 16001, kCmdContinue},
               {"continue_menu_btn", 16002, kCmdContinueMenu},
               {"continue_back_btn", 16003, kCmdContinueBack}},
              loadsState};
    case SharedMenu::kAddScore:
      return {"addhscores_wnd", u"addhscores", buttonStyle,
              {{"addhscore_under_btn", 16504, 16602}, {"addhscore_ok_btn", 16503, kCmdAddScoreOk}}, loadsState};
    case SharedMenu::kLose:
      return {"youlose_wnd", u"you_lose", buttonStyle,
              {{"youlose_playagain_btn", 17001, kCmdLosePlayAgain}, {"youlose_mainmenu_btn", 17002, kCmdLoseMainMenu}},
              loadsState};
    case SharedMenu::kWin:
      // No buttons at all, so this screen closes only through its show time or a tap.
      return {"youwin_wnd", u"you_win", buttonStyle, {}, loadsState};
    case SharedMenu::kInstructions:
      return {"instructions_wnd", u"instructions", buttonStyle,
              {{"instructions_up_btn", 18501, 18603},
               {"instructions_1_btn", 18502, 18602},
               {"instructions_2_btn", 18503, 18602},
               {"instructions_3_btn", 18504, 18602},
               {"instructions_down_btn", 18505, 18604},
               {"instructions_back_btn", 18506, kCmdInstructionsBack}},
              loadsState};
  }
  // Only reached for a value outside the enum; the empty section name makes the later
  // LoadSignDescription fail.
  return {"", u"", 0, {}, false};
}

// Keeps references to the set and to one of its rows, so the set must outlive the screen.
CTableMenuScreen::CTableMenuScreen(const MenuScreenSet& set, const MenuSpec& spec)
    : CMenuScreen(*set.policy), m_set(set), m_spec(spec) {}

CMainMenuScreen::CMainMenuScreen(const MenuScreenSet& set) : CTableMenuScreen(set, set.mainMenu) {}
CContinueScreen::CContinueScreen(const MenuScreenSet& set) : CTableMenuScreen(set, set.continueMenu) {}
CYouLoseScreen::CYouLoseScreen(const MenuScreenSet& set) : CTableMenuScreen(set, set.lose) {}
CYouWinScreen::CYouWinScreen(const MenuScreenSet& set) : CTableMenuScreen(set, set.win) {}
CCloseScreen::CCloseScreen(const MenuScreenSet& set) : CTableMenuScreen(set, set.close) {}
COptionsScreen::COptionsScreen(const MenuScreenSet& set) : CTableMenuScreen(set, set.options) {}
CHighScoresScreen::CHighScoresScreen(const MenuScreenSet& set, bool puzzle)
    : CTableMenuScreen(set, puzzle ? set.puzzleScores : set.classicScores) {}
CInstructionsScreen::CInstructionsScreen(const MenuScreenSet& set) : CTableMenuScreen(set, set.instructions) {}
CAddHighScoreScreen::CAddHighScoreScreen(const MenuScreenSet& set) : CTableMenuScreen(set, set.addScore) {}
CInGameMenuScreen::CInGameMenuScreen(const MenuScreenSet& set) : CTableMenuScreen(set, set.inGameMenu) {}

// The order matters. The window and OnCreated come first; the sign then gives the show delay and
// button spacing that AddButton needs to time each button; buttons are added in table order so
// each appearance follows the one before. LoadMenuState runs last because it needs m_sMenuName and
// the buttons whose visible flags it restores. Results of the steps are ignored, so this always
// returns Z_OK.
ZRESULT CTableMenuScreen::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CreateFromDescription(id, rect, parent, style, m_spec.buttonStyle);
  m_sMenuName = m_spec.menuName;
  LoadSignDescription(m_spec.section);
  for (const MenuButtonSpec& b : m_spec.buttons) AddButton(b.section, b.id, b.command, b.wanted, b.advance);
  AfterButtons();
  if (m_spec.loadsState) LoadMenuState();
  return Z_OK;
}

// Runs inside CreateFromDescription, before the sign and buttons exist; the section is only loaded
// into m_sound and is never played.
void CYouLoseScreen::OnCreated() {
  if (m_set.loseSoundSection != nullptr) m_sound.LoadFromDescription(m_set.loseSoundSection);
}

// Played once, at the set's end volume, after the buttons have been added.
void CYouLoseScreen::AfterButtons() { CSoundPool::Instance().PlaySound(m_set.loseSound, m_set.endSoundVolume, 1); }

void CYouWinScreen::OnCreated() {
  if (m_set.winSoundSection != nullptr) m_sound.LoadFromDescription(m_set.winSoundSection);
}

void CYouWinScreen::AfterButtons() {
  // With this command set, the base's Tick (once the show time passes) or a tap sends 17603 to the
  // parent.
  SetCloseCommand(kCmdWinClosed);
  CSoundPool::Instance().PlaySound(m_set.winSound, m_set.endSoundVolume, 1);
}

// Replaces the base entirely: only the two button timings are read. No sign, background, show time
// or close-on-tap is loaded, and it fails without the section.
ZRESULT CCloseScreen::LoadSignDescription(const char* section) {
  const CInoSection* s = GuiStore().FindSection(section);
  if (s == nullptr) return ZE_FAIL;
  m_nButtonsShowDelay = s->GetInt("ButtonsShowDelayTicks", 0);
  m_nBetweenButtons = s->GetInt("BetweenButtonsTicks", 0);
  return Z_OK;
}

// --- Intro ---------------------------------------------------------------------------

ZRESULT CIntroScreen::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CBaseWnd::Create(id, rect, parent, style);
  const CInoSection* s = GuiStore().FindSection("intro_wnd");
  const uint32_t image = s != nullptr ? s->GetUInt("introBackground", 0) : 0;
  // The countdown falls back to 30 when either the section or the key is missing.
  m_nCountdown = s != nullptr ? s->GetInt("ticksToClose", 30) : 30;
  // The background is loaded only when the id is nonzero and a package list exists; otherwise Draw
  // draws nothing.
  if (image != 0 && g_pWndPackList != nullptr) m_background.LoadFromPack(g_pWndPackList->FindPack(image), image);
  return Z_OK;
}

ZRESULT CIntroScreen::Draw(plat::Surface& target, int x, int y, intptr_t) {
  if (m_background.GetFrameCount() > 0) {
    // Uses the window rectangle itself as the source, so the part of the image under the window is
    // drawn at the window's position.
    const plat::Rect source = m_rcWindow;
    m_background.Draw(target, -1, x + m_rcWindow.left, y + m_rcWindow.top, &source);
  }
  return Z_OK;
}

ZRESULT CIntroScreen::Tick(uint32_t) {
  // Sends 10104 only on the tick where the countdown reaches 0; after that it stays at 0 and
  // nothing more is sent. A ticksToClose of 0 or less never closes by time.
  if (m_nCountdown > 0 && --m_nCountdown == 0) NotifyParent(kCmdIntroDone, 0, 0);
  return Z_OK;
}

int32_t CIntroScreen::KeyDown(int32_t, uint32_t) {
  // Sends at once on any key, whatever the countdown; the tap handler below does the same.
  NotifyParent(kCmdIntroDone, 0, 0);
  return 0;
}

ZRESULT CIntroScreen::PenDown(int, int, const ZPoint*) {
  NotifyParent(kCmdIntroDone, 0, 0);
  return Z_OK;
}

// --- Options ---------------------------------------------------------------------------

COptionsScreen::~COptionsScreen() {
  // Saves the speaker's current volumes when the screen goes, so changes made on the bars persist.
  if (g_pSpeaker != nullptr) {
    WriteSoundVolume(g_pSpeaker->volumeSounds());
    WriteMusicVolume(g_pSpeaker->volumeMusics());
  }
  // Releases a capture left by a drag that never got its pen-up, so capture does not stay on a
  // deleted window.
  if (GetCaptureWnd() == this) SetCapture(nullptr);
}

ZRESULT COptionsScreen::LoadSignDescription(const char* section) {
  const ZRESULT r = CMenuScreen::LoadSignDescription(section);
  const CInoSection* s = GuiStore().FindSection(section);
  if (s == nullptr) return r;
  m_soundRect = MenuSectionRect(*s, "sound_vol_rect");
  m_musicRect = MenuSectionRect(*s, "music_vol_rect");
  const uint32_t soundId = s->GetUInt("sound_vol_img", 0), musicId = s->GetUInt("music_vol_img", 0),
                 backId = s->GetUInt("vol_back_img", 0);
  // All three images come from one package: the first nonzero id whose package is found.
  CResPack* pack = nullptr;
  if (g_pWndPackList != nullptr)
    for (uint32_t id : {soundId, musicId, backId})
      if (pack == nullptr && id != 0) pack = g_pWndPackList->FindPack(id);
  const auto load = [&](CSprite& sprite, uint32_t id, plat::Rect* rect) {
    // On a load failure the rectangle keeps its section values; the track has no rectangle and is
    // drawn at each bar's top-left.
    if (id == 0 || pack == nullptr || sprite.LoadFromPack(pack, id) != Z_OK || rect == nullptr) return;
    int w = 0, h = 0;
    sprite.GetFrameSize(&w, &h, -1);
    // The bar takes its image's size. For example, sound_vol_rect with left 20 and top 100 and a
    // 128x16 image gives 20, 100, 148, 116.
    rect->right = rect->left + w;
    rect->bottom = rect->top + h;
  };
  load(m_soundBar, soundId, &m_soundRect);
  load(m_musicBar, musicId, &m_musicRect);
  load(m_back, backId, nullptr);
  return r;
}

void COptionsScreen::AfterButtons() {
  // The bars' captions take no input.
  for (int32_t id : {13001, 13002, 13003, 13004})
    if (CMenuButton* b = FindButton(id)) b->m_bInputEnabled = 0;
}

ZRESULT COptionsScreen::DrawOverlay(plat::Surface& target, int x, int y, intptr_t arg) {
  // The base draws the ropes first (when the policy puts them over the buttons), so the bars are
  // drawn on top.
  CMenuScreen::DrawOverlay(target, x, y, arg);
  // The bars stay hidden until the draw count passes the last button's show tick, which is when
  // the last button starts to appear.
  if (m_nDrawCount <= m_nLastShowTick || g_pSpeaker == nullptr) return Z_OK;
  const int ox = x + m_rcWindow.left, oy = y + m_rcWindow.top;
  const auto bar = [&](CSprite& image, const plat::Rect& r, int volume) {
    if (m_back.GetFrameCount() > 0) m_back.Draw(target, -1, ox + r.left, oy + r.top, nullptr, plat::kBlitKeySrc);
    if (image.GetFrameCount() > 0) {
      // The bar is cut at the volume's share of its width. For example, a 128-wide bar at volume
      // 32 draws 128 * 32 / 64 = 64 pixels, and volume 0 gives width 0, so nothing is drawn.
      const plat::Rect source{0, 0, r.Width() * std::clamp(volume, 0, 64) / 64, r.Height()};
      if (source.right > 0) image.Draw(target, -1, ox + r.left, oy + r.top, &source, plat::kBlitKeySrc);
      // The bar image's animation advances on every overlay draw, even when its width is 0.
      image.Tick();
    }
  };
  bar(m_soundBar, m_soundRect, g_pSpeaker->volumeSounds());
  bar(m_musicBar, m_musicRect, g_pSpeaker->volumeMusics());
  return Z_OK;
}

int COptionsScreen::VolumeAt(const plat::Rect& bar, int x) {
  // A bar without width (no image, no rect) takes no taps.
  if (bar.right <= bar.left) return -1;
  // Taps past either end count as the end: with left 20 and right 148, x = 84 gives 64 / 128 * 64
  // = 32, and x = 200 gives 64. The result is truncated.
  x = std::clamp(x, bar.left, bar.right);
  return static_cast<int>(static_cast<double>(x - bar.left) / (bar.right - bar.left) * 64.0);
}

void COptionsScreen::SetSound(int x) {
  const int v = VolumeAt(m_soundRect, x);
  if (v >= 0 && g_pSpeaker != nullptr) g_pSpeaker->volumeSounds(v);
}

void COptionsScreen::SetMusic(int x) {
  const int v = VolumeAt(m_musicRect, x);
  if (v < 0 || g_pSpeaker == nullptr) return;
  g_pSpeaker->volumeMusics(v);
  if (!m_set.musicFollowsVolume) return;
  // Reads the volume back from the speaker, and PlayMusic is called again on every move of a drag
  // above the threshold.
  if (g_pSpeaker->volumeMusics() < kMusicThreshold)
    CSoundPool::Instance().StopMusic();
  else
    CSoundPool::Instance().PlayMusic(Policy().menuMusic, Policy().musicVolume, 0);
}

ZRESULT COptionsScreen::PenDown(int x, int y, const ZPoint*) {
  // The sound bar is tested first, so a point in both bars sets the sound volume. The width test
  // keeps an all-zero rectangle from catching taps at 0, 0. Capture makes pen moves outside the
  // window still arrive.
  if (Contains(m_soundRect, x, y) && m_soundRect.right > m_soundRect.left) {
    SetSound(x);
    m_bDragSound = true;
    SetCapture(this);
  } else if (Contains(m_musicRect, x, y) && m_musicRect.right > m_musicRect.left) {
    SetMusic(x);
    m_bDragMusic = true;
    SetCapture(this);
  }
  return Z_OK;
}

ZRESULT COptionsScreen::PenMove(int x, int, const ZPoint*) {
  // Only x is used, so dragging off the bar vertically keeps changing the volume.
  if (m_bDragSound)
    SetSound(x);
  else if (m_bDragMusic)
    SetMusic(x);
  return Z_OK;
}

ZRESULT COptionsScreen::PenUp(int, int, const ZPoint*) {
  // Ends both drags, whichever was running.
  m_bDragSound = m_bDragMusic = false;
  if (GetCaptureWnd() == this) SetCapture(nullptr);
  return Z_OK;
}

// --- High scores ------------------------------------------------------------------------

CHighScoresScreen::~CHighScoresScreen() { m_labels.clear(); }

ZRESULT CHighScoresScreen::LoadSignDescription(const char* section) {
  const ZRESULT r = CMenuScreen::LoadSignDescription(section);
  // The fonts are kept as members because the labels built later hold raw pointers to them.
  if (const CInoSection* s = GuiStore().FindSection(section)) {
    m_nameFont = MenuSectionFont(*s, "name_font", "name_font_alpha");
    m_scoreFont = MenuSectionFont(*s, "score_font", "score_font_alpha");
  }
  return r;
}

ZRESULT CHighScoresScreen::Draw(plat::Surface& target, int x, int y, intptr_t arg) {
  CMenuScreen::Draw(target, x, y, arg);
  // Runs once: the pending flag is cleared even when BuildEntries fails for lack of entries, so a
  // later SetEntries does not build labels.
  if (m_bEntriesPending && AllButtonsNormal()) {
    BuildEntries();
    m_bEntriesPending = false;
  }
  return Z_OK;
}

ZRESULT CHighScoresScreen::BuildEntries() {
  if (m_pEntries == nullptr) return ZE_FAIL;
  // Section names come from the menu name: menu "hs_classic" and entry index 0 give
  // "hs_classic_score1".
  const std::string prefix = m_sMenuName.ToUtf8() + "_score";
  for (size_t i = 0; i < m_pEntries->size(); ++i) {
    const CInoSection* s = GuiStore().FindSection((prefix + std::to_string(i + 1)).c_str());
    // An entry without its section is skipped, but its index is still used up, so later entries
    // keep their own section numbers.
    if (s == nullptr) continue;
    const CScoreEntry& e = (*m_pEntries)[i];
    const int32_t id = kLabelIdBase + static_cast<int32_t>(i);
    auto name = std::make_unique<CTextLabel>();
    name->CreateWithFont(id, MenuSectionRect(*s, "nameField"), this, kWndStyleKeyedBlit, m_nameFont.get(),
                         e.name.c_str(), kLabelAlignLeft, 0xFFFFFF);
    auto score = std::make_unique<CTextLabel>();
    score->CreateWithFont(id, MenuSectionRect(*s, "scoreField"), this, kWndStyleKeyedBlit, m_scoreFont.get(),
                          plat::FormatW(u"%d", e.score).c_str(), kLabelAlignLeft, 0xFFFFFF);
    m_labels.push_back(std::move(name));
    m_labels.push_back(std::move(score));
  }
  return Z_OK;
}

// --- Instructions ---------------------------------------------------------------------------

CInstructionsScreen::~CInstructionsScreen() {
  // The help image was created inside the scroll view, so it is released before the scroll view.
  m_pHelp.reset();
  m_pScroll.reset();
}

ZRESULT CInstructionsScreen::LoadSignDescription(const char* section) {
  const ZRESULT r = CMenuScreen::LoadSignDescription(section);
  if (const CInoSection* s = GuiStore().FindSection(section)) m_scrollRect = MenuSectionRect(*s, "scroll_rect");
  return r;
}

void CInstructionsScreen::AfterButtons() {
  m_pScroll = std::make_unique<CScrollView>();
  // Created after the buttons because it needs FindButton for the up and down buttons. It stays
  // hidden until ShowHelp runs.
  m_pScroll->CreateFromId(kScrollViewId, m_scrollRect, this, kWndStyleKeyedBlit | kScrollViewKeepItems, 0);
  if (const CInoSection* s = GuiStore().FindSection("help_image")) {
    m_pHelp = std::make_unique<CImageCtrl>();
    m_pHelp->CreateFromSection(kHelpImageId, nullptr, m_pScroll.get(), 0, s);
    m_pScroll->AddItem(m_pHelp.get(), 0);
  }
  m_pScroll->SetScrollButtonId(kScrollButtonUp, kUpButtonId);
  m_pScroll->SetScrollButtonId(kScrollButtonDown, kDownButtonId);
  for (int32_t id : {kUpButtonId, kDownButtonId})
    if (CMenuButton* b = FindButton(id)) b->m_pOwner = m_pScroll.get();
  m_pScroll->SetScrollSteps(kAxisVertical, 2, 10, 30);
  m_pScroll->UpdateLayout(false, true);
  m_pScroll->m_bVisible = 0;
}

void CInstructionsScreen::ShowHelp() {
  if (m_pScroll) m_pScroll->m_bVisible = 1;
}

ZRESULT CInstructionsScreen::Draw(plat::Surface& target, int x, int y, intptr_t arg) {
  CMenuScreen::Draw(target, x, y, arg);
  // While the help is pending, Draw shows it as soon as every wanted button has its normal look,
  // and does nothing else on that frame.
  if (m_bHelpPending) {
    if (AllButtonsNormal()) {
      ShowHelp();
      m_bHelpPending = false;
    }
    return Z_OK;
  }
  for (int32_t id : {kUpButtonId, kDownButtonId}) {
    CMenuButton* b = FindButton(id);
    // After that, an up or down button found in its pressed look is put back to the normal look on
    // the next draw.
    if (b != nullptr && b->GetState() == kMenuLookPressed) b->SetState(kMenuLookNormal, true);
  }
  return Z_OK;
}

// --- Name entry ---------------------------------------------------------------------------

namespace {

CSoftKeyboard::Key CharKey(uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
  // The four pages are: normal, shifted, and the two byte values given for pages 2 and 3. The
  // width is left at 0 until BuildMenuKeyboardRows sets it.
  return CSoftKeyboard::Key{0, {p0, p1, p2, p3}, 0};
}

// The control code goes on pages 1 and 3, and 0 on pages 0 and 2.
CSoftKeyboard::Key ControlKey(uint8_t code) { return CSoftKeyboard::Key{0, {0, code, 0, code}, 0}; }

// A run of character keys: the Latin pages from two texts, the Cyrillic
// ones from two byte strings (Windows-1251).
void AddKeys(std::vector<CSoftKeyboard::Key>& row, const char* latin, const char* shifted, const char* cyr,
             const char* cyrUpper) {
  // The loop runs over the length of `latin`, so the other three strings must be at least that
  // long.
  for (size_t i = 0; latin[i] != 0; ++i)
    row.push_back(CharKey(static_cast<uint8_t>(latin[i]), static_cast<uint8_t>(shifted[i]),
                          static_cast<uint8_t>(cyr[i]), static_cast<uint8_t>(cyrUpper[i])));
}

}  // namespace

MenuKeyboardRows BuildMenuKeyboardRows(const MenuKeyboardWidths& widths) {
  // Row sizes after the pushes are 13, 13, 12, 12 and 6, matching the widths the header describes.
  MenuKeyboardRows r(5);
  AddKeys(r[0], "1234567890-=", "1234567890-=", "1234567890-=", "1234567890-=");
  r[0].push_back(ControlKey(8));
  r[1].push_back(ControlKey(9));
  AddKeys(r[1], "qwertyuiop[]", "QWERTYUIOP{}", "\xE9\xF6\xF3\xEA\xE5\xED\xE3\xF8\xF9\xE7\xF5\xFA",
          "\xC9\xD6\xD3\xCA\xC5\xCD\xC3\xD8\xD9\xC7\xD5\xDA");
  r[2].push_back(ControlKey(20));
  AddKeys(r[2], "asdfghjkl;", "ASDFGHJKL:", "\xF4\xFB\xE2\xE0\xEF\xF0\xEE\xEB\xE4\xE6",
          "\xD4\xDB\xC2\xC0\xCF\xD0\xCE\xCB\xC4\xC6");
  r[2].push_back(ControlKey(19));
  r[3].push_back(ControlKey(16));
  AddKeys(r[3], "zxcvbnm,./", "ZXCVBNM<>?", "\xFF\xF7\xF1\xEC\xE8\xF2\xFC\xE1\xFE.", "\xDF\xD7\xD1\xCC\xC8\xD2\xDC\xC1\xDE,");
  r[3].push_back(CharKey('\'', '"', 0, 0));
  r[4].push_back(ControlKey(17));
  r[4].push_back(CharKey('`', '~', 0xB8, 0xA8));
  r[4].push_back(CharKey('|', '/', 0, 0));
  r[4].push_back(CharKey(' ', ' ', ' ', ' '));
  r[4].push_back(ControlKey(37));
  r[4].push_back(ControlKey(39));
  for (size_t i = 0; i < r.size(); ++i)
    for (size_t k = 0; k < r[i].size() && k < widths[i].size(); ++k) r[i][k].width = widths[i][k];
  return r;
}

CAddHighScoreScreen::~CAddHighScoreScreen() {
  // Focus moves to the parent, or is cleared when the edit box holds it, before the edit box is
  // deleted, so focus never points at a freed control.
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
  m_editFont = MenuSectionFont(*s, "edit_font", "edit_font_alpha");
  m_nKeyboardImage = s->GetUInt("keyboard_img", 0);
  m_keyboardRect = MenuSectionRect(*s, "keyboard_rect");
  for (int i = 0; i < 5; ++i)
    m_rowRects[i] = MenuSectionRect(*s, ("keyboard_line" + std::to_string(i + 1) + "_rect").c_str());
  m_editRect = MenuSectionRect(*s, "edit_rect");
  return r;
}

void CAddHighScoreScreen::AfterButtons() {
  m_pKeyboard = std::make_unique<CSoftKeyboard>();
  m_pKeyboard->CreateFromIds(kKeyboardId, m_keyboardRect, this, kWndStyleKeyedBlit, m_nKeyboardImage, 2);
  const MenuKeyboardRows& rows = m_set.keyboardRows();
  // At most five rows are added, one per row rectangle, even if the set's function returns more.
  for (size_t i = 0; i < rows.size() && i < 5; ++i)
    m_pKeyboard->AddRow(m_rowRects[i], rows[i].data(), static_cast<int32_t>(rows[i].size()));
  m_pEdit = std::make_unique<CEditBox>();
  m_pEdit->CreateWithFont(kEditId, m_editRect, this, 0, m_editFont.get(), kEditFilterDigits | kEditFilterLetters, 0, 0,
                          10);
  m_pEdit->SetMaxLength(kMaxName);
  m_pEdit->m_bPad = 1;
  m_pEdit->m_chFill = u'_';
  // The edit box takes focus so that typed and soft-keyboard keys reach it.
  SetFocus(m_pEdit.get());
}

void CAddHighScoreScreen::TakeName() {
  // Copies the edit text at the moment OK is pressed or Enter is typed; GetName returns this copy,
  // not the live text.
  if (m_pEdit) m_name = m_pEdit->m_text;
}

intptr_t CAddHighScoreScreen::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // The name is taken before the base starts the OK button's pressed look, so it is set before the
  // command goes out.
  if (type == kWndMsgPressed && a == kOkButtonId) TakeName();
  if (type == kWndMsgKeyTyped && (p == 13 || p == 19)) {
    TakeName();
    // Enter acts like a click by putting OK straight into its pressed look; when that look ends,
    // the base sends OK's command. The key is not passed on to the base.
    if (CMenuButton* ok = FindButton(kOkButtonId)) ok->SetState(kMenuLookPressed, true);
    return 0;
  }
  return CMenuScreen::OnMessage(type, p, a);
}

// An empty entry is reported as "no name".
CWideString CAddHighScoreScreen::GetName() const { return m_name.IsEmpty() ? CWideString(u"no name") : m_name; }

// --- In-game menu -------------------------------------------------------------------------

CInGameMenuScreen::~CInGameMenuScreen() { delete m_box.Get(); }

CMessageBox* CInGameMenuScreen::GetQuestion() const { return static_cast<CMessageBox*>(m_box.Get()); }

bool CInGameMenuScreen::Asks(int32_t id) const {
  // Looks the button up in this screen's table row; ids that are not in the row, or not marked to
  // ask, return false.
  for (const MenuButtonSpec& b : m_spec.buttons)
    if (b.id == id) return b.asks;
  return false;
}

intptr_t CInGameMenuScreen::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  if (type == kWndMsgAnimationEnd && Asks(static_cast<int32_t>(a))) {
    m_pAsking = FindButton(static_cast<int32_t>(a));
    // Only the end of the pressed look opens the question. Other animation ends of an asking
    // button are answered here and never reach the base, so an asking button never sends its
    // command through the base.
    if (m_pAsking == nullptr || m_pAsking->GetState() != kMenuLookPressed) return kWndAnswer;
    // Only one question is open at a time; a second press while it is open just waits for the
    // answer.
    if (m_box.Get() == nullptr) {
      CMessageBox* box = CMessageBox::Open(kQuestionId, u"This will end \\nyour current game!\\nAre you sure?",
                                           0x2030200, GuiStore().FindSection("message_box"), this);
      if (box == nullptr) {
        // If the box cannot be opened, the button goes back to its appearing look and no command
        // is sent.
        m_pAsking->SetState(kMenuLookAppearing, true);
        return 0;
      }
      m_box = CWndRef(box);
    }
    return 0;
  }
  // Answers are matched to the open box by its window address; answers from other windows fall
  // through to the base.
  if (type == kWndMsgBoxAnswer && reinterpret_cast<const CBaseWnd*>(p) == m_box.Address()) {
    if (a == kMsgBoxAnswerOk && m_pAsking != nullptr) {
      // OK sends the asking button's command directly. The box reference is not reset here.
      NotifyParent(static_cast<uint32_t>(m_pAsking->m_nCommand), 0, 0);
    } else if (a == kMsgBoxAnswerCancel && m_pAsking != nullptr) {
      // Cancel rewinds both looks to their first frame and shows the appearing look, so the button
      // drops in again. The reference is then dropped so the next press opens a new question.
      RestartMenuLook(*m_pAsking, kMenuLookAppearing);
      RestartMenuLook(*m_pAsking, kMenuLookPressed);
      m_pAsking->SetState(kMenuLookAppearing, true);
      m_box.Reset();
    }
    return 0;
  }
  return CMenuScreen::OnMessage(type, p, a);
}
