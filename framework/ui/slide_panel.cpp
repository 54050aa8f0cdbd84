/*
 * Animates a panel between an expanded and a collapsed rectangle, and owns the child windows added
 * as its items. SetupSlide stores both rectangles and works out, for each edge, its distance and
 * the angle step of a sine ease. Collapse or Expand then either jumps to the other rectangle or
 * starts an animation. While it animates, each DrawSnapshot call moves the edges one step through
 * StepEdges and blits the part of the Collapse snapshot that fits the current rectangle. Once no
 * edge moves, EndAnimation settles the rectangle and flips the collapsed state.
 */
#include "framework/ui/slide_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/core/res_pack.h"
#include "framework/ui/state_image.h"
#include "platform/kit/blit.h"

namespace {

// The ease runs each edge's angle from 0 up to a quarter turn, kPi * 0.5.
constexpr double kPi = 3.1415926535;

// Returns the coordinate of the edge by reference, so a loop index can read or move any edge; any
// value past kTop gives the bottom.
int& EdgeOf(plat::Rect& r, int edge) {
  switch (edge) {
    case CSlidePanel::kLeft: return r.left;
    case CSlidePanel::kRight: return r.right;
    case CSlidePanel::kTop: return r.top;
    default: return r.bottom;
  }
}

// Works on a copy so the reference overload can serve a const rectangle; only the value comes
// back.
int EdgeOf(const plat::Rect& r, int edge) {
  plat::Rect copy = r;
  return EdgeOf(copy, edge);
}

// +1 for the edges that move in (grow) while the panel collapses to a
// smaller rectangle, -1 for the others.
int InwardSign(int edge) { return edge == CSlidePanel::kLeft || edge == CSlidePanel::kTop ? 1 : -1; }

}  // namespace

CSlidePanel::CSlidePanel() = default;

CSlidePanel::~CSlidePanel() { RemoveAllItems(); }

// --- Creation ----------------------------------------------------------------------

ZRESULT CSlidePanel::CreateCommon(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                  uint32_t style) {
  // The base result is not checked: the create functions return only the snapshot's result.
  CBaseWnd::Create(id, rect, parent, style);
  m_rcCurrent = rect;
  m_bTapTransparent = (style & kSlidePanelTapTransparent) != 0;
  return Z_OK;
}

// Takes the colour key of the background's current frame, which PenUp compares pixels against;
// without a frame the default key stays.
void CSlidePanel::TakeBackground(uint32_t id) {
  m_nBackgroundId = id;
  m_bHasBackground = true;
  if (const CImageSurface* frame = m_background.GetFrameSurface(-1)) m_keyColor = frame->ColorKey();
}

ZRESULT CSlidePanel::FinishCreate(const plat::Rect& rect) {
  // The snapshot has the creation rectangle's size, and Collapse's drawing of the expanded
  // rectangle is clipped to it.
  return m_snapshot.Create(rect.Width(), rect.Height()) ? Z_OK : Z_E_OUTOFMEMORY;
}

ZRESULT CSlidePanel::CreateFromId(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                  uint32_t style, uint32_t imageId) {
  CreateCommon(id, rect, parent, style);
  // A missing package list, package or image, or an image without frames, leaves the panel without
  // a background; this is not an error.
  if (g_pWndPackList != nullptr && imageId != 0) {
    CResPack* pack = g_pWndPackList->FindPack(imageId);
    if (pack != nullptr && m_background.LoadFromPack(pack, imageId) == Z_OK &&
        m_background.GetFrameCount() > 0)
      TakeBackground(imageId);
  }
  return FinishCreate(rect);
}

ZRESULT CSlidePanel::CreateFromSurface(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                       uint32_t style, const CSprite* sprite) {
  CreateCommon(id, rect, parent, style);
  // kFromSurface is recorded as the background id when the frames come from a sprite.
  if (sprite != nullptr && m_background.Assign(*sprite) == Z_OK && m_background.GetFrameCount() > 0)
    TakeBackground(kFromSurface);
  return FinishCreate(rect);
}

CSprite* CSlidePanel::GetSprite() { return m_bHasBackground ? &m_background : nullptr; }

// --- Items ---------------------------------------------------------------------------

ZRESULT CSlidePanel::AddItem(CBaseWnd* wnd) {
  if (wnd == nullptr) return static_cast<ZRESULT>(512);
  const CWndRef ref(wnd);
  // An existing item returns 0 and is neither added nor inserted as a child a second time.
  if (m_items.Find(ref) >= 0) return Z_OK;
  m_items.Add(ref);
  InsertChild(wnd);
  return Z_OK;
}

