/*
 * Implements the saved-game helpers, the level banner, the top panel and the game screen. NewGame,
 * ContinueSavedGame and NextLevel set the difficulty, level, score and lives, then
 * LoadCurrentLevel shows the banner, clears the field and loads the level. While m_nBannerTicks
 * counts down, Tick leaves the field still and presses are dropped. The panel polls the field's
 * score and lives on each tick and changes its labels only when they differ. SaveGame stores the
 * values the level started with, and only while a level is loaded; the destructor calls it.
 */
#include "minigames/territory/windows/game_screen.h"

#include <cstdio>
#include <string>

#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "framework/gfx/image_surface.h"
#include "framework/gfx/text_draw.h"
#include "minigames/territory/cutter.h"
#include "platform/kit/blit.h"
#include "platform/kit/display.h"
#include "platform/system/random.h"
#include "platform/system/time.h"

namespace {

// A number in a format ("%d", "x%d") as wide text.
CWideString FormatNumber(const char* format, int value) {
  // 32 bytes hold any int with the short prefixes used here, and each byte is widened one to one,
  // so "x%d" with 3 becomes u"x3".
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, format, value);
  std::u16string wide;
  for (const char* c = narrow; *c; ++c) wide.push_back(static_cast<char16_t>(*c));
  return CWideString(wide.c_str());
}

}  // namespace

// --- Saved game --------------------------------------------------------------------

ZRESULT WriteGameSave(CInoFile& store, int document, const CGameSave& save) {
  // Deleting first keeps a single "game_save" section in the store.
  DeleteGameSave(store);
  int index = store.AddSection(document, "game_save", CInoFile::kSectionRoom);
  if (index < 0) return ZE_FAIL;
  const int values[8] = {save.difficulty, save.level, save.score, save.lives, 0, 0, 0, 0};
  return store.GetSection(index)->SetEightInts("param", values) >= 0 ? Z_OK : ZE_FAIL;
}

bool ReadGameSave(const CInoFile& store, CGameSave* out) {
  const CInoSection* s = store.FindSection("game_save");
  int v[8];
  // A missing section or "param" key returns false and leaves *out untouched.
  if (s == nullptr || !s->GetEightInts("param", v)) return false;
  // out may be null when the caller only asks whether a save exists.
  if (out) *out = CGameSave{v[0], v[1], v[2], v[3]};
  return true;
}

// --- Level banner ---------------------------------------------------------------------

CLevelBanner::~CLevelBanner() { delete m_pFont; }

ZRESULT CLevelBanner::Load(const CInoSection* section, plat::Display* display) {
  m_pSection = section;
  m_pDisplay = display;
  // The section and display are kept even when the section is null; then nothing else is read and
  // Draw only darkens the target.
  if (section == nullptr) return ZE_NOSECTION;
  section->GetRect("rect", m_rect);
  uint32_t img = section->GetUInt("img", 0);
  // The old image is released first, so a second Load does not keep the previous one; an id of 0
  // or an unknown pack leaves the sprite empty.
  m_image.Release(true);
  if (CResPack* pack = img ? g_ResPackList.FindPack(img) : nullptr) m_image.LoadFromPack(pack, img);
  section->GetPoint("text_center", m_textCenter);
  delete m_pFont;
  m_pFont = LoadSectionFont(section, "text");
  section->GetColor("text_color", m_nColor);
  return Z_OK;
}

void CLevelBanner::Draw(plat::Surface& target, int level, uint32_t blitFlags) {
  plat::Rect oldClip = target.Clip();
  target.SetClip(nullptr);
  plat::FillRect(target, nullptr, 0, 128);
  if (m_image.GetFrameCount() > 0) m_image.Draw(target, -1, m_rect.left, m_rect.top, nullptr, blitFlags | plat::kBlitKeySrc);
  // The clip is restored before the text, so the level number is clipped to the caller's area
  // while the fill and image are not.
  target.SetClip(&oldClip);
  if (m_pFont != nullptr) {
    plat::BlitFx fx;
    fx.color = m_nColor;
    CWideString text = FormatNumber("%d", level);
    // A non-zero colour draws the glyphs filled with that colour; zero uses the font's own pixels.
    DrawBitmapText(target, m_textCenter.x, m_textCenter.y, text.c_str(), m_pFont, plat::kTextCenter, 0,
                   m_nColor ? plat::kBlitColorFill : 0, m_nColor ? &fx : nullptr);
  }
}

