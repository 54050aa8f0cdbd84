/*
 * Runs the start-up progress bar that a loader thread advances while the window thread paints it.
 * Creation reads the places and images from a description section, draws the background once and
 * loads an optional percent image. Begin then fixes the range, the step and the box. The loader
 * moves the position through SetPos, StepIt and Reset, each of which raises the changed flag. Draw
 * naps until that flag is set, clears it, and paints either a cropped slice of the percent image
 * or a drawn box with a solid bar or blocks.
 */
#include "framework/ui/progress_wnd.h"

#include <cstdlib>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/gfx/image_surface.h"
#include "platform/kit/blit.h"
#include "platform/system/thread.h"

namespace {

// The drawn box's colours (colour values, red in the low byte).
constexpr uint32_t kBoxFace = 0xFFC8C8;
constexpr uint32_t kBoxEdge = 0xFFFFFF;
constexpr uint32_t kBarFace = 0x6A240A;
constexpr uint32_t kBlockEdge = 0x924C32;
constexpr int kBlockWidth = 10;
constexpr int kBlockGap = 2;
constexpr int kInnerMargin = 2;

}  // namespace

CProgressWnd::CProgressWnd() : m_sleep([](uint32_t ms) { plat::Sleep(ms); }) {}

CProgressWnd::~CProgressWnd() = default;

void CProgressWnd::SetSleepFunction(std::function<void(uint32_t)> sleep) {
  // An empty std::function would throw std::bad_function_call when Draw naps, so a null argument
  // brings back the default nap instead.
  if (sleep) {
    m_sleep = std::move(sleep);
  } else {
    m_sleep = [](uint32_t ms) { plat::Sleep(ms); };
  }
}

ZRESULT CProgressWnd::CreateFromSection(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                        const CInoSection* section) {
  // The section is stored even when it is null, and Begin reads this member to decide whether to
  // draw progress_back.
  m_pSection = section;
  if (section == nullptr) return ZE_FAIL;
  CBaseWnd::Create(id, rect, parent, style);

  plat::Rect back;
  if (section->GetRect("back_rect", back)) DrawBackground(*section, back.left, back.top);

  // Each rectangle is cleared before GetRect, so an absent key leaves an empty rectangle and not
  // an earlier value.
  m_rcProgress = plat::Rect{};
  section->GetRect("progress_rect", m_rcProgress);
  m_rcPercent = plat::Rect{};
  section->GetRect("percent_rect", m_rcPercent);
  // The source keeps only the size and is taken before the offset below, so DrawBar crops from the
  // image's own origin: percent_rect {4, 2, 104, 12} gives {0, 0, 100, 10}.
  m_rcPercentSource = plat::Rect{0, 0, m_rcPercent.Width(), m_rcPercent.Height()};
  // With a progress_rect left of 20 and a window left of 0, a percent left of 4 becomes a screen
  // left of 24.
  const int dx = m_rcProgress.left + m_rcWindow.left;
  const int dy = m_rcProgress.top + m_rcWindow.top;
  m_rcPercent = plat::Rect{m_rcPercent.left + dx, m_rcPercent.top + dy, m_rcPercent.right + dx,
                           m_rcPercent.bottom + dy};

  m_nPercentStep = section->GetInt("percent_step", 0);
  const uint32_t percentId = section->GetUInt("percent_img", 0);
  // With id 0 or no packages, no image is loaded, HasPercentImage stays false, and Draw uses the
  // drawn box.
  if (percentId != 0 && g_pWndPackList != nullptr) {
    // A failure leaves no percent image: the bar is drawn as a box then.
    m_percentImage.LoadFromPack(g_pWndPackList->FindPack(percentId), percentId);
  }
  return Z_OK;
}

ZRESULT CProgressWnd::DrawBackground(const CInoSection& section, int x, int y) {
  return DrawPackImage(section.GetUInt("back_img", 0), x, y, 0);
}

