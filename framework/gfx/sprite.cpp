/*
 * Frames for sprites live in reference-counted CSpriteFrames blocks. Blocks loaded with a nonzero
 * key are entered in a process-wide table kept sorted by key, so a later load of the same key
 * shares the block instead of decoding it again. All loads go through LoadData, which splits an
 * eBM strip into frames, and every loader asks the cache first. One mutex guards the table and all
 * reference counts; the last DropRef removes every entry of the block and deletes it. Tick moves
 * the frame by the step, and the Draw calls blit the chosen frame.
 */
#include "framework/gfx/sprite.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "framework/core/res_pack.h"

// --- The frame cache ---------------------------------------------------------------

namespace {

struct FrameCache {
  std::mutex mutex;  // guards the entries and every block's reference count
  // Sorted ascending by key with unique nonzero keys; FindIndexLocked's binary search depends on
  // this order.
  std::vector<std::pair<uint32_t, CSpriteFrames*>> entries;
};

// Never destroyed: sprites that are globals of other files may release their
// blocks after this file's globals are gone.
FrameCache& Cache() {
  static FrameCache* cache = new FrameCache;
  return *cache;
}

// The helpers below expect the cache lock to be held.
int FindIndexLocked(const FrameCache& c, uint32_t key) {
  // Key 0 means "not cached" and is never stored.
  if (key == 0) return -1;
  size_t low = 0, high = c.entries.size();
  while (low < high) {
    // Binary search: with keys {3, 7, 9} and key 7, the first middle is index 1, which is the
    // match.
    size_t middle = (low + high) / 2;
    if (key < c.entries[middle].first) {
      high = middle;
    } else if (key > c.entries[middle].first) {
      low = middle + 1;
    } else {
      return static_cast<int>(middle);
    }
  }
  return -1;
}

bool AddLocked(FrameCache& c, CSpriteFrames* frames, uint32_t key) {
  if (!frames || key == 0 || FindIndexLocked(c, key) >= 0) return false;
  auto at = c.entries.begin();
  while (at != c.entries.end() && at->first < key) ++at;
  try {
    c.entries.insert(at, {key, frames});
  } catch (const std::bad_alloc&) {
    // The block stays usable, only uncached.
    return false;
  }
  return true;
}

void RemoveLocked(FrameCache& c, uint32_t key) {
  int i = FindIndexLocked(c, key);
  if (i >= 0) c.entries.erase(c.entries.begin() + i);
}

void AddRef(CSpriteFrames* frames) {
  std::lock_guard<std::mutex> guard(Cache().mutex);
  // Counts change only under the cache lock, because ShareFromCache takes its reference while
  // looking the block up.
  ++frames->refCount;
}

// Drops one reference; the last one takes the block out of the cache and
// deletes it.
void DropRef(CSpriteFrames* frames) {
  FrameCache& c = Cache();
  {
    std::lock_guard<std::mutex> guard(c.mutex);
    if (--frames->refCount > 0) return;
    // Every entry of the block goes, also one a caller added under another
    // key: the cache must never point at a deleted block.
    auto& e = c.entries;
    e.erase(std::remove_if(e.begin(), e.end(), [frames](const auto& p) { return p.second == frames; }), e.end());
  }
  // Deleted after the lock is released; no entry points at the block any more, so no lookup can
  // reach it.
  delete frames;
}

CSpriteFrames* NewFrames(int slots) {
  // Allocation failures give null, which callers report as Z_E_OUTOFMEMORY.
  auto* frames = new (std::nothrow) CSpriteFrames;
  if (!frames) return nullptr;
  if (slots > 0) {
    // The slots start as surfaces without pixels.
    frames->surfaces.reset(new (std::nothrow) CImageSurface[slots]);
    if (!frames->surfaces) {
      delete frames;
      return nullptr;
    }
  }
  // surfaceCount is the capacity that AddFrame and AddFrameFromMemory fill up to.
  frames->surfaceCount = slots;
  // The creator holds the first reference.
  frames->refCount = 1;
  return frames;
}

}  // namespace

int FindSpriteCacheIndex(uint32_t key) {
  FrameCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.mutex);
  return FindIndexLocked(c, key);
}

