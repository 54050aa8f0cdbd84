/*
 * Exercises CScrollView with gtest through a fixture that puts a 200 × 300 view at (40, 100) on a
 * RecorderWnd screen. Each test either adds item windows directly or loads content from a
 * SectionStore section, then checks item rectangles, scroll ranges and positions, and the notes
 * that RecorderWnd windows keep of the messages sent to them. Frame() draws and then ticks the
 * whole tree, and that is when requested scrolls and held-button repeats take effect, so tests
 * call it between an action and its check. TearDown destroys the view and flushes deferred
 * deletes, so every test must leave nothing queued for deletion.
 */
#include "framework/ui/scroll_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/image_button.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/text_label.h"
#include "tests/framework/gfx/font_test_util.h"
#include "tests/framework/ui/control_fixture.h"

namespace {

using uitest::Item;
using uitest::Note;
using uitest::RecorderWnd;
using uitest::SectionStore;
using uitest::StripEbm;
using uitest::WndPackages;

// Window ids for the view, its scroll buttons and its bar; the messages the view sends carry these
// ids, and the tests check them.
constexpr int32_t kViewId = 110;
constexpr int32_t kUpId = 113;
constexpr int32_t kDownId = 114;
constexpr int32_t kBarId = 112;
// Package image ids; ContentImages registers them, and the section text names them by number
// (font_1=3001, 5_value=3002).
constexpr uint32_t kFontId = 3001;
constexpr uint32_t kPictureId = 3002;
constexpr uint32_t kBackId = 3003;

// A font of the 95 ASCII characters, 3 pixels a glyph, 20 pixels high (so a
// line of text is 18 high); a 30 × 25 picture; a 200 × 300 background whose
// left half is the colour key.
std::vector<testutil::PackItem> ContentImages() {
  // Item pairs each id with its image; the font is built from 95 glyph widths of 3.
  return {Item(kFontId, testutil::FontImageEbm(std::vector<int>(95, 3), 21)),
          Item(kPictureId, StripEbm(30, 25, {0x07E0})),
          Item(kBackId, StripEbm(200, 300, {0x001F}, 100))};
}

// A window that keeps the text of every link notification (valid only
// during the call) and may act on it.
class LinkOwner : public RecorderWnd {
 public:
  // Copies the link text into a std::string before calling onLink, so the callback may replace the
  // view's content. The base call then records the note as well, which is why tests find the
  // sending button in notes.back().p.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    if (type == kWndMsgLinkSelected) {
      links.emplace_back(reinterpret_cast<const char*>(a));
      if (onLink) onLink(links.back());
    }
    return RecorderWnd::OnMessage(type, p, a);
  }
  // Link names in the order they arrived.
  std::vector<std::string> links;
  // Optional action run on each link, after it has been recorded.
  std::function<void(const std::string&)> onLink;
};

// Holds the screen and the view under test; every test starts from an empty view.
class ScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_.Create(0, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    // The view spans x 40..240 and y 100..400 on the screen, so tests add 40 and 100 to
    // view-relative pen positions.
    view_ = std::make_unique<CScrollView>(kViewId, plat::Rect{40, 100, 240, 400}, &screen_, 0, 0);
  }
  void TearDown() override {
    // The view goes first so the items it deletes are queued before the flush below.
    view_.reset();
    CBaseWnd::FlushDeferredDeletes();
    // Any window still queued here means a deletion was deferred and never carried out.
    EXPECT_EQ(CBaseWnd::PendingDeleteCount(), 0);
  }

  // An item window of a size at a place (owned by the view once added).
  CBaseWnd* Box(int x, int y, int w, int h, int32_t id = 1) {
    // Created as a child of the screen; AddItem reparents it to the view, which then owns it.
    auto* wnd = new CBaseWnd;
    wnd->Create(id, plat::Rect{x, y, x + w, y + h}, &screen_, 0);
    return wnd;
  }
  // Items stacked 900 pixels high, laid out.
  void FillTall() {
    // Nine 100-high items with ids 500..508 make 900 pixels of content, which gives a vertical max
    // of 900 − 300 = 600.
    for (int i = 0; i < 9; ++i) view_->AddItem(Box(0, 0, 200, 100, 500 + i), kPlaceBelow);
    // Publishes the scroll ranges; only adding items does not update them.
    view_->UpdateLayout(true, true);
  }
  void Frame() {
    plat::Surface target(480, 640);
    // Drawing comes before ticking, as in a real frame; deferred scrolls are applied within this
    // pair.
    CBaseWnd::DrawTree(&screen_, target, 0, 0, target.Bounds(), 0);
    CBaseWnd::TickTree(&screen_, 0);
  }

  RecorderWnd screen_;
  std::unique_ptr<CScrollView> view_;
};

