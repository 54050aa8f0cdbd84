// The display: a software back buffer that the game draws into, shown on
// the screen by a presenter at each flip.
//
// The back buffer is a plain RGB565 plat::Surface owned by the display. A
// flip copies it to the screen and leaves it untouched: whatever was drawn
// stays in the buffer for the next frame (games redraw only what changed).
// The base class is a complete display without a screen (it keeps the last
// frame and nothing else); a driver derives from it and overrides the
// protected presenter hooks to show the buffer somewhere.
//
// Physical screen and orientation: the screen is portrait, the size given
// to Open (480x640 for every program of the suite). The orientation mode
// (SetMode, low four bits) says how the back buffer is turned onto that
// screen:
//   1 portrait as it is             back buffer W x H
//   2 landscape, turned clockwise    back buffer H x W
//   4 portrait, upside down          back buffer W x H
//   8 landscape, turned anticlockwise back buffer H x W
// MapStylus turns a screen (window) point into a back-buffer point for the
// current mode; the key input turns the direction keys the same way.
//
// Threads: the display belongs to the window thread. Open, Close, SetMode,
// Flip, Suspend, Resume and Restore are called there only (drivers may tie
// the presenter to the thread that opened the window). The back buffer may
// be drawn by any thread that holds the application's lock.
#pragma once

#include <cstdint>

#include "platform/kit/surface.h"
#include "platform/system/types.h"

namespace plat {

constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 640;

// Capability bits (Display::Capabilities).
constexpr uint32_t kDisplayCapsPacesFlips = 0x10;  // the display paces its own flips

// Orientation modes (low four bits of the mode word).
constexpr uint32_t kOrientPortrait = 1;
constexpr uint32_t kOrientClockwise = 2;
constexpr uint32_t kOrientUpsideDown = 4;
constexpr uint32_t kOrientAnticlockwise = 8;

class Display {
 public:
  Display() = default;
  virtual ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Sets the orientation from the low four bits of the mode word (1, 2, 4
  // or 8; other bits are the application's own and are ignored). Before
  // Open it only records the mode; on an open display a mode that turns
  // the buffer between portrait and landscape recreates the back buffer
  // (cleared, same Surface object). Z_E_INVALIDARG for any other mode.
  ZRESULT SetMode(uint32_t modeWord);
  uint32_t Orientation() const { return orientation_; }

  // Opens the display. `flags` are kept (Flags()) and select nothing on
  // Linux. The screen size is width x height; 0 x 0 means width2 x height2,
  // and when that is 0 x 0 too, the device's 480 x 640. `bitDepth` must be
  // 0 or 16 (else ZE_NEEDS16BIT); negative or absurd sizes give
  // Z_E_INVALIDARG. Opening an open display reopens it. The back buffer is
  // cleared to black. A presenter failure is returned as it is.
  ZRESULT Open(uint32_t flags, int width, int height, int width2 = 0, int height2 = 0,
               int bitDepth = 0);
  // Closes the display; the back buffer loses its pixels. Safe when closed.
  void Close();
  bool IsOpen() const { return open_; }
  uint32_t Flags() const { return flags_; }

  // The back buffer, or null while the display is closed. The object stays
  // the same for the display's lifetime (a pointer to it may be kept), only
  // its pixels come and go with Open and Close.
  Surface* BackBuffer() { return open_ ? &back_ : nullptr; }
  const Surface* BackBuffer() const { return open_ ? &back_ : nullptr; }

  // Shows the back buffer (which keeps its content). Nothing is shown while
  // suspended, but the frame still counts. ZE_FAIL when closed.
  ZRESULT Flip();
  // Number of flips since construction (each flip is one frame).
  uint32_t FrameCount() const { return frames_; }

  // Suspend stops showing frames (the application is in the background);
  // Resume shows the back buffer again. Z_OK; ZE_FAIL when closed.
  ZRESULT Suspend();
  ZRESULT Resume();
  bool IsSuspended() const { return suspended_; }

  // kDisplayCapsPacesFlips is never set by the real drivers: the frame
  // timer paces. (The null display can pretend, for tests.)
  virtual uint32_t Capabilities() const { return 0; }
  // Z_OK, or ZE_SURFACELOST when the surfaces were lost (never with the
  // real drivers: the back buffer is ordinary memory).
  virtual ZRESULT Status() const { return Z_OK; }
  // Brings lost surfaces back (the back buffer keeps its pixels). Z_OK.
  virtual ZRESULT Restore() { return Z_OK; }

  // Screen size (portrait, as opened) and back-buffer size (turned by the
  // orientation). Both 0 while closed.
  int ScreenWidth() const { return open_ ? screenW_ : 0; }
  int ScreenHeight() const { return open_ ? screenH_ : 0; }

  // Stylus mapping: a point on the screen (the window's coordinates) to a
  // back-buffer point for the current orientation, and back. Points outside
  // the screen map linearly (they stay outside).
  void MapStylus(int& x, int& y) const;
  void UnmapStylus(int& x, int& y) const;

 protected:
  // Presenter hooks, called on the window thread with the display open.
  // OnOpen: the screen and buffer sizes are set; create what presents.
  virtual ZRESULT OnOpen() { return Z_OK; }
  // OnClose: release what OnOpen made (also called from Open on reopen).
  virtual void OnClose() {}
  // Present: show the back buffer (not while suspended).
  virtual ZRESULT Present() { return Z_OK; }
  // OnFrame: every flip, after Present (also while suspended); the null
  // driver runs its script here.
  virtual void OnFrame() {}
  // OnOrientationChanged: the mode changed on an open display (the buffer
  // has its new size).
  virtual void OnOrientationChanged() {}

  Surface& Back() { return back_; }

 private:
  bool CreateBuffer();

  Surface back_;
  uint32_t orientation_ = kOrientPortrait;
  uint32_t flags_ = 0;
  int screenW_ = kScreenWidth;
  int screenH_ = kScreenHeight;
  uint32_t frames_ = 0;
  bool open_ = false;
  bool suspended_ = false;
};

// Maps a screen point to a back-buffer point for an orientation and a
// portrait screen of screenW x screenH (Display::MapStylus), and back.
void ScreenToBuffer(uint32_t orientation, int screenW, int screenH, int& x, int& y);
void BufferToScreen(uint32_t orientation, int screenW, int screenH, int& x, int& y);
// True for the two landscape modes (the buffer is screen height wide).
inline bool IsLandscape(uint32_t orientation) {
  return orientation == kOrientClockwise || orientation == kOrientAnticlockwise;
}

}  // namespace plat