ZRESULT CLevelBanner::Show(int level, uint32_t blitFlags) {
  // Without a display or a back buffer nothing is drawn and Z_E_INVALIDARG is returned.
  plat::Surface* back = m_pDisplay ? m_pDisplay->BackBuffer() : nullptr;
  if (back == nullptr) return Z_E_INVALIDARG;
  Draw(*back, level, blitFlags);
  return m_pDisplay->Flip();
}

// --- Top panel ------------------------------------------------------------------------------

CTopPanel::~CTopPanel() {
  delete m_pMenuButton;
  delete m_pScore;
  delete m_pLives;
  delete m_pScoreFont;
  delete m_pLivesFont;
}

ZRESULT CTopPanel::Create(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style) {
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  const CInoSection* s = GuiStore().FindSection("game_menu_top");
  if (s == nullptr) return ZE_NOSECTION;
  plat::Rect rc;
  // A given rect takes precedence over the section's "rect".
  if (rect != nullptr) rc = *rect; else s->GetRect("rect", rc);
  CBaseWnd::Create(id, rc, parent, style);
  void* block = nullptr;
  uint32_t size = 0;
  CImageSurface image;
  uint32_t backId = s->GetUInt("back_img", 0);
  // A missing or unreadable back image fails Create after the base window exists; the button and
  // labels are then never made, and Tick copes with their null pointers.
  if (backId == 0 || !g_pWndPackList->ReadItem(backId, &block, &size) || image.LoadFromMemory(0, block, size) != Z_OK)
    return ZE_FAIL;
  m_back = std::move(static_cast<plat::Surface&>(image));
  // The menu button is optional and is made only when its section exists.
  if (const CInoSection* btn = GuiStore().FindSection("game_menu_menu_btn")) {
    m_pMenuButton = new CImageButton();
    m_pMenuButton->CreateFromSection(static_cast<int32_t>(kCmdMenuButton), nullptr, this, 0, btn);
  }
  plat::Rect scoreRc, livesRc;
  s->GetRect("score_rect", scoreRc);
  s->GetRect("lifes_rect", livesRc);
  m_pScoreFont = LoadSectionFont(s, "score");
  m_pLivesFont = LoadSectionFont(s, "lifes");
  ZColorRef scoreColor = 0, livesColor = 0;
  s->GetColor("score_color", scoreColor);
  s->GetColor("lifes_color", livesColor);
  m_pScore = new CTextLabel();
  m_pScore->CreateWithFont(kIdScoreLabel, scoreRc, this, 2, m_pScoreFont, u"0", kLabelAlignLeft, scoreColor);
  m_pLives = new CTextLabel();
  m_pLives->CreateWithFont(kIdLivesLabel, livesRc, this, 2, m_pLivesFont, u"0", kLabelAlignCenter, livesColor);
  return Z_OK;
}

ZRESULT CTopPanel::Draw(plat::Surface& target, int x, int y, intptr_t arg) {
  if (m_back.IsValid()) plat::Blit(target, x + m_rcWindow.left, y + m_rcWindow.top, m_back);
  if (m_pField) m_pField->DrawLaser(target, x, y, static_cast<uint32_t>(arg) | kDrawLaserImage);
  return Z_OK;
}

ZRESULT CTopPanel::Tick(uint32_t) {
  if (m_pField == nullptr) return Z_OK;
  // The cached values avoid formatting and setting the text on each tick when nothing has changed.
  if (m_pField->m_nScore != m_nShownScore) {
    m_nShownScore = m_pField->m_nScore;
    if (m_pScore) m_pScore->SetText(FormatNumber("%d", m_nShownScore));
  }
  if (m_pField->m_nLives != m_nShownLives) {
    m_nShownLives = m_pField->m_nLives;
    if (m_pLives) m_pLives->SetText(FormatNumber("x%d", m_nShownLives));
  }
  return Z_OK;
}

