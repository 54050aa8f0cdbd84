/*
 * Tests for how CBaseWnd builds its window tree and routes events through it. The areas covered
 * are creation and the root slot, pen hit testing, key, char and Escape routing under focus,
 * capture and modal, broadcasts, z-ordered child lists, coordinate conversion, draw passes with
 * clipping and own surfaces, and deletion while a pass is running. ProbeWnd appends each callback
 * it receives to a shared log as "name:event:args", so a test compares the exact sequence of
 * deliveries. Its hooks let a test delete or create windows from inside a tick, draw, pen or
 * message pass. The fixture's TearDown requires the deferred-delete queue and the root, focus,
 * capture and modal slots to be empty, which is why several tests end by popping modals or
 * clearing focus.
 */
#include "framework/ui/base_wnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/blit.h"
#include "platform/kit/input.h"
#include "platform/system/messages.h"
#include "tests/framework/ui/one_block_heap.h"

namespace {

using Log = std::vector<std::string>;

// A window that writes what reaches it into a shared log and runs optional
// hooks, so a test can change the tree from inside a pass.
class ProbeWnd : public CBaseWnd {
 public:
  // The name prefixes every log entry; with a null log, Note records nothing and the window only
  // counts and returns penResult.
  explicit ProbeWnd(std::string name, Log* log = nullptr) : name_(std::move(name)), log_(log) {}

  // Records the origin it was handed, which is the parent's accumulated offset: in the draw-pass
  // test, inner, a child of panel at {100, 50}, gets exactly {100, 50}.
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t) override {
    Note("draw");
    drawOrigin = ZPoint{x, y};
    if (fill != 0) {
      // Screen rectangle of the visible part: origin plus the window's position plus its
      // window-local visible rectangle (e.g. dot at {5, 5, 7, 7} drawn with origin 0,0 into its
      // parent's own surface and fully visible lands on 5..7, 5..7).
      const plat::Rect r{x + m_rcWindow.left + m_rcVisible.left, y + m_rcWindow.top + m_rcVisible.top,
                         x + m_rcWindow.left + m_rcVisible.right,
                         y + m_rcWindow.top + m_rcVisible.bottom};
      plat::FillRect(target, &r, fill);
    }
    // The hook runs after the entry is logged, so a hook that deletes a sibling still leaves this
    // window's draw in the expected log.
    if (onDraw) onDraw();
    return 0;
  }
  ZRESULT DrawOverlay(plat::Surface&, int, int, intptr_t) override {
    Note("overlay");
    return 0;
  }
  ZRESULT DrawSnapshot(plat::Surface&, int, int, intptr_t) override {
    Note("snapshot");
    return 0;
  }
  // touched counts ticks and pen-ups; tests read it to prove a window's members were still
  // reachable after a hook.
  ZRESULT Tick(uint32_t) override {
    Note("tick");
    touched++;
    if (onTick) onTick();
    return 0;
  }
  int32_t KeyDown(int32_t code, uint32_t raw) override {
    Note("keydown:" + std::to_string(code) + "," + std::to_string(raw));
    return 0;
  }
  int32_t Char(WCHAR ch, intptr_t) override {
    Note("char:" + std::to_string(static_cast<int>(ch)));
    return 0;
  }
  // Name(next) logs who took the focus or capture away, or "none" when it was cleared.
  void FocusLost(CBaseWnd* next) override { Note(std::string("focuslost:") + Name(next)); }
  void CaptureLost(CBaseWnd* next) override { Note(std::string("capturelost:") + Name(next)); }
  ZRESULT PenDown(int x, int y, const ZPoint*) override { return Pen("down", x, y); }
  // In WindowDeletedFromItsOwnNotification the hook closes this window's parent; the increment
  // after it, and the expected touched == 1, show the parent's deletion waits until the dispatch
  // is over.
  ZRESULT PenUp(int x, int y, const ZPoint*) override {
    ZRESULT r = Pen("up", x, y);
    if (onPenUp) onPenUp();
    touched++;  // after the hook: the window must still be there
    return r;
  }
  ZRESULT PenMove(int x, int y, const ZPoint*) override { return Pen("move", x, y); }
  // Wheel echoes point, modifier keys and notches and answers penResult like the pen handlers, so
  // a modal window can be checked to receive it.
  ZRESULT Wheel(int x, int y, const ZPoint*, uint32_t keys, int32_t notches) override {
    Note("wheel:" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(keys) + "," +
         std::to_string(notches));
    return penResult;
  }
  // Moved receives the rectangle from before the change; only its top-left is logged, which is
  // enough to tell the steps of GeometryChangesReportMoved apart.
  void Moved(const plat::Rect& prev) override {
    Note("moved:" + std::to_string(prev.left) + "," + std::to_string(prev.top));
  }
  // A set onMessage hook replaces the base handling entirely. Otherwise the base handler still
  // runs, so kWndMsgSetVisible keeps working, and a nonzero answer overrides its result while zero
  // passes the base result through.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    Note("msg:" + std::to_string(type));
    if (onMessage) return onMessage(type, p, a);
    const intptr_t base = CBaseWnd::OnMessage(type, p, a);
    return answer != 0 ? answer : base;
  }

  // The dynamic_cast makes null and windows that are not probes both log as "none".
  static const char* Name(const CBaseWnd* w) {
    auto* p = dynamic_cast<const ProbeWnd*>(w);
    return p ? p->name_.c_str() : "none";
  }

  // penResult is returned by every pen and wheel handler; ZE_FAIL makes the window refuse so
  // dispatch moves to the next candidate.
  ZRESULT penResult = 0;
  // answer replaces the base OnMessage result only when nonzero.
  intptr_t answer = 0;
  // fill is an RGB565 colour; 0 turns painting off in Draw.
  uint16_t fill = 0;
  int touched = 0;
  // Starts at {-1, -1} so a window that was never drawn is told apart from one drawn at the
  // origin.
  ZPoint drawOrigin{-1, -1};
  std::function<void()> onDraw, onTick, onPenUp;
  std::function<intptr_t(uint32_t, intptr_t, intptr_t)> onMessage;

 private:
  // Every entry is "name:what", the format all expected logs in this file use.
  void Note(const std::string& what) {
    if (log_) log_->push_back(name_ + ":" + what);
  }
  ZRESULT Pen(const char* what, int x, int y) {
    Note(std::string(what) + ":" + std::to_string(x) + "," + std::to_string(y));
    return penResult;
  }
  std::string name_;
  Log* log_;
};

// kScreen matches back_'s 480 by 640 size and is the clip of every DrawOnce.
const plat::Rect kScreen{0, 0, 480, 640};

