/*
 * Loads pictures for the island bars from the window packages into image surfaces and draws a bar
 * background. LoadBarBackground reads two ids from a section through LoadBarImage.
 * DrawBarBackground then blends through the alpha surface when that one loaded, else blits with
 * the source colour key.
 */
#include "island/windows/bar_images.h"

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/ui/base_wnd.h"
#include "platform/kit/blit.h"

ZRESULT LoadBarImage(uint32_t id, std::unique_ptr<CImageSurface>& out) {
  // Emptied first, so every early return leaves no surface behind.
  out.reset();
  if (id == 0) return 0;
  void* block = nullptr;
  uint32_t size = 0;
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  if (g_pWndPackList->FindPack(id) == nullptr) return 0;
  if (!g_pWndPackList->ReadItem(id, &block, &size)) return ZE_RESNOTREADY;
  auto surface = std::make_unique<CImageSurface>();
  const ZRESULT r = surface->LoadFromMemory(0, block, size);
  if (ZFailed(r)) return r;
  out = std::move(surface);
  return 0;
}

ZRESULT LoadBarBackground(const CInoSection& section, const char* key, const char* keyA,
                          std::unique_ptr<CImageSurface>& back, std::unique_ptr<CImageSurface>& alpha) {
  alpha.reset();
  ZRESULT r = LoadBarImage(section.GetUInt(key, 0), back);
  // The alpha load's result replaces the background's only when the background loaded.
  if (back) r = LoadBarImage(section.GetUInt(keyA, 0), alpha);
  return r;
}

void DrawBarBackground(plat::Surface& target, int x, int y, const CImageSurface* back,
                       const CImageSurface* alpha) {
  if (back == nullptr) return;
  if (alpha != nullptr)
    plat::AlphaBlit(target, x, y, *back, nullptr, *alpha, nullptr);
  else
    plat::Blit(target, x, y, *back, nullptr, plat::kBlitKeySrc);
}
