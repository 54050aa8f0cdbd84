// CDialogWnd: what the island game's dialog windows share.
//
// A dialog is described by a gui section named like the window (`rect`,
// `back_sprite`, `header_rect`, `back_overshadow`, `header_sticky`); the
// user-settings section of the same name may hold `wnd_rect`, the place the
// player dragged it to, which then replaces `rect`. The player drags a dialog
// by its header; the drag keeps the window inside its parent (with
// `header_sticky` only a header-sized rectangle at the window's top-left is
// kept inside, so the body may hang over the bottom). Behind a dialog the
// screen is dimmed with black at the `back_overshadow` opacity.
//
// Every dialog counts in the process-wide open-dialog counter from its
// construction to its destruction (the boss waits for it to be 0). A modal
// dialog goes on top of the window tree's modal stack in Create and leaves it
// in the destructor (the window below becomes modal again); its input is
// suspended for 3 drawn frames, so the tap that opened it reaches nothing.
//
// Closing: a dialog that closes itself hides, tells its owner (the owner may
// delete it there) and, when it still exists, hands itself to the window
// tree's deferred deletion; a dialog that asks its owner to close it sends
// the notification and lets the owner delete it. Either may run from inside
// a control's notification or a tick.
//
// Only some dialogs write their place back (SetWritesPosition): when they
// were dragged or placed from `wnd_rect` and the user-settings section of
// their name exists, its `wnd_rect` becomes the window's rectangle at
// destruction ("x y w h").
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"

class CImageButton;
class CMessageBox;
class CInoSection;
class CScrollBar;
class CScrollView;

// The open dialogs of the process.
extern std::atomic<int32_t> g_nOpenDialogs;

// The z-order of the island's dialogs.
constexpr int32_t kDialogZOrder = 20;
// Drawn frames a new dialog ignores the pen for.
constexpr int32_t kDialogInputPause = 3;

// A scroll view's bar from a description section (`scroller_bar_rect`,
// `scroller_bar_back`, `scroller_bar_rel_btn`, `scroller_bar_pr_btn`; no
// disabled thumb; 10 ticks per frame): the view owns it and takes it as the
// scroller of the axis, and its range is the view's.
void AttachSectionScrollBar(CScrollView& view, CScrollBar& bar, int32_t id, CBaseWnd* parent, uint32_t style,
                            const CInoSection* section, int axis);

// A message box of a gui section (`message_box_info`, `_qerry`, ...) over
// the root, deleting itself when closed; `owner` receives the answer (null:
// the root). Null when it could not be made.
CMessageBox* NewMessageBox(const char* sectionName, int32_t id, const WCHAR* text, uint32_t style, CBaseWnd* owner);

class CDialogWnd : public CBaseWnd {
 public:
  // `sectionName`: the gui section (and user-settings section) of the window.
  explicit CDialogWnd(const char* sectionName);
  // Leaves the modal stack, lets the capture go while dragging, writes the
  // place back when asked to, and counts the dialog out.
  ~CDialogWnd() override;

  // Header drag: pen down inside `header_rect` (edges included) starts it and
  // takes the capture; a move drags the window; pen up ends it. Each answers
  // 0, also outside the header (the dialog takes every tap that reaches it).
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  void CaptureLost(CBaseWnd* newCapture) override;
  // Draws the overshadow and the background (its animation advanced here).
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // 21 releases the background and 22 loads it again when it has no frames
  // (both answer 2); everything else is the base's.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;
  // Escape: a click of the shown Cancel button, else of the exit button,
  // else of the only OK (buttons added from sections named "..._cancel_btn",
  // "..._exit_btn", "..._ok_btn", or set with SetEscapeButton). A dialog
  // without any of them does not take the key.
  bool Escape() override;

  const char* GetSectionName() const { return m_szSection; }
  const CInoSection* GetSection() const { return m_pSection; }
  const plat::Rect& GetHeaderRect() const { return m_rcHeader; }
  bool IsDragging() const { return m_bDragging != 0; }
  bool IsPositioned() const { return m_bPositioned != 0; }
  uint32_t GetOvershadow() const { return m_nOvershadow; }
  bool IsHeaderSticky() const { return m_bHeaderSticky != 0; }
  // Whether the dialog has asked its owner to close it (RequestCloseOnce).
  bool IsClosing() const { return m_bClosing; }
  CSprite& Background() { return m_back; }

