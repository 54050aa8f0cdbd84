/*
 * The player's cutter in the territory game. It is loaded from a description section and steered
 * by direction keys or by a pen drag. On each move tick it advances in fixed point (256 per cell),
 * traces the cells it crosses in the field mask and marks wood as trail. When a cut closes, it
 * hands two seed points and the start point to the current game field, which captures the area.
 * Touching objects or trail ends in OnHit, which starts the field's laser death. Die then clears
 * the trail and puts the cutter back at its start, protected for a while.
 */
#include "minigames/territory/cutter.h"

#include <algorithm>
#include <cstdlib>

#include "minigames/territory/game_field.h"
#include "platform/kit/blit.h"

CCutter::CCutter() = default;
CCutter::~CCutter() = default;

ZRESULT CCutter::Load(const CInoSection* section, int x, int y) {
  ZRESULT r = CGameObject::Load(section, x, y);
  if (r != Z_OK) return r;
  m_nKind = kKindCutter;
  ReadAnimParam(section, "play_param", m_play);
  // The normal rect is kept because UpdateImage swaps m_rect between it and the cut rect.
  m_rcNormal = m_rect;
  // Without "cut_rect" the load fails after the base object has already loaded.
  if (!section->GetRect("cut_rect", m_rcCut)) return ZE_FAIL;
  // Four image and alpha pairs, indexed as UpdateImage computes them: normal, cutting, god mode,
  // god mode cutting.
  static const char* kKeys[8] = {"image", "image_a", "cut_image", "cut_image_a",
                                 "gm_image", "gm_image_a", "gm_cut_image", "gm_cut_image_a"};
  for (int i = 0; i < 8; ++i) m_ids[i] = section->GetUInt(kKeys[i], 0);
  // The factor is stored in 8.8 fixed point: the default 0.5 gives 0.5*256+0.5 = 128.5, stored as
  // 128.
  m_nSlowFactor = static_cast<int32_t>(section->GetDouble("player_slow_down", 0.5) * 256 + 0.5);
  // The defaults are set first, so a missing color key keeps them.
  m_nLaserColor = 255;
  section->GetColor("laser_color", m_nLaserColor);
  m_nGodLaserColor = 0xFF0000;
  section->GetColor("gm_laser_color", m_nGodLaserColor);
  section->GetColor("line_color", m_nLineColor);
  m_nLineThick = section->GetInt("line_thick", 3);
  int unbreakable[4];
  // Only the first two of the four values are used: protection seconds and blink period.
  if (section->GetFourInts("unbreakable_param", unbreakable)) {
    m_nProtectSeconds = unbreakable[0];
    m_nBlinkPeriod = unbreakable[1];
  }
  // The cutter starts protected.
  SetProtection(true);
  m_nCutDoneSound = section->GetUInt("cut_done_sound", 0);
  m_nCutWoodSound = section->GetUInt("cut_wood_sound", 0);
  m_cutDone.LoadSound(m_nCutDoneSound, false);
  m_cutWood.LoadSound(m_nCutWoodSound, false);
  LoadImages(1);
  m_vel = FixedVec{0, 0};
  UpdateImage();
  return Z_OK;
}

void CCutter::LoadImages(uint32_t flags) {
  CGameObject::LoadImages(flags);
  CResPack* pack = nullptr;
  // The pack of the first nonzero id serves all eight images.
  for (uint32_t id : m_ids)
    if (pack == nullptr && id != 0) pack = FindPackOfIds({id});
  for (int i = 0; i < 8; ++i) LoadAnimatedSprite(m_images[i], pack, m_ids[i], m_play, (flags & 1) != 0);
}

void CCutter::ReleaseImages(uint32_t flags) {
  CGameObject::ReleaseImages(flags);
  m_images[0].Release(true);
  m_images[1].Release(true);
}

void CCutter::UpdateImage() {
  bool cutting = m_nCutState == 1;
  // The index is 4 in god mode plus 2 while cutting; for example, god mode while cutting shows
  // image 6 with alpha 7.
  int idx = (m_nGodTime > 0 ? 4 : 0) + (cutting ? 2 : 0);
  if (idx == m_nShownImage) return;
  m_nShownImage = idx;
  m_pCurImage = &m_images[idx];
  m_pCurAlpha = &m_images[idx + 1];
  // After the rect changes, the position is set again so the object is placed with the new rect.
  m_rect = cutting ? m_rcCut : m_rcNormal;
  SetFixedPos(m_nX, m_nY);
}

