// Sprites: `CSprite`, the image object of every window, button, building,
// person and scenery item — a list of frames that may be an animation, with
// its own animation state — and the process-wide frame cache.
//
// Frames live in a shared, reference-counted block (`CSpriteFrames`): all
// sprites that show one image share one set of surfaces. Blocks loaded with a
// cache key (the resource id for images from a package) are entered in the
// frame cache, so a later load of the same key shares the block instead of
// reading and decoding the image again. The cache holds no reference of its
// own: a block stays cached exactly as long as some sprite refers to it.
//
// An animation strip is one "eBM" image whose header gives a frame count n
// and a frame width fw (image_surface.h): the loader cuts it into n frames of
// fw by the image's height, each with the header's colour key. A header
// count of 0 counts as 1. A strip whose frames do not fit its width (fw <= 0
// or fw * n > width), or with a negative or absurd count, is refused with
// ZE_NOSECTION.
//
// Threads: a sprite is used by one thread at a time, but sprites on different
// threads may share blocks (the window thread and the loader thread load the
// same images): the reference counts and the cache are guarded by one lock.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/gfx/image_surface.h"
#include "platform/kit/blit.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CResPack;

// The shared frames block.
struct CSpriteFrames {
  std::unique_ptr<CImageSurface[]> surfaces;  // surfaceCount slots
  int surfaceCount = 0;
  int frameCount = 0;   // slots holding frames, at most surfaceCount
  int refCount = 0;     // guarded by the cache lock
  uint32_t cacheKey = 0;  // 0: not cached
};

// Frames a strip may have; more is a corrupt header.
constexpr int kMaxStripFrames = 4096;

class CSprite {
 public:
  static constexpr int kDefaultTicksPerFrame = 3;

  CSprite();                        // an empty block, stopped
  CSprite(const CSprite& other);    // CopyFrom
  CSprite& operator=(const CSprite& other) {
    Assign(other);
    return *this;
  }
  ~CSprite();

  // Shares the other's block and copies its animation state (tick counter,
  // ticks per frame, playing, play once, current frame, step).
  void CopyFrom(const CSprite& other);
  // Releases the own block (resetting the animation when reset-on-load is
  // set), then as CopyFrom. Assigning a sprite to itself changes nothing. 0.
  ZRESULT Assign(const CSprite& other);

  // Drops the reference to the block; the sprite has no block afterwards.
  // With `reset` the animation fields return to their defaults.
  void Release(bool reset);
  // Release, then a new empty block.
  void Clear(bool reset);

  // Loaders. The cache key k (0: not cached) shares a cached block when there
  // is one; otherwise the image is read and decoded, and with k != 0 entered
  // in the cache. `extraSlots` empty slots follow the frames. A failed load
  // leaves the sprite without a block.
  //
  // The package item with the id (cache key = id): Z_E_INVALIDARG without a
  // package, ZE_RESNOTREADY when the item cannot be read.
  ZRESULT LoadFromPack(CResPack* pack, uint32_t id);
  // An image in a block from the C heap (malloc); the block belongs to the
  // call and is freed. Z_E_OUTOFMEMORY for no block or size 0.
  ZRESULT LoadFromMemory(void* block, uint32_t size, int extraSlots, uint32_t cacheKey);
  // Z_E_OUTOFMEMORY when the file does not open.
  ZRESULT LoadFromFile(const WCHAR* path, int extraSlots, uint32_t cacheKey);
  // A resource built into the program (module null: the program's own).
  ZRESULT LoadFromResource(const ResourceModule* module, uint32_t id, const WCHAR* type, int extraSlots,
                           uint32_t cacheKey);
  // Shares the cached block of the key; Z_E_OUTOFMEMORY when there is none.
  ZRESULT ShareCached(uint32_t cacheKey);

  // A new block of `count` empty slots and no frames; frames are then added.
  ZRESULT CreateFrames(int count);
  // Appends an empty frame of a size with a colour key (RGB565).
  // Z_E_OUTOFMEMORY when there is no block or it is full.
  ZRESULT AddFrame(int width, int height, uint16_t colorKey);
  // Appends a frame loaded from a block (malloc; always freed), with a colour
  // key given as a colour value.
  ZRESULT AddFrameFromMemory(void* block, uint32_t size, uint32_t colorKey);

