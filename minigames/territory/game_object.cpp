/*
 * Per-object behaviour of the territory game: loading an object from its section, drawing and
 * ticking it, fading and stamping it on death, timed speed changes, and the collision and bounce
 * tests against other objects and the field mask. Positions are kept in fixed point with 8
 * fraction bits (pixel × 256), and the pixel cell is the position shifted right by 8. Calls that
 * must reach the field (kills, trail hits, region tagging) go through CGameField::Current() rather
 * than a stored pointer. Load must run before drawing or stepping, since it sets the rect, shape,
 * speed, terrain and images.
 */
#include "minigames/territory/game_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/core/res_pack.h"
#include "framework/core/typed_values.h"
#include "minigames/territory/game_field.h"
#include "platform/kit/blit.h"
#include "platform/system/random.h"

// Leaves out unchanged when the section is null or the key lacks four ints, so the caller's
// defaults survive.
void ReadAnimParam(const CInoSection* section, const char* key, AnimParam& out) {
  int v[4];
  if (section != nullptr && section->GetFourInts(key, v)) std::memcpy(out.v, v, sizeof v);
}

// On success the caller owns the returned font and must delete it; on failure nothing is left
// allocated.
CBitmapFont* LoadSectionFont(const CInoSection* section, const char* prefix) {
  if (section == nullptr) return nullptr;
  CBitmapFont* font = new CBitmapFont();
  if (CreateFontFromPrefix(&g_ResPackList, font, section, prefix) == nullptr) {
    delete font;
    return nullptr;
  }
  return font;
}

// Only the first non-zero id picks the pack; the other ids are expected to live in that same pack.
// Returns null when every id is zero.
CResPack* FindPackOfIds(std::initializer_list<uint32_t> ids) {
  for (uint32_t id : ids)
    if (id != 0) return g_ResPackList.FindPack(id);
  return nullptr;
}

// The sprite is released first, so a zero id, a missing pack or a failed load leaves it empty
// rather than stale. A tick count of 0 or less is raised to 1.
void LoadAnimatedSprite(CSprite& sprite, CResPack* pack, uint32_t id, const AnimParam& anim, bool setStart) {
  sprite.Release(true);
  if (id == 0 || pack == nullptr) return;
  if (sprite.LoadFromPack(pack, id) != Z_OK) return;
  sprite.SetAnimation(1, anim.ticks() > 0 ? anim.ticks() : 1, anim.step(), 0, -1);
  if (setStart) sprite.SetFrame(anim.start());
}

CGameObject::CGameObject() = default;

CGameObject::~CGameObject() = default;

void CGameObject::SetPos(int x, int y) { SetFixedPos(x * 256, y * 256); }

// m_rcCurrent is m_rect moved to the whole-pixel cell, e.g. rect {-4,-4,4,4} at fixed (2560, 1280)
// gives {6,6,14,14}.
void CGameObject::SetFixedPos(int32_t x, int32_t y) {
  m_nX = x;
  m_nY = y;
  int cx = x >> 8, cy = y >> 8;
  m_rcCurrent = plat::Rect{m_rect.left + cx, m_rect.top + cy, m_rect.right + cx, m_rect.bottom + cy};
}