TEST_F(ScrollViewTest, PlacementStacksOnThePreviousItem) {
  struct Case {
    const char* what;
    std::vector<int32_t> placements;
    std::vector<plat::Rect> rects;
    plat::Rect content;
  };
  // Every item is 30 × 20 and starts at (5, 7).
  const Case cases[] = {
      {"below", {8, 8, 8}, {{0, 0, 30, 20}, {0, 20, 30, 40}, {0, 40, 30, 60}}, {0, 0, 30, 60}},
      {"a row to the right", {4, 4}, {{0, 0, 30, 20}, {30, 0, 60, 20}}, {0, 0, 60, 20}},
      {"left into negative x", {1, 1}, {{-30, 0, 0, 20}, {-60, 0, -30, 20}}, {-60, 0, 0, 20}},
      {"above", {0, 2}, {{5, 7, 35, 27}, {5, -13, 35, 7}}, {5, -13, 35, 27}},
      {"0 keeps its own place", {0, 0}, {{5, 7, 35, 27}, {5, 7, 35, 27}}, {5, 7, 35, 27}},
      {"1 is tested before 4", {0, 5}, {{5, 7, 35, 27}, {-25, 7, 5, 27}}, {-25, 7, 35, 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the view so each case starts from no previous item.
    view_->RemoveAllItems(true);
    // AddItem returns 0 on success.
    for (int32_t p : c.placements) EXPECT_EQ(view_->AddItem(Box(5, 7, 30, 20), p), 0);
    ASSERT_EQ(view_->GetItemCount(), static_cast<int32_t>(c.rects.size()));
    for (size_t i = 0; i < c.rects.size(); ++i) {
      const plat::Rect& r = view_->GetItemAt(static_cast<int32_t>(i))->m_rcWindow;
      EXPECT_EQ(r.left, c.rects[i].left) << i;
      EXPECT_EQ(r.top, c.rects[i].top) << i;
      EXPECT_EQ(r.right, c.rects[i].right) << i;
      EXPECT_EQ(r.bottom, c.rects[i].bottom) << i;
      EXPECT_EQ(view_->GetItemAt(static_cast<int32_t>(i))->m_pParent, view_.get());
    }
    // The content rect is the union of all item rects, for example −60..0 for the two items placed
    // to the left.
    const plat::Rect& content = view_->GetContentRect();
    EXPECT_EQ(content.left, c.content.left);
    EXPECT_EQ(content.top, c.content.top);
    EXPECT_EQ(content.right, c.content.right);
    EXPECT_EQ(content.bottom, c.content.bottom);
  }
  // A null item is refused with 512.
  EXPECT_EQ(view_->AddItem(nullptr, 8), 512);
  CBaseWnd* again = view_->GetItemAt(0);
  // The last case left two items. Adding the first one again still returns 0, but the count stays
  // at 2.
  EXPECT_EQ(view_->AddItem(again, 8), 0);
  EXPECT_EQ(view_->GetItemCount(), 2) << "an item is added once";
}

TEST_F(ScrollViewTest, LayoutPublishesRangesAndScrollToClamps) {
  // A recorder stands in for the bar, so every range or value message the view sends it can be
  // checked.
  RecorderWnd bar;
  bar.Create(kBarId, plat::Rect{250, 100, 266, 400}, &screen_, 0);
  view_->AttachScroller(kAxisVertical, kBarId, &bar);
  view_->UpdateLayout(true, true);
  const CScrollRange* v = view_->GetScrollRange(kAxisVertical);
  const CScrollRange* h = view_->GetScrollRange(kAxisHorizontal);
  // An empty view publishes a page of 1 and a max of 0 on both axes.
  EXPECT_EQ(std::vector<int32_t>({v->min, v->max, v->page, v->position}), std::vector<int32_t>({0, 0, 1, 0}))
      << "no items";
  EXPECT_EQ(std::vector<int32_t>({h->min, h->max, h->page, h->position}), std::vector<int32_t>({0, 0, 1, 0}));

  FillTall();
  EXPECT_EQ(std::vector<int32_t>({v->min, v->max, v->page, v->position}), std::vector<int32_t>({0, 600, 300, 0}));
  // The items are exactly as wide as the view, so nothing scrolls horizontally; the page equals
  // the view width.
  EXPECT_EQ(std::vector<int32_t>({h->min, h->max, h->page, h->position}), std::vector<int32_t>({0, 0, 200, 0}));
  ASSERT_EQ(bar.notes.size(), 2u);
  // The range message carries a pointer to the view's own range object, with the view id as
  // sender.
  EXPECT_EQ(bar.notes[1], (Note{kWndMsgSetScrollRange, reinterpret_cast<intptr_t>(v), kViewId}));

  // 1000 is clamped to 600, and every item moves up by 600: item 0 to −600, and item 8 from 800 to
  // 200.
  view_->ScrollTo(0, 1000);
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), 600);
  EXPECT_EQ(view_->GetItemAt(0)->m_rcWindow.top, -600);
  EXPECT_EQ(view_->GetItemAt(8)->m_rcWindow.top, 200);
  EXPECT_EQ(bar.notes.back(), (Note{kWndMsgSetValue, 600, kViewId}));
  // Both of the following calls leave the position at 600 once clamped, so the bar receives no
  // note.
  const size_t sent = bar.notes.size();
  view_->ScrollTo(0, 600);
  view_->ScrollTo(-40, 600);  // x is clamped to 0 as well
  EXPECT_EQ(bar.notes.size(), sent) << "nothing changed, nothing sent";
  view_->ScrollTo(0, -5);
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), 0);
  EXPECT_EQ(view_->GetItemAt(0)->m_rcWindow.top, 0);
  // Axis 7 is not an axis: position 0 and no range.
  EXPECT_EQ(view_->GetScrollPos(7), 0);
  EXPECT_EQ(view_->GetScrollRange(7), nullptr);
}

