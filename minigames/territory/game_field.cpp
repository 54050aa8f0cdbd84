/*
 * Runs one level of the territory game. It reads the screen layout and the level from CInoSection
 * entries, owns the mask, its work copy, the texture that mirrors it and the objects, and steps,
 * draws and scores them. LoadLevel draws on what LoadDescription read (bottom image, font, border
 * colour, laser entries), builds the mask, creates objects and spawners, and calls LoadBorders.
 * Step walks the objects with m_nWalk set, so removals during a tick keep the walk index right and
 * deletions wait in m_graveyard until the walk ends. Capture turns a finished cut into removed
 * ground, and UpdateScore turns the removed percentage into score and bar width.
 */
#include "minigames/territory/game_field.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/core/res_pack.h"
#include "framework/core/typed_values.h"
#include "framework/gfx/image_surface.h"
#include "framework/gfx/text_draw.h"
#include "minigames/territory/cutter.h"
#include "minigames/territory/enemies.h"
#include "minigames/territory/prize.h"
#include "platform/kit/blit.h"
#include "platform/system/random.h"

namespace {
// The field most recently constructed and still alive; each constructor pushes itself here and
// remembers the previous one in m_pPrevious.
CGameField* g_pCurrentField = nullptr;

// "x y w h" with a required flag.
bool ReadRect(const CInoSection* s, const char* key, plat::Rect& out) { return s != nullptr && s->GetRect(key, out); }
}  // namespace

CGameField* CGameField::Current() { return g_pCurrentField; }

CGameField::CGameField() : m_pPrevious(g_pCurrentField) { g_pCurrentField = this; }

CGameField::~CGameField() {
  Clear();
  m_bottImage.Release(true);
  m_barImage.Release(true);
  delete m_pBottFont;
  // Only a field that is still current hands the slot back to the one created before it.
  if (g_pCurrentField == this) g_pCurrentField = m_pPrevious;
}

// --- Loading ----------------------------------------------------------------------

ZRESULT CGameField::LoadDescription(const CInoSection* section) {
  m_pDesc = section;
  if (section == nullptr) return ZE_FAIL;
  // The first three rects are joined with && and stop at the first missing one. The later reads
  // put ReadRect before && ok, so they run even after a failure.
  bool ok = ReadRect(section, "back_dc_rect", m_rcBack) && ReadRect(section, "game_field", m_rcGameField) &&
            ReadRect(section, "stylus_rect", m_rcStylus);
  section->GetPoint("laser_start_pnt", m_laserStart);
  ok = ReadRect(section, "bott_rect", m_rcBott) && ok;
  uint32_t bottId = section->GetUInt("bott_img", 0);
  // The resource pack is looked up by the bottom image id only when none is known yet.
  if (m_pPack == nullptr && bottId != 0) m_pPack = g_ResPackList.FindPack(bottId);
  m_bottImage.Release(true);
  if (bottId != 0 && m_pPack != nullptr) m_bottImage.LoadFromPack(m_pPack, bottId);
  ok = ReadRect(section, "level_pass_rect", m_rcPass) && ok;
  uint32_t barId = section->GetUInt("level_pass_img", 0);
  m_barImage.Release(true);
  // When the bar image loads, the pass rect takes its frame size, replacing the configured right
  // and bottom.
  if (barId != 0 && m_pPack != nullptr && m_barImage.LoadFromPack(m_pPack, barId) == Z_OK) {
    int w = 0, h = 0;
    m_barImage.GetFrameSize(&w, &h, -1);
    m_rcPass.right = m_rcPass.left + w;
    m_rcPass.bottom = m_rcPass.top + h;
  }
  // The bar starts with zero width; UpdateScore widens it as the removed share grows.
  m_rcBar = plat::Rect{0, 0, 0, m_rcPass.Height()};
  section->GetRect("bott_level_rect", m_rcBottLevel);
  delete m_pBottFont;
  m_pBottFont = LoadSectionFont(section, "bott");
  m_nBottColor = 0;
  section->GetColor("bott_color", m_nBottColor);
  m_nBordersColor = 0;
  section->GetColor("borders_color", m_nBordersColor);
  m_deathSound.LoadSound(section->GetUInt("enemy_death_sound", 0), false);
  m_blinkSound.LoadSound(section->GetUInt("prize_blink_sound", 0), false);
  m_reloadSound.LoadSound(section->GetUInt("laser_reload_sound", 0), false);
  return ok ? Z_OK : ZE_FAIL;
}

