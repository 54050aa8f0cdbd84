/*
 * Runs the paddle game's balls. CBallKind holds the size, fire and through flags that every ball
 * shares and turns the size into a radius and sprite, CLoopDetector remembers recent bounce spots,
 * and CBall moves one ball per tick. Step spends the tick's time budget in passes: each pass
 * samples the straight path every 6 time units, stops at the first paddle, wall or brick contact,
 * moves the ball back to the last free sample, bounces it and charges only the time used. Bricks
 * are struck through CBrick::Hit, sparks and items go to the manager, and SameSpot closes every
 * moving tick. A stuck ball only follows the paddle until SetStuck(0) releases it.
 */
#include "minigames/paddle/ball.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "minigames/paddle/bricks.h"
#include "minigames/paddle/effects.h"
#include "minigames/paddle/game_sprites.h"
#include "minigames/paddle/geometry.h"
#include "minigames/paddle/manager.h"
#include "minigames/paddle/paddle.h"
#include "minigames/paddle/random_seed.h"
#include "minigames/shell/sound_pool.h"
#include "platform/kit/blit.h"

using namespace caromix;

// --- CBallKind ---------------------------------------------------------------------

void CBallKind::Reset() {
  m_nSize = 0;
  m_nFire = 0;
  m_nThrough = 0;
  // Every setter ends in Changed so the radius and sprite always match the current size.
  Changed();
}

void CBallKind::SetSize(int size) {
  m_nSize = size;
  Changed();
}

void CBallKind::SetFire(int fire) {
  m_nFire = fire;
  Changed();
}

void CBallKind::SetThrough(int through) {
  m_nThrough = through;
  Changed();
}

void CBallKind::Changed() {
  // Indexed by size: size 1 gives radius 320 and size 2 gives 640; any size outside 0..2 falls
  // back to size 0's radius 448 and sprite.
  static const int kRadius[3] = {448, 320, 640};
  static const uint32_t kSprite[3] = {30021, 30026, 30027};
  const int s = m_nSize >= 0 && m_nSize <= 2 ? m_nSize : 0;
  m_nRadius = kRadius[s];
  m_nSpriteId = kSprite[s];
  // The detectors hold spots recorded under the old radius and flags, so each ball starts its
  // history afresh.
  if (m_pManager != nullptr) m_pManager->ResetLoopDetectors();
}

// --- CLoopDetector -----------------------------------------------------------------

int CLoopDetector::Add(int x, int y, int angle) {
  // With a full history the new entry goes into slot kEntries - 1, which the shift below freed on
  // the previous call.
  const int index = std::min(m_nCount, kEntries - 1);
  m_entries[index] = Entry{x, y, angle};
  m_nCount = index + 1;
  int near = 0;
  // Only earlier entries are compared; a match lies within 2 units on both axes at exactly the
  // same angle. The fifth match returns 1 and empties the history, so the sixth visit to one spot
  // at one angle is reported.
  for (int i = 0; i < index; ++i) {
    const Entry& e = m_entries[i];
    if (std::abs(e.x - x) < 3 && std::abs(e.y - y) < 3 && e.angle == angle && ++near > 4) {
      m_nCount = 0;
      return 1;
    }
  }
  // Drops the oldest entry so the newest kEntries - 1 stay and the next Add has a free last slot.
  if (m_nCount == kEntries) {
    std::copy(m_entries + 1, m_entries + kEntries, m_entries);
    m_nCount = kEntries - 1;
  }
  return 0;
}

// --- CBall -------------------------------------------------------------------------

CBall::CBall(int paddleOffset, int stuck, CCaromixManager* manager)
    : m_bStuck(1), m_nPaddleOffset(paddleOffset), m_pManager(manager) {
  // m_bStuck starts at 1 so FollowPaddle places the ball on the paddle even when `stuck` is 0; the
  // given flag is stored only afterwards.
  ResetSpeed();
  FollowPaddle();
  m_bStuck = stuck;
}

