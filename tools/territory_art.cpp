/*
 * Draws every picture of the territory game into a canvas the caller passes in. DrawTerritoryArt
 * is the one entry that draws: it checks the requested state against the kind's list in kKinds,
 * takes the default state when none is given, and dispatches by kind name to one drawing function.
 * Each drawing function reads the canvas size, so the sizes in kKinds set the scale, and the
 * animated kinds take their angle or fade from frame and frames. All texture comes from Noise with
 * fixed seeds, so speckles, knots and dots land in the same places on every run.
 */
#include "tools/territory_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ztools {

namespace {

constexpr float kPi = 3.14159265f;

// A small deterministic hash noise, 0..1.
float Noise(int x, int y, uint32_t seed) {
  // Mixes x, y and seed into one 32-bit value with wrapping unsigned multiplies; the same three
  // inputs always give the same value.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Keeps the low 16 bits and divides by 65535, so the result lies in 0..1 inclusive.
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Several state names share a color, and any name not listed here, such as the ball's and the
// shuttle's "orange", gets the last one.
uint32_t StateColor(const std::string& s) {
  if (s == "red" || s == "life") return 0xD6453D;
  if (s == "blue" || s == "slow") return 0x3D7BD6;
  if (s == "green") return 0x3FAE4F;
  if (s == "violet") return 0x8A4FD0;
  if (s == "god") return 0xF0C030;
  if (s == "speed") return 0x30C0C8;
  return 0xE08A2A;
}

void Wood(Canvas& c, const std::string& state) {
  // The defaults serve "oak", which no branch below matches; each other state replaces both
  // colors.
  uint32_t light = 0xC8975A, dark = 0x8A5A2E;
  if (state == "pine") { light = 0xE3C38A; dark = 0xA87C45; }
  if (state == "cherry") { light = 0xB5654A; dark = 0x6E3423; }
  if (state == "ash") { light = 0xD9CFB8; dark = 0x9A8D70; }
  if (state == "ebony") { light = 0x6A5240; dark = 0x2E2118; }
  int w = c.Width();
  c.FillAll([&](float x, float y) {
    // Planks 58 pixels wide with grain that waves along them.
    int plank = static_cast<int>(x) / 58;
    float px = x - plank * 58.0f;
    // The grain is a sine across the plank whose phase shifts with y and with the plank index, so
    // neighbouring planks do not line up; grain runs 0..1.
    float grain = 0.5f + 0.5f * std::sin((px + 6.0f * std::sin(y * 0.03f + plank * 1.7f)) * 0.55f);
    // Noise cells are 2 pixels wide and 6 tall, which stretches the speckle along the plank.
    float n = Noise(static_cast<int>(x) / 2, static_cast<int>(y) / 6, 7u + plank);
    // t runs from 0.25 to 0.9, so no pixel reaches either pure wood color.
    float t = 0.25f + 0.45f * grain + 0.2f * n;
    Rgbaf col = Mix(Color(light), Color(dark), t);
    if (px < 1.5f) col = Mix(col, Color(0x000000), 0.35f);  // the gap between planks
    return col;
  });
  // A few knots.
  for (int k = 0; k < 9; ++k) {
    // Knot centers stay at least 20 pixels inside every edge, and seed 3 with k fixes their
    // places.
    float kx = 20.0f + Noise(k, 1, 3) * (w - 40), ky = 20.0f + Noise(k, 2, 3) * (c.Height() - 40);
    // A half-transparent dark knot of radius 6 to 10, with a smaller darker core drawn on top.
    c.FillCircle(kx, ky, 6.0f + 4.0f * Noise(k, 3, 3), Flat(Color(dark, 0.55f)));
    c.FillCircle(kx, ky, 3.0f, Flat(Color(0x000000, 0.25f)));
  }
}

void Meadow(Canvas& c, const std::string& state) {
  // The defaults serve "grass"; the other states swap both ends of the vertical gradient.
  uint32_t top = 0x7CC36A, bottom = 0x3E8A3C;
  if (state == "sea") { top = 0x6EC1E4; bottom = 0x1F6FA0; }
  if (state == "sand") { top = 0xF1DFA8; bottom = 0xCDAE6A; }
  if (state == "dusk") { top = 0xE59A6B; bottom = 0x5B3C6E; }
  if (state == "night") { top = 0x2E3E72; bottom = 0x0E1530; }
  float h = static_cast<float>(c.Height());
  c.FillAll([&](float x, float y) {
    Rgbaf col = Mix(Color(top), Color(bottom), y / h);
    float n = Noise(static_cast<int>(x) / 3, static_cast<int>(y) / 3, 11u);
    // Noise on 3-pixel cells pushes each pixel toward white above 0.5 and toward black below it,
    // by at most 0.5 × 0.12 = 0.06.
    return Mix(col, Color(n > 0.5f ? 0xFFFFFF : 0x000000), std::fabs(n - 0.5f) * 0.12f);
  });
  // Forty pale dots at noise-chosen places, radius 2 to 4.
  for (int k = 0; k < 40; ++k) {
    float fx = Noise(k, 5, 9) * c.Width(), fy = Noise(k, 6, 9) * h;
    c.FillCircle(fx, fy, 2.0f + 2.0f * Noise(k, 7, 9), Flat(Color(0xFFFFFF, 0.35f)));
  }
}

void Ball(Canvas& c, const std::string& state, int frame, int frames) {
  float w = static_cast<float>(c.Width()), r = w * 0.45f, cx = w / 2, cy = c.Height() / 2.0f;
  uint32_t col = StateColor(state);
  c.FillCircle(cx, cy, r, [&](float x, float y) {
    // Distance from a highlight point 0.35 r up and left of the center, divided by the diameter.
    // It runs from 0 there to about 0.75 at the far rim, blending from the lightened to the
    // darkened state color.
    float d = std::hypot(x - cx + r * 0.35f, y - cy + r * 0.35f) / (2 * r);
    return Mix(Mix(Color(col), Color(0xFFFFFF), 0.45f), Mix(Color(col), Color(0x000000), 0.45f), d);
  });
  // Two spikes that turn with the animation.
  float a = 2 * kPi * frame / (frames > 0 ? frames : 1);
  for (int k = 0; k < 2; ++k) {
    float ang = a + k * kPi;
    c.Line(cx + std::cos(ang) * r * 0.3f, cy + std::sin(ang) * r * 0.3f, cx + std::cos(ang) * r * 0.85f,
           cy + std::sin(ang) * r * 0.85f, 2.0f, Flat(Color(0xFFFFFF, 0.8f)));
  }
}

void Chaser(Canvas& c, const std::string& state) {
  // The state's first character read as a digit, '0'..'7' in kKinds; an empty state gives 0.
  int dir = state.empty() ? 0 : state[0] - '0';
  float w = static_cast<float>(c.Width()), cx = w / 2, cy = c.Height() / 2.0f, r = w * 0.42f;
  // The gradient divides y by the width, which equals the height on the square chaser canvas.
  c.FillCircle(cx, cy, r, [&](float, float y) { return Mix(Color(0x9A4FD0), Color(0x4A1F78), y / w); });
  float ang = -kPi / 2 + dir * kPi / 4;  // 0 up, clockwise
  // Worked case: dir 2 gives ang 0, so the eye sits 0.45 r right of center, and the pupil is
  // pushed 2 more pixels the same way.
  float ex = cx + std::cos(ang) * r * 0.45f, ey = cy + std::sin(ang) * r * 0.45f;
  c.FillCircle(ex, ey, r * 0.32f, Flat(Color(0xFFFFFF)));
  c.FillCircle(ex + std::cos(ang) * 2, ey + std::sin(ang) * 2, r * 0.14f, Flat(Color(0x101010)));
}

void Shuttle(Canvas& c, const std::string& state) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  uint32_t col = StateColor(state);
  // A corner radius of 0.35 h rounds the short ends. The gradient runs from the lightened state
  // color at the top to the plain color at the bottom.
  c.FillRoundRect(1, 1, w - 1, h - 1, h * 0.35f, VGradient(Mix(Color(col), Color(0xFFFFFF), 0.3f), Color(col), 0, h));
  c.StrokeRoundRect(1, 1, w - 1, h - 1, h * 0.35f, 1.5f, Flat(Color(0x202020, 0.7f)));
  // Three white dividers, at a quarter, a half and three quarters of the width.
  for (int k = 1; k < 4; ++k) c.Line(w * k / 4, 4, w * k / 4, h - 4, 1.5f, Flat(Color(0xFFFFFF, 0.6f)));
}

void Spinner(Canvas& c, int frame, int frames) {
  float w = static_cast<float>(c.Width()), cx = w / 2, cy = c.Height() / 2.0f;
  // Half a turn over the strip. The two bars at right angles look the same after a quarter turn,
  // so going from the last frame back to frame 0 is one even step.
  float a = kPi * frame / (frames > 0 ? frames : 1);
  c.FillCircle(cx, cy, w * 0.16f, Flat(Color(0x505860)));
  for (int k = 0; k < 2; ++k) {
    float ang = a + k * kPi / 2;
    c.Line(cx - std::cos(ang) * w * 0.45f, cy - std::sin(ang) * w * 0.45f, cx + std::cos(ang) * w * 0.45f,
           cy + std::sin(ang) * w * 0.45f, 5.0f, Flat(Color(0xC0C8D0)));
  }
  c.FillCircle(cx, cy, w * 0.08f, Flat(Color(0xE04040)));
}

void Rock(Canvas& c, const std::string& state) {
  float w = static_cast<float>(c.Width()), cx = w / 2, cy = c.Height() / 2.0f;
  // "pond" draws water instead of stone and returns before the stone fill.
  if (state == "pond") {
    c.FillCircle(cx, cy, w * 0.46f, [&](float, float y) { return Mix(Color(0x7FD0F0), Color(0x2A6FA8), y / w); });
    c.FillCircle(cx - w * 0.15f, cy - w * 0.12f, w * 0.08f, Flat(Color(0xFFFFFF, 0.6f)));
    return;
  }
  c.FillCircle(cx, cy, w * 0.46f, [&](float x, float y) {
    float n = Noise(static_cast<int>(x) / 3, static_cast<int>(y) / 3, 5u);
    // The stone darkens from top to bottom, plus up to 15% of noise on 3-pixel cells.
    return Mix(Mix(Color(0xA8A8A0), Color(0x5E5E58), y / w), Color(0x000000), n * 0.15f);
  });
  c.FillCircle(cx - w * 0.14f, cy - w * 0.16f, w * 0.1f, Flat(Color(0xFFFFFF, 0.3f)));
}

void Cutter(Canvas& c, const std::string& state, int frame) {
  float w = static_cast<float>(c.Width()), cx = w / 2, cy = c.Height() / 2.0f, r = w * 0.42f;
  // "godcut" sets both flags: the body color of "god" and the rim color of "cut".
  bool god = state == "god" || state == "godcut", cut = state == "cut" || state == "godcut";
  uint32_t body = god ? 0xF0C030 : 0x2E86DE, rim = cut ? 0xFF5A36 : 0xFFFFFF;
  // The rim is the full circle; the body at 0.75 r then covers all but the outer quarter.
  c.FillCircle(cx, cy, r, Flat(Color(rim)));
  c.FillCircle(cx, cy, r * 0.75f, [&](float, float y) { return Mix(Color(body), Mix(Color(body), Color(0), 0.4f), y / w); });
  // A fixed 45 degrees per frame, with no frame count. The four dots are 90 degrees apart, so
  // frame 2 looks like frame 0.
  float a = frame * kPi / 4;
  for (int k = 0; k < 4; ++k) {
    float ang = a + k * kPi / 2;
    c.FillCircle(cx + std::cos(ang) * r * 0.45f, cy + std::sin(ang) * r * 0.45f, r * 0.12f, Flat(Color(0xFFFFFF, 0.8f)));
  }
}

void PrizeToken(Canvas& c, const std::string& state, bool icon) {
  float w = static_cast<float>(c.Width()), cx = w / 2, cy = c.Height() / 2.0f;
  uint32_t col = StateColor(state);
  // A square token sized by the width alone; prize and icon differ only in the outline's
  // thickness.
  c.FillRoundRect(1, 1, w - 1, w - 1, w * 0.3f, VGradient(Mix(Color(col), Color(0xFFFFFF), 0.4f), Color(col), 0, w));
  c.StrokeRoundRect(1, 1, w - 1, w - 1, w * 0.3f, icon ? 2.0f : 1.5f, Flat(Color(0xFFFFFF, 0.9f)));
  Paint white = Flat(Color(0xFFFFFF));
  float s = w * 0.22f;
  if (state == "life") {  // a heart
    // Two circles form the lobes, and two thick lines meeting at (cx, cy + s) form the point.
    c.FillCircle(cx - s * 0.5f, cy - s * 0.2f, s * 0.55f, white);
    c.FillCircle(cx + s * 0.5f, cy - s * 0.2f, s * 0.55f, white);
    c.Line(cx - s, cy, cx, cy + s, s * 0.6f, white);
    c.Line(cx + s, cy, cx, cy + s, s * 0.6f, white);
  } else if (state == "god") {  // a star
    for (int k = 0; k < 5; ++k) {
      // Five arms 72 degrees apart, the first pointing straight up.
      float ang = -kPi / 2 + k * 2 * kPi / 5;
      c.Line(cx, cy, cx + std::cos(ang) * s * 1.4f, cy + std::sin(ang) * s * 1.4f, s * 0.4f, white);
    }
  } else if (state == "speed") {  // a double arrow
    c.Line(cx - s, cy - s, cx, cy, 2.5f, white);
    c.Line(cx - s, cy + s, cx, cy, 2.5f, white);
    c.Line(cx, cy - s, cx + s, cy, 2.5f, white);
    c.Line(cx, cy + s, cx + s, cy, 2.5f, white);
  } else {  // a snail shell
    // Reached by "slow" and by any other state: a white ring, a band in the state color, then a
    // white core.
    c.FillCircle(cx, cy, s * 1.1f, white);
    c.FillCircle(cx, cy, s * 0.6f, Flat(Color(col)));
    c.FillCircle(cx, cy, s * 0.25f, white);
  }
}

void Blow(Canvas& c, int frame, int frames) {
  float w = static_cast<float>(c.Width()), cx = w / 2, cy = c.Height() / 2.0f;
  // t is (frame + 1) / frames, so the last frame reaches 1: with 4 frames, t is 0.25, 0.5, 0.75
  // and 1.
  float t = static_cast<float>(frame + 1) / (frames > 0 ? frames : 1);
  // The radius grows with t while the opacity falls; at t = 1 the outer disc has alpha 0.8 × 0.4 =
  // 0.32.
  c.FillCircle(cx, cy, w * 0.45f * t, Flat(Color(0xFFB030, 0.8f * (1.0f - t * 0.6f))));
  c.FillCircle(cx, cy, w * 0.28f * t, Flat(Color(0xFFF0A0, 0.9f * (1.0f - t * 0.7f))));
  for (int k = 0; k < 8; ++k) {
    // Eight sparks 45 degrees apart, turned by t radians as they fly out to 0.4 w.
    float ang = k * kPi / 4 + t;
    c.FillCircle(cx + std::cos(ang) * w * 0.4f * t, cy + std::sin(ang) * w * 0.4f * t, 2.0f, Flat(Color(0xFF6020)));
  }
}

void Mark(Canvas& c) {
  float w = static_cast<float>(c.Width()), cx = w / 2, cy = c.Height() / 2.0f;
  // Five discs, from the largest down, each at alpha 0.18. The center lies under all five layers
  // and the rim under one.
  for (int k = 5; k >= 1; --k) c.FillCircle(cx, cy, w * 0.09f * k, Flat(Color(0x201008, 0.18f)));
}

void PanelStrip(Canvas& c, bool top) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  c.FillAll([&](float, float y) { return Mix(Color(0x6B4424), Color(0x3E2612), y / h); });
  // The light edge line is at the strip's bottom for the top panel and at its top for the bottom
  // panel.
  c.Line(0, top ? h - 1.5f : 0.5f, w, top ? h - 1.5f : 0.5f, 2.0f, Flat(Color(0xE3C38A)));
  for (int k = 0; k < 6; ++k) c.Line(w * k / 6 + 3, 3, w * k / 6 + 3, h - 4, 1.0f, Flat(Color(0x000000, 0.25f)));
  // On the 480 by 32 bottom panel the track spans x 250..466 and y 9..23, which is 216 by 14
  // pixels.
  if (!top) c.FillRoundRect(w - 230, 9, w - 14, h - 9, 6, Flat(Color(0x000000, 0.45f)));  // the bar's track
}

