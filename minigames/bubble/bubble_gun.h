// The player's side of the bubble game: the crossbow turning about a fixed
// centre (angle in hundredths of a degree, 0 straight up, positive
// clockwise, within ±8000), firing and loading phases, the ammo rolling down
// the board against the peg, the aim trace count, the score (through the
// score wheel), the ammo list and its saved sections, and the board's
// drawing: washes, water, water wheel, the score wheel, the crossbow turned
// into a cached square (rendered again only when its angle or frame
// changes), the ammo, the peg and the aim trace.
//
// The crossbow's firing sound is a channel of its own, loaded from the sound
// store's section "crossbow_sound".
#pragma once

#include <memory>
#include <vector>

#include "framework/gfx/image_surface.h"
#include "minigames/shell/sound_pool.h"

#include "minigames/bubble/bubble.h"
#include "minigames/bubble/bubble_field.h"
#include "minigames/bubble/score_wheel.h"

class CInoFile;

class CBubbleGun : public CBubbleFieldGun {
 public:
  enum State { kReady = 0, kLoading = 1, kFiring = 3 };
  static constexpr int kMaxAngle = 8000;
  // What PenUp answers when the window is to fire.
  static constexpr int kFireRequest = 121212;
  // Draws GenerateAmmo makes per wanted entry before it falls back.
  static constexpr int kDrawsPerEntry = 1000;

  // Layout values ("main_wnd"); zero divisors are taken as 1.
  struct Settings {
    int gunCenterX = 0, gunCenterY = 0, gunRotCoeff = 100, bubYSpeed = 0;
    int topX = 0, topY = 0, botX = 0, botY = 0;
    int crossbowStartTick = 0, crossbowFrameSpeed = 0, loadFirst = 0, loadLast = 0;
    int fireFirst = 0, fireLast = 0, fireSpeed = 0, afterFirePause = 0;
    int bubblesStart = 0, bubblesEnd = 0, pegDownStart = 0, pegDownEnd = 0, pegUpStart = 0, pegUpEnd = 0;
    double firstDX = 0, firstDY = 0;
    int crossbowW = 0, crossbowH = 0;  // the crossbow frame
    plat::Rect crossbowRect, pegRect;
  };

  // One board visual: a sprite with its alpha mask at its layout place
  // (the size of its frame).
  struct Visual {
    CSprite sprite, mask;
    plat::Rect rect;
  };

  // Reads the layout keys, the board's visuals, the score wheel's layout and
  // the two trace prototypes, and loads the crossbow sound; ZE_FAIL when a
  // visual does not load (the values read stay).
  ZRESULT LoadLayout();
  // The board, the crossbow, the gun bubble, the ammo, the peg and the aim
  // trace (when shown). Z_E_INVALIDARG for a null target; ZE_FAIL when the
  // crossbow has no frames (nothing of it drawn, the rest is).
  ZRESULT Draw(plat::Surface* target);
  const Visual& Water() const { return m_water; }
  // The crossbow's visual (normally from the layout; its frame size must
  // then go into the settings too).
  Visual& Crossbow() { return m_crossbow; }
  int GetCrossbowFrame() const { return m_nCrossbowFrame; }
  // How many times the crossbow was turned into its work surfaces.
  int GetRenderCount() const { return m_nRenderCount; }
  Settings& Config() { return m_cfg; }
  CScoreWheel& Wheel() { return m_wheel; }

  void Rotate(int delta);
  int GetAngle() const { return m_nAngle; }
  void PenDown(int x, int y);
  void PenMove(int x, int y);
  int PenUp();
  int GetState() const { return m_nState; }
  // The crossbow tip for the current angle.
  void AimPoint(int* x, int* y) const;
  void ShotVelocity(double* dx, double* dy) const;
  // Fires the gun bubble: a copy is the window's shot.
  CBubble Fire();
  void Tick();
  int GetPhaseLength() const { return m_nPhaseLength; }
  // The aim trace for the current angle: a bubble of the gun bubble's size
  // flies from the crossbow centre like a shot, up to kTraceSteps steps,
  // without changing the field. The cell it sticks to, or (-1, -1); the
  // positions it passed (visible once above the tip) go to `dots`.
  static constexpr int kTraceSteps = 199;
  CBubbleCell Trace(std::vector<plat::Rect>* dots);

  void AddTraceShots(int n) override;
  void AddScore(int points) override;
  int GetScore() const { return m_wheel.GetScore(); }
  void SetScore(int score) { m_wheel.SetScore(score); }
  bool IsTraceShown() const { return m_bShowTrace; }
  int GetShootsToOff() const { return m_nShootsToOff; }

  // Ammo.
  ZRESULT Init(CBubbleField* field, int ammoSize, int queueLength, int maxBombs, int maxMulti, int maxPointers);
  ZRESULT GenerateAmmo(int maxBombs, int maxMulti, int maxPointers, bool force);
  ZRESULT FillQueue();
  ZRESULT AddAmmoToQueue(bool initial);
  ZRESULT LoadGunBubble();
  void Reload(bool keepList);
  ZRESULT LoadPuzzleAmmo(CBubbleField* field, const char* level);
  int Save(CInoFile& doc, int document);
  ZRESULT Load(CBubbleField* field, const CInoFile& store);

  void SetField(CBubbleField* field) { m_pField = field; }
  const std::vector<int>& AmmoList() const { return m_ammo; }
  const std::vector<CBubble>& Queue() const { return m_queue; }
  const CBubble& GunBubble() const { return m_gunBubble; }
  int GetPuzzleAmmoCount() const { return m_nPuzzleAmmoCount; }

 private:
  double Slope() const;
  void RollingVelocity(double* dx, double* dy) const;
  int BoardY(double x, int height) const;
  bool OnField(int index) const;
  bool Queued(int index) const;
  int AmmoIndex(int index) const;
  void StartLoading();
  void StepFrames(int speed, int last);
  void MovePeg();
  void RollAmmo();
  ZRESULT DrawCrossbow(plat::Surface& target);
  void DrawTrace(plat::Surface& target);

  Settings m_cfg;
  Visual m_backWash, m_frontWash, m_water, m_boardWash, m_peg, m_crossbow, m_wheelVisual;
  std::unique_ptr<CImageSurface> m_work, m_workMask;
  int m_nRenderedAngle = 0, m_nRenderedFrame = -1, m_nRenderCount = 0;
  CBubble m_bigTrace, m_smallTrace;
  std::vector<plat::Rect> m_traceDots;
  CSoundChannel m_crossbowSound;
  CScoreWheel m_wheel;
  CBubbleField* m_pField = nullptr;
  int m_nAngle = 0;
  bool m_bDragging = false;
  int m_nLastX = 0;
  int m_nState = kReady;
  int m_nTick = 0, m_nPhaseLength = 0, m_nCountdown = 0;
  bool m_bFramesDone = false;
  int m_nCrossbowFrame = 0;
  int m_nPegOffset = 0;
  bool m_bShowTrace = false;
  int m_nShootsToOff = 0;
  bool m_bWheelSpinning = false;
  CBubble m_gunBubble;
  std::vector<CBubble> m_queue;
  std::vector<int> m_ammo;
  int m_nShowRandBubble = 0;
  int m_nRandBubblesCount = 0;
  int m_nCurRandBubble = -1;
  int m_issuedBombs = 0, m_issuedMulti = 0, m_issuedPointers = 0;
  int m_maxBombs = 0, m_maxMulti = 0, m_maxPointers = 0;
  int m_nPuzzleAmmoCount = -1;
};
