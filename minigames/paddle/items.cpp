/*
 * Handles bonus items and rockets of the paddle game. Each CBonusItem tick advances its arc from a
 * fixed origin by elapsed time, cuts the step short at a wall bounce, and restarts the arc there
 * with the reflected speed. When the item's box meets the paddle, the item scores and calls
 * ApplyItem on the manager. Each CRocket tick tests the brick cells under its body, hits the
 * overlapped bricks, releases their items, and then climbs 1200 units.
 */
#include "minigames/paddle/items.h"

#include <algorithm>

#include "minigames/paddle/ball.h"
#include "minigames/paddle/bricks.h"
#include "minigames/paddle/game_sprites.h"
#include "minigames/paddle/geometry.h"
#include "minigames/paddle/manager.h"
#include "minigames/paddle/paddle.h"
#include "platform/kit/blit.h"

using namespace caromix;

namespace {

struct ItemKind {
  int probability;
  int goodness;
};

// Ids 0..19: 8 balls, death, expand explosives, expand paddle, extra life,
// falling bricks, fast ball, fire ball, grab paddle, mega ball, next level,
// set off explosives, shooting paddle, shrink paddle, slow ball, small ball,
// split ball, through ball, indestructible to gold, zap.
const ItemKind kKinds[kItemKinds] = {{110, 1}, {200, -1}, {50, 1}, {200, 1}, {20, 1},  {80, -1}, {100, -1},
                                     {60, 1},  {50, 1},   {80, 1}, {20, 1},  {45, 1},  {100, 1}, {220, -1},
                                     {70, 1},  {100, -1}, {50, 1}, {80, 1},  {0, 0},   {40, 1}};

}  // namespace

int ItemProbability(int id) { return id >= 0 && id < kItemKinds ? kKinds[id].probability : 0; }

int ItemGoodness(int id) { return id >= 0 && id < kItemKinds ? kKinds[id].goodness : 0; }

// Ids 0..17 map to consecutive sprite ids, and 19 has its own. Id 18 has none, so it is never
// drawn.
uint32_t ItemSpriteId(int id) {
  if (id >= 0 && id <= 17) return 30033 + static_cast<uint32_t>(id);
  return id == 19 ? 30051 : 0;
}

// --- CBonusItem --------------------------------------------------------------------

CBonusItem::CBonusItem(int id, int x, int y, int vx, int vy, CCaromixManager* manager)
    : m_nId(id), m_nX0(x), m_nY0(y), m_nVx(vx), m_nVy(vy), m_nX(x), m_nY(y), m_pManager(manager) {}

void CBonusItem::Tick() {
  // The item ends once its bottom edge passes the field's bottom.
  if (m_nY + kItemHalf > kFieldHeight - 1) m_bDone = true;
  if (m_bDone) return;
  // w is the current vertical speed: the derivative of the y formula below, on the same 1/16 time
  // scale as m_nVy.
  const int w = m_nVy + ((m_nTime * 50) >> 10);
  const int right = kFieldWidth - kItemHalf;
  // Clamping into the walls keeps the distances below on the right side of the walls.
  m_nX = std::clamp(m_nX, kItemHalf, right);
  m_nY = std::max(m_nY, kItemHalf);

  int bounce = -1, vx = m_nVx, vy = w;
  if (m_nVx != 0) {
    // This is the time to the wall in time units. For example, x = 1800 and vx = -100 give
    // (1536-1800)/-100 = 2, times 16 = 32, which is within 48, so the item bounces. At x = 2000
    // the result is 64, so it does not bounce this tick.
    const int tb = std::max(((m_nVx < 0 ? kItemHalf : right) - m_nX) / m_nVx * 16, 0);
    if (tb <= kTickTime) {
      bounce = tb;
      vx = -m_nVx;
    }
  }
  if (w < 0) {
    const int tt = std::max((kItemHalf - m_nY) / w * 16, 0);
    // Only an upward item can meet the top. When both walls are due, the earlier bounce wins.
    if (tt <= kTickTime && (bounce < 0 || tt < bounce)) {
      bounce = tt;
      vy = -w;
    }
  }
  // A bouncing tick moves only up to the bounce time, not a full 48.
  m_nTime += bounce >= 0 ? bounce : kTickTime;
  const int64_t t = m_nTime;
  m_nX = m_nX0 + static_cast<int>((t * m_nVx) >> 4);
  m_nY = m_nY0 + static_cast<int>((t * t * 50) >> 15) + static_cast<int>((t * m_nVy) >> 4);
  // The arc restarts at the bounce point. vy takes the current speed w, so gravity carries on from
  // where it was and does not start over.
  if (bounce >= 0) {
    m_nTime = 0;
    m_nX0 = m_nX;
    m_nY0 = m_nY;
    m_nVx = vx;
    m_nVy = vy;
  }
  if (Caught()) {
    m_bDone = true;
    m_pManager->AddScore(25);
    m_pManager->ApplyItem(m_nId);
  }
}

