/*
 * Implements the territory field's enemy and scenery objects. The image-backed types load an image
 * and an alpha image from a resource pack, and read per-frame sample points or collision boxes
 * from their section. A Tick runs the base tick and points the collision data at the current
 * animation frame. It then fades a dying object, or moves a live one by one Step. Positions and
 * velocities are fixed-point with 256 units per cell. CanCollideWith tests shapes and, with the
 * respond flag, passes a response code to SetTarget, which rewrites velocities.
 */
#include "minigames/territory/enemies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "framework/core/typed_values.h"
#include "minigames/territory/cutter.h"
#include "minigames/territory/game_field.h"
#include "platform/kit/blit.h"
#include "platform/system/random.h"

namespace {

// The present keys of a numbered list ("b_frame_%d" for 1..count, or the
// parts 0..7), in key order.
void ReadPointLists(const CInoSection* s, const char* format, int from, int to, std::vector<CPointArray*>& out) {
  // Reads the keys from..to inclusive, so a count of 0 reads nothing. A missing key is skipped, so
  // every later list moves down one index and no longer matches n - from.
  for (int n = from; n <= to; ++n) {
    std::string key = NumberedKey(format, n);
    if (s->FindValue(key.c_str()) == nullptr) continue;
    // Each list is allocated here and owned by the caller's vector, which must be emptied with
    // FreeLists.
    CPointArray* list = new CPointArray();
    s->GetPointArray(key.c_str(), *list);
    out.push_back(list);
  }
}

void ReadBoxes(const CInoSection* s, const char* format, int from, int to, std::vector<plat::Rect>& out) {
  for (int n = from; n <= to; ++n) {
    int b[4];
    // A box is kept only when all four ints were read, so a missing key shifts later boxes the
    // same way.
    if (s->GetFourInts(NumberedKey(format, n).c_str(), b)) out.push_back(plat::Rect{b[0], b[1], b[2], b[3]});
  }
}

void FreeLists(std::vector<CPointArray*>& lists) {
  // Clearing after the deletes leaves the vector without dangling pointers, so calling this twice
  // is harmless.
  for (CPointArray* p : lists) delete p;
  lists.clear();
}

int32_t Jitter() {
  // The result is truncated toward zero and its sign depends on Rand. For example, Rand() = 0
  // gives (0 - 0.7) * 256 + 0.5 = -178.7, which becomes -178.
  float v = (static_cast<float>(plat::Rand()) * 4.272591e-5f - 0.7f) * 256.0f + 0.5f;
  return static_cast<int32_t>(v);
}

}  // namespace

// --- Image objects ---------------------------------------------------------------------

ZRESULT CImageObject::Load(const CInoSection* section, int x, int y) {
  // If the base load fails, the image ids are not read.
  if (CGameObject::Load(section, x, y) != Z_OK) return ZE_FAIL;
  ReadAnimParam(section, "play_param", m_play);
  m_nImage = section->GetUInt("image", 0);
  m_nImageA = section->GetUInt("image_a", 0);
  return Z_OK;
}

void CImageObject::ReleaseImages(uint32_t flags) {
  CGameObject::ReleaseImages(flags);
  m_image.Release(!m_bKeepAnimation);
  m_imageA.Release(!m_bKeepAnimation);
}

void CImageObject::LoadImages(uint32_t flags) {
  CGameObject::LoadImages(flags);
  if (m_pPack == nullptr) m_pPack = FindPackOfIds({m_nImage, m_nImageA});
  // This path runs only when the animation is kept, bit 0 of flags is clear, and the sprite holds
  // no frames. The frames and the counter are read from the sprites before the reload, then put
  // back. A play_param tick count of 0 or less becomes 1.
  if (m_bKeepAnimation && (flags & 1) == 0 && m_image.GetFrameCount() == 0) {
    // Reload keeping where the animation was.
    int frame = m_image.GetCurrentFrame(), frameA = m_imageA.GetCurrentFrame();
    int playing, ticks, step, once, counter;
    m_image.GetAnimation(&playing, &ticks, &step, &once, &counter);
    if (m_nImage && m_pPack && m_image.LoadFromPack(m_pPack, m_nImage) == Z_OK) {
      m_image.SetAnimation(1, m_play.ticks() > 0 ? m_play.ticks() : 1, m_play.step(), 0, counter);
      m_image.SetFrame(frame);
    }
    if (m_nImageA && m_pPack && m_imageA.LoadFromPack(m_pPack, m_nImageA) == Z_OK) {
      m_imageA.SetAnimation(1, m_play.ticks() > 0 ? m_play.ticks() : 1, m_play.step(), 0, counter);
      m_imageA.SetFrame(frameA);
    }
  } else {
    // In all other cases the animation starts fresh, unless it is kept and flag bit 0 is clear.
    bool start = !m_bKeepAnimation || (flags & 1) != 0;
    LoadAnimatedSprite(m_image, m_pPack, m_nImage, m_play, start);
    LoadAnimatedSprite(m_imageA, m_pPack, m_nImageA, m_play, start);
  }
  // Both paths leave the drawing pointers on this object's own sprites.
  m_pCurImage = &m_image;
  m_pCurAlpha = &m_imageA;
}

