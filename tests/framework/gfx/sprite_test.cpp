/*
 * Exercises CSprite, which cuts an eBM strip into equal-width frame surfaces held in a
 * reference-counted CSpriteFrames block, steps through them with Tick and draws one frame at a
 * time. Blocks loaded with a nonzero key enter a shared cache sorted by key. Later loads of that
 * key share the block until its last user lets go, and then the entry disappears. Strip stores
 * each pixel's column number, so a frame's first pixel shows which slice of the strip it holds.
 */
#include "framework/gfx/sprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <thread>
#include <vector>

#include "framework/core/res_pack.h"
#include "tests/framework/pack_test_util.h"

using testutil::BuildEbm;
using testutil::Bytes;
using testutil::MallocCopy;
using testutil::TempDir;
using testutil::Wide;

namespace {

// A "565" strip whose pixel at column x holds x (so frames can be told apart).
Bytes Strip(int width, int height, int frames, int frameWidth, uint32_t key = 0x00FF00) {
  std::vector<uint16_t> px;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px.push_back(static_cast<uint16_t>(x));
  return BuildEbm("565", width, height, testutil::Pixels565(px), frames, frameWidth, key);
}

// The third argument is the count of extra empty slots (surfaceCount becomes frames + extra). The
// fourth is the cache key, where 0 leaves the block uncached.
ZRESULT Load(CSprite& s, const Bytes& bytes, uint32_t key = 0, int extra = 0) {
  return s.LoadFromMemory(MallocCopy(bytes), static_cast<uint32_t>(bytes.size()), extra, key);
}

// Loads a strip of `frames` frames and sets the animation.
void Animated(CSprite& s, int frames, int ticksPerFrame, int step, int playOnce) {
  // Four columns per frame, so frame i starts at strip column 4 * i.
  ASSERT_EQ(Load(s, Strip(4 * frames, 2, frames, 4)), Z_OK);
  ASSERT_EQ(s.GetFrameCount(), frames);
  s.SetAnimation(1, ticksPerFrame, step, playOnce, 0);
}

TEST(Sprite, CutsStrips) {
  CSprite s;
  ASSERT_EQ(Load(s, Strip(128, 20, 4, 32)), Z_OK);
  ASSERT_EQ(s.GetFrameCount(), 4);
  for (int i = 0; i < 4; ++i) {
    int w = 0, h = 0;
    s.GetFrameSize(&w, &h, i);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 20);
    const CImageSurface* f = s.GetFrameSurface(i);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ColorKey(), 0x07E0);
    // Frame i covers strip columns 32*i to 32*i+31, and those column numbers are what its corners
    // hold.
    EXPECT_EQ(f->GetPixel(0, 0), 32 * i);
    EXPECT_EQ(f->GetPixel(31, 19), 32 * i + 31);
  }

  struct Case {
    const char* what;
    Bytes bytes;
    ZRESULT result;
    int frames;
  };
  const std::vector<Case> cases = {
      {"frame count 0 is one frame", Strip(10, 2, 0, 5), Z_OK, 1},
      {"frame count 1 ignores the frame width", Strip(10, 2, 1, 0), Z_OK, 1},
      {"frames wider than the image", Strip(10, 2, 3, 4), ZE_NOSECTION, 0},
      {"frame width 0", Strip(10, 2, 2, 0), ZE_NOSECTION, 0},
      {"negative frame width", Strip(10, 2, 2, -5), ZE_NOSECTION, 0},
      {"negative frame count", Strip(10, 2, -2, 5), ZE_NOSECTION, 0},
      {"extra slots", Strip(10, 2, 2, 5), Z_OK, 2},
      {"short pixels", BuildEbm("565", 10, 2, Bytes(8, 0), 2, 5), ZE_NOSECTION, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSprite t;
    // Every case asks for 3 extra slots, which the surfaceCount check counts on.
    EXPECT_EQ(Load(t, c.bytes, 0, 3), c.result);
    EXPECT_EQ(t.GetFrameCount(), c.frames);
    if (c.frames) {
      EXPECT_EQ(t.GetFrames()->surfaceCount, c.frames + 3);
    } else {
      // A failed load leaves no frames: drawing fails, the size is 0, 0.
      EXPECT_EQ(t.GetFrames(), nullptr);
      plat::Surface target(4, 4);
      // With no frames, Draw reports Z_E_OUTOFMEMORY rather than Z_E_INVALIDARG.
      EXPECT_EQ(t.Draw(target, -1, 0, 0), Z_E_OUTOFMEMORY);
      int w = 1, h = 1;
      t.GetFrameSize(&w, &h, 0);
      EXPECT_EQ(w + h, 0);
    }
  }
}