ZRESULT CGameObject::Load(const CInoSection* section, int x, int y) {
  if (section == nullptr) return ZE_FAIL;
  m_pSection = section;
  if (!section->GetRect("rect", m_rect)) return ZE_FAIL;
  // Called after rect is read because SetFixedPos offsets m_rect.
  SetPos(x, y);
  m_start = ZPoint{x, y};

  int figure = section->GetInt("aprox_figure", -1);
  section->GetEightInts("aprox_figure_param", m_shapeParam);
  // Any figure other than circle or box fails the load. A box only replaces m_box when the width
  // or height parameter is non-zero.
  if (figure == kShapeCircleId) {
    m_nShape = kShapeCircle;
  } else if (figure == kShapeBoxId) {
    m_nShape = kShapeBox;
    if (m_shapeParam[2] != 0 || m_shapeParam[3] != 0)
      m_box = plat::Rect{m_shapeParam[0], m_shapeParam[1], m_shapeParam[0] + m_shapeParam[2],
                         m_shapeParam[1] + m_shapeParam[3]};
  } else {
    return ZE_FAIL;
  }

  m_nID = section->GetUInt("ID", 0);
  // Speed defaults to 3 pixels per tick. With speed_rand {2, 6} it is (2 + Rand*4/32767) whole
  // pixels, truncated, then scaled to fixed point.
  int lo = 3, hi = 3;
  if (const char* v = section->FindValue("speed_rand")) {
    int32_t two[2];
    TextReadInts(v, two, 2);
    lo = two[0];
    hi = two[1];
  }
  if (lo == hi)
    m_nSpeed = lo * 256;
  else
    m_nSpeed = (lo + static_cast<int>(static_cast<int64_t>(plat::Rand()) * std::abs(hi - lo) / 32767)) * 256;
  m_nSavedSpeed = m_nSpeed;

  m_bProcess = section->GetBool("process_cur_state", false) ? 1 : 0;
  m_bCollide = section->GetBool("collide", false) ? 1 : 0;
  m_nTestFill = section->GetUInt("test_fill_flag", 1);
  section->GetFourInts("death_param", m_death);
  section->GetColor("death_color", m_nDeathColor);
  // move_on outside 1..3 falls back to 2; it is used as a bit set, so 3 shares terrain with both 1
  // and 2.
  m_nMoveOn = section->GetUInt("move_on", 2);
  if (m_nMoveOn < 1 || m_nMoveOn > 3) m_nMoveOn = 2;

  int blow[4];
  if (section->GetFourInts("blow_param", blow)) {
    std::memcpy(m_blowParam, blow, sizeof blow);
    m_bHasBlow = true;
    m_nBlowImg = section->GetUInt("blow_img", 0);
    m_nBlowImgA = section->GetUInt("blow_img_a", 0);
    section->GetRect("blow_rect", m_blowRect);
  }
  m_nMarkImg = section->GetUInt("death_mark_img", 0);
  m_nMarkImgA = section->GetUInt("death_mark_img_a", 0);
  section->GetRect("death_mark_rect", m_markRect);
  section->GetIntArray("alow_grad_arr", m_angles);

  // Qualified so the base images load even when a derived class overrides LoadImages.
  CGameObject::LoadImages(0);
  RandomizeDirection();
  return Z_OK;
}

ZRESULT CGameObject::OnLevelLoaded(plat::Surface*, CFieldMask*, int) { return Z_OK; }

ZRESULT CGameObject::Draw(plat::Surface& target, const plat::Rect& field, uint32_t) {
  if (m_pCurImage == nullptr || m_pCurImage->GetFrameCount() == 0) return Z_OK;
  const plat::Surface* src = m_pCurImage->GetFrameSurface(-1);
  if (src == nullptr) return Z_OK;
  plat::Surface silhouette;
  // A dying object with a death colour is drawn as a flat silhouette: a key-coloured surface gets
  // the source's opaque pixels filled with that colour.
  if (m_bDying && m_nDeathColor != 0 && silhouette.Create(src->Width(), src->Height())) {
    silhouette.Fill(plat::kColorKey565);
    plat::BlitFx fill;
    fill.color = m_nDeathColor;
    plat::Blit(silhouette, 0, 0, *src, nullptr, plat::kBlitKeySrc | plat::kBlitColorFill, &fill);
    src = &silhouette;
  }
  plat::BlitFx fx;
  // m_death[0] is the current opacity, lowered by FadeStep; negative values draw as 0.
  fx.opacity = static_cast<uint32_t>(m_death[0] < 0 ? 0 : m_death[0]);
  int x = field.left + m_rcCurrent.left, y = field.top + m_rcCurrent.top;
  ZRESULT r;
  if (m_pCurAlpha != nullptr && m_pCurAlpha->GetFrameCount() > 0)
    r = plat::AlphaBlit(target, x, y, *src, nullptr, *m_pCurAlpha->GetFrameSurface(-1), nullptr, plat::kBlitOpacity,
                        &fx);
  else
    r = plat::Blit(target, x, y, *src, nullptr, plat::kBlitKeySrc | plat::kBlitOpacity, &fx);
  // The blow animation plays over a dying object.
  if (m_bDying && m_blow.GetFrameCount() > 0) {
    // The blow is placed relative to the object's cell, not to m_rcCurrent.
    int bx = field.left + CellX() + m_blowRect.left, by = field.top + CellY() + m_blowRect.top;
    if (m_blowA.GetFrameCount() > 0)
      plat::AlphaBlit(target, bx, by, *m_blow.GetFrameSurface(-1), nullptr, *m_blowA.GetFrameSurface(-1), nullptr);
    else
      plat::Blit(target, bx, by, *m_blow.GetFrameSurface(-1), nullptr, plat::kBlitKeySrc);
  }
  // Returns only the body blit's result; the blow blit's result is not checked.
  return r;
}

