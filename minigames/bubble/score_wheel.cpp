/*
 * Shows a score as five odometer wheels scrolling a vertical digit strip of height H, one digit
 * being H / 10 pixels (Step). Each wheel has a float position, target and speed. AddScore pushes
 * the last wheel, and each Draw calls Advance, which moves the wheels and carries into the wheel
 * before whenever one passes a whole turn. SetScore and Load jump straight to a resting state.
 */
#include "minigames/bubble/score_wheel.h"

#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "minigames/bubble/bubble.h"

ZRESULT CScoreWheel::LoadLayout() {
  const CInoSection* s = GuiStore().FindSection("main_wnd");
  if (s == nullptr) return ZE_FAIL;
  if (!LoadBubbleImage(m_box, s->GetUInt("wheelBoxSpt", 0)) ||
      !LoadBubbleImage(m_boxMask, s->GetUInt("wheelBoxMask", 0)) ||
      !LoadBubbleImage(m_strip, s->GetUInt("digitsSpt", 0)) ||
      !LoadBubbleImage(m_stripMask, s->GetUInt("digitsMask", 0)))
    return ZE_FAIL;
  int w = 0, h = 0;
  m_box.GetFrameSize(&w, &h, -1);
  m_boxRect = plat::Rect::XYWH(s->GetInt("wheelBoxX", 0), s->GetInt("wheelBoxY", 0), w, h);
  m_strip.GetFrameSize(&w, &h, -1);
  m_stripRect = plat::Rect::XYWH(s->GetInt("digitsX", 0), s->GetInt("digitsY", 0), w, h);
  m_nStripH = h;
  for (int i = 0; i < kWheels; ++i) {
    int r[4] = {0, 0, 0, 0};
    s->GetFourInts(NumberedKey("digit%dRect", i + 1).c_str(), r);
    m_wheels[i].window = plat::Rect{r[0], r[1], r[2], r[3]};
  }
  SetCoefficients(s->GetDouble("WHSpeedCoeff", 0), s->GetDouble("SpeedMultiply", 0),
                  s->GetDouble("NextDigitSpeedCoeff", 0));
  return Z_OK;
}

void CScoreWheel::SetCoefficients(double speed, double multiply, double next) {
  m_dSpeedCoeff = speed;
  m_dSpeedMultiply = multiply;
  m_dNextCoeff = next;
}

// Only the units wheel is pushed: with Step 10, 7 points add 70 to its target; the other wheels
// move only by carries.
ZRESULT CScoreWheel::AddScore(int points) {
  Wheel& units = m_wheels[kWheels - 1];
  units.target += Step() * static_cast<double>(points);
  units.speed = Step() * m_dSpeedCoeff;
  m_nScore += points;
  return Z_OK;
}

ZRESULT CScoreWheel::SetScore(int score) {
  const int h = m_nStripH;
  Wheel& units = m_wheels[kWheels - 1];
  // The units wheel sits at score × Step, each wheel before it at its neighbour's turn count ×
  // Step. With H 100 and score 123: units 1230 (12 turns), tens 120 (1 turn), hundreds 10 (0
  // turns), so Digit gives 3, 2, 1.
  units.pos = units.target = Step() * static_cast<double>(score);
  units.turns = h > 0 ? static_cast<int>(units.pos / h) : 0;
  for (int i = kWheels - 2; i >= 0; --i) {
    Wheel& w = m_wheels[i];
    w.pos = w.target = static_cast<double>(m_wheels[i + 1].turns) * Step();
    w.turns = h > 0 ? static_cast<int>(w.pos / h) : 0;
  }
  m_nScore = score;
  return Z_OK;
}

bool CScoreWheel::IsIdle() const {
  for (const Wheel& w : m_wheels)
    if (w.pos < w.target) return false;
  return true;
}

// The offset within one turn divided by Step: H 100 and pos 370 give 70 / 10 = 7. A Step of 0 (H
// below 10) returns 0 before any modulo.
int CScoreWheel::Digit(int i) const {
  const int step = Step();
  if (step <= 0) return 0;
  return (static_cast<int>(m_wheels[i].pos) % m_nStripH) / step;
}

void CScoreWheel::Advance() {
  const int h = m_nStripH;
  for (int i = 0; i < kWheels; ++i) {
    Wheel& w = m_wheels[i];
    // A wheel stops once its whole-pixel position reaches its target, or when its speed went
    // negative.
    if (static_cast<int>(w.pos) >= static_cast<int>(w.target) || w.speed < 0) w.speed = 0;
    // Carries: a wheel that passed a full turn rolls the one before it on.
    for (int j = kWheels - 2; j >= 0 && h > 0; --j) {
      Wheel& n = m_wheels[j + 1];
      const int t = static_cast<int>(n.pos / h);
      if (t > n.turns) {
        // A carry rolls wheel j on by one digit at the neighbour's speed divided by the next-digit
        // coefficient, used as is when that is zero: speed 4 with coefficient 2 gives 2.
        m_wheels[j].speed = m_dNextCoeff != 0 ? n.speed / m_dNextCoeff : n.speed;
        m_wheels[j].target += Step();
        n.turns = t;
      }
    }
    w.pos += w.speed * m_dSpeedMultiply;
  }
}

void CScoreWheel::Draw(plat::Surface* target) {
  if (target != nullptr && m_box.GetFrameCount() > 0) {
    if (const CImageSurface* mask = m_boxMask.GetFrameSurface(-1))
      m_box.DrawAlpha(*target, -1, m_boxRect.left, m_boxRect.top, nullptr, *mask, nullptr);
  }
  Advance();
  const int h = m_nStripH;
  const CImageSurface* mask = m_stripMask.GetFrameSurface(-1);
  if (target == nullptr || h <= 0 || m_strip.GetFrameCount() == 0 || mask == nullptr) return;
  for (const Wheel& w : m_wheels) {
    // The window shows wh rows of the strip from offset o. When they run past the strip's end, the
    // rest comes from its top and goes to the window's bottom: H 100, wh 15, o 95 draws rows
    // 95..100 at the top and rows 0..10 in the bottom 10 pixels.
    const int o = static_cast<int>(w.pos) % h;
    const int ww = w.window.Width(), wh = w.window.Height();
    plat::Rect src{0, o, ww, o + wh};
    if (o + wh > h) {
      const plat::Rect wrap{0, 0, ww, o + wh - h};
      m_strip.DrawAlpha(*target, -1, w.window.left, w.window.bottom - (o + wh - h), &wrap, *mask, &wrap);
      src.bottom = h;
    }
    m_strip.DrawAlpha(*target, -1, w.window.left, w.window.top, &src, *mask, &src);
  }
}

void CScoreWheel::Save(CInoSection& section) const {
  for (int i = 0; i < kWheels; ++i) {
    section.SetValue(NumberedKey("digit %d tgt", i).c_str(), DoubleToText(m_wheels[i].target).c_str());
    section.SetInt(NumberedKey("digit %d oldturns", i).c_str(), m_wheels[i].turns);
  }
  section.SetInt("player_score", m_nScore);
}

void CScoreWheel::Load(const CInoSection& section) {
  for (int i = 0; i < kWheels; ++i) {
    Wheel& w = m_wheels[i];
    // Each wheel rests at its saved target with speed 0, so a loaded score appears without
    // rolling.
    w.pos = w.target = section.GetDouble(NumberedKey("digit %d tgt", i).c_str(), 0);
    w.turns = section.GetInt(NumberedKey("digit %d oldturns", i).c_str(), 0);
    w.speed = 0;
  }
  m_nScore = section.GetInt("player_score", 0);
}
