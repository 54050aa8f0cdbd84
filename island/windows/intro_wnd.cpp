/*
 * Plays the intro as a stage machine on m_nStage. Stage 1 loads the logo music, picture, colour
 * and fade parameters and goes on to 2; 2 fades the logo in, 3 fades it out. Stage 4 builds the
 * scrolling text screen, snapshots it and goes to 5, which fades the snapshot in. Stage 6 shows
 * the live screen at slowed rates and auto-scrolls until the slider has stayed at its end for a
 * countdown, then asks to play. Tick advances fades and picks the next stage, Draw paints what the
 * stage shows, and the destructor restores the saved rates.
 */
#include "island/windows/intro_wnd.h"

#include <algorithm>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "island/core/island_app.h"
#include "platform/kit/blit.h"

namespace {

// Steps used when a fade's parameters give a step of 0.
constexpr int32_t kFadeInStep = 5;
constexpr int32_t kFadeOutStep = -5;
constexpr int kMusicVolume = 64;
// The slider: horizontal, keyed.
constexpr uint32_t kSliderStyle = kScrollStyleHorizontal | kWndStyleKeyedBlit;

// False for id 0, no packages, or a failed load.
bool LoadImage(CSprite& sprite, uint32_t id) {
  if (id == 0 || g_pWndPackList == nullptr) return false;
  return ZSucceeded(sprite.LoadFromPack(g_pWndPackList->FindPack(id), id));
}

}  // namespace

CIntroWnd::CIntroWnd() = default;

CIntroWnd::~CIntroWnd() { SetRates(1.0); }

// Rates are the saved ones times factor, truncated: saved 30 and 20 at 0.5 give 15 and 10. They
// are stored even without an app. m_bSlowed is 1 for any factor but 1.0.
void CIntroWnd::SetRates(double factor) {
  m_nSlowFrameRate = static_cast<uint32_t>(m_nSavedFrameRate * factor);
  m_nSlowTickRate = static_cast<uint32_t>(m_nSavedTickRate * factor);
  m_bSlowed = factor != 1.0 ? 1 : 0;
  if (g_pIslandApp == nullptr) return;
  g_pIslandApp->SetFrameRate(m_nSlowFrameRate);
  // A tick rate of 0 would stop the game thread's clock: keep at least one.
  g_pIslandApp->SetTickRate(std::max<uint32_t>(m_nSlowTickRate, 1));
}

ZRESULT CIntroWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  m_pSection = GuiStore().FindSection("intro_wnd");
  if (m_pSection == nullptr) return ZE_FAIL;
  CBaseWnd::Create(id, rect, parent, style);
  m_sounds.AddMusic(kLogoMusic, m_pSection->GetUInt("logo_music", 0), true, kMusicVolume);
  m_sounds.AddMusic(kBackMusic, m_pSection->GetUInt("back_music", 0), true, kMusicVolume);
  if (g_pIslandApp != nullptr) {
    const CAppConfig& config = g_pIslandApp->GetConfig();
    m_nSavedFrameRate = config.frameRate;
    // A tick rate of 0 in the config falls back to the frame rate.
    m_nSavedTickRate = config.tickRate != 0 ? config.tickRate : config.frameRate;
  }
  m_nSlowFrameRate = m_nSavedFrameRate;
  m_nSlowTickRate = m_nSavedTickRate;
  // Stage 1 enters stage 2 at once, so Create leaves the logo fading in.
  EnterStage(1);
  SuspendInput(3);
  return Z_OK;
}

// Uses params 0 to 4: delay, start alpha, target, step, hold; the last three are not read here.
void CIntroWnd::StartFade(const int (&params)[8], int32_t defaultStep) {
  m_fade.delay = params[0];
  m_fade.alpha = params[1];
  m_fade.target = params[2];
  m_fade.step = params[3] != 0 ? params[3] : defaultStep;
  m_fade.hold = params[4];
}

