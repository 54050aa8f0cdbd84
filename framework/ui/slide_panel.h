// CSlidePanel: a container that collapses from its full (expanded)
// rectangle to a smaller (collapsed) one and expands back, each edge moving
// with a sine-eased motion (fast at first, settling on its end position).
//
// While it moves the panel is drawn from a snapshot of itself and its
// children taken when the collapse starts, so the children are not laid out
// again every frame; the snapshot of the last collapse also serves the
// expansion. An edge whose collapsed and expanded positions are equal does
// not move. An edge travels in at most |delta| / speed frames; an edge
// closer than the speed, or a speed of 0 or less, reaches its end in the
// first frame.
//
// The panel owns its items (child windows added with AddItem) and deletes
// them. It may carry a background image; with style 0x100 a tap on a
// transparent pixel of it sends notification 48 to the parent. Every message
// goes to the parent unchanged.
//
// Threads: used by the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/core/pointer_array.h"
#include "framework/gfx/image_surface.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"

// Style bit: a tap on a transparent background pixel sends 48 to the parent.
constexpr uint32_t kSlidePanelTapTransparent = 0x100;

class CSlidePanel : public CBaseWnd {
 public:
  static constexpr int32_t kDefaultSpeed = 10;
  static constexpr uint32_t kFromSurface = 0xFFFFFFFFu;
  enum Edge { kLeft, kRight, kTop, kBottom, kEdgeCount };

  CSlidePanel();
  // Deletes every item; the base then detaches what is left.
  ~CSlidePanel() override;

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  // One animation step per drawn frame, then the snapshot at the panel's
  // current rectangle.
  ZRESULT DrawSnapshot(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  // Hands every message to the parent (256 without one).
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Base Create; current := rect; the background from the packages when the
  // id is not 0 (a missing image is no error); the snapshot surface at the
  // rect's size, whose creation is the result (0 or Z_E_OUTOFMEMORY).
  virtual ZRESULT CreateFromId(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                               uint32_t imageId);
  // The same, sharing the frames of a ready sprite (null: no background).
  virtual ZRESULT CreateFromSurface(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                    uint32_t style, const CSprite* sprite);

  // 512 for null; 0 (unchanged) when already an item; else the window
  // becomes an item and a child. 0.
  ZRESULT AddItem(CBaseWnd* wnd);
  CBaseWnd* FindItem(int32_t id) const;
  int GetItemCount() const { return m_items.GetSize(); }
  // Deletes the first item with the id; 256 when none has it, else 0.
  ZRESULT RemoveItem(int32_t id);
  ZRESULT RemoveAllItems();

  // The two rectangles (parent coordinates), the speed and the snapshot
  // placement: topRows cuts a shrinking panel's content off from below
  // (else the content moves with the bottom edge), leftAnchored draws the
  // visible columns from the expanded left edge (else they end at the
  // expanded right edge).
  void SetupSlide(const plat::Rect& expanded, const plat::Rect& collapsed, int32_t speed,
                  bool topRows, bool leftAnchored);
  // Start an animation, or jump to its end. Ignored when the panel is not at
  // rest in the opposite state.
  void Collapse(bool animate);
  void Expand(bool animate);

  CSprite* GetSprite();
  bool IsCollapsed() const { return m_bCollapsed; }
  bool IsAnimating() const { return m_bAnimating; }
  const plat::Rect& GetCurrentRect() const { return m_rcCurrent; }

  // --- Members --------------------------------------------------------------
  CPointerArray<CWndRef> m_items;  // an item deleted elsewhere is skipped
  CImageSurface m_snapshot;
  plat::Rect m_rcCurrent;
  plat::Rect m_rcExpanded;
  plat::Rect m_rcCollapsed;
  int32_t m_nSpeed = kDefaultSpeed;
  bool m_bCollapsed = false;
  bool m_bAnimating = false;
  bool m_bEdgeMoving[kEdgeCount] = {};
  double m_dAngle[kEdgeCount] = {};
  double m_dStep[kEdgeCount] = {};
  int32_t m_nDelta[kEdgeCount] = {};
  bool m_bTopRows = false;
  bool m_bLeftAnchored = false;
  CSprite m_background;
  bool m_bHasBackground = false;
  uint32_t m_nBackgroundId = 0;
  uint16_t m_keyColor = plat::kColorKey565;  // the background's transparent colour
  bool m_bTapTransparent = false;

 private:
  ZRESULT CreateCommon(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style);
  ZRESULT FinishCreate(const plat::Rect& rect);
  void TakeBackground(uint32_t id);
  void StartAnimation();
  // Moves each edge that is still short of the end rectangle one step; true
  // when one moved.
  bool StepEdges();
  void EndAnimation();
};