void CCutter::SetProtection(bool on) {
  m_nBlinkPhase = m_nBlinkPeriod;
  // The time is kept in ticks: seconds times the tick rate.
  m_nProtectTime = on ? m_nProtectSeconds * kTerritoryTickRate : 0;
}

void CCutter::Stop() {
  m_vel = FixedVec{0, 0};
  m_nDirection = kDirNone;
}

void CCutter::SetDirection(int d, bool) {
  // Only the four directions and stop steer; any other key (start, the
  // action keys) leaves the cutter and its reversal guard as they are.
  if ((d < kDirLeft || d > kDirDown) && d != kDirStop) return;
  // m_nInputLock counts down in Tick; until it is below 1, steering is ignored.
  if (m_nInputLock >= 1) return;
  // After a turn, at least one Step must pass before the next turn; a stop is always accepted.
  if (m_nStepsSinceTurn == 0 && d != kDirStop) return;
  // This is the reversal guard: while a cut is under way, the one direction the formula pairs with
  // the current one is refused.
  if (m_nCutState == 1 && m_nDirection != kDirNone && d >= kDirLeft && d <= kDirDown &&
      ((d + 1) % 4) + 1 == m_nDirection)
    return;
  // Resetting this makes the next turn wait for a Step.
  m_nStepsSinceTurn = 0;
  switch (d) {
    case kDirLeft: m_vel = FixedVec{-m_nSpeed, 0}; break;
    case kDirUp: m_vel = FixedVec{0, -m_nSpeed}; break;
    case kDirRight: m_vel = FixedVec{m_nSpeed, 0}; break;
    case kDirDown: m_vel = FixedVec{0, m_nSpeed}; break;
    default: m_vel = FixedVec{0, 0}; break;  // stop
  }
  m_nDirection = d == kDirStop ? kDirNone : d;
  // Any accepted steer ends the protection.
  SetProtection(false);
}

void CCutter::OnKeyDirection(int32_t key) { SetDirection(key, false); }
void CCutter::OnKeyUp(int32_t) {}

ZRESULT CCutter::OnPenDown(const ZPoint& pt) {
  m_bPenDown = 1;
  m_penPoint = pt;
  // The pen guide lasts 40 ticks unless a move refreshes it; Tick counts it down.
  m_nPenTime = 40;
  return Z_OK;
}

ZRESULT CCutter::OnPenMove(const ZPoint& pt) {
  // A move without a prior pen down fails; otherwise it refreshes the point and the timer.
  if (!m_bPenDown) return ZE_FAIL;
  return OnPenDown(pt);
}

ZRESULT CCutter::OnPenUp(const ZPoint& pt) {
  if (!m_bPenDown) return Z_OK;
  m_bPenDown = 0;
  m_nPenTime = 0;
  // The larger axis wins. For example, a pen 10 cells right and 3 down gives right; equal nonzero
  // offsets give up or down; the cutter's own cell gives stop.
  int dx = pt.x - CellX(), dy = pt.y - CellY();
  int d;
  if (std::abs(dx) > std::abs(dy))
    d = dx > 0 ? kDirRight : kDirLeft;
  else
    d = dy > 0 ? kDirDown : dy < 0 ? kDirUp : kDirStop;
  SetDirection(d, true);
  return Z_OK;
}

bool CCutter::IsMisplaced(CFieldMask*, plat::Surface*) { return false; }

void CCutter::ApplySpeedFactor(int32_t speed, int seconds) {
  // The original speed is saved only by the first effect, so an effect applied during another
  // keeps the true speed; each call restarts the timer.
  if (!m_bSpeedEffect) {
    m_bSpeedEffect = 1;
    m_nSavedSpeed = m_nSpeed;
    m_nSpeed = speed;
    RescaleVelocity();
  }
  m_nSpeedTimer = seconds * kTerritoryTickRate;
}

int CCutter::Advance(CFieldMask* mask) { return AdvanceClamped(mask); }

