/*
 * Holds one look of an item, with its parameters coming either from a data section (Load) or from
 * given sprites (Init); LoadSprites and LoadSound load its images and sound when needed. Tick runs
 * its per-tick life: it advances a shown animation, hides it at the end of a play-once run,
 * unloads images and sound after a run of idle ticks, and lowers or fades the sound. Draw, HitTest
 * and StampPick read the current frame of the alpha sprite when one exists, else the image sprite.
 * All methods share the flags word, which holds the load bits, shown, sound on and paused, and the
 * select and illuminate options.
 */
#include "island/core/item_state.h"

#include <new>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "platform/kit/blit.h"
#include "platform/system/random.h"

namespace {
constexpr ZRESULT kNoMemory = static_cast<ZRESULT>(0x8007000Eu);
constexpr uint16_t kWhite565 = 0xFFFF;  // 0xF8FCF8 once expanded
constexpr uint16_t kKey565 = 0xF81F;    // 0xF800F8 once expanded
}  // namespace

// A null list falls back to g_ResPackList, so m_pPacks is never null when LoadSprites dereferences
// it.
CItemState::CItemState(const CResPackList* packs) : m_pPacks(packs ? packs : &g_ResPackList) {}

CItemState::~CItemState() { Release(); }

void CItemState::Release() {
  // UnloadSound also stops a playing sound; the crop and the from-values mark are cleared so a
  // following Load or Init starts from neither.
  UnloadSprites();
  UnloadSound();
  has_crop = false;
  m_bFromValues = false;
}

ZRESULT CItemState::Load(CInoSection* s) {
  // Release first drops the previous look's sprites and sound, so the ids read below are loaded
  // fresh by LoadSprites.
  Release();
  m_pSection = s;
  if (s == nullptr) return ZE_FAIL;
  state_id = s->GetInt("stateID", 0);
  stage_level = static_cast<int>(s->GetUInt("stage_level", 0));
  plat::Rect r;
  if (s->GetRect("offset", r)) offset = r;
  if (s->GetRect("crop", r)) {
    crop = r;
    has_crop = true;
  }
  image_id = s->GetUInt("sprite", 0);
  alpha_id = s->GetUInt("sprite_a", 0);
  sound_id = s->GetUInt("sound", 0);
  // energy_down keeps its current value when the key is missing, unlike energy_cost_factor, which
  // falls back to 1.1.
  energy_down = s->GetDouble("energy_down", energy_down);
  energy_cost_factor = s->GetDouble("energy_cost_factor", 1.1);
  // Flags start over: Release already cleared the load bits, and nothing is shown until StartAnim.
  flags = 0;
  fade_step = 0;
  if (s->GetBool("select", false)) flags |= kSelect;
  if (s->GetBool("illuminate", false)) flags |= kIlluminate;
  return 0;
}

ZRESULT CItemState::Init(int stateId, const plat::Rect& at, const CSprite* image, const CSprite* mask,
                         const plat::Rect* cropRect, uint32_t soundId) {
  Release();
  m_pSection = nullptr;
  state_id = stateId;
  offset = at;
  m_pImage.reset(image ? new CSprite(*image) : nullptr);
  m_pAlpha.reset(mask ? new CSprite(*mask) : nullptr);
  if (cropRect != nullptr) {
    crop = *cropRect;
    has_crop = true;
  }
  // Only the load bits are set; the state is not shown until StartAnim or Show.
  flags = (m_pImage ? kImageLoaded : 0u) | (m_pAlpha ? kAlphaLoaded : 0u);
  fade_step = 0;
  stage_level = 0;
  // Ids of 0 make LoadSprites do nothing, and m_bFromValues keeps Tick from unloading these
  // images, which could not be loaded again.
  image_id = alpha_id = 0;
  sound_id = soundId;
  m_bFromValues = true;
  return 0;
}