ZRESULT CProgressWnd::Begin(const plat::Rect* box, uint32_t flags, int32_t minimum, int32_t maximum,
                            int32_t step) {
  // The flag is raised so that the first Draw after Begin paints at once instead of napping.
  m_bChanged.store(1);
  m_bStepping.store(true);
  m_dwFlags = flags;
  m_nMin = minimum;
  m_nMax = maximum;
  m_nStep = step;
  m_nPos.store(minimum);
  if (box != nullptr) {
    m_rcBox = *box;
  } else if (HasPercentImage()) {
    m_rcBox = m_rcPercent;
    if (m_pSection != nullptr)
      DrawPackImage(m_pSection->GetUInt("progress_back", 0), m_rcProgress.left, m_rcProgress.top, 0);
  } else {
    // On a 240 × 320 surface this gives the box {70, 150, 170, 170}, and without a surface it
    // gives {-50, -10, 50, 10}.
    const int w = m_pSurface != nullptr ? m_pSurface->Width() : 0;
    const int h = m_pSurface != nullptr ? m_pSurface->Height() : 0;
    m_rcBox = plat::Rect{w / 2 - 50, h / 2 - 10, w / 2 + 50, h / 2 + 10};
  }
  m_rcInner = m_rcBox;
  // The 2-pixel margin keeps the bar inside the box's outline, so a box 100 pixels wide has an
  // inner width of 96. The percent image uses the full area.
  if (!HasPercentImage()) {
    m_rcInner.left += kInnerMargin;
    m_rcInner.top += kInnerMargin;
    m_rcInner.right -= kInnerMargin;
    m_rcInner.bottom -= kInnerMargin;
  }
  return Z_OK;
}

int32_t CProgressWnd::SetPos(int32_t position) {
  // With a range of 0..100, SetPos(150) stores 100 and SetPos(-5) stores 0.
  const int32_t lo = m_nMin.load(), hi = m_nMax.load();
  if (position < lo) position = lo;
  if (position > hi) position = hi;
  const int32_t old = m_nPos.exchange(position);
  // The flag is raised only on a real change, so a StepIt already at the maximum does not cut
  // Draw's wait short.
  if (old != position) m_bChanged.store(1);
  return old;
}

int32_t CProgressWnd::SetStep(int32_t step) {
  return m_nStep.exchange(step);
}

int32_t CProgressWnd::StepIt() { return SetPos(m_nPos.load() + m_nStep); }

ZRESULT CProgressWnd::Reset() {
  m_nMin = 0;
  m_nMax = 100;
  // A position of -1 lies below the new minimum of 0, so DrawBox returns before painting and
  // DrawBar computes a negative width.
  m_nPos.store(-1);
  m_nStep = 10;
  // The loader is done: a frame that waits for its next step waits no more.
  m_bStepping.store(false);
  m_bChanged.store(1);
  return Z_OK;
}

void CProgressWnd::WaitForStep() {
  // The loader's next step, at most about a second.
  for (int i = 0; i < kWaitTries && m_bStepping.load() && m_bChanged.load() == 0; ++i) m_sleep(kWaitMs);
}

ZRESULT CProgressWnd::Draw(plat::Surface& target, int, int, intptr_t) {
  if (m_bWaitInDraw) {
    // Unlike WaitForStep, this loop ignores m_bStepping, so only a raised flag cuts it short.
    for (int i = 0; i < kWaitTries && m_bChanged.load() == 0; ++i) m_sleep(kWaitMs);
  }
  // The flag is cleared before the position is read. A step that lands between the two is either
  // painted now or leaves the flag raised for the next frame, so it is never lost.
  m_bChanged.store(0);
  const int32_t position = m_nPos.load();
  if (HasPercentImage()) {
    DrawBar(target, position);
  } else {
    DrawBox(target, position);
  }
  return Z_OK;
}

void CProgressWnd::DrawBar(plat::Surface& target, int32_t position) {
  const int32_t lo = m_nMin.load();
  const int64_t range = static_cast<int64_t>(m_nMax.load()) - lo;
  if (range < 1) return;
  // The product is taken in 64 bits. With a range of 0..10, a position of 3 and a source 100
  // pixels wide, the width is 30, and a percent_step of 8 snaps it to 24.
  int64_t width = (static_cast<int64_t>(position) - lo) * m_rcPercentSource.Width() / range;
  if (m_nPercentStep != 0) width = width / m_nPercentStep * m_nPercentStep;
  if (width <= 0) return;
  const plat::Rect source{0, 0, static_cast<int>(width), m_rcPercentSource.Height()};
  m_percentImage.Draw(target, -1, m_rcPercent.left, m_rcPercent.top, &source, 0);
}

