/*
 * Holds one game's progress and its current level. StartNewGame and LoadSavedGame build the sprite
 * and brick-type catalogues once, set the counters and make a level object. CreateLevel hands that
 * object to the manager, and NextLevel moves the level number on until the level data runs out,
 * which marks the game finished. The manager reports score codes through AddPoints and deaths
 * through LoseLife. Save and Load keep the counters in the "gamestate" section, next to the
 * level's own data.
 */
#include "minigames/paddle/game_state.h"

#include <algorithm>
#include <cstdlib>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/settings_file.h"
#include "framework/core/stores.h"
#include "framework/gfx/char_lists.h"
#include "framework/gfx/text_draw.h"
#include "minigames/paddle/manager.h"
#include "platform/system/text.h"

CPaddleGameState::CPaddleGameState() { LoadPanelFont(); }

CPaddleGameState::~CPaddleGameState() {
  m_pLevel.reset();
  m_pFont.reset();
}

void CPaddleGameState::InitCatalogs() {
  if (m_bInitDone != 0) return;
  m_types.Build();
  m_sprites.LoadAll();
  m_bInitDone = 1;
}

int CPaddleGameState::StartNewGame() {
  InitCatalogs();
  m_nLevel = 1;
  m_nLives = kStartLives;
  m_nScore = 0;
  m_nStartScore = 0;
  // When there is no level 1, the counters stay reset but the game is not marked as in progress.
  if (CreateLevel() == 0) return 0;
  m_bLevelsFinished = 0;
  m_bGameInProgress = 1;
  return 1;
}

int CPaddleGameState::LoadSavedGame(const CWideString& path) {
  InitCatalogs();
  if (path.IsEmpty()) return 0;
  CInoFile store;
  store.SetScramble(1);
  // The store is read scrambled. A failed read or a file without "gamestate" gives 0 before any
  // counter changes.
  if (LoadOwnFile(store, path, "saved game", kMaxSavedGameBytes) < 0 || store.FindSection("gamestate") == nullptr)
    return 0;
  Load(store);
  m_bLevelsFinished = 0;
  // This is taken after Load, so the start score is the saved score and not 0.
  m_nStartScore = m_nScore;
  m_bGameInProgress = 1;
  return 1;
}

int CPaddleGameState::CreateLevel() {
  // The old level is freed before the new one is made. The manager's StartLevel clears its
  // pointers without touching the old level.
  m_pLevel.reset();
  m_pLevel = std::make_unique<CLevel>(&m_sprites, &m_types);
  if (m_pLevel->LoadLevel(m_nLevel) == 0) return 0;
  if (m_pManager != nullptr) m_pManager->StartLevel(m_pLevel.get(), this);
  return 1;
}

int CPaddleGameState::NextLevel() {
  // The number stays raised even when there is no such level, and the game is then marked
  // finished.
  ++m_nLevel;
  if (CreateLevel() != 0) return 1;
  m_bLevelsFinished = 1;
  if (m_pManager != nullptr) m_pManager->Clear();
  return 0;
}

void CPaddleGameState::AddPoints(int code) {
  // A saved game without a level number must not make the threshold 0.
  const int level = std::max(m_nLevel, 1);
  // Worked example: level 2 gives a threshold of 2500, and code 7 gives 7*2*0.25+0.5 = 4 points.
  // At level 8, code 25 gives 50.5, which is clamped to 25.
  const int threshold = static_cast<int>(level * 0.25 * 5000.0);
  const int points = std::clamp(static_cast<int>(code * level * 0.25 + 0.5), 0, 25);
  const int before = m_nScore / threshold;
  m_nScore += points;
  // A life is added each time the score crosses a multiple of the threshold. For example, at level
  // 1 a score of 1249 plus 2 points is 1251, and 1251/1250 rises from 0 to 1.
  if (m_nScore / threshold > before) ++m_nLives;
}

// Lives never go below -1.
void CPaddleGameState::LoseLife() { m_nLives = std::max(m_nLives - 1, -1); }

void CPaddleGameState::AddLife() { m_nLives = std::min(m_nLives + 1, kMaxItemLives); }

int CPaddleGameState::Save(CInoFile& store, int document) const {
  // The section is added under the given document, and a null section gives ZE_FAIL before
  // anything is written.
  CInoSection* s = store.GetSection(store.AddSection(document, "gamestate", CInoFile::kSectionRoom));
  if (s == nullptr) return ZE_FAIL;
  s->SetInt("m_bLevelsFinished", m_bLevelsFinished);
  s->SetInt("m_bGameInProgress", m_bGameInProgress);
  s->SetInt("m_bInitDone", m_bInitDone);
  s->SetInt("m_nLevel", m_nLevel);
  s->SetInt("m_nLives", m_nLives);
  s->SetInt("m_nScore", m_nScore);
  // The level appends its own sections to the same store and document.
  if (m_pLevel) m_pLevel->Save(store, document);
  return 0;
}

int CPaddleGameState::Load(const CInoFile& store) {
  const CInoSection* s = store.FindSection("gamestate");
  if (s == nullptr) return ZE_FAIL;
  m_bLevelsFinished = s->GetInt("m_bLevelsFinished", 0);
  m_bGameInProgress = s->GetInt("m_bGameInProgress", 0);
  m_bInitDone = s->GetInt("m_bInitDone", 0);
  // Missing keys read 0, and AddPoints treats level 0 as level 1.
  m_nLevel = s->GetInt("m_nLevel", 0);
  m_nLives = s->GetInt("m_nLives", 0);
  m_nScore = s->GetInt("m_nScore", 0);
  m_pLevel.reset();
  m_pLevel = std::make_unique<CLevel>(&m_sprites, &m_types);
  // The level is started on the manager only when LoadSaved returns 0.
  if (m_pLevel->LoadSaved(store) == 0 && m_pManager != nullptr) m_pManager->StartLevel(m_pLevel.get(), this);
  return 0;
}

int CPaddleGameState::LoadPanelFont() {
  m_pFont.reset();
  const CInoSection* s = GuiStore().FindSection("score_panel");
  if (s == nullptr) return ZE_FAIL;
  const uint32_t imageId = s->GetUInt("font", 0), alphaId = s->GetUInt("font_a", 0);
  void *image = nullptr, *alpha = nullptr;
  uint32_t imageSize = 0, alphaSize = 0;
  // If either id is 0 or the image cannot be read, there is no font, and DrawPanel uses the
  // default text instead.
  if (imageId == 0 || alphaId == 0 || !g_ResPackList.ReadItem(imageId, &image, &imageSize)) return ZE_FAIL;
  if (!g_ResPackList.ReadItem(alphaId, &alpha, &alphaSize)) {
    std::free(image);
    return ZE_FAIL;
  }
  auto font = std::make_unique<CBitmapFont>();
  if (LoadFontImagesFromMemory(font.get(), 0, image, imageSize, alpha, alphaSize) != Z_OK ||
      font->BuildWithCharset(kCharsetEN) != Z_OK)
    return ZE_FAIL;
  m_pFont = std::move(font);
  return 0;
}

void CPaddleGameState::DrawPanel(plat::Surface& target) const {
  auto draw = [&](int x, int value) {
    const std::u16string text = plat::FormatW(u"%d", value);
    if (m_pFont) DrawBitmapText(target, x, 9, text.c_str(), m_pFont.get());
    else DrawDefaultText(target, x, 9, text.c_str(), 0xFFFFFF);
  };
  draw(330, m_nScore);
  // Lives are hidden at 0 or -1.
  if (m_nLives > 0) draw(260, m_nLives);
  draw(170, m_nLevel);
}
