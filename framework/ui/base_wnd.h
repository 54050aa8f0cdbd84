// CBaseWnd: the base of every window and control of the toolkit.
//
// Windows are plain objects arranged in a tree. Each has a rectangle in its
// parent's coordinates, an id, a z-order among its siblings, style flags, an
// optional own off-screen surface, a parent, an owner that receives its
// notifications, a child list and a text. The whole UI is drawn into the back
// buffer once per frame (DrawTree), ticked once per game tick (TickTree) and
// fed keys, characters and stylus events (Dispatch*) by routing rules that
// honour a keyboard focus, a pen capture and a modal window. Windows talk to
// each other through one message entry, OnMessage, with numeric codes.
//
// Ownership: a window does not own its children; whoever creates a window
// deletes it. A window that must go away while code of the tree may still be
// running (a dialog closing itself from a button's notification, a window
// removed during a tick) is handed to DeleteLater: it leaves the tree at once
// and is freed when the outermost dispatch, tick or draw pass ends (or at the
// application's next FlushDeferredDeletes). DeleteLater is for windows made
// with `new` only.
//
// The passes take a snapshot of each child list and re-check every child
// before they call it when the tree changed meanwhile, so a handler may add,
// remove, DeleteLater or even delete other windows while a pass runs.
//
// Threads: the tree, the focus, capture, root and modal windows and the
// deferred deletions are used by the window thread (draws, input) and the
// game thread (ticks) under the application lock; the toolkit itself takes
// no lock for them. Only the set of live windows (IsAlive) has its own lock,
// so windows may be constructed and destroyed on a loader thread while the
// tree of the screen is in use.
//
// Liveness: every window gets a serial number at construction that no other
// window of the process ever gets. A saved window pointer is only trusted
// together with the serial it was saved with (CWndRef): a window deleted
// and another one made at the same address (a dialog that closes one
// message box and opens the next from the first one's answer) is told apart.
#pragma once

#include <cstdint>

#include "framework/core/pointer_array.h"
#include "framework/core/wide_string.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CResPackList;
class CBitmapFont;
namespace plat {
struct KeyList;
}

// --- Style bits of the base window --------------------------------------------
// Derived classes define more bits in 0x100..0x2000 and 0xF0000.
constexpr uint32_t kWndStyleOwnSurface = 0x1;  // Create makes an own surface
constexpr uint32_t kWndStyleKeyedBlit = 0x2;   // derived windows blit with the colour key
constexpr uint32_t kWndStyleDisabled = 0x4;    // input disabled from the start
constexpr uint32_t kWndStyleReverseHit = 0x8;  // children hit-tested from last to first
constexpr uint32_t kWndStyleOverlay = 0x20;    // DrawOverlay after the children

// --- Message codes (OnMessage type) -----------------------------------------
constexpr uint32_t kWndMsgReleaseSurfaces = 21;  // the application gives the display away
constexpr uint32_t kWndMsgRestoreSurfaces = 22;  // ... and has it back
constexpr uint32_t kWndMsgSetVisible = 24;       // visible := p
constexpr uint32_t kWndMsgSetValue = 25;         // a control's value := p
constexpr uint32_t kWndMsgClick = 32;            // p = sender, a = sender id
constexpr uint32_t kWndMsgPressed = 33;
constexpr uint32_t kWndMsgReleased = 34;
constexpr uint32_t kWndMsgAnimationEnd = 35;
constexpr uint32_t kWndMsgPanelTapped = 48;
constexpr uint32_t kWndMsgSliderChanged = 64;
constexpr uint32_t kWndMsgScrollChanged = 80;
constexpr uint32_t kWndMsgSetScrollRange = 81;
constexpr uint32_t kWndMsgKeyTyped = 96;
constexpr uint32_t kWndMsgTextChanged = 97;
constexpr uint32_t kWndMsgLinkSelected = 112;
constexpr uint32_t kWndMsgBoxAnswer = 0x2000010;  // a = 1 OK, 2 Cancel