void CProgressWnd::DrawBox(plat::Surface& target, int32_t position) {
  if (position < 0) return;
  plat::FillRect(target, &m_rcBox, plat::ColorRefTo565(kBoxFace));
  plat::DrawRectOutline(target, m_rcBox, plat::ColorRefTo565(kBoxEdge));
  // A position of 0 shows the empty box.
  if (position <= 0) return;

  const int32_t lo = m_nMin.load();
  const int64_t range = static_cast<int64_t>(m_nMax.load()) - lo;
  // With an inner left of 72, an inner width of 96, a range of 0..100 and a position of 50,
  // fillEnd is 120.
  const int fillEnd =
      range < 1 ? m_rcInner.left
                : m_rcInner.left + static_cast<int>((static_cast<int64_t>(position) - lo) *
                                                    m_rcInner.Width() / range);
  if (m_dwFlags & kProgressSolid) {
    const plat::Rect bar{m_rcInner.left, m_rcInner.top, fillEnd, m_rcInner.bottom};
    plat::FillRect(target, &bar, plat::ColorRefTo565(kBarFace));
    return;
  }
  // Each 10-pixel block paints 8 pixels and leaves a 2-pixel gap. Blocks are whole, so with
  // fillEnd 120 from left 72 the block at 112 still paints up to 120.
  plat::Rect block{m_rcInner.left, m_rcInner.top, m_rcInner.left + kBlockWidth, m_rcInner.bottom};
  while (block.left < fillEnd) {
    plat::Rect drawn = block;
    // The block that crosses the inner right edge is cut there with no gap: with an inner right of
    // 168, the block 162..172 paints 162..168.
    drawn.right = block.right > m_rcInner.right ? m_rcInner.right : block.right - kBlockGap;
    plat::FillRect(target, &drawn, plat::ColorRefTo565(kBarFace));
    plat::DrawRectOutline(target, drawn, plat::ColorRefTo565(kBlockEdge));
    block.left += kBlockWidth;
    block.right += kBlockWidth;
  }
}

ZRESULT CProgressWnd::DrawImageSurface(const plat::Surface& image, int x, int y, uint32_t blitFlags) {
  // The caller's clip is saved and put back so that only this blit covers the whole surface.
  // m_pSurface must be non-null, which the two callers below check.
  const plat::Rect saved = m_pSurface->Clip();
  m_pSurface->SetClip(nullptr);
  plat::Blit(*m_pSurface, x, y, image, nullptr, blitFlags);
  m_pSurface->SetClip(&saved);
  return Z_OK;
}

ZRESULT CProgressWnd::DrawPackImage(uint32_t id, int x, int y, uint32_t blitFlags) {
  if (id == 0 || g_pWndPackList == nullptr || m_pSurface == nullptr) return Z_E_INVALIDARG;
  void* block = nullptr;
  uint32_t size = 0;
  // A failed read is reported with the same code as a failed decode.
  if (!g_pWndPackList->ReadItem(id, &block, &size)) return Z_E_OUTOFMEMORY;
  CImageSurface image;
  if (ZFailed(image.LoadFromMemory(0, block, size))) return Z_E_OUTOFMEMORY;
  return DrawImageSurface(image, x, y, blitFlags);
}

ZRESULT CProgressWnd::DrawFileImage(const WCHAR* path, int x, int y, uint32_t blitFlags) {
  if (path == nullptr || m_pSurface == nullptr) return Z_E_INVALIDARG;
  CImageSurface image;
  if (ZFailed(image.LoadFromFile(0, path))) return Z_E_OUTOFMEMORY;
  return DrawImageSurface(image, x, y, blitFlags);
}

ZRESULT CProgressWnd::OnPenDown(int, int, const ZPoint*) {
  if (m_nScreenSaverMode == 1 || m_nScreenSaverMode == 2) m_nPendingCommand = kProgressQuitCommand;
  return Z_OK;
}

ZRESULT CProgressWnd::PenDown(int x, int y, const ZPoint* screenPt) { return OnPenDown(x, y, screenPt); }
