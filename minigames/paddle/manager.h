// The game manager: one level of the ball-and-paddle game. It owns the
// paddle, the shared ball kind, up to 256 balls, 3 falling items, 20 rockets,
// 100 effect groups, the life-lost sequence and the level's background, ticks
// them once per game tick and draws them into the game window's back surface
// once per frame. The game state hands it a new level whenever one starts.
//
// Each list keeps its live entries first, in order; adding beyond a limit is
// skipped. Only the game window's tick and draw use the manager, under the
// application lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/gfx/image_surface.h"
#include "platform/kit/surface.h"

class CBall;
class CBallKind;
class CBonusItem;
class CBrickField;
class CEffect;
class CGameSprites;
class CLevel;
class CLifeLostEffect;
class CPaddle;
class CPaddleGameState;
class CRocket;

class CCaromixManager {
 public:
  static constexpr int kMaxBalls = 256;
  static constexpr int kMaxItems = 3;
  static constexpr int kMaxRockets = 20;
  static constexpr int kMaxEffects = 100;

  // Update input flags.
  static constexpr int kInputLeft = 1;
  static constexpr int kInputRight = 2;
  static constexpr int kInputFire = 4;
  static constexpr int kInputStylus = 8;

  // Reads the background thresholds from the level text and preloads the
  // sound pool.
  CCaromixManager();
  ~CCaromixManager();
  CCaromixManager(const CCaromixManager&) = delete;
  CCaromixManager& operator=(const CCaromixManager&) = delete;

  void SetSurface(plat::Surface* surface);
  // 1 started; 0 when the game is over, a level or state is missing, or the
  // paddle cannot be made.
  int StartLevel(CLevel* level, CPaddleGameState* state);
  // One game tick; stylus x in pixels.
  void Update(int flags, int stylusX);
  void Draw();
  int IsLevelCleared();
  // Forgets the level and deletes everything of it; 0 when there was none.
  int Clear();
  // Start of a level and of every new life.
  void Reset();

  // Services for the game's objects.
  void AddScore(int code);
  void AddItem(int id, int x, int y, int vx, int vy);
  void ApplyItem(int id);
  void SplitBalls(int count, int size, int num, int den);
  void SetAllBallsSpeed(int up);
  void FireRockets();
  void AddSparks(int x, int y, int angle);
  void AddBrickDebris(int column, int row, bool byForce);
  bool AnyBallOnPaddle() const;
  void ResetLoopDetectors();
  // The gui section (null: "background"); 0, or 0xC8660001 without one.
  int LoadBackground(const char* section);
  void AddStuckBall();

  // The background index (1..5) of a level number.
  int BackgroundIndex(int level) const;
  const int* Thresholds() const { return m_thresholds; }

  CLevel* GetLevel() const { return m_pLevel; }
  CPaddleGameState* GetState() const { return m_pState; }
  CGameSprites* GetSprites() const { return m_pSprites; }
  CBrickField* GetField() const { return m_pField; }
  CPaddle* GetPaddle() const { return m_pPaddle.get(); }
  CBallKind* GetBallKind() const { return m_pBallKind.get(); }
  CLifeLostEffect* GetLifeLost() const { return m_pLifeLost.get(); }
  const CImageSurface* GetBackground() const { return m_pBackground.get(); }
  int BallCount() const { return static_cast<int>(m_balls.size()); }
  CBall* GetBall(int i) const { return m_balls[static_cast<size_t>(i)].get(); }
  int ItemCount() const { return static_cast<int>(m_items.size()); }
  CBonusItem* GetItem(int i) const { return m_items[static_cast<size_t>(i)].get(); }
  int RocketCount() const { return static_cast<int>(m_rockets.size()); }
  CRocket* GetRocket(int i) const { return m_rockets[static_cast<size_t>(i)].get(); }
  int EffectCount() const { return static_cast<int>(m_effects.size()); }
  int GetDeathCountdown() const { return m_nDeathCountdown; }
  int GetRocketCountdown() const { return m_nRocketCountdown; }
  bool ItemsAllowed() const { return m_bItemsAllowed; }
  bool FallingBricks() const { return m_bFallingBricks; }

  // For tests and the saved game: a free ball at a position and angle.
  CBall* AddFreeBall(int x, int y, int angle);

 private:
  void PaddleInput(int flags, int x);
  void UpdateBalls();
  // False when the level changed inside the pass.
  bool UpdateItems();
  void UpdateRockets();
  void UpdateEffects();
  void StartLifeLost();
  void DeleteAll();
  // Runs a level change that an item asked for; true when one ran.
  bool RunPendingLevelChange();

  CLevel* m_pLevel = nullptr;
  CGameSprites* m_pSprites = nullptr;
  plat::Surface* m_pSurface = nullptr;
  CPaddleGameState* m_pState = nullptr;
  CBrickField* m_pField = nullptr;
  std::unique_ptr<CPaddle> m_pPaddle;
  std::unique_ptr<CLifeLostEffect> m_pLifeLost;
  std::unique_ptr<CBallKind> m_pBallKind;
  std::vector<std::unique_ptr<CBall>> m_balls;
  std::vector<std::unique_ptr<CBonusItem>> m_items;
  std::vector<std::unique_ptr<CRocket>> m_rockets;
  std::vector<std::unique_ptr<CEffect>> m_effects;
  int m_nDeathCountdown = -1;
  bool m_bItemsAllowed = true;
  bool m_bFallingBricks = false;
  int m_nRocketCountdown = 0;
  int m_thresholds[5] = {1, 1, 1, 1, 1};
  std::unique_ptr<CImageSurface> m_pBackground;
  // An item asked for the next level; it runs once the item pass is over.
  bool m_bNextLevelPending = false;
  bool m_bInItemPass = false;
};
