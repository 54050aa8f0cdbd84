// What the sky's scenery objects share: images by resource id, the cover a
// point of the sky gets from alpha pixels, the RGB565 half-and-half mix, and
// the lists of landscape sections a sky or a sky plane names.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "framework/gfx/sprite.h"
#include "platform/system/types.h"

// Loads the image of a resource id from the package that holds it (the
// program's package list). Z_E_INVALIDARG when no package holds the id (also
// for id 0), else CSprite::LoadFromPack's result; a sprite that fails is left
// without an image (its animation fields stay).
ZRESULT LoadSkyImage(CSprite& sprite, uint32_t id);

// The image and alpha image of a section's `image` and `image_a`: each id
// that is not 0 is loaded (a 0 leaves its sprite as it is). 0, or the first
// load error.
ZRESULT LoadSectionImages(const CInoSection* section, CSprite& image, CSprite& alpha);

// The cover `a` (its low 8 bits) after an alpha value v (0..255, the high
// byte of an alpha pixel): a + v * (255 - a) / 256, rounded down. 0..254.
inline int AddCover(int a, int v) {
  a &= 0xFF;
  return (a + (v * (255 - a)) / 256) & 0xFF;
}

// Per-channel mean of two RGB565 pixels, each channel rounded down. The low
// bit of every channel is masked before the shift so no bit crosses into the
// channel below.
inline uint16_t Average565(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>((a & b) + (((a ^ b) & 0xF7DEu) >> 1));
}
// Every pixel of `avg` becomes the mean of itself and the pixel of `work` at
// the same place, over `width` pixels of each of `height` rows.
void AverageRows(uint16_t* avg, int avgPitch, const uint16_t* work, int workPitch, int width, int height);

// Two integers of a key ("a b"); false (out unchanged) when absent.
bool GetTwoInts(const CInoSection* section, const char* key, int (&out)[2]);

// The section of the landscape store a value names; null for no name.
CInoSection* FindLandscapeSection(const char* name);

// The frames per second of the running application (30 without one).
int SkyFrameRate();

// Loads the objects a section lists under `countKey` (an integer) and the
// numbered keys `itemFormat` ("plan_%d", 1..count), each naming a section of
// the landscape store: a new T loads from it and is appended, or is dropped
// when its Load fails. Missing keys, sections or memory skip the entry.
template <class T>
void LoadSectionList(const CInoSection* section, const char* countKey, const char* itemFormat,
                     std::vector<std::unique_ptr<T>>& out) {
  const int count = section->GetStoredCount(countKey);
  for (int i = 1; i <= count; ++i) {
    CInoSection* item = FindLandscapeSection(section->FindValue(NumberedKey(itemFormat, i).c_str()));
    if (item == nullptr) continue;
    std::unique_ptr<T> object(new (std::nothrow) T);
    if (object && object->Load(item) == 0) out.push_back(std::move(object));
  }
}
