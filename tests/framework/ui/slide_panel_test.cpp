#include "framework/ui/slide_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kit/blit.h"

namespace {

const plat::Rect kScreen{0, 0, 480, 640};
const plat::Rect kExpanded{100, 100, 300, 300};
constexpr uint16_t kWhite = 0xFFFF, kRed = 0xF800, kBlue = 0x001F, kGreen = 0x07E0;

// A child that fills its visible part with a colour.
class FillWnd : public CBaseWnd {
 public:
  FillWnd(int32_t id, const plat::Rect& rect, uint16_t color) : color_(color) {
    m_nId = id;
    m_rcWindow = rect;
  }
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t) override {
    const plat::Rect r{x + m_rcWindow.left + m_rcVisible.left, y + m_rcWindow.top + m_rcVisible.top,
                       x + m_rcWindow.left + m_rcVisible.right,
                       y + m_rcWindow.top + m_rcVisible.bottom};
    plat::FillRect(target, &r, color_);
    return 0;
  }

 private:
  uint16_t color_;
};

struct Note {
  uint32_t type;
  intptr_t p, a;
};

// The panel's parent: records messages and pen-ups that reach it.
class Parent : public CBaseWnd {
 public:
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    notes.push_back(Note{type, p, a});
    return answer;
  }
  ZRESULT PenUp(int, int, const ZPoint*) override {
    ++penUps;
    return 0;
  }
  std::vector<Note> notes;
  intptr_t answer = 77;
  int penUps = 0;
};

class SlidePanelTest : public ::testing::Test {
 protected:
  void SetUp() override { parent_.Create(1, kScreen, nullptr, 0); }

  // Draws frames until the animation ends; the number of frames drawn.
  int RunAnimation(CSlidePanel& panel, std::vector<plat::Rect>* steps = nullptr) {
    int frames = 0;
    while (panel.IsAnimating() && frames < 1000) {
      Draw();
      ++frames;
      if (steps) steps->push_back(panel.GetCurrentRect());
    }
    return frames;
  }
  void Draw() {
    back_.Fill(kWhite);
    CBaseWnd::DrawTree(&parent_, back_, 0, 0, kScreen, 0);
  }
  // Whether an edge went from `was` to `now` without leaving [was, end].
  static bool Towards(int was, int now, int end) {
    return was <= end ? (now >= was && now <= end) : (now <= was && now >= end);
  }
  static bool SameRect(const plat::Rect& a, const plat::Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }

  Parent parent_;
  plat::Surface back_{480, 640};
};

// Collapsing and expanding: every edge moves straight towards its end and
// the animation ends there within |delta| / speed frames (plus the frame
// that finds nothing left to move); edges closer than the speed, or a speed
// that is not positive, end in the first frame.
TEST_F(SlidePanelTest, AnimationTable) {
  struct Case {
    plat::Rect collapsed;
    int speed;
    int maxFrames;
    bool firstFrameAtEnd;
  } cases[] = {
      {{100, 100, 300, 200}, 10, 11, false},  // bottom rises 100
      {{150, 120, 250, 280}, 10, 6, false},   // all four edges, at most 50 px
      {{100, 100, 300, 300}, 10, 1, true},    // equal rectangles: ends at once
      {{100, 100, 300, 295}, 10, 2, true},    // closer than the speed
      {{100, 100, 300, 200}, 0, 2, true},     // speed 0
      {{100, 100, 300, 200}, -5, 2, true},    // negative speed
      {{100, 100, 300, 101}, 1, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.collapsed.left << "," << c.collapsed.top << ","
                                    << c.collapsed.right << "," << c.collapsed.bottom << " speed "
                                    << c.speed);
    CSlidePanel panel;
    ASSERT_EQ(panel.CreateFromSurface(5, kExpanded, &parent_, 0, nullptr), Z_OK);
    panel.SetupSlide(kExpanded, c.collapsed, c.speed, true, true);
    for (bool collapse : {true, false}) {
      const plat::Rect& from = collapse ? kExpanded : c.collapsed;
      const plat::Rect& to = collapse ? c.collapsed : kExpanded;
      if (collapse)
        panel.Collapse(true);
      else
        panel.Expand(true);
      ASSERT_TRUE(panel.IsAnimating());
      EXPECT_EQ(panel.m_bSnapshot, 1);
      std::vector<plat::Rect> steps;
      const int frames = RunAnimation(panel, &steps);
      EXPECT_GE(frames, 1);
      EXPECT_LE(frames, c.maxFrames);
      if (c.firstFrameAtEnd) {
        EXPECT_TRUE(SameRect(steps.front(), to));
      }
      plat::Rect prev = from;
      for (const plat::Rect& r : steps) {
        // Each edge moves only towards its end and never past it.
        EXPECT_TRUE(Towards(prev.left, r.left, to.left) && Towards(prev.top, r.top, to.top) &&
                    Towards(prev.right, r.right, to.right) &&
                    Towards(prev.bottom, r.bottom, to.bottom));
        prev = r;
      }
      EXPECT_TRUE(SameRect(panel.GetCurrentRect(), to));
      EXPECT_TRUE(SameRect(panel.m_rcWindow, to));
      EXPECT_EQ(panel.IsCollapsed(), collapse);
      EXPECT_EQ(panel.m_bSnapshot, 0);
    }
  }
}

