// CResDetailWnd: the small panel that fades in while the player holds the
// stylus on a resource counter of the resources menu. It shows the good's
// name, its count, its income of the current game day and that income per
// hour of the day so far (day income / (hour + 1)), and fades out when the
// stylus is lifted.
//
// How the resources menu uses it: one instance, Create(100, {}, root, 0)
// once; Show(menuX, menuY, resource) at pen down over a counter (the panel's
// left edge goes to menuX + the counter's press rectangle's left edge, its top
// to the section's top + menuY; shown again with another good it switches
// the contents at once); Hide() at pen up. A fade-out never starts within 60
// ticks of the last Show, so a quick tap shows the panel for two seconds; a
// Show while it fades out fades it in again.
//
// It is no dialog: not counted among the open dialogs, not modal, every pen
// handler answers 0 without acting, z-order 3. The labels follow the panel's
// opacity and are not drawn while it is 0.
//
// Keys of "res_detail_wnd": `rect`, `sprite`, `sprite_a` (the background and
// its alpha image), `text_font` (`_a`, `_chars`), `text_color`, `name_font`
// (`_a`, `_chars`), `name_color`, `fade_in_speed` (25), `fade_out_speed`
// (-25), `text_rect` (the count), `name_rect`, `day_inc_rect`,
// `hour_inc_rect`, `name_make_upper` (false).
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/text_label.h"

class CResource;

class CResDetailWnd : public CBaseWnd {
 public:
  static constexpr int32_t kCountId = 100;
  static constexpr int32_t kNameId = 101;
  static constexpr int32_t kDayId = 102;
  static constexpr int32_t kHourId = 103;
  static constexpr int32_t kZOrder = 3;
  static constexpr int32_t kHoldTicks = 60;

  CResDetailWnd();
  ~CResDetailWnd() override;

  // 0 (also when the images are absent), 0xC8661000 without packages,
  // 0xC8660070 without "res_detail_wnd", or the image loader's error. The
  // window starts hidden.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // The fade and the labels that changed.
  ZRESULT Tick(uint32_t flags) override;
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  // 21 frees the images, 22 loads them again; 2 (0 when the base answers 0).
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  void Show(int x, int y, CResource* resource);
  void Hide();

  // The income per hour of the day so far at a game time.
  static int32_t HourIncome(int32_t dayIncome, uint32_t gameSeconds);

  int32_t GetOpacity() const { return m_nAlpha; }
  int32_t GetFadeStep() const { return m_nFade; }
  bool IsHideRequested() const { return m_bHideRequest; }
  const CResource* GetShown() const { return m_pResource; }
  CTextLabel& Label(int32_t id) { return m_labels[id - kCountId]; }

 private:
  ZRESULT LoadImages();
  void WriteLabels(bool all);
  void ApplyOpacity();

  const CInoSection* m_pSection = nullptr;
  plat::Rect m_rcSection;
  CSprite m_back;
  CSprite m_backAlpha;
  CBitmapFont m_textFontStore;
  CBitmapFont m_nameFontStore;
  CBitmapFont* m_pTextFont = nullptr;
  CBitmapFont* m_pNameFont = nullptr;
  CTextLabel m_labels[4];
  uint32_t m_nShownCount = 0;
  int32_t m_nShownDay = 0;
  int32_t m_nShownHour = 0;
  int32_t m_nFade = 0;
  int32_t m_nAlpha = 0;
  int32_t m_nFadeIn = 25;
  int32_t m_nFadeOut = -25;
  bool m_bHideRequest = false;
  bool m_bMakeUpper = false;
  int32_t m_nHold = kHoldTicks;
  CResource* m_pResource = nullptr;
};