TEST(Sprite, Animation) {
  struct Case {
    const char* what;
    int frames, ticksPerFrame, step, playOnce, start;
    std::vector<int> shown;       // the current frame after each tick
    std::vector<ZRESULT> results; // Tick's result for each tick (empty: all 0)
  };
  const ZRESULT E = ZE_ANIMEND;
  // Ticks per frame 0 moves on every tick; the default first moves on the fourth tick and then
  // every fourth. Stepping past the end goes to frame 0 rather than wrapping by the remainder:
  // with 3 frames, 0 → 2, then 2 + 2 = 4 lands on 0, not 1. With play once, the tick that would
  // pass the end returns ZE_ANIMEND and stays put; later ticks return Z_OK without moving.
  const Case cases[] = {
      {"looping forward, one frame per tick", 3, 0, 1, 0, 0, {1, 2, 0, 1}, {}},
      {"default: a frame stays for 4 ticks", 2, CSprite::kDefaultTicksPerFrame, 1, 0, 0, {0, 0, 0, 1, 1, 1, 1, 0}, {}},
      {"looping backward wraps to the last frame", 3, 0, -1, 0, 0, {2, 1, 0, 2}, {}},
      {"play once forward stops at the end", 3, 0, 1, 1, 0, {1, 2, 2, 2, 2}, {0, 0, E, 0, 0}},
      {"play once backward from frame 2", 3, 0, -1, 1, 2, {1, 0, 0, 0}, {0, 0, E, 0}},
      {"a step of 2 wraps to frame 0", 3, 0, 2, 0, 0, {2, 0, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSprite s;
    Animated(s, c.frames, c.ticksPerFrame, c.step, c.playOnce);
    s.SetFrame(c.start);
    for (size_t i = 0; i < c.shown.size(); ++i) {
      ZRESULT r = s.Tick();
      EXPECT_EQ(r, c.results.empty() ? Z_OK : c.results[i]) << "tick " << i;
      EXPECT_EQ(s.GetCurrentFrame(), c.shown[i]) << "tick " << i;
    }
  }

  // SetFrame follows the same rules.
  CSprite s;
  Animated(s, 3, 0, 1, 0);
  // Out-of-range frames wrap as ticks do: past the end to 0, below 0 to the last frame.
  s.SetFrame(5);
  EXPECT_EQ(s.GetCurrentFrame(), 0);
  s.SetFrame(-1);
  EXPECT_EQ(s.GetCurrentFrame(), 2);
  // Ticks −1, step INT_MAX and a negative counter keep the stored values, so only playing and
  // play-once change. With play-once set, SetFrame(7) stops at the last frame and ends playback.
  s.SetAnimation(1, -1, INT_MAX, 1, -1);
  s.SetFrame(7);
  EXPECT_EQ(s.GetCurrentFrame(), 2);
  EXPECT_FALSE(s.IsPlaying());

  int playing, tpf, step, once, counter;
  s.SetAnimation(1, 5, -2, 0, 3);
  s.SetAnimation(0, -1, INT_MAX, 1, -7);  // keeps ticks, step and counter
  s.GetAnimation(&playing, &tpf, &step, &once, &counter);
  EXPECT_EQ(playing, 0);
  EXPECT_EQ(tpf, 5);
  EXPECT_EQ(step, -2);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(counter, 3);
  // SetPlaying returns the previous state: 0 the first time, 1 once playing has been set.
  EXPECT_EQ(s.SetPlaying(1), 0);
  EXPECT_EQ(s.SetPlaying(1), 1);

  // A huge step does not overflow.
  s.SetAnimation(1, 0, INT_MAX - 1, 0, 0);
  s.SetFrame(2);
  // From frame 2, adding INT_MAX − 1 would overflow an int; the tick still lands on frame 0.
  EXPECT_EQ(s.Tick(), Z_OK);
  EXPECT_EQ(s.GetCurrentFrame(), 0);

  // Without frames nothing moves.
  CSprite empty;
  empty.SetAnimation(1, 0, 1, 0, 0);
  EXPECT_EQ(empty.Tick(), Z_OK);
  EXPECT_EQ(empty.GetCurrentFrame(), 0);
}

TEST(Sprite, FramesAndDrawing) {
  CSprite s;
  Animated(s, 3, 0, 1, 0);
  s.SetFrame(1);
  EXPECT_EQ(s.GetFrameSurface(99), s.GetFrameSurface(1));  // out of range: the current frame
  EXPECT_EQ(s.GetFrameSurface(-1), s.GetFrameSurface(1));
  EXPECT_NE(s.GetFrameSurface(0), s.GetFrameSurface(1));

  plat::Surface target(8, 4);
  target.Fill(0xFFFF);
  EXPECT_EQ(s.Draw(target, -1, 0, 0), Z_OK);
  EXPECT_EQ(target.GetPixel(0, 0), 4);  // frame 1 starts at strip column 4
  EXPECT_EQ(s.Draw(target, 3, 0, 0), Z_E_INVALIDARG);
  EXPECT_EQ(s.Draw(target, 2, 4, 0), Z_OK);
  // Frame 2 starts at strip column 8 and is drawn at x 4.
  EXPECT_EQ(target.GetPixel(4, 0), 8);

  plat::Surface alpha(4, 2);
  alpha.Fill(0xFFFF);
  EXPECT_EQ(s.DrawAlpha(target, 0, 0, 2, nullptr, alpha, nullptr), Z_OK);
  // With every alpha pixel 0xFFFF, frame 0's value 1 at column 1 lands unchanged at (1, 2).
  EXPECT_EQ(target.GetPixel(1, 2), 1);
  EXPECT_EQ(s.DrawAlpha(target, 9, 0, 2, nullptr, alpha, nullptr), Z_E_INVALIDARG);

  const plat::Rect dest{0, 0, 8, 4};
  EXPECT_EQ(s.DrawStretched(target, 0, &dest, nullptr), Z_OK);
  EXPECT_EQ(target.GetPixel(7, 3), 3);  // frame 0 stretched twice
  EXPECT_EQ(s.DrawStretched(target, 4, &dest, nullptr), Z_E_INVALIDARG);

  // Frames made one by one.
  CSprite built;
  ASSERT_EQ(built.CreateFrames(2), Z_OK);
  // CreateFrames makes two empty slots, but only filled slots count as frames, and drawing while
  // none is filled fails.
  EXPECT_EQ(built.GetFrameCount(), 0);
  EXPECT_EQ(built.Draw(target, 0, 0, 0), Z_E_OUTOFMEMORY);
  EXPECT_EQ(built.AddFrame(3, 3, 0x1234), Z_OK);
  Bytes img = Strip(2, 2, 1, 2);
  EXPECT_EQ(built.AddFrameFromMemory(MallocCopy(img), static_cast<uint32_t>(img.size()), 0xFF00FF), Z_OK);
  EXPECT_EQ(built.AddFrame(1, 1, 0), Z_E_OUTOFMEMORY);  // full
  EXPECT_EQ(built.AddFrameFromMemory(MallocCopy(img), static_cast<uint32_t>(img.size()), 0), Z_E_OUTOFMEMORY);
  EXPECT_EQ(built.GetFrameCount(), 2);
  EXPECT_EQ(built.GetFrameSurface(0)->ColorKey(), 0x1234);
  // AddFrame keeps the key it was given, while the frame read from memory reports kColorKey565,
  // not the strip header's green key.
  EXPECT_EQ(built.GetFrameSurface(1)->ColorKey(), plat::kColorKey565);
}

TEST(Sprite, SharingAndAssignment) {
  CSprite a;
  Animated(a, 3, 0, 1, 0);
  a.SetFrame(2);
  CSpriteFrames* block = a.GetFrames();
  {
    CSprite copy(a);
    // Copying shares the block, raises its count and also copies the current frame and the playing
    // state.
    EXPECT_EQ(copy.GetFrames(), block);
    EXPECT_EQ(block->refCount, 2);
    EXPECT_EQ(copy.GetCurrentFrame(), 2);
    EXPECT_TRUE(copy.IsPlaying());

    CSprite other;
    other = copy;
    EXPECT_EQ(block->refCount, 3);
    other = other;  // assigning to itself keeps the block
    EXPECT_EQ(other.GetFrames(), block);
    EXPECT_EQ(block->refCount, 3);
    other = a;  // the block it already shares
    EXPECT_EQ(block->refCount, 3);
    // Clear(true) drops this sprite's hold on the shared block (3 → 2), yet it leaves a non-null,
    // empty frames block at frame 0.
    other.Clear(true);
    EXPECT_EQ(block->refCount, 2);
    EXPECT_NE(other.GetFrames(), nullptr);
    EXPECT_EQ(other.GetFrameCount(), 0);
    EXPECT_EQ(other.GetCurrentFrame(), 0);
  }
  // Leaving the scope destroys copy and other, which leaves only a's reference.
  EXPECT_EQ(block->refCount, 1);

  // Releasing without reset keeps the animation fields.
  a.Release(false);
  EXPECT_EQ(a.GetFrames(), nullptr);
  EXPECT_EQ(a.GetCurrentFrame(), 2);
  a.Clear(true);
  EXPECT_EQ(a.GetCurrentFrame(), 0);
}

class SpriteCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::PackItem item;
    item.id = 5000;
    // Item 5000 is an 8 x 2 strip of two 4-wide frames; 5001 is a single 3 x 3 frame.
    item.data = Strip(8, 2, 2, 4);
    testutil::PackItem single;
    single.id = 5001;
    single.data = Strip(3, 3, 1, 3);
    ASSERT_TRUE(pack_.Open(Wide(dir_.Write("sprites.pak", testutil::BuildPack({item, single}))).c_str()));
    // The cache is shared by all tests, so counts are checked against this baseline.
    baseCount_ = GetSpriteCacheCount();
  }
  TempDir dir_;
  CResPack pack_;
  int baseCount_ = 0;
};

