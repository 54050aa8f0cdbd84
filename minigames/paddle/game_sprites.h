// The paddle game's sprite catalogue: the named game sprites (bricks, balls,
// paddle pieces, bonus items, rocket, burst) loaded from gui sections and
// found by the sprite id every game object uses.
//
// A section gives "ID" (the sprite id), "spriteID" and "maskID" (resource ids
// of the image and of its optional alpha mask) and the animation keys
// "AAEnable", "AATimeInFrame", "AAStep", "AAAutoStop" and
// "GlobalFrameChange". A globally animated sprite advances once per drawn
// frame (AnimateAll); any other advances at every draw of an object showing
// it (DrawGameSprite).
//
// Ownership: the catalogue owns its entries; sprites share their frames
// through the framework's frame cache. Only the game tick and the frame
// drawing use it, under the application lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/gfx/sprite.h"
#include "platform/kit/surface.h"

struct CGameSpriteEntry {
  CSprite image;
  CSprite mask;
  bool hasMask = false;
  bool global = true;
};

class CGameSprites {
 public:
  // The section names in load order, 50 of them.
  static const char* const kSectionNames[];
  static const int kSectionCount;

  // Clears, then loads every named section of the gui store; sections without
  // an ID or spriteID, or whose image does not read, are left out. A later
  // section with the same ID replaces the earlier entry. 1.
  int LoadAll();
  // Loads one section; false when it is rejected.
  bool LoadSection(const char* name);
  void Clear();

  CGameSpriteEntry* Find(uint32_t id) const;
  // One animation step of every globally animated sprite.
  void AnimateAll();

  int GetCount() const { return static_cast<int>(m_entries.size()); }
  const std::vector<uint32_t>& GlobalIds() const { return m_global; }

 private:
  std::map<uint32_t, std::unique_ptr<CGameSpriteEntry>> m_entries;
  std::vector<uint32_t> m_global;
};

// Draws the current frame of an entry with its top-left at the pixel, after
// one animation step when the entry is not globally animated. With a mask
// the frame is blended through it; else blitted with `flagsWithoutMask`
// (colour key or plain copy). Nothing for a null entry.
void DrawGameSprite(CGameSpriteEntry* entry, plat::Surface& target, int px, int py, uint32_t flagsWithoutMask);
