// How many pixels an item's drawing changes on a black 480x640 target, the
// ground starting at row 248 as on the island screen.
#pragma once

#include "framework/gfx/image_surface.h"
#include "island/core/map_item.h"
#include "platform/kit/blit.h"

namespace island_test {

inline int DrawnPixels(CMapItem* item) {
  CImageSurface target(480, 640);
  plat::FillRect(target, nullptr, 0);
  item->m_bDrawn = 0;
  item->Draw(&target, 0, 248, 0, nullptr);
  int n = 0;
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 480; ++x) n += target.GetPixel(x, y) != 0;
  return n;
}

}  // namespace island_test
