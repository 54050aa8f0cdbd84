// One game of the paddle game: level number, lives, score and flags, the
// catalogues shared by all levels (sprites and brick types) and the current
// level. It turns score events into points and extra lives and starts the
// levels on the game manager.
//
// Score events: 4 a brick broken not by a ball, 5 a brick hit and left
// standing, 7 a brick broken by a ball or rocket, 25 a bonus item caught.
//
// Only the game window's tick and draw use it, under the application lock.
#pragma once

#include <memory>

#include "framework/core/wide_string.h"
#include "framework/gfx/bitmap_font.h"
#include "minigames/paddle/bricks.h"
#include "minigames/paddle/game_sprites.h"
#include "platform/kit/surface.h"

class CCaromixManager;
class CInoFile;

class CPaddleGameState {
 public:
  static constexpr int kStartLives = 5;
  static constexpr int kMaxItemLives = 99;

  // Loads the panel font.
  CPaddleGameState();
  ~CPaddleGameState();
  CPaddleGameState(const CPaddleGameState&) = delete;
  CPaddleGameState& operator=(const CPaddleGameState&) = delete;

  void SetManager(CCaromixManager* manager) { m_pManager = manager; }

  // Builds the catalogues once, then level 1 with 5 lives and no score.
  // 1, or 0 when there is no level 1.
  int StartNewGame();
  // Builds the catalogues once, then the saved game of `path` (loaded
  // unscrambled) with its level started; the start score is the saved
  // score. 1, or 0 when the path is empty or the file does not load or has
  // no "gamestate" (the file stays either way).
  int LoadSavedGame(const CWideString& path);
  // A new level object for the current level number, started on the
  // manager; 0 when the level text has no such level.
  int CreateLevel();
  // The next level; 0 (the game is won) when there is none.
  int NextLevel();

  void AddPoints(int code);
  void LoseLife();
  void AddLife();
  bool IsOver() const { return m_bLevelsFinished != 0 || m_nLives <= 0; }
  bool IsRunning() const { return m_bGameInProgress != 0 && !IsOver(); }

  // The section "gamestate", then the level's brick sections. 0, or
  // 0xC8660001 when the section cannot be added.
  int Save(CInoFile& store, int document) const;
  // Reads "gamestate" and the bricks, and starts the level. 0, or 0xC8660001
  // without "gamestate".
  int Load(const CInoFile& store);

  // Score, lives (when above 0) and level on the top strip.
  void DrawPanel(plat::Surface& target) const;
  // From the gui section "score_panel" ("font", "font_a"); 0xC8660001 when
  // it cannot be made (the panel then uses the default font).
  int LoadPanelFont();

  int GetLevel() const { return m_nLevel; }
  int GetLives() const { return m_nLives; }
  int GetScore() const { return m_nScore; }
  int GetStartScore() const { return m_nStartScore; }
  bool LevelsFinished() const { return m_bLevelsFinished != 0; }
  bool InitDone() const { return m_bInitDone != 0; }
  void SetLevel(int level) { m_nLevel = level; }
  void SetLives(int lives) { m_nLives = lives; }
  void SetScore(int score) { m_nScore = score; }
  void SetInProgress(int on) { m_bGameInProgress = on; }
  CGameSprites& Sprites() { return m_sprites; }
  CBrickTypeCatalog& Types() { return m_types; }
  CLevel* GetLevelObject() const { return m_pLevel.get(); }
  // Builds the catalogues when not yet done.
  void InitCatalogs();

 private:
  CGameSprites m_sprites;
  CBrickTypeCatalog m_types;
  int m_bLevelsFinished = 0;
  int m_bGameInProgress = 0;
  int m_bInitDone = 0;
  int m_nLevel = 0;
  int m_nLives = 0;
  int m_nScore = 0;
  int m_nStartScore = 0;
  std::unique_ptr<CLevel> m_pLevel;
  CCaromixManager* m_pManager = nullptr;
  std::unique_ptr<CBitmapFont> m_pFont;
};
