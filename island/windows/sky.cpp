/*
 * Loads and draws the scenery behind the island. CBackdrop takes its picture, border, border alpha
 * and game music from one landscape section and draws the picture, then the border over it. CSky
 * builds a layered sky from its section: an optional background, planes and star fields. Its
 * quality bits decide whether each frame draws every layer, shows a still picture made once at
 * load, or blends each frame into an average surface. SetSection must come before Load. Update
 * advances the planes and star fields, and Draw reads them; Release(true) followed by Load(true)
 * rebuilds everything.
 */
#include "island/windows/sky.h"

#include <algorithm>

#include "framework/app/sound_object.h"
#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "island/windows/sky_common.h"
#include "platform/kit/blit.h"

// ---- CBackdrop ---------------------------------------------------------------

CBackdrop::~CBackdrop() { g_GameMusic.UnloadMusic(true); }

ZRESULT CBackdrop::Load(CInoSection* section) {
  // Release clears the flag, so the next Load after a Release builds everything again.
  if (m_bLoaded) return 0;
  if (section == nullptr) return ZE_FAIL;
  m_pSection = section;
  // An image error returns at once. Images that loaded before it stay, and m_bLoaded stays 0, so a
  // later Load tries the whole sequence again.
  ZRESULT r = LoadSkyImage(m_Back, section->GetUInt("back", 0));
  if (r != 0) return r;
  section->GetRect("back_rect", m_BackRect);
  // Both border images are needed; each comes from the package of its id.
  r = LoadSkyImage(m_Border, section->GetUInt("up_border", 0));
  if (r != 0) return r;
  r = LoadSkyImage(m_BorderA, section->GetUInt("up_border_a", 0));
  if (r != 0) return r;
  section->GetRect("up_border_rect", m_BorderRect);
  // Too quiet to hear: the music is only remembered; whoever turns the music
  // up loads it then.
  const bool audible = g_pSpeaker != nullptr && g_pSpeaker->volumeMusics() > 4;
  g_GameMusic.LoadMusic(section->GetUInt("game_music", 0), !audible);
  g_GameMusic.PlayMusic(0, 64);
  // Set only after all three images have loaded.
  m_bLoaded = 1;
  return 0;
}

ZRESULT CBackdrop::Draw(plat::Surface& target) {
  if (m_Back.GetFrameCount() > 0) m_Back.Draw(target, -1, m_BackRect.left, m_BackRect.top);
  if (m_Border.GetFrameCount() > 0) {
    // Frame -1 of the alpha sprite; when it has none, the border falls back to a colour-keyed
    // blit.
    if (const CImageSurface* alpha = m_BorderA.GetFrameSurface(-1)) {
      m_Border.DrawAlpha(target, -1, m_BorderRect.left, m_BorderRect.top, nullptr, *alpha, nullptr, 0);
    } else {
      m_Border.Draw(target, -1, m_BorderRect.left, m_BorderRect.top, nullptr, plat::kBlitKeySrc);
    }
  }
  return 0;
}

void CBackdrop::Release() {
  m_bLoaded = 0;
  m_Back.Release(false);
  m_Border.Release(false);
  m_BorderA.Release(false);
  // Music is reloaded by the next Load, because that Load starts with m_bLoaded cleared.
  g_GameMusic.UnloadMusic(true);
}

// ---- CSky --------------------------------------------------------------------

CSky::~CSky() { Release(true); }

bool CSky::SetSection(CInoSection* section) {
  m_pSection = section;
  return section != nullptr;
}

int CSky::SetQuality(uint32_t flags, bool reload) {
  // A value such as 0x01 has no quality bit, so it is refused and the current quality stays. Any
  // bits besides the quality bits are stored along with them.
  if ((flags & kSkyQualityBits) == 0) return 0;
  m_nQuality = flags;
  // When reload is false and the sky is already loaded, Load returns at once: the new bits are
  // stored, but the surfaces match the old quality until a forced Load. The result of Load is
  // dropped.
  Load(reload);
  return 1;
}

