/*
 * Shared helpers for the sky objects: loading images by resource id from the package list, reading
 * a section's image and alpha pair, averaging RGB565 buffers row by row, reading two-integer keys,
 * looking up landscape sections and getting a usable frame rate.
 */
#include "island/windows/sky_common.h"

#include "framework/app/app_base.h"
#include "framework/core/res_pack.h"

ZRESULT LoadSkyImage(CSprite& sprite, uint32_t id) {
  // An id of 0 is passed with a null package instead of being looked up.
  const ZRESULT r = sprite.LoadFromPack(id != 0 ? g_ResPackList.FindPack(id) : nullptr, id);
  // A failed load leaves the sprite without an image, so frame-count checks elsewhere skip it.
  if (r != 0) sprite.Release(false);
  return r;
}

ZRESULT LoadSectionImages(const CInoSection* section, CSprite& image, CSprite& alpha) {
  if (const uint32_t id = section->GetUInt("image", 0)) {
    const ZRESULT r = LoadSkyImage(image, id);
    if (r != 0) return r;
  }
  if (const uint32_t id = section->GetUInt("image_a", 0)) return LoadSkyImage(alpha, id);
  return 0;
}

void AverageRows(uint16_t* avg, int avgPitch, const uint16_t* work, int workPitch, int width, int height) {
  for (int y = 0; y < height; ++y) {
    // Pitches are counted in 16-bit pixels, not bytes, because the arithmetic is done on uint16_t
    // pointers.
    uint16_t* a = avg + static_cast<ptrdiff_t>(y) * avgPitch;
    const uint16_t* w = work + static_cast<ptrdiff_t>(y) * workPitch;
    for (int x = 0; x < width; ++x) a[x] = Average565(a[x], w[x]);
  }
}

bool GetTwoInts(const CInoSection* section, const char* key, int (&out)[2]) {
  // A null section, or a missing key, returns false before anything is written to `out`.
  const char* text = section ? section->FindValue(key) : nullptr;
  if (text == nullptr) return false;
  int32_t v[2];
  TextReadInts(text, v, 2);
  out[0] = v[0];
  out[1] = v[1];
  return true;
}

CInoSection* FindLandscapeSection(const char* name) {
  return name != nullptr ? LandscapeStore().FindSection(name) : nullptr;
}

int SkyFrameRate() {
  const CAppBase* app = CAppBase::Current();
  const uint32_t rate = app != nullptr ? app->GetConfig().frameRate : 0;
  // A rate of 0, or one above 1000, falls back to 30.
  return rate != 0 && rate <= 1000 ? static_cast<int>(rate) : 30;
}