ZRESULT CGameField::LoadLevel(CInoFile* store, int difficulty, int level) {
  m_pStore = store;
  m_pLevel = nullptr;
  if (store == nullptr) return ZE_FAIL;
  for (int i = 0; i < store->GetSectionCount(); ++i) {
    const CInoSection* s = store->GetSection(i);
    if (s == nullptr || std::strcmp(s->GetName(), "level") != 0) continue;
    // The first section named level whose difficulty and level_num both match is used.
    if (s->GetInt("difficulty", -1) == difficulty && s->GetInt("level_num", -1) == level) {
      m_pLevel = s;
      break;
    }
  }
  if (m_pLevel == nullptr) return ZE_FAIL;
  const CInoSection* lv = m_pLevel;
  m_nDifficulty = difficulty;
  m_nLevel = level;
  m_nPassPercent = lv->GetInt("pass_percent", 80);
  m_nPercentPrice = lv->GetInt("percent_price", 1);
  lv->GetPoint("fill_start_pnt", m_fillStart);
  m_nBackImg = lv->GetUInt("back_img", 0);
  m_nTextureImg = lv->GetUInt("texture_img", 0);

  m_pPack = m_nBackImg != 0 ? g_ResPackList.FindPack(m_nBackImg) : nullptr;
  if (m_pPack == nullptr) return ZE_FAIL;
  // A back image that is already set, for example through SetBackImage, is kept rather than loaded
  // again.
  if (m_backImage.GetFrameCount() == 0 && m_backImage.LoadFromPack(m_pPack, m_nBackImg) != Z_OK) return ZE_FAIL;
  int bw = 0, bh = 0;
  m_backImage.GetFrameSize(&bw, &bh, -1);
  // The back rect shrinks to the image size when the image is smaller, and never grows.
  m_rcBack.right = m_rcBack.left + std::min(bw, m_rcBack.Width());
  m_rcBack.bottom = m_rcBack.top + std::min(bh, m_rcBack.Height());

  void* block = nullptr;
  uint32_t size = 0;
  if (m_nTextureImg == 0 || !m_pPack->ReadItemById(m_nTextureImg, &block, &size)) return ZE_FAIL;
  CImageSurface decoded;
  if (decoded.LoadFromMemory(0, block, size) != Z_OK || decoded.Width() == 0 || decoded.Height() == 0)
    return ZE_FAIL;
  // Only the plat::Surface part of the decoded image is moved into the texture.
  m_texture = std::move(static_cast<plat::Surface&>(decoded));
  m_texture.SetColorKey(plat::kColorKey565);
  // The game field is clipped to the texture, so each mask cell created below has a texture pixel
  // at the same x and y.
  m_rcGameField.right = m_rcGameField.left + std::min(m_texture.Width(), m_rcGameField.Width());
  m_rcGameField.bottom = m_rcGameField.top + std::min(m_texture.Height(), m_rcGameField.Height());
  if (m_rcGameField.IsEmpty() || m_rcBack.IsEmpty()) return ZE_FAIL;

  if (!m_back.Create(m_rcBack.Width(), m_rcBack.Height())) return Z_E_OUTOFMEMORY;
  if (!m_mask.Create(m_rcGameField.Width(), m_rcGameField.Height())) return Z_E_OUTOFMEMORY;
  // m_work starts as a copy of the fresh mask, which is all wood.
  m_work.CopyFrom(m_mask);

  int enemies = lv->GetStoredCount("enemy_count");
  for (int n = 1; n <= enemies; ++n) {
    uint32_t id = lv->GetUInt(NumberedKey("en_%d_ID", n).c_str(), 0);
    if (id == 0) continue;
    ZPoint xy{-1, -1};
    lv->GetPoint(NumberedKey("en_%d_xy", n).c_str(), xy);
    CGameObject* obj = CreateObject(id, xy.x, xy.y);
    if (obj == nullptr) continue;
    AddObject(obj);
    // The last created object of kind cutter becomes the field's cutter.
    if (obj->m_nKind == kKindCutter) m_pCutter = static_cast<CCutter*>(obj);
  }
  // Walking backwards lets RemoveObjectAt drop an object without shifting the ones still to be
  // visited.
  for (int i = m_objects.GetSize() - 1; i >= 0; --i) {
    CGameObject* obj = m_objects.GetData()[i];
    if (obj->OnLevelLoaded(&m_texture, &m_mask, 0) == ZE_FAIL) {
      RemoveObjectAt(i);
      DeleteObject(obj);
    }
  }
  int prizes = lv->GetStoredCount("prize_count");
  for (int n = 1; n <= prizes; ++n) {
    uint32_t id = lv->GetUInt(NumberedKey("prz_%d_ID", n).c_str(), 0);
    if (id == 0) continue;
    // Without a prz_N_rand entry, a spawner waits 10 to 60 seconds, keeps one prize alive and
    // spawns once.
    int r[4] = {10, 60, 1, 1};
    lv->GetFourInts(NumberedKey("prz_%d_rand", n).c_str(), r);
    CPrizeSpawner sp;
    sp.id = id;
    sp.minSeconds = r[0];
    sp.maxSeconds = r[1];
    sp.maxAlive = r[2];
    sp.remaining = r[3];
    m_spawners.push_back(sp);
  }
  ZRESULT r = LoadBorders();
  if (r != Z_OK) return r;

  // The level number goes into a private copy of the bottom image, so the
  // cached frame that other sprites share is never written.
  if (m_bottImage.GetFrameCount() > 0) {
    m_bottSurface.CopyFrom(*m_bottImage.GetFrameSurface(-1));
    WCHAR text[16];
    char narrow[16];
    // The level number is formatted in ASCII and widened char by char for DrawBitmapText.
    std::snprintf(narrow, sizeof narrow, "%d", level);
    int k = 0;
    for (; narrow[k] != 0; ++k) text[k] = static_cast<WCHAR>(narrow[k]);
    text[k] = 0;
    plat::BlitFx fx;
    fx.color = m_nBottColor;
    if (m_pBottFont != nullptr)
      DrawBitmapText(m_bottSurface, m_rcBottLevel.left, m_rcBottLevel.top, text, m_pBottFont, plat::kTextLeft, 0,
                     m_nBottColor != 0 ? plat::kBlitColorFill : 0, m_nBottColor != 0 ? &fx : nullptr);
  }
  // ReloadLaser loads the laser sprite and starts its work sound when the description gives one.
  ReloadLaser();
  return Z_OK;
}