ZRESULT CGameObject::Tick(CFieldMask*, uint32_t flags) {
  if (flags & kTickAnimate) {
    if (m_pCurImage) m_pCurImage->Tick();
    if (m_pCurAlpha && m_pCurAlpha != m_pCurImage) m_pCurAlpha->Tick();
  }
  if (m_bDying) {
    m_blow.Tick();
    m_blowA.Tick();
  }
  // m_nSpeedTimer counts ticks of a speed effect; it restores at 0 and stays idle at -1.
  if (m_nSpeedTimer > 0)
    --m_nSpeedTimer;
  else if (m_nSpeedTimer == 0)
    RestoreSpeed();
  return Z_OK;
}

// Lowers opacity m_death[0] by step m_death[2] while it stays above both the step and the floor
// m_death[1]. With {255, 0, 50} it goes 255, 205, 155, 105, 55, 5 and then returns true, fading
// done.
bool CGameObject::FadeStep() {
  if (m_death[0] > m_death[2] && m_death[0] > m_death[1]) {
    m_death[0] -= m_death[2];
    return false;
  }
  return true;
}

ZRESULT CGameObject::StampDeathImage(plat::Surface* back, const plat::Rect& gameField, plat::Surface* texture,
                                     CFieldMask* mask, uint32_t flags) {
  // Without kStampDeathMark nothing is stamped and the call fails; a missing mark image counts as
  // success.
  if (!(flags & kStampDeathMark)) return ZE_FAIL;
  if (m_mark.GetFrameCount() == 0) return Z_OK;
  const plat::Surface* markSurf = m_mark.GetFrameSurface(-1);
  int mx = CellX() + m_markRect.left, my = CellY() + m_markRect.top;
  if (m_markA.GetFrameCount() > 0) {
    plat::Surface alpha;
    if (!alpha.CopyFrom(*m_markA.GetFrameSurface(-1))) return Z_E_OUTOFMEMORY;
    // Alpha is cleared wherever the mask is already removed ground, so the mark only lands on
    // remaining wood.
    if (mask != nullptr) {
      for (int j = 0; j < alpha.Height(); ++j)
        for (int i = 0; i < alpha.Width(); ++i)
          if (mask->Contains(mx + i, my + j) && (mask->At(mx + i, my + j) & MASK_REMOVED)) alpha.Row(j)[i] = 0;
    }
    // The back surface is in screen space and is offset by the game field; the texture is in field
    // coordinates.
    if (back) plat::AlphaBlit(*back, gameField.left + mx, gameField.top + my, *markSurf, nullptr, alpha, nullptr);
    if (texture) plat::AlphaBlit(*texture, mx, my, *markSurf, nullptr, alpha, nullptr);
  } else {
    if (back) plat::Blit(*back, gameField.left + mx, gameField.top + my, *markSurf, nullptr, plat::kBlitKeySrc);
    if (texture) plat::Blit(*texture, mx, my, *markSurf, nullptr, plat::kBlitKeySrc);
  }
  return Z_OK;
}

int CGameObject::Step(CFieldMask*) { return 0; }

// The decision is left to the other object's AcceptsCollision.
bool CGameObject::CanCollideWith(CGameObject* other, uint32_t) {
  if (other == nullptr || other == this) return false;
  return other->AcceptsCollision(this);
}

ZRESULT CGameObject::SetTarget(CGameObject* other, uint32_t) {
  // Fails on null and on the target already set, so a repeat call reports no change.
  if (other == nullptr || other == m_pTarget) return ZE_FAIL;
  m_pTarget = other;
  return Z_OK;
}

bool CGameObject::AcceptsCollision(CGameObject*) { return true; }
int CGameObject::Advance(CFieldMask*) { return 0; }
void CGameObject::OnKeyDirection(int32_t) {}
void CGameObject::OnKeyUp(int32_t) {}
ZRESULT CGameObject::OnPenDown(const ZPoint&) { return ZE_FAIL; }
ZRESULT CGameObject::OnPenUp(const ZPoint&) { return ZE_FAIL; }
ZRESULT CGameObject::OnPenMove(const ZPoint&) { return ZE_FAIL; }