void Bar(Canvas& c) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // A corner radius of h / 2 makes both ends round.
  c.FillRoundRect(0, 0, w, h, h / 2, VGradient(Color(0x9CE36A), Color(0x3E9A2C), 0, h));
}

void Banner(Canvas& c) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // The board is inset 6 pixels on every side, which leaves room for the shadow drawn first.
  c.Shadow(6, 6, w - 6, h - 6, 14, 6, 0.5f);
  c.FillRoundRect(6, 6, w - 6, h - 6, 14, VGradient(Color(0xE3C38A), Color(0xA87C45), 6, h - 6));
  c.StrokeRoundRect(6, 6, w - 6, h - 6, 14, 3, Flat(Color(0x5A3A1C)));
  c.StrokeRoundRect(14, 14, w - 14, h - 14, 9, 1.5f, Flat(Color(0xFFF4D0, 0.7f)));
}

void Laser(Canvas& c, const std::string& state, int frame, int frames) {
  float w = static_cast<float>(c.Width()), cx = w / 2, cy = c.Height() / 2.0f;
  bool death = state == "death";
  // The pulse goes from 0 to 1 and back once over the strip.
  float pulse = 0.5f + 0.5f * std::sin(2 * kPi * frame / (frames > 0 ? frames : 1));
  c.FillRoundRect(2, 2, w - 2, w - 2, 6, VGradient(Color(0x606870), Color(0x30363C), 2, w - 2));
  c.FillCircle(cx, cy, w * 0.28f, Flat(Color(death ? 0x401010 : 0x102040)));
  // The core's radius swings between 0.12 w and 0.22 w with the pulse; "death" uses its own
  // colors.
  c.FillCircle(cx, cy, w * (0.12f + 0.1f * pulse), Flat(Color(death ? 0xFF3020 : 0x40C0FF, 0.9f)));
}

