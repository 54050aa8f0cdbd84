/*
 * Keeps a tree of windows whose child lists stay sorted by z-order. Each window enters a live set
 * with a fresh serial when constructed, and the root, focus, capture, modal stack and
 * deferred-delete list are process-wide state. Draw, tick, pen, key, escape and message passes
 * walk the tree recursively. Before calling handlers that may change the tree, they record windows
 * in PassRef and ChildSnapshot, then check the tree stamp or the live set so that dead or moved
 * windows are skipped. PassScope counts nested passes, and windows queued by DeleteLater are
 * deleted only when the outermost flushing pass ends.
 */
#include "framework/ui/base_wnd.h"

#include <cstring>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/kit/blit.h"
#include "platform/kit/input.h"

CResPackList* g_pWndPackList = nullptr;
CBitmapFont* g_pWndDefaultFont = nullptr;

namespace {

// The toolkit's process state besides the live set. Used under the
// application lock (see the header).
struct UiState {
  CBaseWnd* root = nullptr;
  CBaseWnd* focus = nullptr;
  CBaseWnd* capture = nullptr;
  std::vector<CBaseWnd*> modal;    // bottom first; the top is the modal window
  std::vector<CBaseWnd*> pending;  // DeleteLater, in call order
  // Number of PassScope objects alive; FlushDeferredDeletes does nothing while it is above 0.
  int passDepth = 0;
  // Set while FlushDeferredDeletes runs, so that a destructor ending a nested pass does not start
  // a second flush.
  bool flushing = false;
};

// Never destroyed: windows living in static storage may outlast any
// ordinary static at exit.
UiState& Ui() {
  static UiState* state = new UiState;
  return *state;
}

// The windows that exist now, each with its serial number.
struct LiveSet {
  // Guards the map and the counter; unlike UiState, this set is always read and changed under its
  // own lock.
  std::mutex mutex;
  // Address to serial. A new window made at a dead window's address gets a new serial, so an old
  // (address, serial) pair no longer matches.
  std::unordered_map<const CBaseWnd*, uint64_t> windows;
  // Serials start at 1 and only grow, so 0 never matches a live window.
  uint64_t lastSerial = 0;
};

LiveSet& Live() {
  static LiveSet* live = new LiveSet;
  return *live;
}

// Grows whenever a child list changes or a window dies. A pass that finds it
// unchanged since it took a snapshot knows that every window of the snapshot
// is still there, without asking the live set.
std::atomic<uint32_t> g_treeStamp{0};

uint32_t TreeStamp() { return g_treeStamp.load(std::memory_order_relaxed); }
void BumpTree() { g_treeStamp.fetch_add(1, std::memory_order_relaxed); }

// What a pass remembers of a window before it calls into code that may
// change the tree: the window, its serial number and the tree stamp.
class PassRef {
 public:
  // Must be made before the first handler call: the stamp taken here is the baseline that Alive
  // and InTree compare against.
  explicit PassRef(CBaseWnd* wnd) : wnd_(wnd), serial_(wnd->GetSerial()), stamp_(TreeStamp()) {}

  // Whether the window may still be used: the tree did not change, or this
  // very window still exists.
  bool Alive() const { return TreeStamp() == stamp_ || CBaseWnd::IsAlive(wnd_, serial_); }
  // Whether the pass goes on into the window's subtree: not when the window
  // died or was handed to DeleteLater meanwhile.
  bool InTree() const {
    return TreeStamp() == stamp_ || (CBaseWnd::IsAlive(wnd_, serial_) && !wnd_->IsDeletePending());
  }

 private:
  CBaseWnd* wnd_;
  uint64_t serial_;
  uint32_t stamp_;
};

// Walks up from wnd through its parents: true when top is wnd itself or one of its ancestors,
// false for a null wnd.
bool IsInSubtree(const CBaseWnd* wnd, const CBaseWnd* top) {
  for (const CBaseWnd* w = wnd; w != nullptr; w = w->m_pParent)
    if (w == top) return true;
  return false;
}

// A copy of a child list taken before a pass calls into the children: the
// handlers may change the list meanwhile. Each child is kept with its serial
// number, so that a window made at the address of a dead child is skipped.
class ChildSnapshot {
 public:
  // Up to 16 children are held inline with no allocation; longer lists go to heap_, and data_
  // points at whichever was filled.
  explicit ChildSnapshot(const CBaseWnd* parent) : parent_(parent), stamp_(TreeStamp()) {
    size_ = parent->m_children.GetSize();
    Entry* data = inline_;
    if (size_ > kInline) {
      heap_.resize(static_cast<size_t>(size_));
      data = heap_.data();
    }
    int i = 0;
    // The serial is read now, so a window later built at a dead child's address fails IsAlive.
    for (CBaseWnd* c : parent->m_children) data[i++] = Entry{c, c->GetSerial()};
    data_ = data;
  }
  ChildSnapshot(const ChildSnapshot&) = delete;
  ChildSnapshot& operator=(const ChildSnapshot&) = delete;