// --- Answers -------------------------------------------------------------------
constexpr intptr_t kWndAnswer = 2;          // the ordinary answer, acted or not
constexpr intptr_t kWndSkipChildren = 4;    // to a broadcast: not to my children
constexpr intptr_t kWndNoReceiver = 256;    // nobody there (or nobody answered)

// --- Key codes handed to KeyDown / KeyUp -------------------------------------
constexpr int32_t kWndKeyNone = 0;
constexpr int32_t kWndKeyLeft = 1;
constexpr int32_t kWndKeyUp = 2;
constexpr int32_t kWndKeyRight = 3;
constexpr int32_t kWndKeyDown = 4;
constexpr int32_t kWndKeyStart = 5;
constexpr int32_t kWndKeyA = 6;
constexpr int32_t kWndKeyB = 7;
constexpr int32_t kWndKeyC = 8;

// Pending command of a window that has none.
constexpr int32_t kWndNoCommand = 16;

// The fill colour of a new own surface (the colour key).
constexpr uint32_t kWndSurfaceFill = 0xFF00FF;

// Images windows load come from this package list (set by the game
// application to the global list); text falls back to this font. Neither is
// owned here.
extern CResPackList* g_pWndPackList;
extern CBitmapFont* g_pWndDefaultFont;

class CBaseWnd {
 public:
  CBaseWnd();
  // Runs CBaseWnd::Create with the arguments (the owner stays none).
  CBaseWnd(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style);
  CBaseWnd(const CBaseWnd&) = delete;
  CBaseWnd& operator=(const CBaseWnd&) = delete;

  // --- Virtual operations, in slot order -------------------------------------