void CImageObject::FadeOrRemove() {
  if (FadeStep()) m_bRemoved = 1;
}

// --- Bouncing enemy ---------------------------------------------------------------------

CBouncingEnemy::~CBouncingEnemy() { FreeLists(m_frames); }

ZRESULT CBouncingEnemy::Load(const CInoSection* section, int x, int y) {
  if (CImageObject::Load(section, x, y) != Z_OK) return ZE_FAIL;
  m_nKind = 0;
  // The frame lists are numbered from 1, but list 0 serves frame 0, and the first list is used
  // until the first Tick.
  ReadPointLists(section, "b_frame_%d", 1, section->GetStoredCount("frames_borders_count"), m_frames);
  if (!m_frames.empty()) m_pPoints = m_frames[0];
  LoadImages(0);
  return Z_OK;
}

ZRESULT CBouncingEnemy::Tick(CFieldMask* mask, uint32_t flags) {
  CGameObject::Tick(mask, flags);
  int f = m_image.GetCurrentFrame();
  // A frame with no matching list keeps the previous sample points.
  if (f >= 0 && f < static_cast<int>(m_frames.size())) m_pPoints = m_frames[f];
  // When both flags are set, fading wins, so a dying enemy no longer moves.
  if ((flags & kTickFade) && m_bDying)
    FadeOrRemove();
  else if (flags & kTickMove)
    Step(mask);
  SnapToAllowedAngle();
  return Z_OK;
}

// Moves by the velocity, pushes back from the margins and samples the mask. With no contact, the
// new position is committed unchanged.
int CBouncingEnemy::Step(CFieldMask* mask) {
  if (mask == nullptr) return 0;
  m_nX += m_vel.x;
  m_nY += m_vel.y;
  BounceOffMargins(mask);
  FixedVec contact;
  static const CPointArray kNone;
  const CPointArray& points = m_pPoints ? *m_pPoints : kNone;
  if (!BounceSample(mask, points, &contact)) {
    SetFixedPos(m_nX, m_nY);
    return 0;
  }
  contact = StepBackOutOf(mask, points, contact);
  // The normal points from the centre toward the contact, and u is reflected as u - 2(u·n)n. In
  // unit terms, moving right with u = (1,0) into a contact on the right with n = (1,0) gives r =
  // (-1,0).
  FixedVec n{contact.x - m_nX, contact.y - m_nY};
  FixedNormalize(n);
  FixedVec u = m_vel;
  // The new speed is the old speed, capped at m_nSpeed.
  int32_t len = std::min(FixedNormalize(u), m_nSpeed);
  int32_t s = 2 * FixedDot(u, n);
  FixedVec sn = FixedScale(n, s);
  FixedVec r{u.x - sn.x, u.y - sn.y};
  FixedNormalize(r);
  // A component below 0.05 of a unit (256) is replaced by a random Jitter value, which keeps the
  // path off the pure axes.
  if (std::abs(r.x) / 256.0 < 0.05) r.x = Jitter();
  if (std::abs(r.y) / 256.0 < 0.05) r.y = Jitter();
  m_vel = FixedScale(r, len);
  // A second move with the reflected velocity carries the enemy away from the contact in the same
  // step.
  m_nX += m_vel.x;
  m_nY += m_vel.y;
  SetFixedPos(m_nX, m_nY);
  return 0;
}