ZRESULT CGameField::LoadBorders() {
  if (m_texture.Width() < 1 || m_texture.Height() < 1) return ZE_FAIL;
  m_texture.SetClip(nullptr);
  // Border lines become removed ground, and the texture is keyed out under them. The wood
  // reachable from fill_start_pnt is then removed too, so the cells left as wood form the playing
  // area.
  int lines = m_pLevel->GetStoredCount("borders_count");
  for (int n = 1; n <= lines; ++n) {
    int l[4];
    if (!m_pLevel->GetFourInts(NumberedKey("line_%d", n).c_str(), l)) continue;
    DrawMaskLine(m_mask, l[0], l[1], l[2], l[3], MASK_REMOVED, MASK_OP_SET);
  }
  // The texture follows the mask cell for cell: every border cell is
  // removed ground from the start.
  for (int y = 0; y < m_mask.Height(); ++y)
    for (int x = 0; x < m_mask.Width(); ++x)
      if ((m_mask.At(x, y) & MASK_REMOVED) && x < m_texture.Width() && y < m_texture.Height())
        m_texture.Row(y)[x] = plat::kColorKey565;
  // A non-inverse fill with MASK_WOOD removes the 4-connected wood region containing the fill
  // start, leaving the wood that the border lines cut off from it.
  FillArea(m_fillStart.x, m_fillStart.y, MASK_WOOD, false, false);
  m_work.CopyFrom(m_mask);
  int figures = m_pLevel->GetStoredCount("fugures_count");
  for (int n = 1; n <= figures; ++n) {
    ZPoint p{0, 0};
    if (!m_pLevel->GetPoint(NumberedKey("figure_%d_pnt_xy", n).c_str(), p)) continue;
    // Start equals target, so each figure's pure-wood region is tagged in m_work and its edge
    // pixels are painted in the borders colour.
    TagRegion(&m_work, &m_texture, p.x, p.y, p.x, p.y, true);
  }
  // All three percentages start at the removed share after the borders, so scoring and the bar
  // measure only what the player removes.
  m_nPercent = m_nLastPercent = m_nInitialPercent = GetRemovedPercent(m_mask);
  ComposeBackground();
  return Z_OK;
}

int CGameField::RandomCoord(int size) const {
  // Scales Rand into 0..size-1: size 240 and Rand 16384 give 120.
  int v = static_cast<int>(static_cast<int64_t>(plat::Rand()) * size / 32767);
  return std::min(v, size - 1);  // rand() = 32767 would land one past the field
}

CGameObject* CGameField::NewObjectOfType(int type) {
  switch (type) {
    case kTypeBouncing: return new CBouncingEnemy();
    case kTypeAnimated: return new CAnimatedObject();
    case kTypeChaser: return new CMultiPartObject();
    case kTypeShuttle: return new CTwoPointMover();
    case kTypeStatic: return new CStaticImageObject();
    case kTypePrize: return new CPrize();
    case kTypeCutter: return new CCutter();
    default: return nullptr;
  }
}

// Finds the enemy section with the given ID and builds the object. A negative coordinate is drawn
// at random, and only randomly placed objects are tested for a bad spot and pushed apart from
// colliding objects.
CGameObject* CGameField::CreateObject(uint32_t id, int x, int y) {
  if (m_pStore == nullptr) return nullptr;
  const CInoSection* section = nullptr;
  for (int i = 0; i < m_pStore->GetSectionCount() && section == nullptr; ++i) {
    const CInoSection* s = m_pStore->GetSection(i);
    if (s != nullptr && std::strcmp(s->GetName(), "enemy") == 0 && s->GetUInt("ID", 0) == id) section = s;
  }
  if (section == nullptr) return nullptr;
  const int w = m_mask.Width(), h = m_mask.Height();
  bool random = x < 0 || y < 0;
  if (x < 0) x = RandomCoord(w);
  if (y < 0) y = RandomCoord(h);
  CGameObject* obj = NewObjectOfType(section->GetInt("type", -1));
  if (obj == nullptr) return nullptr;
  if (obj->Load(section, x, y) != Z_OK) {
    delete obj;
    return nullptr;
  }
  if (!random) return obj;
  obj->Advance(&m_mask);
  int tries = 0;
  // Up to ten new random positions are tried; an object still misplaced after that is deleted and
  // null is returned.
  while (obj->IsMisplaced(&m_mask, &m_texture)) {
    if (++tries > 10) {
      delete obj;
      return nullptr;
    }
    obj->SetPos(RandomCoord(w), RandomCoord(h));
    obj->Advance(&m_mask);
  }
  if (obj->Collides()) {
    // Up to ten rounds of advancing while any colliding object answers a respond check; the object
    // is returned even if contact remains.
    for (int round = 0; round < 10; ++round) {
      obj->Advance(&m_mask);
      bool contact = false;
      for (int i = 0; i < m_objects.GetSize(); ++i) {
        CGameObject* other = m_objects.GetData()[i];
        if (other->Collides() && obj->CanCollideWith(other, kCollideRespond)) contact = true;
      }
      if (!contact) break;
    }
    // The separation touched the others only through compared targets.
    for (int i = 0; i < m_objects.GetSize(); ++i)
      if (m_objects.GetData()[i]->m_pTarget == obj) m_objects.GetData()[i]->m_pTarget = nullptr;
  }
  return obj;
}