ZRESULT CItemState::LoadSprites() {
  // Nothing loads without an image id, even when alpha_id is set.
  if (image_id == 0) return 0;
  // The pack is looked up once and cached; the alpha sprite comes from the same pack as the image.
  if (m_pImagePack == nullptr) m_pImagePack = m_pPacks->FindPack(image_id);
  if (m_pImagePack == nullptr) return ZE_FAIL;
  if (!m_pImage) {
    auto image = std::unique_ptr<CSprite>(new (std::nothrow) CSprite);
    if (!image) return kNoMemory;
    // On failure the new sprite is freed and m_pImage stays empty, so the next call tries again.
    ZRESULT r = image->LoadFromPack(m_pImagePack, image_id);
    if (r != 0) return r;
    m_pImage = std::move(image);
    flags |= kImageLoaded;
  }
  if (alpha_id != 0 && !m_pAlpha) {
    auto mask = std::unique_ptr<CSprite>(new (std::nothrow) CSprite);
    if (!mask) return kNoMemory;
    // If this fails after the image loaded, the image and its flag stay, and a later call only
    // tries the mask again.
    ZRESULT r = mask->LoadFromPack(m_pImagePack, alpha_id);
    if (r != 0) return r;
    m_pAlpha = std::move(mask);
    flags |= kAlphaLoaded;
  }
  return 0;
}

ZRESULT CItemState::UnloadSprites() {
  m_pImage.reset();
  m_pAlpha.reset();
  // kShown goes too: a state without images has nothing to show until StartAnim.
  flags &= ~(kImageLoaded | kAlphaLoaded | kShown);
  return 0;
}

int CItemState::GetFrameIndex() const {
  if (m_pImage) return m_pImage->GetCurrentFrame();
  if (m_pAlpha) return m_pAlpha->GetCurrentFrame();
  return -1;
}

int CItemState::GetFrameCount() const {
  if (m_pImage) return m_pImage->GetFrameCount();
  if (m_pAlpha) return m_pAlpha->GetFrameCount();
  return 0;
}

int CItemState::Tick() {
  // A shown state resets the idle count, so images go only after an unbroken hidden run.
  if (flags & kShown) {
    image_idle = 0;
    // A faded state returns here, before the sound block below, so its sound is neither lowered
    // nor unloaded this tick.
    if (flags & kFaded) return 0;
    if (flags & (kHideAtEnd | kReportEnd)) {
      const int frame = GetFrameIndex();
      // The end depends on direction: forward ends on the last frame, backward on frame 0, and
      // step 0 never ends. Example: with 8 frames and step 1, it ends when the frame is 7.
      const bool ended = (step > 0 && frame == GetFrameCount() - 1) || (step < 0 && frame == 0);
      if (ended) {
        flags &= ~kShown;
        return (flags & kReportEnd) ? 1 : 0;
      }
    }
    if (m_pImage) m_pImage->Tick();
    if (m_pAlpha) m_pAlpha->Tick();
  } else if (m_pImage && !m_bFromValues) {
    // Only hidden images that were loaded from a section count idle ticks; images from values are
    // kept.
    if (image_idle++ > kIdleTicks) {  // the 62nd idle tick
      UnloadSprites();
      image_idle = 0;
    }
  }
  if (flags & kSoundOn) {
    sound_idle = 0;
    // kSoundOn clears once the sound is no longer playing, unless it is paused.
    if (!IsSoundPlaying() && !(flags & kSoundPaused)) flags &= ~kSoundOn;
    // Draw writes drawn_selected only while kSoundOn is set; the volume before the drop to 30 is
    // saved in normal_volume and restored once the state is no longer drawn selected.
    if (drawn_selected && volume != 30) {
      normal_volume = volume;
      SetVolume(30);
    } else if (!drawn_selected && volume != normal_volume) {
      SetVolume(normal_volume);
    }
  } else if (flags & kSoundLoaded) {
    if (IsSoundPlaying()) {
      // Fade-out: each tick lowers the volume by fade_step until the next step would reach 0, then
      // the sound stops. Example: volume 64 and fade_step 20 give 44, 24, 4, then stop; fade_step
      // 0 stops at once.
      if (fade_step != 0 && volume - fade_step > 0)
        SetVolume(volume - fade_step);
      else
        StopSound();
    } else if (sound_idle++ > kIdleTicks) {
      UnloadSound();
      sound_idle = 0;
    }
  }
  return 0;
}