  // Leaves the parent's child list, clears the root, focus and capture when
  // they point here and takes the window off the modal stack; the children
  // are detached (parent := none), not deleted.
  virtual ~CBaseWnd();
  // Stores id and rectangle (visible rectangle := rectangle), keyed blit :=
  // style & 2, input enabled := !(style & 4); joins the parent's children,
  // or becomes the root window without a parent; with style 1 makes the own
  // surface filled with the colour key. Always 0.
  virtual ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style);
  // The origin (x, y) is the parent's in the target: a window draws at
  // origin + its left and top, its visible rectangle being the source part.
  virtual ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg);
  virtual ZRESULT DrawOverlay(plat::Surface& target, int x, int y, intptr_t arg);
  virtual ZRESULT Tick(uint32_t flags);
  virtual ZRESULT DrawSnapshot(plat::Surface& target, int x, int y, intptr_t arg);
  virtual ZRESULT DrawOverlaySnapshot(plat::Surface& target, int x, int y, intptr_t arg);
  // code is kWndKey* (0..8), rawKey the virtual key as received.
  virtual int32_t KeyDown(int32_t code, uint32_t rawKey);
  virtual int32_t KeyUp(int32_t code, uint32_t rawKey);
  virtual int32_t Char(WCHAR ch, intptr_t lParam);
  virtual void FocusLost(CBaseWnd* newFocus);
  // Pen handlers: (x, y) local to the window, screenPt the display point as
  // received. 0 = consumed; anything else lets the event go on to the next
  // candidate (controls answer ZE_FAIL).
  virtual ZRESULT PenDown(int x, int y, const ZPoint* screenPt);
  virtual ZRESULT PenUp(int x, int y, const ZPoint* screenPt);
  virtual ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt);
  virtual ZRESULT PenMove(int x, int y, const ZPoint* screenPt);
  virtual ZRESULT Wheel(int x, int y, const ZPoint* screenPt, uint32_t keyState, int32_t notches);
  // A desktop pointer moving with no button held (a stylus never hovers).
  // ZE_FAIL (the base) lets it go on to the window below.
  virtual ZRESULT PointerHover(int x, int y, const ZPoint* screenPt);
  // The Escape key: a dialog, box or menu screen closes itself as its close
  // or Cancel control does and answers true. The base answers false.
  virtual bool Escape();
  virtual void CaptureLost(CBaseWnd* newCapture);
  virtual void Moved(const plat::Rect& previous);
  // 21 releases the own surface, 22 makes it again (filled with the colour
  // key), 24 sets visible := p and answers 0; everything else answers 2.
  virtual intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a);

  // --- Geometry -----------------------------------------------------------------
  // Each stores previous := rectangle, then the new geometry, then calls
  // Moved(previous). A size change remakes a present own surface at the new
  // size (filled with the colour key). SetRect(nullptr) changes nothing but
  // still reports Moved.
  void SetRect(const plat::Rect* rect);
  void SetBounds(int x, int y, int width, int height);
  void MoveTo(int x, int y);
  void OffsetBy(int dx, int dy);

  // Add (LocalTo...) or subtract (ScreenTo...) the left and top of the window
  // and of every ancestor, in place.
  void LocalToScreenRect(plat::Rect* rect) const;
  void LocalToScreenPoint(ZPoint* pt) const;
  void ScreenToLocalRect(plat::Rect* rect) const;
  void ScreenToLocalPoint(ZPoint* pt) const;
  // Whether a screen point lies in the window, edges included.
  bool ContainsScreenPoint(int x, int y) const;

  // --- Children -------------------------------------------------------------------
  // Inserts before the first child with a greater z (equal z keeps insertion
  // order), else appends; nothing when already a child. The child's parent
  // becomes this window (it leaves a previous parent first).
  void InsertChild(CBaseWnd* child);
  // Removes the child when present; its parent becomes none.
  void RemoveChild(CBaseWnd* child);
  // Stable sort of the children by z.
  void SortChildren();
  static int CompareZOrder(const CBaseWnd* a, const CBaseWnd* b);

  void SetText(const WCHAR* text);

  // --- Focus, capture, modality, input -----------------------------------------
  static CBaseWnd* GetRootWnd();
  static void SetRootWnd(CBaseWnd* wnd);
  static CBaseWnd* GetFocusWnd();
  static CBaseWnd* GetCaptureWnd();
  // The top of the modal stack, or none.
  static CBaseWnd* GetModalWnd();
  // FocusLost(wnd) on the old focus, if any; then focus := wnd.
  static void SetFocus(CBaseWnd* wnd);
  // CaptureLost(wnd) on the old capture, if any; then capture := wnd.
  static void SetCapture(CBaseWnd* wnd);
  // Puts the window on top of the modal stack (moving it there when it is
  // already on it). A dialog calls this in its Create.
  static void PushModal(CBaseWnd* wnd);
  // Takes the window off the modal stack wherever it is; the window below
  // the top becomes modal when the top goes. A dialog calls this in its
  // destructor (the base destructor does it too).
  static void PopModal(CBaseWnd* wnd);

  // frames <= 0: input enabled now; otherwise input disabled until the
  // (frames + 1)-th draw pass that reaches the window.
  void SuspendInput(int32_t frames);

  // --- Lifetime ---------------------------------------------------------------------
  // The window's serial number: never 0, never given to another window of
  // the process.
  uint64_t GetSerial() const { return m_nSerial; }
  // Whether the window with this address and serial number exists now
  // (constructed and not yet destroyed): a new window at the address of a
  // dead one does not pass. For saved window pointers (keep a CWndRef) and
  // for a control that may have been deleted by the notification it just
  // sent. The pointer is only compared, never followed (an untyped address,
  // so that no conversion of a dead object's pointer is checked either).
  static bool IsAlive(const void* wnd, uint64_t serial);
  // Detaches the window from its parent, hides it and clears the root,
  // focus, capture and modal entries that point into its subtree at once;
  // the window is deleted by the next FlushDeferredDeletes outside any pass.
  // Only for windows made with `new`.
  void DeleteLater();
  bool IsDeletePending() const;
  // Deletes the windows handed to DeleteLater, unless a pass is running (the
  // outermost pass flushes when it ends). The application calls this after
  // each dispatch, tick pass and draw pass.
  static void FlushDeferredDeletes();
  // Number of windows waiting for deletion.
  static int PendingDeleteCount();

  // --- Passes and routing ------------------------------------------------------------
  // Draws the subtree into target; (x, y) is the parent's origin in the
  // target, clip the part of the parent that may be drawn, in the parent's
  // coordinates (the window's own rectangle's system). Result 0.
  static ZRESULT DrawTree(CBaseWnd* wnd, plat::Surface& target, int x, int y,
                          const plat::Rect& clip, intptr_t arg);
  // The same, for windows that draw a subtree themselves.
  static ZRESULT DrawTreeEntry(CBaseWnd* wnd, plat::Surface& target, int x, int y,
                               const plat::Rect& clip, intptr_t arg);
  static ZRESULT TickTree(CBaseWnd* wnd, uint32_t flags);

  // Keys go to the focus, else the modal, else the screen window (the first
  // that is visible and not in snapshot mode). The handler's answer, or
  // ZE_FAIL when there was nobody to take the key.
  static int32_t DispatchKeyDown(CBaseWnd* screen, uint32_t rawKey, const plat::KeyList& keys);
  static int32_t DispatchKeyUp(CBaseWnd* screen, uint32_t rawKey, const plat::KeyList& keys);
  static int32_t DispatchChar(CBaseWnd* screen, WCHAR ch, intptr_t lParam);
  // The kWndKey* code of a raw key in the kit's key list (0 for others).
  static int32_t KeyCodeOf(uint32_t rawKey, const plat::KeyList& keys);

  // Pen events go to the capture window (0), else are hit-tested from the
  // modal window (point made local to it), else from the screen window
  // (point unchanged). (x, y) is the display point; screenPt is handed to
  // the handlers as it is.
  static ZRESULT DispatchPenDown(CBaseWnd* screen, int x, int y, const ZPoint* screenPt);
  static ZRESULT DispatchPenUp(CBaseWnd* screen, int x, int y, const ZPoint* screenPt);
  static ZRESULT DispatchPenDoubleClick(CBaseWnd* screen, int x, int y, const ZPoint* screenPt);
  static ZRESULT DispatchPenMove(CBaseWnd* screen, int x, int y, const ZPoint* screenPt);
  static ZRESULT DispatchWheel(CBaseWnd* screen, int x, int y, const ZPoint* screenPt,
                               uint32_t keyState, int32_t notches);
  static ZRESULT DispatchPointerHover(CBaseWnd* screen, int x, int y, const ZPoint* screenPt);
  // Offers Escape to the topmost window first: the modal window's subtree
  // when there is one (which then takes the key in any case), else the
  // screen's; in a subtree the children from the last drawn, each child's
  // own children before it, then the window. False when nobody took it (the
  // program then treats Escape as its close key).
  static bool DispatchEscape(CBaseWnd* screen);
  // Hit tests: (x, y) local to wnd. ZE_FAIL from an invisible, snapshot or
  // disabled window; children first (edges included, style 8 from last to
  // first), then the window's own handler.
  static ZRESULT HitPenDown(CBaseWnd* wnd, int x, int y, const ZPoint* screenPt);
  static ZRESULT HitPenUp(CBaseWnd* wnd, int x, int y, const ZPoint* screenPt);
  static ZRESULT HitPenDoubleClick(CBaseWnd* wnd, int x, int y, const ZPoint* screenPt);
  static ZRESULT HitPenMove(CBaseWnd* wnd, int x, int y, const ZPoint* screenPt);
  static ZRESULT HitWheel(CBaseWnd* wnd, int x, int y, const ZPoint* screenPt,
                          uint32_t keyState, int32_t notches);

  // --- Messages -----------------------------------------------------------------------
  // The target's OnMessage; 256 without a target.
  static intptr_t SendTo(CBaseWnd* target, uint32_t type, intptr_t p, intptr_t a);
  // The parent's OnMessage; 256 without a parent.
  intptr_t NotifyParent(uint32_t type, intptr_t p, intptr_t a);
  // The window's OnMessage, then (unless it answered 4) every child's
  // subtree in order. 0; 256 without a window.
  static intptr_t Broadcast(CBaseWnd* wnd, uint32_t type, intptr_t p, intptr_t a);
  // Broadcast from the root; 256 without a root.
  static intptr_t BroadcastAll(uint32_t type, intptr_t p, intptr_t a);
  // The window itself when its id matches (its answer), else the children's
  // subtrees in order until one answers other than 256; 256 when none.
  static intptr_t SendToId(CBaseWnd* wnd, int32_t id, uint32_t type, intptr_t p, intptr_t a);
  // The children's subtrees of wnd in order, as SendToId.
  static intptr_t SendToChildId(CBaseWnd* wnd, int32_t id, uint32_t type, intptr_t p, intptr_t a);
  // Depth first, the window itself first; from the root for FindWindowById.
  static CBaseWnd* FindWindowById(int32_t id);
  static CBaseWnd* FindChildById(CBaseWnd* wnd, int32_t id);

  // --- Members (in the system's order) -------------------------------------------
  uint32_t m_dwStyle = 0;
  int32_t m_nPendingCommand = kWndNoCommand;  // for the application; 0 once run
  CWideString* m_pRequestText = nullptr;      // taken (and freed) by whoever reads it
  int32_t m_bRequestValid = 0;
  plat::Rect m_rcWindow;    // in the parent's coordinates
  plat::Rect m_rcVisible;   // set by each draw pass, in the window's own coordinates
  plat::Rect m_rcScratch;   // working copy of the hit tests
  plat::Rect m_rcPrevious;  // before the last geometry change
  int32_t m_bVisible = 1;
  int32_t m_bInputEnabled = 1;
  int32_t m_bTicking = 1;
  int32_t m_nId = 0;
  int32_t m_nZOrder = 0;
  int32_t m_nInputSuspend = -1;  // frames left, -1 when no suspension runs
  int32_t m_bKeyedBlit = 0;
  int32_t m_nOpacity = 0;        // 0: plain blits
  int32_t m_bSnapshot = 0;       // draw pass calls DrawSnapshot instead of the subtree
  plat::Surface m_surface;       // own surface
  int32_t m_bHasSurface = 0;     // 1 while the own surface exists (also when released)
  CPointerArray<CBaseWnd*> m_children;  // in z-order; not owned
  CBaseWnd* m_pParent = nullptr;
  CBaseWnd* m_pOwner = nullptr;  // receives the notifications of controls
  CWideString m_text;

 private:
  bool MakeOwnSurface(int width, int height);
  bool m_bDeletePending = false;
  const uint64_t m_nSerial;
};

