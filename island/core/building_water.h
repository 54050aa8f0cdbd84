// The water of a building: an animation drawn through a mask, the sky it
// reflects (a scrolling strip) and waves that appear at random places of the
// water after random delays. Read from a water section: offset, water_play,
// water, crop_a, water_sky, water_wave_param, water_wave_img(_a).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/gfx/image_surface.h"
#include "framework/gfx/sprite.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CInoFile;
class CInoSection;

// The sky a building's water reflects: a strip that scrolls on its own
// rectangle of the water surface.
class CWaterSky {
 public:
  virtual ~CWaterSky() = default;
  virtual void Update() = 0;
  virtual void Draw(plat::Surface& target) = 0;
};

// The reflected sky of a section of the buildings store; null when the
// section does not load.
std::unique_ptr<CWaterSky> CreateWaterSky(CInoSection* section);

class CBuildingWater {
 public:
  struct Wave {
    int countdown = -1;
    int x = 0, y = 0;
    plat::Rect rect;  // the water: {0, 0, mask width, mask height}
    CSprite image, mask;
    int param[8] = {};
  };

  // 0; 0xC8660001 without a section or a package for the images;
  // 0x8007000E for the water surface or a sky that does not load.
  ZRESULT Load(CInoSection* section, const CInoFile& store);
  void Tick();
  // x, y: the building's position on the target.
  void Draw(plat::Surface& target, int x, int y);
  // The point relative to the building: 1 on a white pixel of the mask.
  int IsHit(int x, int y) const;
  bool IsLoaded() const { return m_bLoaded; }
  const std::vector<Wave>& GetWaves() const { return m_Waves; }

 private:
  void StartWave(Wave& wave);

  bool m_bLoaded = false;
  plat::Rect m_Offset;
  int m_Play[8] = {};
  CSprite m_Image, m_Mask;
  CImageSurface m_Surface;
  std::unique_ptr<CWaterSky> m_pSky;
  int m_WaveParam[8] = {};
  CSprite m_WaveImage, m_WaveMask;
  std::vector<Wave> m_Waves;
};