class BaseWndTest : public ::testing::Test {
 protected:
  // Flushing first frees windows closed with DeleteLater; the checks then require every test to
  // leave all four global slots empty once its stack windows are destroyed.
  void TearDown() override {
    CBaseWnd::FlushDeferredDeletes();
    EXPECT_EQ(CBaseWnd::PendingDeleteCount(), 0);
    EXPECT_EQ(CBaseWnd::GetRootWnd(), nullptr);
    EXPECT_EQ(CBaseWnd::GetFocusWnd(), nullptr);
    EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
    EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  }
  // The point goes both as coordinates and as the ZPoint, matching how the tests call the
  // dispatchers directly.
  void Tap(CBaseWnd* screen, int x, int y) {
    ZPoint pt{x, y};
    CBaseWnd::DispatchPenDown(screen, x, y, &pt);
  }
  // Draws the whole tree into back_ at origin 0,0 with kScreen as clip; tests count these calls as
  // drawn frames.
  void DrawOnce(CBaseWnd* root) { CBaseWnd::DrawTree(root, back_, 0, 0, kScreen, 0); }

  Log log_;
  plat::Surface back_{480, 640};
};

// A default-constructed window has these field values and, unlike Create with a null parent,
// leaves the root slot untouched.
TEST_F(BaseWndTest, ConstructionDefaults) {
  CBaseWnd w;
  EXPECT_EQ(w.m_nPendingCommand, 16);
  EXPECT_EQ(w.m_bVisible, 1);
  EXPECT_EQ(w.m_bInputEnabled, 1);
  EXPECT_EQ(w.m_bTicking, 1);
  EXPECT_EQ(w.m_nInputSuspend, -1);
  EXPECT_EQ(w.m_nZOrder, 0);
  EXPECT_EQ(w.m_bHasSurface, 0);
  EXPECT_EQ(w.m_pParent, nullptr);
  EXPECT_EQ(CBaseWnd::GetRootWnd(), nullptr) << "construction alone makes no root";
}

// Create with a null parent makes the window the root; with a parent it joins that parent's child
// list (here at index 0) and turns style bits into flags, without changing the root.
TEST_F(BaseWndTest, CreateJoinsParentOrBecomesRoot) {
  CBaseWnd root(1, kScreen, nullptr, 0);
  EXPECT_EQ(CBaseWnd::GetRootWnd(), &root);
  CBaseWnd child(2, plat::Rect{1, 2, 3, 4}, &root, kWndStyleKeyedBlit | kWndStyleDisabled);
  EXPECT_EQ(child.m_pParent, &root);
  EXPECT_EQ(root.m_children.Find(&child), 0);
  EXPECT_EQ(child.m_bKeyedBlit, 1);
  EXPECT_EQ(child.m_bInputEnabled, 0);
  EXPECT_EQ(CBaseWnd::GetRootWnd(), &root);
}

// Taps on and around a child at {10, 20, 30, 40}: the right and bottom edges
// belong to the child; the child gets the point in its own coordinates.
TEST_F(BaseWndTest, HitTestIncludesEdges) {
  // Each case is a screen tap and the single log entry expected; since root sits at 0,0 its local
  // coordinates equal the screen ones.
  struct Case {
    int x, y;
    const char* expected;
  } cases[] = {
      {10, 20, "child:down:0,0"},   {30, 40, "child:down:20,20"}, {30, 20, "child:down:20,0"},
      {10, 40, "child:down:0,20"},  {20, 30, "child:down:10,10"}, {9, 20, "root:down:9,20"},
      {31, 40, "root:down:31,40"},  {30, 41, "root:down:30,41"},  {10, 19, "root:down:10,19"},
  };
  ProbeWnd root("root", &log_);
  root.Create(1, kScreen, nullptr, 0);
  ProbeWnd child("child", &log_);
  child.Create(2, plat::Rect{10, 20, 30, 40}, &root, 0);
  // Clearing the log per case and asserting one entry shows exactly one window got each tap: {30,
  // 40} reaches the child as 20,20, while {31, 40} and {30, 41} fall to root.
  for (const Case& c : cases) {
    log_.clear();
    Tap(&root, c.x, c.y);
    ASSERT_EQ(log_.size(), 1u) << c.x << "," << c.y;
    EXPECT_EQ(log_[0], c.expected) << c.x << "," << c.y;
  }
}

// Two overlapping children: list order decides, style 8 reverses it, and a
// child that refuses hands the tap to the next candidate, then to the window.
TEST_F(BaseWndTest, HitOrderAndFallThrough) {
  // Both children share one rectangle, so only order, the reverse-hit style and the refusal
  // results decide who gets the tap.
  struct Case {
    uint32_t style;
    ZRESULT firstResult, secondResult;
    std::vector<std::string> expected;
  } cases[] = {
      {0, 0, 0, {"first:down:5,5"}},
      {kWndStyleReverseHit, 0, 0, {"second:down:5,5"}},
      {0, ZE_FAIL, 0, {"first:down:5,5", "second:down:5,5"}},
      {kWndStyleReverseHit, 0, ZE_FAIL, {"second:down:5,5", "first:down:5,5"}},
      {0, ZE_FAIL, ZE_FAIL, {"first:down:5,5", "second:down:5,5", "root:down:15,15"}},
  };
  // The windows are locals of the loop body, so each case builds a fresh tree and destroys it
  // before the next one.
  for (const Case& c : cases) {
    log_.clear();
    ProbeWnd root("root", &log_);
    root.Create(1, kScreen, nullptr, c.style);
    // Root refuses too, so in the last case nothing consumes the tap and the dispatch returns
    // ZE_FAIL.
    root.penResult = ZE_FAIL;
    ProbeWnd first("first", &log_), second("second", &log_);
    first.Create(2, plat::Rect{10, 10, 50, 50}, &root, 0);
    second.Create(3, plat::Rect{10, 10, 50, 50}, &root, 0);
    first.penResult = c.firstResult;
    second.penResult = c.secondResult;
    ZPoint pt{15, 15};
    // Both children start at 10,10, so the screen point 15,15 reaches them as 5,5.
    const ZRESULT r = CBaseWnd::DispatchPenDown(&root, 15, 15, &pt);
    EXPECT_EQ(log_, c.expected) << "style " << c.style;
    // The dispatch answers 0 as soon as one child consumes; with both refusing and root refusing
    // it answers ZE_FAIL.
    const bool consumed = c.firstResult == 0 || c.secondResult == 0;
    EXPECT_EQ(r, consumed ? 0 : ZE_FAIL);
  }
}