// True only once delay, ramp and hold are all spent. From alpha 0 to 255 by 50: 50, 100, 150, 200,
// 250, then 300 passes the target and is cut to 255. Whether the target is reached is judged by
// the step's sign alone, so a step pointing away lands on the target in one tick.
bool CIntroWnd::TickFade() {
  if (m_fade.delay > 0) {
    --m_fade.delay;
    return false;
  }
  if (m_fade.alpha != m_fade.target) {
    const int32_t next = m_fade.alpha + m_fade.step;
    const bool reached = m_fade.step > 0 ? next >= m_fade.target : next <= m_fade.target;
    m_fade.alpha = reached ? m_fade.target : next;
    return false;
  }
  if (m_fade.hold > 0) {
    --m_fade.hold;
    return false;
  }
  return true;
}

void CIntroWnd::ShowText(bool shown) {
  m_view.m_bVisible = shown ? 1 : 0;
  m_slider.m_bVisible = shown ? 1 : 0;
  m_skip.m_bVisible = shown ? 1 : 0;
}

void CIntroWnd::BuildTextScreen() {
  m_nBackId = m_pSection->GetUInt("back_sprite", 0);
  LoadImage(m_back, m_nBackId);
  // The array is seeded with the current m_nScroll before the read and copied back after it.
  int scroll[4] = {m_nScroll[0], m_nScroll[1], m_nScroll[2], m_nScroll[3]};
  m_pSection->GetFourInts("auto_scroll_param", scroll);
  for (int i = 0; i < 4; ++i) m_nScroll[i] = scroll[i];
  // p3 is the number of ticks the slider must stay at its end before play is asked for.
  m_nEndCountdown = m_nScroll[3];

  // The view holds a down button that no window is: it scrolls by itself,
  // p2 pixels a frame after p0 ticks (p1 after the player let it go).
  plat::Rect viewRect;
  m_pSection->GetRect("scroller_wnd_rect", viewRect);
  m_view.CreateFromId(kViewId, viewRect, this, 0, 0);
  m_view.SetScrollButtonId(kScrollButtonDown, kPhantomDownId);
  m_view.SetScrollSteps(kAxisVertical, 0, m_nScroll[2], m_nScroll[0]);
  // The press falls between the two SetScrollSteps calls, so the first hold waits p0 ticks and
  // every later re-press from Tick waits p1.
  m_view.OnMessage(kWndMsgPressed, 0, kPhantomDownId);
  m_view.SetScrollSteps(kAxisVertical, 0, m_nScroll[2], m_nScroll[1]);
  // The view takes no taps; the slider and the phantom button move it.
  m_view.m_bInputEnabled = 0;

  m_pSection->GetRect("slider_back_rect", m_rcSliderBack);
  if (LoadImage(m_sliderBack, m_pSection->GetUInt("slider_back", 0))) {
    int w = 0, h = 0;
    m_sliderBack.GetFrameSize(&w, &h, 0);
    // A loaded slider background resizes the rect to the image, keeping its top-left corner.
    m_rcSliderBack = plat::Rect::XYWH(m_rcSliderBack.left, m_rcSliderBack.top, w, h);
  }

  m_pSection->GetRect("slider_bar_rect", m_rcSlider);
  CSliderImageSet images;
  images.states[1].imageId = m_pSection->GetUInt("slider_rel_btn", 0);
  images.states[1].alphaId = m_pSection->GetUInt("slider_rel_btn_a", 0);
  images.states[2].imageId = m_pSection->GetUInt("slider_pr_btn", 0);
  images.states[2].alphaId = m_pSection->GetUInt("slider_pr_btn_a", 0);
  m_slider.CreateFromIdSet(kSliderId, m_rcSlider, this, kSliderStyle, &images);
  // The slider reports to the view, which uses it as its vertical scroller; its range comes from
  // the view.
  m_slider.m_pOwner = &m_view;
  m_view.AttachScroller(kAxisVertical, kSliderId, &m_slider);
  m_slider.SetRangeAndValue(m_view.GetScrollRange(kAxisVertical));

  m_view.LoadContent(GuiStore().FindSection("intro_text_1"));
  m_skip.CreateFromSection(kSkipId, nullptr, this, 0, GuiStore().FindSection("intro_skip_btn"));

  m_pSection->GetEightInts("intro_fade_in_param", m_nTextFadeIn);
  // The rate factor for stage 6 defaults to 0.5.
  m_dSlowDown = m_pSection->GetDouble("intro_fps_slow_down", 0.5);
}

