/*
 * Runs the paddle game's particle and sprite effects, each advanced by Tick and painted by Draw. A
 * particle moves by a fixed velocity every tick and loses kTickTime of life until it is done;
 * TickParticles advances a whole vector and removes the done ones. Bursts, fire sparks, fire
 * trails and the life-lost sequence each keep their own particle vector and feed it with RandomIn
 * after SeedRandom. CBurstAnimation instead plays a catalogue sprite once, one frame per tick.
 * Positions are in field units, 64 to a pixel, shifted by kDrawOffsetY when drawn.
 */
#include "minigames/paddle/effects.h"

#include <algorithm>

#include "minigames/paddle/ball.h"
#include "minigames/paddle/game_sprites.h"
#include "minigames/paddle/geometry.h"
#include "minigames/paddle/random_seed.h"

using namespace caromix;

namespace {

// lo + (hi - lo) x random / 32767.
int RandomIn(int lo, int hi) { return lo + (hi - lo) * Random() / 32767; }

// Packs a brightness into a 16-bit 5-6-5 pixel with equal red and green and no blue. For example,
// 255 gives (31 << 11) | (63 << 5) = 0xFFE0, and 0 gives black.
uint16_t Yellow(int b) {
  b = std::clamp(b, 0, 255);
  return static_cast<uint16_t>(((b >> 3) << 11) | ((b >> 2) << 5));
}

}  // namespace

// --- CParticle -------------------------------------------------------------------

CParticle::CParticle(int px, int py, int angle, int speed, int lifeTime)
    : x(px), y(py), life(lifeTime), initialLife(lifeTime) {
  // The angle is normalised before DirSin and DirCos read it. The y component is negated, so a
  // positive cosine moves the particle toward smaller y.
  angle = NormalizeAngle(angle);
  vx = (speed * DirSin(angle) * 48) >> 10;
  vy = (speed * DirCos(angle) * -48) >> 10;
}

void CParticle::Tick() {
  x += vx;
  y += vy;
  // The clamp keeps life at 0 or above, so a particle created with life 0 or less is done after
  // its first tick.
  life = std::max(life - kTickTime, 0);
  if (life == 0) done = true;
}

void CParticle::Draw(plat::Surface& target) const {
  // The guard avoids a division by zero when the particle was created with no life.
  if (initialLife == 0) return;
  // The colour fades linearly with the remaining life: 150 of 300 gives brightness 127.
  const uint16_t c = Yellow(life * 255 / initialLife);
  const int px = x >> 6, py = (y + kDrawOffsetY) >> 6;
  target.SetPixel(px, py - 1, c);
  target.SetPixel(px - 1, py, c);
  target.SetPixel(px, py, c);
  target.SetPixel(px + 1, py, c);
  target.SetPixel(px, py + 1, c);
}

void TickParticles(std::vector<CParticle>& particles) {
  for (CParticle& p : particles) p.Tick();
  particles.erase(std::remove_if(particles.begin(), particles.end(), [](const CParticle& p) { return p.done; }),
                  particles.end());
}

// --- CParticleBurst --------------------------------------------------------------

CParticleBurst::CParticleBurst(int x, int y, int angleLo, int angleHi, int speedLo, int speedHi, int lifeLo,
                               int lifeHi, int count, CCaromixManager* manager)
    : CEffect(x, y, manager) {
  SeedRandom();
  // The count is cut to 20 particles. A count of 0 or less makes no particles, and the next line
  // then marks the burst finished at once.
  count = std::min(count, kMaxParticles);
  for (int i = 0; i < count; ++i) {
    const int angle = RandomIn(angleLo, angleHi);
    const int speed = RandomIn(speedLo, speedHi);
    const int life = RandomIn(lifeLo, lifeHi);
    m_particles.emplace_back(x, y, angle, speed, life);
  }
  if (m_particles.empty()) m_bFinished = true;
}

void CParticleBurst::Tick() {
  if (m_bFinished) return;
  TickParticles(m_particles);
  if (m_particles.empty()) m_bFinished = true;
}

void CParticleBurst::Draw(plat::Surface& target) {
  for (const CParticle& p : m_particles) p.Draw(target);
}

// --- CBurstAnimation -------------------------------------------------------------

CBurstAnimation::CBurstAnimation(int x, int y, uint32_t spriteId, const CGameSprites* sprites,
                                 CCaromixManager* manager)
    : CEffect(x, y, manager), m_nSpriteId(spriteId) {
  // When the sprite catalogue is missing or has no entry for the id, nothing is assigned and no
  // mask is set.
  if (const CGameSpriteEntry* e = sprites != nullptr ? sprites->Find(spriteId) : nullptr) {
    m_image.Assign(e->image);
    m_image.SetFrame(0);
    if (e->hasMask) {
      m_mask.Assign(e->mask);
      m_mask.SetFrame(0);
      m_bHasMask = true;
    }
  }
}

void CBurstAnimation::Tick() {
  if (m_bFinished) return;
  const int frames = m_image.GetFrameCount();
  // The animation finishes on the tick after its last frame is shown. With 4 frames, ticks 1 to 4
  // each advance a frame and tick 5 sets m_bFinished. A sprite with no frames finishes on its
  // first tick.
  if (frames == 0 || m_nTicks >= frames) {
    m_bFinished = true;
    return;
  }
  m_image.Tick();
  if (m_bHasMask) m_mask.Tick();
  ++m_nTicks;
}