// A hidden child, a disabled child and a snapshot child all cover the tap point, yet only root
// receives it.
TEST_F(BaseWndTest, HiddenOrDisabledChildrenAreNoCandidates) {
  ProbeWnd root("root", &log_);
  root.Create(1, kScreen, nullptr, 0);
  ProbeWnd hidden("hidden", &log_), disabled("disabled", &log_), snap("snap", &log_);
  hidden.Create(2, plat::Rect{0, 0, 50, 50}, &root, 0);
  disabled.Create(3, plat::Rect{0, 0, 50, 50}, &root, kWndStyleDisabled);
  snap.Create(4, plat::Rect{0, 0, 50, 50}, &root, 0);
  // Hiding goes through the message, so ProbeWnd's fall-through to the base OnMessage does the
  // work.
  hidden.OnMessage(kWndMsgSetVisible, 0, 0);
  snap.m_bSnapshot = 1;
  log_.clear();
  Tap(&root, 5, 5);
  EXPECT_EQ(log_, (Log{"root:down:5,5"}));
}

// SuspendInput(3): taps are refused during the next three drawn frames and
// taken again from the fourth.
TEST_F(BaseWndTest, SuspendInputCountsDrawnFrames) {
  // A tap is taken only when draws exceeds frames: with 3 frames the fourth draw enables input,
  // with 1 frame the second. 0 and -1 suspend nothing.
  struct Case {
    int frames;
    int draws;
    bool taken;
  } cases[] = {
      {3, 0, false}, {3, 1, false}, {3, 2, false}, {3, 3, false}, {3, 4, true},
      {3, 5, true},  {1, 1, false}, {1, 2, true},  {0, 0, true},  {-1, 0, true},
  };
  for (const Case& c : cases) {
    log_.clear();
    ProbeWnd root("root", &log_);
    root.Create(1, kScreen, nullptr, 0);
    ProbeWnd dlg("dlg", &log_);
    dlg.Create(2, plat::Rect{0, 0, 100, 100}, &root, 0);
    dlg.SuspendInput(c.frames);
    // dlg is visible and inside the screen, so each DrawOnce counts as one of its frames.
    for (int i = 0; i < c.draws; ++i) DrawOnce(&root);
    log_.clear();
    Tap(&root, 5, 5);
    ASSERT_EQ(log_.size(), 1u);
    // When dlg refuses, root takes the tap, so the log still holds exactly one entry.
    EXPECT_EQ(log_[0] == "dlg:down:5,5", c.taken) << c.frames << " / " << c.draws;
  }
}

// The countdown only runs for frames in which the window is really drawn.
TEST_F(BaseWndTest, SuspendedWindowStaysDisabledUntilDrawn) {
  ProbeWnd root("root", &log_);
  root.Create(1, kScreen, nullptr, 0);
  ProbeWnd hidden("hidden", &log_), clipped("clipped", &log_);
  hidden.Create(2, plat::Rect{0, 0, 10, 10}, &root, 0);
  // x 600 lies beyond the 480-wide clip, so this window is never drawn where it stands.
  clipped.Create(3, plat::Rect{600, 0, 610, 10}, &root, 0);  // beyond the screen
  hidden.SuspendInput(1);
  clipped.SuspendInput(1);
  hidden.OnMessage(kWndMsgSetVisible, 0, 0);
  // Five passes leave both disabled and the hidden window's counter still at 1: neither was drawn.
  for (int i = 0; i < 5; ++i) DrawOnce(&root);
  EXPECT_EQ(hidden.m_bInputEnabled, 0);
  EXPECT_EQ(hidden.m_nInputSuspend, 1);
  EXPECT_EQ(clipped.m_bInputEnabled, 0);
  // Once shown and moved inside the screen, each needs the same two draws as a fresh
  // SuspendInput(1): still disabled after the first, enabled after the second.
  hidden.OnMessage(kWndMsgSetVisible, 1, 0);
  clipped.MoveTo(400, 0);
  DrawOnce(&root);
  EXPECT_EQ(hidden.m_bInputEnabled, 0);
  DrawOnce(&root);
  EXPECT_EQ(hidden.m_bInputEnabled, 1);
  EXPECT_EQ(clipped.m_bInputEnabled, 1);
}

TEST_F(BaseWndTest, DestructorClearsGlobalsAndDetachesChildren) {
  auto* root = new ProbeWnd("root", &log_);
  root->Create(1, kScreen, nullptr, 0);
  auto* dlg = new ProbeWnd("dlg", &log_);
  dlg->Create(2, plat::Rect{0, 0, 10, 10}, root, 0);
  auto* orphan = new ProbeWnd("orphan", &log_);
  orphan->Create(3, plat::Rect{0, 0, 5, 5}, dlg, 0);
  CBaseWnd::SetFocus(dlg);
  CBaseWnd::SetCapture(dlg);
  CBaseWnd::PushModal(dlg);
  // CWndRef tracks whether the window is alive, not just its address.
  const CWndRef dlgRef(dlg);
  EXPECT_TRUE(dlgRef.IsAlive());
  EXPECT_EQ(dlgRef.Get(), dlg);

  // Deleting dlg must clear the focus, capture and modal slots it held, unlink it from root and
  // set its child's parent to null.
  delete dlg;
  EXPECT_FALSE(dlgRef.IsAlive());
  EXPECT_EQ(dlgRef.Get(), nullptr);
  EXPECT_EQ(CBaseWnd::GetFocusWnd(), nullptr);
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  EXPECT_EQ(root->m_children.GetSize(), 0);
  EXPECT_EQ(orphan->m_pParent, nullptr);
  // BroadcastAll answers 0 while a root exists and kWndNoReceiver once the root is gone.
  EXPECT_EQ(CBaseWnd::BroadcastAll(kWndMsgReleaseSurfaces, 0, 0), 0);
  delete orphan;  // its parent is gone: must not touch it

  delete root;
  EXPECT_EQ(CBaseWnd::GetRootWnd(), nullptr);
  EXPECT_EQ(CBaseWnd::BroadcastAll(kWndMsgReleaseSurfaces, 0, 0), kWndNoReceiver);
}

// a and b are never created into a tree; focus and capture work on bare windows.
TEST_F(BaseWndTest, FocusAndCaptureReportTheirLoss) {
  ProbeWnd a("a", &log_), b("b", &log_);
  // The first SetFocus and SetCapture have no previous holder, so they log nothing; only replacing
  // a logs a loss, naming the newcomer or "none".
  CBaseWnd::SetFocus(&a);
  CBaseWnd::SetFocus(&b);
  CBaseWnd::SetCapture(&a);
  CBaseWnd::SetCapture(nullptr);
  EXPECT_EQ(log_, (Log{"a:focuslost:b", "a:capturelost:none"}));
  // Clears focus so TearDown finds the slot empty; b's loss is logged after the check.
  CBaseWnd::SetFocus(nullptr);
}