TEST_F(SpriteCacheTest, OneBlockPerIdWhileUsed) {
  CSpriteFrames* first;
  {
    auto a = std::make_unique<CSprite>();
    CSprite b;
    ASSERT_EQ(a->LoadFromPack(&pack_, 5000), Z_OK);
    ASSERT_EQ(b.LoadFromPack(&pack_, 5000), Z_OK);
    first = a->GetFrames();
    EXPECT_EQ(b.GetFrames(), first);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(first->cacheKey, 5000u);
    EXPECT_EQ(FindCachedSpriteFrames(5000), first);
    EXPECT_EQ(GetSpriteCacheCount(), baseCount_ + 1);

    a.reset();  // one user left: still cached
    EXPECT_EQ(FindCachedSpriteFrames(5000), first);
    EXPECT_EQ(first->refCount, 1);

    CSprite c;
    EXPECT_EQ(c.ShareCached(5000), Z_OK);
    EXPECT_EQ(c.GetFrames(), first);
    // A key that is not cached fails with Z_E_OUTOFMEMORY.
    EXPECT_EQ(c.ShareCached(5999), Z_E_OUTOFMEMORY);
  }
  // The last user gone, the cache forgets the id and the next load reads the
  // package again.
  EXPECT_EQ(FindSpriteCacheIndex(5000), -1);
  EXPECT_EQ(GetSpriteCacheCount(), baseCount_);
  CSprite again;
  ASSERT_EQ(again.LoadFromPack(&pack_, 5000), Z_OK);
  EXPECT_EQ(again.GetFrames()->refCount, 1);
  EXPECT_EQ(FindCachedSpriteFrames(5000), again.GetFrames());

  EXPECT_EQ(again.LoadFromPack(nullptr, 5000), Z_E_INVALIDARG);
  // An id absent from the package gives ZE_RESNOTREADY, unlike the null package's Z_E_INVALIDARG.
  EXPECT_EQ(again.LoadFromPack(&pack_, 4999), ZE_RESNOTREADY);
}

