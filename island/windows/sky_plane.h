// CSkyPlane: one parallax layer of the sky, a list of sky levels (scrolling
// strips, drawn first) and a list of sky islands (animated images, drawn
// over them from the highest to the lowest, so the lowest is on top).
//
// Section keys (landscape store): `sky_level_count` and `sky_level_%d`
// (1..count, each naming a section of a CScrollingImage), `sky_island_count`
// and `sky_island_%d` (each naming a section of a CAnimImage). An entry
// whose section is missing or does not load is left out.
//
// Ownership: the plane owns its levels and islands. Used under the
// application lock.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/pointer_array.h"
#include "island/windows/anim_image.h"
#include "island/windows/scrolling_image.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CInoSection;

class CSkyPlane {
 public:
  CSkyPlane() = default;
  virtual ~CSkyPlane() = default;
  CSkyPlane(const CSkyPlane&) = delete;
  CSkyPlane& operator=(const CSkyPlane&) = delete;

  // 0, or ZE_FAIL without a section.
  ZRESULT Load(CInoSection* section);
  // The levels in list order, then every island in the order of the
  // vertical centres of their rectangles (equal centres keep list order).
  void Draw(plat::Surface& target);
  // One game tick of every level, then of every island.
  void Update();
  // The cover `a` after the levels and then the islands; the walk stops as
  // soon as the low byte of a is above 240.
  int GetShade(int a, const ZPoint& point) const;

  int GetLevelCount() const { return static_cast<int>(m_Levels.size()); }
  int GetIslandCount() const { return static_cast<int>(m_Islands.size()); }
  CScrollingImage* GetLevel(int i) const { return m_Levels[i].get(); }
  CAnimImage* GetIsland(int i) const { return m_Islands[i].get(); }

 private:
  CInoSection* m_pSection = nullptr;
  std::vector<std::unique_ptr<CScrollingImage>> m_Levels;
  std::vector<std::unique_ptr<CAnimImage>> m_Islands;
  // The draw order and its centres, kept between frames.
  std::vector<CAnimImage*> m_DrawOrder;
  std::vector<int> m_Centres;
};