bool CBonusItem::Caught() const {
  const CPaddle* p = m_pManager != nullptr ? m_pManager->GetPaddle() : nullptr;
  if (p == nullptr) return false;
  const int l = m_nX - kItemHalf, t = m_nY - kItemHalf, r = m_nX + kItemHalf, b = m_nY + kItemHalf;
  const int endY = CPaddle::kTop + CPaddle::kEndRadius;
  // The item is caught when its box meets the paddle's rectangle or either rounded end.
  return BoxesOverlap(l, t, r, b, p->RectLeft(), CPaddle::kTop, p->RectRight(), CPaddle::kTop + CPaddle::kHeight) ||
         CircleTouchesBox(p->RectLeft(), endY, CPaddle::kEndRadius, l, t, r, b) ||
         CircleTouchesBox(p->RectRight(), endY, CPaddle::kEndRadius, l, t, r, b);
}

void CBonusItem::Draw(plat::Surface& target) const {
  const uint32_t sprite = ItemSpriteId(m_nId);
  CGameSprites* sprites = m_pManager != nullptr ? m_pManager->GetSprites() : nullptr;
  if (m_bDone || sprite == 0 || sprites == nullptr) return;
  DrawGameSprite(sprites->Find(sprite), target, (m_nX - kItemHalf) >> 6, (m_nY + kItemHalf) >> 6, 0);
}

// --- CRocket -----------------------------------------------------------------------

int CRocket::Tick() {
  // A rocket ends once its tip passes the top of the field.
  if (m_nY - 512 < 0) m_bDone = true;
  if (m_bDone) return 0;
  CBrickField* field = m_pManager != nullptr ? m_pManager->GetField() : nullptr;
  const CBallKind* kind = m_pManager != nullptr ? m_pManager->GetBallKind() : nullptr;
  const bool through = kind != nullptr && kind->Through() != 0;
  const bool fire = kind != nullptr && kind->Fire() != 0;
  constexpr int kLength = 1712;
  int hit = 0;
  if (field != nullptr) {
    // These are the columns under the rocket's body, which is 128 units wide and clipped to the
    // grid.
    const int c0 = std::max((m_nX - 64) / CBrickField::kCellWidth, 0);
    const int c1 = std::min((m_nX + 64) / CBrickField::kCellWidth, CBrickField::kColumns - 1);
    const int rTop = std::max((m_nY - kLength) / CBrickField::kCellHeight, 0);
    // Rows are scanned from the rocket's bottom row upward. A rocket that is not "through" stops
    // after the row of its first hit, but it still hits every overlapped brick in that row.
    for (int r = std::min(m_nY / CBrickField::kCellHeight, CBrickField::kRows - 1); r >= rTop && !m_bDone; --r) {
      for (int c = c0; c <= c1; ++c) {
        CBrick* b = field->GetBrick(c, r);
        if (b == nullptr || !BoxesOverlap(m_nX - 64, m_nY - kLength, m_nX + 64, m_nY, b->m_nX, b->m_nY,
                                          b->m_nX + CBrickField::kCellWidth, b->m_nY + CBrickField::kCellHeight))
          continue;
        m_pManager->AddSparks(m_nX, b->m_nY + CBrickField::kCellHeight, 0);
        b->Hit(through ? 0 : 1, fire ? 1 : 0, 1, 1);
        // An item is released only by a brick that broke and carries one, thrown upward from the
        // same cell offsets AddBrickDebris uses.
        if (!b->IsLiving() && b->m_nItemID >= 0)
          m_pManager->AddItem(b->m_nItemID, b->m_nX + 960, b->m_nY + 512, 0, -400);
        if (!through) m_bDone = true;
        hit = 1;
      }
    }
  }
  // Rockets climb 1200 units a tick.
  if (!m_bDone) m_nY -= 1200;
  return hit;
}

void CRocket::Draw(plat::Surface& target) const {
  CGameSprites* sprites = m_pManager != nullptr ? m_pManager->GetSprites() : nullptr;
  if (sprites == nullptr) return;
  DrawGameSprite(sprites->Find(30052), target, (m_nX - 64) >> 6, (m_nY + 2560) >> 6, plat::kBlitKeySrc);
}