CBall::CBall(int angle, const CBall& source, CCaromixManager* manager)
    : m_bStuck(0), m_nPaddleOffset(source.m_nPaddleOffset), m_nX(source.m_nX), m_nY(source.m_nY),
      m_nAngle(angle), m_pManager(manager) {
  // ResetSpeed also recomputes the direction from the given angle. The stuck flag is copied before
  // FollowPaddle, so a copy of a stuck ball lands on the paddle at the source's offset.
  ResetSpeed();
  m_bStuck = source.m_bStuck;
  FollowPaddle();
}

CBall::~CBall() = default;

int CBall::GetRadius() const {
  const CBallKind* kind = m_pManager != nullptr ? m_pManager->GetBallKind() : nullptr;
  return kind != nullptr ? kind->Radius() : 448;
}

void CBall::ResetSpeed() {
  m_nSpeed = kStartSpeed;
  SetAngle(m_nAngle);
}

void CBall::SetAngle(int angle) {
  // The sine and cosine are cached for Step: m_nSx drives horizontal motion and m_nCy vertical
  // motion, a positive cosine moving toward smaller y.
  m_nAngle = NormalizeAngle(angle);
  m_nSx = DirSin(m_nAngle);
  m_nCy = DirCos(m_nAngle);
}

// Multiplies by 5/4 with integer division and caps it: 12800 becomes 16000, then 17920 instead of
// 20000.
void CBall::SpeedUp() { m_nSpeed = m_nSpeed * 5 / 4 <= kMaxSpeed ? m_nSpeed * 5 / 4 : kMaxSpeed; }

// 12800 becomes 10240, then 8192, then 7680 because 6553 is below the floor.
void CBall::SlowDown() { m_nSpeed = m_nSpeed * 4 / 5 >= kMinSpeed ? m_nSpeed * 4 / 5 : kMinSpeed; }

void CBall::ClampToField() {
  const int r = GetRadius();
  // Keeps the circle inside the left wall and 64 units short of the right one; y is only kept at
  // least r.
  m_nX = std::max(std::min(m_nX, kFieldWidth - 64 - r), r);
  m_nY = std::max(m_nY, r);
}

int CBall::FollowPaddle() {
  if (m_bStuck == 0) return 0;
  const CPaddle* paddle = m_pManager != nullptr ? m_pManager->GetPaddle() : nullptr;
  if (paddle != nullptr) m_nX = paddle->XAtOffset(m_nPaddleOffset);
  // Rests the ball one unit above the paddle's top edge.
  m_nY = CPaddle::kTop - 1 - GetRadius();
  ClampToField();
  return 1;
}

void CBall::SetStuck(int stuck) {
  // Only a release sets a direction: the ball leaves at the paddle's bounce angle for its offset;
  // without a paddle it keeps its old angle.
  if (stuck == 0 && m_bStuck != 0) {
    const CPaddle* paddle = m_pManager != nullptr ? m_pManager->GetPaddle() : nullptr;
    if (paddle != nullptr) SetAngle(CPaddle::BounceAngle(m_nPaddleOffset));
  }
  m_bStuck = stuck;
}

namespace {

enum class HitKind { kNone, kPaddle, kWall, kBrick };

// Indexed by brick face 0..3 (top, right, bottom, left); the direction from the ball's centre
// toward its contact point, used to place the sparks.
constexpr int kContactAngle[4] = {201, -100, 0, 100};

void PlayBounce() { CSoundPool::Instance().PlaySound((Random() & 1) != 0 ? 65606 : 65607, 50, 1); }

}  // namespace

