/*
 * A scrolling container for child windows, each kept as a weak reference with a placement code in
 * a parallel list. Adding items grows a content rectangle, and UpdateLayout turns that rectangle
 * into one scroll range per axis and publishes them to the attached scrollers. Scroll requests are
 * only recorded; Draw applies them, then steps the position for held scroll buttons, moving every
 * item by the change. Tick counts down the delay before held buttons switch from the slow step to
 * the fast one. OnMessage maps button presses, scroller changes and content link clicks onto this
 * state. LoadContent builds text and image items from a data section, stacking them downward with
 * optional link buttons.
 */
#include "framework/ui/scroll_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/ui/image_button.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/state_image.h"
#include "framework/ui/text_label.h"
#include "platform/kit/blit.h"

namespace {

// Content sections are data: counts beyond these are taken as corrupt and
// cut, so that a broken count cannot make a load run for minutes.
constexpr int32_t kMaxContentFonts = 256;
constexpr int32_t kMaxContentItems = 65536;

// Answers of the item calls.
constexpr int32_t kNoItem = 256;
// RemoveItem answers kNoItem when no live item has the id. AddItem and InsertItem answer
// kNullWindow for a null window. Their success answer, like that for an already listed window, is
// 0.
constexpr int32_t kNullWindow = 512;

// The union of two rectangles; an empty one adds nothing.
plat::Rect UnionRect(const plat::Rect& a, const plat::Rect& b) {
  // An empty rectangle is the identity, so a union started from an empty Rect is not pulled toward
  // the origin: empty ∪ {10,10,20,20} is {10,10,20,20}.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return plat::Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

bool Intersects(const plat::Rect& a, const plat::Rect& b) {
  // The comparison is strict, so rectangles that only touch do not intersect: {0,0,10,10} and
  // {10,0,20,10} give 10 < 10, which is false.
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool Contains(const plat::Rect& outer, const plat::Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Key(int item, const char* suffix) {
  char key[48];
  // Builds data keys, for example item 3 with "_link" gives "3_link".
  std::snprintf(key, sizeof key, "%d%s", item, suffix);
  return key;
}

uint32_t AlignmentOf(int code) {
  // Code 1 is left, 2 is right, and every other code, 0 included, is centre.
  switch (code) {
    case 1: return kLabelAlignLeft;
    case 2: return kLabelAlignRight;
    default: return kLabelAlignCenter;
  }
}

// A message to a window that may have died since it was attached.
void SendIfAlive(const CWndRef& target, uint32_t type, intptr_t p, intptr_t a) {
  if (CBaseWnd* wnd = target.Get()) CBaseWnd::SendTo(wnd, type, p, a);
}

}  // namespace

CScrollView::CScrollView() = default;

CScrollView::CScrollView(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                         uint32_t backId) {
  CScrollView::CreateFromId(id, rect, parent, style, backId);
}

CScrollView::~CScrollView() {
  // With kScrollViewKeepItems the items are only detached, not deleted.
  RemoveAllItems((m_dwStyle & kScrollViewKeepItems) == 0);
  FreeFonts();
}

// --- Creation -------------------------------------------------------------------------------

ZRESULT CScrollView::CreateFromId(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                  uint32_t backId) {
  CBaseWnd::Create(id, rect, parent, style);
  // PenUp reads this flag.
  m_bTransparentTap = (style & kScrollViewTransparentTap) ? 1 : 0;
  ZRESULT result = Z_OK;
  // Without packages or with backId 0 there is no background, and the result stays Z_OK.
  if (g_pWndPackList != nullptr && backId != 0) {
    result = m_back.LoadFromPack(g_pWndPackList->FindPack(backId), backId);
    if (result == Z_OK) {
      m_bBackLoaded = 1;
      m_nBackId = backId;
      if (const CImageSurface* frame = m_back.GetFrameSurface(0)) m_backColorKey = frame->ColorKey();
    }
  }
  // The page starts at the origin with the window's size.
  m_rcPage = plat::Rect{0, 0, rect.Width(), rect.Height()};
  return result;
}

ZRESULT CScrollView::CreateFromSurface(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                       uint32_t style, const CSprite* back) {
  CBaseWnd::Create(id, rect, parent, style);
  m_bTransparentTap = (style & kScrollViewTransparentTap) ? 1 : 0;
  ZRESULT result = Z_OK;
  if (back != nullptr) {
    // The background counts as loaded whatever Assign returned. kSharedId keeps the surface
    // messages from releasing or reloading it.
    result = m_back.Assign(*back);
    m_bBackLoaded = 1;
    m_nBackId = kSharedId;
    if (const CImageSurface* frame = m_back.GetFrameSurface(0)) m_backColorKey = frame->ColorKey();
  }
  m_rcPage = plat::Rect{0, 0, rect.Width(), rect.Height()};
  return result;
}

// --- Items -------------------------------------------------------------------------------------

CBaseWnd* CScrollView::LiveItem(int index) const {
  // Out-of-range indexes and references to windows that have died both give null, which every
  // caller treats as "skip".
  if (index < 0 || index >= m_items.GetSize()) return nullptr;
  return m_items[index].Get();
}

void CScrollView::Place(CBaseWnd* wnd, int32_t placement, const plat::Rect& reference) {
  // m_rcNewItem is set before any early return, so callers always read the item's final rectangle
  // from it.
  m_rcNewItem = wnd->m_rcWindow;
  const int w = m_rcNewItem.Width();
  const int h = m_rcNewItem.Height();
  int left = 0, top = 0;
  // The first set bit wins, in the order left, above, right, below. With reference {0,0,100,20}, a
  // 100x30 item placed below becomes {0,20,100,50}.
  if (placement & kPlaceLeft) {
    left = reference.left - w;
    top = reference.top;
  } else if (placement & kPlaceAbove) {
    left = reference.left;
    top = reference.top - h;
  } else if (placement & kPlaceRight) {
    left = reference.right;
    top = reference.top;
  } else if (placement & kPlaceBelow) {
    left = reference.left;
    top = reference.bottom;
  } else {
    return;  // keeps its own rectangle
  }
  m_rcNewItem = plat::Rect{left, top, left + w, top + h};
  wnd->SetRect(&m_rcNewItem);
}

void CScrollView::GrowContent(const plat::Rect& rect) {
  // Content only grows here. It shrinks only through a recompute in UpdateLayout or through
  // RemoveAllItems.
  m_rcContent = UnionRect(m_rcContent, rect);
  m_nContentWidth = m_rcContent.Width();
  m_nContentHeight = m_rcContent.Height();
}

int32_t CScrollView::AddItem(CBaseWnd* wnd, int32_t placement) {
  if (wnd == nullptr) return kNullWindow;
  // A window already listed is left as it is and still answers 0.
  if (m_items.Find(CWndRef(wnd)) >= 0) return 0;
  m_rcNewItem = wnd->m_rcWindow;
  if (placement != 0) {
    // The reference is the last listed item. When that item has died or the list is empty, the
    // reference is an empty rectangle at the origin.
    CBaseWnd* last = LiveItem(m_items.GetSize() - 1);
    m_rcReference = last != nullptr ? last->m_rcWindow : plat::Rect{};
    Place(wnd, placement, m_rcReference);
  }
  GrowContent(m_rcNewItem);
  // Placements and items share indexes, so both lists must always change together.
  m_placements.Add(placement);
  m_items.Add(CWndRef(wnd));
  InsertChild(wnd);
  return 0;
}

int32_t CScrollView::InsertItem(CBaseWnd* wnd, int32_t index, int32_t placement, bool shift) {
  if (wnd == nullptr) return kNullWindow;
  const int count = m_items.GetSize();
  // A negative index, or a placed insert at or past the end, becomes an append. An unplaced insert
  // past the end is clamped to the end.
  if (index < 0 || (placement != 0 && index >= count)) return AddItem(wnd, placement);
  if (m_items.Find(CWndRef(wnd)) >= 0) return 0;
  if (index > count) index = count;
  m_rcNewItem = wnd->m_rcWindow;
  if (placement != 0) {
    // The reference is the item before the slot; index 0 uses an empty rectangle.
    CBaseWnd* before = LiveItem(index - 1);
    m_rcReference = before != nullptr ? before->m_rcWindow : plat::Rect{};
    Place(wnd, placement, m_rcReference);
  }
  GrowContent(m_rcNewItem);
  // Following placed items move by the new item's size in its direction. Unplaced items stay where
  // they are. For example, inserting a 30-high item below shifts every placed item from index
  // onward down 30.
  if (shift && placement != 0) {
    const int w = m_rcNewItem.Width();
    const int h = m_rcNewItem.Height();
    int dx = 0, dy = 0;
    if (placement & kPlaceLeft)
      dx = -w;
    else if (placement & kPlaceAbove)
      dy = -h;
    else if (placement & kPlaceRight)
      dx = w;
    else if (placement & kPlaceBelow)
      dy = h;
    // The loop runs before InsertAt, so these indexes are still the old ones and the new item is
    // not moved.
    for (int i = index; i < count; ++i) {
      CBaseWnd* item = LiveItem(i);
      if (item != nullptr && m_placements[i] != 0) {
        item->OffsetBy(dx, dy);
        GrowContent(item->m_rcWindow);
      }
    }
  }
  m_placements.InsertAt(index, placement);
  m_items.InsertAt(index, CWndRef(wnd));
  InsertChild(wnd);
  return 0;
}

void CScrollView::DropItem(const CWndRef& ref, bool deleteItem) {
  // A dead reference means the window has already gone, so there is nothing to detach.
  CBaseWnd* wnd = ref.Get();
  if (wnd == nullptr) return;
  // The window is detached only if it is still this view's child.
  if (wnd->m_pParent == this) RemoveChild(wnd);
  if (deleteItem) {
    // The item may be the window whose handler is running (a link tap that
    // replaces the content): it goes when no pass runs any more.
    wnd->DeleteLater();
    FlushDeferredDeletes();
  }
}

int32_t CScrollView::RemoveItem(int32_t id, bool deleteItem) {
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CBaseWnd* item = LiveItem(i);
    if (item == nullptr || item->m_nId != id) continue;
    // The reference is copied before RemoveAt invalidates the slot it was in.
    const CWndRef ref = m_items[i];
    m_items.RemoveAt(i);
    m_placements.RemoveAt(i);
    DropItem(ref, deleteItem);
    return 0;
  }
  // Only the first live match is removed.
  return kNoItem;
}

void CScrollView::RemoveAllItems(bool deleteItem) {
  // Taken out of the lists first: deleting an item must not find itself
  // still listed.
  std::vector<CWndRef> items(m_items.begin(), m_items.end());
  m_items.RemoveAll();
  m_placements.RemoveAll();
  for (const CWndRef& item : items) DropItem(item, deleteItem);
  // The averages and the ranges stay as they were until the next UpdateLayout.
  m_rcContent = plat::Rect{};
  m_nContentWidth = 0;
  m_nContentHeight = 0;
}

CBaseWnd* CScrollView::FindItem(int32_t id) const {
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CBaseWnd* item = LiveItem(i);
    if (item != nullptr && item->m_nId == id) return item;
  }
  return nullptr;
}

CBaseWnd* CScrollView::GetItemAt(int32_t index) const { return LiveItem(index); }

// --- Scrolling ----------------------------------------------------------------------------------

void CScrollView::UpdateLayout(bool keep, bool recompute) {
  // The former corner is read before the page is reset, so that a non-keeping layout can request
  // it again.
  const int formerLeft = m_rcPage.left;
  const int formerTop = m_rcPage.top;
  m_rcPage = plat::Rect{0, 0, m_rcPage.Width(), m_rcPage.Height()};

  // A recompute rebuilds the content from all live items and averages their sizes. For example,
  // heights 20, 30 and 40 give an average of 30. With no live items the old averages stay.
  if (recompute && m_items.GetSize() > 0) {
    m_rcContent = plat::Rect{};
    int64_t sumWidth = 0, sumHeight = 0;
    int live = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
      CBaseWnd* item = LiveItem(i);
      if (item == nullptr) continue;
      m_rcContent = UnionRect(m_rcContent, item->m_rcWindow);
      sumWidth += item->m_rcWindow.Width();
      sumHeight += item->m_rcWindow.Height();
      ++live;
    }
    if (live > 0) {
      m_nAverageWidth = static_cast<int32_t>(sumWidth / live);
      m_nAverageHeight = static_cast<int32_t>(sumHeight / live);
    }
  }
  m_nContentWidth = m_rcContent.Width();
  m_nContentHeight = m_rcContent.Height();