// A 100-pixel edge at speed 10 eases out: big steps first, small ones last.
TEST_F(SlidePanelTest, EdgesEaseOut) {
  CSlidePanel panel;
  panel.CreateFromSurface(5, kExpanded, &parent_, 0, nullptr);
  panel.SetupSlide(kExpanded, plat::Rect{100, 100, 300, 200}, 10, true, true);
  panel.Collapse(true);
  std::vector<plat::Rect> steps;
  RunAnimation(panel, &steps);
  ASSERT_GE(steps.size(), 3u);
  // The first frame already moves by 100 * (1 - (1 - sin(pi / 20))^2) = 29.
  EXPECT_EQ(steps[0].bottom, 271);
  EXPECT_GT(300 - steps[0].bottom, steps[0].bottom - steps[1].bottom);
}

// An edge that would move outwards while collapsing stays where it is and
// jumps to its end position when the animation ends.
TEST_F(SlidePanelTest, OutwardEdgeJumpsAtTheEnd) {
  CSlidePanel panel;
  panel.CreateFromSurface(5, kExpanded, &parent_, 0, nullptr);
  const plat::Rect collapsed{80, 100, 300, 200};  // left moves out, bottom in
  panel.SetupSlide(kExpanded, collapsed, 10, true, true);
  panel.Collapse(true);
  std::vector<plat::Rect> steps;
  RunAnimation(panel, &steps);
  for (size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_EQ(steps[i].left, 100) << i;
  EXPECT_TRUE(SameRect(panel.m_rcWindow, collapsed));
}

// Calls that do not fit the state change nothing; without animation the
// panel jumps between its two resting rectangles.
TEST_F(SlidePanelTest, StateRules) {
  CSlidePanel panel;
  panel.CreateFromSurface(5, kExpanded, &parent_, 0, nullptr);
  const plat::Rect collapsed{100, 100, 300, 200};
  panel.SetupSlide(kExpanded, collapsed, 10, true, true);
  panel.Expand(true);
  EXPECT_FALSE(panel.IsAnimating()) << "already expanded";
  panel.Collapse(true);
  Draw();
  const plat::Rect mid = panel.GetCurrentRect();
  panel.Collapse(true);
  panel.Expand(true);
  panel.Expand(false);
  EXPECT_TRUE(SameRect(panel.GetCurrentRect(), mid));
  EXPECT_FALSE(panel.IsCollapsed());
  RunAnimation(panel);
  EXPECT_TRUE(panel.IsCollapsed());
  panel.Collapse(false);
  EXPECT_TRUE(SameRect(panel.m_rcWindow, collapsed));
  panel.Expand(false);
  EXPECT_TRUE(SameRect(panel.m_rcWindow, kExpanded));
  EXPECT_FALSE(panel.IsCollapsed());
  EXPECT_FALSE(panel.IsAnimating());
  panel.Collapse(false);
  EXPECT_TRUE(panel.IsCollapsed());
  EXPECT_TRUE(SameRect(panel.m_rcWindow, collapsed));
  EXPECT_FALSE(panel.IsAnimating());
}

// The moving panel is drawn from the snapshot of its children: topRows keeps
// the top rows of a panel whose bottom rises (else the content rises with
// it); leftAnchored draws the columns from the expanded left edge (else they
// end at the expanded right edge).
TEST_F(SlidePanelTest, SnapshotPlacement) {
  struct Case {
    plat::Rect collapsed;
    bool topRows, leftAnchored;
    int x, y;  // a screen point of the last animation frame
    uint16_t expected;
  } cases[] = {
      {{100, 100, 300, 200}, true, true, 150, 120, kBlue},
      {{100, 100, 300, 200}, true, true, 150, 199, kWhite},
      {{100, 100, 300, 200}, false, true, 150, 120, kWhite},  // the rows [100, 200)
      {{100, 100, 300, 200}, false, true, 150, 180, kRed},
      {{100, 100, 200, 300}, true, true, 120, 120, kBlue},
      {{100, 100, 200, 300}, true, true, 250, 120, kWhite},
      {{100, 100, 200, 300}, true, false, 120, 120, kWhite},
      {{100, 100, 200, 300}, true, false, 220, 120, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.topRows << c.leftAnchored << " at " << c.x << "," << c.y);
    CSlidePanel panel;
    panel.CreateFromSurface(5, kExpanded, &parent_, 0, nullptr);
    // Blue over the top quarter's left half, red over the bottom quarter.
    panel.AddItem(new FillWnd(11, plat::Rect{0, 0, 100, 50}, kBlue));
    panel.AddItem(new FillWnd(12, plat::Rect{0, 150, 200, 200}, kRed));
    panel.SetupSlide(kExpanded, c.collapsed, 10, c.topRows, c.leftAnchored);
    Draw();
    EXPECT_EQ(back_.GetPixel(110, 110), kBlue);
    panel.Collapse(true);
    RunAnimation(panel);
    const uint16_t px = back_.GetPixel(c.x, c.y);
    // Outside the snapshot's blit: the white frame; inside, where no child
    // drew, the snapshot's magenta.
    EXPECT_EQ(px == plat::kColorKey565 ? kWhite : px, c.expected);
  }
}

// A tap on a transparent pixel of the background (with style 0x100) sends 48
// to the parent; every tap is consumed.
TEST_F(SlidePanelTest, TransparentTap) {
  CSprite bg;
  bg.CreateFrames(1);
  bg.AddFrame(200, 200, plat::kColorKey565);
  CImageSurface* frame = bg.GetFrameSurface(0);
  frame->Fill(plat::kColorKey565);
  const plat::Rect opaque{100, 0, 200, 200};
  frame->Fill(kGreen, &opaque);
  struct Case {
    uint32_t style;
    int x;
    bool notified;
  } cases[] = {
      {kSlidePanelTapTransparent, 150, true},
      {kSlidePanelTapTransparent, 250, false},
      {0, 150, false},
  };
  for (const Case& c : cases) {
    CSlidePanel panel;
    panel.CreateFromSurface(5, kExpanded, &parent_, c.style, &bg);
    ASSERT_NE(panel.GetSprite(), nullptr);
    parent_.notes.clear();
    parent_.penUps = 0;
    ZPoint pt{c.x, 150};
    EXPECT_EQ(CBaseWnd::DispatchPenUp(&parent_, pt.x, pt.y, &pt), Z_OK);
    EXPECT_EQ(parent_.penUps, 0) << "consumed";
    if (c.notified) {
      ASSERT_EQ(parent_.notes.size(), 1u);
      EXPECT_EQ(parent_.notes[0].type, kWndMsgPanelTapped);
      EXPECT_EQ(parent_.notes[0].p, reinterpret_cast<intptr_t>(&panel));
      EXPECT_EQ(parent_.notes[0].a, 5);
    } else {
      EXPECT_TRUE(parent_.notes.empty());
    }
    Draw();
    EXPECT_EQ(back_.GetPixel(250, 150), kGreen);
  }
  CSlidePanel hidden;
  hidden.CreateFromSurface(6, kExpanded, &parent_, kSlidePanelTapTransparent, &bg);
  hidden.m_bVisible = 0;
  EXPECT_EQ(hidden.PenUp(50, 50, nullptr), ZE_FAIL);
}

// Every message goes to the parent unchanged, its answer comes back.
TEST_F(SlidePanelTest, MessagesGoToTheParent) {
  CSlidePanel panel;
  panel.CreateFromSurface(5, kExpanded, &parent_, 0, nullptr);
  for (uint32_t type : {kWndMsgReleaseSurfaces, kWndMsgSetVisible, kWndMsgClick}) {
    parent_.notes.clear();
    EXPECT_EQ(CBaseWnd::SendTo(&panel, type, 1, 2), 77);
    ASSERT_EQ(parent_.notes.size(), 1u);
    EXPECT_EQ(parent_.notes[0].type, type);
  }
  EXPECT_EQ(panel.m_bVisible, 1) << "24 is not taken by the panel";
  CSlidePanel orphan;
  orphan.CreateFromSurface(5, kExpanded, &parent_, 0, nullptr);
  parent_.RemoveChild(&orphan);
  EXPECT_EQ(CBaseWnd::SendTo(&orphan, kWndMsgClick, 0, 0), kWndNoReceiver);
}

// Items belong to the panel: removing one deletes it, and so does the
// panel's destruction.
TEST_F(SlidePanelTest, ItemsAreOwned) {
  auto* panel = new CSlidePanel;
  panel->CreateFromSurface(5, kExpanded, &parent_, 0, nullptr);
  auto* a = new FillWnd(11, plat::Rect{0, 0, 10, 10}, kRed);
  auto* b = new FillWnd(12, plat::Rect{0, 0, 10, 10}, kRed);
  const CWndRef aRef(a), bRef(b);
  EXPECT_EQ(panel->AddItem(nullptr), 512);
  EXPECT_EQ(panel->AddItem(a), Z_OK);
  EXPECT_EQ(panel->AddItem(a), Z_OK);
  EXPECT_EQ(panel->AddItem(b), Z_OK);
  EXPECT_EQ(panel->GetItemCount(), 2);
  EXPECT_EQ(a->m_pParent, panel);
  EXPECT_EQ(panel->FindItem(12), b);
  EXPECT_EQ(panel->FindItem(13), nullptr);
  EXPECT_EQ(panel->RemoveItem(13), 256);
  EXPECT_EQ(panel->RemoveItem(11), Z_OK);
  EXPECT_FALSE(aRef.IsAlive());
  EXPECT_EQ(panel->m_children.GetSize(), 1);
  delete panel;
  EXPECT_FALSE(bRef.IsAlive());

  // RemoveAllItems empties the list; an item already deleted elsewhere is
  // skipped.
  CSlidePanel other;
  other.CreateFromSurface(5, kExpanded, &parent_, 0, nullptr);
  auto* c = new FillWnd(14, plat::Rect{0, 0, 10, 10}, kRed);
  auto* d = new FillWnd(15, plat::Rect{0, 0, 10, 10}, kRed);
  const CWndRef dRef(d);
  other.AddItem(c);
  other.AddItem(d);
  delete c;
  EXPECT_EQ(other.RemoveAllItems(), Z_OK);
  EXPECT_EQ(other.GetItemCount(), 0);
  EXPECT_FALSE(dRef.IsAlive());
}

TEST_F(SlidePanelTest, CreateResults) {
  CSlidePanel panel;
  EXPECT_EQ(panel.CreateFromId(5, kExpanded, &parent_, 0, 0), Z_OK);
  EXPECT_EQ(panel.GetSprite(), nullptr);
  EXPECT_EQ(panel.m_snapshot.Width(), 200);
  CSlidePanel empty;
  EXPECT_EQ(empty.CreateFromId(6, plat::Rect{10, 10, 10, 10}, &parent_, 0, 0), Z_E_OUTOFMEMORY);
  // Without a snapshot surface the panel still slides.
  empty.SetupSlide(plat::Rect{10, 10, 10, 10}, plat::Rect{10, 10, 10, 10}, 10, true, true);
  empty.Collapse(true);
  Draw();
  EXPECT_TRUE(empty.IsCollapsed());
}

}  // namespace