CBaseWnd* CSlidePanel::FindItem(int32_t id) const {
  for (const CWndRef& ref : m_items) {
    CBaseWnd* item = ref.Get();
    if (item != nullptr && item->m_nId == id) return item;
  }
  return nullptr;
}

ZRESULT CSlidePanel::RemoveItem(int32_t id) {
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CBaseWnd* item = m_items[i].Get();
    if (item == nullptr || item->m_nId != id) continue;
    // Only the first live match is handled: it leaves the list and the tree before it is deleted.
    m_items.RemoveAt(i);
    RemoveChild(item);
    delete item;
    return Z_OK;
  }
  // kWndNoReceiver (256) when no live item has the id.
  return static_cast<ZRESULT>(kWndNoReceiver);
}

ZRESULT CSlidePanel::RemoveAllItems() {
  // Taken out of the list first: an item's destructor may reach the panel.
  CPointerArray<CWndRef> items(std::move(m_items));
  for (const CWndRef& ref : items) {
    CBaseWnd* item = ref.Get();
    if (item == nullptr) continue;  // deleted by someone else meanwhile
    RemoveChild(item);
    delete item;
  }
  return Z_OK;
}

// --- Sliding ---------------------------------------------------------------------------

void CSlidePanel::SetupSlide(const plat::Rect& expanded, const plat::Rect& collapsed, int32_t speed,
                             bool topRows, bool leftAnchored) {
  m_rcExpanded = expanded;
  m_rcCollapsed = collapsed;
  m_nSpeed = speed;
  m_bTopRows = topRows;
  m_bLeftAnchored = leftAnchored;
  for (int e = 0; e < kEdgeCount; ++e) {
    // The delta is collapsed minus expanded, so its sign follows the edge. Collapsing
    // {0,0,200,100} to {0,0,200,40} gives the bottom a delta of -60, and the other three edges 0,
    // so they do not move.
    const int32_t delta = EdgeOf(collapsed, e) - EdgeOf(expanded, e);
    m_bEdgeMoving[e] = delta != 0;
    m_nDelta[e] = delta;
    m_dAngle[e] = 0.0;
    if (delta == 0) continue;
    // Frames the edge takes; an edge closer than the speed (or a speed that
    // is not positive) gets there in one frame.
    const int32_t frames = speed > 0 ? std::abs(delta) / speed : 0;
    // Example: a delta of -60 at speed 10 takes 6 frames, so the angle grows by pi/12 per frame
    // and reaches a quarter turn in the sixth.
    m_dStep[e] = frames > 0 ? (kPi * 0.5) / static_cast<double>(frames) : kPi * 0.5;
  }
}

void CSlidePanel::StartAnimation() {
  // Every angle restarts at 0, so each slide begins on the far rectangle; m_bSnapshot stays raised
  // until EndAnimation clears it.
  for (double& angle : m_dAngle) angle = 0.0;
  m_bAnimating = true;
  m_bSnapshot = 1;
}

void CSlidePanel::Collapse(bool animate) {
  // m_bCollapsed flips only when an animation ends, so a call made during a slide is ignored.
  if (m_bCollapsed || m_bAnimating) return;
  if (m_snapshot.IsValid()) {
    // Filled with the key colour first, so pixels that no window paints hold that colour rather
    // than what an earlier snapshot left.
    m_snapshot.Fill(plat::kColorKey565);
    const plat::Rect& e = m_rcExpanded;
    const plat::Rect clip{e.left, e.top, e.left + m_snapshot.Width(), e.top + m_snapshot.Height()};
    // Shifted by the expanded top-left, so the expanded rectangle lands at 0,0 of the snapshot.
    // The snapshot is taken even for an instant collapse, because Expand reuses it.
    DrawTreeEntry(this, m_snapshot, -e.left, -e.top, clip, 0);
  }
  if (animate) {
    StartAnimation();
    return;
  }
  // Without animation, the current and window rectangles both jump at once.
  m_rcCurrent = m_rcCollapsed;
  m_rcWindow = m_rcCollapsed;
  m_bCollapsed = true;
}

void CSlidePanel::Expand(bool animate) {
  // Expand takes no snapshot: its animation shows the one from the last Collapse.
  if (!m_bCollapsed || m_bAnimating) return;
  if (animate) {
    StartAnimation();
    return;
  }
  m_rcCurrent = m_rcExpanded;
  m_rcWindow = m_rcExpanded;
  m_bCollapsed = false;
}