  // The page is the window size only when the average is positive, otherwise 1. Content 500 high
  // in a 200-high window gives {0,300,200,0}; with no average it gives {0,499,1,0}.
  const int32_t pageWidth = m_nAverageWidth > 0 ? m_rcWindow.Width() : 1;
  const int32_t pageHeight = m_nAverageHeight > 0 ? m_rcWindow.Height() : 1;
  // Both ranges restart at position 0.
  m_ranges[kAxisHorizontal] =
      CScrollRange{0, std::max(m_nContentWidth - pageWidth, 0), pageWidth, 0};
  m_ranges[kAxisVertical] =
      CScrollRange{0, std::max(m_nContentHeight - pageHeight, 0), pageHeight, 0};

  // The requested scroll is applied at the next Draw.
  if (!keep && (m_nContentWidth > 0 || m_nContentHeight > 0)) RequestScroll(formerLeft, formerTop);

  // Vertical goes first. The pointer refers to this view's own record.
  for (int axis : {kAxisVertical, kAxisHorizontal})
    SendIfAlive(m_scrollers[axis], kWndMsgSetScrollRange,
                  reinterpret_cast<intptr_t>(&m_ranges[axis]), m_nId);
}

void CScrollView::RequestScroll(int32_t x, int32_t y) {
  // Only the latest request is kept; Draw applies it.
  m_bPendingScroll = 1;
  m_ptPending = ZPoint{x, y};
}