ZRESULT CSky::Load(bool force) {
  if (m_bLoaded && !force) return 0;
  if (m_pSection == nullptr) return ZE_FAIL;
  // Release(true) also frees the still picture, rearms the first averaged frame and clears
  // m_bLoaded, so every path below starts empty.
  Release(true);
  const uint32_t back = m_pSection->GetUInt("back", 0);
  // The background is optional: an id of 0, or an id that no package holds, skips it without an
  // error.
  if (back != 0 && g_ResPackList.FindPack(back) != nullptr) {
    const ZRESULT r = LoadSkyImage(m_Back, back);
    if (r != 0) return r;
  }
  LoadSectionList(m_pSection, "plan_count", "plan_%d", m_Planes);
  LoadSectionList(m_pSection, "stars_count", "star_%d", m_StarFields);
  m_pSection->GetRect("sky_rect", m_SkyRect);
  int w = 0, h = 0;
  GetRectSize(m_SkyRect, &w, &h);
  if (m_nQuality & kSkyAveraged) {
    m_Work.Create(w, h);  // black
    m_Average.Create(w, h);
  } else if (m_nQuality & kSkyPrerendered) {
    // Drawn once as a direct sky into the picture, which is all that stays.
    m_Prerendered.Create(w, h);
    // Leaves kSkyDirect as the only mode bit, so Draw takes the direct branch; for example 0x20
    // becomes 0x10. Draw is given no light surface, so no stars reach the picture.
    m_nQuality = (m_nQuality & ~(kSkyPrerendered | kSkyDirect)) | kSkyDirect;
    Draw(m_Prerendered, nullptr);
    // Now both bits are set (for example 0x30). Draw tests the prerendered bit first, so from here
    // on only the picture shows.
    m_nQuality |= kSkyPrerendered;
    // Without `all`, the layers and the work and average surfaces go but the picture stays; Update
    // then walks empty lists.
    Release(false);
  }
  m_bLoaded = 1;
  return 0;
}

void CSky::DrawLayers(plat::Surface& target) {
  if (m_Back.GetFrameCount() > 0) m_Back.Draw(target, -1, 0, 0);
  for (const auto& plane : m_Planes) plane->Draw(target);
}

void CSky::DrawStars(plat::Surface* light) {
  if (light == nullptr) return;
  for (const auto& field : m_StarFields) field->Draw(this, light);
}

ZRESULT CSky::Draw(plat::Surface& target, plat::Surface* light) {
  // Checked before kSkyDirect, because a prerendered load leaves both bits set.
  if (m_nQuality & kSkyPrerendered) {
    if (m_Prerendered.IsValid()) plat::Blit(target, 0, 0, m_Prerendered, nullptr, 0);
    return 0;
  }
  if (m_nQuality & kSkyDirect) {
    DrawLayers(target);
    DrawStars(light);
    return 0;
  }
  if (m_nQuality & kSkyAveraged) {
    if (m_Work.IsValid() && m_Average.IsValid()) {
      // The work surface is the size of the sky rectangle, while the layers draw in screen
      // coordinates; this is why sky_rect is expected to start at 0, 0.
      m_Work.SetClip(&m_SkyRect);
      DrawLayers(m_Work);
      // The first frame seeds the average with a full copy, so blending starts from a real frame
      // and not from an empty surface.
      if (m_bFirstFrame) {
        m_bFirstFrame = 0;
        plat::Blit(m_Average, 0, 0, m_Work, nullptr, 0);
      }
      const plat::Surface& work = m_Work;
      // Each pass halves the weight of older frames: a pixel that was 0 and is then drawn white
      // reaches about half, then three quarters, of full brightness. The min of the two sizes
      // keeps both buffers in bounds.
      AverageRows(m_Average.Pixels(), m_Average.Pitch(), work.Pixels(), work.Pitch(),
                  std::min(work.Width(), m_Average.Width()), std::min(work.Height(), m_Average.Height()));
      plat::Blit(target, m_SkyRect.left, m_SkyRect.top, m_Average, nullptr, 0);
    }
    DrawStars(light);
    return 0;
  }
  return ZE_FAIL;
}

void CSky::Update() {
  // Only the direct and averaged modes have moving layers to advance.
  if ((m_nQuality & (kSkyDirect | kSkyAveraged)) == 0) return;
  for (const auto& plane : m_Planes) plane->Update();
  for (const auto& field : m_StarFields) field->Update();
}

int CSky::GetShade(int x, int y) const {
  const ZPoint p{x, y};
  int a = 0;
  for (const auto& plane : m_Planes) {
    a = plane->GetShade(a, p);
    // Cover builds from plane to plane. For example, a cover of 250 stops the walk and gives a
    // shade of 5.
    if ((a & 0xFF) > 240) break;
  }
  return 255 - (a & 0xFF);
}

// Load passes false while prerendering so the still picture survives, and true before a rebuild.
void CSky::Release(bool all) {
  if (all) {
    m_bLoaded = 0;
    m_Prerendered.Destroy();
    m_bFirstFrame = 1;
  }
  m_Back.Release(false);
  m_Planes.clear();
  m_StarFields.clear();
  m_Work.Destroy();
  m_Average.Destroy();
}