// A window answering 4 keeps the broadcast out of its own subtree only.
TEST_F(BaseWndTest, BroadcastAnswerFourSkipsOnlyThatSubtree) {
  // All windows span the screen; only the answer decides what the broadcast reaches.
  ProbeWnd root("root", &log_), a("a", &log_), a1("a1", &log_), b("b", &log_), b1("b1", &log_);
  root.Create(1, kScreen, nullptr, 0);
  a.Create(2, kScreen, &root, 0);
  a1.Create(3, kScreen, &a, 0);
  b.Create(4, kScreen, &root, 0);
  b1.Create(5, kScreen, &b, 0);
  a.answer = kWndSkipChildren;
  EXPECT_EQ(CBaseWnd::BroadcastAll(77, 0, 0), 0);
  // Depth-first order root, a, b, b1: a still gets the message, only its child a1 is skipped.
  EXPECT_EQ(log_, (Log{"root:msg:77", "a:msg:77", "b:msg:77", "b1:msg:77"}));
}

// InsertChild keeps children sorted by ascending z, with ties in insertion order.
TEST_F(BaseWndTest, InsertChildOrdersByZKeepingInsertionOrderForEqualZ) {
  CBaseWnd parent;
  const int zs[] = {0, 5, 0, 5, 1, -1, 5};
  std::vector<std::unique_ptr<CBaseWnd>> kids;
  // z values {0, 5, 0, 5, 1, -1, 5} for ids 0..6 give -1: 5; 0: 0, 2; 1: 4; 5: 1, 3, 6, hence {5,
  // 0, 2, 4, 1, 3, 6}.
  for (int i = 0; i < 7; ++i) {
    kids.push_back(std::make_unique<CBaseWnd>());
    kids.back()->m_nZOrder = zs[i];
    kids.back()->m_nId = i;
    parent.InsertChild(kids.back().get());
  }
  // Inserting a child that is already listed adds no second entry, so the list keeps seven
  // children.
  parent.InsertChild(kids[0].get());  // already there: nothing
  std::vector<int> ids;
  for (CBaseWnd* c : parent.m_children) ids.push_back(c->m_nId);
  EXPECT_EQ(ids, (std::vector<int>{5, 0, 2, 4, 1, 3, 6}));

  // SortChildren after z changes: stable.
  kids[6]->m_nZOrder = -5;
  // New z: id 6 is -5 and id 2 is 5. A stable sort of {5, 0, 2, 4, 1, 3, 6} puts 6 first and keeps
  // 2, 1, 3 in their current order among the z-5 windows.
  kids[2]->m_nZOrder = 5;
  parent.SortChildren();
  ids.clear();
  for (CBaseWnd* c : parent.m_children) ids.push_back(c->m_nId);
  EXPECT_EQ(ids, (std::vector<int>{6, 5, 0, 4, 2, 1, 3}));

  // A window never becomes a child of itself or of its descendant.
  parent.InsertChild(&parent);
  kids[0]->InsertChild(&parent);
  EXPECT_EQ(parent.m_pParent, nullptr);
  // RemoveChild unlinks both ways: the child's parent is cleared and the list drops from 7 to 6.
  parent.RemoveChild(kids[1].get());
  EXPECT_EQ(kids[1]->m_pParent, nullptr);
  EXPECT_EQ(parent.m_children.GetSize(), 6);
}

// KeyCodeOf finds a raw key in keys.code and answers its code; a raw key not in the list answers
// 0.
TEST_F(BaseWndTest, KeysGoToFocusThenModalThenScreen) {
  plat::KeyList keys;
  const uint32_t raw[8] = {plat::kVkUp,    plat::kVkDown, plat::kVkLeft, plat::kVkRight,
                           plat::kVkStart, plat::kVkKeyA, plat::kVkKeyB, plat::kVkKeyC};
  // The table holds the raw values themselves so the lookups below can match them.
  for (int i = 0; i < 8; ++i) keys.code[i] = raw[i];
  struct Code {
    uint32_t raw;
    int32_t code;
  } codes[] = {{plat::kVkUp, 2},    {plat::kVkDown, 4}, {plat::kVkLeft, 1},  {plat::kVkRight, 3},
               {plat::kVkStart, 5}, {plat::kVkKeyA, 6}, {plat::kVkKeyB, 7}, {plat::kVkKeyC, 8},
               {'Q', 0},            {plat::kVkApp4, 0}};
  for (const Code& c : codes) EXPECT_EQ(CBaseWnd::KeyCodeOf(c.raw, keys), c.code) << c.raw;

  ProbeWnd screen("screen", &log_), modal("modal", &log_), focus("focus", &log_);
  screen.Create(1, kScreen, nullptr, 0);
  modal.Create(2, kScreen, &screen, kWndStyleDisabled);  // keys ignore the input flag
  focus.Create(3, kScreen, &screen, 0);
  // With no focus and no modal the screen gets the key. The logged pair is the code from KeyCodeOf
  // and the raw value.
  CBaseWnd::DispatchKeyDown(&screen, plat::kVkUp, keys);
  CBaseWnd::PushModal(&modal);
  CBaseWnd::DispatchKeyDown(&screen, plat::kVkUp, keys);
  CBaseWnd::SetFocus(&focus);
  // Focus beats modal: the focused window gets KeyKeyC as code 8.
  CBaseWnd::DispatchKeyDown(&screen, plat::kVkKeyC, keys);
  focus.m_bSnapshot = 1;
  // A snapshot focus is passed over, so the char goes to the modal window.
  CBaseWnd::DispatchChar(&screen, u'x', 1);
  modal.m_bVisible = 0;
  // With the modal hidden the key falls back to the screen with code 0 for 'Q'; with the screen
  // hidden too, nothing receives it and the dispatch returns ZE_FAIL.
  CBaseWnd::DispatchKeyDown(&screen, 'Q', keys);
  screen.m_bVisible = 0;
  EXPECT_EQ(CBaseWnd::DispatchKeyDown(&screen, 'Q', keys), ZE_FAIL);
  EXPECT_EQ(log_, (Log{"screen:keydown:2,38", "modal:keydown:2,38", "focus:keydown:8,195",
                       "modal:char:120", "screen:keydown:0,81"}));
  // Pop and clear so TearDown finds empty slots; the focus loss logged here comes after the check.
  CBaseWnd::PopModal(&modal);
  CBaseWnd::SetFocus(nullptr);
}