void CBurstAnimation::Draw(plat::Surface& target) {
  if (m_bFinished || m_image.GetFrameCount() == 0) return;
  int w = 0, h = 0;
  m_image.GetFrameSize(&w, &h, -1);
  // w * 32 is half the frame width in field units (w / 2 * 64), so the frame is centred on the
  // effect's point.
  const int px = (m_nX - w * 32) >> 6, py = (m_nY - h * 32 + kDrawOffsetY) >> 6;
  const CImageSurface* mask = m_bHasMask ? m_mask.GetFrameSurface(-1) : nullptr;
  if (mask != nullptr)
    m_image.DrawAlpha(target, -1, px, py, nullptr, *mask, nullptr);
  else
    m_image.Draw(target, -1, px, py, nullptr, plat::kBlitKeySrc);
}

// --- CFireSparks -----------------------------------------------------------------

CFireSparks::CFireSparks(const CBall* ball, int spawn) : m_pBall(ball), m_nSpawn(spawn) { Spawn(); }

void CFireSparks::Spawn() {
  SeedRandom();
  // Each tick adds m_nSpawn / 2 sparks, but never more than 5 in total. A spawn of 0 or 1 adds
  // none.
  for (int i = 0; i < m_nSpawn / 2 && static_cast<int>(m_particles.size()) < kMaxParticles; ++i) {
    const int a = NormalizeAngle(Random() * 402 / 32767);
    // The spark sits on the ball's rim or up to 192 units outside it. Its speed of 0 keeps it in
    // place for its 300 units of life.
    const int e = m_pBall->GetRadius() + Random() * 192 / 32767;
    const int x = m_pBall->GetX() + ((DirSin(a) * e) >> 6);
    const int y = m_pBall->GetY() - ((DirCos(a) * e) >> 6);
    m_particles.emplace_back(x, y, a, 0, 300);
  }
}

void CFireSparks::Tick() {
  TickParticles(m_particles);
  Spawn();
}

void CFireSparks::Draw(plat::Surface& target) const {
  for (const CParticle& p : m_particles) p.Draw(target);
}

// --- CFireTrail ------------------------------------------------------------------

CFireTrail::CFireTrail(const CBall* ball, int spawn, int speedLo, int speedHi, int lifeLo, int lifeHi)
    : m_pBall(ball), m_nSpawn(spawn), m_nSpeedLo(speedLo), m_nSpeedHi(speedHi), m_nLifeLo(lifeLo),
      m_nLifeHi(lifeHi) {
  Spawn();
}

void CFireTrail::Spawn() {
  SeedRandom();
  // Each tick adds m_nSpawn / 2 particles, but the vector never grows past m_nSpawn.
  for (int i = 0; i < m_nSpawn / 2 && static_cast<int>(m_particles.size()) < m_nSpawn; ++i) {
    // The offsets behind the ball's angle grow with i: i = 0 gives 150 + 16, i = 1 gives 150 + 33,
    // i = 2 gives 150 + 50.
    const int a = NormalizeAngle(m_pBall->GetAngle() + 150 + (i * 101 + 101) / 6);
    int x = 0, y = 0;
    PointOnCircle(m_pBall->GetX(), m_pBall->GetY(), m_pBall->GetRadius(), a, &x, &y, nullptr);
    const int speed = RandomIn(m_nSpeedLo, m_nSpeedHi);
    const int life = RandomIn(m_nLifeLo, m_nLifeHi);
    m_particles.emplace_back(x, y, a, speed, life);
  }
}

void CFireTrail::Tick() {
  TickParticles(m_particles);
  Spawn();
}

void CFireTrail::Draw(plat::Surface& target) const {
  for (const CParticle& p : m_particles) p.Draw(target);
}

// --- CLifeLostEffect -------------------------------------------------------------

CLifeLostEffect::CLifeLostEffect(int l, int r) {
  SeedRandom();
  constexpr int kTop = 35968;
  for (int i = 0; i < kParticles; ++i) {
    // Particles are spread evenly from l toward r. With l = 0 and r = 1000, particle 25 starts at
    // x = 500.
    const int x = l + i * (r - l) / kParticles;
    // The angles fan from -100 for i = 0 to 96 for i = 49 (49 * 201 / 50 = 196).
    const int e = NormalizeAngle(i * 201 / kParticles - 100);
    const bool odd = (i & 1) != 0;
    const int speed = Random() * 10 / 32767 + 5;
    const int life = Random() * 1000 / 32767 + 100;
    // Odd particles start at kTop with a mirrored angle; even ones start 5120 units lower.
    m_particles.emplace_back(x, odd ? kTop : kTop + 5120, odd ? -e : e, speed, life);
  }
}

void CLifeLostEffect::Tick() {
  if (m_bDone) return;
  TickParticles(m_particles);
  if (m_particles.empty()) {
    // The 300-unit countdown starts once, in the first tick after every particle has died.
    if (m_nTimer < 0) m_nTimer = 300;
    // The done check comes before the decrement, so m_bDone is set one tick after the timer
    // reaches 0.
    if (m_nTimer == 0) m_bDone = true;
  }
  if (m_nTimer > 0) m_nTimer = std::max(m_nTimer - kTickTime, 0);
}

void CLifeLostEffect::Draw(plat::Surface& target) const {
  for (const CParticle& p : m_particles) p.Draw(target);
}

int CLifeLostEffect::IsPaddleHidden() const {
  return (static_cast<int>(m_particles.size()) >= 40 && m_nTimer < 0) ? 0 : 1;
}
