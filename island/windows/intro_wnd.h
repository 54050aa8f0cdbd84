// CIntroWnd: the island game's intro, the root screen of the state machine's
// state 4 (window 10004). Stages:
//   1 logo set-up: the logo music plays once; 2 at once
//   2 the logo fades in over `logo_back_color`; 3 the logo fades out
//   4 text set-up: the text screen (background, the intro text in a scroll
//     view, a slider that follows it, the skip button) is built and drawn
//     once into a snapshot; the background music loops; 5 at once
//   5 the snapshot fades in
//   6 the text runs: the view scrolls by itself (a down button that no
//     window is, held by the window), the slider follows and fills its
//     background up to its thumb; the frame and tick rates run at
//     `intro_fps_slow_down` (default 0.5) of the program's until the
//     window goes.
// The intro ends with command 4101 (play) when the text has stayed at its
// end for p3 ticks or when the skip button (13245) is tapped; in
// screen-saver mode a tap anywhere leaves 64 (quit).
//
// A fade is eight integers: the delay before it (ticks), the start and
// target opacity, the step per tick (0: +5 for the logo fading in, -5 for
// the others) and the hold at the target (ticks); the rest is unused. It
// starts moving on the tick after its delay, stops at the target and enters
// the next stage on the tick after its hold.
//
// `auto_scroll_param` p0..p3 (defaults 30, 60, 1, 60): the wait before the
// text moves, the wait after the player dragged the slider, the pixels per
// drawn frame, and the wait at the end of the text.
//
// Keys of "intro_wnd": `logo_music`, `back_music`, `logo_img`,
// `back_sprite`, `slider_back`, `logo_fade_in_param`,
// `logo_fade_out_param`, `intro_fade_in_param`, `logo_back_color`,
// `auto_scroll_param`, `scroller_wnd_rect`, `slider_back_rect`,
// `slider_bar_rect`, `slider_rel_btn`, `slider_rel_btn_a`, `slider_pr_btn`,
// `slider_pr_btn_a`, `intro_fps_slow_down`; sections "intro_text_1" and
// "intro_skip_btn".
//
// Threads: created and deleted by the state machine under the application
// lock; the window tree's passes under the same lock.
#pragma once

#include <cstdint>

#include "framework/app/sound_object.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/image_button.h"
#include "framework/ui/scroll_view.h"
#include "framework/ui/slider.h"

class CInoSection;

class CIntroWnd : public CBaseWnd {
 public:
  static constexpr int32_t kViewId = 14553;
  static constexpr int32_t kSliderId = 14554;
  static constexpr int32_t kSkipId = 13245;
  // The down button the window holds for the view (no window has this id).
  static constexpr int32_t kPhantomDownId = 347467;
  static constexpr int32_t kLogoMusic = 1;
  static constexpr int32_t kBackMusic = 2;

  CIntroWnd();
  // The program's frame and tick rates back as they were.
  ~CIntroWnd() override;

  // 0xC8660001 without "intro_wnd". The sound bank, the program's rates
  // saved, stage 1 (and 2). 0.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  // In screen-saver mode a tap leaves command 64. 0.
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  // 21 / 22 the background; 32 from skip leaves 4101 (every 32 answers 0).
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  int GetStage() const { return m_nStage; }
  int32_t GetAlpha() const { return m_fade.alpha; }
  int32_t GetEndCountdown() const { return m_nEndCountdown; }
  // The rates the text runs at (the program's × the slow-down factor).
  uint32_t GetSlowFrameRate() const { return m_nSlowFrameRate; }
  uint32_t GetSlowTickRate() const { return m_nSlowTickRate; }
  bool IsSlowed() const { return m_bSlowed != 0; }
  CScrollView& View() { return m_view; }
  CSlider& Slider() { return m_slider; }
  CImageButton& SkipButton() { return m_skip; }
  const plat::Rect& GetSliderBackRect() const { return m_rcSliderBack; }

 private:
  struct Fade {
    int32_t delay = 0;
    int32_t alpha = 0;
    int32_t target = 0;
    int32_t step = 0;
    int32_t hold = 0;
  };
  void EnterStage(int stage);
  void StartFade(const int (&params)[8], int32_t defaultStep);
  // One tick of the running fade; true when its hold is over.
  bool TickFade();
  void BuildTextScreen();
  void TakeSnapshot();
  void ShowText(bool shown);
  void SetRates(double factor);

  const CInoSection* m_pSection = nullptr;
  int m_nStage = 0;
  CSprite m_logo;
  plat::Surface m_snapshot;
  CSprite m_back;
  uint32_t m_nBackId = 0;
  CScrollView m_view;
  plat::Rect m_rcSlider;
  CSlider m_slider;
  plat::Rect m_rcSliderBack;
  CSprite m_sliderBack;
  CImageButton m_skip;
  int32_t m_nScroll[4] = {30, 60, 1, 60};
  int32_t m_nEndCountdown = 60;
  Fade m_fade;
  int m_nLogoFadeIn[8] = {};
  int m_nLogoFadeOut[8] = {};
  int m_nTextFadeIn[8] = {};
  uint16_t m_nLogoBackColor = 0;
  double m_dSlowDown = 0.5;
  int32_t m_bSlowed = 0;
  uint32_t m_nSavedFrameRate = 30;
  uint32_t m_nSavedTickRate = 30;
  uint32_t m_nSlowFrameRate = 30;
  uint32_t m_nSlowTickRate = 30;
  CSoundBank m_sounds;
};
