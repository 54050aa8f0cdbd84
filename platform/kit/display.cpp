#include "platform/kit/display.h"

#include <utility>

namespace plat {

namespace {

// The largest screen side we accept (a sanity bound, far above any screen
// of the suite).
constexpr int kMaxScreenSide = 8192;

bool ValidOrientation(uint32_t o) {
  return o == kOrientPortrait || o == kOrientClockwise || o == kOrientUpsideDown ||
         o == kOrientAnticlockwise;
}

}  // namespace

Display::~Display() {
  // Derived presenters close themselves in their own destructors; here only
  // the buffer goes.
  back_.Destroy();
}

bool Display::CreateBuffer() {
  int w = screenW_, h = screenH_;
  if (IsLandscape(orientation_)) std::swap(w, h);
  return back_.Create(w, h);
}

ZRESULT Display::SetMode(uint32_t modeWord) {
  const uint32_t o = modeWord & 0xFu;
  if (!ValidOrientation(o)) return Z_E_INVALIDARG;
  if (o == orientation_) return Z_OK;
  const bool turned = IsLandscape(o) != IsLandscape(orientation_);
  orientation_ = o;
  if (open_) {
    if (turned && !CreateBuffer()) {
      Close();
      return Z_E_OUTOFMEMORY;
    }
    OnOrientationChanged();
  }
  return Z_OK;
}

ZRESULT Display::Open(uint32_t flags, int width, int height, int width2, int height2,
                      int bitDepth) {
  if (bitDepth != 0 && bitDepth != 16) return ZE_NEEDS16BIT;
  if (width < 0 || height < 0 || width2 < 0 || height2 < 0) return Z_E_INVALIDARG;
  if (width == 0 && height == 0) {
    width = width2;
    height = height2;
  }
  if (width == 0 && height == 0) {
    width = kScreenWidth;
    height = kScreenHeight;
  }
  if (width <= 0 || height <= 0 || width > kMaxScreenSide || height > kMaxScreenSide)
    return Z_E_INVALIDARG;
  if (open_) Close();
  flags_ = flags;
  screenW_ = width;
  screenH_ = height;
  if (!CreateBuffer()) return Z_E_OUTOFMEMORY;
  open_ = true;
  suspended_ = false;
  const ZRESULT r = OnOpen();
  if (ZFailed(r)) {
    open_ = false;
    back_.Destroy();
    return r;
  }
  return Z_OK;
}

void Display::Close() {
  if (!open_) return;
  OnClose();
  open_ = false;
  suspended_ = false;
  back_.Destroy();
}

ZRESULT Display::Flip() {
  if (!open_) return ZE_FAIL;
  ZRESULT r = Z_OK;
  if (!suspended_) r = Present();
  ++frames_;
  OnFrame();
  return r;
}

ZRESULT Display::Suspend() {
  if (!open_) return ZE_FAIL;
  suspended_ = true;
  return Z_OK;
}

ZRESULT Display::Resume() {
  if (!open_) return ZE_FAIL;
  if (!suspended_) return Z_OK;
  suspended_ = false;
  return Present();
}

void Display::MapStylus(int& x, int& y) const {
  ScreenToBuffer(orientation_, screenW_, screenH_, x, y);
}

void Display::UnmapStylus(int& x, int& y) const {
  BufferToScreen(orientation_, screenW_, screenH_, x, y);
}

// The buffer is turned onto the portrait screen (screenW x screenH):
//  clockwise:      buffer (bx, by) shows at screen (screenW-1-by, bx)
//  upside down:    buffer (bx, by) shows at screen (screenW-1-bx, screenH-1-by)
//  anticlockwise:  buffer (bx, by) shows at screen (by, screenH-1-bx)
void ScreenToBuffer(uint32_t orientation, int screenW, int screenH, int& x, int& y) {
  const int sx = x, sy = y;
  switch (orientation) {
    case kOrientClockwise:
      x = sy;
      y = screenW - 1 - sx;
      break;
    case kOrientUpsideDown:
      x = screenW - 1 - sx;
      y = screenH - 1 - sy;
      break;
    case kOrientAnticlockwise:
      x = screenH - 1 - sy;
      y = sx;
      break;
    default:
      break;
  }
}

void BufferToScreen(uint32_t orientation, int screenW, int screenH, int& x, int& y) {
  const int bx = x, by = y;
  switch (orientation) {
    case kOrientClockwise:
      x = screenW - 1 - by;
      y = bx;
      break;
    case kOrientUpsideDown:
      x = screenW - 1 - bx;
      y = screenH - 1 - by;
      break;
    case kOrientAnticlockwise:
      x = by;
      y = screenH - 1 - bx;
      break;
    default:
      break;
  }
}

}  // namespace plat
