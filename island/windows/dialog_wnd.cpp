/*
 * Implements the shared base of the island's dialog windows: creation from a gui section, header
 * dragging, background and overshadow drawing, message boxes and closing. BeginCreate holds the
 * first steps of a dialog's Create and EndCreate the last, pushing a modal dialog and pausing
 * input. AddButton records cancel, exit and OK buttons in slots that Escape searches. A pen down
 * in the header starts a drag that PenMove clamps through ClampDrag until PenUp or a capture loss
 * ends it, and the positioned flag the drag sets decides whether the destructor writes the place
 * back. The process-wide counter goes up in the constructor and down in the destructor.
 */
#include "island/windows/dialog_wnd.h"

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/ui/image_button.h"
#include "framework/ui/message_box.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/scroll_view.h"
#include "platform/kit/blit.h"

std::atomic<int32_t> g_nOpenDialogs{0};

namespace {

// Edges count as inside, so a tap on the header's last row or column still starts a drag.
bool Inside(const plat::Rect& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

CDialogWnd::CDialogWnd(const char* sectionName) : m_szSection(sectionName) {
  m_nZOrder = kDialogZOrder;
  // The count goes up at construction, before Create can fail, and comes down in the destructor,
  // so a dialog deleted after a failed Create still balances it.
  ++g_nOpenDialogs;
}

CDialogWnd::~CDialogWnd() {
  // The capture is dropped only if this window still holds it, so a capture that another window
  // took in the meantime is kept.
  if (m_bDragging && GetCaptureWnd() == this) SetCapture(nullptr);
  m_bDragging = 0;
  // The place is written only when SetWritesPosition asked for it and the window was dragged or
  // placed from wnd_rect, and only into an existing writable user section. A dialog that never
  // moved leaves the stored place alone.
  if (m_bWritesPosition && m_bPositioned) {
    if (CInoSection* user = UserStore().FindSection(m_szSection); user && user->IsWritable()) {
      user->DeleteKey("wnd_rect");
      user->SetRect("wnd_rect", m_rcWindow);
    }
  }
  // An open box that answers this dialog is scheduled for deletion, so it never sends its answer
  // to a deleted window. A box already pending deletion is left as it is.
  if (CBaseWnd* box = m_box.Get(); box != nullptr && !box->IsDeletePending()) box->DeleteLater();
  if (m_bModal) PopModal(this);
  --g_nOpenDialogs;
}

bool CDialogWnd::LoadSprite(CSprite& sprite, uint32_t id) {
  // A zero id means no image, so nothing is loaded and false is returned.
  if (id == 0 || g_pWndPackList == nullptr) return false;
  return ZSucceeded(sprite.LoadFromPack(g_pWndPackList->FindPack(id), id));
}

ZRESULT CDialogWnd::BeginCreate(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // Both failures return before the base Create runs.
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  m_pSection = GuiStore().FindSection(m_szSection);
  if (m_pSection == nullptr) return ZE_NOSECTION;
  plat::Rect place = rect;
  // An empty caller rectangle means the section's rect is used. A stored wnd_rect then overrides
  // either one and marks the window as positioned.
  if (rect.IsEmpty()) m_pSection->GetRect("rect", place);
  CBaseWnd::Create(id, place, parent, style);
  if (const CInoSection* user = UserStore().FindSection(m_szSection); user && user->GetRect("wnd_rect", place)) {
    SetRect(&place);
    m_bPositioned = 1;
  }
  // The background id is kept so that the surface-restore message can reload the sprite.
  m_nBackId = m_pSection->GetUInt("back_sprite", 0);
  LoadSprite(m_back, m_nBackId);
  m_pSection->GetRect("header_rect", m_rcHeader);
  m_nOvershadow = m_pSection->GetUInt("back_overshadow", 0);
  m_bHeaderSticky = m_pSection->GetBool("header_sticky", false) ? 1 : 0;
  return Z_OK;
}

void CDialogWnd::AddButton(CImageButton& button, int32_t id, const char* sectionName, uint32_t style) {
  button.CreateFromSection(id, nullptr, this, style, GuiStore().FindSection(sectionName));
  // Slot 0 is kept for SetEscapeButton. A later button with the same suffix replaces the earlier
  // one.
  if (SectionNameEndsWith(sectionName, "_cancel_btn")) m_pEscape[1] = &button;
  else if (SectionNameEndsWith(sectionName, "_exit_btn")) m_pEscape[2] = &button;
  else if (SectionNameEndsWith(sectionName, "_ok_btn")) m_pEscape[3] = &button;
}

bool CDialogWnd::Escape() {
  // The slots are tried in the order set, cancel, exit, OK, and the first button that is shown and
  // input-enabled is clicked. A hidden Cancel therefore lets Escape fall through to exit.
  for (CImageButton* button : m_pEscape)
    if (button != nullptr && button->IsShown() && button->m_bInputEnabled) {
      button->Click();
      return true;
    }
  return false;
}

CMessageBox* NewMessageBox(const char* sectionName, int32_t id, const WCHAR* text, uint32_t style, CBaseWnd* owner) {
  return CMessageBox::Open(id, text, style, GuiStore().FindSection(sectionName), owner);
}

CMessageBox* CDialogWnd::OpenBox(const char* sectionName, int32_t id, const WCHAR* text, uint32_t style) {
  CMessageBox* box = NewMessageBox(sectionName, id, text, style, this);
  if (box == nullptr) return nullptr;
  // Only one box is tracked. Opening a new one schedules the previous one for deletion, while a
  // failed open leaves the previous box in place.
  if (CBaseWnd* previous = m_box.Get(); previous != nullptr && !previous->IsDeletePending()) previous->DeleteLater();
  m_box = CWndRef(box);
  return box;
}

void CDialogWnd::AddScrollButton(CImageButton& button, int32_t id, const char* sectionName, CScrollView& view,
                                 int index) {
  AddButton(button, id, sectionName);
  // Making the view the owner and registering the id under the given index is what lets the button
  // scroll the view.
  button.m_pOwner = &view;
  view.SetScrollButtonId(index, id);
}

void AttachSectionScrollBar(CScrollView& view, CScrollBar& bar, int32_t id, CBaseWnd* parent, uint32_t style,
                            const CInoSection* section, int axis) {
  constexpr int32_t kTicksPerFrame = 10;
  plat::Rect rect;
  section->GetRect("scroller_bar_rect", rect);
  // The track and both thumb images come from the section, and the disabled-thumb image is passed
  // as 0.
  bar.CreateFromIds(id, rect, parent, style, section->GetUInt("scroller_bar_back", 0), 0,
                    section->GetUInt("scroller_bar_rel_btn", 0), section->GetUInt("scroller_bar_pr_btn", 0),
                    kTicksPerFrame);
  bar.m_pOwner = &view;
  view.AttachScroller(axis, id, &bar);
  // The range is taken from the view as it stands when the bar is attached.
  bar.SetRange(view.GetScrollRange(axis));
}

void CDialogWnd::EndCreate(bool modal) {
  if (modal) {
    PushModal(this);
    m_bModal = true;
  }
  // Input is paused for modeless dialogs as well as modal ones.
  SuspendInput(kDialogInputPause);
}

void CDialogWnd::CloseSelf(uint32_t type, intptr_t p, intptr_t a) {
  m_bVisible = 0;
  // The owner may delete this window inside SendTo. The weak reference tells whether the window is
  // still alive before DeleteLater touches it.
  const CWndRef self(this);
  SendTo(m_pOwner, type, p, a);
  if (self.IsAlive() && !IsDeletePending()) DeleteLater();
}

void CDialogWnd::CloseQuietly() {
  m_bVisible = 0;
  // Checking the pending flag keeps a second close from queueing the window twice.
  if (!IsDeletePending()) DeleteLater();
}

void CDialogWnd::RequestClose(int32_t value) {
  SendTo(m_pOwner, kWndMsgClick, reinterpret_cast<intptr_t>(this), value);
}

void CDialogWnd::RequestCloseOnce(intptr_t p, int32_t value) {
  // The flag is set only when a message is actually sent. A call made inside Create, before an
  // owner exists, therefore leaves it clear for a later retry.
  if (m_bClosing || m_pOwner == nullptr) return;
  m_bClosing = true;
  SendTo(m_pOwner, kWndMsgClick, p, value);
}

plat::Rect CDialogWnd::ClampDrag(const plat::Rect& wanted, int parentWidth, int parentHeight,
                                 const plat::Rect* header) {
  // The part that must stay inside: the window, or the header's size at its
  // top-left corner.
  plat::Rect kept = wanted;
  // A sticky header keeps only a header-sized box at the window's top-left inside the parent.
  if (header != nullptr) kept = plat::Rect::XYWH(wanted.left, wanted.top, header->Width(), header->Height());
  int dx = 0, dy = 0;
  // Right and bottom are pulled in first, then left and top are pushed out, so left and top win
  // when the kept box is larger than the parent. With a parent of 800x600, wanted
  // {700,100,900,300} and no header, dx is -100 and the result is {600,100,800,300}. With a 200x40
  // sticky header and wanted {700,580,900,880}, the kept box {700,580,900,620} gives dx -100 and
  // dy -20, for {600,560,800,860}, with the body hanging below the parent.
  if (kept.right > parentWidth) dx = parentWidth - kept.right;
  if (kept.bottom > parentHeight) dy = parentHeight - kept.bottom;
  if (kept.left + dx < 0) dx = -kept.left;
  if (kept.top + dy < 0) dy = -kept.top;
  return plat::Rect{wanted.left + dx, wanted.top + dy, wanted.right + dx, wanted.bottom + dy};
}

ZRESULT CDialogWnd::PenDown(int x, int y, const ZPoint*) {
  // Outside the header the tap is still answered 0; it just starts no drag.
  if (Inside(m_rcHeader, x, y)) {
    m_ptDrag = ZPoint{x, y};
    m_bDragging = 1;
    SetCapture(this);
  }
  return Z_OK;
}

void CDialogWnd::DragBy(CBaseWnd& wnd, const ZPoint& grab, int x, int y, const plat::Rect* header) {
  if (wnd.m_pParent == nullptr) return;
  // The pen is in window coordinates: its offset from the grab point is how
  // far the window moves.
  plat::Rect wanted = wnd.m_rcWindow;
  // The grab point is never updated. Because x and y are in the window's own coordinates, they
  // shift with the window as it moves, so the offset stays measured from the grab.
  const int dx = x - grab.x, dy = y - grab.y;
  wanted.left += dx;
  wanted.right += dx;
  wanted.top += dy;
  wanted.bottom += dy;
  const plat::Rect moved =
      ClampDrag(wanted, wnd.m_pParent->m_rcWindow.Width(), wnd.m_pParent->m_rcWindow.Height(), header);
  wnd.MoveTo(moved.left, moved.top);
}

ZRESULT CDialogWnd::PenMove(int x, int y, const ZPoint*) {
  if (!m_bDragging || m_pParent == nullptr) return Z_OK;
  // The header rectangle is passed only when sticky, and ClampDrag uses only its size.
  DragBy(*this, m_ptDrag, x, y, m_bHeaderSticky ? &m_rcHeader : nullptr);
  // Any drag move marks the window as placed, so the destructor writes its place back when writing
  // is enabled.
  m_bPositioned = 1;
  return Z_OK;
}

ZRESULT CDialogWnd::PenUp(int, int, const ZPoint*) {
  if (m_bDragging) {
    m_bDragging = 0;
    if (GetCaptureWnd() == this) SetCapture(nullptr);
  }
  return Z_OK;
}

ZRESULT CDialogWnd::PenDoubleClick(int, int, const ZPoint*) { return Z_OK; }

// Losing the capture to another window ends the drag without a pen up.
void CDialogWnd::CaptureLost(CBaseWnd*) { m_bDragging = 0; }

void CDialogWnd::DrawOvershadow(plat::Surface& target) const {
  if (m_nOvershadow != 0) plat::FillRect(target, nullptr, 0, m_nOvershadow);
}

void CDialogWnd::DrawBack(plat::Surface& target, int x, int y, bool advance) {
  // A released or never-loaded sprite has no frames, so nothing is drawn and nothing ticks.
  if (m_back.GetFrameCount() > 0) {
    m_back.Draw(target, -1, x + m_rcWindow.left, y + m_rcWindow.top, nullptr, plat::kBlitKeySrc);
    if (advance) m_back.Tick();
  }
}

ZRESULT CDialogWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  DrawOvershadow(target);
  DrawBack(target, x, y, true);
  return Z_OK;
}

intptr_t CDialogWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // When the base answers 0, that answer is returned and the surface messages are not handled
  // here.
  const intptr_t base = CBaseWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  if (type == kWndMsgReleaseSurfaces) {
    // Release and restore pair up: the restore reloads from m_nBackId only when the sprite has no
    // frames.
    m_back.Release(true);
    return kWndAnswer;
  }
  if (type == kWndMsgRestoreSurfaces) {
    if (m_back.GetFrameCount() == 0) LoadSprite(m_back, m_nBackId);
    return kWndAnswer;
  }
  return base;
}