int CBall::Step() {
  CBallKind* kind = m_pManager != nullptr ? m_pManager->GetBallKind() : nullptr;
  const int radius = GetRadius();
  // Fire effects are created on the first fire tick and ticked afterwards, even while the ball is
  // stuck.
  if (kind != nullptr && kind->Fire() != 0) {
    if (m_pSparks == nullptr) m_pSparks = std::make_unique<CFireSparks>(this, 6);
    else m_pSparks->Tick();
    if (m_pTrail == nullptr) m_pTrail = std::make_unique<CFireTrail>(this, 10, 1, 5, 70, 160);
    else m_pTrail->Tick();
  }
  if (m_bStuck != 0) {
    FollowPaddle();
    return 0;
  }
  // The ball is lost once its top edge, after the draw offset, passes the field's last row; from
  // then on Step returns here without moving it.
  if (m_nY - radius + kDrawOffsetY > kFieldHeight - 1) {
    m_bLost = 1;
    return 0;
  }
  if (m_nSpeed == 0) return 0;

  CPaddle* paddle = m_pManager != nullptr ? m_pManager->GetPaddle() : nullptr;
  CBrickField* field = m_pManager != nullptr ? m_pManager->GetField() : nullptr;
  const bool fire = kind != nullptr && kind->Fire() != 0;
  const bool through = kind != nullptr && kind->Through() != 0;
  int result = 0;
  bool hitBrick = false;
  int lastColumn = -1, lastRow = -1;
  int budget = kTickTime;
  // Every pass either shrinks the budget or removes a brick or turns the
  // ball away; the guard only bounds a pass count that cannot happen.
  for (int guard = 0; budget > 0 && m_bStuck == 0 && m_bLost == 0 && guard < 4096; ++guard) {
    // Never flatter than 75 upwards or 125 downwards.
    if (m_nCy >= -23 && m_nCy <= -1) SetAngle(m_nSx > 0 ? 125 : -125);
    else if (m_nCy >= 0 && m_nCy <= 24) SetAngle(m_nSx > 0 ? 75 : -75);
    // A negative cosine means moving down, toward larger y.
    const bool down = m_nCy < 0, left = m_nSx < 0, up = m_nCy > 0, right = m_nSx > 0;

    // The farthest the ball can go in the remaining budget. The cell range below spans that sweep
    // plus the radius on the side of travel, so only bricks the path can reach are tested.
    const int reach = (budget * m_nSpeed) >> 10;
    const int margin = radius + 1;
    int c0, c1, r0, r1;
    if (m_nSx <= 0) {
      c0 = (m_nX - reach - margin) / CBrickField::kCellWidth;
      c1 = (m_nX + margin) / CBrickField::kCellWidth;
    } else {
      c0 = (m_nX - margin) / CBrickField::kCellWidth;
      c1 = (m_nX + reach + margin) / CBrickField::kCellWidth;
    }
    if (m_nCy <= 0) {
      r0 = (m_nY - margin) / CBrickField::kCellHeight;
      r1 = (m_nY + reach + margin) / CBrickField::kCellHeight;
    } else {
      r0 = (m_nY - reach - margin) / CBrickField::kCellHeight;
      r1 = (m_nY + margin) / CBrickField::kCellHeight;
    }
    // The paddle is tested only when the swept rows start below the last brick row.
    const bool belowBricks = r0 >= CBrickField::kRows;
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, CBrickField::kColumns - 1);
    r1 = std::min(r1, CBrickField::kRows - 1);

    const int startX = m_nX, startY = m_nY;
    // End point of a straight flight over the whole budget; y subtracts because a positive cosine
    // moves up.
    const int targetX = m_nX + ((m_nSx * m_nSpeed * budget) >> 16);
    const int targetY = m_nY - ((m_nCy * m_nSpeed * budget) >> 16);
    int freeX = startX, freeY = startY;

    HitKind hit = HitKind::kNone;
    int turn = 0, contact = 0, hitV = 0, hitX = 0, hitY = 0;
    bool paddleBelow = false;
    CBrick* brick = nullptr;
    // v is time from the pass start and each sample is interpolated between start and target. The
    // ball itself is moved to each sample because paddle->HitTest reads it.
    for (int v = 0; v <= budget && hit == HitKind::kNone; v += 6) {
      const int x = startX + (targetX - startX) * v / budget;
      const int y = startY + (targetY - startY) * v / budget;
      m_nX = x;
      m_nY = y;
      if (paddle != nullptr && down && belowBricks && y - radius < CPaddle::kTop + CPaddle::kHeight &&
          paddle->HitTest(*this)) {
        m_nPaddleOffset = paddle->OffsetOf(x);
        m_nIndestructibleHits = 0;
        turn = CPaddle::BounceAngle(m_nPaddleOffset);
        // A ball at or below the paddle's top plus its end radius met the paddle's side: it is
        // sent straight down (angle 201) and later placed under the paddle.
        if (y >= CPaddle::kTop + CPaddle::kEndRadius) {
          turn = 201;
          paddleBelow = true;
        }
        hit = HitKind::kPaddle;
      } else if ((left && CircleTouchesVSegment(x, y, radius, 0, 0, kFieldHeight)) ||
                 (right && CircleTouchesVSegment(x, y, radius, kFieldWidth, 0, kFieldHeight))) {
        turn = 0;
        hit = HitKind::kWall;
      } else if (up && CircleTouchesHSegment(x, y, radius, 0, kFieldWidth, 0)) {
        turn = 201;
        hit = HitKind::kWall;
      } else if (field != nullptr) {
        for (int c = c0; c <= c1 && hit == HitKind::kNone; ++c) {
          for (int r = r0; r <= r1 && hit == HitKind::kNone; ++r) {
            CBrick* b = field->GetBrick(c, r);
            if (b == nullptr) continue;
            const int bx = b->m_nX, by = b->m_nY;
            const int bw = CBrickField::kCellWidth, bh = CBrickField::kCellHeight;
            if (!CircleTouchesBox(x, y, radius, bx, by, bx + bw, by + bh)) continue;
            int face = -1;
            // A centre within the brick's width hits the top or bottom face, split at the brick's
            // middle; within its height it hits a side face; otherwise the ball meets a corner.
            if (x >= bx && x < bx + bw) face = y > by + bh / 2 ? 2 : 0;
            else if (y >= by && y < by + bh) face = x > bx + bw / 2 ? 1 : 3;
            if (face >= 0) {
              // A face the ball is leaving is skipped, which lets a ball that has just bounced get
              // clear of the brick.
              const bool toward = (face == 0 && down) || (face == 1 && left) || (face == 2 && up) || (face == 3 && right);
              if (!toward) continue;
              turn = (face == 0 || face == 2) ? 201 : 0;
              contact = kContactAngle[face];
            } else {
              const bool east = x >= bx + bw, south = y >= by + bh;
              const int vertical = south ? 2 : 0, horizontal = east ? 1 : 3;
              // A corner counts only when both faces beside it are open; a corner shared with a
              // neighbour is left to that neighbour's faces.
              if (!b->IsSideOpen(vertical) || !b->IsSideOpen(horizontal)) continue;
              const double dx = x - (east ? bx + bw : bx);
              const double dy = y - (south ? by + bh : by);
              // atan2 yields radians and times 64 gives the game's angle units, where a half turn
              // is about 201. With turn twice the corner direction, turn minus the ball's angle
              // mirrors the path about that direction.
              const int corner = NormalizeAngle(static_cast<int>(std::atan2(dy, dx) * 64.0));
              turn = NormalizeAngle(2 * corner);
              contact = corner;
            }
            // Only plain balls count: 70 indestructible hits with no breakable brick or paddle
            // between them switch fire on for every ball through the shared kind.
            if (!fire && !through) {
              if (b->IsIndestructible()) {
                if (++m_nIndestructibleHits >= 70) {
                  m_nIndestructibleHits = 0;
                  if (kind != nullptr) kind->SetFire(1);
                }
              } else {
                m_nIndestructibleHits = 0;
              }
            }
            brick = b;
            hit = HitKind::kBrick;
          }
        }
      }
      if (hit == HitKind::kNone) {
        freeX = x;
        freeY = y;
      } else {
        hitV = v;
        hitX = x;
        hitY = y;
      }
    }
    if (hit == HitKind::kNone) {
      budget = 0;
      break;
    }

    // A hit at v 0 spends no budget, so a brick already overlapping the ball at the pass start is
    // destroyed outright, without spreading, and the next pass can move on.
    if (hitV == 0 && hit == HitKind::kBrick) brick->Hit(0, 1, 0, 1);
    m_nX = freeX;
    // Back to the last sample that touched nothing; a side hit on the paddle instead puts the ball
    // just under the paddle.
    m_nY = paddleBelow ? CPaddle::kTop + CPaddle::kHeight + radius : freeY;
    if (hit == HitKind::kPaddle) {
      result |= kTouchedPaddle;
      if (paddle->HasCatch()) SetStuck(1);
      SetAngle(turn);
    } else if (hit == HitKind::kWall) {
      SetAngle(turn - m_nAngle);
    } else {
      int px = 0, py = 0, sparks = 0;
      PointOnCircle(hitX, hitY, radius, contact, &px, &py, &sparks);
      m_pManager->AddSparks(px, py, sparks);
      // Taken before the bounce so a released item flies on the way the ball came.
      const int directionSx = m_nSx, directionCy = m_nCy;
      // A through ball passes advance 0, which removes the brick without spreading; a fire ball
      // passes destroy 1, which also sets the neighbours dying.
      if (brick->Hit(through ? 0 : 1, fire ? 1 : 0, 1, 1) == CBrick::kBrokeWithItem) {
        result |= kReleasedItem;
        m_pManager->AddItem(brick->m_nItemID, brick->m_nX + 960, brick->m_nY + 512, (m_nSpeed * directionSx) >> 12,
                            -((m_nSpeed * directionCy) >> 12));
      }
      result |= kHitBrick;
      hitBrick = true;
      lastColumn = brick->m_nFX;
      lastRow = brick->m_nFY;
      if (!through) SetAngle(turn - m_nAngle);
      if (brick->IsIndestructible()) {
        // Repeated spots among indestructible bricks nudge the angle by a random -50..50 for
        // Random() in 0..32767; a breakable brick empties the history.
        if (m_loop.Add(m_nX, m_nY, m_nAngle) != 0) SetAngle(m_nAngle + (Random() * 402 / 4 / 32767) - 50);
      } else {
        m_loop.Clear();
      }
    }
    m_nSpeed = std::min(m_nSpeed + 40, kMaxSpeed);
    // Brick hits play their own sound inside CBrick::Hit.
    if (hit != HitKind::kBrick) PlayBounce();
    // Only the time up to the contact is charged; the rest is spent in the next pass from the new
    // direction.
    budget = std::max(budget - hitV, 0);
    if (hit == HitKind::kPaddle) m_loop.Clear();
  }
  SameSpot(hitBrick, lastColumn, lastRow);
  return result;
}