CSpriteFrames* FindCachedSpriteFrames(uint32_t key) {
  FrameCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.mutex);
  int i = FindIndexLocked(c, key);
  // No reference is taken: the block lives only while its holders keep theirs.
  return i >= 0 ? c.entries[i].second : nullptr;
}

void AddSpriteFramesToCache(CSpriteFrames* frames, uint32_t key) {
  FrameCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.mutex);
  // A block that already has a key keeps the first one; DropRef still removes the extra entries,
  // because it matches by pointer.
  if (AddLocked(c, frames, key) && frames->cacheKey == 0) frames->cacheKey = key;
}

void RemoveSpriteFramesFromCache(uint32_t key) {
  FrameCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.mutex);
  RemoveLocked(c, key);
}

int GetSpriteCacheCount() {
  FrameCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.mutex);
  return static_cast<int>(c.entries.size());
}

// --- CSprite -----------------------------------------------------------------------

CSprite::CSprite() : m_pFrames(NewFrames(0)) {}

// Shares the other sprite's block with one more reference.
CSprite::CSprite(const CSprite& other) { CopyFrom(other); }

// Drops the reference; the last holder deletes the block.
CSprite::~CSprite() { Release(true); }

void CSprite::ResetAnimation() {
  m_nTickCounter = 0;
  // Back to the defaults: stopped, looping, frame 0, step +1.
  m_nTicksPerFrame = kDefaultTicksPerFrame;
  m_nPlaying = 0;
  m_nPlayOnce = 0;
  m_nCurrentFrame = 0;
  m_nStep = 1;
}

void CSprite::CopyAnimation(const CSprite& other) {
  m_nTickCounter = other.m_nTickCounter;
  m_nTicksPerFrame = other.m_nTicksPerFrame;
  m_nPlaying = other.m_nPlaying;
  m_nPlayOnce = other.m_nPlayOnce;
  m_nCurrentFrame = other.m_nCurrentFrame;
  m_nStep = other.m_nStep;
}

void CSprite::Share(CSpriteFrames* frames) { m_pFrames = frames; }

void CSprite::CopyFrom(const CSprite& other) {
  if (&other == this) return;
  // Called from the copy constructor, so there is no earlier block to release.
  if (other.m_pFrames) AddRef(other.m_pFrames);
  Share(other.m_pFrames);
  CopyAnimation(other);
  // The copy resets its animation on its next load or release.
  m_nResetOnLoad = 1;
  m_nCreateFlags = 0;
}

ZRESULT CSprite::Assign(const CSprite& other) {
  if (&other == this) return Z_OK;
  // Take the new reference first: the other sprite may share our block.
  if (other.m_pFrames) AddRef(other.m_pFrames);
  // Release may delete the old block; because the new reference was taken first, a shared block's
  // count goes from 2 to 3 and back to 2, and it is never deleted.
  Release(m_nResetOnLoad != 0);
  Share(other.m_pFrames);
  CopyAnimation(other);
  return Z_OK;
}

void CSprite::Release(bool reset) {
  // m_pFrames is null after a failed load.
  if (m_pFrames) DropRef(m_pFrames);
  m_pFrames = nullptr;
  if (reset) ResetAnimation();
}

void CSprite::Clear(bool reset) {
  Release(reset);
  // Leaves an empty block instead of null, so the frame count reads 0.
  m_pFrames = NewFrames(0);
}

bool CSprite::ShareFromCache(uint32_t key) {
  if (key == 0) return false;
  CSpriteFrames* cached;
  {
    FrameCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.mutex);
    int i = FindIndexLocked(c, key);
    if (i < 0) return false;
    cached = c.entries[i].second;
    // Already holding this block: the reference count stays unchanged.
    if (cached == m_pFrames) return true;
    ++cached->refCount;  // taken under the lock: the block cannot go away now
  }
  // Called after the lock is released, because DropRef takes the same lock and std::mutex cannot
  // be locked twice by one thread.
  Release(m_nResetOnLoad != 0);
  Share(cached);
  return true;
}

