// CScrollControl: what the scroll bar and the slider share. Both are
// one-dimensional controls with a range record, a track image and a thumb in
// three looks (0 disabled, 1 released, 2 pressed) that the pen drags along
// one axis; both take the range with message 81 and the position with
// message 25, release and restore their images with 21 and 22, and hand
// every other message to their parent.
//
// Also here: CScrollRange, the range record that scroll views publish and
// both controls take, the style bits and thumb states of both, and the float
// helpers both use.
//
// Threads: as every control, used only by the window tree's passes under the
// application lock.
#pragma once

#include <cstdint>

#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"

class CResPack;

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

class CScrollControl : public CBaseWnd {
 public:
  // An image loaded by id or shared from a sprite.
  struct Image {
    int32_t loaded = 0;
    uint32_t id = 0;                         // 0 none, kSharedId given as a sprite
    uint16_t colorKey = plat::kColorKey565;  // the loaded frame's key
    CSprite sprite;
  };
  static constexpr uint32_t kSharedId = 0xFFFFFFFFu;

  // Nothing: the controls draw no snapshot.
  ZRESULT DrawSnapshot(plat::Surface& target, int x, int y, intptr_t arg) override;
  // A key press shows the pressed look, its release and a lost capture the
  // released one.
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t code, uint32_t rawKey) override;
  void CaptureLost(CBaseWnd* newCapture) override;
  // 21 releases the images loaded from ids and 22 loads them again (both
  // then go on to the parent); 25 takes the position (p), 81 the range (p =
  // a CScrollRange, nothing for null); both answer 0. Every other message
  // goes to the parent, whose answer is returned.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  CSprite* GetTrackSprite() { return m_track.loaded ? &m_track.sprite : nullptr; }
  float GetScale() const { return m_fScale; }
  int32_t GetThumbState() const { return m_nThumbState; }
  bool IsVertical() const { return m_bVertical != 0; }

 protected:
  CScrollControl() = default;

  // The steps of every create variant before the images: base Create, the
  // axis and the pixel-test flag from the style.
  void BeginCreate(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style);
  // The control's length along its axis: height when vertical, else width.
  int AxisLength() const;
  // The first step of Draw: the track at the control's origin (the parent's
  // origin plus the control's top-left; a control sticking out to the left
  // or top draws from the parent's edge), its visible part, with the blit
  // settings of the window. Gives the origin and returns those settings
  // (flags, and the effects in fx) for the thumb.
  uint32_t DrawTrack(plat::Surface& target, int x, int y, plat::BlitFx* fx, ZPoint* origin) const;
  // To the owner when there is one, else to the parent.
  void Notify(uint32_t type, intptr_t p);
  void ReleaseCaptureIfHeld();

  // The message hooks: 81 with a record, 25, the look a key or a lost
  // capture asks for, 21 and 22.
  virtual void TakeRange(const CScrollRange& range) = 0;
  virtual void TakePosition(int32_t position) = 0;
  virtual void ShowThumbState(int32_t state) = 0;
  virtual void ReleaseImages();
  virtual void RestoreImages();

  // Image helpers. Load: from `pack` (none: nothing, an error); the id and
  // the frame's colour key are recorded. Share: the sprite's frames, id
  // kSharedId. Release / restore leave shared images and id 0 alone.
  static ZRESULT LoadImage(Image& image, CResPack* pack, uint32_t id);
  static ZRESULT ShareImage(Image& image, const CSprite& sprite);
  static void ReleaseImage(Image& image);
  static void RestoreImage(Image& image, CResPack* pack);
  // The package of an id in the window layer's packages (none for id 0 or
  // without packages).
  static CResPack* PackOf(uint32_t id);

  // The range record. The scroll bar keeps its range here as given; the
  // slider keeps {0, span, page, value - min}.
  CScrollRange m_range;
  int32_t m_bVertical = 1;
  float m_fScale = 1.0f;          // pixels of travel per range unit
  ZPoint m_ptGrab{0, 0};          // pen minus thumb when grabbed
  int32_t m_nThumbState = kThumbNone;
  Image m_track;
  int32_t m_bPixelTest = 0;       // style 0x100
};