void CScrollView::RequestScrollX(int32_t x) {
  RequestScroll(x, m_ranges[kAxisVertical].position);
}

void CScrollView::RequestScrollY(int32_t y) {
  RequestScroll(m_ranges[kAxisHorizontal].position, y);
}

void CScrollView::ScrollTo(int32_t x, int32_t y) {
  CScrollRange& h = m_ranges[kAxisHorizontal];
  CScrollRange& v = m_ranges[kAxisVertical];
  // The maximum is checked first, so if max were below min, min would win. The ranges built here
  // always have max >= min = 0.
  if (x > h.max) x = h.max;
  if (x < h.min) x = h.min;
  if (y > v.max) y = v.max;
  if (y < v.min) y = v.min;
  const int32_t oldX = h.position;
  const int32_t oldY = v.position;
  // Without a change there are no messages and no offsets.
  if (x == oldX && y == oldY) return;
  // Only a scroller whose axis changed is told, with this view's id.
  if (x != oldX) SendIfAlive(m_scrollers[kAxisHorizontal], kWndMsgSetValue, x, m_nId);
  if (y != oldY) SendIfAlive(m_scrollers[kAxisVertical], kWndMsgSetValue, y, m_nId);
  h.position = x;
  v.position = y;
  // Items move opposite to the position: scrolling from 0 to 50 vertically gives dy = -50, which
  // lifts every item by 50.
  const int dx = oldX - x;
  const int dy = oldY - y;
  for (int i = 0; i < m_items.GetSize(); ++i)
    if (CBaseWnd* item = LiveItem(i)) item->OffsetBy(dx, dy);
}