ZRESULT CItemState::LoadSound() {
  // An already loaded sound counts as success and is not loaded again, so calling this before each
  // PlaySound costs nothing.
  if (sound_id == 0 || (flags & kSoundLoaded)) return 0;
  ZRESULT r = m_Sound.LoadSound(sound_id, false);
  if (r != 0) return r;
  // Loaded but not on: Tick counts idle ticks toward unloading until PlaySound sets kSoundOn.
  flags = (flags & ~kSoundOn) | kSoundLoaded;
  return 0;
}

ZRESULT CItemState::UnloadSound() {
  StopSound();
  m_Sound.UnloadSound(false);
  flags &= ~kSoundLoaded;
  return 0;
}

int CItemState::IsSoundPlaying() { return (flags & kSoundLoaded) && m_Sound.IsSoundPlaying() ? 1 : 0; }

ZRESULT CItemState::PlaySound(int times, int v) {
  // A sound that is already playing is not restarted and keeps its volume; only the on and paused
  // bits change.
  if (!IsSoundPlaying()) {
    if (!(flags & kSoundLoaded) || m_Sound.PlaySound(times, v) != 0) return ZE_FAIL;
    // Both values are reset so that Tick's lowering and restoring starts from v.
    volume = normal_volume = v;
  }
  flags = (flags & ~kSoundPaused) | kSoundOn;
  return 0;
}

ZRESULT CItemState::PauseSound() {
  if (!IsSoundPlaying() || m_Sound.PauseSound() != 0) return ZE_FAIL;
  flags |= kSoundPaused;
  return 0;
}

ZRESULT CItemState::ResumeSound() {
  if (!(flags & kSoundPaused) || m_Sound.ResumeSound() != 0) return ZE_FAIL;
  // The stored volume is applied again after resuming, so a change made while paused takes effect.
  m_Sound.SetSoundVolume(volume);
  flags = (flags & ~kSoundPaused) | kSoundOn;
  return 0;
}

ZRESULT CItemState::StopSound() {
  // kSoundOn is cleared even when nothing is loaded, in which case the result is ZE_FAIL.
  flags &= ~kSoundOn;
  if (!(flags & kSoundLoaded)) return ZE_FAIL;
  m_Sound.StopSound();
  return 0;
}

void CItemState::SetVolume(int v) {
  volume = v;
  if (flags & kSoundLoaded) m_Sound.SetSoundVolume(v);
}

int CItemState::GetVolume() {
  if (flags & kSoundLoaded) volume = m_Sound.GetSoundVolume();
  return volume;
}

void CItemState::StampPick(plat::Surface& pick, int x, int y) const {
  const CImageSurface* mask = m_pAlpha ? m_pAlpha->GetFrameSurface(-1) : nullptr;
  if (mask == nullptr) return;
  x += offset.left;
  y += offset.top;
  for (int j = 0; j < mask->Height(); ++j)
    for (int i = 0; i < mask->Width(); ++i) {
      // held starts non-zero, so a failed read, for example outside the pick surface, writes
      // nothing; pixels that are already non-zero keep the first item stamped there.
      uint16_t held = 1;
      if (mask->GetPixel(i, j) != 0 && plat::ReadPixel(pick, x + i, y + j, &held) && held == 0)
        plat::WritePixel(pick, x + i, y + j, 1000);
    }
}