TEST_F(BaseWndTest, PenRoutingHonoursCaptureAndModal) {
  ProbeWnd screen("screen", &log_), panel("panel", &log_), button("button", &log_),
      box("box", &log_);
  screen.Create(1, kScreen, nullptr, 0);
  // button sits at 10,10 inside panel at 100,100, so its screen origin is 110,110.
  panel.Create(2, plat::Rect{100, 100, 300, 300}, &screen, 0);
  button.Create(3, plat::Rect{10, 10, 50, 30}, &panel, 0);
  box.Create(4, plat::Rect{200, 200, 250, 250}, &screen, 0);

  // The capture gets the point in its local coordinates, anywhere.
  CBaseWnd::SetCapture(&button);
  // Screen 0,0 reaches the capture as -110,-110 and 200,200 as 90,90, even though both lie outside
  // the button.
  ZPoint pt{0, 0};
  EXPECT_EQ(CBaseWnd::DispatchPenMove(&screen, 0, 0, &pt), 0);
  button.penResult = ZE_FAIL;
  // The dispatch answers 0 although the capturing button refuses: the refusal does not pass the
  // event on.
  EXPECT_EQ(CBaseWnd::DispatchPenMove(&screen, 200, 200, &pt), 0) << "capture answers 0";
  CBaseWnd::SetCapture(nullptr);
  button.penResult = 0;
  EXPECT_EQ(log_, (Log{"button:move:-110,-110", "button:move:90,90", "button:capturelost:none"}));
  log_.clear();

  // A modal window takes taps outside its own rectangle.
  CBaseWnd::PushModal(&box);
  // box starts at 200,200, so the tap at 5,6 arrives as -195,-194 although it lies outside the
  // box.
  Tap(&screen, 5, 6);
  ZPoint wp{7, 8};
  // The wheel point 7,8 becomes -193,-192; keys and notches pass through unchanged.
  CBaseWnd::DispatchWheel(&screen, 7, 8, &wp, 4, -2);
  CBaseWnd::PopModal(&box);
  // With the modal gone, 115,115 is 15,15 in panel and 5,5 in button; button consumes it, so panel
  // and screen log nothing.
  Tap(&screen, 115, 115);
  EXPECT_EQ(log_, (Log{"box:down:-195,-194", "box:wheel:-193,-192,4,-2", "button:down:5,5"}));
}

TEST_F(BaseWndTest, LocalAndScreenCoordinates) {
  // Offsets add up: root 5,5 plus mid 10,20 plus leaf 1,2 puts leaf's origin at screen 16,27.
  CBaseWnd root(1, plat::Rect{5, 5, 480, 640}, nullptr, 0);
  CBaseWnd mid(2, plat::Rect{10, 20, 100, 100}, &root, 0);
  CBaseWnd leaf(3, plat::Rect{1, 2, 11, 12}, &mid, 0);
  ZPoint p{0, 0};
  leaf.LocalToScreenPoint(&p);
  EXPECT_EQ(p, (ZPoint{16, 27}));
  leaf.ScreenToLocalPoint(&p);
  EXPECT_EQ(p, (ZPoint{0, 0}));
  plat::Rect r{0, 0, 10, 10};
  // {0, 0, 10, 10} becomes {16, 27, 26, 37}.
  leaf.LocalToScreenRect(&r);
  EXPECT_EQ(r.left, 16);
  EXPECT_EQ(r.bottom, 37);
  leaf.ScreenToLocalRect(&r);
  EXPECT_EQ(r.right, 10);
  // The leaf spans screen 16..26 by 27..37 with edges included, so 26,37 is inside and 27,37
  // outside.
  EXPECT_TRUE(leaf.ContainsScreenPoint(26, 37));
  EXPECT_FALSE(leaf.ContainsScreenPoint(27, 37));
}

TEST_F(BaseWndTest, GeometryChangesReportMoved) {
  ProbeWnd w("w", &log_);
  w.Create(1, plat::Rect{1, 2, 11, 12}, nullptr, 0);
  // {1, 2, 11, 12} moves to {5, 6, 15, 16}; Moved gets 1,2.
  w.MoveTo(5, 6);
  EXPECT_EQ(w.m_rcWindow.right, 15);
  // Offsetting by -5,4 gives {0, 10, 10, 20}; Moved gets 5,6.
  w.OffsetBy(-5, 4);
  EXPECT_EQ(w.m_rcWindow.top, 10);
  // SetBounds takes x, y, width, height (compare 10,20,50,10 giving a 50-wide surface below);
  // Moved gets 0,10.
  w.SetBounds(0, 0, 3, 3);
  // A null rectangle leaves the bounds as they are, yet still reports Moved and leaves the
  // previous rectangle equal to the current one.
  w.SetRect(nullptr);
  EXPECT_EQ(w.m_rcWindow.right, 3);
  EXPECT_EQ(w.m_rcPrevious.right, 3);
  EXPECT_EQ(log_, (Log{"w:moved:1,2", "w:moved:5,6", "w:moved:0,10", "w:moved:0,0"}));
}

TEST_F(BaseWndTest, SendToIdAndFind) {
  ProbeWnd root("root", &log_), a("a", &log_), a1("a1", &log_), b("b", &log_);
  root.Create(1, kScreen, nullptr, 0);
  a.Create(2, kScreen, &root, 0);
  // a1 and b share id 7, which shows the search order.
  a1.Create(7, kScreen, &a, 0);
  b.Create(7, kScreen, &root, 0);
  a1.answer = 55;
  // a1 is found before b because a's subtree is searched before root's next child.
  EXPECT_EQ(CBaseWnd::FindWindowById(7), &a1) << "depth first";
  EXPECT_EQ(CBaseWnd::FindChildById(&b, 7), &b) << "the window itself first";
  EXPECT_EQ(CBaseWnd::FindWindowById(99), nullptr);
  // SendToId delivers to the first window found and returns its answer, a1's 55.
  EXPECT_EQ(CBaseWnd::SendToId(&root, 7, 90, 0, 0), 55);
  EXPECT_EQ(CBaseWnd::SendToId(&root, 99, 90, 0, 0), kWndNoReceiver);
  // a1 has no children, so SendToChildId finds no receiver even though a1 itself has id 7.
  EXPECT_EQ(CBaseWnd::SendToChildId(&a1, 7, 90, 0, 0), kWndNoReceiver) << "children only";
  EXPECT_EQ(CBaseWnd::SendTo(nullptr, 90, 0, 0), kWndNoReceiver);
  EXPECT_EQ(root.NotifyParent(90, 0, 0), kWndNoReceiver);
  // root leaves answer at 0, so the base handler's kWndAnswer comes back to a.
  EXPECT_EQ(a.NotifyParent(90, 0, 0), kWndAnswer);
  EXPECT_EQ(log_, (Log{"a1:msg:90", "root:msg:90"}));
}