int CCutter::Step(CFieldMask* mask) {
  if (mask == nullptr) return 0;
  int x0 = CellX(), y0 = CellY();
  // While slow steps remain, the velocity is scaled by the 8.8 slow factor.
  if (m_nSlowSteps > 0) {
    --m_nSlowSteps;
    m_nX += FixedMul(m_vel.x, m_nSlowFactor);
    m_nY += FixedMul(m_vel.y, m_nSlowFactor);
  } else {
    m_nX += m_vel.x;
    m_nY += m_vel.y;
  }
  ++m_nStepsSinceTurn;
  int r = Radius();
  // These bounds are fixed point and keep a circle of radius r inside the mask; hitting one clamps
  // the position and stops the cutter.
  int32_t lox = r * 256, hix = (mask->Width() - r) * 256, loy = r * 256, hiy = (mask->Height() - r) * 256;
  if (m_nX < lox || m_nX > hix || m_nY < loy || m_nY > hiy) {
    m_nX = std::clamp(m_nX, lox, hix);
    m_nY = std::clamp(m_nY, loy, hiy);
    SetDirection(kDirStop, false);
  }
  SetFixedPos(m_nX, m_nY);
  int x1 = CellX(), y1 = CellY();
  // A move that stays within the cell traces nothing.
  if (x0 == x1 && y0 == y1) return 0;
  // Cleared before the trace, so a hit during this move blocks the capture below.
  m_bHitDuringMove = false;
  ZPoint s1, s2, start;
  if (TraceMove(mask, x0, y0, x1, y1, m_nLineThick, &s1, &s2, &start) == kCutClosed && !m_bHitDuringMove && !m_bHit) {
    if (CGameField* field = CGameField::Current()) field->Capture(this, s1, s2, start);
  }
  return 1;
}