ZRESULT CGameField::AddObject(CGameObject* object) {
  if (object == nullptr) return ZE_FAIL;
  m_objects.Add(object);
  return Z_OK;
}

void CGameField::RemoveObjectAt(int index) {
  CGameObject* obj = m_objects.GetData()[index];
  m_objects.RemoveAt(index);
  // Keeps Step's walk on the next unvisited object. With m_nWalk at 3, removing index 1 sets it to
  // 2, and the loop's increment then reaches the object that moved from 4 to 3.
  if (m_nWalk >= 0 && index <= m_nWalk) --m_nWalk;
  // No object may keep pointing at the removed one.
  for (int i = 0; i < m_objects.GetSize(); ++i)
    if (m_objects.GetData()[i]->m_pTarget == obj) m_objects.GetData()[i]->m_pTarget = nullptr;
  if (obj == m_pCutter) m_pCutter = nullptr;
}

void CGameField::DeleteObject(CGameObject* object) {
  // During a walk, or while earlier objects still wait, deletion is deferred to the graveyard,
  // which Step and Clear empty. This way an object removed during a tick is not freed while the
  // walk may still touch it.
  if (m_nWalk >= 0 || !m_graveyard.empty())
    m_graveyard.push_back(object);
  else
    delete object;
}

void CGameField::Clear() {
  // Deletes the objects, flushes the graveyard, and frees the level's surfaces, masks and sounds;
  // the bottom and bar images survive until the destructor.
  for (int i = 0; i < m_objects.GetSize(); ++i) delete m_objects.GetData()[i];
  m_objects.RemoveAll();
  for (CGameObject* o : m_graveyard) delete o;
  m_graveyard.clear();
  ClearEffects();
  m_spawners.clear();
  m_pCutter = nullptr;
  m_back.Destroy();
  m_backImage.Release(true);
  m_texture.Destroy();
  m_bottSurface.Destroy();
  m_laser.Release(true);
  m_mask.Destroy();
  m_work.Destroy();
  m_laserSound.UnloadSound(true);
  m_reloadSound.UnloadSound(true);
  m_deathSound.UnloadSound(true);
  m_blinkSound.UnloadSound(true);
  m_nDeathCountdown = -1;
}

// --- One tick ---------------------------------------------------------------------

void CGameField::Step() {
  if (m_pCutter == nullptr) return;
  // m_nWalk is a member so that RemoveObjectAt and DeleteObject can tell a walk is under way.
  for (m_nWalk = 0; m_nWalk < m_objects.GetSize(); ++m_nWalk) {
    CGameObject* obj = m_objects.GetData()[m_nWalk];
    if (obj->Processes()) obj->Tick(&m_mask, m_pCutter != nullptr && m_pCutter->IsHit() ? kTickFade : 7);
    // A capture inside the tick may have taken objects (this one too) off
    // the list; the walk index has followed.
    if (m_nWalk < 0 || m_nWalk >= m_objects.GetSize() || m_objects.GetData()[m_nWalk] != obj) continue;
    if (!obj->Collides() || m_pCutter == nullptr || m_pCutter->IsDying()) continue;
    // Each pair of colliding objects is tested once, from the earlier of the two.
    for (int j = m_nWalk + 1; j < m_objects.GetSize(); ++j) {
      CGameObject* other = m_objects.GetData()[j];
      if (other->Collides()) obj->CanCollideWith(other, kCollideRespond | kCollideAskOther);
    }
  }
  // Once the walk ends, the deferred objects are freed and DeleteObject deletes at once again.
  m_nWalk = -1;
  for (CGameObject* o : m_graveyard) delete o;
  m_graveyard.clear();
  if (m_pCutter == nullptr) return;

  // The countdown set by StartLaserDeath must reach 0, and every dying object must finish fading,
  // before a life is taken and the cutter dies; -1 marks that no death is pending.
  if (m_pCutter->IsHit() && !m_pCutter->IsDying() && m_nDeathCountdown == 0) {
    bool fading = false;
    for (int i = 0; i < m_objects.GetSize(); ++i) fading = fading || m_objects.GetData()[i]->IsDying();
    if (!fading) {
      m_nDeathCountdown = -1;
      if (m_nLives > 0) --m_nLives;
      ReloadLaser();
      m_pCutter->Die(&m_mask);
    }
  }
  RemoveMisplacedObjects();
  // Prize timers pause while a laser death is pending.
  if (m_nDeathCountdown < 0) UpdatePrizeTimers();
  TickEffects();
  m_laser.Tick();
  // Counts down to 0 and stops there until the death above resets it to -1.
  if (m_nDeathCountdown >= 1) --m_nDeathCountdown;
}