TEST_F(SpriteCacheTest, KeyZeroNeverCached) {
  Bytes img = Strip(4, 2, 1, 4);
  CSprite a, b;
  ASSERT_EQ(Load(a, img, 0), Z_OK);
  ASSERT_EQ(Load(b, img, 0), Z_OK);
  EXPECT_NE(a.GetFrames(), b.GetFrames());
  EXPECT_EQ(a.GetFrames()->cacheKey, 0u);
  EXPECT_EQ(GetSpriteCacheCount(), baseCount_);
  EXPECT_EQ(FindSpriteCacheIndex(0), -1);
  // Neither key 0 nor a null block is entered, so the count stays at the baseline.
  AddSpriteFramesToCache(a.GetFrames(), 0);
  AddSpriteFramesToCache(nullptr, 77);
  EXPECT_EQ(GetSpriteCacheCount(), baseCount_);
}

TEST_F(SpriteCacheTest, SortedKeysWithoutDuplicates) {
  CSprite s[4];
  const uint32_t keys[] = {0x90000000u, 7000, 0x10, 7001};  // unsigned order
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Load(s[i], Strip(2, 2, 1, 2), keys[i]), Z_OK);
  EXPECT_LT(FindSpriteCacheIndex(0x10), FindSpriteCacheIndex(7000));
  // 0x90000000 would be negative as a signed 32-bit value, yet it sorts after 7001.
  EXPECT_LT(FindSpriteCacheIndex(7001), FindSpriteCacheIndex(0x90000000u));
  AddSpriteFramesToCache(s[0].GetFrames(), 7000);  // key present: nothing
  EXPECT_EQ(FindCachedSpriteFrames(7000), s[1].GetFrames());
  // A later load with a cached key shares, whatever the bytes.
  CSprite t;
  // The 6 x 6 strip of three frames is not read; the cached block of key 7000 is shared instead.
  ASSERT_EQ(Load(t, Strip(6, 6, 3, 2), 7000), Z_OK);
  EXPECT_EQ(t.GetFrames(), s[1].GetFrames());
  RemoveSpriteFramesFromCache(7000);
  EXPECT_EQ(FindSpriteCacheIndex(7000), -1);

  // A block entered by hand leaves the cache with its last user.
  {
    CSprite own;
    ASSERT_EQ(Load(own, Strip(2, 2, 1, 2), 0), Z_OK);
    AddSpriteFramesToCache(own.GetFrames(), 8000);
    EXPECT_EQ(FindCachedSpriteFrames(8000), own.GetFrames());
  }
  EXPECT_EQ(FindSpriteCacheIndex(8000), -1);
}