TEST_F(BaseWndTest, DrawPassOrderClipAndOrigins) {
  ProbeWnd root("root", &log_), panel("panel", &log_), inner("inner", &log_), hidden("hidden", &log_),
      snap("snap", &log_);
  // The overlay style makes root get DrawOverlay after all its children have drawn.
  root.Create(1, kScreen, nullptr, kWndStyleOverlay);
  panel.Create(2, plat::Rect{100, 50, 200, 150}, &root, 0);
  inner.Create(3, plat::Rect{80, -10, 150, 40}, &panel, 0);  // sticks out right and top
  hidden.Create(4, kScreen, &root, 0);
  hidden.m_bVisible = 0;
  // A snapshot window gets DrawSnapshot instead of Draw, even with an empty rectangle.
  snap.Create(5, plat::Rect{0, 0, 0, 0}, &root, 0);  // empty, but snapshot still draws
  snap.m_bSnapshot = 1;
  DrawOnce(&root);
  // Pre-order drawing; the hidden window gets no call at all.
  EXPECT_EQ(log_, (Log{"root:draw", "panel:draw", "inner:draw", "snap:snapshot", "root:overlay"}));
  EXPECT_EQ(inner.drawOrigin, (ZPoint{100, 50}));
  // inner {80, -10, 150, 40} inside the 100-by-100 panel is cut to window-local {0, 10, 20, 50}:
  // 10 rows off the top, and the right edge stops at 80 + 20 = 100.
  EXPECT_EQ(inner.m_rcVisible.left, 0);
  EXPECT_EQ(inner.m_rcVisible.top, 10);
  EXPECT_EQ(inner.m_rcVisible.right, 20);
  EXPECT_EQ(inner.m_rcVisible.bottom, 50);
}

TEST_F(BaseWndTest, OwnSurfaceIsFilledResizedReleasedAndBlitted) {
  const uint16_t key = plat::To565(kWndSurfaceFill);
  const uint16_t red = plat::To565(0xFF0000);
  CBaseWnd root(1, kScreen, nullptr, 0);
  // {10, 20, 40, 50} gives a 30-by-30 surface filled with the key colour.
  CBaseWnd layer(2, plat::Rect{10, 20, 40, 50}, &root, kWndStyleOwnSurface);
  ProbeWnd dot("dot", &log_);
  dot.Create(3, plat::Rect{5, 5, 7, 7}, &layer, 0);
  dot.fill = red;
  ASSERT_EQ(layer.m_bHasSurface, 1);
  EXPECT_EQ(layer.m_surface.Width(), 30);
  EXPECT_EQ(layer.m_surface.GetPixel(29, 29), key);

  back_.Fill(0);
  DrawOnce(&root);
  // dot draws into the layer's surface at its local 5,5, and the layer is blitted at 10,20, so
  // back_ shows it at 15,25.
  EXPECT_EQ(layer.m_surface.GetPixel(5, 5), red) << "drawn window-local";
  EXPECT_EQ(back_.GetPixel(15, 25), red) << "blitted at the window's place";
  // 14,25 is a key-coloured pixel of the layer, so back_ keeps its 0 there.
  EXPECT_EQ(back_.GetPixel(14, 25), 0) << "colour key is transparent";

  // Width 50 and height 10 rebuild the surface to that size, again filled with the key, up to the
  // last pixel 49,9.
  layer.SetBounds(10, 20, 50, 10);
  EXPECT_EQ(layer.m_surface.Width(), 50);
  EXPECT_EQ(layer.m_surface.GetPixel(49, 9), key);

  // Releasing frees the pixels but keeps m_bHasSurface at 1, so a restore knows to rebuild them.
  EXPECT_EQ(CBaseWnd::BroadcastAll(kWndMsgReleaseSurfaces, 0, 0), 0);
  EXPECT_FALSE(layer.m_surface.IsValid());
  EXPECT_EQ(layer.m_bHasSurface, 1);
  DrawOnce(&root);  // draws straight into the target meanwhile
  CBaseWnd::BroadcastAll(kWndMsgRestoreSurfaces, 0, 0);
  ASSERT_TRUE(layer.m_surface.IsValid());
  // The restored surface starts filled with the key colour again.
  EXPECT_EQ(layer.m_surface.GetPixel(0, 0), key);

  // A zero width leaves no surface to make, so the flag stays 0 instead of pointing at an invalid
  // surface.
  CBaseWnd tooBig(4, plat::Rect{0, 0, 0, 10}, &root, kWndStyleOwnSurface);
  EXPECT_EQ(tooBig.m_bHasSurface, 0) << "a surface that cannot be made leaves the flag 0";
}

TEST_F(BaseWndTest, WindowDeletedFromItsOwnNotification) {
  ProbeWnd root("root", &log_);
  root.Create(1, kScreen, nullptr, 0);
  auto* dlg = new ProbeWnd("dlg", &log_);
  dlg->Create(2, plat::Rect{0, 0, 100, 100}, &root, 0);
  auto* button = new ProbeWnd("button", &log_);
  button->Create(3, plat::Rect{10, 10, 20, 20}, dlg, 0);
  const CWndRef dlgRef(dlg), buttonRef(button);
  CBaseWnd::PushModal(dlg);
  CBaseWnd::SetFocus(button);
  // The button's pen-up notifies its parent dlg with a click; the hook runs inside PenUp before
  // the touched increment.
  button->onPenUp = [button] { button->NotifyParent(kWndMsgClick, 0, 3); };
  dlg->onMessage = [dlg, dlgRef, buttonRef](uint32_t type, intptr_t, intptr_t) -> intptr_t {
    if (type == kWndMsgClick) {
      // DeleteLater clears the modal slot and a focus inside the subtree at once, but frees
      // nothing while the outer dispatch is running.
      dlg->DeleteLater();
      EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
      EXPECT_EQ(CBaseWnd::GetFocusWnd(), nullptr) << "focus inside the closed subtree";
      // A nested pass does not free early.
      CBaseWnd::TickTree(CBaseWnd::GetRootWnd(), 0);
      EXPECT_TRUE(dlgRef.IsAlive());
      EXPECT_TRUE(buttonRef.IsAlive());
    }
    return kWndAnswer;
  };
  ZPoint pt{15, 15};
  // 15,15 lies in dlg and in button at 10..20, so button gets the pen-up.
  EXPECT_EQ(CBaseWnd::DispatchPenUp(&root, 15, 15, &pt), 0);
  // Once the outer dispatch returns, dlg is freed and removed from root and the queue is empty;
  // the button survives with a null parent.
  EXPECT_FALSE(dlgRef.IsAlive());
  EXPECT_EQ(root.m_children.GetSize(), 0);
  EXPECT_EQ(CBaseWnd::PendingDeleteCount(), 0);
  // The button was the dialog's child and is now an orphan of nobody.
  ASSERT_TRUE(buttonRef.IsAlive());
  EXPECT_EQ(button->m_pParent, nullptr);
  EXPECT_EQ(button->touched, 1);
  delete button;
}