void CGameField::RemoveMisplacedObjects() {
  for (int i = m_objects.GetSize() - 1; i >= 0; --i) {
    if (i >= m_objects.GetSize()) continue;
    CGameObject* obj = m_objects.GetData()[i];
    if (!obj->IsMisplaced(&m_mask, &m_texture)) continue;
    RemoveObjectAt(i);
    DeleteObject(obj);
  }
}

void CGameField::UpdatePrizeTimers() {
  // Runs backwards so a finished spawner can be erased in place.
  for (int k = static_cast<int>(m_spawners.size()) - 1; k >= 0; --k) {
    CPrizeSpawner& sp = m_spawners[k];
    // A timer of 0 means due: a prize is spawned if fewer than maxAlive with this ID are on the
    // field, and -1 then asks for a new delay.
    if (sp.timer == 0) {
      int alive = 0;
      for (int i = 0; i < m_objects.GetSize(); ++i) alive += m_objects.GetData()[i]->m_nID == sp.id;
      if (alive < sp.maxAlive) {
        if (CGameObject* obj = CreateObject(sp.id, -1, -1)) {
          --sp.remaining;
          AddObject(obj);
        }
      }
      sp.timer = -1;
    } else if (sp.timer > 0) {
      --sp.timer;
    }
    if (sp.timer == -1) {
      if (sp.remaining > 0) {
        int span = std::abs(sp.maxSeconds - sp.minSeconds);
        // Delay counted from minSeconds: min 10, max 60 and Rand 16384 give 10 + 25 = 35 seconds,
        // converted into ticks. A spawner with nothing left is erased.
        int seconds = sp.minSeconds + static_cast<int>(static_cast<int64_t>(plat::Rand()) * span / 32767);
        sp.timer = seconds * kTerritoryTickRate;
      } else {
        m_spawners.erase(m_spawners.begin() + k);
      }
    }
  }
}

// --- Drawing ------------------------------------------------------------------------

ZRESULT CGameField::Draw(plat::Surface& target, int ox, int oy) {
  // Draws the back layer, then the bottom panel (the private numbered copy when it exists), then
  // the pass bar clipped by m_rcBar, whose width UpdateScore sets.
  if (m_back.IsValid()) plat::Blit(target, m_rcBack.left + ox, m_rcBack.top + oy, m_back);
  if (m_bottSurface.IsValid())
    plat::Blit(target, m_rcBott.left + ox, m_rcBott.top + oy, m_bottSurface, nullptr, plat::kBlitKeySrc);
  else if (m_bottImage.GetFrameCount() > 0)
    m_bottImage.Draw(target, -1, m_rcBott.left + ox, m_rcBott.top + oy, nullptr, plat::kBlitKeySrc);
  if (m_barImage.GetFrameCount() > 0 && !m_rcBar.IsEmpty())
    m_barImage.Draw(target, -1, m_rcBott.left + m_rcPass.left + ox, m_rcBott.top + m_rcPass.top + oy, &m_rcBar,
                    plat::kBlitKeySrc);
  plat::Rect field = m_rcGameField;
  int dx = m_rcBack.left + ox, dy = m_rcBack.top + oy;
  // The field rect moves to target coordinates: it is stored relative to the back rect, which in
  // turn is offset by ox, oy.
  field = plat::Rect{field.left + dx, field.top + dy, field.right + dx, field.bottom + dy};
  for (int i = 0; i < m_objects.GetSize(); ++i) m_objects.GetData()[i]->Draw(target, field, 0);
  DrawEffects(target, ox, oy);
  // UpdateScore resets this counter on reaching the pass percent, so the level-done command goes
  // out from the third drawn frame after that, and on every frame while the percent holds.
  ++m_nFramesSincePass;
  if (m_nFramesSincePass >= 3 && m_nPercent >= m_nPassPercent && IsLoaded())
    CBaseWnd::SendTo(m_mainWnd.Get(), kCmdLevelDone, 0, 0);
  return Z_OK;
}

ZRESULT CGameField::DrawLaser(plat::Surface& target, int ox, int oy, uint32_t flags) {
  if (m_pCutter == nullptr || m_laser.GetFrameCount() == 0) return Z_OK;
  if (flags & kDrawLaserImage)
    m_laser.Draw(target, -1, m_rcLaser.left + ox, m_rcLaser.top + oy, nullptr, plat::kBlitKeySrc);
  if ((flags & kDrawLaserBeam) && m_nDeathCountdown < 0 && m_pCutter->IsBlinkVisible()) {
    // The beam runs from the fixed laser start to the cutter's cell, converted from field cells to
    // screen through the back and field offsets.
    int cx = m_pCutter->CellX() + m_rcBack.left + m_rcGameField.left + ox;
    int cy = m_pCutter->CellY() + m_rcBack.top + m_rcGameField.top + oy;
    plat::DrawLine(target, m_laserStart.x + ox, m_laserStart.y + oy, cx, cy,
                   plat::ColorRefTo565(m_pCutter->GetLaserColor()));
  }
  return Z_OK;
}

