/*
 * Loads, moves, tests, draws and saves single bubbles of the bubble game. LoadPrototype fills a
 * bubble from a gui-store section. Its on-field visual loads first: it fixes the rectangle's size
 * and is the fallback that LoadVisual copies into any of the other six visuals that cannot load.
 * Move steps the double position through MoveInBox and takes the rounded rectangle it returns.
 * Draw picks the visual from the state, advances sprite and mask together, and then plays the
 * flash and stars overlays once on top. Save and Load exchange the position, velocity, state,
 * flags, rectangle, index and type as section keys; sprites are never saved.
 */
#include "minigames/bubble/bubble.h"

#include <algorithm>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"

bool LoadBubbleImage(CSprite& sprite, uint32_t id) {
  void* block = nullptr;
  uint32_t size = 0;
  // Id 0 counts as no image, so nothing is read for it.
  if (id == 0 || !g_ResPackList.ReadItem(id, &block, &size)) return false;
  return sprite.LoadFromMemory(block, size, 0, id) == Z_OK;
}

namespace {

const char* const kVisualKeys[CBubble::kVisualCount] = {"BubOnField", "BubInArmor", "BubInGun", "BubDead",
                                                        "BubDown",    "BubFlash",   "BubStars"};

// State 5 never gets here because Draw returns before; state 6 shares the on-field visual but is
// drawn with a colour key instead of a mask.
int VisualOfState(int state) {
  switch (state) {
    case 1: return CBubble::kInArmor;
    case 2: return CBubble::kInGun;
    case 3: return CBubble::kDown;
    case 4: return CBubble::kDead;
    default: return CBubble::kOnField;  // 0 and 6
  }
}

// For a sprite without frames this is always true (frame count − 1 is −1), so callers check the
// frame count first.
bool AtLastFrame(const CSprite& s) { return s.GetCurrentFrame() >= s.GetFrameCount() - 1; }

}  // namespace

void CBubble::SetPosition(double x, double y) {
  // The size is read before m_oRect is replaced, so moving never changes the bubble's width or
  // height.
  const int w = m_oRect.Width(), h = m_oRect.Height();
  m_dX = x;
  m_dY = y;
  m_oRect = plat::Rect::XYWH(RoundBubble(x), RoundBubble(y), w, h);
}

void CBubble::SetRect(const plat::Rect& rect) {
  m_oRect = rect;
  // The double position takes the rectangle's integer corner, dropping any fraction it had.
  m_dX = rect.left;
  m_dY = rect.top;
}

// Example: box left 0, x = 2, dx = −5 gives x = −3, so dx becomes 5 and x is pinned to 0. Right
// and bottom are exclusive edges (x + w > right). Without bounceBottom, y keeps growing past the
// bottom, which lets a falling bubble leave the box.
plat::Rect MoveInBox(double& x, double& y, double& dx, double& dy, int w, int h, const plat::Rect& box,
                     bool bounceBottom) {
  x += dx;
  y += dy;
  if (x < box.left) {
    dx = -dx;
    x = box.left;
  } else if (x + w > box.right) {
    dx = -dx;
    x = box.right - w;
  }
  if (y < box.top) {
    dy = -dy;
    y = box.top;
  } else if (y + h > box.bottom && bounceBottom) {
    dy = -dy;
    y = box.bottom - h;
  }
  return plat::Rect::XYWH(RoundBubble(x), RoundBubble(y), w, h);
}

void CBubble::Move(const plat::Rect& box) {
  m_oRect = MoveInBox(m_dX, m_dY, m_dDX, m_dDY, m_oRect.Width(), m_oRect.Height(), box, m_bBubCantFall);
}

bool CBubble::CollidesWith(const CBubble& other, bool scaled) const {
  const plat::Rect& a = m_oRect;
  const plat::Rect& b = other.m_oRect;
  if (std::max(a.left, b.left) > std::min(a.right, b.right)) return false;
  if (std::max(a.top, b.top) > std::min(a.bottom, b.bottom)) return false;
  // The widths are halved in integers before the doubles are formed, so a width of 31 gives a
  // radius of 15.
  double r1 = a.Width() / 2, r2 = b.Width() / 2;
  if (scaled) {
    r1 *= 0.75;
    r2 *= 0.75;
  }
  // The distance is measured between top-left corners; for bubbles of the same size this equals
  // the distance between centres.
  const double dx = a.left - b.left, dy = a.top - b.top;
  return (r1 + r2) * (r1 + r2) >= dx * dx + dy * dy;
}