int CCutter::TraceMove(CFieldMask* mask, int x0, int y0, int x1, int y1, int thickness, ZPoint* seed1, ZPoint* seed2,
                       ZPoint* cutStart) {
  if (mask == nullptr) return 0;
  // Exactly one axis must change; a diagonal step or no step returns 0.
  if ((x0 != x1) == (y0 != y1)) return 0;
  const bool horizontal = y0 == y1;
  const int h = thickness / 2;
  // u runs along the move, v across it.
  const int len = horizontal ? mask->Width() : mask->Height();
  const int across = horizontal ? mask->Height() : mask->Width();
  const int u0 = horizontal ? x0 : y0, u1 = horizontal ? x1 : y1, v0 = horizontal ? y0 : x0;
  auto cell = [&](int u, int v) -> uint8_t& { return horizontal ? mask->At(u, v) : mask->At(v, u); };
  auto toPoint = [&](int u, int v) { return horizontal ? ZPoint{u, v} : ZPoint{v, u}; };
  const int dir = u1 > u0 ? 1 : -1;
  const bool cutting = m_nCutState == 1;
  // When not cutting, the scan starts h cells behind the old cell; both ends reach h ahead. For
  // example, thickness 3 (h=1) and a move from 10 to 11 scan cells 9 to 12.
  int start = cutting ? u0 : u0 - dir * h;
  int end = u1 + dir * h;
  if (v0 < 0 || v0 >= across) return 0;
  start = std::clamp(start, 0, len - 1);
  end = std::clamp(end, 0, len - 1);
  if (start == end) return 0;

  // The cell ahead is already trail, so the cutter has run into its own trail.
  if (cell(end, v0) & MASK_TRAIL) OnHit();

  int u = start;
  auto past = [&](int k) { return dir > 0 ? k > end : k < end; };
  while (!past(u) && (cell(u, v0) & MASK_REMOVED)) u += dir;
  while (!past(u) && !IsPureWood(cell(u, v0)) && !(cell(u, v0) & MASK_REMOVED)) u += dir;
  const int skipStop = u;
  int scanStop = u;
  int first = -1, last = -1;
  bool slowed = false;
  bool ranPast = past(u);
  // With no wood in range, a cut under way is finished (state 2).
  if (ranPast) {
    if (m_nCutState == 1) m_nCutState = 2;
  } else {
    for (; !past(u); u += dir) {
      scanStop = u;
      uint8_t& c = cell(u, v0);
      // Pure wood becomes trail. The first wood cell found starts a cut, and the first cut since
      // the last close records its start point.
      if (IsPureWood(c)) {
        c |= MASK_TRAIL;
        if (c & MASK_SLOW) slowed = true;
        if (first < 0) first = u;
        last = u;
        if (m_nCutState == 0) {
          m_nCutState = 1;
          if (m_cutStart.x < 0) m_cutStart = toPoint(u, v0);
        }
      } else if (m_nCutState == 1) {
        if (c & MASK_TRAIL) OnHit();
        m_nCutState = 2;
        if (horizontal) m_nX = u * 256; else m_nY = u * 256;
        SetFixedPos(m_nX, m_nY);
        break;
      }
    }
  }
  // No cut has started, so the state has nothing to trace.
  if (m_nCutState == 0) return 0;

  CGameField* field = CGameField::Current();
  // For each row of the trail's thickness, the scanned wood span is drawn as a line on the field's
  // back surface, offset by the field rect.
  for (int d = -h; d <= h; ++d) {
    int v = v0 + d;
    if (v < 0 || v >= across) continue;
    if (first >= 0 && field != nullptr && field->BackSurface().IsValid()) {
      ZPoint a = toPoint(first, v), b = toPoint(last, v);
      int ox = field->GameFieldRect().left, oy = field->GameFieldRect().top;
      plat::DrawLine(field->BackSurface(), a.x + ox, a.y + oy, b.x + ox, b.y + oy, plat::ColorRefTo565(m_nLineColor));
    }
    // The centre row was marked by the scan; the side rows are marked here only when wood was
    // found.
    if (d == 0 || ranPast) continue;
    for (int k = std::min(skipStop, scanStop); k <= std::max(skipStop, scanStop); ++k)
      if (k >= 0 && k < len && (cell(k, v) & MASK_WOOD)) cell(k, v) |= MASK_TRAIL;
  }

  auto pureAt = [&](const ZPoint& p) { return mask->Contains(p.x, p.y) && IsPureWood(mask->At(p.x, p.y)); };
  // A seed that is no longer pure wood is dropped, and both seeds are looked for again.
  if ((m_seed1.x >= 0 && !pureAt(m_seed1)) || (m_seed2.x >= 0 && !pureAt(m_seed2))) {
    m_seed1 = m_seed2 = ZPoint{-1, -1};
  }
  // A seed lies on the row just outside the trail band on either side, at the last or else the
  // first scanned cell, and must carry the wood bit.
  auto findSeed = [&](int v) -> ZPoint {
    if (v < 0 || v >= across) return ZPoint{-1, -1};
    for (int k : {last, first}) {
      ZPoint p = toPoint(k, v);
      if (mask->Contains(p.x, p.y) && (mask->At(p.x, p.y) & MASK_WOOD)) return p;
    }
    return ZPoint{-1, -1};
  };
  if (first >= 0) {
    if (m_seed1.x < 0) m_seed1 = findSeed(v0 - h - 1);
    if (m_seed2.x < 0) m_seed2 = findSeed(v0 + h + 1);
  }
  if (slowed) SetSlowDown(1);
  // Only a closed cut (state 2) reports its seeds and start; they are reset so the next cut starts
  // clean.
  if (m_nCutState != 2) return 0;
  m_nCutState = 0;
  if (seed1) *seed1 = m_seed1;
  if (seed2) *seed2 = m_seed2;
  if (cutStart) *cutStart = m_cutStart;
  m_seed1 = m_seed2 = m_cutStart = ZPoint{-1, -1};
  return kCutClosed;
}

ZRESULT CCutter::Tick(CFieldMask* mask, uint32_t flags) {
  if (m_nInputLock > 0) --m_nInputLock;
  CGameObject::Tick(mask, flags);
  // When god mode runs out, the laser's normal sound comes back (also for a
  // god prize without an icon, whose end would otherwise leave the god sound).
  if (m_nGodTime > 0 && --m_nGodTime == 0) {
    if (CGameField* field = CGameField::Current()) field->PlayLaserWorkSound();
  }
  // The pen guide disappears when its timer runs out.
  if (m_bPenDown) {
    if (m_nPenTime > 0)
      --m_nPenTime;
    else
      m_bPenDown = 0;
  }
  // A dying cutter fades instead of moving.
  if ((flags & kTickFade) && m_bDying) {
    if (FadeStep()) m_bDying = 0;
  } else if (flags & kTickMove) {
    Step(mask);
  }
  // The cut-wood sound is restarted whenever it is not playing while a cut is under way.
  if (m_nCutState == 1 && !m_cutWood.IsSoundPlaying()) m_cutWood.PlaySound(0, 64);
  UpdateImage();
  if (m_bHit) m_cutWood.StopSound();
  // When the protection reaches 0, SetProtection(false) also resets the blink phase.
  if (m_nProtectTime >= 1) {
    if (--m_nProtectTime == 0) SetProtection(false);
  }
  // The blink phase runs from the period down to minus the period and wraps. For example, period 5
  // shows the cutter at phases 5 to 1 and hides it at 0 to -5, since Draw skips phases of 0 or
  // less.
  if (--m_nBlinkPhase < -m_nBlinkPeriod) m_nBlinkPhase = m_nBlinkPeriod;
  return Z_OK;
}

