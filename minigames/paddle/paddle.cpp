/*
 * Keeps the paddle's centre, width and outer edges in geometry units; moves it from size, key and
 * stylus flags; tests circles against its flat middle and round ends; maps x to offsets 0..64 and
 * to bounce angles; and draws it from three sprites. Each change of centre or width is clamped and
 * refreshes the edges.
 */
#include "minigames/paddle/paddle.h"

#include <algorithm>
#include <cstdlib>

#include "minigames/paddle/ball.h"
#include "minigames/paddle/game_sprites.h"
#include "minigames/paddle/geometry.h"
#include "minigames/paddle/manager.h"
#include "platform/kit/blit.h"

using namespace caromix;

void CPaddle::Reset() {
  m_bGun = 0;
  m_bCatch = 0;
  m_nKeyVelocity = 0;
  m_nX = kStartX;
  SetSegments(3);
}

// Width changes the clamp range, so the centre is clamped again: 3 segments at 15360 give width
// 1920 and edges 11840..18880.
void CPaddle::SetSegments(int n) {
  m_nSegments = n;
  m_nWidth = n * kSegmentWidth;
  m_nX = ClampX(m_nX);
  UpdateEdges();
}

void CPaddle::UpdateEdges() {
  m_nLeftEdge = m_nX - m_nWidth / 2 - kEndRadius;
  m_nRightEdge = m_nX + m_nWidth / 2 + kEndRadius;
}

// The upper bound is applied first, so when the range is empty the lower bound wins; width 1920
// allows centres 3552..27136.
int CPaddle::ClampX(int x) const {
  x = std::min(x, 28096 - m_nWidth / 2);
  return std::max(x, (m_nWidth + 64) / 2 + kEndRadius);
}

void CPaddle::Move(int flags, int stylusX) {
  int segments = m_nSegments;
  if ((flags & kGrow) != 0) segments = std::min(m_nSegments * 2, kMaxSegments);
  // Shrink is checked after grow and works from the old count, so with both flags set shrink wins:
  // 3 segments become 2.
  if ((flags & kShrink) != 0) segments = std::max((m_nSegments + 1) * 2 / 3, 1);
  if (segments != m_nSegments) SetSegments(segments);

  const int d = ClampX(m_nX);
  int e = d;
  if ((flags & kStylus) != 0) {
    m_nKeyVelocity = 0;
    e = ClampX(stylusX);
  } else {
    int& v = m_nKeyVelocity;
    if ((flags & kLeft) != 0) {
      // The step grows with the held speed: from rest it is 250*2 = 500 units, then 596 at speed
      // 48, up to 1500 at speed 500.
      e -= (std::abs(v) + 250) * 3000 / 1500;
      v = v < 0 ? -std::min(48 - v, 500) : -48;
    }
    if ((flags & kRight) != 0) {
      e += (std::abs(v) + 250) * 3000 / 1500;
      v = v <= 0 ? 48 : std::min(v + 48, 500);
    }
  }
  const int g = ClampX(std::clamp(e, d - kMaxStep, d + kMaxStep));
  int previous = d;
  // Moves toward the target in eighths and stops one eighth short once the manager reports a ball
  // on the paddle; the UpdateEdges after the loop then matches the edges to that position.
  for (int k = 0; k <= 8; ++k) {
    m_nX = d + (g - d) * k / 8;
    UpdateEdges();
    if (m_pManager != nullptr && m_pManager->AnyBallOnPaddle()) {
      m_nX = previous;
      break;
    }
    previous = m_nX;
  }
  UpdateEdges();
}

bool CPaddle::HitTestCircle(int x, int y, int r) const {
  const int left = RectLeft(), right = RectRight();
  return CircleTouchesBox(x, y, r, left, kTop, right, kTop + kHeight) ||
         CirclesOverlap(x, y, r, left, kTop + kEndRadius, kEndRadius) ||
         CirclesOverlap(x, y, r, right, kTop + kEndRadius, kEndRadius);
}

bool CPaddle::HitTest(const CBall& ball) const { return HitTestCircle(ball.GetX(), ball.GetY(), ball.GetRadius()); }

int CPaddle::OffsetOf(int x) const {
  const int span = m_nRightEdge - m_nLeftEdge;
  if (span <= 0) return 0;
  return (std::clamp(x, m_nLeftEdge, m_nRightEdge) - m_nLeftEdge) * 64 / span;
}

int CPaddle::XAtOffset(int offset) const { return m_nLeftEdge + (((m_nRightEdge - m_nLeftEdge) * offset) >> 6); }

// Offset 0 gives -67, 32 gives 0 and 64 gives 67.
int CPaddle::BounceAngle(int offset) { return (((offset * 402) >> 6) - 201) / 3; }

void CPaddle::Draw(plat::Surface& target) const {
  CGameSprites* sprites = m_pManager != nullptr ? m_pManager->GetSprites() : nullptr;
  if (sprites == nullptr) return;
  CGameSpriteEntry* middle = sprites->Find(30028);
  CGameSpriteEntry* left = sprites->Find(m_bGun != 0 ? 30031 : 30029);
  CGameSpriteEntry* right = sprites->Find(m_bGun != 0 ? 30032 : 30030);
  if (middle == nullptr || left == nullptr || right == nullptr) return;
  // Shifting by 6 turns units into pixel columns; the middle segments start at RectLeft and the
  // right end sits at RectRight.
  DrawGameSprite(left, target, m_nLeftEdge >> 6, kDrawRow, plat::kBlitKeySrc);
  const int start = m_nLeftEdge + kEndRadius;
  for (int k = 0; k < m_nSegments; ++k) DrawGameSprite(middle, target, (start + k * kSegmentWidth) >> 6, kDrawRow, 0);
  DrawGameSprite(right, target, (start + m_nSegments * kSegmentWidth) >> 6, kDrawRow, 0);
}
