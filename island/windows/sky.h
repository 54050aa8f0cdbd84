// The scenery behind the island: CSky, the animated sky (a background image,
// parallax planes of scrolling clouds and floating islands, and star fields
// that show at night), and CBackdrop, the island's picture with a border
// strip along its top, which also starts the game music.
//
// How the world window uses them (all under the application lock):
//
//   CSky sky;
//   sky.SetSection(LandscapeStore().FindSection("main_sky_1"));
//   sky.SetQuality(0x10, true);        // picks the quality and loads
//   ...each game tick:   sky.Update();
//   ...each frame:       sky.Draw(back, night ? lightLayer : nullptr);
//   ...options change:   sky.SetQuality(0x40, true);
//   ...release (21):     sky.Release(true);   restore (22): sky.Load(true)
//
//   CBackdrop backdrop;
//   backdrop.Load(LandscapeStore().FindSection("main_land_1"));  // + music
//   ...each frame, after the sky: backdrop.Draw(back);
//   ...release (21): backdrop.Release();  restore (22): backdrop.Load(section)
//
// Sky quality, the bits of SetQuality:
//   0x10  every layer drawn every frame;
//   0x20  the sky drawn once into a still picture at load, then only that
//         picture (no planes or stars remain: nothing moves, no stars);
//   0x40  each frame drawn into a work surface and mixed half-and-half into
//         an average surface, which is what shows: slow scrolling blurs
//         smoothly. Costs two sky-sized surfaces and a pass per frame.
// The sky draws in screen coordinates; the still picture and the average
// surface are the sky rectangle's size and show at the sky rectangle's
// origin (0x20 at (0, 0)), so `sky_rect` starts at 0, 0.
//
// Section keys (landscape store):
//   main_sky_1:  `back` (resource id of the background, drawn at 0, 0),
//                `plan_count`, `plan_%d` (sections of CSkyPlane),
//                `stars_count`, `star_%d` (sections of CStarField),
//                `sky_rect` (x y w h)
//   main_land_1: `back`, `back_rect` (the picture and where its top-left
//                goes), `up_border`, `up_border_a`, `up_border_rect` (the
//                border, its alpha image and where it goes), `game_music`
//                (resource id of the music that loops while the island shows)
//
// Ownership: the sky owns its planes, star fields and surfaces; the backdrop
// its sprites. The game music is the process-wide g_GameMusic: the backdrop
// loads and plays it and unloads it at release and destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/gfx/image_surface.h"
#include "framework/gfx/sprite.h"
#include "island/windows/sky_plane.h"
#include "island/windows/star_field.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CInoSection;

// Sky quality bits.
constexpr uint32_t kSkyDirect = 0x10;
constexpr uint32_t kSkyPrerendered = 0x20;
constexpr uint32_t kSkyAveraged = 0x40;
constexpr uint32_t kSkyQualityBits = kSkyDirect | kSkyPrerendered | kSkyAveraged;

class CBackdrop {
 public:
  CBackdrop() = default;
  // Unloads the game music, freeing its data.
  virtual ~CBackdrop();
  CBackdrop(const CBackdrop&) = delete;
  CBackdrop& operator=(const CBackdrop&) = delete;

  // Loads the picture, the border and its alpha image (each from the package
  // that holds its id) and the game music, and plays the music looping at
  // volume 64 (only remembered, not played, while the speaker's music volume
  // is 4 or less). Loaded already: 0, nothing changes. ZE_FAIL without a
  // section; an image's error stops the load before the music.
  ZRESULT Load(CInoSection* section);
  // The picture (opaque) at its place, then the border over it: through its
  // alpha image, or keyed without one. 0.
  ZRESULT Draw(plat::Surface& target);
  // Not loaded any more: the images are released and the game music is
  // unloaded, freeing its data.
  void Release();

  bool IsLoaded() const { return m_bLoaded != 0; }
  const plat::Rect& GetBackRect() const { return m_BackRect; }
  const plat::Rect& GetBorderRect() const { return m_BorderRect; }
  CInoSection* GetSection() const { return m_pSection; }

 private:
  CSprite m_Back;
  plat::Rect m_BackRect;
  CSprite m_Border, m_BorderA;
  plat::Rect m_BorderRect;
  CInoSection* m_pSection = nullptr;
  int32_t m_bLoaded = 0;
};

class CSky {
 public:
  CSky() = default;
  virtual ~CSky();
  CSky(const CSky&) = delete;
  CSky& operator=(const CSky&) = delete;

  // Stores the section ("main_sky_1"); true when it is not null.
  bool SetSection(CInoSection* section);
  // Without any quality bit: nothing, 0. Otherwise the flags are kept whole
  // and the sky loads (reloading when `reload`): 1.
  int SetQuality(uint32_t flags, bool reload);
  uint32_t GetQuality() const { return m_nQuality; }
  // Loaded and not forced: 0. ZE_FAIL without a section. Otherwise
  // everything is released and loaded again for the present quality (planes
  // and star fields that fail are left out); the background's error ends the
  // load. 0.
  ZRESULT Load(bool force);
  // The sky onto the target, by quality; the star fields into `light` when
  // it is given (not in quality 0x20). 0, or ZE_FAIL without a quality bit.
  ZRESULT Draw(plat::Surface& target, plat::Surface* light);
  // One game tick of every plane and star field (with 0x10 or 0x40).
  void Update();
  // How clear the sky is at a point, 255 fully clear: 255 minus the cover
  // the planes give (the walk stops once it is above 240).
  int GetShade(int x, int y) const;
  // With `all`: not loaded, the still picture freed, the next averaged frame
  // starts afresh. Always: the background, planes, star fields and the work
  // and average surfaces go.
  void Release(bool all);

  bool IsLoaded() const { return m_bLoaded != 0; }
  const plat::Rect& GetSkyRect() const { return m_SkyRect; }
  int GetPlaneCount() const { return static_cast<int>(m_Planes.size()); }
  int GetStarFieldCount() const { return static_cast<int>(m_StarFields.size()); }
  CSkyPlane* GetPlane(int i) const { return m_Planes[i].get(); }
  CStarField* GetStarField(int i) const { return m_StarFields[i].get(); }
  const plat::Surface& GetAverageSurface() const { return m_Average; }
  const plat::Surface& GetPrerendered() const { return m_Prerendered; }

 private:
  // The background and every plane onto the target.
  void DrawLayers(plat::Surface& target);
  void DrawStars(plat::Surface* light);

  CSprite m_Back;
  CInoSection* m_pSection = nullptr;
  std::vector<std::unique_ptr<CSkyPlane>> m_Planes;
  std::vector<std::unique_ptr<CStarField>> m_StarFields;
  plat::Rect m_SkyRect;
  CImageSurface m_Work, m_Average;
  int32_t m_bFirstFrame = 1;
  int32_t m_bLoaded = 0;
  uint32_t m_nQuality = kSkyDirect;
  CImageSurface m_Prerendered;
};
