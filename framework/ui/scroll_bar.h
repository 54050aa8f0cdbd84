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
// Also here: CScrollRange, the range record that scroll views publish and
// scroll bars and sliders take, and the float helpers both controls use.
//
// Threads: as every control, used only by the window tree's passes under the
// application lock.
#pragma once

#include <cstdint>

#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"

// A scroll range: {min, max, page, position}. Scroll views publish one per
// axis (vertical first) with message 81; scroll bars and sliders take it.
struct CScrollRange {
  int32_t min = 0;
  int32_t max = 0;
  int32_t page = 0;
  int32_t position = 0;
};

// Style bits of scroll bars and sliders.
constexpr uint32_t kScrollStylePixelTest = 0x100;   // thumb takes the pen only on opaque pixels
constexpr uint32_t kScrollStyleVertical = 0x1000;   // vertical (also without either bit)
constexpr uint32_t kScrollStyleHorizontal = 0x2000; // horizontal, only without 0x1000
constexpr uint32_t kScrollStyleHideEmpty = 0x4000;  // scroll bar: nothing drawn while the thumb is empty

// Thumb states.
constexpr int32_t kThumbNone = -1;  // not created
constexpr int32_t kThumbDisabled = 0;
constexpr int32_t kThumbReleased = 1;
constexpr int32_t kThumbPressed = 2;

// Whether a control with this style lies vertically.
inline bool IsVerticalStyle(uint32_t style) {
  return (style & kScrollStyleVertical) != 0 || (style & kScrollStyleHorizontal) == 0;
}

// The float to integer conversion of the scroll controls: truncation toward
// zero, with values beyond the 32-bit range held at its limits.
int32_t TruncToInt32(float value);

// Whether the pixel of a sprite's current frame at (x, y) equals the frame's
// colour key (false outside the frame or without frames).
bool IsKeyPixel(const CSprite& sprite, int x, int y);

class CScrollBar : public CBaseWnd {
 public:
  // The thumb and track images.
  struct Image {
    int32_t loaded = 0;
    uint32_t id = 0;                         // 0 none, 0xFFFFFFFF given as a sprite
    uint16_t colorKey = plat::kColorKey565;  // the loaded frame's key
    CSprite sprite;
  };
  static constexpr uint32_t kSharedId = 0xFFFFFFFFu;

  CScrollBar();
  ~CScrollBar() override;

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  ZRESULT DrawSnapshot(plat::Surface& target, int x, int y, intptr_t arg) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t code, uint32_t rawKey) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  void CaptureLost(CBaseWnd* newCapture) override;
  // 21 releases the images loaded from ids, 22 loads them again (both then
  // go on to the parent); 25 sets the position, 81 the range (0). Every
  // other message goes to the parent, whose answer is returned.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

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
  CSprite* GetTrackSprite();

  const CScrollRange& GetRange() const { return m_range; }
  int32_t GetPosition() const { return m_range.position; }
  float GetScale() const { return m_fScale; }
  const plat::Rect& GetThumbRect() const { return m_rcThumb; }
  int32_t GetThumbState() const { return m_nThumbState; }

 private:
  int BarLength() const;
  int ThumbOffset() const;
  int ThumbLength() const;
  // Puts the thumb's leading edge at the offset, clamped into the bar, and
  // derives the position from it.
  void PlaceThumb(int offset);
  int32_t PositionOf(int offset) const;
  void SetupGeometry(uint32_t style);
  bool InThumb(int x, int y) const;
  bool ThumbPixelIsKey(int x, int y) const;
  void Notify(int32_t position);
  void ReleaseCaptureIfHeld();
  void ReleaseImages();
  void RestoreImages();

  CScrollRange m_range;
  int32_t m_bVertical = 1;
  float m_fScale = 1.0f;
  ZPoint m_ptGrab{0, 0};
  Image m_thumb[3];
  int32_t m_nThumbState = kThumbNone;
  plat::Rect m_rcThumb;
  Image m_track;
  int32_t m_bPixelTest = 0;
};