int32_t CScrollView::EnsureVisible(int32_t id, bool partial) {
  CBaseWnd* item = FindItem(id);
  // The answer is 0 only for an unknown id, and 1 otherwise, even when no scroll is needed.
  if (item == nullptr) return 0;
  const plat::Rect area{0, 0, m_rcWindow.Width(), m_rcWindow.Height()};
  const plat::Rect& r = item->m_rcWindow;
  // Only the vertical position is requested, set to the item's current top. With partial false, an
  // item at {0,180,100,230} in a 200-high window intersects the window but is not contained in it,
  // so a scroll is requested.
  if (!Intersects(r, area) || (!partial && !Contains(area, r))) RequestScrollY(r.top);
  return 1;
}

void CScrollView::SetScrollButtonId(int index, int32_t id) {
  // Indexes outside 0 to 3 are ignored.
  if (index >= 0 && index < 4) m_nButtonIds[index] = id;
}

int32_t CScrollView::GetScrollButtonId(int index) const {
  return (index >= 0 && index < 4) ? m_nButtonIds[index] : 0;
}

void CScrollView::AttachScroller(int axis, int32_t id, CBaseWnd* scroller) {
  // Any axis value other than the two constants is ignored.
  if (axis != kAxisVertical && axis != kAxisHorizontal) return;
  m_nScrollerIds[axis] = id;
  m_scrollers[axis] = CWndRef(scroller);
}

