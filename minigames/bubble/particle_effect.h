// One drop of a burst bubble: a particle falling under a constant
// acceleration to the water line, then a wave drifting along the water until
// it leaves the water's width. The field keeps one template (section
// "particle") and a list of copies.
#pragma once

#include "framework/gfx/sprite.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CParticleEffect {
 public:
  enum Phase { kParticle = 0, kWave = 1, kFinished = 2 };

  // Reads the section "particle" of the gui store; ZE_FAIL when a sprite or
  // mask does not load.
  ZRESULT Load();

  void SetPhase(int phase) { m_nPhase = phase; }
  int GetPhase() const { return m_nPhase; }
  void SetWaterLine(int y) { m_nWaterLine = y; }
  void SetLimits(int left, int right) { m_nLeft = left; m_nRight = right; }
  // Moves the current rectangle's top-left there.
  void SetPosition(int x, int y);
  void SetVelocity(double dx, double dy) { m_dDX = dx; m_dDY = dy; }
  // The particle sprite's and mask's frame, when below the frame count.
  void SetFrame(int frame);
  int GetFrameCount() const { return m_particle.GetFrameCount(); }
  // Acceleration and wave start values (the section's keys).
  void SetMotion(double pdx, double pdy, double wdx, double wdy, double wInitDX, double wInitDY);

  bool HasReachedWater() const { return m_nPhase == kParticle && Current().bottom >= m_nWaterLine; }
  bool IsOutsideWater() const { return Current().right < m_nLeft || Current().left > m_nRight; }
  const plat::Rect& Current() const { return m_nPhase == kWave ? m_waveRect : m_particleRect; }
  double GetDX() const { return m_dDX; }
  double GetDY() const { return m_dDY; }

  void Tick();
  void Draw(plat::Surface* target);

  // Sizes of the two frames (for effects built without art).
  void SetSizes(int pw, int ph, int ww, int wh);
  CSprite& ParticleSprite() { return m_particle; }

 private:
  plat::Rect& CurrentRect() { return m_nPhase == kWave ? m_waveRect : m_particleRect; }
  void Move();

  double m_dDX = 0, m_dDY = 0, m_dX = 0, m_dY = 0;
  int m_nLeft = 0, m_nRight = 0, m_nWaterLine = 0;
  int m_nPhase = kParticle;
  CSprite m_particle, m_particleMask;
  plat::Rect m_particleRect;
  CSprite m_wave, m_waveMask;
  plat::Rect m_waveRect;
  double m_dParticleDY = 0, m_dParticleDX = 0, m_dWaveDY = 0, m_dWaveDX = 0;
  double m_dWaveInitDX = 0, m_dWaveInitDY = 0;
};