bool CCutter::CanCollideWith(CGameObject* other, uint32_t flags) {
  // A protected cutter collides with nothing.
  if (!CGameObject::CanCollideWith(other, flags) || m_nProtectTime > 0) return false;
  int side = 0;
  bool contact = other->m_nShape == kShapeCircle ? CollideCircles(this, other) : CollideCircleBox(&side, this, other);
  if (!contact) {
    // Losing contact clears the target, so a later touch can kill it again.
    if (other == m_pTarget) m_pTarget = nullptr;
    return false;
  }
  // The other object is touched only when it moves on the cutter's terrain: 2 while cutting, else
  // 1. Otherwise the contact is reported without a Touch.
  uint32_t terrain = m_nCutState == 1 ? 2u : 1u;
  if (!(other->m_nMoveOn & terrain)) return true;
  if (flags & kCollideRespond) Touch(other);
  return true;
}

ZRESULT CCutter::SetTarget(CGameObject* other, uint32_t) { return Touch(other); }

ZRESULT CCutter::Touch(CGameObject* other) {
  // The current target is ignored, so one contact kills only once.
  if (other == nullptr || other == m_pTarget) return ZE_FAIL;
  m_pTarget = other;
  // The kill kind depends on god mode; when the kill succeeds, the cutter is hit too.
  if (other->Kill(m_nGodTime > 0 ? kKillByGodCutter : kKillByCutter) == Z_OK) OnHit();
  return Z_OK;
}

void CCutter::OnTrailHit(CGameObject*, const ZPoint&) {
  // Protection or god mode makes trail hits harmless.
  if (m_nProtectTime > 0 || m_nGodTime > 0) return;
  OnHit();
}

void CCutter::OnHit() {
  // The flag is set even for a cutter that is already hit, so every hit blocks the capture of the
  // current move.
  m_bHitDuringMove = true;
  // The field's laser death starts only once per life.
  if (m_bHit) return;
  if (CGameField* field = CGameField::Current()) field->StartLaserDeath();
  Kill(0);
  m_bHit = 1;
}

void CCutter::Die(CFieldMask* mask) {
  m_cutWood.StopSound();
  m_cutDone.StopSound();
  // Clearing the trail bits removes the unfinished cut from the mask.
  if (mask) mask->ClearBits(MASK_TRAIL);
  m_cutStart = m_seed1 = m_seed2 = ZPoint{-1, -1};
  m_nCutState = 0;
  m_death[0] = m_death[3];
  m_nGodTime = 0;
  // The cutter's speed and the other objects' speeds are restored, and the field's effects are
  // cleared.
  RestoreSpeed();
  CGameField* field = CGameField::Current();
  if (field) {
    field->RestoreOthersSpeed();
    field->ClearEffects();
  }
  SetPos(m_start.x, m_start.y);
  Stop();
  m_bHit = 0;
  m_bDying = 0;
  m_pTarget = nullptr;
  UpdateImage();
  // The background is composed again, which removes the drawn trail lines.
  if (field) field->ComposeBackground();
  SetProtection(true);
}

ZRESULT CCutter::Draw(plat::Surface& target, const plat::Rect& field, uint32_t flags) {
  // A hit cutter is not drawn.
  if (m_bHit) return Z_OK;
  // The pen guide runs from the cutter along the larger axis towards the pen point.
  if (m_bPenDown) {
    int cx = field.left + CellX(), cy = field.top + CellY();
    int dx = m_penPoint.x - CellX(), dy = m_penPoint.y - CellY();
    if (std::abs(dx) > std::abs(dy))
      plat::DrawLine(target, cx, cy, field.left + m_penPoint.x, cy, 0);
    else
      plat::DrawLine(target, cx, cy, cx, field.top + m_penPoint.y, 0);
  }
  // While protected, the cutter blinks: it is hidden at phases of 0 or less.
  if (m_nProtectTime > 0 && m_nBlinkPhase <= 0) return Z_OK;
  return CGameObject::Draw(target, field, flags);
}