void MenuButton(Canvas& c, const std::string& state) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  bool pressed = state == "pressed";
  // Pressed reverses the gradient to dark at the top and lighter at the bottom, and makes the
  // lines below light.
  c.FillRoundRect(1, 1, w - 1, h - 1, 7,
                  VGradient(Color(pressed ? 0x5A3A1C : 0xE3C38A), Color(pressed ? 0x8A6034 : 0xA87C45), 1, h - 1));
  c.StrokeRoundRect(1, 1, w - 1, h - 1, 7, 1.5f, Flat(Color(0x3E2612)));
  for (int k = 0; k < 3; ++k) {
    float y = h * 0.3f + k * h * 0.2f;
    c.Line(w * 0.3f, y, w * 0.7f, y, 2.5f, Flat(Color(pressed ? 0xFFF4D0 : 0x3E2612)));
  }
}

// The menus: a wooden backdrop under a dark vignette, planks (buttons; a
// strip fades in), the heading and footer boards, ropes, a board behind
// lists and the volume sliders' track and bars.
void MenuBack(Canvas& c) {
  // "oak" matches none of Wood's branches, so the default colors are used.
  Wood(c, "oak");
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  c.FillAll([&](float x, float y) {
    // dx and dy run from -1 to 1 around the center. d is 0 at the center, 1 at the middle of each
    // edge and about 1.41 at the corners.
    float dx = (x - w / 2) / (w / 2), dy = (y - h / 2) / (h / 2);
    float d = std::sqrt(dx * dx + dy * dy);
    // Alpha is 0.25 at the center and rises with d. It is capped at 0.75 from d = 1.25 outward, so
    // the corners are darkest.
    return Color(0x1A0E04, std::min(0.75f, 0.25f + 0.4f * d));
  });
}