int32_t CScrollView::GetScrollerId(int axis) const {
  return (axis == kAxisVertical || axis == kAxisHorizontal) ? m_nScrollerIds[axis] : 0;
}

CBaseWnd* CScrollView::GetScroller(int axis) const {
  return (axis == kAxisVertical || axis == kAxisHorizontal) ? m_scrollers[axis].Get() : nullptr;
}

CScrollRange* CScrollView::GetScrollRange(int axis) {
  return (axis == kAxisVertical || axis == kAxisHorizontal) ? &m_ranges[axis] : nullptr;
}

int32_t CScrollView::GetScrollPos(int axis) const {
  return (axis == kAxisVertical || axis == kAxisHorizontal) ? m_ranges[axis].position : 0;
}

void CScrollView::SetScrollSteps(int axis, int32_t slow, int32_t fast, int32_t delay) {
  if (axis != kAxisVertical && axis != kAxisHorizontal) return;
  // The delay is the number of Tick calls a held button waits before the fast step applies.
  m_steps[axis] = Steps{slow, fast, delay};
}

void CScrollView::GetScrollSteps(int axis, int32_t* slow, int32_t* fast, int32_t* delay) const {
  if (axis != kAxisVertical && axis != kAxisHorizontal) return;
  if (slow) *slow = m_steps[axis].slow;
  if (fast) *fast = m_steps[axis].fast;
  if (delay) *delay = m_steps[axis].delay;
}

void CScrollView::ReleaseScrollButtons() {
  // The countdowns are left alone; the next press resets them.
  for (int32_t& held : m_bHeld) held = 0;
}

bool CScrollView::IsScrollButtonHeld(int index) const {
  return index >= 0 && index < 4 && m_bHeld[index] != 0;
}

CSprite* CScrollView::GetBackSprite() { return m_bBackLoaded ? &m_back : nullptr; }

int CScrollView::ScrollButtonIndex(intptr_t id) const {
  // Id 0 stands for "no button".
  if (id == 0) return kNoButton;
  // If two slots share an id, the first one wins.
  for (int i = 0; i < 4; ++i)
    if (m_nButtonIds[i] == id) return i;
  return kNoButton;
}

int CScrollView::AxisOfButton(int index) {
  // Every index other than up and down counts as horizontal.
  return (index == kScrollButtonUp || index == kScrollButtonDown) ? kAxisVertical : kAxisHorizontal;
}

void CScrollView::ApplyHeldButtons() {
  for (int i = 0; i < 4; ++i) {
    if (!m_bHeld[i]) continue;
    const int axis = AxisOfButton(i);
    // While the countdown is positive the slow step applies, and after that the fast one. With
    // delay 10, slow 1 and fast 8, a held button moves 1 per Draw until Tick has counted 10, then
    // 8.
    const int32_t step = m_nCountdown[axis] > 0 ? m_steps[axis].slow : m_steps[axis].fast;
    int32_t x = m_ranges[kAxisHorizontal].position;
    int32_t y = m_ranges[kAxisVertical].position;
    switch (i) {
      case kScrollButtonUp: y -= step; break;
      case kScrollButtonDown: y += step; break;
      case kScrollButtonLeft: x -= step; break;
      // The default branch is the right button.
      default: x += step; break;
    }
    // Each held button scrolls in its own call, and ScrollTo clamps each result.
    ScrollTo(x, y);
  }
}

