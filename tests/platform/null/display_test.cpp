// The display's sizes, orientation modes and stylus mapping, and the key
// list that turns with it.
#include "platform/kit/display.h"

#include <gtest/gtest.h>

#include "platform/kit/input.h"
#include "platform/system/messages.h"

namespace plat {
namespace {

TEST(Display, OpenSizesAndBitDepths) {
  // The second size (w2, h2) is used when the first is 0x0. With no size at all, the screen is
  // 480x640. Bit depths of 0 and 16 are accepted. Other depths give ZE_NEEDS16BIT, and bad sizes
  // give Z_E_INVALIDARG.
  struct {
    int w, h, w2, h2, bits;
    ZRESULT result;
    int bufW, bufH;
  } const cases[] = {
      {480, 640, 0, 0, 0, Z_OK, 480, 640},
      {480, 640, 0, 0, 16, Z_OK, 480, 640},
      {0, 0, 0, 0, 0, Z_OK, 480, 640},        // the device's screen
      {0, 0, 240, 320, 0, Z_OK, 240, 320},    // the second size stands in
      {240, 320, 480, 640, 0, Z_OK, 240, 320},
      {480, 640, 0, 0, 8, ZE_NEEDS16BIT, 0, 0},
      {480, 640, 0, 0, 32, ZE_NEEDS16BIT, 0, 0},
      {-1, 640, 0, 0, 0, Z_E_INVALIDARG, 0, 0},
      {480, 0, 0, 0, 0, Z_E_INVALIDARG, 0, 0},
      {100000, 640, 0, 0, 0, Z_E_INVALIDARG, 0, 0},
  };
  for (const auto& c : cases) {
    Display d;
    EXPECT_EQ(d.Open(0x8020, c.w, c.h, c.w2, c.h2, c.bits), c.result) << c.w << "x" << c.h;
    const Surface* b = d.BackBuffer();
    // A failed Open leaves no back buffer.
    if (c.result != Z_OK) {
      EXPECT_EQ(b, nullptr);
      continue;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), c.bufW);
    EXPECT_EQ(b->Height(), c.bufH);
    // A freshly opened buffer starts cleared to 0.
    EXPECT_EQ(b->GetPixel(0, 0), 0);
    // Open stores the flags as given.
    EXPECT_EQ(d.Flags(), 0x8020u);
  }
}

TEST(Display, ModesTurnTheBuffer) {
  Display d;
  // SetMode works before Open. Mode 0 and mode 3 are refused.
  EXPECT_EQ(d.SetMode(3), Z_E_INVALIDARG);
  EXPECT_EQ(d.SetMode(0), Z_E_INVALIDARG);
  EXPECT_EQ(d.SetMode(0x101), Z_OK);  // application bits are not the kit's
  EXPECT_EQ(d.Orientation(), kOrientPortrait);
  ASSERT_EQ(d.Open(0, 480, 640), Z_OK);
  Surface* b = d.BackBuffer();
  // Turning to landscape swaps the buffer's sides in place: the same Surface object becomes
  // 640x480, while the screen stays 480 wide.
  ASSERT_EQ(d.SetMode(kOrientClockwise), Z_OK);
  EXPECT_EQ(d.BackBuffer(), b);
  EXPECT_EQ(b->Width(), 640);
  EXPECT_EQ(b->Height(), 480);
  EXPECT_EQ(d.ScreenWidth(), 480);
  b->SetPixel(3, 3, 0x1234);
  ASSERT_EQ(d.SetMode(kOrientAnticlockwise), Z_OK);  // still landscape: kept
  EXPECT_EQ(b->GetPixel(3, 3), 0x1234);
  // Upside down is portrait again, so the buffer returns to 480 wide.
  ASSERT_EQ(d.SetMode(kOrientUpsideDown), Z_OK);
  EXPECT_EQ(b->Width(), 480);
}

TEST(Display, StylusMappingPerOrientation) {
  // Where the buffer's top-left and top-right corners show on the 480x640
  // screen in each mode.
  struct {
    uint32_t mode;
    int bufW;
    int tlx, tly, trx, try_;
  } const cases[] = {
      {kOrientPortrait, 480, 0, 0, 479, 0},
      {kOrientClockwise, 640, 479, 0, 479, 639},
      {kOrientUpsideDown, 480, 479, 639, 0, 639},
      {kOrientAnticlockwise, 640, 0, 639, 0, 0},
  };
  for (const auto& c : cases) {
    Display d;
    ASSERT_EQ(d.SetMode(c.mode), Z_OK);
    ASSERT_EQ(d.Open(0, 480, 640), Z_OK);
    int x = 0, y = 0;
    d.UnmapStylus(x, y);
    EXPECT_EQ(x, c.tlx) << c.mode;
    EXPECT_EQ(y, c.tly) << c.mode;
    x = c.bufW - 1, y = 0;
    d.UnmapStylus(x, y);
    EXPECT_EQ(x, c.trx) << c.mode;
    EXPECT_EQ(y, c.try_) << c.mode;
    // And back, for points inside and outside the screen.
    for (auto p : {std::pair<int, int>{12, 34}, {-5, 700}, {479, 639}}) {
      int mx = p.first, my = p.second;
      d.MapStylus(mx, my);
      d.UnmapStylus(mx, my);
      EXPECT_EQ(mx, p.first);
      EXPECT_EQ(my, p.second);
    }
  }
}

// The direction keys rotate with the orientation: clockwise sends kVkRight for up. The start and
// A/B/C keys keep fixed codes.
TEST(KeyInput, KeyListTurnsWithTheDisplay) {
  struct {
    uint32_t mode;
    uint32_t up, down, left, right;
  } const cases[] = {
      {kOrientPortrait, kVkUp, kVkDown, kVkLeft, kVkRight},
      {kOrientClockwise, kVkRight, kVkLeft, kVkUp, kVkDown},
      {kOrientUpsideDown, kVkDown, kVkUp, kVkRight, kVkLeft},
      {kOrientAnticlockwise, kVkLeft, kVkRight, kVkDown, kVkUp},
  };
  for (const auto& c : cases) {
    Display d;
    ASSERT_EQ(d.SetMode(c.mode), Z_OK);
    KeyInput in(&d);
    // A KeyInput is not open until Open is called.
    EXPECT_FALSE(in.IsOpen());
    EXPECT_EQ(in.Open(), Z_OK);
    const KeyList l = in.GetKeyList();
    EXPECT_EQ(l[KeyList::kUp], c.up) << c.mode;
    EXPECT_EQ(l[KeyList::kDown], c.down) << c.mode;
    EXPECT_EQ(l[KeyList::kLeft], c.left) << c.mode;
    EXPECT_EQ(l[KeyList::kRight], c.right) << c.mode;
    EXPECT_EQ(l[KeyList::kStart], 0x0Du);
    EXPECT_EQ(l[KeyList::kA], 0xC1u);
    EXPECT_EQ(l[KeyList::kB], 0xC2u);
    EXPECT_EQ(l[KeyList::kC], 0xC3u);
    EXPECT_EQ(l.Find(0xC3), KeyList::kC);
    // Find returns -1 for a code that is not in the list.
    EXPECT_EQ(l.Find(0x84), -1);
  }
}

}  // namespace
}  // namespace plat