void CGameField::ComposeBackground() {
  if (!m_back.IsValid()) return;
  // The texture is blitted with its colour key, so removed cells show the back image beneath.
  if (m_backImage.GetFrameCount() > 0) plat::Blit(m_back, 0, 0, *m_backImage.GetFrameSurface(-1));
  if (m_texture.IsValid()) plat::Blit(m_back, m_rcGameField.left, m_rcGameField.top, m_texture, nullptr, plat::kBlitKeySrc);
}

void CGameField::SetBackImage(const CSprite* sprite) {
  if (sprite != nullptr) m_backImage.CopyFrom(*sprite);
}

// --- Input ------------------------------------------------------------------------------

void CGameField::OnKeyDown(int32_t key) {
  if (m_pCutter) m_pCutter->OnKeyDirection(key);
}
void CGameField::OnKeyUp(int32_t key) {
  if (m_pCutter) m_pCutter->OnKeyUp(key);
}

ZPoint CGameField::ScreenToField(int x, int y) const {
  // Inverse of the offsets used in DrawLaser; a point at the field's top-left pixel maps to (0,
  // 0).
  return ZPoint{x - m_rcBack.left - m_rcGameField.left, y - m_rcBack.top - m_rcGameField.top};
}

namespace {
// Right and bottom count as inside, unlike a half-open rect.
bool InRectInclusive(const plat::Rect& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}
}  // namespace

ZRESULT CGameField::OnPenDown(int x, int y) {
  if (m_pCutter == nullptr || !InRectInclusive(m_rcStylus, x, y)) return ZE_FAIL;
  return m_pCutter->OnPenDown(ScreenToField(x, y));
}
ZRESULT CGameField::OnPenUp(int x, int y) {
  if (m_pCutter == nullptr || !InRectInclusive(m_rcStylus, x, y)) return ZE_FAIL;
  return m_pCutter->OnPenUp(ScreenToField(x, y));
}
ZRESULT CGameField::OnPenDoubleClick(int x, int y) { return OnPenDown(x, y); }
ZRESULT CGameField::OnPenMove(int x, int y) {
  if (m_pCutter == nullptr || !InRectInclusive(m_rcStylus, x, y)) return ZE_FAIL;
  return m_pCutter->OnPenMove(ScreenToField(x, y));
}

// --- Callbacks of the objects -----------------------------------------------------------

void CGameField::OnObjectKilled(CGameObject* object) {
  if (object == nullptr) return;
  // The death sound plays only when the stamp succeeds and the object is not the cutter.
  if (object->StampDeathImage(&m_back, m_rcGameField, &m_texture, &m_mask, kStampDeathMark) == Z_OK &&
      object->m_nKind != kKindCutter)
    m_deathSound.PlaySound(1, 64);
}

ZRESULT CGameField::OnTrailHit(CGameObject* object, const ZPoint& pt) {
  if (m_pCutter == nullptr) return ZE_FAIL;
  m_pCutter->OnTrailHit(object, pt);
  return Z_OK;
}

bool CGameField::IsCollidingWithAny(CGameObject* object) {
  // Only an object that does not itself collide is checked, against every other colliding object.
  if (object == nullptr || object->Collides()) return false;
  for (int i = 0; i < m_objects.GetSize(); ++i) {
    CGameObject* other = m_objects.GetData()[i];
    if (other != object && other->Collides() && object->CanCollideWith(other, 0)) return true;
  }
  return false;
}

void CGameField::SetCutterGodMode(int seconds) {
  if (m_pCutter == nullptr) return;
  // The god-mode laser sound replaces the current one only when god mode starts, not when it is
  // already on.
  if (!m_pCutter->InGodMode() && m_pDesc != nullptr) {
    m_laserSound.StopSound();
    m_laserSound.UnloadSound(false);
    if (m_laserSound.LoadSound(m_pDesc->GetUInt("laser_god_work_sound", 0), false) == Z_OK)
      m_laserSound.PlaySound(0, 64);
  }
  m_pCutter->SetGodMode(seconds);
}

void CGameField::ApplySpeedToOthers(int32_t factor, int seconds) {
  for (int i = 0; i < m_objects.GetSize(); ++i)
    if (m_objects.GetData()[i] != m_pCutter) m_objects.GetData()[i]->ApplySpeedFactor(factor, seconds);
}

void CGameField::ApplySpeedToCutter(int32_t speed, int seconds) {
  if (m_pCutter) m_pCutter->ApplySpeedFactor(speed, seconds);
}

void CGameField::RestoreOthersSpeed() {
  for (int i = 0; i < m_objects.GetSize(); ++i)
    if (m_objects.GetData()[i] != m_pCutter) m_objects.GetData()[i]->RestoreSpeed();
}

// --- Effects -------------------------------------------------------------------------------

