// The bubble game's score as five odometer wheels rolling up to the new
// value through a digit strip (0..9 stacked, height H, one digit H / 10).
// Every full turn of a wheel rolls the next one on by a digit, a little
// slower. Saved in the section "wheel_box".
#pragma once

#include "framework/gfx/sprite.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CInoSection;

class CScoreWheel {
 public:
  static constexpr int kWheels = 5;
  struct Wheel {
    plat::Rect window;
    double pos = 0, target = 0, speed = 0;
    int turns = 0;
  };

  // The "main_wnd" keys; ZE_FAIL when a visual does not load.
  ZRESULT LoadLayout();
  ZRESULT AddScore(int points);
  ZRESULT SetScore(int score);
  int GetScore() const { return m_nScore; }
  bool IsIdle() const;
  // Advances the wheels one frame and draws them (null target: advance
  // only).
  void Draw(plat::Surface* target);
  void Save(CInoSection& section) const;
  void Load(const CInoSection& section);

  // Strip height and coefficients (normally from the layout).
  void SetStripHeight(int h) { m_nStripH = h; }
  void SetCoefficients(double speed, double multiply, double next);
  void SetWindow(int i, const plat::Rect& r) { m_wheels[i].window = r; }
  const Wheel& GetWheel(int i) const { return m_wheels[i]; }
  // The digit a wheel shows at rest.
  int Digit(int i) const;

 private:
  int Step() const { return m_nStripH / 10; }
  void Advance();

  CSprite m_box, m_boxMask, m_strip, m_stripMask;
  plat::Rect m_boxRect, m_stripRect;
  int m_nStripH = 0;
  int m_nScore = 0;
  Wheel m_wheels[kWheels];
  double m_dSpeedCoeff = 0, m_dSpeedMultiply = 0, m_dNextCoeff = 0;
};
