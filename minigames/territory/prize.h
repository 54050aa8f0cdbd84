// CPrize: a pick-up the field's prize spawners place at random. It stands
// still, plays its appear sound and fades away after its self-death time
// unless the cutter touches it first; then it gives its effect (lives, god
// mode, a cutter speed or a speed factor for every other object), shows an
// optional blinking icon and plays its pick-up sound. Enemies pass through.
#pragma once

#include "framework/app/sound_object.h"
#include "minigames/territory/enemies.h"

constexpr uint32_t kPrizeLives = 1;
constexpr uint32_t kPrizeGodMode = 2;
constexpr uint32_t kPrizeCutterSpeed = 3;
constexpr uint32_t kPrizeOthersSpeed = 4;

class CPrize : public CImageObject {
 public:
  CPrize();
  ~CPrize() override;
  ZRESULT Load(const CInoSection* section, int x, int y) override;
  ZRESULT Draw(plat::Surface& target, const plat::Rect& field, uint32_t flags) override;
  ZRESULT Tick(CFieldMask* mask, uint32_t flags) override;
  int Step(CFieldMask*) override { return 0; }
  bool CanCollideWith(CGameObject* other, uint32_t flags) override;
  ZRESULT SetTarget(CGameObject* other, uint32_t code) override;
  bool AcceptsCollision(CGameObject* other) override;
  // The cutter's touch: gives the effect (Apply).
  ZRESULT Kill(uint32_t flags) override;
  ZRESULT Apply(uint32_t flags);

  uint32_t m_nPrizeType = 0;
  int m_nSelfDeath = 10 * kTerritoryTickRate;
  int m_prizeParam[4] = {};
  int m_icoParam[4] = {};
  uint32_t m_nIcoImage = 0;
  plat::Rect m_rcIco, m_rcIcoText;
  int m_icoAnimate[4] = {};
  uint32_t m_nGetSound = 0;
  CSoundObject m_sound;
};