  int Size() const { return size_; }
  // Child i, or null when it died or left the parent since the snapshot.
  CBaseWnd* Get(int i) const {
    const Entry& e = data_[i];
    // An unchanged stamp means no child list changed and no window died, so the entry is still
    // this parent's child.
    if (TreeStamp() == stamp_) return e.wnd;
    // A child that is alive but was moved to another parent is skipped as well.
    if (!CBaseWnd::IsAlive(e.wnd, e.serial) || e.wnd->m_pParent != parent_) return nullptr;
    return e.wnd;
  }

 private:
  struct Entry {
    CBaseWnd* wnd;
    uint64_t serial;
  };
  static constexpr int kInline = 16;
  const CBaseWnd* parent_;
  uint32_t stamp_;
  int size_ = 0;
  Entry inline_[kInline];
  std::vector<Entry> heap_;
  const Entry* data_ = nullptr;
};

// Counts the passes that run; the outermost one of a flushing kind deletes
// the deferred windows when it ends.
class PassScope {
 public:
  explicit PassScope(bool flushAtEnd) : flush_(flushAtEnd) { ++Ui().passDepth; }
  ~PassScope() {
    // Only the outermost scope flushes, and only when made with flushAtEnd. Message and hit passes
    // pass false, so windows queued during them wait for the next draw, tick, key, escape or pen
    // dispatch.
    if (--Ui().passDepth == 0 && flush_) CBaseWnd::FlushDeferredDeletes();
  }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  bool flush_;
};

// For example, {0,0,10,10} and {5,5,20,20} give {5,5,10,10}; an empty overlap becomes the default
// Rect.
plat::Rect Intersect(const plat::Rect& a, const plat::Rect& b) {
  plat::Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  if (r.IsEmpty()) return plat::Rect{};
  return r;
}

// Hidden windows and snapshot windows receive no routed input.
bool Routable(const CBaseWnd* wnd) {
  return wnd != nullptr && wnd->m_bVisible && !wnd->m_bSnapshot;
}

// --- Drawing and ticking -----------------------------------------------------

ZRESULT DrawSubtree(CBaseWnd* w, plat::Surface& target, int x, int y, const plat::Rect& clip,
                    intptr_t arg) {
  // A hidden window and its whole subtree are skipped, and its m_rcVisible is left as it was.
  if (!w->m_bVisible) return 0;
  const plat::Rect rc = w->m_rcWindow;
  plat::Rect vis = Intersect(rc, clip);
  // A snapshot window still reaches DrawSnapshot when clipped out entirely; other windows stop
  // here.
  if (vis.IsEmpty() && !w->m_bSnapshot) {
    w->m_rcVisible = vis;
    return 0;
  }
  // Converts the visible part to window-local coordinates: rc {100,50,200,150} clipped by
  // {0,0,150,120} gives {100,50,150,120}, stored as {0,0,50,70}.
  if (!vis.IsEmpty()) vis = plat::Rect{vis.left - rc.left, vis.top - rc.top, vis.right - rc.left,
                                       vis.bottom - rc.top};
  w->m_rcVisible = vis;

  // The suspension counts down once per frame in which the window gets this far. With 2 frames,
  // the counter goes 2 to 1 to 0, and input returns on the third such frame; -1 means not
  // suspended.
  if (w->m_nInputSuspend > 0) {
    --w->m_nInputSuspend;
  } else if (w->m_nInputSuspend == 0) {
    w->m_nInputSuspend = -1;
    w->m_bInputEnabled = 1;
  }

  // An own surface is window-local: the window's top-left is its (0, 0).
  const bool own = w->m_bHasSurface && w->m_surface.IsValid();
  plat::Surface& dst = own ? w->m_surface : target;
  // Draw receives the parent's origin in dst, and the window adds its own rect. With an own
  // surface, -rc.left and -rc.top put the window's corner at the surface's (0, 0).
  const int ox = own ? -rc.left : x;
  const int oy = own ? -rc.top : y;
  const PassRef self(w);

  if (w->m_bSnapshot) {
    w->DrawSnapshot(dst, ox, oy, arg);
  } else {
    w->Draw(dst, ox, oy, arg);
    // Draw may have deleted the window or queued it with DeleteLater; its children are then left
    // alone.
    if (!self.InTree()) return 0;
    const int cx = own ? 0 : x + rc.left;
    const int cy = own ? 0 : y + rc.top;
    // Children's rects are local to this window, so the window-local visible part serves directly
    // as their clip.
    const plat::Rect childClip = w->m_rcVisible;
    ChildSnapshot kids(w);
    for (int i = 0; i < kids.Size(); ++i) {
      CBaseWnd* c = kids.Get(i);
      if (c == nullptr) continue;
      ZRESULT r = DrawSubtree(c, dst, cx, cy, childClip, arg);
      if (r != 0) return r;
    }
    if (!self.InTree()) return 0;
    // The overlay is drawn after the children, so it lies on top of them.
    if (w->m_dwStyle & kWndStyleOverlay) w->DrawOverlay(dst, ox, oy, arg);
  }

  // The surface is checked again because a handler may have released it. Only its visible part is
  // copied into the parent, using the source colour key.
  if (own && self.InTree() && w->m_bHasSurface && w->m_surface.IsValid()) {
    plat::Rect src = Intersect(w->m_rcVisible, w->m_surface.Bounds());
    if (!src.IsEmpty())
      plat::Blit(target, x + rc.left + src.left, y + rc.top + src.top, w->m_surface, &src,
                 plat::kBlitKeySrc);
  }
  return 0;
}

ZRESULT TickSubtree(CBaseWnd* w, uint32_t flags) {
  // m_bTicking gates only the window's own Tick; the children of a non-ticking window are still
  // ticked.
  if (!w->m_bVisible) return 0;
  const PassRef self(w);
  if (w->m_bTicking) w->Tick(flags);
  if (!self.InTree()) return 0;
  ChildSnapshot kids(w);
  for (int i = 0; i < kids.Size(); ++i) {
    CBaseWnd* c = kids.Get(i);
    if (c == nullptr) continue;
    ZRESULT r = TickSubtree(c, flags);
    if (r != 0) return r;
  }
  return 0;
}

// --- Pen events --------------------------------------------------------------------

enum class PenKind { kDown, kUp, kDoubleClick, kMove, kWheel, kHover };

struct PenEvent {
  PenKind kind;
  const ZPoint* screenPt;
  uint32_t keyState;
  int32_t notches;
};

ZRESULT CallPen(CBaseWnd* w, const PenEvent& e, int x, int y) {
  switch (e.kind) {
    case PenKind::kDown: return w->PenDown(x, y, e.screenPt);
    case PenKind::kUp: return w->PenUp(x, y, e.screenPt);
    case PenKind::kDoubleClick: return w->PenDoubleClick(x, y, e.screenPt);
    case PenKind::kMove: return w->PenMove(x, y, e.screenPt);
    case PenKind::kWheel: return w->Wheel(x, y, e.screenPt, e.keyState, e.notches);
    case PenKind::kHover: return w->PointerHover(x, y, e.screenPt);
  }
  // Reached only for a value outside the enumeration.
  return ZE_FAIL;
}

ZRESULT HitSubtree(CBaseWnd* w, const PenEvent& e, int x, int y) {
  // A disabled window blocks pen input to its whole subtree.
  if (w == nullptr || !w->m_bVisible || w->m_bSnapshot || !w->m_bInputEnabled) return ZE_FAIL;
  const PassRef self(w);
  const bool reverse = (w->m_dwStyle & kWndStyleReverseHit) != 0;
  ChildSnapshot kids(w);
  const int n = kids.Size();
  for (int k = 0; k < n; ++k) {
    // Children are tried in list order, lowest z first, unless kWndStyleReverseHit reverses it;
    // the first subtree that returns 0 takes the event.
    CBaseWnd* c = kids.Get(reverse ? n - 1 - k : k);
    if (c == nullptr || !c->m_bVisible || !c->m_bInputEnabled) continue;
    const plat::Rect r = c->m_rcWindow;
    // Hit tests take the right and bottom edges in.
    if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
    // Records the rect of the child being tried, if the window is still usable.
    if (self.Alive()) w->m_rcScratch = r;
    // Child coordinates are this window's local point minus the child's top-left corner.
    if (HitSubtree(c, e, x - r.left, y - r.top) == 0) return 0;
  }
  if (!self.Alive()) return ZE_FAIL;
  // The window's own handler runs only when no child took the event, and its result tells the
  // caller whether to try further siblings.
  return CallPen(w, e, x, y);
}

ZRESULT DispatchPen(CBaseWnd* screen, const PenEvent& e, int x, int y) {
  PassScope pass(true);
  CBaseWnd* capture = CBaseWnd::GetCaptureWnd();
  // A routable capture window gets every pen event, with no hit test, and its handler's result is
  // ignored.
  if (Routable(capture)) {
    ZPoint p{x, y};
    capture->ScreenToLocalPoint(&p);
    CallPen(capture, e, p.x, p.y);
    return 0;
  }
  CBaseWnd* modal = CBaseWnd::GetModalWnd();
  if (Routable(modal)) {
    ZPoint p{x, y};
    // ScreenToLocalPoint subtracts the modal window's own offset and those of its ancestors,
    // giving modal-local coordinates; the screen is not tried at all.
    modal->ScreenToLocalPoint(&p);
    return HitSubtree(modal, e, p.x, p.y);
  }
  if (screen == nullptr) return ZE_FAIL;
  return HitSubtree(screen, e, x, y);
}

// --- Escape -----------------------------------------------------------------------------

bool EscapeSubtree(CBaseWnd* w) {
  if (w == nullptr || !w->m_bVisible || w->m_bSnapshot) return false;
  const PassRef self(w);
  ChildSnapshot kids(w);
  // Children are asked last first, so the one highest in z-order answers before those below it; a
  // null entry returns false.
  for (int k = kids.Size() - 1; k >= 0; --k)
    if (EscapeSubtree(kids.Get(k))) return true;
  return self.InTree() && w->Escape();
}

// --- Keys -------------------------------------------------------------------------------

CBaseWnd* KeyTarget(CBaseWnd* screen) {
  // Focus comes first, then the modal window, then the screen, each only when routable.
  if (CBaseWnd* focus = CBaseWnd::GetFocusWnd(); Routable(focus)) return focus;
  if (CBaseWnd* modal = CBaseWnd::GetModalWnd(); Routable(modal)) return modal;
  if (Routable(screen)) return screen;
  return nullptr;
}

// --- Messages ---------------------------------------------------------------------------

void BroadcastSubtree(CBaseWnd* w, uint32_t type, intptr_t p, intptr_t a) {
  const PassRef self(w);
  // kWndSkipChildren stops the descent into this window's children only; its siblings still
  // receive the message.
  if (w->OnMessage(type, p, a) == kWndSkipChildren) return;
  if (!self.InTree()) return;
  ChildSnapshot kids(w);
  for (int i = 0; i < kids.Size(); ++i)
    if (CBaseWnd* c = kids.Get(i)) BroadcastSubtree(c, type, p, a);
}

intptr_t SendToIdSubtree(CBaseWnd* w, int32_t id, uint32_t type, intptr_t p, intptr_t a);

intptr_t SendToChildren(CBaseWnd* w, int32_t id, uint32_t type, intptr_t p, intptr_t a) {
  ChildSnapshot kids(w);
  for (int i = 0; i < kids.Size(); ++i) {
    CBaseWnd* c = kids.Get(i);
    if (c == nullptr) continue;
    intptr_t r = SendToIdSubtree(c, id, type, p, a);
    // A window with a matching id that answers kWndNoReceiver lets the search go on to later
    // siblings.
    if (r != kWndNoReceiver) return r;
  }
  return kWndNoReceiver;
}

intptr_t SendToIdSubtree(CBaseWnd* w, int32_t id, uint32_t type, intptr_t p, intptr_t a) {
  // A matching window answers, and its own children are not searched.
  if (w->m_nId == id) return w->OnMessage(type, p, a);
  return SendToChildren(w, id, type, p, a);
}

}  // namespace