TEST_F(SpriteCacheTest, ThreadsShareAndReleaseOneId) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // Three threads each load and copy id 5001 two hundred times, so insert, share and remove on
    // the cache run concurrently; afterwards no entry must remain.
    threads.emplace_back([this] {
      for (int i = 0; i < 200; ++i) {
        CSprite s;
        EXPECT_EQ(s.LoadFromPack(&pack_, 5001), Z_OK);
        CSprite copy(s);
        EXPECT_EQ(copy.GetFrameCount(), 1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(FindSpriteCacheIndex(5001), -1);
  EXPECT_EQ(GetSpriteCacheCount(), baseCount_);
}

TEST(Sprite, FilesAndResources) {
  TempDir dir;
  Bytes img = Strip(4, 2, 2, 2);
  CSprite s;
  ASSERT_EQ(s.LoadFromFile(Wide(dir.Write("s.ebm", img)).c_str(), 0, 0), Z_OK);
  EXPECT_EQ(s.GetFrameCount(), 2);
  // A missing file gives Z_E_OUTOFMEMORY here, where CImageSurface reports ZE_NOFILE.
  EXPECT_EQ(s.LoadFromFile(Wide(dir.path() + "/none.ebm").c_str(), 0, 0), Z_E_OUTOFMEMORY);
  EXPECT_EQ(s.LoadFromMemory(nullptr, 4, 0, 0), Z_E_OUTOFMEMORY);

  static const Bytes res = Strip(6, 1, 3, 2);
  static const ModuleResource items[] = {{3, u"EBM", res.data(), static_cast<uint32_t>(res.size())}};
  static const ResourceModule module = {items, 1};
  // The 6 x 1 strip announces three frames of 2 columns each.
  ASSERT_EQ(s.LoadFromResource(&module, 3, u"EBM", 1, 0), Z_OK);
  EXPECT_EQ(s.GetFrameCount(), 3);
  EXPECT_EQ(s.LoadFromResource(&module, 4, u"EBM", 0, 0), ZE_NOFILE);
}

}  // namespace