TEST_F(ScrollViewTest, RequestedScrollIsAppliedByTheNextDraw) {
  FillTall();
  // Only recorded; the position changes at the next Frame.
  view_->RequestScrollY(250);
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), 0);
  Frame();
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), 250);
  // Item 3 starts at 300, and 300 − 250 = 50.
  EXPECT_EQ(view_->GetItemAt(3)->m_rcWindow.top, 50);
  // A layout takes the items as unscrolled and starts again at 0.
  view_->UpdateLayout(true, true);
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), 0);
  EXPECT_EQ(view_->GetItemAt(3)->m_rcWindow.top, 50) << "the items stay where they are";
  // Asking to see an item out of view scrolls to its top.
  EXPECT_EQ(view_->EnsureVisible(508, true), 1);
  Frame();
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), 550);
  EXPECT_EQ(view_->EnsureVisible(4242, true), 0);
}

TEST_F(ScrollViewTest, RemovingItemsKeepsTheStaleAverage) {
  FillTall();
  // 900 pixels over 9 items.
  EXPECT_EQ(view_->GetAverageItemHeight(), 100);
  // 0 when the id was found; the second call gets 256 because 503 is already gone.
  EXPECT_EQ(view_->RemoveItem(503, true), 0);
  EXPECT_EQ(view_->RemoveItem(503, true), 256);
  EXPECT_EQ(view_->GetItemCount(), 8);
  EXPECT_EQ(view_->GetContentHeight(), 900) << "removing one item does not shrink the content";
  view_->RemoveAllItems(true);
  EXPECT_EQ(view_->GetItemCount(), 0);
  EXPECT_EQ(view_->GetContentHeight(), 0);
  EXPECT_EQ(view_->GetAverageItemHeight(), 100);
  view_->UpdateLayout(true, true);
  // An empty, freshly made view publishes a page of 1, but here the page is 300 after the items
  // were removed.
  EXPECT_EQ(view_->GetScrollRange(kAxisVertical)->page, 300) << "the stale average still counts";
  EXPECT_EQ(view_->GetScrollRange(kAxisVertical)->max, 0);
}