TEST_F(BaseWndTest, SiblingsRemovedDuringTickPass) {
  ProbeWnd root("root", &log_);
  root.Create(1, kScreen, nullptr, 0);
  auto* a = new ProbeWnd("a", &log_);
  auto* b = new ProbeWnd("b", &log_);
  auto* c = new ProbeWnd("c", &log_);
  auto* d = new ProbeWnd("d", &log_);
  // All four siblings share id 2 and z 0, so they tick in creation order.
  for (ProbeWnd* w : {a, b, c, d}) w->Create(2, kScreen, &root, 0);
  auto* a1 = new ProbeWnd("a1", &log_);
  a1->Create(3, kScreen, a, 0);
  auto* late = new ProbeWnd("late", &log_);
  const CWndRef aRef(a);
  // a frees b at once and closes itself (its child a1 is not ticked any
  // more); c adds a window meanwhile.
  a->onTick = [a, b] {
    delete b;
    a->DeleteLater();
  };
  // late joins root during the pass but is only ticked from the next one.
  c->onTick = [&root, late] { late->Create(9, kScreen, &root, 0); };
  CBaseWnd::TickTree(&root, 0);
  EXPECT_EQ(log_, (Log{"root:tick", "a:tick", "c:tick", "d:tick"}));
  EXPECT_FALSE(aRef.IsAlive());
  // Freeing a leaves a1 alive with a null parent; it is deleted by hand like the other heap
  // windows.
  EXPECT_EQ(a1->m_pParent, nullptr);
  delete a1;
  log_.clear();
  CBaseWnd::TickTree(&root, 0);
  // late has z 0 like c and d, so it comes after them.
  EXPECT_EQ(log_, (Log{"root:tick", "c:tick", "d:tick", "late:tick"}));
  delete c;
  delete d;
  delete late;
}

TEST_F(BaseWndTest, SiblingRemovedDuringDrawPassAndBroadcast) {
  ProbeWnd root("root", &log_);
  root.Create(1, kScreen, nullptr, 0);
  auto* a = new ProbeWnd("a", &log_);
  auto* b = new ProbeWnd("b", &log_);
  auto* b1 = new ProbeWnd("b1", &log_);
  auto* c = new ProbeWnd("c", &log_);
  a->Create(2, kScreen, &root, 0);
  b->Create(3, kScreen, &root, 0);
  b1->Create(4, kScreen, b, 0);
  c->Create(5, kScreen, &root, 0);
  // Deleting b during a's draw keeps b and its child b1 out of the rest of the pass.
  a->onDraw = [b] { delete b; };
  DrawOnce(&root);
  EXPECT_EQ(log_, (Log{"root:draw", "a:draw", "c:draw"}));
  EXPECT_EQ(b1->m_pParent, nullptr);
  log_.clear();

  // A window that deletes itself and its next sibling in a broadcast.
  a->onMessage = [a, c](uint32_t, intptr_t, intptr_t) -> intptr_t {
    delete c;
    delete a;
    return kWndAnswer;
  };
  // The broadcast still answers 0, and root ends up with no children.
  EXPECT_EQ(CBaseWnd::BroadcastAll(21, 0, 0), 0);
  EXPECT_EQ(log_, (Log{"root:msg:21", "a:msg:21"}));
  EXPECT_EQ(root.m_children.GetSize(), 0);
  delete b1;
}

// A dialog opened over another one: whichever dies first, the modal slot
// never points at a dead window.
TEST_F(BaseWndTest, ModalStackSurvivesDeadPredecessor) {
  // Dialog pushes itself as modal in Create and pops itself in its destructor.
  struct Dialog : CBaseWnd {
    ZRESULT Create(int32_t id, const plat::Rect& r, CBaseWnd* parent, uint32_t style) override {
      CBaseWnd::Create(id, r, parent, style);
      PushModal(this);
      SuspendInput(3);
      return 0;
    }
    ~Dialog() override { PopModal(this); }
  };
  CBaseWnd root(1, kScreen, nullptr, 0);
  // Both orders: the lower dialog dies first, or the top one is closed with DeleteLater.
  for (bool firstDiesFirst : {true, false}) {
    auto* first = new Dialog;
    first->Create(10, kScreen, &root, 0);
    auto* second = new Dialog;
    second->Create(11, kScreen, &root, 0);
    EXPECT_EQ(CBaseWnd::GetModalWnd(), second);
    if (firstDiesFirst) {
      // Deleting the lower dialog does not change the top.
      delete first;
      EXPECT_EQ(CBaseWnd::GetModalWnd(), second);
      delete second;
      EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
    } else {
      // DeleteLater removes second from the modal stack at once, so first becomes modal before any
      // flush.
      second->DeleteLater();
      EXPECT_EQ(CBaseWnd::GetModalWnd(), first);
      CBaseWnd::FlushDeferredDeletes();
      EXPECT_EQ(CBaseWnd::GetModalWnd(), first);
      delete first;
      EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
    }
  }
  // Pushing again moves a window to the top.
  CBaseWnd x, y;
  CBaseWnd::PushModal(&x);
  CBaseWnd::PushModal(&y);
  // Pushing x again moves it to the top instead of adding a copy, so popping it reveals y.
  CBaseWnd::PushModal(&x);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), &x);
  CBaseWnd::PopModal(&x);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), &y);
  CBaseWnd::PopModal(&y);
}