  // The rectangle a header drag to `wanted` gives inside a parent of the
  // size given (`header` the header's size for a sticky header, else empty).
  static plat::Rect ClampDrag(const plat::Rect& wanted, int parentWidth, int parentHeight, const plat::Rect* header);
  // Moves `wnd` by the pen's offset (x, y, in the window's coordinates) from
  // the grab point, kept inside its parent as ClampDrag says; nothing
  // without a parent.
  static void DragBy(CBaseWnd& wnd, const ZPoint& grab, int x, int y, const plat::Rect* header);

 protected:
  // The first steps of every dialog's Create: 0xC8661000 without packages,
  // 0xC8660070 without the gui section; the rectangle from the caller (an
  // empty one means none), else `rect`; base Create; `wnd_rect` of the user-settings section replaces it
  // (the positioned flag records it); z-order 20; the background, the
  // header, the overshadow and `header_sticky`. 0 or the failure.
  ZRESULT BeginCreate(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style);
  // The last step: modal (when asked) and the pause of the input.
  void EndCreate(bool modal);
  // Hides the window, sends `type` (p, a) to the owner and deletes the
  // window through the deferred deletion when the owner did not delete it.
  void CloseSelf(uint32_t type, intptr_t p, intptr_t a);
  // Hides the window and deletes it through the deferred deletion, telling
  // nobody.
  void CloseQuietly();
  // Sends the close request (32 with p = this window, a = value) to the
  // owner, which deletes the window.
  void RequestClose(int32_t value);
  // The close request (32 with p, value) of a dialog that may ask from a
  // refresh: sent once; without an owner yet (inside Create) nothing is
  // sent and a later call asks again.
  void RequestCloseOnce(intptr_t p, int32_t value);
  // The button Escape clicks before any other.
  void SetEscapeButton(CImageButton& button) { m_pEscape[0] = &button; }
  // Whether the dialog writes its place back at destruction.
  void SetWritesPosition(bool writes) { m_bWritesPosition = writes; }
  // The background's current frame at the window's place; its animation
  // advances when `advance`.
  void DrawBack(plat::Surface& target, int x, int y, bool advance);
  // The black fill of the whole target at the overshadow opacity (nothing
  // when it is 0).
  void DrawOvershadow(plat::Surface& target) const;
  // A button of the dialog from its gui section (parent this window, style
  // 0); a missing section leaves it out.
  void AddButton(CImageButton& button, int32_t id, const char* sectionName, uint32_t style = 0);
  // The same for one of a view's scroll buttons (its index in the view),
  // owned by the view.
  void AddScrollButton(CImageButton& button, int32_t id, const char* sectionName, CScrollView& view, int index);
  // Loads an image of the gui packages into a sprite (id 0 or no packages:
  // nothing). Whether it loaded.
  static bool LoadSprite(CSprite& sprite, uint32_t id);
  // A message box of a gui section (`message_box_info`, `_qerry`, ...) over
  // the root, answering this dialog and deleting itself when closed; null
  // when it could not be made. A box still open when the dialog goes is
  // deleted with it (it would answer a window that is gone).
  CMessageBox* OpenBox(const char* sectionName, int32_t id, const WCHAR* text, uint32_t style);

  const char* m_szSection;
  const CInoSection* m_pSection = nullptr;
  CSprite m_back;
  uint32_t m_nBackId = 0;
  plat::Rect m_rcHeader;
  ZPoint m_ptDrag{0, 0};
  int32_t m_bDragging = 0;
  int32_t m_bPositioned = 0;
  uint32_t m_nOvershadow = 0;
  int32_t m_bHeaderSticky = 0;

 private:
  bool m_bClosing = false;
  bool m_bWritesPosition = false;
  bool m_bModal = false;
  CWndRef m_box;
  CImageButton* m_pEscape[4] = {nullptr, nullptr, nullptr, nullptr};  // set, cancel, exit, OK
};

// A new window of type W made by its Create(args...): the window, or null
// (the window deleted again) when Create fails.
template <class W, class... Args>
W* NewCreatedWnd(Args&&... args) {
  auto* wnd = new W;
  if (ZFailed(wnd->Create(std::forward<Args>(args)...))) {
    delete wnd;
    return nullptr;
  }
  return wnd;
}