// --- Construction -------------------------------------------------------------------

namespace {

uint64_t Enlist(const CBaseWnd* wnd) {
  LiveSet& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  // The serial is taken under the same lock as the map entry, so two windows never share one.
  const uint64_t serial = ++live.lastSerial;
  live.windows[wnd] = serial;
  return serial;
}

}  // namespace

// Enlist runs in the initializer, so the window is in the live set before any other construction
// step.
CBaseWnd::CBaseWnd() : m_nSerial(Enlist(this)) {}

CBaseWnd::CBaseWnd(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style)
    : CBaseWnd() {
  CBaseWnd::Create(id, rect, parent, style);
}

// Leaving the live set first makes IsAlive fail for this window while the rest of the destructor
// runs handlers that might check it.
CBaseWnd::~CBaseWnd() {
  {
    LiveSet& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.windows.erase(this);
  }
  UiState& ui = Ui();
  // Removing the entry keeps a later flush from deleting this window again.
  if (m_bDeletePending) {
    auto it = std::find(ui.pending.begin(), ui.pending.end(), this);
    if (it != ui.pending.end()) ui.pending.erase(it);
  }
  if (m_pParent != nullptr) m_pParent->RemoveChild(this);
  if (ui.root == this) ui.root = nullptr;
  if (ui.focus == this) ui.focus = nullptr;
  if (ui.capture == this) ui.capture = nullptr;
  // Removes every entry of this window from the modal stack.
  PopModal(this);
  // Children are only detached, not deleted: each keeps running with a null parent.
  for (CBaseWnd* child : m_children)
    if (child->m_pParent == this) child->m_pParent = nullptr;
  m_children.RemoveAll();
  delete m_pRequestText;
  m_pRequestText = nullptr;
  // The bump makes every pending snapshot and PassRef fall back to the live set.
  BumpTree();
}