void CGameObject::RandomizeDirection() {
  FixedVec dir{256, 256};
  // Up to nine draws, each centred near zero. The larger component becomes the ratio over the
  // smaller in fixed point, e.g. a=100, b=50 gives (512, 256). If every draw is rejected, the
  // diagonal (256, 256) is kept.
  for (int i = 0; i < 9; ++i) {
    int32_t a = plat::Rand() - 16383, b = plat::Rand() - 16383;
    // A draw that would divide by zero is drawn again, like (0, 0).
    if (a > b ? b == 0 : a == 0) continue;
    if (a > b)
      dir = FixedVec{static_cast<int32_t>(static_cast<int64_t>(a) * 256 / b), 256};
    else
      dir = FixedVec{256, static_cast<int32_t>(static_cast<int64_t>(b) * 256 / a)};
    // A huge ratio from a tiny divisor is divided by 1000 in both components before normalising.
    if (std::abs(dir.x) > 256000 || std::abs(dir.y) > 256000) {
      dir.x = static_cast<int32_t>(static_cast<int64_t>(dir.x) * 256 / 256000);
      dir.y = static_cast<int32_t>(static_cast<int64_t>(dir.y) * 256 / 256000);
    }
    break;
  }
  FixedNormalize(dir);
  m_vel = FixedScale(dir, m_nSpeed);
}

bool CGameObject::IsInsideArea(CFieldMask* work, plat::Surface* texture, int x, int y) {
  // test_fill_flag 0 or 2, or a dying or removed object, never counts as inside.
  if (m_nTestFill == 0 || m_nTestFill == 2 || m_bDying || m_bRemoved) return false;
  CGameField* field = CGameField::Current();
  if (field == nullptr) return false;
  return field->TagRegion(work, texture, CellX(), CellY(), x, y, true);
}

bool CGameObject::IsMisplaced(CFieldMask* mask, plat::Surface*) {
  if (m_bRemoved) return true;
  if (m_bDying || mask == nullptr) return false;
  int cx = CellX(), cy = CellY();
  if (!mask->Contains(cx, cy)) return false;
  uint8_t c = mask->At(cx, cy);
  // move_on 1 objects belong off the wood and move_on 2 ones on it; move_on 3 and cells outside
  // the mask are never misplaced.
  if (m_nMoveOn == 1) return (c & MASK_WOOD) != 0;
  if (m_nMoveOn == 2) return (c & MASK_WOOD) == 0;
  return false;
}

ZRESULT CGameObject::Kill(uint32_t flags) {
  CGameField* field = CGameField::Current();
  // A kill by the plain cutter is ignored. A god-mode cutter still kills but returns ZE_FAIL;
  // other kills report to the field and return Z_OK.
  if (flags & kKillByCutter) return Z_OK;
  if (flags & kKillByGodCutter) {
    m_bDying = 1;
    if (field) field->OnObjectKilled(this);
    return ZE_FAIL;
  }
  if (field) field->OnObjectKilled(this);
  m_bDying = 1;
  return Z_OK;
}

void CGameObject::RescaleVelocity() {
  FixedVec v = m_vel;
  FixedNormalize(v);
  m_vel = FixedScale(v, m_nSpeed);
}

int CGameObject::AdvanceClamped(CFieldMask* mask) {
  m_nX += m_vel.x;
  m_nY += m_vel.y;
  if (mask != nullptr) {
    int m = Radius();
    // Keeps the centre at least Radius() pixels inside the mask on every side.
    m_nX = std::clamp(m_nX, m * 256, (mask->Width() - m) * 256);
    m_nY = std::clamp(m_nY, m * 256, (mask->Height() - m) * 256);
  }
  SetFixedPos(m_nX, m_nY);
  return 1;
}