  // One animation step, called once per game tick: 0, or ZE_ANIMEND when a
  // play-once animation reaches its end.
  ZRESULT Tick();
  // Sets the current frame with the wrap and stop rules of Tick.
  void SetFrame(int index);
  int SetPlaying(int playing);  // returns the previous value
  // ticksPerFrame -1, step INT_MAX and a negative counter keep the old value.
  ZRESULT SetAnimation(int playing, int ticksPerFrame, int step, int playOnce, int tickCounter);
  void GetAnimation(int* playing, int* ticksPerFrame, int* step, int* playOnce, int* tickCounter) const;

  // The frame's surface; an index outside the frames gives the current frame;
  // null without frames.
  CImageSurface* GetFrameSurface(int index) const;
  // Size of the frame (the current one for an index out of range); 0, 0
  // without frames.
  void GetFrameSize(int* width, int* height, int index) const;

  // Drawing with the kit's blits (frame < 0: the current one).
  // Z_E_OUTOFMEMORY without frames, Z_E_INVALIDARG for a frame index >= the
  // frame count; otherwise the blit's result.
  ZRESULT Draw(plat::Surface& target, int frame, int x, int y, const plat::Rect* source = nullptr,
               uint32_t blitFlags = 0, const plat::BlitFx* fx = nullptr) const;
  ZRESULT DrawAlpha(plat::Surface& target, int frame, int x, int y, const plat::Rect* source,
                    const plat::Surface& alpha, const plat::Rect* alphaSource, uint32_t blitFlags = 0,
                    const plat::BlitFx* fx = nullptr) const;
  // Stretched (and with kBlitRotate turned) into dest (null: the whole target).
  ZRESULT DrawStretched(plat::Surface& target, int frame, const plat::Rect* dest, const plat::Rect* source,
                        uint32_t blitFlags = 0, const plat::BlitFx* fx = nullptr) const;

  CSpriteFrames* GetFrames() const { return m_pFrames; }
  int GetFrameCount() const { return m_pFrames ? m_pFrames->frameCount : 0; }
  int GetCurrentFrame() const { return m_nCurrentFrame; }
  bool IsPlaying() const { return m_nPlaying != 0; }
  int GetResetOnLoad() const { return m_nResetOnLoad; }
  void SetResetOnLoad(int reset) { m_nResetOnLoad = reset; }
  uint32_t GetCreateFlags() const { return m_nCreateFlags; }
  void SetCreateFlags(uint32_t flags) { m_nCreateFlags = flags; }

 private:
  void ResetAnimation();
  void Share(CSpriteFrames* frames);  // the block must be referenced already
  void CopyAnimation(const CSprite& other);
  bool ShareFromCache(uint32_t key);
  ZRESULT LoadData(const uint8_t* data, size_t size, int extraSlots, uint32_t cacheKey);
  ZRESULT StepTo(int frame);
  const CImageSurface* DrawSurface(int frame, ZRESULT* error) const;

  CSpriteFrames* m_pFrames = nullptr;
  int m_nTickCounter = 0;
  int m_nTicksPerFrame = kDefaultTicksPerFrame;
  int m_nPlaying = 0;
  int m_nPlayOnce = 0;
  int m_nCurrentFrame = 0;
  int m_nStep = 1;
  int m_nResetOnLoad = 1;
  uint32_t m_nCreateFlags = 0;
};

// The frame cache: {key, block} pairs sorted by key, no duplicates.
// Index of the key (binary search), or -1 (also for key 0).
int FindSpriteCacheIndex(uint32_t key);
// The cached block of the key, or null.
CSpriteFrames* FindCachedSpriteFrames(uint32_t key);
// Enters the block under the key; nothing for a null block, key 0 or a key
// already present. Every entry of a block leaves the cache when the block's
// last user releases it.
void AddSpriteFramesToCache(CSpriteFrames* frames, uint32_t key);
// Removes the entry of the key, when present.
void RemoveSpriteFramesFromCache(uint32_t key);
// Number of cached blocks.
int GetSpriteCacheCount();