ZRESULT CItemState::StartAnim(int startFrame, int newStep, int ticksPerFrame) {
  step = newStep;
  // The device's generator: 15 bits, so rand x (n - 1) cannot overflow.
  const int random = plat::Rand();
  // Both sprites get the same start-frame choice and the same random draw, so image and mask stay
  // in step when their frame counts match.
  for (CSprite* sprite : {m_pImage.get(), m_pAlpha.get()}) {
    if (sprite == nullptr) continue;
    const int n = sprite->GetFrameCount();
    if (startFrame == -3)
      sprite->SetFrame(n > 1 ? random * (n - 1) / 32767 : 0);
    else if (startFrame == -1)
      sprite->SetFrame(n - 1);
    else if (startFrame >= 0)
      sprite->SetFrame(startFrame);
    sprite->SetAnimation(1, ticksPerFrame, newStep, 0, 0);
  }
  // Restarting clears kFaded, which lets Tick advance the animation again.
  flags &= ~kFaded;
  flags |= kShown;
  return 0;
}

ZRESULT CItemState::HitTest(int x, int y) const {
  // Converts back to sprite coordinates, using the same offset that Draw adds.
  x -= offset.left;
  y -= offset.top;
  const CSprite* source = m_pAlpha ? m_pAlpha.get() : m_pImage.get();
  const CImageSurface* frame = source ? source->GetFrameSurface(-1) : nullptr;
  if (frame == nullptr || x < 0 || y < 0 || x >= frame->Width() || y >= frame->Height()) return ZE_FAIL;
  const uint16_t pixel = frame->GetPixel(x, y);
  // With a mask, only its exact kWhite565 pixels hit; without one, every image pixel except the
  // key colour kKey565 hits.
  if (m_pAlpha) return pixel == kWhite565 ? 0 : ZE_FAIL;
  return pixel != kKey565 ? 0 : ZE_FAIL;
}

ZRESULT CItemState::Draw(plat::Surface& target, int x, int y, int drawFlags, plat::Surface* light) {
  if (!(flags & kShown) || !m_pImage) return 0;
  x += offset.left;
  y += offset.top;
  const plat::Rect* source = has_crop ? &crop : nullptr;
  const CImageSurface* mask = m_pAlpha ? m_pAlpha->GetFrameSurface(-1) : nullptr;
  // The lambda uses the masked draw when a mask frame exists, else a colour-keyed draw, for both
  // the light layer and the target.
  auto blit = [&](plat::Surface& to, uint32_t blitFlags, const plat::BlitFx& fx) {
    if (mask != nullptr) return m_pImage->DrawAlpha(to, -1, x, y, source, *mask, source, blitFlags, &fx);
    return m_pImage->Draw(to, -1, x, y, source, blitFlags | plat::kBlitKeySrc, &fx);
  };
  plat::BlitFx fx;
  uint32_t blitFlags = 0;
  // Bit 0 forces 128 whatever alpha is; 255 or more draws opaque without the opacity flag, and
  // negative values clamp to 0.
  const int opacity = (drawFlags & 1) ? 128 : alpha;
  if (opacity < 255) {
    blitFlags |= plat::kBlitOpacity;
    fx.opacity = static_cast<uint32_t>(opacity < 0 ? 0 : opacity);
  }
  if (light != nullptr) {
    // These are copies, so the light pass's fill colour does not carry over into the target draw.
    plat::BlitFx lightFx = fx;
    uint32_t lightFlags = blitFlags;
    if (!(flags & kIlluminate)) {
      // The shape in black hides the lights behind it; sized from the frame
      // that is drawn, so a state without an alpha image reads none.
      lightFlags |= plat::kBlitColorFill;
      lightFx.color = 0;
    }
    blit(*light, lightFlags, lightFx);
  }
  // Updated only while the sound is on, for Tick's volume drop.
  if (flags & kSoundOn) drawn_selected = (drawFlags & 2) ? 1 : 0;
  // The select tint is added after the light pass, so the light layer never carries it.
  if ((drawFlags & 2) && (flags & kSelect)) {
    blitFlags |= plat::kBlitColorMod;
    fx.color = select_color;
  }
  return blit(target, blitFlags, fx);
}