void CGameObject::BounceOffMargins(CFieldMask* mask) {
  int m = Radius();
  // Each axis is handled alone, so a corner hit flips both components. Only m_nX and m_nY change;
  // m_rcCurrent follows once SetFixedPos runs.
  int32_t lo = m * 256, hx = (mask->Width() - m) * 256, hy = (mask->Height() - m) * 256;
  if (m_nX < lo || m_nX > hx) {
    m_vel.x = -m_vel.x;
    m_nX = m_nX < lo ? lo : hx;
  }
  if (m_nY < lo || m_nY > hy) {
    m_vel.y = -m_vel.y;
    m_nY = m_nY < lo ? lo : hy;
  }
}

FixedVec CGameObject::StepBackOutOf(CFieldMask* mask, const CPointArray& points, FixedVec contact) {
  // Backs off by a fifth of the velocity, up to seven times, while samples still hit. It returns
  // the last contact centroid seen, or the given one if the first step is clear.
  FixedVec d{static_cast<int32_t>(static_cast<int64_t>(-m_vel.x) * 256 / 1280),
             static_cast<int32_t>(static_cast<int64_t>(-m_vel.y) * 256 / 1280)};
  for (int i = 0; i < 7; ++i) {
    m_nX += d.x;
    m_nY += d.y;
    FixedVec p;
    if (!BounceSample(mask, points, &p)) break;
    contact = p;
  }
  return contact;
}

void CGameObject::ApplySpeedFactor(int32_t factor, int seconds) {
  if (!m_bSpeedEffect) {
    m_bSpeedEffect = 1;
    m_nSavedSpeed = m_nSpeed;
    // factor is 8.8 fixed point: 128 halves the speed and 512 doubles it. Only the first effect
    // saves the speed; a repeat only restarts the timer.
    m_nSpeed = static_cast<int32_t>((static_cast<int64_t>(m_nSpeed) * factor) >> 8);
    RescaleVelocity();
  }
  m_nSpeedTimer = seconds * kTerritoryTickRate;
}

void CGameObject::RestoreSpeed() {
  if (!m_bSpeedEffect) return;
  m_bSpeedEffect = 0;
  m_nSpeed = m_nSavedSpeed;
  m_nSpeedTimer = -1;
  RescaleVelocity();
}

void CGameObject::ReleaseImages(uint32_t) {
  m_blow.Release(true);
  m_blowA.Release(true);
  m_mark.Release(true);
  m_markA.Release(true);
}

void CGameObject::LoadImages(uint32_t) {
  CResPack* pack = FindPackOfIds({m_nBlowImg, m_nBlowImgA, m_nMarkImg, m_nMarkImgA});
  if (pack == nullptr) return;
  AnimParam blow;
  std::memcpy(blow.v, m_blowParam, sizeof blow.v);
  LoadAnimatedSprite(m_blow, pack, m_nBlowImg, blow, true);
  LoadAnimatedSprite(m_blowA, pack, m_nBlowImgA, blow, true);
  m_mark.Release(true);
  m_markA.Release(true);
  if (m_nMarkImg) m_mark.LoadFromPack(pack, m_nMarkImg);
  if (m_nMarkImgA) m_markA.LoadFromPack(pack, m_nMarkImgA);
}

// --- Collision tests -----------------------------------------------------------

namespace {
bool ShareTerrain(const CGameObject* a, const CGameObject* b) { return (a->m_nMoveOn & b->m_nMoveOn) != 0; }
}  // namespace

bool CGameObject::CollideCircles(const CGameObject* a, const CGameObject* b) {
  if (a == nullptr || b == nullptr || !ShareTerrain(a, b)) return false;
  int64_t dx = a->m_nX - b->m_nX, dy = a->m_nY - b->m_nY;
  int64_t r = a->Radius() + b->Radius();
  // Both sides are squared fixed distances over 256. Radii 3 and 4 with centres 7 pixels apart
  // give 12544 against 12544, so touching circles do not collide.
  return ((dx * dx) >> 8) + ((dy * dy) >> 8) < r * r * 256;
}

bool CGameObject::CollideCircleBox(int* side, const CGameObject* a, const CGameObject* b) {
  if (side) *side = 0;
  if (a == nullptr || b == nullptr || !ShareTerrain(a, b)) return false;
  int bx = b->CellX(), by = b->CellY();
  int left = b->m_box.left + bx, top = b->m_box.top + by, right = b->m_box.right + bx, bottom = b->m_box.bottom + by;
  int cx = a->CellX(), cy = a->CellY();
  int s = 0;
  int64_t dx = 0, dy = 0;
  // Side bits are 1 above, 2 below, 4 left and 8 right. A horizontal bit overwrites a vertical
  // one, so a corner reports 4 or 8. A centre inside the box collides with side 0.
  if (cy < top) { s = 1; dy = top - cy; }
  else if (cy > bottom) { s = 2; dy = cy - bottom; }
  if (cx < left) { s = 4; dx = left - cx; }
  else if (cx > right) { s = 8; dx = cx - right; }
  if (side) *side = s;
  int64_t r = a->Radius();
  return dx * dx + dy * dy <= r * r;
}