TEST_F(ScrollViewTest, HeldButtonScrollsSlowThenFast) {
  FillTall();
  CImageButton* up = new CImageButton;
  const plat::Rect upRect{250, 100, 266, 116};
  // The buttons lie outside the view, to its right; m_pOwner routes their presses to the view.
  up->CreateFromIds(kUpId, &upRect, &screen_, 0, 0, 0, 0, 0, nullptr);
  up->m_pOwner = view_.get();
  CImageButton* down = new CImageButton;
  const plat::Rect downRect{250, 380, 266, 396};
  down->CreateFromIds(kDownId, &downRect, &screen_, 0, 0, 0, 0, 0, nullptr);
  down->m_pOwner = view_.get();
  view_->SetScrollButtonId(kScrollButtonUp, kUpId);
  view_->SetScrollButtonId(kScrollButtonDown, kDownId);
  // 5 a frame at first, 10 a frame after 30 frames of holding.
  view_->SetScrollSteps(kAxisVertical, 5, 10, 30);

  // (255, 385) lies inside the down button's 380..396 rows.
  CBaseWnd::DispatchPenDown(&screen_, 255, 385, nullptr);
  EXPECT_TRUE(view_->IsScrollButtonHeld(kScrollButtonDown));
  for (int i = 0; i < 30; ++i) Frame();
  // 30 frames × 5 = 150.
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), 150) << "5 a frame for 30 ticks";
  Frame();
  Frame();
  // 150 + 2 × 10 = 170.
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), 170) << "then 10 a frame";
  CBaseWnd::DispatchPenUp(&screen_, 255, 385, nullptr);
  EXPECT_FALSE(view_->IsScrollButtonHeld(kScrollButtonDown));
  Frame();
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), 170);
  // Pressing again starts slow; up scrolls back.
  CBaseWnd::DispatchPenDown(&screen_, 255, 105, nullptr);
  Frame();
  // A new press restarts at the slow step: 170 − 5 = 165.
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), 165);
  CBaseWnd::DispatchPenUp(&screen_, 255, 105, nullptr);
  // The buttons were never added as items, so the test deletes them itself.
  delete up;
  delete down;
}

TEST_F(ScrollViewTest, DraggingTheAttachedBarReleasesHeldButtonsAndScrolls) {
  FillTall();
  CScrollBar bar;
  bar.CreateFromIds(kBarId, plat::Rect{250, 100, 266, 400}, &screen_, 0x1000, 0, 0, 0, 0, 10);
  bar.m_pOwner = view_.get();
  view_->AttachScroller(kAxisVertical, kBarId, &bar);
  // The bar shares the view's range object, so its thumb follows the view's position.
  bar.SetRange(view_->GetScrollRange(kAxisVertical));
  view_->SetScrollButtonId(kScrollButtonDown, kDownId);
  // A press message from the down button's id is enough to hold it.
  CBaseWnd::SendTo(view_.get(), kWndMsgPressed, 0, kDownId);
  ASSERT_TRUE(view_->IsScrollButtonHeld(kScrollButtonDown));
  // Span 600 on a 300-pixel bar: thumb 10, scale 290/600. A tap at 145
  // puts the position at 145 / (290/600)f = 300.
  CBaseWnd::DispatchPenDown(&screen_, 255, 100 + 145, nullptr);
  CBaseWnd::DispatchPenUp(&screen_, 255, 100 + 145, nullptr);
  EXPECT_FALSE(view_->IsScrollButtonHeld(kScrollButtonDown));
  Frame();
  // The position the bar took from the tap reaches the view by the next Frame.
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), bar.GetPosition());
  EXPECT_EQ(bar.GetPosition(), 300);
  // The view's own 25 moves the thumb and does not come back as 80.
  view_->ScrollTo(0, 100);
  // 100 × 290 / 600 ≈ 48.3, truncated to 48.
  EXPECT_EQ(bar.GetThumbRect().top, 48) << "100 × (290/600)f";
  Frame();
  EXPECT_EQ(view_->GetScrollPos(kAxisVertical), 100);
  // A 64 or 80 from anyone else goes to the parent (and still lets the
  // buttons go).
  screen_.notes.clear();
  CBaseWnd::SendTo(view_.get(), kWndMsgPressed, 0, kDownId);
  // Sender 999 is neither the bar nor a button. The view answers with kWndAnswer and passes the
  // message to its parent, the screen.
  EXPECT_EQ(CBaseWnd::SendTo(view_.get(), kWndMsgScrollChanged, 40, 999), kWndAnswer);
  EXPECT_FALSE(view_->IsScrollButtonHeld(kScrollButtonDown));
  EXPECT_EQ(screen_.notes, (std::vector<Note>{{kWndMsgScrollChanged, 40, 999}}));
}