ZRESULT CGameField::AddEffect(int kind, const int (&timing)[4], uint32_t imageId, const plat::Rect& rect,
                              const plat::Rect& rect2, const int (&anim)[4]) {
  // An effect of the same kind is reused, keeping its sprite and rects, and only its timing is
  // restarted.
  if (timing[0] == 0 || imageId == 0) return ZE_FAIL;
  CFieldEffect* effect = nullptr;
  for (CFieldEffect* e : m_effects)
    if (e->kind == kind) effect = e;
  if (effect == nullptr) {
    effect = new CFieldEffect();
    CResPack* pack = g_ResPackList.FindPack(imageId);
    if (pack != nullptr && effect->sprite.LoadFromPack(pack, imageId) == Z_OK) {
      effect->sprite.SetAnimation(1, anim[2] > 0 ? anim[2] : 1, anim[1], 0, -1);
      effect->sprite.SetFrame(anim[0]);
    }
    effect->kind = kind;
    effect->rect = rect;
    effect->rect2 = rect2;
    m_effects.push_back(effect);
  }
  // lifetime and delay are given in seconds and stored in ticks; period is already in ticks.
  effect->lifetime = timing[1] * kTerritoryTickRate;
  effect->delay = timing[2] * kTerritoryTickRate;
  effect->period = effect->phase = timing[3];
  return Z_OK;
}

void CGameField::ClearEffects() {
  for (CFieldEffect* e : m_effects) delete e;
  m_effects.clear();
}

void CGameField::TickEffects() {
  for (int k = static_cast<int>(m_effects.size()) - 1; k >= 0; --k) {
    CFieldEffect* e = m_effects[k];
    // An expired effect is removed and the loop ends at once, so effects not yet visited skip this
    // tick. An ending effect of kind 2 restarts the laser work sound.
    if (--e->lifetime < 0) {
      int kind = e->kind;
      delete e;
      m_effects.erase(m_effects.begin() + k);
      m_blinkSound.StopSound();
      if (kind == 2) PlayLaserWorkSound();
      return;
    }
    e->sprite.Tick();
    if (e->delay >= 1) {
      --e->delay;
    } else {
      if (!m_blinkSound.IsSoundPlaying()) m_blinkSound.PlaySound(0, 64);
      // phase runs from period down to -period and then wraps. DrawEffects shows the sprite while
      // phase is positive, so period 5 gives five ticks on and six off.
      if (--e->phase < -e->period) e->phase = e->period;
    }
  }
}

void CGameField::DrawEffects(plat::Surface& target, int ox, int oy) {
  for (CFieldEffect* e : m_effects)
    if (e->phase > 0 && e->sprite.GetFrameCount() > 0)
      e->sprite.Draw(target, -1, e->rect.left + ox, e->rect.top + oy, nullptr, plat::kBlitKeySrc);
}

// --- Laser ---------------------------------------------------------------------------------

namespace {
void LoadLaserImage(CSprite& sprite, const CInoSection* desc, const char* imageKey, const char* animKey) {
  uint32_t id = desc->GetUInt(imageKey, 0);
  if (id == 0) return;
  AnimParam anim;
  ReadAnimParam(desc, animKey, anim);
  CResPack* pack = g_ResPackList.FindPack(id);
  if (pack == nullptr || sprite.LoadFromPack(pack, id) != Z_OK) return;
  // A non-positive tick count falls back to 1.
  sprite.SetAnimation(1, anim.ticks() > 0 ? anim.ticks() : 1, anim.step(), anim.v[3], -1);
  sprite.SetFrame(anim.start());
}
}  // namespace

void CGameField::StartLaserDeath() {
  // laser_death_time seconds, 5 by default, become the countdown that Step waits on.
  int seconds = m_pDesc ? static_cast<int>(m_pDesc->GetUInt("laser_death_time", 5)) : 5;
  m_nDeathCountdown = seconds * kTerritoryTickRate;
  if (m_pDesc == nullptr || !m_pDesc->GetRect("laser_death_out_rect", m_rcLaser)) return;
  if (m_pDesc->GetUInt("laser_death_image", 0) != 0) {
    m_laser.Release(true);
    LoadLaserImage(m_laser, m_pDesc, "laser_death_image", "laser_death_anim");
  }
  m_laserSound.StopSound();
  m_laserSound.UnloadSound(false);
  if (m_laserSound.LoadSound(m_pDesc->GetUInt("laser_death_sound", 0), false) == Z_OK) m_laserSound.PlaySound(1, 64);
}

void CGameField::ReloadLaser() {
  // Nothing is reloaded when the description lacks laser_out_rect; without laser_image the current
  // sprite stays.
  if (m_pDesc == nullptr || !m_pDesc->GetRect("laser_out_rect", m_rcLaser)) return;
  if (m_pDesc->GetUInt("laser_image", 0) != 0) {
    m_laser.Release(true);
    LoadLaserImage(m_laser, m_pDesc, "laser_image", "laser_anim");
    PlayLaserWorkSound();
    m_reloadSound.PlaySound(1, 64);
  }
}

void CGameField::PlayLaserWorkSound() {
  if (m_pDesc == nullptr) return;
  m_laserSound.StopSound();
  m_laserSound.UnloadSound(false);
  if (m_laserSound.LoadSound(m_pDesc->GetUInt("laser_work_sound", 0), false) == Z_OK) m_laserSound.PlaySound(0, 64);
}

void CGameField::ReleaseObjectImages() {
  for (int i = 0; i < m_objects.GetSize(); ++i) m_objects.GetData()[i]->ReleaseImages(0);
}
void CGameField::LoadObjectImages() {
  for (int i = 0; i < m_objects.GetSize(); ++i) m_objects.GetData()[i]->LoadImages(0);
}

