// CItemState: one look of a building, read from a state section (stateID,
// stage_level, offset, crop, sprite, sprite_a, sound, energy_down,
// energy_cost_factor, select, illuminate). Its images are loaded from their
// package on first use and freed again after 62 ticks of not being shown; an
// animation can play once and then hide the state (and report its end).
//
// Drawing: tinted by the select colour when drawn selected (select states),
// at opacity 128 for a blocked preview, else at the state's alpha; into the
// night light layer an illuminated state draws itself, any other a black
// silhouette of its shape (from its alpha image, else its keyed image).
// Sound: the state's sound plays through a sound object of its own (looped
// or counted), at volume 30 while the state is drawn selected, fades out
// when switched off with a fade step, and is unloaded on the 62nd tick of
// not being on.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/sound_object.h"
#include "framework/gfx/sprite.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CInoSection;
class CResPack;
class CResPackList;

class CItemState {
 public:
  enum : uint32_t {
    kImageLoaded = 0x1,
    kAlphaLoaded = 0x2,
    kSoundLoaded = 0x10,
    kShown = 0x1000,
    kSoundOn = 0x2000,
    kHideAtEnd = 0x10000,
    kReportEnd = 0x20000,
    kFaded = 0x40000,
    kSoundPaused = 0x80000,
    kSelect = 0x100000,
    kIlluminate = 0x200000,
  };
  // The idle count past which a hidden state's images go: on its 62nd
  // idle tick.
  static constexpr uint32_t kIdleTicks = 60;

  // Images come from `packs` (the program's package list when null).
  explicit CItemState(const CResPackList* packs = nullptr);
  virtual ~CItemState();
  CItemState(const CItemState&) = delete;
  CItemState& operator=(const CItemState&) = delete;

  ZRESULT Load(CInoSection* section);
  // A state from values instead of a section: copies of the sprites (sharing
  // their frames), the crop when given and the sound of that id. Its images
  // have no package to come back from, so they stay while the state lives.
  ZRESULT Init(int stateId, const plat::Rect& offset, const CSprite* image, const CSprite* alpha,
               const plat::Rect* crop, uint32_t soundId);
  int GetStage() const { return 0; }
  // 1 when a play-once animation that reports its end has just ended.
  int Tick();
  // flags bit 0: blocked preview (half transparent), bit 1: drawn selected.
  ZRESULT Draw(plat::Surface& target, int x, int y, int drawFlags, plat::Surface* light);
  ZRESULT LoadSprites();
  ZRESULT UnloadSprites();
  // start frame: -3 random, -1 the last, >= 0 that frame, else kept.
  ZRESULT StartAnim(int startFrame, int step, int ticksPerFrame);
  void Release();

  ZRESULT LoadSound();
  ZRESULT UnloadSound();
  int IsSoundPlaying();
  ZRESULT PlaySound(int times, int volume);
  ZRESULT PauseSound();
  ZRESULT ResumeSound();
  ZRESULT StopSound();
  void SetVolume(int v);
  // The channel's volume while the sound is ours, else the stored one.
  int GetVolume();
  // Marks the state's shape in a pick surface: 1000 where the current alpha
  // frame is set and the pick surface still holds 0 (x, y: the building's
  // position on it). Nothing without an alpha image.
  void StampPick(plat::Surface& pick, int x, int y) const;

  void Show(bool shown) { flags = shown ? flags | kShown : flags & ~kShown; }
  void SetOffset(int x, int y) { offset.left = x, offset.top = y; }
  int GetFrameIndex() const;
  int GetFrameCount() const;
  // 0 on a hit, 0xC8660001 otherwise; the point relative to the building.
  ZRESULT HitTest(int x, int y) const;

  int state_id = 0;
  int stage_level = 0;
  uint32_t image_id = 0, alpha_id = 0, sound_id = 0;
  int step = 0;
  int end_event = 0;
  plat::Rect offset;
  bool has_crop = false;
  plat::Rect crop;
  uint32_t flags = 0;
  double energy_down = -1.0;
  double energy_cost_factor = 1.1;
  uint32_t image_idle = 0, sound_idle = 0;
  int fade_step = 0;
  int volume = 64;
  int normal_volume = 64;
  int drawn_selected = 0;
  int alpha = 255;
  uint32_t select_color = 0xC86464;  // red 100, green 100, blue 200 (0x00BBGGRR)

  CSprite* GetImage() const { return m_pImage.get(); }
  CSprite* GetAlpha() const { return m_pAlpha.get(); }

 private:
  const CResPackList* m_pPacks;
  CInoSection* m_pSection = nullptr;
  bool m_bFromValues = false;
  CResPack* m_pImagePack = nullptr;
  std::unique_ptr<CSprite> m_pImage;
  std::unique_ptr<CSprite> m_pAlpha;
  CSoundObject m_Sound;
};