// Whether a description section's name ends with `suffix` ("_back_btn").
bool SectionNameEndsWith(const char* name, const char* suffix);

// A weak handle to a window: the address and the serial number it had when
// the handle was made. Get() gives the window while that very window exists
// and null once it is destroyed, even when another window has taken its
// address since. Plain data: copy it freely; it never keeps a window alive.
class CWndRef {
 public:
  CWndRef() = default;
  explicit CWndRef(const CBaseWnd* wnd)
      : m_pWnd(const_cast<CBaseWnd*>(wnd)), m_nSerial(wnd != nullptr ? wnd->GetSerial() : 0) {}

  // The window while it exists, else null.
  CBaseWnd* Get() const { return IsAlive() ? m_pWnd : nullptr; }
  bool IsAlive() const { return CBaseWnd::IsAlive(m_pWnd, m_nSerial); }
  // The address the handle was made from, for comparisons only (it may be
  // dead); null for an empty handle.
  const CBaseWnd* Address() const { return m_pWnd; }
  bool IsEmpty() const { return m_pWnd == nullptr; }
  void Reset() { *this = CWndRef(); }

  bool operator==(const CWndRef& o) const { return m_pWnd == o.m_pWnd && m_nSerial == o.m_nSerial; }
  bool operator!=(const CWndRef& o) const { return !(*this == o); }

 private:
  CBaseWnd* m_pWnd = nullptr;
  uint64_t m_nSerial = 0;
};