bool CGameObject::CollideBoxes(int* side, const CGameObject* a, const CGameObject* b) {
  if (side) *side = 0;
  if (a == nullptr || b == nullptr || !ShareTerrain(a, b)) return false;
  int ax = a->CellX(), ay = a->CellY(), bx = b->CellX(), by = b->CellY();
  // Boxes overlap when the intersection is non-empty with inclusive edges, so boxes sharing one
  // edge pixel collide.
  int l = std::max(a->m_box.left + ax, b->m_box.left + bx), r = std::min(a->m_box.right + ax, b->m_box.right + bx);
  int t = std::max(a->m_box.top + ay, b->m_box.top + by), btm = std::min(a->m_box.bottom + ay, b->m_box.bottom + by);
  return l <= r && t <= btm;
}

bool CGameObject::BounceSample(CFieldMask* mask, const CPointArray& offsets, FixedVec* out) {
  if (out) *out = FixedVec{0, 0};
  // Only move_on 1 or 2 objects bounce; others, and dying or removed ones, report no contact.
  if (m_bDying || m_bRemoved || offsets.GetSize() == 0 || mask == nullptr) return false;
  if (m_nMoveOn != 1 && m_nMoveOn != 2) return false;
  int64_t sx = 0, sy = 0;
  int count = 0;
  bool trail = false;
  ZPoint trailPt{0, 0};
  for (int i = 0; i < offsets.GetSize(); ++i) {
    const ZPoint& o = offsets.GetData()[i];
    int32_t px = m_nX + o.x * 256, py = m_nY + o.y * 256;
    int cx = px >> 8, cy = py >> 8;
    if (!mask->Contains(cx, cy)) continue;
    uint8_t c = mask->At(cx, cy);
    bool contact;
    // For move_on 1, wood is solid and only a trail off the wood is a hit. For move_on 2, removed
    // ground and trail are both solid.
    if (m_nMoveOn == 1) {
      contact = (c & MASK_WOOD) != 0;
      if (!trail && (c & MASK_TRAIL) && !(c & MASK_WOOD)) { trail = true; trailPt = ZPoint{cx, cy}; }
    } else {
      contact = (c & (MASK_REMOVED | MASK_TRAIL)) != 0;
      if (!trail && (c & MASK_TRAIL)) { trail = true; trailPt = ZPoint{cx, cy}; }
    }
    if (contact) {
      sx += cx * 256;
      sy += cy * 256;
      ++count;
    }
  }
  // The first trail cell found is reported once per call, even when no sample counts as contact.
  if (trail) {
    if (CGameField* field = CGameField::Current()) field->OnTrailHit(this, trailPt);
  }
  if (count == 0) return false;
  // Each sample is already in fixed point, so this is the mean contact point in fixed point.
  if (out) *out = FixedVec{static_cast<int32_t>(sx * 256 / (count * 256)), static_cast<int32_t>(sy * 256 / (count * 256))};
  return true;
}

void CGameObject::SnapToAllowedAngle() {
  if (m_angles.GetSize() == 0) return;
  int angle = VectorAngleDegrees(m_vel.x / 256.0, m_vel.y / 256.0);
  // Chooses the listed angle with the smallest plain difference in degrees from the current
  // heading, then rebuilds the velocity at full speed along it.
  int best = m_angles.GetData()[0];
  for (int i = 1; i < m_angles.GetSize(); ++i)
    if (std::abs(m_angles.GetData()[i] - angle) < std::abs(best - angle)) best = m_angles.GetData()[i];
  int32_t rad = static_cast<int32_t>(best * 3.1415926535 * 256 / 180 + 0.5);
  m_vel.x = FixedMul(FixedCos(rad), m_nSpeed);
  m_vel.y = FixedMul(FixedSin(rad), m_nSpeed);
}