bool CBouncingEnemy::CanCollideWith(CGameObject* other, uint32_t flags) {
  if (!CGameObject::CanCollideWith(other, flags)) return false;
  // Circle pairs do not ask the other object to respond, because the circle response in SetTarget
  // already rewrites both velocities.
  if (other->m_nShape == kShapeCircle) {
    if (CollideCircles(this, other)) {
      if (flags & kCollideRespond) SetTarget(other, kResponseCircle);
      return true;
    }
  } else {
    int side = 0;
    if (CollideCircleBox(&side, this, other)) {
      if (flags & kCollideAskOther) other->CanCollideWith(this, kCollideRespond);
      if (flags & kCollideRespond) SetTarget(other, kResponseBox + side);
      return true;
    }
  }
  // Contact with the current target has ended, so the target is forgotten.
  if (other == m_pTarget) m_pTarget = nullptr;
  return false;
}

ZRESULT CBouncingEnemy::SetTarget(CGameObject* other, uint32_t code) {
  if (CGameObject::SetTarget(other, code) != Z_OK) return ZE_FAIL;
  // Swaps the velocity components along the centre line, as in an equal-mass bounce. A chaser is
  // treated as fixed with velocity -va. Example: va = (1,0), n = (1,0) gives bn = (-1,0), so va2 =
  // (1 - 1 - 1, 0) = (-1,0) and the enemy turns back.
  if (code == kResponseCircle) {
    FixedVec n{other->m_nX - m_nX, other->m_nY - m_nY};
    FixedNormalize(n);
    FixedVec va = m_vel;
    bool fixed = other->m_nKind == kKindChaser;
    FixedVec vb = fixed ? FixedVec{-va.x, -va.y} : other->m_vel;
    FixedVec an = FixedScale(n, FixedDot(va, n)), bn = FixedScale(n, FixedDot(vb, n));
    FixedVec va2{va.x - an.x + bn.x, va.y - an.y + bn.y};
    FixedVec vb2{vb.x - bn.x + an.x, vb.y - bn.y + an.y};
    FixedNormalize(va2);
    m_vel = FixedScale(va2, m_nSpeed);
    SnapToAllowedAngle();
    // Only a moving partner is changed, and each object is rescaled to its own speed and snapped.
    if (!fixed) {
      FixedNormalize(vb2);
      other->m_vel = FixedScale(vb2, other->m_nSpeed);
      other->SnapToAllowedAngle();
    }
  } else {
    // Side 1 forces upward motion, 2 downward, 4 leftward and 8 rightward. Any other value leaves
    // the velocity as it is.
    int side = static_cast<int>(code - kResponseBox);
    if (side == 1) m_vel.y = -std::abs(m_vel.y);
    else if (side == 2) m_vel.y = std::abs(m_vel.y);
    if (side == 4) m_vel.x = -std::abs(m_vel.x);
    else if (side == 8) m_vel.x = std::abs(m_vel.x);
  }
  return Z_OK;
}

// --- Animated obstacle ---------------------------------------------------------------------

ZRESULT CAnimatedObject::Load(const CInoSection* section, int x, int y) {
  if (CImageObject::Load(section, x, y) != Z_OK) return ZE_FAIL;
  m_nKind = 1;
  // Boxes are numbered from 1 like the bouncing enemy's frames. Loading with flag 1 starts the
  // kept animation on the first load.
  ReadBoxes(section, "b_frame_%d", 1, section->GetStoredCount("frames_borders_count"), m_boxes);
  LoadImages(1);
  return Z_OK;
}

ZRESULT CAnimatedObject::Tick(CFieldMask* mask, uint32_t flags) {
  CGameObject::Tick(mask, flags);
  int f = m_image.GetCurrentFrame();
  // A frame with no matching box keeps the previous box.
  if (f >= 0 && f < static_cast<int>(m_boxes.size())) m_box = m_boxes[f];
  if ((flags & kTickFade) && m_bDying) FadeOrRemove();
  return Z_OK;
}

// --- Chaser --------------------------------------------------------------------------------

CMultiPartObject::CMultiPartObject() { m_play.v[3] = 2; }

CMultiPartObject::~CMultiPartObject() { FreeLists(m_points); }