void Plank(Canvas& c, const std::string& state, int frame, int frames) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  bool pressed = state == "pressed";
  // A pressed plank moves 2 pixels down and right and loses its shadow.
  float o = pressed ? 2.0f : 0.0f;
  if (!pressed) c.Shadow(3, 4, w - 1, h - 1, 9, 3, 0.45f);
  // The right and bottom edges are held 3 and 4 pixels in, which leaves room for the 2-pixel press
  // offset (w - 1 and h - 2 when pressed).
  c.FillRoundRect(1 + o, 1 + o, w - 3 + o, h - 4 + o, 9,
                  VGradient(Color(pressed ? 0xB07A42 : 0xF0D49A), Color(pressed ? 0x6E4420 : 0xB0834A), 1, h - 4));
  c.StrokeRoundRect(1 + o, 1 + o, w - 3 + o, h - 4 + o, 9, 2, Flat(Color(0x4A2C12)));
  c.FillCircle(10 + o, h / 2 - 1 + o, 3, Flat(Color(0x4A2C12, 0.8f)));
  c.FillCircle(w - 13 + o, h / 2 - 1 + o, 3, Flat(Color(0x4A2C12, 0.8f)));
  // Opacity is (frame + 1) / frames, so a 4-frame strip goes 0.25, 0.5, 0.75, 1; a single frame is
  // left as drawn.
  if (frames > 1) c.ScaleAlpha(static_cast<float>(frame + 1) / frames);
}