// A tick deletes a sibling and makes a new window that the heap puts at the
// dead sibling's address: the running pass must not take the newcomer for
// the sibling it had listed (it joins the next pass), and a handle made from
// the dead sibling does not lead to it.
TEST_F(BaseWndTest, WindowMadeAtADeadSiblingsAddressIsNotTakenForIt) {
  using ReusedProbe = uitest::OneBlockHeap<ProbeWnd>;
  ProbeWnd root("root", &log_);
  root.Create(1, kScreen, nullptr, 0);
  ProbeWnd a("a", &log_), c("c", &log_);
  a.Create(2, kScreen, &root, 0);
  // Heap windows from this allocator can be handed the same address again; the later assert checks
  // that this really happened.
  CBaseWnd* b = new ReusedProbe("b", &log_);
  b->Create(3, kScreen, &root, 0);
  c.Create(4, kScreen, &root, 0);
  const CWndRef bRef(b);
  CBaseWnd* newcomer = nullptr;
  // Captures by reference so the hook can set newcomer and use b and root.
  a.onTick = [&] {
    delete b;
    newcomer = new ReusedProbe("newcomer", &log_);
    newcomer->Create(5, kScreen, &root, 0);
  };
  CBaseWnd::TickTree(&root, 0);
  // Without address reuse the rest of the test proves nothing, hence ASSERT.
  ASSERT_EQ(newcomer, b) << "the heap handed the same block out again";
  // The newcomer sits where b was in memory, yet the running pass does not tick it as b.
  EXPECT_EQ(log_, (Log{"root:tick", "a:tick", "c:tick"}));
  // bRef stays dead although a live window now sits at its address, so liveness is not decided by
  // address alone.
  EXPECT_FALSE(bRef.IsAlive());
  EXPECT_EQ(bRef.Get(), nullptr);
  EXPECT_EQ(CWndRef(newcomer).Get(), newcomer);

  a.onTick = nullptr;
  log_.clear();
  CBaseWnd::TickTree(&root, 0);
  // The newcomer was appended after c and is ticked in the next pass.
  EXPECT_EQ(log_, (Log{"root:tick", "a:tick", "c:tick", "newcomer:tick"}));
  delete newcomer;
}

TEST_F(BaseWndTest, DeleteLaterOutsideAPassWaitsForFlush) {
  auto* w = new CBaseWnd(1, kScreen, nullptr, 0);
  const CWndRef wRef(w);
  w->m_pRequestText = new CWideString(u"island_game");  // nobody took it
  // A second DeleteLater does not queue the window twice: the count stays 1.
  w->DeleteLater();
  w->DeleteLater();
  // The root slot is cleared and the window hidden right away, though it is only freed by the
  // flush.
  EXPECT_EQ(CBaseWnd::GetRootWnd(), nullptr);
  EXPECT_TRUE(w->IsDeletePending());
  EXPECT_EQ(w->m_bVisible, 0);
  EXPECT_EQ(CBaseWnd::PendingDeleteCount(), 1);
  CBaseWnd::FlushDeferredDeletes();
  EXPECT_FALSE(wRef.IsAlive());

  // A pending window deleted directly by its creator leaves the queue.
  auto* v = new CBaseWnd;
  v->DeleteLater();
  // Deleting a pending window directly takes it out of the queue, so no later flush frees it a
  // second time.
  delete v;
  EXPECT_EQ(CBaseWnd::PendingDeleteCount(), 0);
}

TEST_F(BaseWndTest, BaseMessageAnswers) {
  CBaseWnd w;
  // kWndMsgSetVisible sets the flag from p and answers 0.
  EXPECT_EQ(w.OnMessage(kWndMsgSetVisible, 0, 0), 0);
  EXPECT_EQ(w.m_bVisible, 0);
  EXPECT_EQ(w.OnMessage(kWndMsgSetVisible, 1, 0), 0);
  EXPECT_EQ(w.m_bVisible, 1);
  // Each of these types gets the answer 2 from the base handler.
  for (uint32_t type : {21u, 22u, 25u, 32u, 0x2000010u}) EXPECT_EQ(w.OnMessage(type, 0, 0), 2);
}

// A window that takes Escape when it can, and says so.
struct EscapeWnd : CBaseWnd {
  // Logs each window asked; takes decides whether Escape is consumed.
  EscapeWnd(std::string name, std::vector<std::string>* log, bool takes) : name(std::move(name)), log(log), takes(takes) {}
  bool Escape() override {
    log->push_back(name);
    return takes;
  }
  std::string name;
  std::vector<std::string>* log;
  bool takes;
};

TEST_F(BaseWndTest, EscapeGoesToTheTopmostWindowThatTakesIt) {
  std::vector<std::string> asked;
  EscapeWnd root("root", &asked, false), low("low", &asked, true), high("high", &asked, false),
      inner("inner", &asked, true);
  root.Create(1, kScreen, nullptr, 0);
  low.Create(2, plat::Rect{0, 0, 100, 100}, &root, 0);
  // high was created after low at equal z, so it comes later in root's list.
  high.Create(3, plat::Rect{0, 0, 100, 100}, &root, 0);  // drawn after low: on top
  inner.Create(4, plat::Rect{0, 0, 50, 50}, &high, 0);
  // Each case: what is hidden, whether Escape was taken, who was asked.
  const struct {
    CBaseWnd* hidden;
    bool taken;
    std::vector<std::string> asked;
  } cases[] = {
      {nullptr, true, {"inner"}},           // the top window's own child first
      {&inner, true, {"high", "low"}},      // a hidden window is passed over
      {&low, true, {"inner"}},
  };
  for (const auto& c : cases) {
    asked.clear();
    // high and root stay visible; only low or inner can be hidden in a case.
    for (CBaseWnd* w : {static_cast<CBaseWnd*>(&low), static_cast<CBaseWnd*>(&inner)}) w->m_bVisible = w != c.hidden;
    // Windows are asked topmost first, down to the deepest child: inner before high, and high
    // before low.
    EXPECT_EQ(CBaseWnd::DispatchEscape(&root), c.taken);
    EXPECT_EQ(asked, c.asked);
  }
  // Nobody takes it: the program's close key.
  low.m_bVisible = inner.m_bVisible = 1;
  low.takes = inner.takes = false;
  asked.clear();
  EXPECT_FALSE(CBaseWnd::DispatchEscape(&root));
  EXPECT_EQ(asked, (std::vector<std::string>{"inner", "high", "low", "root"}));
  // A modal window is the only one asked, and the key goes no further.
  CBaseWnd::PushModal(&low);
  asked.clear();
  EXPECT_TRUE(CBaseWnd::DispatchEscape(&root));
  EXPECT_EQ(asked, (std::vector<std::string>{"low"}));
  CBaseWnd::PopModal(&low);
  // Clears the root slot that root's Create set, so TearDown finds it empty.
  CBaseWnd::SetRootWnd(nullptr);
}

}  // namespace
