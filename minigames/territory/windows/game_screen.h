// The window in which the territory game is played: CGameScreen holds the
// field, the top panel (menu button, score, lives, laser image) and the
// level banner; it starts new games, loads the next level, continues and
// writes the saved game (section "game_save" of the settings document in
// the user store), hands the field its ticks, frames and input, and tells
// its parent (the main window) when the game is lost.
//
// Commands that go to the main window: 20003 (menu button, from the panel),
// 0xF000002 (game lost, every tick while the lives are 0), 20006 (level
// done, sent by the field). NextLevel answers 0xF000001 after the last level.
//
// Threads: Tick on the game thread, drawing and input on the window thread,
// all under the application lock. The banner flips the display from inside
// the command's handling, under that lock.
#pragma once

#include <climits>
#include <cstdint>

#include "framework/core/ino_file.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/image_button.h"
#include "framework/ui/text_label.h"
#include "suite/game_services.h"
#include "minigames/territory/game_field.h"

namespace plat {
class Display;
}

constexpr uint32_t kCmdMenuButton = 20003;
constexpr int32_t kIdScoreLabel = 20004;
constexpr int32_t kIdLivesLabel = 20005;
constexpr int32_t kIdTopPanel = 99861;
constexpr ZRESULT kResultLastLevelPassed = 0xF000001;
constexpr uint32_t kCmdGameLost = 0xF000002;

// The saved game: difficulty, level, score and lives at that level's start,
// then four zeros.
struct CGameSave {
  int difficulty = 1, level = 1, score = 0, lives = 0;
};
// Replaces any "game_save" section by a new one in the document.
ZRESULT WriteGameSave(CInoFile& store, int document, const CGameSave& save);
// The first "game_save" section's "param"; false when there is none.
bool ReadGameSave(const CInoFile& store, CGameSave* out);
// HasGameSave and DeleteGameSave are the suite's (suite/game_services.h).

class CLevelBanner {
 public:
  CLevelBanner() = default;
  ~CLevelBanner();
  CLevelBanner(const CLevelBanner&) = delete;
  CLevelBanner& operator=(const CLevelBanner&) = delete;
  // Keeps the section and the display, reads the image, text centre, font
  // and colour.
  ZRESULT Load(const CInoSection* section, plat::Display* display);
  // Darkens the back buffer, draws the banner with the level number and
  // flips at once. Z_E_INVALIDARG without a back buffer.
  ZRESULT Show(int level, uint32_t blitFlags);
  // The same drawing onto a surface of the screen's size, without a flip.
  void Draw(plat::Surface& target, int level, uint32_t blitFlags);

 private:
  const CInoSection* m_pSection = nullptr;
  plat::Display* m_pDisplay = nullptr;
  plat::Rect m_rect;
  CSprite m_image;
  ZPoint m_textCenter{0, 0};
  CBitmapFont* m_pFont = nullptr;
  ZColorRef m_nColor = 0;
};

class CTopPanel : public CBaseWnd {
 public:
  CTopPanel() = default;
  ~CTopPanel() override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  ZRESULT PenDown(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenUp(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenDoubleClick(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenMove(int, int, const ZPoint*) override { return 0; }
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  // rect null: the section's "rect".
  using CBaseWnd::Create;
  virtual ZRESULT Create(int32_t id, const plat::Rect* rect, CBaseWnd* parent, uint32_t style);

  CGameField* m_pField = nullptr;
  plat::Surface m_back;
  CImageButton* m_pMenuButton = nullptr;
  CTextLabel* m_pScore = nullptr;
  CTextLabel* m_pLives = nullptr;
  CBitmapFont* m_pScoreFont = nullptr;
  CBitmapFont* m_pLivesFont = nullptr;
  int m_nShownScore = 0, m_nShownLives = 0;
};

class CGameScreen : public CBaseWnd {
 public:
  CGameScreen();
  ~CGameScreen() override;
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT DrawOverlay(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t code, uint32_t rawKey) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  ZRESULT NewGame(int difficulty, int level);
  ZRESULT NextLevel();
  ZRESULT ContinueSavedGame();
  int PointsSinceLastReport();
  void ClearField() { m_field.Clear(); }
  void ResumeGame();
  void PauseGame() { m_field.PauseSounds(); }
  void ReleaseImages() { m_field.ReleaseObjectImages(); }
  void LoadImages() { m_field.LoadObjectImages(); }
  void SaveGame();

  // The display the banner draws on (before Create), the main window's
  // background lent to the field, and the settings document of the user
  // store the saved game goes to.
  void SetDisplay(plat::Display* display) { m_pDisplay = display; }
  void SetBackgroundSprite(const CSprite* sprite) { m_pBackground = sprite; }
  void SetSettingsDocument(int document) { m_nDocument = document; }

  CGameField& Field() { return m_field; }
  CTopPanel& TopPanel() { return m_panel; }
  int GetLevel() const { return m_nLevel; }
  int GetLevelLimit() const { return m_nLevelLimit; }
  bool IsLevelLoaded() const { return m_bLevelLoaded; }
  // The banner of a level stays over the field this many ticks after the
  // level is loaded; the field waits and takes no presses meanwhile.
  static constexpr int kBannerTicks = 45;
  int GetBannerTicks() const { return m_nBannerTicks; }

 private:
  ZRESULT LoadCurrentLevel();
  void ReadAllLevels(bool newGame);

  CGameField m_field;
  CTopPanel m_panel;
  CLevelBanner m_banner;
  plat::Display* m_pDisplay = nullptr;
  const CSprite* m_pBackground = nullptr;
  int m_nDocument = 0;
  int m_nDifficulty = 1;
  int m_nLevel = 1;
  int m_nLevelLimit = INT_MAX;  // until "all_levels" is read: a missing level fails into the menu
  int m_nLastReported = 0;
  bool m_bLevelLoaded = false;
  int m_nBannerTicks = 0;
};