ZRESULT CMultiPartObject::Load(const CInoSection* section, int x, int y) {
  if (CGameObject::Load(section, x, y) != Z_OK) return ZE_FAIL;
  m_nKind = kKindChaser;
  ReadAnimParam(section, "play_param", m_play);
  // There is one part per direction 0..7, each with an image id and an alpha id.
  for (int p = 0; p < 8; ++p) {
    m_ids[p][0] = section->GetUInt(NumberedKey("image_%d", p).c_str(), 0);
    m_ids[p][1] = section->GetUInt(NumberedKey("image_%d_a", p).c_str(), 0);
  }
  // Sample points and boxes are indexed by part, so a missing key shifts the later parts.
  ReadPointLists(section, "b_pnt_%d", 0, 7, m_points);
  ReadBoxes(section, "coll_rect_%d", 0, 7, m_boxes);
  LoadImages(0);
  UsePart();
  return Z_OK;
}

void CMultiPartObject::ReleaseImages(uint32_t flags) {
  CGameObject::ReleaseImages(flags);
  for (auto& part : m_parts) {
    part[0].Release(true);
    part[1].Release(true);
  }
}

void CMultiPartObject::LoadImages(uint32_t flags) {
  CGameObject::LoadImages(flags);
  // The search for a pack stops at the first part whose ids give one.
  for (int p = 0; p < 8 && m_pPack == nullptr; ++p) m_pPack = FindPackOfIds({m_ids[p][0], m_ids[p][1]});
  for (int p = 0; p < 8; ++p)
    for (int k = 0; k < 2; ++k) LoadAnimatedSprite(m_parts[p][k], m_pPack, m_ids[p][k], m_play, true);
}

void CMultiPartObject::UsePart() {
  m_pCurImage = &m_parts[m_nPart][0];
  m_pCurAlpha = &m_parts[m_nPart][1];
  // A part with no sample list or box keeps the previous one.
  if (m_nPart < static_cast<int>(m_points.size())) m_pPoints = m_points[m_nPart];
  if (m_nPart < static_cast<int>(m_boxes.size())) m_box = m_boxes[m_nPart];
}

void CMultiPartObject::SetDirection(int d) {
  int32_t s = m_nSpeed;
  // Directions run clockwise from 0 (up) in steps of 45 degrees. A diagonal sets both components
  // to the full speed.
  static const int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static const int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  // Stop and out-of-range values zero the velocity but keep m_nDirection, so the shown part still
  // turns toward the last heading.
  if (d == 255 || d < 0 || d > 7) {
    m_vel = FixedVec{0, 0};
    return;
  }
  m_vel = FixedVec{kDx[d] * s, kDy[d] * s};
  m_nDirection = d;
}

ZRESULT CMultiPartObject::Tick(CFieldMask* mask, uint32_t flags) {
  if (m_nPart != m_nDirection) {
    if (m_nTurnCounter > 0) {
      --m_nTurnCounter;
    } else {
      // The shown part moves one step the short way round every m_play.v[3] + 1 ticks. Example:
      // part 1 toward direction 6 gives d = 5, so it steps back through 0 and 7 to 6. Part 6
      // toward direction 1 steps forward through 7 and 0 to 1.
      int d = m_nDirection - m_nPart;
      bool back = (std::abs(d) > 4 && m_nDirection > m_nPart) || (std::abs(d) <= 4 && m_nDirection < m_nPart);
      m_nPart = back ? (m_nPart + 7) % 8 : (m_nPart + 1) % 8;
      m_nTurnCounter = m_play.v[3];
    }
  }
  UsePart();
  CGameObject::Tick(mask, flags);
  if ((flags & kTickFade) && m_bDying) {
    if (FadeStep()) m_bRemoved = 1;
  } else if (flags & kTickMove) {
    Step(mask);
  }
  return Z_OK;
}

