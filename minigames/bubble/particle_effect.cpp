/*
 * Animates one splash drop in two phases driven by Tick. First a particle's velocity grows by a
 * fixed per-tick acceleration until its rectangle's bottom reaches the water line. Then a wave
 * starts at that spot with its own start velocity and acceleration. Each phase has a sprite and
 * mask from the section "particle", and Draw picks the pair and rectangle of the current phase.
 * Once the rectangle leaves the water limits the phase becomes kFinished, after which Tick and
 * Draw do nothing.
 */
#include "minigames/bubble/particle_effect.h"

#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "minigames/bubble/bubble.h"

namespace {

// Loads the image whose id is under idKey and sets its animation from the keys prefix+AnimAuto,
// AnimSpeed, AnimStep and AnimEnd; a sprite and its mask share a prefix, so both get the same
// animation settings.
bool LoadAnimated(CSprite& sprite, const CInoSection& s, const char* idKey, const char* prefix) {
  if (!LoadBubbleImage(sprite, s.GetUInt(idKey, 0))) return false;
  const std::string p(prefix);
  sprite.SetAnimation(s.GetBool((p + "AnimAuto").c_str(), false) ? 1 : 0, s.GetInt((p + "AnimSpeed").c_str(), 0),
                      s.GetInt((p + "AnimStep").c_str(), 0), s.GetBool((p + "AnimEnd").c_str(), false) ? 1 : 0, 0);
  return true;
}

plat::Rect FrameRect(const CSprite& s) {
  int w = 0, h = 0;
  s.GetFrameSize(&w, &h, -1);
  return plat::Rect{0, 0, w, h};
}

// Nothing is drawn for an empty sprite. With a mask, sprite and mask tick together so their frames
// stay in step; a mask without a frame surface still ticks both but draws nothing.
void DrawVisual(plat::Surface& target, CSprite& sprite, CSprite& mask, const plat::Rect& at) {
  if (sprite.GetFrameCount() == 0) return;
  if (mask.GetFrameCount() > 0) {
    sprite.Tick();
    mask.Tick();
    if (const CImageSurface* m = mask.GetFrameSurface(-1))
      sprite.DrawAlpha(target, -1, at.left, at.top, nullptr, *m, nullptr);
  } else {
    sprite.Tick();
    sprite.Draw(target, -1, at.left, at.top);
  }
}

}  // namespace

ZRESULT CParticleEffect::Load() {
  const CInoSection* s = GuiStore().FindSection("particle");
  if (s == nullptr) return ZE_FAIL;
  if (!LoadAnimated(m_particle, *s, "ParticleSpt", "Particle") ||
      !LoadAnimated(m_particleMask, *s, "ParticleMask", "Particle") ||
      !LoadAnimated(m_wave, *s, "WaveSpt", "Wave") || !LoadAnimated(m_waveMask, *s, "WaveMask", "Wave"))
    return ZE_FAIL;
  // Each rectangle starts at 0,0 with its sprite's frame size; SetPosition and Tick place it
  // later.
  m_particleRect = FrameRect(m_particle);
  m_waveRect = FrameRect(m_wave);
  SetMotion(s->GetDouble("particleDXOffset", 0), s->GetDouble("particleDYOffset", 0),
            s->GetDouble("waveDXOffset", 0), s->GetDouble("waveDYOffset", 0), s->GetDouble("waveInitDX", 0),
            s->GetDouble("waveInitDY", 0));
  return Z_OK;
}

void CParticleEffect::SetMotion(double pdx, double pdy, double wdx, double wdy, double wInitDX, double wInitDY) {
  m_dParticleDX = pdx;
  m_dParticleDY = pdy;
  m_dWaveDX = wdx;
  m_dWaveDY = wdy;
  m_dWaveInitDX = wInitDX;
  m_dWaveInitDY = wInitDY;
}

void CParticleEffect::SetSizes(int pw, int ph, int ww, int wh) {
  m_particleRect = plat::Rect::XYWH(m_particleRect.left, m_particleRect.top, pw, ph);
  m_waveRect = plat::Rect::XYWH(m_waveRect.left, m_waveRect.top, ww, wh);
}

void CParticleEffect::SetPosition(int x, int y) {
  plat::Rect& r = CurrentRect();
  r = plat::Rect::XYWH(x, y, r.Width(), r.Height());
  m_dX = x;
  m_dY = y;
}

void CParticleEffect::SetFrame(int frame) {
  // Frames outside the particle's range are ignored; the mask follows only when it has that frame
  // too.
  if (frame < 0 || frame >= m_particle.GetFrameCount()) return;
  m_particle.SetFrame(frame);
  if (frame < m_particleMask.GetFrameCount()) m_particleMask.SetFrame(frame);
}

void CParticleEffect::Move() {
  plat::Rect& r = CurrentRect();
  r = MoveInBox(m_dX, m_dY, m_dDX, m_dDY, r.Width(), r.Height(), plat::Rect{-100, -100, 600, 600}, true);
}

void CParticleEffect::Tick() {
  if (m_nPhase == kParticle) {
    if (IsOutsideWater()) {
      m_nPhase = kFinished;
    } else if (!HasReachedWater()) {
      m_dDY += m_dParticleDY;
      m_dDX += m_dParticleDX;
      Move();
    } else {
      // The wave starts at the particle's left edge on the water line, and m_dX/m_dY are reset as
      // well because Move works from them, not from the rectangle.
      const int left = m_particleRect.left;
      m_nPhase = kWave;
      m_waveRect = plat::Rect::XYWH(left, m_nWaterLine, m_waveRect.Width(), m_waveRect.Height());
      m_dDX = m_dWaveInitDX;
      m_dDY = m_dWaveInitDY;
      m_dX = left;
      m_dY = m_nWaterLine;
    }
  } else if (m_nPhase == kWave) {
    if (IsOutsideWater()) {
      m_nPhase = kFinished;
    } else {
      m_dDY += m_dWaveDY;
      m_dDX += m_dWaveDX;
      Move();
    }
  }
}

void CParticleEffect::Draw(plat::Surface* target) {
  if (target == nullptr) return;
  if (m_nPhase == kParticle)
    DrawVisual(*target, m_particle, m_particleMask, m_particleRect);
  else if (m_nPhase == kWave)
    DrawVisual(*target, m_wave, m_waveMask, m_waveRect);
}
