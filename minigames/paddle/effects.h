// Visual effects of the paddle game: sparks where a ball hits a brick, debris
// or a burst animation where a brick breaks, sparks and a trail around a fire
// ball, and the exploding paddle when a life is lost. Units are those of
// geometry.h. Particles are drawn as five-pixel yellow crosses that fade
// (clipped to the surface).
//
// The game manager owns the effect groups and the life-lost sequence; each
// fire ball owns its fire effects.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/gfx/sprite.h"
#include "platform/kit/surface.h"

class CBall;
class CCaromixManager;
class CGameSprites;

struct CParticle {
  CParticle(int x, int y, int angle, int speed, int life);
  void Tick();
  void Draw(plat::Surface& target) const;

  int x, y, vx, vy;
  int life, initialLife;
  bool done = false;
};

class CEffect {
 public:
  CEffect(int x, int y, CCaromixManager* manager) : m_nX(x), m_nY(y), m_pManager(manager) {}
  virtual ~CEffect() = default;
  virtual void Tick() {}
  virtual void Draw(plat::Surface&) {}

  bool IsFinished() const { return m_bFinished; }

 protected:
  int m_nX, m_nY;
  bool m_bFinished = false;
  CCaromixManager* m_pManager;
};

// A group of up to 20 particles flying apart with angles, speeds and lives
// drawn from the ranges.
class CParticleBurst : public CEffect {
 public:
  static constexpr int kMaxParticles = 20;
  CParticleBurst(int x, int y, int angleLo, int angleHi, int speedLo, int speedHi, int lifeLo, int lifeHi,
                 int count, CCaromixManager* manager);
  void Tick() override;
  void Draw(plat::Surface& target) override;
  int ParticleCount() const { return static_cast<int>(m_particles.size()); }

 private:
  std::vector<CParticle> m_particles;
};

// One play of a catalogue sprite, centred on the point, on copies of its
// sprites; finishes in the tick after the last frame.
class CBurstAnimation : public CEffect {
 public:
  CBurstAnimation(int x, int y, uint32_t spriteId, const CGameSprites* sprites, CCaromixManager* manager);
  void Tick() override;
  void Draw(plat::Surface& target) override;

 private:
  uint32_t m_nSpriteId;
  int m_nTicks = 0;
  CSprite m_image;
  CSprite m_mask;
  bool m_bHasMask = false;
};

// Sparks on the rim of a fire ball.
class CFireSparks {
 public:
  static constexpr int kMaxParticles = 5;
  CFireSparks(const CBall* ball, int spawn);
  void Tick();
  void Draw(plat::Surface& target) const;
  int ParticleCount() const { return static_cast<int>(m_particles.size()); }

 private:
  void Spawn();
  const CBall* m_pBall;
  int m_nSpawn;
  std::vector<CParticle> m_particles;
};

// A trail behind a fire ball.
class CFireTrail {
 public:
  CFireTrail(const CBall* ball, int spawn, int speedLo, int speedHi, int lifeLo, int lifeHi);
  void Tick();
  void Draw(plat::Surface& target) const;
  int ParticleCount() const { return static_cast<int>(m_particles.size()); }

 private:
  void Spawn();
  const CBall* m_pBall;
  int m_nSpawn, m_nSpeedLo, m_nSpeedHi, m_nLifeLo, m_nLifeHi;
  std::vector<CParticle> m_particles;
};

// The exploding paddle: 50 particles along the paddle; done 7 ticks after the
// last one died.
class CLifeLostEffect {
 public:
  static constexpr int kParticles = 50;
  CLifeLostEffect(int paddleLeft, int paddleRight);
  void Tick();
  void Draw(plat::Surface& target) const;
  // 0 while 40 or more particles live and the timer has not started.
  int IsPaddleHidden() const;
  bool IsDone() const { return m_bDone; }
  int ParticleCount() const { return static_cast<int>(m_particles.size()); }

 private:
  std::vector<CParticle> m_particles;
  int m_nTimer = -1;
  bool m_bDone = false;
};

// Ticks the particles and drops the done ones, keeping the order.
void TickParticles(std::vector<CParticle>& particles);