// A cache miss is reported as Z_E_OUTOFMEMORY.
ZRESULT CSprite::ShareCached(uint32_t cacheKey) { return ShareFromCache(cacheKey) ? Z_OK : Z_E_OUTOFMEMORY; }

ZRESULT CSprite::LoadData(const uint8_t* data, size_t size, int extraSlots, uint32_t cacheKey) {
  if (ShareFromCache(cacheKey)) return Z_OK;
  // The old block is released before decoding, so a later failure leaves the sprite without a
  // block.
  Release(m_nResetOnLoad != 0);

  int count = 1, frameWidth = 0;
  EbmHeader header;
  const bool ebm = ParseEbmHeader(data, size, &header);
  if (ebm) {
    // A frame count of 0 in the header means one image; data that is not eBM is always one frame.
    count = header.frameCount == 0 ? 1 : header.frameCount;
    frameWidth = header.frameWidth;
    if (count < 0 || count > kMaxStripFrames) return ZE_NOSECTION;
    // Width 96 with frame width 32 allows 3 frames; 4 would need 128 and are refused. The product
    // is computed in 64 bits.
    if (count > 1 && (frameWidth <= 0 || static_cast<int64_t>(frameWidth) * count > header.width)) {
      return ZE_NOSECTION;
    }
  }
  if (m_nResetOnLoad) ResetAnimation();
  m_nResetOnLoad = 1;
  if (extraSlots < 0) extraSlots = 0;

  // Slots past count stay empty for AddFrame.
  CSpriteFrames* frames = NewFrames(count + extraSlots);
  if (!frames) return Z_E_OUTOFMEMORY;
  ZRESULT r;
  if (count == 1) {
    r = LoadImageData(data, size, frames->surfaces[0]);
  } else {
    CImageSurface strip;
    r = LoadImageData(data, size, strip);
    // Each frame slot starts with magenta, so every frame receives the header's key.
    const uint16_t key = plat::ColorRefTo565(header.colorKey);
    for (int i = 0; ZSucceeded(r) && i < count; ++i) {
      CImageSurface& frame = frames->surfaces[i];
      if (!frame.Create(frameWidth, strip.Height())) {
        r = Z_E_OUTOFMEMORY;
        break;
      }
      // Frame i covers columns i*fw up to (i+1)*fw: with fw 32, frame 2 is columns 64..96.
      const plat::Rect source{i * frameWidth, 0, (i + 1) * frameWidth, strip.Height()};
      r = plat::Blit(frame, 0, 0, strip, &source);
      frame.SetColorKey(key);
    }
  }
  if (ZFailed(r)) {
    delete frames;  // never shared: the only reference is ours
    // After a failure the sprite has no block and its animation is reset.
    ResetAnimation();
    return r;
  }
  // Only the decoded frames count; the extra slots stay outside it.
  frames->frameCount = count;

  if (cacheKey != 0) {
    // Another thread may have cached the same key meanwhile: then this block
    // stays private (key 0), so releasing it never touches the other's entry.
    FrameCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.mutex);
    frames->cacheKey = AddLocked(c, frames, cacheKey) ? cacheKey : 0;
  }
  m_pFrames = frames;
  return Z_OK;
}

ZRESULT CSprite::LoadFromPack(CResPack* pack, uint32_t id) {
  if (!pack) return Z_E_INVALIDARG;
  // The item id also serves as the cache key.
  if (ShareFromCache(id)) return Z_OK;
  void* block = nullptr;
  uint32_t size = 0;
  if (!pack->ReadItemById(id, &block, &size)) return ZE_RESNOTREADY;
  // The block now belongs to LoadFromMemory, which frees it.
  return LoadFromMemory(block, size, 0, id);
}

ZRESULT CSprite::LoadFromMemory(void* block, uint32_t size, int extraSlots, uint32_t cacheKey) {
  // Freed even on this early return; freeing null does nothing.
  if (!block || size == 0) {
    std::free(block);
    return Z_E_OUTOFMEMORY;
  }
  ZRESULT r = LoadData(static_cast<const uint8_t*>(block), size, extraSlots, cacheKey);
  std::free(block);
  return r;
}