intptr_t CTopPanel::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  intptr_t base = CBaseWnd::OnMessage(type, p, a);
  // Only the menu button's click is forwarded, to the owner that CGameScreen::Create sets to the
  // main window, with the panel as parameter.
  if (base == 0) return 0;
  if (type != kWndMsgClick) return kWndAnswer;
  if (a == static_cast<intptr_t>(kCmdMenuButton))
    CBaseWnd::SendTo(m_pOwner, kCmdMenuButton, reinterpret_cast<intptr_t>(this), kCmdMenuButton);
  return 0;
}

// --- Game screen --------------------------------------------------------------------------

CGameScreen::CGameScreen() { m_panel.m_pField = &m_field; }

// Saving on destruction keeps the level-start state whenever the screen goes away mid-game.
CGameScreen::~CGameScreen() { SaveGame(); }

ZRESULT CGameScreen::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  CBaseWnd::Create(id, rect, parent, style | kWndStyleOverlay);
  // Seeding from the tick count makes the random sequence differ between runs.
  plat::SRand(plat::TickCount());
  // The banner keeps m_pDisplay now, so SetDisplay must come before Create.
  m_banner.Load(GuiStore().FindSection("next_level_wnd"), m_pDisplay);
  m_panel.Create(kIdTopPanel, nullptr, this, 0);
  m_panel.m_pOwner = parent;
  m_field.SetMainWnd(parent);
  m_field.Clear();
  SetFocus(this);
  return Z_OK;
}

void CGameScreen::ReadAllLevels(bool newGame) {
  const CInoSection* all = GameStore().FindSection("all_levels");
  if (all == nullptr) return;
  int dif[4] = {0, 0, 0, 0};
  // The first value of "dif<difficulty>_level" is the last level: with difficulty 2 and
  // "dif2_level" = 10, a saved level 12 is pulled back to 10.
  if (all->GetFourInts(NumberedKey("dif%d_level", m_nDifficulty).c_str(), dif)) m_nLevelLimit = dif[0];
  if (m_nLevel > m_nLevelLimit) m_nLevel = m_nLevelLimit;
  // Only a new game takes "start_score" and "start_lifes"; a continued game keeps its saved
  // values.
  if (!newGame) return;
  int score = all->GetInt("start_score", 0), lives = all->GetInt("start_lifes", 0);
  // The last-reported score starts here too, so PointsSinceLastReport does not count the start
  // score as earned.
  m_field.m_nScore = m_field.m_nScoreAtLevelStart = m_nLastReported = score;
  m_field.m_nLives = m_field.m_nLivesAtLevelStart = lives;
}

ZRESULT CGameScreen::LoadCurrentLevel() {
  // The banner is flipped to the display before the field is cleared and loaded, and its countdown
  // starts whatever the load returns.
  m_banner.Show(m_nLevel, 0);
  m_nBannerTicks = kBannerTicks;
  m_field.Clear();
  m_field.SetBackImage(m_pBackground);
  m_field.LoadDescription(GameStore().FindSection("game_filed"));
  return m_field.LoadLevel(&GameStore(), m_nDifficulty, m_nLevel);
}

ZRESULT CGameScreen::NewGame(int difficulty, int level) {
  SetFocus(this);
  DeleteGameSave(UserStore());
  m_nDifficulty = difficulty;
  m_nLevel = level;
  // These 5 lives stay only when "all_levels" is missing; otherwise ReadAllLevels replaces them
  // with "start_lifes".
  m_field.m_nLives = 5;
  ReadAllLevels(true);
  ZRESULT r = LoadCurrentLevel();
  m_bLevelLoaded = r == Z_OK;
  return r;
}

ZRESULT CGameScreen::NextLevel() {
  SetFocus(this);
  ++m_nLevel;
  // With a limit of 10, finishing level 10 makes m_nLevel 11, so nothing is loaded and
  // kResultLastLevelPassed is returned.
  if (m_nLevel > m_nLevelLimit) {
    m_bLevelLoaded = false;  // a game won is over: nothing to continue
    return kResultLastLevelPassed;
  }
  ZRESULT r = LoadCurrentLevel();
  // The level-start values are taken after the load, so a save made during this level restores the
  // score and lives it began with.
  m_field.m_nScoreAtLevelStart = m_field.m_nScore;
  m_field.m_nLivesAtLevelStart = m_field.m_nLives;
  m_bLevelLoaded = r == Z_OK;
  return r;
}

