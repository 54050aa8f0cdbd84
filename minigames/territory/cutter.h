// CCutter: the player's cutting head (kind 5). It stands on removed ground,
// is steered in four directions by the arrow keys or the stylus, lays a
// trail through the wood and closes a capture when it comes back to removed
// ground. A hit (an enemy touches it or its trail, or it runs into its own
// trail) starts the death sequence that the field finishes.
#pragma once

#include <cstdint>

#include "framework/app/sound_object.h"
#include "minigames/territory/game_object.h"

// Directions of the cutter.
constexpr int kDirNone = 0;
constexpr int kDirLeft = 1;
constexpr int kDirUp = 2;
constexpr int kDirRight = 3;
constexpr int kDirDown = 4;
constexpr int kDirStop = 255;
// TraceMove's answer when the move closed the cut.
constexpr int kCutClosed = 65535;

class CCutter : public CGameObject {
 public:
  CCutter();
  ~CCutter() override;

  ZRESULT Load(const CInoSection* section, int x, int y) override;
  ZRESULT Draw(plat::Surface& target, const plat::Rect& field, uint32_t flags) override;
  ZRESULT Tick(CFieldMask* mask, uint32_t flags) override;
  int Step(CFieldMask* mask) override;
  bool CanCollideWith(CGameObject* other, uint32_t flags) override;
  ZRESULT SetTarget(CGameObject* other, uint32_t code) override;  // Touch
  int Advance(CFieldMask* mask) override;
  void OnKeyDirection(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  ZRESULT OnPenDown(const ZPoint& pt) override;
  ZRESULT OnPenUp(const ZPoint& pt) override;
  ZRESULT OnPenMove(const ZPoint& pt) override;
  bool IsMisplaced(CFieldMask* mask, plat::Surface* texture) override;
  void ApplySpeedFactor(int32_t speed, int seconds) override;
  void ReleaseImages(uint32_t flags) override;
  void LoadImages(uint32_t flags) override;

  void SetDirection(int direction, bool fromStylus);
  // Stands still (direction 255) whatever the input rules say.
  void Stop();
  ZRESULT Touch(CGameObject* other);
  void OnTrailHit(CGameObject* object, const ZPoint& pt);
  void OnHit();
  void Die(CFieldMask* mask);
  void SetGodMode(int seconds) { m_nGodTime = seconds * kTerritoryTickRate; }
  void SetProtection(bool on);
  void SetSlowDown(int count) { m_nSlowSteps = count; }
  ZColorRef GetLaserColor() const { return m_nGodTime > 0 ? m_nGodLaserColor : m_nLaserColor; }
  // Lays the trail of one axis-parallel move (cells) and answers kCutClosed
  // when the move closed the cut; the seeds and the cut start are handed
  // out then.
  int TraceMove(CFieldMask* mask, int x0, int y0, int x1, int y1, int thickness, ZPoint* seed1, ZPoint* seed2,
                ZPoint* cutStart);

  bool IsHit() const { return m_bHit != 0; }
  bool IsProtected() const { return m_nProtectTime > 0; }
  bool InGodMode() const { return m_nGodTime > 0; }
  bool IsCutting() const { return m_nCutState == 1; }
  // Whether the protection blink shows the cutter now.
  bool IsBlinkVisible() const { return m_nProtectTime <= 0 || m_nBlinkPhase > 0; }
  int GetDirection() const { return m_nDirection; }

  int m_nInputLock = 4;
  AnimParam m_play;
  plat::Rect m_rcNormal, m_rcCut;
  uint32_t m_ids[8] = {};
  CSprite m_images[8];  // normal, normal alpha, cut, cut alpha, god, god alpha, god cut, god cut alpha
  ZColorRef m_nLaserColor = 255, m_nGodLaserColor = 0xFF0000;
  int m_nGodTime = 0;
  ZColorRef m_nLineColor = 0;
  int m_nLineThick = 3;
  int m_bHit = 0;
  int m_nStepsSinceTurn = 0;
  int m_nCutState = 0;
  ZPoint m_seed1{-1, -1}, m_seed2{-1, -1}, m_cutStart{-1, -1};
  int m_nDirection = kDirNone;
  ZPoint m_penPoint{0, 0};
  int m_bPenDown = 0;
  int m_nPenTime = 40;
  int m_nProtectTime = 0, m_nBlinkPhase = 0;
  int m_nProtectSeconds = 30, m_nBlinkPeriod = 10;
  int32_t m_nSlowFactor = 128;
  int m_nSlowSteps = 0;
  uint32_t m_nCutDoneSound = 0, m_nCutWoodSound = 0;
  CSoundObject m_cutDone, m_cutWood;
  bool m_bHitDuringMove = false;

 private:
  void UpdateImage();
  int m_nShownImage = -1;
};
