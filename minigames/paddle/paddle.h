// The player's paddle: a flat middle of 1..40 segments of 640 units with a
// round end of radius 2560 on each side. Keys move it with acceleration, the
// stylus drags it (at most 1500 units a tick), and it never closes on a free
// ball. Units are those of geometry.h.
#pragma once

#include "platform/kit/surface.h"

class CBall;
class CCaromixManager;

class CPaddle {
 public:
  static constexpr int kTop = 35968;
  static constexpr int kHeight = 5120;
  static constexpr int kEndRadius = 2560;
  static constexpr int kSegmentWidth = 640;
  static constexpr int kMaxSegments = 40;
  static constexpr int kStartX = 15360;
  static constexpr int kMaxStep = 1500;
  static constexpr int kDrawRow = 610;

  // Move flags.
  static constexpr int kGrow = 1;
  static constexpr int kShrink = 2;
  static constexpr int kRight = 8;
  static constexpr int kLeft = 0x10;
  static constexpr int kStylus = 0x20;

  explicit CPaddle(CCaromixManager* manager) : m_pManager(manager) { Reset(); }

  void Reset();
  void SetSegments(int n);
  int ClampX(int x) const;
  void Move(int flags, int stylusX);
  // True when the ball's circle touches the middle box or overlaps an end.
  bool HitTest(const CBall& ball) const;
  bool HitTestCircle(int x, int y, int r) const;
  int OffsetOf(int x) const;
  int XAtOffset(int offset) const;
  static int BounceAngle(int offset);
  void Draw(plat::Surface& target) const;

  int GetX() const { return m_nX; }
  int GetLeftEdge() const { return m_nLeftEdge; }
  int GetRightEdge() const { return m_nRightEdge; }
  int GetWidth() const { return m_nWidth; }
  int GetSegments() const { return m_nSegments; }
  // The flat middle: left and right; top and bottom are both kTop.
  int RectLeft() const { return m_nX - m_nWidth / 2; }
  int RectRight() const { return m_nX + m_nWidth / 2; }
  bool HasGun() const { return m_bGun != 0; }
  bool HasCatch() const { return m_bCatch != 0; }
  void SetGun(int on) { m_bGun = on; }
  void SetCatch(int on) { m_bCatch = on; }
  int GetKeyVelocity() const { return m_nKeyVelocity; }
  void SetX(int x) {
    m_nX = ClampX(x);
    UpdateEdges();
  }

 private:
  void UpdateEdges();

  int m_nX = kStartX;
  int m_nLeftEdge = 0, m_nRightEdge = 0;
  int m_nWidth = 0;
  int m_nSegments = 3;
  int m_bGun = 0;
  int m_bCatch = 0;
  int m_nKeyVelocity = 0;
  CCaromixManager* m_pManager;
};
