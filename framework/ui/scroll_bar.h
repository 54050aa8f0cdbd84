// CScrollBar: the toolkit's one-dimensional scroll bar. It draws a track
// image and, over it, a thumb image stretched to the thumb rectangle, whose
// length and place follow a scroll range. The user drags the thumb or taps
// the track; the bar then reports the new position with notification 80 to
// its owner (else its parent). The owner sets the range with message 81 and
// the position with message 25; neither is echoed back.
//
// Geometry: the bar's length L is its height (vertical) or width
// (horizontal). With a span (max - min) that fits, the thumb is L - span
// pixels long and travels one pixel per position unit; otherwise it is 10
// pixels long and travels (L - 10) / span pixels per unit (32-bit float, so
// that 100 * 0.38f gives 38 and 37 / 0.38f gives 97). A bar of 10 pixels or
// less has no travel at all: its thumb fills the bar and the position is 0.
//
// The range record, style bits and thumb states are those of every scroll
// control (scroll_control.h).
//
// Threads: as every control, used only by the window tree's passes under the
// application lock.
#pragma once

#include <cstdint>

#include "framework/gfx/sprite.h"
#include "framework/ui/scroll_control.h"

class CScrollBar : public CScrollControl {
 public:
  CScrollBar();
  ~CScrollBar() override;

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;

  // Base Create, geometry, then the images with a non-zero id from the
  // window layer's packages; thumb images animate looping at ticksPerFrame.
  // Thumb state 1. The result of the last image load attempted (0 when none).
  virtual ZRESULT CreateFromIds(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                uint32_t trackId, uint32_t thumbId0, uint32_t thumbId1, uint32_t thumbId2,
                                int32_t ticksPerFrame);
  // The same with shared sprites (null: none); their ids are kSharedId, so
  // messages 21 and 22 leave them alone. The result of the last share.
  virtual ZRESULT CreateFromSurfaces(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                     const CSprite* track, const CSprite* thumb0, const CSprite* thumb1,
                                     const CSprite* thumb2);

  void SetRange(const CScrollRange* range);
  // Moves the thumb to the position (clamped through the thumb); no
  // notification.
  void SetPosition(int32_t position);
  // A bar in state 0 stays there; 3 and above give 0. The state's animation
  // restarts at its first frame.
  void SetThumbState(int32_t state);
  void ForceThumbState(int32_t state);

  CSprite* GetThumbSprite(int32_t state);

  const CScrollRange& GetRange() const { return m_range; }
  int32_t GetPosition() const { return m_range.position; }
  const plat::Rect& GetThumbRect() const { return m_rcThumb; }

 protected:
  void TakeRange(const CScrollRange& range) override { SetRange(&range); }
  void TakePosition(int32_t position) override { SetPosition(position); }
  void ShowThumbState(int32_t state) override { SetThumbState(state); }
  void ReleaseImages() override;
  void RestoreImages() override;

 private:
  int ThumbOffset() const;
  int ThumbLength() const;
  // Puts the thumb's leading edge at the offset, clamped into the bar, and
  // derives the position from it.
  void PlaceThumb(int offset);
  int32_t PositionOf(int offset) const;
  void SetupGeometry();
  // Loads an image by id from the window layer's packages; nothing without
  // packages or for id 0. The load result (0 when nothing was tried).
  static ZRESULT LoadById(Image& image, uint32_t id, bool* attempted);
  bool InThumb(int x, int y) const;
  bool ThumbPixelIsKey(int x, int y) const;

  Image m_thumb[3];
  plat::Rect m_rcThumb;
};
