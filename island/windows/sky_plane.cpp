/*
 * One sky plane: its scrolling levels and animated islands are loaded from the numbered entries of
 * a section. Draw paints the levels, then the islands sorted by the vertical centres of their
 * rectangles. GetShade adds cover from each element in the same order, levels first.
 */
#include "island/windows/sky_plane.h"

#include "framework/core/ino_file.h"
#include "island/windows/sky_common.h"

ZRESULT CSkyPlane::Load(CInoSection* section) {
  if (section == nullptr) return ZE_FAIL;
  m_pSection = section;
  LoadSectionList(section, "sky_level_count", "sky_level_%d", m_Levels);
  LoadSectionList(section, "sky_island_count", "sky_island_%d", m_Islands);
  return 0;
}

void CSkyPlane::Draw(plat::Surface& target) {
  for (const auto& level : m_Levels) level->Draw(target);
  // Any number of islands, ordered afresh each frame by an insertion sort
  // (stable, and no allocation once the order list has its size).
  m_DrawOrder.clear();
  m_Centres.clear();
  for (const auto& island : m_Islands) {
    ZPoint c{};
    island->GetCentre(c);
    size_t at = m_DrawOrder.size();
    while (at > 0 && m_Centres[at - 1] > c.y) --at;
    m_DrawOrder.insert(m_DrawOrder.begin() + static_cast<ptrdiff_t>(at), island.get());
    m_Centres.insert(m_Centres.begin() + static_cast<ptrdiff_t>(at), c.y);
  }
  for (CAnimImage* island : m_DrawOrder) island->Draw(target);
}

void CSkyPlane::Update() {
  for (const auto& level : m_Levels) level->Update();
  for (const auto& island : m_Islands) island->Update();
}

int CSkyPlane::GetShade(int a, const ZPoint& point) const {
  for (const auto& level : m_Levels) {
    a = level->GetShade(a, point);
    // Returns early once the cover is near full, so later elements add nothing.
    if ((a & 0xFF) > 240) return a;
  }
  for (const auto& island : m_Islands) {
    a = island->GetShade(a, point);
    if ((a & 0xFF) > 240) return a;
  }
  return a;
}