void CIntroWnd::TakeSnapshot() {
  // The snapshot has the background's size; without a background, the
  // window's (a 0 × 0 snapshot would show nothing fading in).
  int w = 0, h = 0;
  if (m_back.GetFrameCount() > 0) m_back.GetFrameSize(&w, &h, 0);
  if (w <= 0 || h <= 0) {
    w = m_rcWindow.Width();
    h = m_rcWindow.Height();
  }
  // Without a snapshot, stage 5 draws only the background fill.
  if (w <= 0 || h <= 0 || !m_snapshot.Create(w, h)) return;
  m_snapshot.Fill(m_nLogoBackColor);
  // Stage 6 is set only while the tree is drawn, so Draw paints the text screen into the snapshot
  // instead of the fade. The offsets put the window's corner at 0,0.
  const int saved = m_nStage;
  m_nStage = 6;
  const plat::Rect clip{m_rcWindow.left, m_rcWindow.top, m_rcWindow.left + w, m_rcWindow.top + h};
  DrawTreeEntry(this, m_snapshot, -m_rcWindow.left, -m_rcWindow.top, clip, 0);
  m_nStage = saved;
}

void CIntroWnd::EnterStage(int stage) {
  m_nStage = stage;
  switch (stage) {
    case 1:
      // The view's items and fonts are dropped only once it exists as this window's child.
      if (m_view.m_pParent == this) {
        m_view.RemoveAllItems(true);
        m_view.FreeFonts();
      }
      m_back.Clear(true);
      m_skip.m_bVisible = 0;
      m_sounds.PlayMusic(kLogoMusic, 1, true, true);
      LoadImage(m_logo, m_pSection->GetUInt("logo_img", 0));
      m_pSection->GetEightInts("logo_fade_in_param", m_nLogoFadeIn);
      m_pSection->GetEightInts("logo_fade_out_param", m_nLogoFadeOut);
      m_pSection->GetEightInts("intro_fade_in_param", m_nTextFadeIn);
      // The logo background colour changes only when the key is present, and is kept in 565 form.
      if (ZColorRef color = 0; m_pSection->GetColor("logo_back_color", color))
        m_nLogoBackColor = plat::ColorRefTo565(color);
      EnterStage(2);
      break;
    case 2:
      StartFade(m_nLogoFadeIn, kFadeInStep);
      break;
    case 3:
      StartFade(m_nLogoFadeOut, kFadeOutStep);
      break;
    case 4:
      m_logo.Clear(true);
      BuildTextScreen();
      // The snapshot is taken while the text controls are still visible; they are then hidden, so
      // stage 5 fades in the picture alone.
      TakeSnapshot();
      StartFade(m_nTextFadeIn, kFadeOutStep);
      ShowText(false);
      m_sounds.PlayMusic(kBackMusic, 0, true, true);
      EnterStage(5);
      break;
    case 6:
      // Freeing the snapshot.
      m_snapshot = plat::Surface();
      SetRates(m_dSlowDown);
      ShowText(true);
      break;
    default:
      break;
  }
}