// --- Drawing, ticking, pen ------------------------------------------------------------------

ZRESULT CScrollView::Draw(plat::Surface& target, int x, int y, intptr_t) {
  if (!m_bVisible) return Z_OK;
  // The pending scroll goes first, so held buttons step from the requested position.
  if (m_bPendingScroll) {
    m_bPendingScroll = 0;
    ScrollTo(m_ptPending.x, m_ptPending.y);
  }
  ApplyHeldButtons();
  if (m_bBackLoaded) {
    plat::BlitFx fx;
    const uint32_t flags = WndBlitFlags(*this, &fx);
    // The draw uses the same origin clamp as the controls: a view sticking out left or top draws
    // from the parent's edge.
    m_back.Draw(target, -1, x + std::max(m_rcWindow.left, 0), y + std::max(m_rcWindow.top, 0),
                &m_rcVisible, flags, &fx);
  }
  return Z_OK;
}

ZRESULT CScrollView::DrawSnapshot(plat::Surface&, int, int, intptr_t) { return Z_OK; }

ZRESULT CScrollView::Tick(uint32_t) {
  if (m_bBackLoaded) m_back.Tick();
  // An axis counts down only while one of its buttons is held.
  if ((m_bHeld[kScrollButtonUp] || m_bHeld[kScrollButtonDown]) && m_nCountdown[kAxisVertical] > 0)
    --m_nCountdown[kAxisVertical];
  if ((m_bHeld[kScrollButtonLeft] || m_bHeld[kScrollButtonRight]) && m_nCountdown[kAxisHorizontal] > 0)
    --m_nCountdown[kAxisHorizontal];
  return Z_OK;
}

ZRESULT CScrollView::PenUp(int x, int y, const ZPoint*) {
  if (!m_bVisible) return ZE_FAIL;
  // With the transparent-tap style, a release on a colour-key pixel of the background tells the
  // parent, passing this view and its id.
  if (m_bTransparentTap && m_bBackLoaded && IsKeyPixel(m_back, x, y))
    NotifyParent(kWndMsgSliderChanged, reinterpret_cast<intptr_t>(this), m_nId);
  return Z_OK;
}

// --- Messages ---------------------------------------------------------------------------------

void CScrollView::SendLink(CBaseWnd* sender) {
  // The text travels as 8-bit text, valid only during the call.
  char* text = sender->m_text.ToAnsi();
  // The text is freed as soon as SendTo returns, so receivers must copy it.
  SendTo(NotifyTarget(), kWndMsgLinkSelected, reinterpret_cast<intptr_t>(sender),
         reinterpret_cast<intptr_t>(text));
  std::free(text);
}