void CGameField::PauseSounds() {
  for (CSoundObject* s : {&m_laserSound, &m_deathSound, &m_blinkSound})
    if (s->IsSoundPlaying()) s->PauseSound();
}
void CGameField::ResumeSounds() {
  for (CSoundObject* s : {&m_laserSound, &m_deathSound, &m_blinkSound}) s->ResumeSound();
}

// --- Cutting, filling and scoring --------------------------------------------------------

int CGameField::FillArea(int x, int y, uint8_t bits, bool redraw, bool askObjects) {
  if (askObjects && IsAnyObjectInRegion(x, y)) return 0;
  int n = FillMaskRegion(m_mask, m_texture.IsValid() ? &m_texture : nullptr, x, y, bits, false, m_stack);
  if (redraw) ComposeBackground();
  return n;
}

int CGameField::FillAreaInverse(int x, int y, uint8_t bits, bool redraw, bool askObjects) {
  if (askObjects && IsAnyObjectInRegion(x, y)) return 0;
  int n = FillMaskRegion(m_mask, m_texture.IsValid() ? &m_texture : nullptr, x, y, bits, true, m_stack);
  if (redraw) ComposeBackground();
  return n;
}

bool CGameField::IsAnyObjectInRegion(int x, int y) {
  for (int i = 0; i < m_objects.GetSize(); ++i)
    if (m_objects.GetData()[i]->IsInsideArea(&m_work, &m_texture, x, y)) return true;
  return false;
}

bool CGameField::TagRegion(CFieldMask* work, plat::Surface* texture, int sx, int sy, int tx, int ty, bool paint) {
  if (work == nullptr) return false;
  return TagMaskRegion(*work, texture, sx, sy, tx, ty, paint, plat::ColorRefTo565(m_nBordersColor), m_stack);
}

// Integer share of cells with MASK_REMOVED: 3000 of 12000 cells give 25.
int CGameField::GetRemovedPercent(const CFieldMask& mask) const {
  if (mask.Size() == 0) return 0;
  return static_cast<int>(100u * static_cast<uint32_t>(mask.CountBits(MASK_REMOVED)) / static_cast<uint32_t>(mask.Size()));
}

void CGameField::UpdateScore() {
  int p = GetRemovedPercent(m_mask);
  m_nPercent = p;
  int delta = p - m_nLastPercent;
  if (delta != 0) {
    if (delta > 0) {
      // Bigger single gains earn more. A delta of 10 at price 1 scores 10 * 1.2 = 12; a delta
      // below 5 scores plainly, and 100 or more triples.
      double m = delta < 5 ? 1.0 : delta >= 100 ? 3.0 : 1.0 + (2 * delta) * 0.01;
      m_nScore += static_cast<int>(static_cast<double>(m_nPercentPrice * delta) * m);
    }
    m_nLastPercent = p;
    int progress;
    // The bar fills from the starting share to the pass share: start 5, pass 80 and p 42 give 37 *
    // 100 / 75 = 49 percent.
    if (m_nPassPercent > m_nInitialPercent)
      progress = (p - m_nInitialPercent) * 100 / (m_nPassPercent - m_nInitialPercent);
    else
      progress = p >= m_nPassPercent ? 100 : 0;  // a level that starts passed shows a full bar
    progress = std::clamp(progress, 0, 100);
    m_rcBar.right = m_rcPass.Width() * progress / 100;
  }
  if (p >= m_nPassPercent) m_nFramesSincePass = 0;
}

void CGameField::Capture(CCutter* cutter, const ZPoint& seed1, const ZPoint& seed2, const ZPoint& cutStart) {
  // The order of steps matters. m_work is refreshed first because IsAnyObjectInRegion tests
  // objects against it. Then each given seed's region of cells with neither removed nor trail bits
  // is removed unless an object lies in it. Finally the trail itself becomes removed ground and
  // the background is redrawn once.
  m_work.CopyFrom(m_mask);
  const uint8_t free = MASK_REMOVED | MASK_TRAIL;
  if (seed1.x >= 0) FillAreaInverse(seed1.x, seed1.y, free, false, true);
  if (seed2.x >= 0) FillAreaInverse(seed2.x, seed2.y, free, false, true);
  FillArea(cutStart.x, cutStart.y, MASK_TRAIL, true, false);
  RemoveMisplacedObjects();
  if (cutter != nullptr) {
    cutter->m_cutWood.StopSound();
    cutter->m_cutDone.PlaySound(1, 64);
    // sx and sy are the signs of the cutter's velocity.
    int sx = (cutter->m_vel.x > 0) - (cutter->m_vel.x < 0), sy = (cutter->m_vel.y > 0) - (cutter->m_vel.y < 0);
    int n = std::max(cutter->m_nLineThick / 2, 1);
    // The cutter steps one cell at a time along its direction, up to half the line thickness (at
    // least 1), while the next cell is removed ground; then its position is set and it stops.
    for (int i = 0; i < n; ++i) {
      int nx = cutter->CellX() + sx, ny = cutter->CellY() + sy;
      if (!m_mask.Contains(nx, ny) || !(m_mask.At(nx, ny) & MASK_REMOVED)) break;
      cutter->m_nX += sx * 256;
      cutter->m_nY += sy * 256;
    }
    cutter->SetFixedPos(cutter->m_nX, cutter->m_nY);
    cutter->Stop();
  }
  UpdateScore();
}