bool CBaseWnd::MakeOwnSurface(int width, int height) {
  if (!m_surface.Create(width, height)) return false;
  // Each new surface starts filled with kWndSurfaceFill, converted to RGB565.
  m_surface.Fill(plat::To565(kWndSurfaceFill));
  return true;
}

ZRESULT CBaseWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  m_nId = id;
  m_rcWindow = rect;
  m_rcVisible = rect;
  m_bKeyedBlit = (style & kWndStyleKeyedBlit) ? 1 : 0;
  m_bInputEnabled = (style & kWndStyleDisabled) ? 0 : 1;
  if (parent != nullptr) {
    parent->InsertChild(this);
  } else {
    // Without a parent, the window leaves any old parent and becomes the root, replacing the
    // previous root.
    if (m_pParent != nullptr) m_pParent->RemoveChild(this);
    Ui().root = this;
  }
  m_dwStyle = style;
  if (style & kWndStyleOwnSurface) {
    // If the surface cannot be made, m_bHasSurface keeps its previous value; Create returns Z_OK
    // either way.
    if (MakeOwnSurface(rect.Width(), rect.Height())) m_bHasSurface = 1;
  }
  return Z_OK;
}

// --- Default handlers ----------------------------------------------------------------

ZRESULT CBaseWnd::Draw(plat::Surface&, int, int, intptr_t) { return Z_OK; }
ZRESULT CBaseWnd::DrawOverlay(plat::Surface&, int, int, intptr_t) { return Z_OK; }
ZRESULT CBaseWnd::Tick(uint32_t) { return Z_OK; }
ZRESULT CBaseWnd::DrawSnapshot(plat::Surface&, int, int, intptr_t) { return Z_OK; }
ZRESULT CBaseWnd::DrawOverlaySnapshot(plat::Surface&, int, int, intptr_t) { return Z_OK; }
int32_t CBaseWnd::KeyDown(int32_t, uint32_t) { return 0; }
int32_t CBaseWnd::KeyUp(int32_t, uint32_t) { return 0; }
int32_t CBaseWnd::Char(WCHAR, intptr_t) { return 0; }
void CBaseWnd::FocusLost(CBaseWnd*) {}
// The default pen handlers return Z_OK, so a window that keeps them takes every pen event inside
// its rect.
ZRESULT CBaseWnd::PenDown(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CBaseWnd::PenUp(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CBaseWnd::PenDoubleClick(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CBaseWnd::PenMove(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CBaseWnd::Wheel(int, int, const ZPoint*, uint32_t, int32_t) { return Z_OK; }
// Hover alone fails by default, so a hover goes on to siblings and parents until some window
// overrides this.
ZRESULT CBaseWnd::PointerHover(int, int, const ZPoint*) { return ZE_FAIL; }
bool CBaseWnd::Escape() { return false; }

// For example, "menu.top" ends with ".top"; an empty suffix matches any name.
bool SectionNameEndsWith(const char* name, const char* suffix) {
  if (name == nullptr || suffix == nullptr) return false;
  const size_t n = std::strlen(name), m = std::strlen(suffix);
  return n >= m && std::strcmp(name + n - m, suffix) == 0;
}
void CBaseWnd::CaptureLost(CBaseWnd*) {}
void CBaseWnd::Moved(const plat::Rect&) {}

intptr_t CBaseWnd::OnMessage(uint32_t type, intptr_t p, intptr_t) {
  switch (type) {
    case kWndMsgReleaseSurfaces:
      // The surface is destroyed, but m_bHasSurface stays set, so kWndMsgRestoreSurfaces can
      // rebuild it.
      if (m_bHasSurface && m_surface.IsValid()) m_surface.Destroy();
      break;
    case kWndMsgRestoreSurfaces:
      if (m_bHasSurface && !m_surface.IsValid()) {
        // If the rebuild fails, the flag is dropped and the window then draws straight into its
        // parent's target.
        if (!MakeOwnSurface(m_rcWindow.Width(), m_rcWindow.Height())) m_bHasSurface = 0;
      }
      break;
    case kWndMsgSetVisible:
      m_bVisible = p != 0 ? 1 : 0;
      // Visibility answers 0, while the other messages answer kWndAnswer.
      return 0;
    default:
      break;
  }
  return kWndAnswer;
}

// --- Geometry ------------------------------------------------------------------------

void CBaseWnd::SetRect(const plat::Rect* rect) {
  // With a null rect, the window keeps its rect but m_rcPrevious and Moved still see the current
  // one.
  m_rcPrevious = m_rcWindow;
  if (rect != nullptr) {
    m_rcWindow = *rect;
    const bool resized = rect->Width() != m_rcPrevious.Width() ||
                         rect->Height() != m_rcPrevious.Height();
    // The surface is rebuilt only on a change of size and only while it exists; a released surface
    // waits for the restore message.
    if (resized && m_bHasSurface && m_surface.IsValid()) {
      if (!MakeOwnSurface(rect->Width(), rect->Height())) m_bHasSurface = 0;
    }
  }
  const plat::Rect previous = m_rcPrevious;
  // Moved gets a copy, so the handler receives the old rect even if it changes m_rcPrevious.
  Moved(previous);
}

void CBaseWnd::SetBounds(int x, int y, int width, int height) {
  const plat::Rect r = plat::Rect::XYWH(x, y, width, height);
  SetRect(&r);
}

void CBaseWnd::MoveTo(int x, int y) {
  SetBounds(x, y, m_rcWindow.Width(), m_rcWindow.Height());
}

// Keeps the size, so the own surface is never rebuilt.
void CBaseWnd::OffsetBy(int dx, int dy) {
  const plat::Rect r{m_rcWindow.left + dx, m_rcWindow.top + dy, m_rcWindow.right + dx,
                     m_rcWindow.bottom + dy};
  SetRect(&r);
}

void CBaseWnd::LocalToScreenRect(plat::Rect* rect) const {
  // Local means relative to this window's top-left, so this window's offset is added too. A child
  // at (5,5) in a root at (10,20) maps local (1,1) to (16,26).
  for (const CBaseWnd* w = this; w != nullptr; w = w->m_pParent) {
    rect->left += w->m_rcWindow.left;
    rect->right += w->m_rcWindow.left;
    rect->top += w->m_rcWindow.top;
    rect->bottom += w->m_rcWindow.top;
  }
}

void CBaseWnd::LocalToScreenPoint(ZPoint* pt) const {
  for (const CBaseWnd* w = this; w != nullptr; w = w->m_pParent) {
    pt->x += w->m_rcWindow.left;
    pt->y += w->m_rcWindow.top;
  }
}

void CBaseWnd::ScreenToLocalRect(plat::Rect* rect) const {
  for (const CBaseWnd* w = this; w != nullptr; w = w->m_pParent) {
    rect->left -= w->m_rcWindow.left;
    rect->right -= w->m_rcWindow.left;
    rect->top -= w->m_rcWindow.top;
    rect->bottom -= w->m_rcWindow.top;
  }
}

void CBaseWnd::ScreenToLocalPoint(ZPoint* pt) const {
  for (const CBaseWnd* w = this; w != nullptr; w = w->m_pParent) {
    pt->x -= w->m_rcWindow.left;
    pt->y -= w->m_rcWindow.top;
  }
}

bool CBaseWnd::ContainsScreenPoint(int x, int y) const {
  ZPoint p{x, y};
  ScreenToLocalPoint(&p);
  // Both edges are inclusive, as in the hit test: a window 10 wide accepts local x from 0 to 10.
  return p.x >= 0 && p.y >= 0 && p.x <= m_rcWindow.Width() && p.y <= m_rcWindow.Height();
}

// --- Children ------------------------------------------------------------------------

void CBaseWnd::InsertChild(CBaseWnd* child) {
  // A window cannot hold itself or one of its ancestors.
  if (child == nullptr || IsInSubtree(this, child)) return;
  // A child already in the list is not added a second time.
  if (m_children.Find(child) >= 0) return;
  if (child->m_pParent != nullptr && child->m_pParent != this)
    child->m_pParent->RemoveChild(child);
  int at = -1;
  // Inserts before the first child with a greater z-order, so children with equal z-order keep
  // insertion order and the newest lies on top.
  for (int i = 0; i < m_children.GetSize(); ++i) {
    if (m_children[i]->m_nZOrder > child->m_nZOrder) {
      at = i;
      break;
    }
  }
  if (at < 0)
    m_children.Add(child);
  else
    m_children.InsertAt(at, child);
  child->m_pParent = this;
  BumpTree();
}

void CBaseWnd::RemoveChild(CBaseWnd* child) {
  const int at = m_children.Find(child);
  if (at < 0) return;
  m_children.RemoveAt(at);
  // The parent pointer is cleared only when it still points here.
  if (child->m_pParent == this) child->m_pParent = nullptr;
  BumpTree();
}

int CBaseWnd::CompareZOrder(const CBaseWnd* a, const CBaseWnd* b) {
  // Gives -1, 0 or 1 without subtracting, so extreme z-orders cannot overflow.
  return (a->m_nZOrder > b->m_nZOrder) - (a->m_nZOrder < b->m_nZOrder);
}

void CBaseWnd::SortChildren() {
  // The stable sort keeps equal z-orders in their current order, matching InsertChild.
  std::stable_sort(m_children.begin(), m_children.end(),
                   [](const CBaseWnd* a, const CBaseWnd* b) { return CompareZOrder(a, b) < 0; });
}

void CBaseWnd::SetText(const WCHAR* text) { m_text = text; }

// --- Focus, capture, modality, input -----------------------------------------------

CBaseWnd* CBaseWnd::GetRootWnd() { return Ui().root; }
void CBaseWnd::SetRootWnd(CBaseWnd* wnd) { Ui().root = wnd; }
CBaseWnd* CBaseWnd::GetFocusWnd() { return Ui().focus; }
CBaseWnd* CBaseWnd::GetCaptureWnd() { return Ui().capture; }

CBaseWnd* CBaseWnd::GetModalWnd() {
  const UiState& ui = Ui();
  return ui.modal.empty() ? nullptr : ui.modal.back();
}

void CBaseWnd::SetFocus(CBaseWnd* wnd) {
  // FocusLost runs while the old window still has focus, and runs even when wnd is the same
  // window.
  if (CBaseWnd* old = Ui().focus) old->FocusLost(wnd);
  Ui().focus = wnd;
}

void CBaseWnd::SetCapture(CBaseWnd* wnd) {
  if (CBaseWnd* old = Ui().capture) old->CaptureLost(wnd);
  Ui().capture = wnd;
}

void CBaseWnd::PushModal(CBaseWnd* wnd) {
  if (wnd == nullptr) return;
  std::vector<CBaseWnd*>& stack = Ui().modal;
  // A window already on the stack moves to the top rather than appearing twice.
  stack.erase(std::remove(stack.begin(), stack.end(), wnd), stack.end());
  stack.push_back(wnd);
}

void CBaseWnd::PopModal(CBaseWnd* wnd) {
  std::vector<CBaseWnd*>& stack = Ui().modal;
  stack.erase(std::remove(stack.begin(), stack.end(), wnd), stack.end());
}

void CBaseWnd::SuspendInput(int32_t frames) {
  // Zero or a negative count turns input back on at once; a positive count is counted down by the
  // draw pass.
  if (frames <= 0) {
    m_nInputSuspend = -1;
    m_bInputEnabled = 1;
  } else {
    m_nInputSuspend = frames;
    m_bInputEnabled = 0;
  }
}

// --- Lifetime ------------------------------------------------------------------------

bool CBaseWnd::IsAlive(const void* wnd, uint64_t serial) {
  // Takes the address only to look it up, so an address of a deleted window is never dereferenced.
  if (wnd == nullptr) return false;
  LiveSet& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  const auto it = live.windows.find(static_cast<const CBaseWnd*>(wnd));
  return it != live.windows.end() && it->second == serial;
}

void CBaseWnd::DeleteLater() {
  // A second call changes nothing.
  if (m_bDeletePending) return;
  UiState& ui = Ui();
  m_bDeletePending = true;
  ui.pending.push_back(this);
  BumpTree();
  // The window leaves its parent at once and is hidden, but it keeps its own children until it is
  // deleted.
  if (m_pParent != nullptr) m_pParent->RemoveChild(this);
  m_bVisible = 0;
  // Root, focus and capture are cleared when they are this window or lie inside its subtree.
  if (IsInSubtree(ui.root, this)) ui.root = nullptr;
  if (IsInSubtree(ui.focus, this)) ui.focus = nullptr;
  if (IsInSubtree(ui.capture, this)) ui.capture = nullptr;
  // Modal windows inside the subtree also leave the stack.
  ui.modal.erase(std::remove_if(ui.modal.begin(), ui.modal.end(),
                                [this](const CBaseWnd* w) { return IsInSubtree(w, this); }),
                 ui.modal.end());
}

bool CBaseWnd::IsDeletePending() const { return m_bDeletePending; }

void CBaseWnd::FlushDeferredDeletes() {
  UiState& ui = Ui();
  // Nothing is deleted during a pass or during another flush.
  if (ui.passDepth > 0 || ui.flushing) return;
  ui.flushing = true;
  // One at a time: a destructor may delete (or DeleteLater) other windows.
  while (!ui.pending.empty()) {
    CBaseWnd* w = ui.pending.front();
    ui.pending.erase(ui.pending.begin());
    // Clearing the flag first spares the destructor its search of the list, since the entry is
    // already gone.
    w->m_bDeletePending = false;
    delete w;
  }
  ui.flushing = false;
}

int CBaseWnd::PendingDeleteCount() { return static_cast<int>(Ui().pending.size()); }

// --- Passes ----------------------------------------------------------------------------

ZRESULT CBaseWnd::DrawTree(CBaseWnd* wnd, plat::Surface& target, int x, int y,
                           const plat::Rect& clip, intptr_t arg) {
  // The scope is made before the null check, so even a null window lets the outermost pass flush.
  PassScope pass(true);
  if (wnd == nullptr) return 0;
  return DrawSubtree(wnd, target, x, y, clip, arg);
}

ZRESULT CBaseWnd::DrawTreeEntry(CBaseWnd* wnd, plat::Surface& target, int x, int y,
                                const plat::Rect& clip, intptr_t arg) {
  return DrawTree(wnd, target, x, y, clip, arg);
}

ZRESULT CBaseWnd::TickTree(CBaseWnd* wnd, uint32_t flags) {
  PassScope pass(true);
  if (wnd == nullptr) return 0;
  return TickSubtree(wnd, flags);
}

int32_t CBaseWnd::KeyCodeOf(uint32_t rawKey, const plat::KeyList& keys) {
  // Index in the list: up, down, left, right, start, A, B, C.
  static constexpr int32_t kCodes[plat::KeyList::kCount] = {
      kWndKeyUp, kWndKeyDown, kWndKeyLeft, kWndKeyRight, kWndKeyStart, kWndKeyA, kWndKeyB, kWndKeyC};
  const int i = keys.Find(rawKey);
  // A key missing from the list gives kWndKeyNone; the raw key still reaches the handler.
  return i < 0 ? kWndKeyNone : kCodes[i];
}

int32_t CBaseWnd::DispatchKeyDown(CBaseWnd* screen, uint32_t rawKey, const plat::KeyList& keys) {
  PassScope pass(true);
  CBaseWnd* target = KeyTarget(screen);
  // Without a routable target, ZE_FAIL comes back as the key result.
  if (target == nullptr) return ZE_FAIL;
  return target->KeyDown(KeyCodeOf(rawKey, keys), rawKey);
}

int32_t CBaseWnd::DispatchKeyUp(CBaseWnd* screen, uint32_t rawKey, const plat::KeyList& keys) {
  PassScope pass(true);
  CBaseWnd* target = KeyTarget(screen);
  if (target == nullptr) return ZE_FAIL;
  return target->KeyUp(KeyCodeOf(rawKey, keys), rawKey);
}

int32_t CBaseWnd::DispatchChar(CBaseWnd* screen, WCHAR ch, intptr_t lParam) {
  PassScope pass(true);
  CBaseWnd* target = KeyTarget(screen);
  if (target == nullptr) return ZE_FAIL;
  return target->Char(ch, lParam);
}

ZRESULT CBaseWnd::DispatchPenDown(CBaseWnd* screen, int x, int y, const ZPoint* screenPt) {
  return DispatchPen(screen, PenEvent{PenKind::kDown, screenPt, 0, 0}, x, y);
}
ZRESULT CBaseWnd::DispatchPenUp(CBaseWnd* screen, int x, int y, const ZPoint* screenPt) {
  return DispatchPen(screen, PenEvent{PenKind::kUp, screenPt, 0, 0}, x, y);
}
ZRESULT CBaseWnd::DispatchPenDoubleClick(CBaseWnd* screen, int x, int y, const ZPoint* screenPt) {
  return DispatchPen(screen, PenEvent{PenKind::kDoubleClick, screenPt, 0, 0}, x, y);
}
ZRESULT CBaseWnd::DispatchPenMove(CBaseWnd* screen, int x, int y, const ZPoint* screenPt) {
  return DispatchPen(screen, PenEvent{PenKind::kMove, screenPt, 0, 0}, x, y);
}
ZRESULT CBaseWnd::DispatchWheel(CBaseWnd* screen, int x, int y, const ZPoint* screenPt,
                                uint32_t keyState, int32_t notches) {
  return DispatchPen(screen, PenEvent{PenKind::kWheel, screenPt, keyState, notches}, x, y);
}

ZRESULT CBaseWnd::DispatchPointerHover(CBaseWnd* screen, int x, int y, const ZPoint* screenPt) {
  return DispatchPen(screen, PenEvent{PenKind::kHover, screenPt, 0, 0}, x, y);
}

bool CBaseWnd::DispatchEscape(CBaseWnd* screen) {
  PassScope pass(true);
  // A routable modal window consumes escape, returning true whatever its subtree answers, and the
  // screen is not asked.
  if (CBaseWnd* modal = GetModalWnd(); Routable(modal)) {
    EscapeSubtree(modal);
    return true;
  }
  return EscapeSubtree(screen);
}

ZRESULT CBaseWnd::HitPenDown(CBaseWnd* wnd, int x, int y, const ZPoint* screenPt) {
  PassScope pass(false);
  // Hit passes start at the given window, bypass capture and modal routing, and never flush.
  return HitSubtree(wnd, PenEvent{PenKind::kDown, screenPt, 0, 0}, x, y);
}
ZRESULT CBaseWnd::HitPenUp(CBaseWnd* wnd, int x, int y, const ZPoint* screenPt) {
  PassScope pass(false);
  return HitSubtree(wnd, PenEvent{PenKind::kUp, screenPt, 0, 0}, x, y);
}
ZRESULT CBaseWnd::HitPenDoubleClick(CBaseWnd* wnd, int x, int y, const ZPoint* screenPt) {
  PassScope pass(false);
  return HitSubtree(wnd, PenEvent{PenKind::kDoubleClick, screenPt, 0, 0}, x, y);
}
ZRESULT CBaseWnd::HitPenMove(CBaseWnd* wnd, int x, int y, const ZPoint* screenPt) {
  PassScope pass(false);
  return HitSubtree(wnd, PenEvent{PenKind::kMove, screenPt, 0, 0}, x, y);
}
ZRESULT CBaseWnd::HitWheel(CBaseWnd* wnd, int x, int y, const ZPoint* screenPt,
                           uint32_t keyState, int32_t notches) {
  PassScope pass(false);
  return HitSubtree(wnd, PenEvent{PenKind::kWheel, screenPt, keyState, notches}, x, y);
}

// --- Messages ----------------------------------------------------------------------------

intptr_t CBaseWnd::SendTo(CBaseWnd* target, uint32_t type, intptr_t p, intptr_t a) {
  // Only the target receives the message; its children do not.
  if (target == nullptr) return kWndNoReceiver;
  PassScope pass(false);
  return target->OnMessage(type, p, a);
}

intptr_t CBaseWnd::NotifyParent(uint32_t type, intptr_t p, intptr_t a) {
  // With no parent, the result is kWndNoReceiver.
  return SendTo(m_pParent, type, p, a);
}

intptr_t CBaseWnd::Broadcast(CBaseWnd* wnd, uint32_t type, intptr_t p, intptr_t a) {
  if (wnd == nullptr) return kWndNoReceiver;
  PassScope pass(false);
  BroadcastSubtree(wnd, type, p, a);
  // A broadcast always reports 0, whatever the windows answered.
  return 0;
}

intptr_t CBaseWnd::BroadcastAll(uint32_t type, intptr_t p, intptr_t a) {
  return Broadcast(Ui().root, type, p, a);
}

intptr_t CBaseWnd::SendToId(CBaseWnd* wnd, int32_t id, uint32_t type, intptr_t p, intptr_t a) {
  if (wnd == nullptr) return kWndNoReceiver;
  PassScope pass(false);
  return SendToIdSubtree(wnd, id, type, p, a);
}

intptr_t CBaseWnd::SendToChildId(CBaseWnd* wnd, int32_t id, uint32_t type, intptr_t p,
                                 intptr_t a) {
  if (wnd == nullptr) return kWndNoReceiver;
  PassScope pass(false);
  // Only the window's descendants are searched, not the window itself.
  return SendToChildren(wnd, id, type, p, a);
}

CBaseWnd* CBaseWnd::FindWindowById(int32_t id) { return FindChildById(Ui().root, id); }

// Depth-first, the window before its children. It follows the live child lists directly, which is
// sound here because no handler is called.
CBaseWnd* CBaseWnd::FindChildById(CBaseWnd* wnd, int32_t id) {
  if (wnd == nullptr) return nullptr;
  if (wnd->m_nId == id) return wnd;
  for (CBaseWnd* child : wnd->m_children)
    if (CBaseWnd* found = FindChildById(child, id)) return found;
  return nullptr;
}