void Board(Canvas& c, float opacity) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // Opacity scales the shadow and the fill; both outlines keep their own alpha.
  c.Shadow(4, 6, w - 2, h - 2, 16, 5, 0.5f * opacity);
  c.FillRoundRect(2, 2, w - 4, h - 6, 16, VGradient(Color(0xE9CC92, opacity), Color(0xB88B50, opacity), 2, h - 6));
  c.StrokeRoundRect(2, 2, w - 4, h - 6, 16, 3, Flat(Color(0x4A2C12)));
  c.StrokeRoundRect(10, 10, w - 12, h - 14, 10, 1.5f, Flat(Color(0xFFF4D0, 0.6f)));
}

void Rope(Canvas& c) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  c.FillRoundRect(w * 0.2f, 0, w * 0.8f, h, w * 0.3f, Flat(Color(0xC9A46A)));
  // Diagonal strokes every 0.9 w, starting one width above the top so that the top end is striped
  // too.
  for (float y = -w; y < h; y += w * 0.9f)
    c.Line(w * 0.2f, y, w * 0.8f, y + w * 0.7f, 1.5f, Flat(Color(0x7A5A30, 0.8f)));
}

void VolumeBar(Canvas& c, const std::string& state) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // "track" draws the slider's groove and returns.
  if (state == "track") {
    c.FillRoundRect(0, 0, w, h, h / 2, Flat(Color(0x3A2410)));
    c.StrokeRoundRect(0, 0, w, h, h / 2, 2, Flat(Color(0xE9CC92)));
    return;
  }
  // "music" gets one gradient, and every other bar state, that is "sound", gets the other.
  const uint32_t top = state == "music" ? 0x8FD0FF : 0x9CE07A, bottom = state == "music" ? 0x2E78B8 : 0x3E9A2C;
  // Inset 3 pixels on every side, with radius (h - 6) / 2, half the inset height, so the ends stay
  // round.
  c.FillRoundRect(3, 3, w - 3, h - 3, (h - 6) / 2, VGradient(Color(top), Color(bottom), 3, h - 3));
}

