// CSlider: the toolkit's value slider. A track image and a thumb drawn in
// one of three looks (0 disabled, 1 released, 2 pressed), each with an
// optional alpha image; without any thumb image a plain box is drawn. The
// slider holds an integer value in [min, max]; the user drags the thumb or
// taps beside it (which centres the thumb on the tap without grabbing it),
// and the slider reports a changed value with notification 64, besides 33,
// 34 and 32 for press, release and click. Owners set the value (25) and the
// range (81, or 65 and 66 for one limit); SetValue never notifies.
//
// The thumb point is the top centre of the thumb (vertical) or the middle of
// its left edge (horizontal). The thumb travels the track length minus the
// thumb length; scale = travel / span in 32-bit float, so a 206-pixel track
// with a 6-pixel thumb over 1..100 puts the value 100 at 99 * (200/99)f =
// 199.99998, truncated to 199. Equal limits leave no span: the scale is 0,
// the thumb stays at the start and the value at min.
//
// Threads: as every control, used only by the window tree's passes under the
// application lock.
#pragma once

#include <cstdint>

#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/scroll_control.h"
#include "framework/ui/state_image.h"

// Messages a slider takes besides 21, 22, 25 and 81.
constexpr uint32_t kSliderMsgSetLower = 65;  // lower limit := p
constexpr uint32_t kSliderMsgSetUpper = 66;  // upper limit := p

// The images of CSlider::CreateFromIdSet.
struct CSliderImageSet {
  struct State {
    uint32_t imageId = 0;
    uint32_t alphaId = 0;
    AnimParams anim;
  };
  uint32_t trackId = 0;
  State states[3];
};

class CSlider : public CScrollControl {
 public:
  CSlider();
  ~CSlider() override;

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  // 65 lower limit, 66 upper limit (0); the others as every scroll control
  // (25 SetValue, 81 SetRangeAndValue).
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Base Create and the images from the window layer's packages (thumb
  // looks without alpha; `anim` for each look, or null). Thumb state 1; 0.
  virtual ZRESULT CreateFromIds(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                uint32_t trackId, uint32_t thumbId0, uint32_t thumbId1, uint32_t thumbId2,
                                const AnimParams* anim);
  // The same with shared sprites (null: none). The result of sharing the
  // track.
  virtual ZRESULT CreateFromSurfaces(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                     const CSprite* track, const CSprite* thumb0, const CSprite* thumb1,
                                     const CSprite* thumb2, const AnimParams* anim);
  // With alpha images and one animation per look, all from the package of
  // the first id looked up. 0.
  virtual ZRESULT CreateFromIdSet(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                  const CSliderImageSet* images);

  // Orders the limits; value := min; thumb to the start.
  void SetRange(int32_t a, int32_t b);
  // Clamps into the range and moves the thumb; no notification.
  void SetValue(int32_t value);
  void SetRangeAndValue(const CScrollRange* range);
  // A slider in state 0 stays there; 3 and above give 0. With restart the
  // look's animations go back to their first frame and play.
  void SetThumbState(int32_t state, bool restart);
  void ForceThumbState(int32_t state, bool restart);

  CSprite* GetThumbSprite(int32_t state);
  CSprite* GetThumbAlphaSprite(int32_t state);
  // The thumb's centre in screen coordinates.
  ZPoint GetThumbScreenCentre() const;

  int32_t GetValue() const { return m_range.position + m_nMin; }
  int32_t GetMin() const { return m_nMin; }
  int32_t GetMax() const { return m_nMin + m_range.max; }
  int32_t GetTravel() const { return m_nTravel; }
  ZPoint GetThumbPoint() const { return m_ptThumb; }
  int32_t GetThumbWidth() const { return m_nThumbWidth; }
  int32_t GetThumbHeight() const { return m_nThumbHeight; }
  bool HasThumbImage() const { return m_bNoThumbImage == 0; }

 protected:
  void TakeRange(const CScrollRange& range) override { SetRangeAndValue(&range); }
  void TakePosition(int32_t value) override { SetValue(value); }
  void ShowThumbState(int32_t state) override { SetThumbState(state, true); }
  void ReleaseImages() override;
  void RestoreImages() override;

 private:
  void StartCreate(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style);
  void EndCreate();
  void NoteThumbImage(const CStateImage& image);
  // Internal value (0..span) from a thumb offset along the axis; false when
  // the value did not change.
  bool SetValueFromOffset(int offset);
  void SetInternalValue(int64_t value);
  bool InThumb(int x, int y) const;
  ZPoint ThumbImageOrigin() const;  // top-left of the drawn thumb, slider coordinates
  bool ThumbPixelIsKey(int x, int y) const;
  void DrawDefaultThumb(plat::Surface& target, int x, int y) const;

  // The range record (scroll_control.h) holds {0, span, page, value - min}.
  int32_t m_nMin = 0;  // added to the internal value to give the value seen outside
  int32_t m_nThumbWidth = 0;
  int32_t m_nThumbHeight = 0;
  int32_t m_bNoThumbImage = 1;
  int32_t m_nTravel = 0;
  CStateImage m_thumb[3];
  ZPoint m_ptThumb{0, 0};
};
