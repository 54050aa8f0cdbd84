// CProgressWnd: the start-up window. While a game builds its main screen on
// a loader thread, this window is the whole screen tree: a background image
// and a progress bar that advances one step per loading stage.
//
// The bar is either a part of a "percent" image that grows with the
// position (snapped to `percent_step` pixels), or, without that image, a
// drawn box with a solid bar or 10-pixel blocks. The background and the
// bar's background are drawn once, straight onto the target surface (the
// display's back buffer, which keeps its content across frames); each draw
// then only paints the bar.
//
// Each draw waits for the next step (up to 20 × 50 ms), so the screen is
// redrawn at the pace of the loading.
//
// Description keys (gui section "start_up_wnd"):
//   back_rect      its left and top place the background (absent: none)
//   back_img       resource id of the background image
//   progress_rect  the progress area, in screen coordinates
//   percent_rect   where the percent image goes, relative to the progress
//                  area and the window's own left and top
//   percent_step   the bar grows in multiples of this many pixels (0: any)
//   percent_img    resource id of the percent image
//   progress_back  resource id of the image drawn at the progress area when
//                  the bar starts
//
// Threads: the loader thread steps the bar (SetPos, StepIt) and ends it
// (Reset) while the window thread draws it: the range, the step, the
// position and the changed flag are atomics and are the only hand-over
// between them. Everything else (Begin, creation) is done before the loader
// starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"

class CInoSection;

// Flags of Begin: a solid bar instead of blocks (drawn box only).
constexpr uint32_t kProgressSolid = 0x4;

// The pending command a tap in screen-saver mode gives (quit).
constexpr int32_t kProgressQuitCommand = 64;

class CProgressWnd : public CBaseWnd {
 public:
  // How Draw waits for a step: up to kWaitTries naps of kWaitMs.
  static constexpr int kWaitTries = 20;
  static constexpr uint32_t kWaitMs = 50;

  CProgressWnd();
  ~CProgressWnd() override;

  // Waits for a step, then paints the bar (see the file comment).
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // OnPenDown.
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;

  // Stores the section (ZE_FAIL without one), creates the window, draws the
  // background onto the target surface and reads the bar's places and the
  // percent image. 0.
  virtual ZRESULT CreateFromSection(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                    const CInoSection* section);

  // Starts the bar: flags, range and step; the position goes to the minimum.
  // The box is the given one; else the percent area when there is a percent
  // image (its background is drawn then); else a 100 × 20 box in the middle
  // of the target surface. 0.
  ZRESULT Begin(const plat::Rect* box, uint32_t flags, int32_t minimum, int32_t maximum, int32_t step);
  // The position, clamped to the range; returns the old one.
  int32_t SetPos(int32_t position);
  int32_t GetPos() const { return m_nPos.load(); }
  // Returns the old step.
  int32_t SetStep(int32_t step);
  // SetPos(position + step).
  int32_t StepIt();
  // Range 0..100, position -1 (nothing drawn), step 10. 0.
  ZRESULT Reset();

  // Draws the background at (x, y) when the section has "back_rect": the
  // package image "back_img". A game's loading window may draw another.
  virtual ZRESULT DrawBackground(const CInoSection& section, int x, int y);

  // Draws a package image (or an image file) straight onto the target
  // surface at (x, y), the whole surface being the clip meanwhile.
  // Z_E_INVALIDARG for id 0 (a null path), without the window layer's
  // packages (packages only) or without a target surface; Z_E_OUTOFMEMORY
  // when the image cannot be read or decoded; else 0.
  ZRESULT DrawPackImage(uint32_t id, int x, int y, uint32_t blitFlags);
  ZRESULT DrawFileImage(const WCHAR* path, int x, int y, uint32_t blitFlags);
  // The same for an image at hand.
  ZRESULT DrawImageSurface(const plat::Surface& image, int x, int y, uint32_t blitFlags);

  // In either screen-saver mode (1 or 2) a tap sets the pending command 64;
  // in normal play (0) it does nothing. 0 in every case.
  ZRESULT OnPenDown(int x, int y, const ZPoint* screenPt);

  // The surface the images are drawn onto (the application's back buffer;
  // not owned).
  void SetTargetSurface(plat::Surface* surface) { m_pSurface = surface; }
  plat::Surface* GetTargetSurface() const { return m_pSurface; }
  // The main program's screen-saver mode: 0 normal play, 1 or 2.
  void SetScreenSaverMode(int32_t mode) { m_nScreenSaverMode = mode; }
  // How Draw naps while it waits (default: plat::Sleep). Tests pass a
  // function that does not sleep.
  void SetSleepFunction(std::function<void(uint32_t)> sleep);
  // The wait for the next step on its own, for an owner that draws the
  // window under a lock the loader needs: it waits here, before it takes
  // the lock, and tells Draw not to wait (SetWaitInDraw(false)); a nap under
  // that lock would starve the loader. Waits only between Begin and Reset,
  // and only when the window was drawn since the last step.
  void WaitForStep();
  void SetWaitInDraw(bool wait) { m_bWaitInDraw = wait; }

  const plat::Rect& GetBox() const { return m_rcBox; }
  const plat::Rect& GetInnerRect() const { return m_rcInner; }
  const plat::Rect& GetPercentRect() const { return m_rcPercent; }
  bool HasPercentImage() const { return m_percentImage.GetFrameCount() > 0; }

  // --- Members (in the system's order) -----------------------------------------
  const CInoSection* m_pSection = nullptr;
  plat::Surface* m_pSurface = nullptr;
  uint32_t m_dwFlags = 0;
  std::atomic<int32_t> m_nMin{0};
  std::atomic<int32_t> m_nMax{100};
  std::atomic<int32_t> m_nPos{-1};
  std::atomic<int32_t> m_nStep{10};
  std::atomic<int32_t> m_bChanged{1};
  std::atomic<bool> m_bStepping{false};  // between Begin and Reset
  bool m_bWaitInDraw = true;
  plat::Rect m_rcPercent;        // screen coordinates after creation
  plat::Rect m_rcPercentSource;  // {0, 0, percent width, percent height}
  plat::Rect m_rcProgress;
  CSprite m_percentImage;
  int32_t m_nPercentStep = 0;
  plat::Rect m_rcBox;
  plat::Rect m_rcInner;

 private:
  void DrawBar(plat::Surface& target, int32_t position);
  void DrawBox(plat::Surface& target, int32_t position);

  int32_t m_nScreenSaverMode = 0;
  std::function<void(uint32_t)> m_sleep;
};