void CBall::SameSpot(bool hitBrick, int column, int row) {
  if (!hitBrick) {
    m_nSpotTimer = 0;
    return;
  }
  // The first brick-hitting tick records the spot; each later one within 32 units adds kTickTime,
  // so the brick breaks after ceil(500 / kTickTime) such ticks in a row.
  if (m_nSpotTimer == 0) {
    m_nSpotX = m_nX;
    m_nSpotY = m_nY;
    m_nSpotTimer = kTickTime;
  } else if (std::abs(m_nX - m_nSpotX) < 32 && std::abs(m_nY - m_nSpotY) < 32) {
    m_nSpotTimer += kTickTime;
    if (m_nSpotTimer >= 500) {
      CBrickField* field = m_pManager != nullptr ? m_pManager->GetField() : nullptr;
      // GetCell, not GetBrick: a brick already gone ignores the Hit. The break destroys without
      // spreading and not by ball, so an item flies off along the brick's dying angle.
      if (CBrick* b = field != nullptr ? field->GetCell(column, row) : nullptr) b->Hit(0, 1, 0, 0);
      m_nSpotTimer = 0;
    }
  } else {
    m_nSpotTimer = 0;
  }
}

void CBall::Draw(plat::Surface& target) {
  const CBallKind* kind = m_pManager != nullptr ? m_pManager->GetBallKind() : nullptr;
  CGameSprites* sprites = m_pManager != nullptr ? m_pManager->GetSprites() : nullptr;
  CGameSpriteEntry* e = kind != nullptr && sprites != nullptr ? sprites->Find(kind->SpriteId()) : nullptr;
  // Without a sprite the ball is marked lost instead of drawn.
  if (e == nullptr) {
    m_bLost = 1;
    return;
  }
  // The trail goes under the ball and the sparks over it.
  if (m_pTrail != nullptr) m_pTrail->Draw(target);
  const int r = GetRadius();
  // Shifting by 6 turns field units into surface pixels; the sprite is placed by its top-left
  // corner with a source colour key.
  DrawGameSprite(e, target, (m_nX - r) >> 6, (m_nY - r + kDrawOffsetY) >> 6, plat::kBlitKeySrc);
  if (m_pSparks != nullptr) m_pSparks->Draw(target);
}