TEST_F(ScrollViewTest, ButtonIdZeroMeansNoButton) {
  // An id of 0 matches no button slot.
  CBaseWnd::SendTo(view_.get(), kWndMsgPressed, 0, 0);
  // Slots 0..3 are checked; none is held.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(view_->IsScrollButtonHeld(i));
  EXPECT_EQ(screen_.Types(), (std::vector<uint32_t>{kWndMsgPressed})) << "passed on";
  // Slot 9 is out of range and is ignored, so it reads back as 0.
  view_->SetScrollButtonId(9, 5);
  EXPECT_EQ(view_->GetScrollButtonId(9), 0);
}

// --- Content from a section --------------------------------------------------------------

TEST_F(ScrollViewTest, ContentItemsStackUnderEachOtherAndSkippedOnesUseNoId) {
  // Keeps the images registered while the content loads and draws.
  WndPackages packs(ContentImages());
  SectionStore store(R"(
[help]
font_count=1
font_1=3001
font_1_color=10 20 30
item_count=7
1_type=1 1 4 6 150 30 1 0
1_value=first
2_value=an item without a type
3_type=1 2 0 10 100 20 0 0
4_type=2 12 5 1 3 0 0 0
4_value=0
5_type=2 12 5 1 3 0 0 0
5_value=3002
5_link=picture_page
6_type=1 3 8 4 120 0 1 0
6_value=auto height
7_type=9 0 0 0 0 0 0 0
7_value=unknown kind
)");
  ASSERT_EQ(view_->LoadContent(store["help"]), Z_OK);
  ASSERT_EQ(view_->GetFontCount(), 1);
  ASSERT_NE(view_->GetFont(1), nullptr);
  EXPECT_EQ(view_->GetFontColor(1), ZRGB(10, 20, 30));
  // first (71535), picture (71536), its link (71537), auto height (71538).
  ASSERT_EQ(view_->GetItemCount(), 4);
  // The link window counts as a content id of its own.
  EXPECT_EQ(view_->GetContentIdCount(), 4);
  struct Expect {
    int32_t id;
    plat::Rect rect;
  };
  const Expect expect[] = {
      {71535, {4, 6, 154, 36}},    // y 6 under 0
      {71536, {12, 41, 42, 66}},   // 5 under 36, the picture's size
      {71537, {12, 41, 42, 66}},   // the link covers the picture
      {71538, {8, 70, 128, 88}},   // 4 under 66, one line of 18
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CBaseWnd* item = view_->GetItemAt(i);
    EXPECT_EQ(item->m_nId, expect[i].id);
    EXPECT_EQ(item->m_rcWindow.left, expect[i].rect.left);
    EXPECT_EQ(item->m_rcWindow.top, expect[i].rect.top);
    EXPECT_EQ(item->m_rcWindow.right, expect[i].rect.right);
    EXPECT_EQ(item->m_rcWindow.bottom, expect[i].rect.bottom);
  }
  auto* first = dynamic_cast<CTextLabel*>(view_->GetItemAt(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetFont(), view_->GetFont(1));
  // The colour comes from font_1_color.
  EXPECT_EQ(first->m_dwColor, ZRGB(10, 20, 30));
  EXPECT_EQ(first->m_nAlign, kLabelAlignLeft);
  // Keyed blitting is on when debug_mode is absent.
  EXPECT_EQ(first->m_bKeyedBlit, 1);
  auto* last = dynamic_cast<CTextLabel*>(view_->GetItemAt(3));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->m_nAlign, kLabelAlignCenter);
  EXPECT_NE(dynamic_cast<CImageCtrl*>(view_->GetItemAt(1)), nullptr);
  EXPECT_EQ(view_->GetItemAt(2)->m_text, u"picture_page");
  // Content ends at 88, within the 300-pixel page.
  EXPECT_EQ(view_->GetScrollRange(kAxisVertical)->max, 0) << "laid out: 88 fit into 300";
}