// Each entry holds the name, the canvas width and height, and the space-separated states. "-"
// marks a kind with no states.
const std::vector<TerritoryKind> kKinds = {
    {"wood", 464, 544, "oak pine cherry ash ebony"},
    {"meadow", 480, 560, "grass sea sand dusk night"},
    {"ball", 24, 24, "red blue green violet orange"},
    {"chaser", 28, 28, "0 1 2 3 4 5 6 7"},
    {"shuttle", 44, 20, "orange blue green"},
    {"spinner", 40, 40, "-"},
    {"rock", 48, 48, "stone pond"},
    {"cutter", 20, 20, "normal cut god godcut"},
    {"prize", 24, 24, "life god speed slow"},
    {"icon", 32, 32, "life god speed slow"},
    {"blow", 32, 32, "-"},
    {"mark", 24, 24, "-"},
    {"toppanel", 480, 48, "-"},
    {"bottpanel", 480, 32, "-"},
    {"passbar", 212, 14, "-"},
    {"banner", 320, 120, "-"},
    {"laser", 40, 40, "work death"},
    {"menubtn", 72, 32, "released pressed"},
    {"menuback", 480, 640, "-"},
    {"plank", 240, 52, "released pressed"},
    {"board", 400, 300, "solid faint"},
    {"rope", 12, 400, "-"},
    {"volume", 200, 24, "track sound music"},
};

}  // namespace

