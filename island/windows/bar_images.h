// What the island screen's bars (the resources menu and the clock menu)
// share: pictures read from the window layer's packages into image surfaces,
// and a background drawn through its alpha image or with the colour key.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/gfx/image_surface.h"
#include "platform/system/types.h"

class CInoSection;

// The package item `id` loaded into a new surface. Id 0 or an id no
// package holds: nothing is tried, `out` is emptied and the answer is 0. An
// item that cannot be read or does not load leaves `out` empty and answers
// the failure (0xC8661000 when it cannot be read or there are no packages).
ZRESULT LoadBarImage(uint32_t id, std::unique_ptr<CImageSurface>& out);

// A background and its alpha image from the keys `key` and `keyA` of a
// section: the alpha image is tried only when the background loaded. The
// result of the last load tried (0 when the background key is absent).
ZRESULT LoadBarBackground(const CInoSection& section, const char* key, const char* keyA,
                          std::unique_ptr<CImageSurface>& back, std::unique_ptr<CImageSurface>& alpha);

// The background at (x, y): through the alpha image when there is one, else
// with the colour key. Nothing without a background.
void DrawBarBackground(plat::Surface& target, int x, int y, const CImageSurface* back,
                       const CImageSurface* alpha);