ZRESULT CSprite::LoadFromFile(const WCHAR* path, int extraSlots, uint32_t cacheKey) {
  if (ShareFromCache(cacheKey)) return Z_OK;
  void* block = nullptr;
  uint32_t size = 0;
  // Any read error is reported as Z_E_OUTOFMEMORY.
  if (ZFailed(ReadFileToBlock(path, &block, &size))) return Z_E_OUTOFMEMORY;
  return LoadFromMemory(block, size, extraSlots, cacheKey);
}

ZRESULT CSprite::LoadFromResource(const ResourceModule* module, uint32_t id, const WCHAR* type, int extraSlots,
                                  uint32_t cacheKey) {
  if (ShareFromCache(cacheKey)) return Z_OK;
  const ModuleResource* res = FindModuleResource(module, id, type);
  if (!res || !res->data || res->size == 0) return ZE_NOFILE;
  // The embedded bytes are not owned, so they go straight to LoadData and are not freed.
  return LoadData(res->data, res->size, extraSlots, cacheKey);
}

ZRESULT CSprite::CreateFrames(int count) {
  if (count < 0) return Z_E_INVALIDARG;
  Release(m_nResetOnLoad != 0);
  // A count of 0 gives an empty block.
  m_pFrames = NewFrames(count);
  return m_pFrames ? Z_OK : Z_E_OUTOFMEMORY;
}

ZRESULT CSprite::AddFrame(int width, int height, uint16_t colorKey) {
  // No block, or no free slot left.
  if (!m_pFrames || m_pFrames->frameCount >= m_pFrames->surfaceCount) return Z_E_OUTOFMEMORY;
  CImageSurface& frame = m_pFrames->surfaces[m_pFrames->frameCount];
  if (!frame.Create(width, height)) return Z_E_OUTOFMEMORY;
  frame.SetColorKey(colorKey);
  ++m_pFrames->frameCount;
  return Z_OK;
}

ZRESULT CSprite::AddFrameFromMemory(void* block, uint32_t size, uint32_t colorKey) {
  if (!m_pFrames || m_pFrames->frameCount >= m_pFrames->surfaceCount) {
    std::free(block);
    return Z_E_OUTOFMEMORY;
  }
  CImageSurface& frame = m_pFrames->surfaces[m_pFrames->frameCount];
  ZRESULT r = frame.LoadFromMemory(m_nCreateFlags, block, size);
  // LoadFromMemory has already freed the block and emptied the surface, so the frame count stays
  // unchanged.
  if (ZFailed(r)) return r;
  // Here the key is a colour value with red in the low byte; AddFrame takes a 565 key.
  frame.SetColorKey(plat::ColorRefTo565(colorKey));
  ++m_pFrames->frameCount;
  return Z_OK;
}

// --- Animation -----------------------------------------------------------------------

ZRESULT CSprite::StepTo(int frame) {
  const int count = GetFrameCount();
  if (count <= 0) return Z_OK;
  if (frame >= 0 && frame < count) {
    m_nCurrentFrame = frame;
    return Z_OK;
  }
  const bool pastEnd = frame >= count;
  if (!m_nPlayOnce) {
    // Looping: going past the end wraps to frame 0, and going before the start (a negative step)
    // wraps to the last frame.
    m_nCurrentFrame = pastEnd ? 0 : count - 1;
    return Z_OK;
  }
  // Play once: the sprite stays on the end it reached and stops. With 4 frames and step 1, frame 3
  // steps to 4, stays at 3 and returns ZE_ANIMEND.
  m_nCurrentFrame = pastEnd ? count - 1 : 0;
  m_nPlaying = 0;
  return ZE_ANIMEND;
}

ZRESULT CSprite::Tick() {
  if (GetFrameCount() == 0 || !m_nPlaying) return Z_OK;
  // With ticksPerFrame 2, calls 1 and 2 return and call 3 advances, so the frame moves every
  // ticksPerFrame + 1 ticks.
  if (++m_nTickCounter <= m_nTicksPerFrame) return Z_OK;
  m_nTickCounter = 0;
  // Computed in 64 bits: a step of INT_MAX must not overflow.
  const int64_t next = static_cast<int64_t>(m_nCurrentFrame) + m_nStep;
  return StepTo(next > INT_MAX ? INT_MAX : next < INT_MIN ? INT_MIN : static_cast<int>(next));
}

