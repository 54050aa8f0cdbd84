// Bonus items and rockets of the paddle game.
//
// A broken brick may release its bonus item; the item flies in arcs under
// gravity (its time counts 48 a tick), bounces off the side and top walls and
// takes effect when the paddle catches it. Rockets rise from the gun paddle
// 1200 units a tick and break the bricks they overlap. The game manager owns
// and updates both. Units are those of geometry.h.
#pragma once

#include <cstdint>

#include "platform/kit/surface.h"

class CCaromixManager;

constexpr int kItemKinds = 20;
constexpr int kItemHalf = 1536;  // an item is a 3072-unit square

// The item's chance out of 1500 of being kept when a brick draws it; 0 for
// an id outside 0..19.
int ItemProbability(int id);
// +1 good, -1 bad, 0 neutral (ids 18 and 20 up).
int ItemGoodness(int id);
// The item's sprite id; 0 for none (id 18, ids outside 0..19).
uint32_t ItemSpriteId(int id);

class CBonusItem {
 public:
  CBonusItem(int id, int x, int y, int vx, int vy, CCaromixManager* manager);
  void Tick();
  void Draw(plat::Surface& target) const;

  int GetId() const { return m_nId; }
  int GetX() const { return m_nX; }
  int GetY() const { return m_nY; }
  int GetVx() const { return m_nVx; }
  int GetVy() const { return m_nVy; }
  bool IsDone() const { return m_bDone; }

 private:
  bool Caught() const;

  int m_nId;
  int m_nTime = 0;
  int m_nX0, m_nY0;
  int m_nVx, m_nVy;
  int m_nX, m_nY;
  CCaromixManager* m_pManager;
  bool m_bDone = false;
};

class CRocket {
 public:
  CRocket(int x, int y, CCaromixManager* manager) : m_nX(x), m_nY(y), m_pManager(manager) {}
  // 1 when it hit a brick this tick.
  int Tick();
  void Draw(plat::Surface& target) const;

  int GetX() const { return m_nX; }
  int GetY() const { return m_nY; }
  bool IsDone() const { return m_bDone; }

 private:
  int m_nX, m_nY;
  bool m_bDone = false;
  CCaromixManager* m_pManager;
};