ZRESULT CGameScreen::ContinueSavedGame() {
  SetFocus(this);
  CGameSave save;
  if (!ReadGameSave(UserStore(), &save)) return ZE_FAIL;
  m_nDifficulty = save.difficulty;
  m_nLevel = save.level;
  m_field.m_nScore = m_field.m_nScoreAtLevelStart = m_nLastReported = save.score;
  m_field.m_nLives = m_field.m_nLivesAtLevelStart = save.lives;
  ReadAllLevels(false);
  ZRESULT r = LoadCurrentLevel();
  m_bLevelLoaded = r == Z_OK;
  return r;
}

int CGameScreen::PointsSinceLastReport() {
  // Negative differences give 0, but m_nLastReported still follows the score, so later points
  // count from the lower value.
  int points = m_field.m_nScore - m_nLastReported;
  m_nLastReported = m_field.m_nScore;
  return points > 0 ? points : 0;
}

void CGameScreen::ResumeGame() {
  m_field.ResumeSounds();
  // The game music plays through the application's sound bank (its key 3);
  // the shell that owns the bank starts it.
}

void CGameScreen::SaveGame() {
  // Nothing is written after a win, a loss or a failed load, because each of these leaves
  // m_bLevelLoaded false.
  if (!m_bLevelLoaded) return;
  CGameSave save{m_nDifficulty, m_nLevel, m_field.m_nScoreAtLevelStart, m_field.m_nLivesAtLevelStart};
  WriteGameSave(UserStore(), m_nDocument, save);
}

ZRESULT CGameScreen::Draw(plat::Surface& target, int x, int y, intptr_t) {
  target.SetClip(nullptr);
  m_field.Draw(target, x + m_rcWindow.left, y + m_rcWindow.top);
  target.SetClip(nullptr);
  return Z_OK;
}

ZRESULT CGameScreen::DrawOverlay(plat::Surface& target, int x, int y, intptr_t arg) {
  ZRESULT r = m_field.DrawLaser(target, x + m_rcWindow.left, y + m_rcWindow.top,
                                static_cast<uint32_t>(arg) | kDrawLaserBeam);
  // The banner is painted over the field on each overlay frame while its ticks last: 45 ticks at
  // 30 per second is 1.5 seconds.
  if (m_nBannerTicks > 0) m_banner.Draw(target, m_nLevel, 0);
  return r;
}

ZRESULT CGameScreen::Tick(uint32_t) {
  if (m_nBannerTicks > 0) {  // the field waits while the banner shows
    --m_nBannerTicks;
    return Z_OK;
  }
  m_field.Step();
  // The command goes out on every tick while the lives stay 0, and no save is written from then
  // on.
  if (m_field.m_nLives == 0) {
    // A game lost is over: it is not offered to continue with the lives of
    // its level's start.
    m_bLevelLoaded = false;
    NotifyParent(kCmdGameLost, reinterpret_cast<intptr_t>(this), m_nId);
  }
  return Z_OK;
}

int32_t CGameScreen::KeyDown(int32_t code, uint32_t) {
  // Key downs are dropped during the banner, but key ups always reach the field, so a held key is
  // still released.
  if (m_nBannerTicks == 0) m_field.OnKeyDown(code);
  return 0;
}
int32_t CGameScreen::KeyUp(int32_t code, uint32_t) {
  m_field.OnKeyUp(code);
  return 0;
}
// Only pen down is blocked during the banner; up, double click and move always reach the field.
ZRESULT CGameScreen::PenDown(int x, int y, const ZPoint*) { return m_nBannerTicks > 0 ? 0 : m_field.OnPenDown(x, y); }
ZRESULT CGameScreen::PenUp(int x, int y, const ZPoint*) { return m_field.OnPenUp(x, y); }
ZRESULT CGameScreen::PenDoubleClick(int x, int y, const ZPoint*) { return m_field.OnPenDoubleClick(x, y); }
ZRESULT CGameScreen::PenMove(int x, int y, const ZPoint*) { return m_field.OnPenMove(x, y); }

intptr_t CGameScreen::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  intptr_t base = CBaseWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  // After the base handling, clicks are answered with 0 and every other message with kWndAnswer.
  return type == kWndMsgClick ? 0 : kWndAnswer;
}