intptr_t CScrollView::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  switch (type) {
    case kWndMsgClick:
      // Only clicks from content ids in [kContentIdBase, kContentIdBase + m_nContentIds) with a
      // sender are link taps. Every other click goes on to the parent.
      if (a >= kContentIdBase && a < static_cast<intptr_t>(kContentIdBase) + m_nContentIds && p != 0) {
        SendLink(reinterpret_cast<CBaseWnd*>(p));
        return 0;
      }
      break;
    case kWndMsgPressed:
    case kWndMsgReleased: {
      const int button = ScrollButtonIndex(a);
      if (button == kNoButton) break;
      // Both a press and a release reset the axis countdown to its delay.
      m_bHeld[button] = type == kWndMsgPressed ? 1 : 0;
      const int axis = AxisOfButton(button);
      m_nCountdown[axis] = m_steps[axis].delay;
      return 0;
    }
    case kWndMsgSliderChanged:
    case kWndMsgScrollChanged:
      // Any scroller or slider change stops every held button.
      ReleaseScrollButtons();
      // a is the sender's id and p the new position. A 0 id never matches, so an axis without a
      // scroller is never chosen.
      if (a != 0 && a == m_nScrollerIds[kAxisVertical]) {
        RequestScroll(m_ranges[kAxisHorizontal].position, static_cast<int32_t>(p));
        return 0;
      }
      if (a != 0 && a == m_nScrollerIds[kAxisHorizontal]) {
        RequestScroll(static_cast<int32_t>(p), m_ranges[kAxisVertical].position);
        return 0;
      }
      break;
    case kWndMsgReleaseSurfaces:
      // Shared and id-0 backgrounds are never released, because they could not be reloaded.
      if (m_bBackLoaded && m_nBackId != kSharedId && m_nBackId != 0) {
        m_back.SetResetOnLoad(0);
        m_back.Release(false);
        m_bBackLoaded = 0;
      }
      break;
    case kWndMsgRestoreSurfaces:
      if (g_pWndPackList != nullptr && !m_bBackLoaded && m_nBackId != kSharedId && m_nBackId != 0) {
        // A failed load leaves the background unloaded, so the next restore tries again.
        if (m_back.LoadFromPack(g_pWndPackList->FindPack(m_nBackId), m_nBackId) == Z_OK)
          m_bBackLoaded = 1;
      }
      break;
    default:
      break;
  }
  // Messages handled above with break also reach the parent; those that returned 0 do not.
  return NotifyParent(type, p, a);
}

// --- Content ------------------------------------------------------------------------------------

void CScrollView::FreeFonts() {
  // Only windows in m_ownedFonts are deleted. m_fonts holds what CreateFontFromSection returned
  // and is just cleared.
  for (CBitmapFont* font : m_ownedFonts) delete font;
  m_ownedFonts.clear();
  m_fonts.clear();
  m_fontColors.clear();
}

CBitmapFont* CScrollView::GetFont(int32_t index) const {
  // Font indexes are 1-based: font 1 is m_fonts[0].
  if (index < 1 || index > GetFontCount()) return nullptr;
  return m_fonts[index - 1];
}

uint32_t CScrollView::GetFontColor(int32_t index) const {
  if (index < 1 || index > GetFontCount()) return 0;
  return m_fontColors[index - 1];
}

void CScrollView::LoadFonts(const CInoSection* section) {
  FreeFonts();
  if (section == nullptr) return;
  // The count is capped at 256. A negative count runs no loop.
  const int32_t count = std::min(section->GetInt("font_count", 0), kMaxContentFonts);
  for (int i = 1; i <= count; ++i) {
    // For font 2 the keys are "font_2", "font_2_a", "font_2_chars" and "font_2_color".
    const std::string image = "font_" + std::to_string(i);
    const std::string alpha = image + "_a";
    const std::string chars = image + "_chars";
    const std::string color = image + "_color";
    CBitmapFont* font = new CBitmapFont;
    // The font is owned before creation, so FreeFonts deletes it whatever CreateFontFromSection
    // returns.
    m_ownedFonts.push_back(font);
    m_fonts.push_back(CreateFontFromSection(g_pWndPackList, font, section, image.c_str(), alpha.c_str(),
                                            chars.c_str()));
    ZColorRef value = 0;
    section->GetColor(color.c_str(), value);
    m_fontColors.push_back(value);
  }
}

ZRESULT CScrollView::AddTextSubstitution(const WCHAR* key, const WCHAR* replacement) {
  // A null key or replacement fails and adds nothing.
  if (key == nullptr || replacement == nullptr) return ZE_FAIL;
  m_substitutions.push_back(Substitution{CWideString(key), CWideString(replacement)});
  return Z_OK;
}

void CScrollView::ClearTextSubstitutions() { m_substitutions.clear(); }

void CScrollView::AddLink(const CInoSection* section, int item, CBaseWnd* target) {
  CWideString link;
  if (!section->GetString(Key(item, "_link").c_str(), link)) return;
  auto* button = new CImageButton;
  const plat::Rect rect = target->m_rcWindow;
  // The link button covers the target's rectangle. It is added unplaced, so it keeps that
  // rectangle.
  button->CreateFromIds(NextContentId(), &rect, this, 0, 0, 0, 0, 0, nullptr);
  button->SetText(link.c_str());
  AddItem(button, 0);
  // m_nContentIds counts every content window, which is how OnMessage recognises link clicks.
  ++m_nContentIds;
}