bool CSlidePanel::StepEdges() {
  // Collapsing heads for the collapsed rectangle, expanding for the expanded.
  const plat::Rect& end = m_bCollapsed ? m_rcExpanded : m_rcCollapsed;
  bool moved = false;
  for (int e = 0; e < kEdgeCount; ++e) {
    if (!m_bEdgeMoving[e]) continue;
    int& edge = EdgeOf(m_rcCurrent, e);
    const int target = EdgeOf(end, e);
    // Collapsing, the edges move in; expanding, out.
    const int sign = m_bCollapsed ? -InwardSign(e) : InwardSign(e);
    // An edge already at or past its target for this direction is left alone; when every edge is,
    // false ends the animation.
    if ((target - edge) * sign <= 0) continue;
    m_dAngle[e] += m_dStep[e];
    // k falls from 1 to 0 as the sine rises, and squaring it makes the edge move fast at first and
    // then settle. Collapsing the bottom edge above (target 40, delta -60), the first step has
    // sin(pi/12) at about 0.259 and k squared at about 0.549. That gives rest -32, so the edge
    // goes to 72.
    const double k = 1.0 - std::sin(m_dAngle[e]);
    const int32_t rest = static_cast<int32_t>(m_nDelta[e] * (k * k));
    // At angle 0 this places the edge on the far rectangle. Collapsing, target minus delta is the
    // expanded edge; expanding, target plus delta is the collapsed edge.
    edge = m_bCollapsed ? target + rest : target - rest;
    moved = true;
  }
  return moved;
}

void CSlidePanel::EndAnimation() {
  // Chosen before the flip, this is the rectangle StepEdges was heading for, so truncation in the
  // last steps leaves no residue.
  m_rcCurrent = m_bCollapsed ? m_rcExpanded : m_rcCollapsed;
  m_rcWindow = m_rcCurrent;
  m_bCollapsed = !m_bCollapsed;
  m_bAnimating = false;
  m_bSnapshot = 0;
}

ZRESULT CSlidePanel::DrawSnapshot(plat::Surface& target, int x, int y, intptr_t) {
  if (!m_bVisible || !m_bAnimating) return Z_OK;
  // The step comes first. The frame in which nothing moves ends the animation and still draws the
  // snapshot at the final rectangle.
  if (!StepEdges()) EndAnimation();
  const plat::Rect& e = m_rcExpanded;
  const plat::Rect& c = m_rcCurrent;
  const int h = c.Height();
  const int fullHeight = e.Height();
  // The source is in snapshot coordinates: the current columns relative to the expanded left, and
  // either the top or the bottom h rows. With an expanded height of 100 and a current height of
  // 72, topRows takes rows 0 to 72; otherwise it takes rows 28 to 100.
  const plat::Rect source{c.left - e.left, m_bTopRows ? 0 : fullHeight - h, c.right - e.left,
                          m_bTopRows ? h : fullHeight};
  // The rectangle coordinates are added to x and y. Horizontally the placement follows
  // leftAnchored, not the current left edge.
  const int dx = x + (m_bLeftAnchored ? e.left : e.right - c.Width());
  const int dy = y + c.top;
  plat::BlitFx fx;
  const uint32_t flags = WndBlitFlags(*this, &fx);
  if (m_snapshot.IsValid() && !source.IsEmpty())
    plat::Blit(target, dx, dy, m_snapshot, &source, flags, &fx);
  return Z_OK;
}

// --- Drawing, ticking, input -----------------------------------------------------------

ZRESULT CSlidePanel::Draw(plat::Surface& target, int x, int y, intptr_t) {
  // Only the background is painted here.
  if (!m_bVisible || !m_bHasBackground) return Z_OK;
  DrawWndImage(*this, target, x, y, m_background, nullptr);
  return Z_OK;
}

ZRESULT CSlidePanel::Tick(uint32_t) {
  // Advances only the background's animation; the slide itself advances in DrawSnapshot.
  if (m_bHasBackground) m_background.Tick();
  return Z_OK;
}

ZRESULT CSlidePanel::PenUp(int x, int y, const ZPoint*) {
  if (!m_bVisible) return ZE_FAIL;
  if (m_bTapTransparent && m_bHasBackground) {
    const CImageSurface* frame = m_background.GetFrameSurface(-1);
    uint16_t pixel = 0;
    // Tests the pixel under the pen in the background's current frame. Only an exact match with
    // the key colour sends the notification, carrying the panel and its id; the result is 0 either
    // way.
    if (frame != nullptr && plat::ReadPixel(*frame, x, y, &pixel) && pixel == m_keyColor)
      NotifyParent(kWndMsgPanelTapped, reinterpret_cast<intptr_t>(this), m_nId);
  }
  return Z_OK;
}

intptr_t CSlidePanel::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  return NotifyParent(type, p, a);
}
