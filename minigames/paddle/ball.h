// A ball of the paddle game: it waits on the paddle until released, then
// moves through the field in sub-steps, bounces off the left, top and right
// walls, off bricks (faces and corners) and off the paddle, hits bricks,
// speeds up a little on every bounce and is lost below the field. All balls
// share one `CBallKind` (size, fire, through) owned by the game manager. A
// loop detector breaks endless bounces between indestructible bricks.
//
// Units are those of geometry.h. Only the game tick uses balls.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/kit/surface.h"

class CCaromixManager;
class CFireSparks;
class CFireTrail;

class CBallKind {
 public:
  explicit CBallKind(CCaromixManager* manager) : m_pManager(manager) { Reset(); }

  // Size 0, no fire, no through.
  void Reset();
  // Each change recomputes the sprite and empties every ball's loop detector.
  void SetSize(int size);
  void SetFire(int fire);
  void SetThrough(int through);

  int Size() const { return m_nSize; }
  uint32_t SpriteId() const { return m_nSpriteId; }
  int Fire() const { return m_nFire; }
  int Through() const { return m_nThrough; }
  int Radius() const { return m_nRadius; }

 private:
  void Changed();

  int m_nSize = 0;
  uint32_t m_nSpriteId = 30021;
  int m_nFire = 0;
  int m_nThrough = 0;
  int m_nRadius = 448;
  CCaromixManager* m_pManager;
};

class CLoopDetector {
 public:
  static constexpr int kEntries = 200;
  // 1 when the ball has come back to this spot at this angle often enough.
  int Add(int x, int y, int angle);
  void Clear() { m_nCount = 0; }
  int Count() const { return m_nCount; }

 private:
  struct Entry {
    int x, y, angle;
  };
  Entry m_entries[kEntries] = {};
  int m_nCount = 0;
};

class CBall {
 public:
  // Step result bits.
  static constexpr int kHitBrick = 1;
  static constexpr int kReleasedItem = 2;
  static constexpr int kTouchedPaddle = 4;

  static constexpr int kStartSpeed = 12800;
  static constexpr int kMinSpeed = 7680;
  static constexpr int kMaxSpeed = 17920;

  // A ball on the paddle at the offset (0..64); `stuck` is its final flag.
  CBall(int paddleOffset, int stuck, CCaromixManager* manager);
  // A copy for splitting: the source's position and stuck flag, the angle
  // given, the start speed.
  CBall(int angle, const CBall& source, CCaromixManager* manager);
  ~CBall();
  CBall(const CBall&) = delete;
  CBall& operator=(const CBall&) = delete;

  void ResetSpeed();
  void SetAngle(int angle);
  void SpeedUp();
  void SlowDown();
  // Places a stuck ball on the paddle; 1 when it is stuck.
  int FollowPaddle();
  void SetStuck(int stuck);
  // One tick; result bits above.
  int Step();
  void Draw(plat::Surface& target);

  int GetX() const { return m_nX; }
  int GetY() const { return m_nY; }
  int GetAngle() const { return m_nAngle; }
  int GetSx() const { return m_nSx; }
  int GetCy() const { return m_nCy; }
  int GetSpeed() const { return m_nSpeed; }
  int GetRadius() const;
  int IsStuck() const { return m_bStuck; }
  int IsLost() const { return m_bLost; }
  int GetPaddleOffset() const { return m_nPaddleOffset; }
  int GetIndestructibleHits() const { return m_nIndestructibleHits; }
  CLoopDetector& LoopDetector() { return m_loop; }
  const CFireSparks* FireSparks() const { return m_pSparks.get(); }

  // For the manager and tests.
  void SetPosition(int x, int y) {
    m_nX = x;
    m_nY = y;
  }
  void SetSpeed(int speed) { m_nSpeed = speed; }
  void SetLost() { m_bLost = 1; }
  void SetIndestructibleHits(int n) { m_nIndestructibleHits = n; }

  // The end of a step: a ball that keeps hitting bricks on one spot breaks
  // the brick it hit last (column, row) once it has stayed there 500 time
  // units.
  void SameSpot(bool hitBrick, int column, int row);

 private:
  void ClampToField();

  int m_bStuck = 1;
  int m_nPaddleOffset = 0;
  int m_nX = 0, m_nY = 0;
  int m_nAngle = 0;
  int m_nSx = 0, m_nCy = 64;
  int m_nSpeed = kStartSpeed;
  CCaromixManager* m_pManager;
  std::unique_ptr<CFireTrail> m_pTrail;
  std::unique_ptr<CFireSparks> m_pSparks;
  int m_bLost = 0;
  CLoopDetector m_loop;
  int m_nSpotX = 0, m_nSpotY = 0, m_nSpotTimer = 0;
  int m_nIndestructibleHits = 0;
};