ZRESULT CIntroWnd::Tick(uint32_t) {
  switch (m_nStage) {
    case 2:
    case 3:
    case 5:
      // Each finished fade moves on: 2 to 3, 3 to 4, 5 to 6.
      if (TickFade()) EnterStage(m_nStage == 2 ? 3 : m_nStage == 3 ? 4 : 6);
      break;
    case 6:
      // Hold the down button again once a drag of the slider let it go.
      if (!m_view.IsScrollButtonHeld(kScrollButtonDown)) m_view.OnMessage(kWndMsgPressed, 0, kPhantomDownId);
      // With p3 = 3 the slider must sit at its maximum for 3 ticks; the fourth sets play. Any move
      // off the maximum restarts the count.
      if (m_slider.GetValue() >= m_slider.GetMax()) {
        if (m_nEndCountdown > 0) --m_nEndCountdown;
        else m_nPendingCommand = kCmdPlay;
      } else {
        m_nEndCountdown = m_nScroll[3];
      }
      if (m_back.GetFrameCount() > 0) m_back.Tick();
      break;
    default:
      break;
  }
  return Z_OK;
}

ZRESULT CIntroWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  const int ox = x + m_rcWindow.left, oy = y + m_rcWindow.top;
  switch (m_nStage) {
    case 2:
    case 3:
    case 5: {
      plat::FillRect(target, nullptr, m_nLogoBackColor);
      // Alpha is clamped to 0–255; at 0 only the fill is drawn.
      const uint32_t opacity = static_cast<uint32_t>(std::clamp(m_fade.alpha, 0, 255));
      if (opacity == 0) break;
      plat::BlitFx fx;
      fx.opacity = opacity;
      if (m_nStage == 5) {
        if (m_snapshot.IsValid()) plat::Blit(target, ox, oy, m_snapshot, nullptr, plat::kBlitOpacity, &fx);
      } else if (m_logo.GetFrameCount() > 0) {
        m_logo.Draw(target, -1, ox, oy, nullptr, plat::kBlitOpacity, &fx);
      }
      break;
    }
    case 6: {
      if (m_back.GetFrameCount() > 0) m_back.Draw(target, -1, ox, oy);
      if (m_sliderBack.GetFrameCount() > 0) {
        // The slider's background shows up to the thumb's centre.
        ZPoint centre = m_slider.GetThumbScreenCentre();
        ZPoint origin{m_rcSliderBack.left, m_rcSliderBack.top};
        LocalToScreenPoint(&origin);
        // Width is the thumb centre less the background's screen left: left 40 and centre 100 give
        // 60 pixels. Zero or less draws nothing.
        const plat::Rect source{0, 0, centre.x - origin.x, m_rcSliderBack.Height()};
        if (source.right > 0)
          m_sliderBack.Draw(target, -1, ox + m_rcSliderBack.left, oy + m_rcSliderBack.top, &source,
                            plat::kBlitKeySrc);
      }
      break;
    }
    default:
      break;
  }
  return Z_OK;
}

ZRESULT CIntroWnd::PenDown(int, int, const ZPoint*) {
  // A tap in screen saver mode ends the program; other pen input is swallowed.
  if (g_nScreenSaverMode != 0) m_nPendingCommand = kCmdExit;
  return Z_OK;
}
ZRESULT CIntroWnd::PenUp(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CIntroWnd::PenDoubleClick(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CIntroWnd::PenMove(int, int, const ZPoint*) { return Z_OK; }

intptr_t CIntroWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CBaseWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  switch (type) {
    case kWndMsgReleaseSurfaces:
      m_back.Release(true);
      return kWndAnswer;
    case kWndMsgRestoreSurfaces:
      // The background is reloaded only in stage 6 and only when it was released.
      if (m_nStage == 6 && m_back.GetFrameCount() == 0) LoadImage(m_back, m_nBackId);
      return kWndAnswer;
    case kWndMsgClick:
      // Skip asks for play at once, like the end countdown.
      if (a == kSkipId) m_nPendingCommand = kCmdPlay;
      return 0;
    default:
      return kWndAnswer;
  }
}