int CMultiPartObject::Step(CFieldMask* mask) {
  CGameField* field = CGameField::Current();
  CGameObject* cutter = field ? static_cast<CGameObject*>(field->GetCutter()) : nullptr;
  if (cutter == nullptr || mask == nullptr) return 0;
  // Steers along the dominant axis toward the cutter's cell, or diagonally when |dx| equals |dy|.
  // For example, dx = 3, dy = -3 gives direction 1. When both are zero, the old velocity is kept.
  int dx = cutter->CellX() - CellX(), dy = cutter->CellY() - CellY();
  if (std::abs(dx) > std::abs(dy)) SetDirection(dx > 0 ? 2 : 6);
  else if (std::abs(dy) > std::abs(dx)) SetDirection(dy > 0 ? 4 : 0);
  else if (dx != 0) SetDirection(dx > 0 ? (dy > 0 ? 3 : 1) : (dy > 0 ? 5 : 7));
  UsePart();
  int32_t oldX = m_nX, oldY = m_nY;
  m_nX += m_vel.x;
  m_nY += m_vel.y;
  BounceOffMargins(mask);
  static const CPointArray kNone;
  const CPointArray& points = m_pPoints ? *m_pPoints : kNone;
  FixedVec contact;
  // Overlapping any object undoes the move and stops the chaser. Touching the mask stops it after
  // stepping back out.
  if (field->IsCollidingWithAny(this)) {
    SetDirection(255);
    m_nX = oldX;
    m_nY = oldY;
  } else if (BounceSample(mask, points, &contact)) {
    StepBackOutOf(mask, points, contact);
    SetDirection(255);
  }
  SetFixedPos(m_nX, m_nY);
  return 0;
}

bool CMultiPartObject::CanCollideWith(CGameObject* other, uint32_t flags) {
  if (!CGameObject::CanCollideWith(other, flags)) return false;
  int side = 0;
  // A circle partner is tested circle-first. A box partner is tested box against box.
  bool contact = other->m_nShape == kShapeCircle ? CollideCircleBox(&side, other, this) : CollideBoxes(&side, this, other);
  if (contact) {
    if (flags & kCollideAskOther) other->CanCollideWith(this, kCollideRespond);
    // No response code is sent, so a contact alone does not change the chaser's velocity, which
    // Step recomputes on each move.
    return true;
  }
  if (other == m_pTarget) m_pTarget = nullptr;
  return false;
}

// --- Shuttle -----------------------------------------------------------------------------------

ZRESULT CTwoPointMover::Load(const CInoSection* section, int x, int y) {
  if (CImageObject::Load(section, x, y) != Z_OK) return ZE_FAIL;
  m_nKind = 3;
  section->GetPointArray("b_pnt1", m_points1);
  section->GetPointArray("b_pnt2", m_points2);
  int box[4];
  if (section->GetFourInts("coll_rect", box)) m_box = plat::Rect{box[0], box[1], box[2], box[3]};
  // With move_param absent or its first value nonzero, the shuttle moves horizontally. With only
  // the second value nonzero, it moves vertically. With both zero, the axis and velocity keep
  // their earlier values. Rand picks the starting sign.
  int axis[4] = {1, 0, 0, 0};
  bool present = section->GetFourInts("move_param", axis);
  if (!present || axis[0] != 0) {
    m_bHorizontal = true;
    m_vel = FixedVec{plat::Rand() < 16383 ? -m_nSpeed : m_nSpeed, 0};
  } else if (axis[1] != 0) {
    m_bHorizontal = false;
    m_vel = FixedVec{0, plat::Rand() < 16383 ? -m_nSpeed : m_nSpeed};
  }
  LoadImages(0);
  return Z_OK;
}

ZRESULT CTwoPointMover::Tick(CFieldMask* mask, uint32_t flags) {
  CGameObject::Tick(mask, flags);
  if ((flags & kTickFade) && m_bDying)
    FadeOrRemove();
  else if (flags & kTickMove)
    Step(mask);
  return Z_OK;
}

void CTwoPointMover::KeepBoxInside(CFieldMask* mask, bool reflect) {
  // Box offsets are added to the cell position, and any overshoot is pushed back in whole cells.
  // Example: cx = 2 with left = -5 overshoots by 3, so m_nX gains 3 * 256.
  int cx = m_nX >> 8, cy = m_nY >> 8;
  if (cx + m_box.left < 0) {
    if (reflect) m_vel.x = -m_vel.x;
    m_nX += -(cx + m_box.left) * 256;
  } else if (cx + m_box.right > mask->Width()) {
    if (reflect) m_vel.x = -m_vel.x;
    m_nX -= (cx + m_box.right - mask->Width()) * 256;
  }
  if (cy + m_box.top < 0) {
    if (reflect) m_vel.y = -m_vel.y;
    m_nY += -(cy + m_box.top) * 256;
  } else if (cy + m_box.bottom > mask->Height()) {
    if (reflect) m_vel.y = -m_vel.y;
    m_nY -= (cy + m_box.bottom - mask->Height()) * 256;
  }
}

