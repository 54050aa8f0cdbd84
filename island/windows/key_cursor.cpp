/*
 * Moves a keyboard cursor over the image buttons under a scope window and presses the one it
 * stands on. Reachable gathers the candidates depth-first in child order. Move picks the neighbour
 * of the current button, wrapping at either end, and scrolls it into its view. KeyDown turns keys
 * into Move calls or a press, and Draw outlines the current button. The cursor keeps only a weak
 * reference, and Current checks it again on each call, so a button that has vanished, been hidden
 * or left the scope counts as no button.
 */
#include "island/windows/key_cursor.h"

#include "framework/ui/scroll_view.h"
#include "platform/kit/blit.h"

namespace {

// Whether the window and every window above it up to the scope are shown
// and take input.
bool ShownUpTo(const CBaseWnd* wnd, const CBaseWnd* scope) {
  // The scope itself must also pass these checks. A chain that reaches the root without meeting
  // the scope returns false, so a button outside the scope is never current.
  for (const CBaseWnd* w = wnd; w != nullptr; w = w->m_pParent) {
    if (!w->m_bVisible || !w->m_bInputEnabled || w->IsDeletePending()) return false;
    if (w == scope) return true;
  }
  return false;
}

// A view's scroll button (it scrolls only while held).
bool IsScrollButton(const CImageButton* button) {
  // Only buttons owned by a scroll view whose id is one of that view's four scroll-button ids
  // count.
  const auto* view = dynamic_cast<const CScrollView*>(button->m_pOwner);
  if (view == nullptr) return false;
  for (int i = 0; i < 4; ++i)
    if (view->GetScrollButtonId(i) == button->m_nId) return true;
  return false;
}

void Collect(CBaseWnd* wnd, const CBaseWnd* skip, std::vector<CImageButton*>& out) {
  for (int i = 0; i < wnd->m_children.GetSize(); ++i) {
    CBaseWnd* child = wnd->m_children[i];
    // A hidden or input-disabled child is skipped along with its whole subtree, and so is skip.
    // Buttons that pass are still descended into.
    if (child == skip || !child->m_bVisible || !child->m_bInputEnabled) continue;
    if (auto* button = dynamic_cast<CImageButton*>(child)) {
      if (button->GetState() >= kButtonReleased && !IsScrollButton(button)) out.push_back(button);
    }
    Collect(child, skip, out);
  }
}

}  // namespace

CBaseWnd* CKeyCursor::ScopeOf(CBaseWnd* screen) {
  constexpr int32_t kDialogZ = 20;
  if (CBaseWnd* modal = CBaseWnd::GetModalWnd()) return modal;
  // The child list is searched from its end, so the last qualifying dialog wins.
  for (int i = screen->m_children.GetSize() - 1; i >= 0; --i) {
    CBaseWnd* child = screen->m_children[i];
    if (child->m_nZOrder >= kDialogZ && child->m_bVisible && !child->IsDeletePending()) return child;
  }
  return screen;
}

std::vector<CImageButton*> CKeyCursor::Reachable(CBaseWnd* scope, const CBaseWnd* skip) {
  std::vector<CImageButton*> out;
  if (scope != nullptr && scope->m_bVisible) Collect(scope, skip, out);
  return out;
}

CImageButton* CKeyCursor::Current(CBaseWnd* scope, const CBaseWnd* skip) const {
  auto* button = static_cast<CImageButton*>(m_current.Get());
  if (button == nullptr || !ShownUpTo(button, scope)) return nullptr;
  for (const CBaseWnd* w = button; w != nullptr; w = w->m_pParent)
    if (w == skip) return nullptr;
  return button->GetState() >= kButtonReleased ? button : nullptr;
}

void CKeyCursor::ScrollIntoView(CImageButton* button) {
  auto* view = dynamic_cast<CScrollView*>(button->m_pParent);
  if (view == nullptr) {
    // A zone on a picture that is the view's item.
    if (button->m_pParent != nullptr) view = dynamic_cast<CScrollView*>(button->m_pParent->m_pParent);
    if (view == nullptr) return;
  }
  plat::Rect r = button->m_rcWindow;
  if (button->m_pParent != view) {
    const plat::Rect& item = button->m_pParent->m_rcWindow;
    r = plat::Rect{item.left + r.left, item.top + r.top, item.left + r.right, item.top + r.bottom};
  }
  const int x = view->GetScrollPos(kAxisHorizontal), y = view->GetScrollPos(kAxisVertical);
  const int w = view->m_rcWindow.Width(), h = view->m_rcWindow.Height();
  int toX = x, toY = y;
  // Example: view height 100, scroll y 40, button top 80 and bottom 120 give toY = 40 + 120 - 100
  // = 60. When a button overflows both edges, the top or left edge wins.
  if (r.left < 0) toX = x + r.left;
  else if (r.right > w) toX = x + r.right - w;
  if (r.top < 0) toY = y + r.top;
  else if (r.bottom > h) toY = y + r.bottom - h;
  if (toX != x || toY != y) view->ScrollTo(toX, toY);
}

void CKeyCursor::Move(CBaseWnd* scope, const CBaseWnd* skip, int step) {
  const std::vector<CImageButton*> buttons = Reachable(scope, skip);
  if (buttons.empty()) {
    m_current.Reset();
    return;
  }
  const int n = static_cast<int>(buttons.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (buttons[i] == Current(scope, skip)) at = i;
  // From nowhere, forward starts at the first and backward at the last.
  const int next = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
  m_current = CWndRef(buttons[next]);
  ScrollIntoView(buttons[next]);
}

ZRESULT CKeyCursor::KeyDown(CBaseWnd* scope, const CBaseWnd* skip, int32_t code, uint32_t rawKey) {
  if (rawKey == kTabKey || code == kWndKeyDown) {
    Move(scope, skip, 1);
    return Z_OK;
  }
  if (code == kWndKeyUp || code == kWndKeyLeft) {
    Move(scope, skip, -1);
    return Z_OK;
  }
  // Right and every other unused key return ZE_FAIL, as does Start when no button is current.
  if (code != kWndKeyStart) return ZE_FAIL;
  CImageButton* button = Current(scope, skip);
  if (button == nullptr) return ZE_FAIL;
  // The button may go (and its window with it) while it reports.
  const CWndRef ref(button);
  button->KeyDown(code, rawKey);
  if (ref.IsAlive()) button->KeyUp(code, rawKey);
  return Z_OK;
}

void CKeyCursor::Draw(plat::Surface& target, CBaseWnd* scope, const CBaseWnd* skip) const {
  CImageButton* button = Current(scope, skip);
  if (button == nullptr) return;
  plat::Rect r{0, 0, button->m_rcWindow.Width(), button->m_rcWindow.Height()};
  button->LocalToScreenRect(&r);
  plat::DrawRectOutline(target, r, kOutline);
  // A second outline one pixel inside makes the frame two pixels thick.
  const plat::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  plat::DrawRectOutline(target, inner, kOutline);
}
