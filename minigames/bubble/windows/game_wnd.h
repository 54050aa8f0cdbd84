// The window one game of the bubble shooter is played in: it owns the field,
// the gun (with its board and score wheel) and the shot in flight, starts a
// new classic game, a puzzle level or the saved game, runs the game tick by
// tick (shot flight, the shot counter that pushes the field down and adds
// new rows, the loss and clear tests), maps keys and stylus to aiming and
// firing, and tells its parent when the game is lost or cleared or when the
// player opens the in-game menu. A tap in the info rectangle opens the about
// box ("message_box"): a modal box whose OK only closes it; the game waits
// while it is open.
//
// When it is destroyed it reports the points earned since its start score
// as water to the main program, and saves the running game into
// "gamestate.ino" of the program folder, or deletes the saved game when the
// game is over.
//
// Threads: Create, Tick, input and the destructor run under the application
// lock (the destructor also after the game thread has ended).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/ui/base_wnd.h"
#include "framework/ui/image_button.h"
#include "minigames/bubble/bubble.h"
#include "minigames/bubble/bubble_field.h"
#include "minigames/bubble/bubble_gun.h"
#include "minigames/bubble/sounds.h"
#include "minigames/shell/earnings.h"

class CInoFile;

// The bubble game pays water.
extern const CGameEarnings kOrbelloEarnings;  // "Orbello", "water"

// A classic difficulty: the ten keys of a gui section ("easy_lvl",
// "medium_lvl", "hard_lvl").
class CDifficultySettings {
 public:
  // A null name or a missing section leaves the settings as they are.
  void Load(const char* section);
  const std::string& GetName() const { return m_name; }

  int m_nFieldCols = 10;
  int m_nFieldInitRows = 3;
  int m_nShootsToFieldDown = 20;
  int m_nShootsToNewRow = 40;
  int m_nGunAmmoSize = 30;
  int m_nMaxAmmoBomb = 5;
  int m_nMaxAmmoPointers = 5;
  int m_nMaxAmmoMulticolors = 5;
  int m_nShowNextAmmo = 3;
  int m_nShootsToTraceOff = 3;

 private:
  std::string m_name;
};

class CBubbleGameWnd : public CBaseWnd {
 public:
  // Start requests (before Create) and game states (after it).
  enum : int { kStartContinue = 1, kStartClassic = 2, kStartPuzzle = 5 };
  enum : int { kPlaying = 0, kLost = 3, kCleared = 4 };
  enum : int { kClassic = 0, kPuzzle = 1 };
  // Notifications to the parent.
  static constexpr uint32_t kNotifyLost = 10002;            // p = the score
  static constexpr uint32_t kNotifyClassicCleared = 10003;  // p = the score
  static constexpr uint32_t kNotifyPuzzleCleared = 10004;
  static constexpr uint32_t kNotifyMenu = 10006;
  static constexpr int32_t kMenuButtonId = 10005;
  // The about box, shown on a tap in the info rectangle.
  static constexpr int32_t kAboutBoxId = 0x2000000;
  static constexpr const WCHAR* kAboutText = u"Vrn Orbello VGA 1.1\\nBurst three alike,\\nmind the rope!";
  static constexpr uint32_t kGameMusic = kBubbleGameMusic;
  static constexpr int kLossTicks = 40;
  static constexpr uint32_t kFadeStep = 17, kFadeMax = 150;
  // The difficulty a game falls back to when its start failed and none was
  // given.
  static constexpr const char* kFallbackDifficulty = "easy_lvl";

  CBubbleGameWnd();
  ~CBubbleGameWnd() override;

  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT DrawOverlay(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t code, uint32_t rawKey) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  // Shows the score on the board at once; only points above it are reported.
  virtual void SetStartScore(int score);

  void SetGameState(int state) { m_nGameState = state; }
  int GetGameState() const { return m_nGameState; }
  void SetDifficulty(const char* section) { m_settings.Load(section); }
  const std::string& GetDifficultyName() const { return m_settings.GetName(); }
  void SetGameType(int type) { m_nGameType = type; }
  int GetGameType() const { return m_nGameType; }
  void SetPuzzleSet(const std::string& set) { m_puzzleSet = set; }
  const std::string& GetPuzzleSet() const { return m_puzzleSet; }
  void SetPuzzleLevel(int level) { m_nPuzzleLevel = level; }
  int GetPuzzleLevel() const { return m_nPuzzleLevel; }
  int GetScore() const { return m_gun->GetScore(); }
  void SetGameOver() { m_bGameOver = true; }
  bool IsGameOver() const { return m_bGameOver; }
  void PlayGameMusic();

  // The saved game: written (or deleted when the game is over), read.
  ZRESULT SaveGame();
  ZRESULT LoadGame();
  ZRESULT StartPuzzleLevel(const std::string& level);
  ZRESULT ReportEarnings();

  // For tests and the benchmark.
  CBubbleField& Field() { return *m_field; }
  CBubbleGun& Gun() { return *m_gun; }
  const CBubble& Shot() const { return m_shot; }
  bool IsShotFlying() const { return m_shot.GetIndex() != 0; }
  int GetShootCounter() const { return m_nShootCounter; }
  const CDifficultySettings& Settings() const { return m_settings; }
  void SetShotIntervals(int fieldDown, int newRow);
  uint32_t GetFadeOpacity() const { return m_nFadeOpacity; }
  int GetLossCountdown() const { return m_nLossCountdown; }
  int GetStartScore() const { return m_nStartScore; }
  const plat::Rect& InfoRect() const { return m_infoRect; }
  // The about box while it is open, else null.
  CBaseWnd* AboutBox() const { return m_about.Get(); }

 private:
  void ReadLayout();
  void NewField();
  void StartClassic();
  void Fire();
  void PlacedShot();
  void ShowAbout();
  std::string SavePath() const;

  int m_nGameState = kStartClassic;
  int m_nGameType = kClassic;
  std::string m_puzzleSet;
  int m_nPuzzleLevel = 0;
  int m_nStartScore = 0;
  bool m_bGameOver = false;
  CDifficultySettings m_settings;
  int m_nShootCounter = 1;
  CBubble m_shot;
  std::unique_ptr<CBubbleField> m_field;
  std::unique_ptr<CBubbleGun> m_gun;
  bool m_bLeftHeld = false, m_bRightHeld = false;
  int m_nRotateStep = 0, m_nHeldTicks = 0;
  int m_nRotateIncrease = 100, m_nRotateTurboStep = 100, m_nRotateSwitch = 10;
  plat::Rect m_fieldRect{0, 0, 240, 320};
  plat::Rect m_infoRect{0, 0, 0, 0};
  std::string m_gameMode;
  int m_nLossCountdown = kLossTicks;
  uint32_t m_nFadeOpacity = 0;
  CImageButton m_menuButton;
  CWndRef m_about;
  std::string m_storeName = "OrbelloStdStore";
  bool m_bCreated = false;
};