int CTwoPointMover::Step(CFieldMask* mask) {
  if (mask == nullptr) return 0;
  m_nX += m_vel.x;
  m_nY += m_vel.y;
  KeepBoxInside(mask, true);
  FixedVec p;
  // A hit by the first sample set forces positive motion along the axis, and a hit by the second
  // forces negative motion.
  if (BounceSample(mask, m_points1, &p)) {
    if (m_bHorizontal) m_vel.x = std::abs(m_vel.x); else m_vel.y = std::abs(m_vel.y);
  }
  if (BounceSample(mask, m_points2, &p)) {
    if (m_bHorizontal) m_vel.x = -std::abs(m_vel.x); else m_vel.y = -std::abs(m_vel.y);
  }
  SetFixedPos(m_nX, m_nY);
  return 0;
}

int CTwoPointMover::Advance(CFieldMask* mask) {
  // Moves without reflecting off the margins or the mask and always answers 1.
  m_nX += m_vel.x;
  m_nY += m_vel.y;
  if (mask != nullptr) KeepBoxInside(mask, false);
  SetFixedPos(m_nX, m_nY);
  return 1;
}

bool CTwoPointMover::CanCollideWith(CGameObject* other, uint32_t flags) {
  if (!CGameObject::CanCollideWith(other, flags)) return false;
  int side = 0;
  bool circle = other->m_nShape == kShapeCircle;
  bool contact = circle ? CollideCircleBox(&side, other, this) : CollideBoxes(&side, this, other);
  if (contact) {
    if (flags & kCollideAskOther) other->CanCollideWith(this, kCollideRespond);
    if (flags & kCollideRespond) SetTarget(other, circle ? kResponseCircle : kResponseBox + side);
    return true;
  }
  if (other == m_pTarget) m_pTarget = nullptr;
  return false;
}

ZRESULT CTwoPointMover::SetTarget(CGameObject* other, uint32_t code) {
  if (CGameObject::SetTarget(other, code) != Z_OK) return ZE_FAIL;
  // Any collision reverses the shuttle along its own axis, whatever the code.
  if (m_bHorizontal) m_vel.x = -m_vel.x; else m_vel.y = -m_vel.y;
  return Z_OK;
}

// --- Static image ------------------------------------------------------------------------------

ZRESULT CStaticImageObject::Load(const CInoSection* section, int x, int y) {
  if (CGameObject::Load(section, x, y) != Z_OK) return ZE_FAIL;
  m_nKind = 4;
  return Z_OK;
}

// Needs the section kept by the base Load to find its image ids. The sprites are loaded into
// locals only for this stamp.
ZRESULT CStaticImageObject::OnLevelLoaded(plat::Surface* texture, CFieldMask* mask, int) {
  if (m_pSection == nullptr) return ZE_FAIL;
  uint32_t id = m_pSection->GetUInt("image", 0), idA = m_pSection->GetUInt("image_a", 0);
  CResPack* pack = FindPackOfIds({id, idA});
  CSprite image, alpha;
  if (pack != nullptr) {
    if (id) image.LoadFromPack(pack, id);
    if (idA) alpha.LoadFromPack(pack, idA);
  }
  // Uses an alpha blit when an alpha image loaded. Otherwise it uses a colour-keyed blit at the
  // current rectangle. Without an image, nothing is drawn.
  if (texture != nullptr && image.GetFrameCount() > 0) {
    if (alpha.GetFrameCount() > 0)
      plat::AlphaBlit(*texture, m_rcCurrent.left, m_rcCurrent.top, *image.GetFrameSurface(-1), nullptr,
                      *alpha.GetFrameSurface(-1), nullptr);
    else
      plat::Blit(*texture, m_rcCurrent.left, m_rcCurrent.top, *image.GetFrameSurface(-1), nullptr, plat::kBlitKeySrc);
  }
  if (mask != nullptr) MaskFillCircle(*mask, CellX(), CellY(), Radius(), MASK_SLOW, MASK_OP_OR);
  return ZE_FAIL;  // it only leaves its image and its slowing disc
}