// An overlay plays once. Each call draws and advances a frame; the call that finds the last frame
// draws nothing, clears the flag and rewinds sprite and mask for the next showing.
void CBubble::DrawOverlay(plat::Surface& target, int visual, bool& flag) {
  CSprite& s = m_sprites[visual];
  CSprite& m = m_masks[visual];
  if (!flag || s.GetFrameCount() == 0 || m.GetFrameCount() == 0) return;
  if (!AtLastFrame(s)) {
    s.Tick();
    m.Tick();
    if (const CImageSurface* mask = m.GetFrameSurface(-1))
      s.DrawAlpha(target, -1, m_oRect.left, m_oRect.top, nullptr, *mask, nullptr);
  } else {
    flag = false;
    s.SetFrame(0);
    m.SetFrame(0);
  }
}

void CBubble::Draw(plat::Surface* target) {
  if (target == nullptr || m_curBubState == 5) return;
  const int visual = VisualOfState(m_curBubState);
  CSprite& s = m_sprites[visual];
  CSprite& m = m_masks[visual];
  // A dying bubble that has shown its last frame becomes state 5 and is rewound, so a later death
  // starts from frame 0.
  if (m_curBubState == 4 && s.GetFrameCount() > 0 && AtLastFrame(s)) {
    m_curBubState = 5;
    s.SetFrame(0);
    m.SetFrame(0);
    return;
  }
  if (s.GetFrameCount() == 0) return;
  if (m_curBubState == 6) {
    s.Tick();
    s.Draw(*target, -1, m_oRect.left, m_oRect.top, nullptr, plat::kBlitKeySrc);
  } else if (m.GetFrameCount() > 0) {
    s.Tick();
    m.Tick();
    if (const CImageSurface* mask = m.GetFrameSurface(-1))
      s.DrawAlpha(*target, -1, m_oRect.left, m_oRect.top, nullptr, *mask, nullptr);
  }
  DrawOverlay(*target, kFlash, m_bShowFlash);
  DrawOverlay(*target, kStars, m_bShowStars);
}

ZRESULT CBubble::LoadVisual(const char* sectionName, CSprite& sprite, CSprite& mask) {
  const CInoSection* s = (sectionName && *sectionName) ? GuiStore().FindSection(sectionName) : nullptr;
  const uint32_t spriteId = s ? s->GetUInt("SpriteEbm", 0) : 0;
  void* block = nullptr;
  uint32_t size = 0;
  if (spriteId == 0 || !g_ResPackList.ReadItem(spriteId, &block, &size)) {
    // The fallback copies the on-field visual; if that has no frames yet, nothing can be shared
    // and loading fails.
    if (m_sprites[kOnField].GetFrameCount() == 0) return ZE_FAIL;
    // The address checks skip a self-assignment when the on-field slots themselves are being
    // loaded.
    if (&sprite != &m_sprites[kOnField]) sprite = m_sprites[kOnField];
    if (m_masks[kOnField].GetFrameCount() > 0 && &mask != &m_masks[kOnField]) mask = m_masks[kOnField];
    return Z_OK;
  }
  // Once an image id reads, a load error is reported as Z_E_INVALIDARG instead of falling back.
  if (sprite.LoadFromMemory(block, size, 0, spriteId) != Z_OK) return Z_E_INVALIDARG;
  const int first = s->GetInt("AnimFirstFrame", 0);
  const int playing = s->GetBool("AnimAuto", true) ? 1 : 0;
  const int speed = s->GetInt("AnimSpeed", 10);
  const int step = s->GetInt("AnimStep", 1);
  sprite.SetFrame(first);
  sprite.SetAnimation(playing, speed, step, 0, 0);
  const uint32_t maskId = s->GetUInt("MaskEbm", 0);
  block = nullptr;  // a block given to the read is filled, not made
  size = 0;
  if (maskId != 0 && g_ResPackList.ReadItem(maskId, &block, &size)) {
    if (mask.LoadFromMemory(block, size, 0, maskId) != Z_OK) return Z_E_INVALIDARG;
    mask.SetFrame(first);
    // Only the mask receives the AnimStop value; the sprite is given 0 in that position.
    mask.SetAnimation(playing, speed, step, s->GetBool("AnimStop", false) ? 1 : 0, 0);
  }
  return Z_OK;
}