void CSprite::SetFrame(int index) {
  if (GetFrameCount() == 0) {
    // With no frames the index is stored unchecked, except that a negative index becomes 0.
    m_nCurrentFrame = index < 0 ? 0 : index;
    return;
  }
  StepTo(index);
}

int CSprite::SetPlaying(int playing) {
  int previous = m_nPlaying;
  m_nPlaying = playing;
  return previous;
}

ZRESULT CSprite::SetAnimation(int playing, int ticksPerFrame, int step, int playOnce, int tickCounter) {
  m_nPlaying = playing;
  // -1 for ticksPerFrame, INT_MAX for step and a negative tick counter each keep the current
  // value.
  if (ticksPerFrame != -1) m_nTicksPerFrame = ticksPerFrame;
  if (step != INT_MAX) m_nStep = step;
  m_nPlayOnce = playOnce;
  if (tickCounter >= 0) m_nTickCounter = tickCounter;
  return Z_OK;
}

void CSprite::GetAnimation(int* playing, int* ticksPerFrame, int* step, int* playOnce, int* tickCounter) const {
  if (playing) *playing = m_nPlaying;
  if (ticksPerFrame) *ticksPerFrame = m_nTicksPerFrame;
  if (step) *step = m_nStep;
  if (playOnce) *playOnce = m_nPlayOnce;
  if (tickCounter) *tickCounter = m_nTickCounter;
}

// --- Frames and drawing -------------------------------------------------------------------

CImageSurface* CSprite::GetFrameSurface(int index) const {
  const int count = GetFrameCount();
  if (count == 0) return nullptr;
  // An out-of-range index falls back to the current frame, and to null when that is out of range
  // too.
  if (index < 0 || index >= count) index = m_nCurrentFrame;
  if (index < 0 || index >= count) return nullptr;
  return &m_pFrames->surfaces[index];
}

void CSprite::GetFrameSize(int* width, int* height, int index) const {
  const CImageSurface* s = GetFrameSurface(index);
  if (width) *width = s ? s->Width() : 0;
  if (height) *height = s ? s->Height() : 0;
}

const CImageSurface* CSprite::DrawSurface(int frame, ZRESULT* error) const {
  const int count = GetFrameCount();
  if (count == 0) {
    *error = Z_E_OUTOFMEMORY;
    return nullptr;
  }
  // A negative frame means the current frame.
  if (frame < 0) frame = m_nCurrentFrame;
  if (frame < 0 || frame >= count) {
    *error = Z_E_INVALIDARG;
    return nullptr;
  }
  return &m_pFrames->surfaces[frame];
}

ZRESULT CSprite::Draw(plat::Surface& target, int frame, int x, int y, const plat::Rect* source, uint32_t blitFlags,
                      const plat::BlitFx* fx) const {
  ZRESULT error = Z_OK;
  const CImageSurface* s = DrawSurface(frame, &error);
  return s ? plat::Blit(target, x, y, *s, source, blitFlags, fx) : error;
}

ZRESULT CSprite::DrawAlpha(plat::Surface& target, int frame, int x, int y, const plat::Rect* source,
                           const plat::Surface& alpha, const plat::Rect* alphaSource, uint32_t blitFlags,
                           const plat::BlitFx* fx) const {
  ZRESULT error = Z_OK;
  const CImageSurface* s = DrawSurface(frame, &error);
  return s ? plat::AlphaBlit(target, x, y, *s, source, alpha, alphaSource, blitFlags, fx) : error;
}

ZRESULT CSprite::DrawStretched(plat::Surface& target, int frame, const plat::Rect* dest, const plat::Rect* source,
                               uint32_t blitFlags, const plat::BlitFx* fx) const {
  ZRESULT error = Z_OK;
  const CImageSurface* s = DrawSurface(frame, &error);
  if (!s) return error;
  const plat::Rect whole = target.Bounds();
  // A null dest stretches the frame over the whole target.
  return plat::StretchBlit(target, dest ? *dest : whole, *s, source, blitFlags, fx);
}