const std::vector<TerritoryKind>& TerritoryArtKinds() { return kKinds; }

const TerritoryKind* FindTerritoryKind(const std::string& name) {
  // Linear search by exact name; the result points into kKinds, which lives for the whole run.
  for (const TerritoryKind& k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

bool DrawTerritoryArt(const TerritoryKind& kind, const std::string& stateIn, int frame, int frames, Canvas& c,
                      std::string* error) {
  // Padding with blanks makes the check below match whole words: " god " is found in " normal cut
  // god godcut ", but " go " is not.
  std::string states = std::string(" ") + kind.states + " ";
  std::string state = stateIn;
  // An empty state takes the first word of the list, e.g. "oak" for wood or "-" for a kind without
  // states.
  if (state.empty()) state = std::string(kind.states).substr(0, std::string(kind.states).find(' '));
  // "-" skips the check, which lets the state-less kinds through with their default.
  if (state != "-" && states.find(" " + state + " ") == std::string::npos) {
    if (error) *error = std::string(kind.name) + ": unknown state \"" + state + "\" (" + kind.states + ")";
    return false;
  }
  // Dispatch by name; the sizes in kKinds reach the functions only through the canvas passed in.
  const std::string k = kind.name;
  if (k == "wood") Wood(c, state);
  else if (k == "meadow") Meadow(c, state);
  else if (k == "ball") Ball(c, state, frame, frames);
  else if (k == "chaser") Chaser(c, state);
  else if (k == "shuttle") Shuttle(c, state);
  else if (k == "spinner") Spinner(c, frame, frames);
  else if (k == "rock") Rock(c, state);
  else if (k == "cutter") Cutter(c, state, frame);
  else if (k == "prize") PrizeToken(c, state, false);
  else if (k == "icon") PrizeToken(c, state, true);
  else if (k == "blow") Blow(c, frame, frames);
  else if (k == "mark") Mark(c);
  else if (k == "toppanel") PanelStrip(c, true);
  else if (k == "bottpanel") PanelStrip(c, false);
  else if (k == "passbar") Bar(c);
  else if (k == "banner") Banner(c);
  else if (k == "laser") Laser(c, state, frame, frames);
  else if (k == "menubtn") MenuButton(c, state);
  else if (k == "menuback") MenuBack(c);
  else if (k == "plank") Plank(c, state, frame, frames);
  else if (k == "board") Board(c, state == "faint" ? 0.55f : 1.0f);
  else if (k == "rope") Rope(c);
  else if (k == "volume") VolumeBar(c, state);
  return true;
}

}  // namespace ztools
