/*
 * Builds the paddle game's sprite catalogue from gui-store sections, keyed by each section's "ID".
 * The entries live in a map that owns them, and m_global lists the ids that AnimateAll steps once
 * per frame. DrawGameSprite steps the other entries itself, so their pace follows how often they
 * are drawn.
 */
#include "minigames/paddle/game_sprites.h"

#include <algorithm>

#include "framework/core/res_pack.h"
#include "framework/core/stores.h"

const char* const CGameSprites::kSectionNames[] = {
    "brickblue1", "brickblue2", "brickcorner1", "brickcorner2", "brickdots1", "brickdots2", "brickdots3",
    "brickfire", "brickgold1", "brickgold2", "brickgray1", "brickgray2", "brickgreen", "bricklblue1",
    "bricklblue2", "brickmagenta1", "brickmagenta2", "brickred", "brickundead", "brickyellow1", "brickyellow2",
    "ball", "ballsmall", "ballbig", "paddlemiddle", "paddleleft", "paddleright", "paddlegunleft",
    "paddlegunright", "item8balls", "itemdeath", "itemexpandexplosive", "itemexpandpaddle", "itemextralife",
    "itemfallingbricks", "itemfastball", "itemfireball", "itemgrabpaddle", "itemmegaball", "itemnextlevel",
    "itemsetoffexplosive", "itemshootingpaddle", "itemshrinkpaddle", "itemslowball", "itemsmallball",
    "itemsplitball", "itemthroughbrick", "itemzapbricks", "rocket", "burst"};
// The count is taken from the array, so adding a name to kSectionNames also adds it to the load
// loop.
const int CGameSprites::kSectionCount = sizeof(kSectionNames) / sizeof(kSectionNames[0]);

namespace {

bool LoadImage(CSprite& sprite, uint32_t id) {
  void* block = nullptr;
  uint32_t size = 0;
  if (!g_ResPackList.ReadItem(id, &block, &size)) return false;
  // Succeeds only when the resource item reads and the sprite decodes it with status Z_OK.
  return sprite.LoadFromMemory(block, size, 0, id) == Z_OK;
}

}  // namespace

void CGameSprites::Clear() {
  m_entries.clear();
  m_global.clear();
}

int CGameSprites::LoadAll() {
  Clear();
  for (int i = 0; i < kSectionCount; ++i) LoadSection(kSectionNames[i]);
  // Returns 1 even when sections are rejected. GetCount shows how many entries were actually
  // loaded.
  return 1;
}

bool CGameSprites::LoadSection(const char* name) {
  if (name == nullptr || *name == 0) return false;
  const CInoSection* s = GuiStore().FindSection(name);
  if (s == nullptr) return false;
  const uint32_t id = s->GetUInt("ID", 0);
  const uint32_t spriteId = s->GetUInt("spriteID", 0);
  // An ID or spriteID of 0, including a missing key, rejects the section before anything is
  // loaded.
  if (id == 0 || spriteId == 0) return false;
  auto entry = std::make_unique<CGameSpriteEntry>();
  if (!LoadImage(entry->image, spriteId)) return false;
  const uint32_t maskId = s->GetUInt("maskID", 0);
  // A mask that fails to load leaves hasMask false, and the entry is kept without a mask.
  if (maskId != 0) entry->hasMask = LoadImage(entry->mask, maskId);
  const int playing = s->GetBool("AAEnable", true) ? 1 : 0;
  // When a key is absent the defaults apply: playing, 30 per frame, step 1, looping.
  const int ticks = s->GetInt("AATimeInFrame", 30);
  const int step = s->GetInt("AAStep", 1);
  const int once = s->GetBool("AAAutoStop", false) ? 1 : 0;
  entry->image.SetAnimation(playing, ticks, step, once, 0);
  if (entry->hasMask) entry->mask.SetAnimation(playing, ticks, step, once, 0);
  entry->global = s->GetBool("GlobalFrameChange", true);
  // A repeated ID replaces the entry; it is animated once per frame at most.
  m_global.erase(std::remove(m_global.begin(), m_global.end(), id), m_global.end());
  if (entry->global) m_global.push_back(id);
  m_entries[id] = std::move(entry);
  return true;
}

CGameSpriteEntry* CGameSprites::Find(uint32_t id) const {
  auto it = m_entries.find(id);
  // The pointer belongs to the map. Clear, or a later section with the same ID, destroys the entry
  // it points to.
  return it != m_entries.end() ? it->second.get() : nullptr;
}

void CGameSprites::AnimateAll() {
  for (uint32_t id : m_global) {
    // Ids without an entry are skipped.
    if (CGameSpriteEntry* e = Find(id)) {
      e->image.Tick();
      if (e->hasMask) e->mask.Tick();
    }
  }
}

void DrawGameSprite(CGameSpriteEntry* entry, plat::Surface& target, int px, int py, uint32_t flagsWithoutMask) {
  if (entry == nullptr) return;
  // Every draw steps a non-global entry, so an entry drawn by three objects in one frame advances
  // three steps.
  if (!entry->global) {
    entry->image.Tick();
    if (entry->hasMask) entry->mask.Tick();
  }
  const CImageSurface* mask = entry->hasMask ? entry->mask.GetFrameSurface(-1) : nullptr;
  if (mask != nullptr)
    entry->image.DrawAlpha(target, -1, px, py, nullptr, *mask, nullptr);
  else
    entry->image.Draw(target, -1, px, py, nullptr, flagsWithoutMask);
}