ZRESULT CBubble::LoadPrototype(const char* sectionName) {
  const CInoSection* s = sectionName ? GuiStore().FindSection(sectionName) : nullptr;
  if (s == nullptr) return ZE_FAIL;
  const char* resType = s->FindValue("res_type");
  const int type = s->GetInt("bub_type", 0);
  const int state = s->GetInt("bub_state", 0);
  // Type must be 0..3 and state 0..4; states 5 and 6 cannot come from a prototype.
  if (resType == nullptr || !TextEqualsNoCase(resType, "bubble") || type < 0 || type > 3 || state < 0 ||
      state > 4)
    return ZE_FAIL;
  m_nBubType = type;
  m_curBubState = state;
  m_nPhizBubIdx = s->GetInt("index", -1);
  m_dX = s->GetDouble("bubX", 0);
  m_dY = s->GetDouble("bubY", 0);
  m_dDX = s->GetDouble("bubDX", 0);
  m_dDY = s->GetDouble("bubDY", 0);
  const char* onField = s->FindValue("BubOnField");
  if (onField == nullptr) return Z_E_INVALIDARG;
  const CInoSection* vs = *onField ? GuiStore().FindSection(onField) : nullptr;
  // The on-field visual must have its own image, because LoadVisual would otherwise try to fall
  // back to the very slot it is filling.
  const uint32_t id = vs ? vs->GetUInt("SpriteEbm", 0) : 0;
  if (id == 0 || LoadVisual(onField, m_sprites[kOnField], m_masks[kOnField]) != Z_OK ||
      m_sprites[kOnField].GetFrameCount() == 0)
    return ZE_FAIL;
  int w = 0, h = 0;
  // The rectangle takes the on-field frame's size; it is fixed before the other visuals load, and
  // every fallback copies that visual.
  m_sprites[kOnField].GetFrameSize(&w, &h, -1);
  m_oRect = plat::Rect::XYWH(RoundBubble(m_dX), RoundBubble(m_dY), w, h);
  for (int v = kInArmor; v < kVisualCount; ++v) {
    const char* name = s->FindValue(kVisualKeys[v]);
    // A missing key passes an empty name, which makes LoadVisual share the on-field visual.
    if (LoadVisual(name ? name : "", m_sprites[v], m_masks[v]) != Z_OK) return ZE_FAIL;
  }
  return Z_OK;
}

void CBubble::Save(CInoSection& section) const {
  section.SetValue("m_dDX", DoubleToText(m_dDX).c_str());
  section.SetValue("m_dDY", DoubleToText(m_dDY).c_str());
  section.SetValue("m_dX", DoubleToText(m_dX).c_str());
  section.SetValue("m_dY", DoubleToText(m_dY).c_str());
  section.SetInt("m_curBubState", m_curBubState);
  section.SetInt("m_bShowFlash", m_bShowFlash ? 1 : 0);
  section.SetInt("m_bShowStars", m_bShowStars ? 1 : 0);
  // The rectangle is stored as left, top, right, bottom.
  const int rect[4] = {m_oRect.left, m_oRect.top, m_oRect.right, m_oRect.bottom};
  section.SetFourInts("m_oRect", rect);
  section.SetInt("m_nPhizBubIdx", m_nPhizBubIdx);
  section.SetInt("m_nBubType", m_nBubType);
  section.SetInt("m_bBubHitUpWall", m_bBubHitUpWall ? 1 : 0);
  section.SetInt("m_bBubHitBotWall", m_bBubHitBotWall ? 1 : 0);
  section.SetInt("m_bBubCantFall", m_bBubCantFall ? 1 : 0);
}

void CBubble::Load(const CInoSection& section) {
  m_dDX = section.GetDouble("m_dDX", 0);
  m_dDY = section.GetDouble("m_dDY", 0);
  m_dX = section.GetDouble("m_dX", 0);
  m_dY = section.GetDouble("m_dY", 0);
  m_curBubState = section.GetInt("m_curBubState", 0);
  // Example: a saved state of 9 or −1 reads as 5, so the bubble is neither drawn nor treated as
  // dying.
  if (m_curBubState < 0 || m_curBubState >= kStateCount) m_curBubState = 5;
  m_bShowFlash = section.GetBool("m_bShowFlash", false);
  m_bShowStars = section.GetBool("m_bShowStars", false);
  int rect[4] = {0, 0, 0, 0};
  // When the key is missing the current rectangle stays, and the rectangle is not rebuilt from the
  // loaded position.
  if (section.GetFourInts("m_oRect", rect)) m_oRect = plat::Rect{rect[0], rect[1], rect[2], rect[3]};
  // A missing index reads as 0, which leaves the cell empty (IsOccupied false); LoadPrototype
  // defaults it to −1 instead.
  m_nPhizBubIdx = section.GetInt("m_nPhizBubIdx", 0);
  m_nBubType = section.GetInt("m_nBubType", 0);
  m_bBubHitUpWall = section.GetBool("m_bBubHitUpWall", false);
  m_bBubHitBotWall = section.GetBool("m_bBubHitBotWall", false);
  m_bBubCantFall = section.GetBool("m_bBubCantFall", false);
}