void CScrollView::AddTextItem(const CInoSection* section, int item, const int (&t)[8], bool debug,
                              bool wrap, int32_t* offset) {
  CWideString text;
  if (!section->GetString(Key(item, "_value").c_str(), text)) return;
  // Only whole texts match. Substitutions apply in order to the already replaced text, so A→B
  // followed by B→C turns A into C.
  for (const Substitution& s : m_substitutions)
    if (text == s.key) text = s.replacement;
  uint32_t style = 0;
  // The text layout is t[1] alignment, t[2] x, t[3] y, t[4] width, t[5] height and t[6] font. A
  // height of 0 or less asks the label to fit its height.
  if (t[5] <= 0) style |= kLabelStyleFitHeight;
  if (!debug) style |= kWndStyleKeyedBlit;
  if (wrap) style |= kLabelStyleWordWrap;
  CBitmapFont* font = nullptr;
  uint32_t color = 0;
  // An out-of-range font index leaves a null font and colour 0.
  if (t[6] >= 1 && t[6] <= GetFontCount()) {
    font = GetFont(t[6]);
    color = GetFontColor(t[6]);
  }
  // y is offset by the bottom of the previous item: t[2]=10, t[3]=5, t[4]=200, t[5]=0 with offset
  // 40 gives {10,45,210,45}.
  const plat::Rect rect{t[2], t[3] + *offset, t[2] + t[4], t[3] + t[5] + *offset};
  auto* label = new CTextLabel;
  label->CreateWithFont(NextContentId(), rect, this, style, font, text.c_str(), AlignmentOf(t[1]), color);
  AddItem(label, 0);
  ++m_nContentIds;
  *offset = label->m_rcWindow.bottom;
  AddLink(section, item, label);
}

void CScrollView::AddImageItem(const CInoSection* section, int item, const int (&t)[8], int32_t* offset) {
  const uint32_t imageId = section->GetUInt(Key(item, "_value").c_str(), 0);
  const uint32_t alphaId = section->GetUInt(Key(item, "_value_a").c_str(), 0);
  // An item without an image id is skipped, link included.
  if (imageId == 0) return;
  // The rectangle is zero-sized at t[1], t[2] + offset. The offset is then taken from the
  // control's own rectangle after creation.
  const plat::Rect rect{t[1], t[2] + *offset, t[1], t[2] + *offset};
  auto* image = new CImageCtrl;
  image->CreateFromIds(NextContentId(), &rect, this, kWndStyleKeyedBlit, imageId, alphaId, 10);
  image->SetAnimation(1, t[4], t[3], 0);
  AddItem(image, 0);
  ++m_nContentIds;
  *offset = image->m_rcWindow.bottom;
  AddLink(section, item, image);
}

ZRESULT CScrollView::LoadContent(const CInoSection* section) {
  // Old items are deleted even when the section is null.
  RemoveAllItems(true);
  m_nContentIds = 0;
  if (section == nullptr) return ZE_FAIL;
  // Fonts are reloaded only when the section declares some; otherwise the previous fonts stay.
  if (section->GetInt("font_count", 0) > 0) LoadFonts(section);
  const int32_t count = std::min(section->GetInt("item_count", 0), kMaxContentItems);
  const bool debug = section->GetBool("debug_mode", false);
  const bool wrap = section->GetBool("word_wrap", false);
  int32_t offset = 0;
  for (int i = 1; i <= count; ++i) {
    int t[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // An item without a type is no item.
    if (!section->GetEightInts(Key(i, "_type").c_str(), t)) continue;
    // Type 1 is text and type 2 is an image; other types are skipped.
    if (t[0] == 1)
      AddTextItem(section, i, t, debug, wrap, &offset);
    else if (t[0] == 2)
      AddImageItem(section, i, t, &offset);
  }
  // keep true requests no scroll. The recompute rebuilds the content from every item just added.
  UpdateLayout(true, true);
  return Z_OK;
}