TEST_F(ScrollViewTest, ContentWithoutFontsDebugAndWrapFlags) {
  SectionStore store(R"(
[plain]
item_count=2
debug_mode=1
word_wrap=1
1_type=1 2 0 0 100 20 5 0
1_value=right aligned
2_type=1 7 0 0 100 20 0 0
)");
  // With no fonts in the section, labels fall back to the default font.
  ASSERT_EQ(view_->LoadContent(store["plain"]), Z_OK);
  ASSERT_EQ(view_->GetItemCount(), 1) << "a text without a value is skipped";
  auto* label = dynamic_cast<CTextLabel*>(view_->GetItemAt(0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetFont(), nullptr) << "font 5 does not exist: the default font";
  EXPECT_EQ(label->m_dwColor, 0u);
  EXPECT_EQ(label->m_nAlign, kLabelAlignRight);
  // debug_mode=1 turns keyed blitting off; word_wrap=1 sets the wrap style.
  EXPECT_EQ(label->m_bKeyedBlit, 0) << "debug mode";
  EXPECT_NE(label->m_dwStyle & kLabelStyleWordWrap, 0u);
  // A null section fails and still clears the items loaded before.
  EXPECT_EQ(view_->LoadContent(nullptr), ZE_FAIL);
  EXPECT_EQ(view_->GetItemCount(), 0);
}

TEST_F(ScrollViewTest, SubstitutionsReplaceOnlyWholeTexts) {
  SectionStore store(R"(
[page]
item_count=3
1_type=1 1 0 0 100 20 0 0
1_value=PLAYER
2_type=1 1 0 0 100 20 0 0
2_value=Hello PLAYER
3_type=1 1 0 0 100 20 0 0
3_value=NAME
)");
  // Substitutions apply in the order they were added and only to a text equal to the key. PLAYER
  // becomes NAME, and that then becomes Mira.
  EXPECT_EQ(view_->AddTextSubstitution(u"PLAYER", u"NAME"), Z_OK);
  EXPECT_EQ(view_->AddTextSubstitution(u"NAME", u"Mira"), Z_OK);
  // A null key is refused.
  EXPECT_EQ(view_->AddTextSubstitution(nullptr, u"x"), ZE_FAIL);
  ASSERT_EQ(view_->LoadContent(store["page"]), Z_OK);
  ASSERT_EQ(view_->GetItemCount(), 3);
  EXPECT_EQ(view_->GetItemAt(0)->m_text, u"Mira") << "a replaced text may match a later key";
  EXPECT_EQ(view_->GetItemAt(1)->m_text, u"Hello PLAYER");
  EXPECT_EQ(view_->GetItemAt(2)->m_text, u"Mira");
  view_->ClearTextSubstitutions();
  // With no substitutions, the texts load as written.
  view_->LoadContent(store["page"]);
  EXPECT_EQ(view_->GetItemAt(0)->m_text, u"PLAYER");
}

TEST_F(ScrollViewTest, LinkTapSends112AndOtherClicksGoToTheParent) {
  SectionStore store(R"(
[index]
item_count=2
1_type=1 1 0 0 200 40 0 0
1_value=Read about ships
1_link=ships
2_type=1 1 0 0 200 40 0 0
2_value=No link here
)");
  LinkOwner owner;
  view_->m_pOwner = &owner;
  ASSERT_EQ(view_->LoadContent(store["index"]), Z_OK);
  // Index 0 is the label, index 1 the link window laid over it.
  CBaseWnd* button = view_->GetItemAt(1);
  ASSERT_EQ(button->m_nId, kContentIdBase + 1);
  // View-relative (20, 20) lies within the first item's 200 × 40.
  CBaseWnd::DispatchPenDown(&screen_, 40 + 20, 100 + 20, nullptr);
  CBaseWnd::DispatchPenUp(&screen_, 40 + 20, 100 + 20, nullptr);
  EXPECT_EQ(owner.links, (std::vector<std::string>{"ships"}));
  ASSERT_FALSE(owner.notes.empty());
  EXPECT_EQ(owner.notes.back().p, reinterpret_cast<intptr_t>(button));
  // A tap on the plain text reaches no link.
  CBaseWnd::DispatchPenDown(&screen_, 40 + 20, 100 + 60, nullptr);
  CBaseWnd::DispatchPenUp(&screen_, 40 + 20, 100 + 60, nullptr);
  EXPECT_EQ(owner.links.size(), 1u);
  // A click from outside the content ids is passed on to the parent, not
  // the owner.
  screen_.notes.clear();
  const size_t ownerNotes = owner.notes.size();
  // Id 42 is outside the content ids.
  EXPECT_EQ(CBaseWnd::SendTo(view_.get(), kWndMsgClick, 1234, 42), kWndAnswer);
  EXPECT_EQ(screen_.notes, (std::vector<Note>{{kWndMsgClick, 1234, 42}}));
  EXPECT_EQ(owner.notes.size(), ownerNotes);
  // owner is a local that goes before TearDown destroys the view.
  view_->m_pOwner = nullptr;
}

TEST_F(ScrollViewTest, LinkLoadingANewPageFromItsOwnTapIsSafe) {
  SectionStore store(R"(
[start]
item_count=1
1_type=1 1 0 0 200 40 0 0
1_value=Go on
1_link=next
[next]
item_count=2
1_type=1 1 0 0 200 40 0 0
1_value=Second page
1_link=start
2_type=2 0 0 1 1 0 0 0
2_value=0
)");
  LinkOwner owner;
  view_->m_pOwner = &owner;
  // Loads a new page while the tapped link's own window is still handling the tap.
  owner.onLink = [&](const std::string& page) { view_->LoadContent(store[page.c_str()]); };
  ASSERT_EQ(view_->LoadContent(store["start"]), Z_OK);
  for (int i = 0; i < 3; ++i) {
    CBaseWnd::DispatchPenDown(&screen_, 60, 110, nullptr);
    CBaseWnd::DispatchPenUp(&screen_, 60, 110, nullptr);
    // The items of the replaced page must be deleted by the end of the dispatch.
    EXPECT_EQ(CBaseWnd::PendingDeleteCount(), 0) << "the old page is gone after the dispatch";
    Frame();
  }
  // (60, 110) hits the first item on either page, so the pages alternate.
  EXPECT_EQ(owner.links, (std::vector<std::string>{"next", "start", "next"}));
  EXPECT_EQ(view_->GetItemAt(0)->m_text, u"Second page");
  view_->m_pOwner = nullptr;
}

TEST_F(ScrollViewTest, ItemsDeletedElsewhereAreSkipped) {
  CBaseWnd* a = Box(0, 0, 50, 50, 1);
  CBaseWnd* b = Box(0, 0, 50, 50, 2);
  view_->AddItem(a, kPlaceBelow);
  view_->AddItem(b, kPlaceBelow);
  // Deleted behind the view's back: its slot reads as null, while b is still found by id.
  delete a;
  EXPECT_EQ(view_->GetItemAt(0), nullptr);
  EXPECT_EQ(view_->FindItem(2), b);
  // Layout, scroll and drawing must get past the empty slot.
  view_->UpdateLayout(true, true);
  view_->ScrollTo(0, 10);
  Frame();
  // The view that keeps its items only detaches them.
  CBaseWnd kept;
  kept.Create(3, plat::Rect{0, 0, 10, 10}, &screen_, 0);
  {
    // kScrollViewKeepItems makes the destructor only detach its items; kept lives on the stack.
    CScrollView keeper(9, plat::Rect{0, 0, 100, 100}, &screen_, kScrollViewKeepItems, 0);
    keeper.AddItem(&kept, 0);
  }
  EXPECT_EQ(kept.m_pParent, nullptr);
}

TEST_F(ScrollViewTest, InsertItemPlacesAgainstTheItemBefore) {
  view_->AddItem(Box(0, 0, 40, 10, 1), kPlaceBelow);
  view_->AddItem(Box(0, 0, 40, 10, 2), kPlaceBelow);
  // true moves the items after the new one: item 2 goes from 10 to 10 + 30 = 40.
  view_->InsertItem(Box(0, 0, 40, 30, 3), 1, kPlaceBelow, true);
  EXPECT_EQ(view_->GetItemAt(1)->m_nId, 3);
  EXPECT_EQ(view_->GetItemAt(1)->m_rcWindow.top, 10);
  EXPECT_EQ(view_->GetItemAt(2)->m_rcWindow.top, 40) << "moved on by the new item's height";
  // false leaves the other items in place.
  view_->InsertItem(Box(0, 0, 40, 5, 4), 0, kPlaceBelow, false);
  EXPECT_EQ(view_->GetItemAt(0)->m_rcWindow.top, 0) << "nothing before index 0";
  // An index past the end appends after item 2, which ends at 40 + 10 = 50.
  view_->InsertItem(Box(0, 0, 40, 5, 5), 99, kPlaceBelow, false);
  EXPECT_EQ(view_->GetItemAt(4)->m_nId, 5);
  EXPECT_EQ(view_->GetItemAt(4)->m_rcWindow.top, 50);
  EXPECT_EQ(view_->InsertItem(nullptr, 0, 0, false), 512);
}

TEST_F(ScrollViewTest, BackgroundDrawsTapsAndSurvivesRelease) {
  WndPackages packs(ContentImages());
  // A background sprite spans the whole 200 × 300 view; with kScrollViewTransparentTap, taps are
  // tested against it.
  CScrollView view(7, plat::Rect{10, 20, 210, 320}, &screen_, kScrollViewTransparentTap, kBackId);
  ASSERT_NE(view.GetBackSprite(), nullptr);
  plat::Surface target(480, 640);
  uitest::DrawAll(&screen_, target);
  // x 150 is in the background's right half.
  EXPECT_EQ(target.GetPixel(10 + 150, 20 + 10), 0x001F);
  // A pen-up on a key pixel tells the parent with 64, an opaque one does not.
  EXPECT_EQ(view.PenUp(50, 10, nullptr), Z_OK);
  EXPECT_EQ(view.PenUp(150, 10, nullptr), Z_OK);
  EXPECT_EQ(screen_.notes, (std::vector<Note>{{kWndMsgSliderChanged, reinterpret_cast<intptr_t>(&view), 7}}));
  // Releasing surfaces drops the sprite, and restoring loads it again.
  EXPECT_EQ(CBaseWnd::SendTo(&view, kWndMsgReleaseSurfaces, 0, 0), kWndAnswer);
  EXPECT_EQ(view.GetBackSprite(), nullptr);
  EXPECT_EQ(CBaseWnd::SendTo(&view, kWndMsgRestoreSurfaces, 0, 0), kWndAnswer);
  EXPECT_NE(view.GetBackSprite(), nullptr);
  view.m_bVisible = 0;
  // A hidden view refuses pen-up.
  EXPECT_EQ(view.PenUp(50, 10, nullptr), ZE_FAIL);
}

}  // namespace
