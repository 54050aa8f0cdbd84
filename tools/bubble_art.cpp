/*
 * Draws the bubble game's art into a Canvas: bubbles, water drops, scenery, board pieces and menu
 * buttons or signs with stroke text. DrawBubbleArt picks one helper per request kind. Each helper
 * checks its state string and then either draws and returns true, or sets *error (when non-null)
 * and returns false. Animated kinds get a frame index and the frame count and turn them into a
 * 0..1 progress value that moves, turns or fades the drawing. The helpers share the kHues table
 * and the small drawing routines Sphere, Digit and StrokeText. BubbleArtKinds gives the help text
 * with each kind's default size and its states.
 */
#include "tools/bubble_art.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace ztools {

namespace {

// A named bubble colour. Sphere uses it as a vertical gradient from `light` at the top to `dark`
// at the bottom.
struct Hue {
  const char* name;
  // `light` is also the only colour used for the bursting dots of a dead bubble and for the
  // quarters of "multi".
  uint32_t light, dark;
};
// The eight colours in store order.
const Hue kHues[] = {{"red", 0xFF8A80, 0xB01818},    {"orange", 0xFFC080, 0xC05A00},
                     {"yellow", 0xFFF4A0, 0xB89A00}, {"green", 0xA8F0A0, 0x1E8A24},
                     {"cyan", 0xA0F4FF, 0x0890A8},   {"blue", 0x98B8FF, 0x1830B0},
                     {"purple", 0xD8A8FF, 0x5A1E9A}, {"pink", 0xFFB0E0, 0xB02070}};

// Linear, exact and case-sensitive match against the names in kHues; returns nullptr when nothing
// matches, so "Red" is rejected.
const Hue* FindHue(const std::string& name) {
  for (const Hue& h : kHues)
    if (name == h.name) return &h;
  return nullptr;
}

// A shaded ball: a gradient spanning exactly the circle's top (cy - r) to bottom (cy + r), then a
// 70%-opaque white highlight of radius 0.3r, placed up and to the left of the centre.
void Sphere(Canvas& c, float cx, float cy, float r, uint32_t light, uint32_t dark) {
  c.FillCircle(cx, cy, r, VGradient(Color(light), Color(dark), cy - r, cy + r));
  c.FillCircle(cx - r * 0.3f, cy - r * 0.35f, r * 0.3f, Flat(Color(0xFFFFFF, 0.7f)));
}

// States: a colour, "pointer-<colour>" (an arrow on the colour), "bomb",
// "multi" (four quarters), "dead-<colour>" (a strip that bursts).
bool Bubble(Canvas& c, const std::string& state, int frame, int frames, std::string* error) {
  const float w = static_cast<float>(c.Width());
  // Only the width is read, so bubbles assume a square canvas; at the default 32 px, m = 16 and r
  // = 15.5, leaving half a pixel so the edge is not clipped.
  const float r = w / 2 - 0.5f, m = w / 2;
  if (state == "bomb") {
    // The bomb sits one pixel lower with a one-pixel smaller radius, which leaves room for the
    // fuse line that runs up to y = -2, past the top edge.
    Sphere(c, m, m + 1, r - 1, 0x707070, 0x101010);
    c.Line(m, 2, m + 5, -2, 2.0f, Flat(Color(0xFFB040)));
    return true;
  }
  if (state == "multi") {
    for (int q = 0; q < 4; ++q) {
      // Each quarter spans 1.5708 rad (a right angle), and 12 lines at 0.1309 rad steps fill it,
      // so four quarters make a full disc of rays.
      const float a0 = q * 1.5708f;
      // q * 2 picks every second hue: red, yellow, cyan and purple.
      const Hue& h = kHues[q * 2];
      for (int s = 0; s < 12; ++s) {
        const float a = a0 + s * 0.1309f;
        c.Line(m, m, m + std::cos(a) * r, m + std::sin(a) * r, 2.2f, Flat(Color(h.light)));
      }
    }
    // The same highlight as Sphere, drawn over the rays so the multi bubble matches the shading of
    // the others.
    c.FillCircle(m - r * 0.3f, m - r * 0.35f, r * 0.3f, Flat(Color(0xFFFFFF, 0.7f)));
    return true;
  }
  std::string name = state;
  // rfind(prefix, 0) == 0 is a starts-with test. The two prefixes cannot both match, so at most
  // one of the substr calls below runs.
  const bool pointer = name.rfind("pointer-", 0) == 0;
  const bool dead = name.rfind("dead-", 0) == 0;
  // 8 and 5 are the lengths of "pointer-" and "dead-". Stripping the prefix leaves the colour
  // name, e.g. "dead-blue" gives "blue".
  if (pointer) name = name.substr(8);
  if (dead) name = name.substr(5);
  // Unknown colours fail here, after the prefix is removed. The error still quotes the full state
  // the caller gave.
  const Hue* hue = FindHue(name);
  if (hue == nullptr) {
    if (error) *error = "bubble: unknown state \"" + state + "\"";
    return false;
  }
  // k runs 0..1 across the strip, reaching 1 on the last frame; a single frame draws the fully
  // burst state. For 5 frames, frame 2 gives k = 0.5: dots at 0.6r from the centre, radius 2.1,
  // and alpha scaled to 0.65.
  if (dead) {
    // Grows and fades over the strip.
    const float k = frames > 1 ? static_cast<float>(frame) / (frames - 1) : 1.0f;
    for (int s = 0; s < 8; ++s) {
      // 8 dots at 0.785 rad (an eighth of a turn) apart, so they ring the centre evenly.
      const float a = s * 0.785f;
      const float d = r * (0.3f + 0.6f * k);
      c.FillCircle(m + std::cos(a) * d, m + std::sin(a) * d, 3.0f * (1.0f - 0.6f * k), Flat(Color(hue->light)));
    }
    // Scales the alpha of everything drawn so far, which fades the whole frame by up to 70% by the
    // end.
    c.ScaleAlpha(1.0f - 0.7f * k);
    return true;
  }
  Sphere(c, m, m, r, hue->light, hue->dark);
  // The arrow points up: a vertical shaft from below the centre to near the top, then two diagonal
  // strokes from its tip make the head.
  if (pointer) {
    const Paint white = Flat(Color(0xFFFFFF, 0.9f));
    c.Line(m, m + r * 0.55f, m, m - r * 0.5f, 2.5f, white);
    c.Line(m, m - r * 0.55f, m - r * 0.35f, m - r * 0.15f, 2.5f, white);
    c.Line(m, m - r * 0.55f, m + r * 0.35f, m - r * 0.15f, 2.5f, white);
  }
  return true;
}

// States: "particle" (a drop), "wave" (a flat ripple).
bool Drop(Canvas& c, const std::string& state, std::string* error) {
  // Both drop images fill their canvas, so their shapes follow whatever size was asked for.
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  if (state == "particle") {
    c.FillCircle(w / 2, h / 2, w / 2 - 0.3f, Flat(Color(0xC8ECFF, 0.9f)));
    return true;
  }
  if (state == "wave") {
    // A band two pixels high centred vertically, with radius 1 so its ends are rounded.
    c.FillRoundRect(0, h / 2 - 1, w, h / 2 + 1, 1.0f, Flat(Color(0xE8F8FF, 0.8f)));
    return true;
  }
  if (error) *error = "drop: unknown state \"" + state + "\" (particle, wave)";
  return false;
}

// States: "background", "tree", "branches" (foliage), "limb", "rope".
bool Scenery(Canvas& c, const std::string& state, std::string* error) {
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  if (state == "background") {
    c.FillAll(VGradient(Color(0x9ED8F0), Color(0x2E6E9E), 0, h));
    // The bottom 12% gets a second, darker gradient that restarts at its own top edge, so the band
    // shows a clear line where it begins.
    c.FillRoundRect(0, h * 0.88f, w, h, 0.0f, VGradient(Color(0x3A8ACC), Color(0x123C66), h * 0.88f, h));
    return true;
  }
  if (state == "tree") {
    // The trunk takes the middle half of the width, with corners rounded by a fifth of the width.
    c.FillRoundRect(w * 0.25f, 0, w * 0.75f, h, w * 0.2f, VGradient(Color(0x8A5A30), Color(0x4A2A10), 0, h));
    return true;
  }
  // 24 overlapping circles spaced from x = 0 to x = w. Their heights cycle through offsets of 0, 3
  // and 6 px and their two greens alternate, which gives a bumpy canopy.
  if (state == "branches") {
    for (int i = 0; i < 24; ++i)
      c.FillCircle(w * i / 23.0f, h * 0.45f + (i % 3) * 3.0f, h * 0.45f, Flat(Color(i % 2 ? 0x2E8A30 : 0x3FA040)));
    return true;
  }
  if (state == "limb") {
    // A 5-px branch rising from the lower left to the upper right, with a leaf clump near its
    // raised end.
    c.Line(0, h * 0.8f, w, h * 0.2f, 5.0f, Flat(Color(0x6A4020)));
    c.FillCircle(w * 0.8f, h * 0.3f, h * 0.25f, Flat(Color(0x3FA040)));
    return true;
  }
  if (state == "rope") {
    c.FillRoundRect(0, h / 2 - 1.5f, w, h / 2 + 1.5f, 1.5f, Flat(Color(0xD8B878)));
    return true;
  }
  if (error) *error = "scene: unknown state \"" + state + "\" (background, tree, branches, limb, rope)";
  return false;
}


// Seven segments of a digit in a w x h cell (a..g: top, top right, bottom
// right, bottom, bottom left, top left, middle).
void Digit(Canvas& c, int digit, float x0, float y0, float w, float h, const Paint& p) {
  // Index is the digit, so `digit` must be 0..9. Each string lists the lit segments using the
  // letters given above.
  static const char* kSegments[10] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"};
  // The segments are inset 20% from the left and right and 12% from the top and bottom, and the
  // middle bar sits at half height.
  const float l = x0 + w * 0.2f, r = x0 + w * 0.8f, t = y0 + h * 0.12f, m = y0 + h * 0.5f, b = y0 + h * 0.88f;
  // The stroke width grows with the cell width: 0.14 of it.
  const float lw = w * 0.14f;
  for (const char* s = kSegments[digit]; *s; ++s) {
    switch (*s) {
      case 'a': c.Line(l, t, r, t, lw, p); break;
      case 'b': c.Line(r, t, r, m, lw, p); break;
      case 'c': c.Line(r, m, r, b, lw, p); break;
      case 'd': c.Line(l, b, r, b, lw, p); break;
      case 'e': c.Line(l, m, l, b, lw, p); break;
      case 'f': c.Line(l, t, l, m, lw, p); break;
      case 'g': c.Line(l, m, r, m, lw, p); break;
    }
  }
}

// States: "backwash" (the dark band behind the board), "frontwash" (foam on
// the water line), "water" (a strip of waves), "board" (the sloping plank),
// "peg", "crossbow" (a strip: string pulled, loose, pulled again),
// "wheel" (a turning water wheel), "wheelbox" (the score box), "digits"
// (0..9 stacked), "menu" and "menu-pressed" (the in-game menu button),
// "trace-small", "trace-big".
bool Board(Canvas& c, const std::string& state, int frame, int frames, std::string* error) {
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // Unlike the dead bubble, k divides by `frames`, so it never reaches 1. The frame after the last
  // would equal frame 0, which makes the strip loop without a repeated image. For 4 frames, k is
  // 0, 0.25, 0.5 and 0.75.
  const float k = frames > 1 ? static_cast<float>(frame) / frames : 0.0f;
  if (state == "backwash") {
    // The gradient goes from transparent at the top to 85% opaque at 40% of the height, and the
    // lower part stays at the end colour.
    c.FillAll(VGradient(Color(0x123C66, 0.0f), Color(0x0A2440, 0.85f), 0, h * 0.4f));
    return true;
  }
  if (state == "frontwash") {
    // (i * 7) % 3 - 1 cycles -1, 0, +1 for i = 0, 1, 2, which jitters the foam circles up and down
    // along the line.
    for (int i = 0; i < 40; ++i)
      c.FillCircle(w * i / 39.0f, h * 0.5f + ((i * 7) % 3 - 1), h * 0.35f, Flat(Color(0xE8F8FF, 0.55f)));
    return true;
  }
  if (state == "water") {
    c.FillAll(VGradient(Color(0x3A8ACC, 0.8f), Color(0x123C66, 0.95f), 0, h));
    for (int row = 0; row < 3; ++row)
      for (int i = -1; i < 16; ++i) {
        // The wave spacing is w/14 and k shifts every mark by up to one spacing, so the pattern
        // scrolls smoothly. Each row is offset by half a spacing, and i from -1 to 15 covers both
        // edges.
        const float x = (i + k + row * 0.5f) * w / 14.0f, y = h * (0.2f + row * 0.28f);
        c.Line(x, y, x + w / 40.0f, y - 2, 1.5f, Flat(Color(0xC8ECFF, 0.7f)));
      }
    return true;
  }
  if (state == "board") {
    // A wide plank from near the top left to near the bottom right, with a thin dark edge drawn
    // below it.
    c.Line(0, 4, w, h - 6, 6.0f, Flat(Color(0x8A5A30)));
    c.Line(0, 8, w, h - 2, 2.0f, Flat(Color(0x4A2A10)));
    return true;
  }
  if (state == "peg") {
    c.FillRoundRect(0, 0, w, h, w * 0.4f, VGradient(Color(0xC89A60), Color(0x6A4020), 0, h));
    return true;
  }
  if (state == "crossbow") {
    // Pull of the string per frame: fired (loose) in the middle of the strip.
    const float pulls[] = {1.0f, 0.4f, 0.0f, 0.0f, 1.0f, 1.0f};
    // Frames beyond the six listed stay fully pulled (1.0). Pull 0 leaves the string straight, and
    // pull 1 drops its middle by 30% of the height.
    const float pull = frame < 6 ? pulls[frame] : 1.0f;
    const float m = w / 2;
    c.FillRoundRect(m - 4, h * 0.15f, m + 4, h, 3.0f, VGradient(Color(0xA06A38), Color(0x5A3418), 0, h));
    const float arc = h * 0.28f;
    // The two limbs meet slightly above `arc` at the centre, and the string is tied to their outer
    // ends at arc + 8.
    c.Line(2, arc + 8, m, arc - 2, 4.0f, Flat(Color(0x6A4020)));
    c.Line(w - 2, arc + 8, m, arc - 2, 4.0f, Flat(Color(0x6A4020)));
    const float sy = arc + 8 + pull * h * 0.3f;
    c.Line(2, arc + 8, m, sy, 1.2f, Flat(Color(0xF0E8D0)));
    c.Line(w - 2, arc + 8, m, sy, 1.2f, Flat(Color(0xF0E8D0)));
    c.Line(m, 2, m, h * 0.2f, 2.0f, Flat(Color(0xD0D0D0)));
    return true;
  }
  if (state == "wheel") {
    const float m = w / 2, r = w / 2 - 2;
    // A rounded rectangle whose corner radius matches its half-size, so it draws as a circle (the
    // rim).
    c.StrokeRoundRect(m - r + 2, m - r + 2, m + r - 2, m + r - 2, r - 2, 4.0f, Flat(Color(0x6A4020)));
    for (int s = 0; s < 8; ++s) {
      // The spokes are an eighth of a turn apart and k adds up to one more eighth. Because of this
      // 8-fold symmetry, a full strip turns by exactly one spoke and loops seamlessly.
      const float a = (s + k) * 0.785f;
      c.Line(m, m, m + std::cos(a) * r, m + std::sin(a) * r, 3.0f, Flat(Color(0x8A5A30)));
    }
    c.FillCircle(m, m, 4, Flat(Color(0x4A2A10)));
    return true;
  }
  if (state == "wheelbox") {
    c.FillRoundRect(0, 0, w, h, 6.0f, VGradient(Color(0x5A3418), Color(0x3A2010), 0, h));
    // Five dark 20-px slots at fixed 22-px steps from x = 6; their places do not follow the canvas
    // width.
    for (int i = 0; i < 5; ++i)
      c.FillRoundRect(6 + i * 22.0f, 4, 6 + i * 22.0f + 20, h - 4, 2.0f, Flat(Color(0x101010)));
    return true;
  }
  if (state == "digits") {
    // Ten equal cells stacked from top to bottom, with digit d in cell d, so a digit's image
    // starts at d * h / 10.
    const float cell = h / 10;
    for (int d = 0; d < 10; ++d) Digit(c, d, 0, d * cell, w, cell, Flat(Color(0xFFE080)));
    return true;
  }
  if (state == "menu" || state == "menu-pressed") {
    const bool down = state == "menu-pressed";
    c.FillRoundRect(1, 1, w - 1, h - 1, 6.0f,
                    VGradient(Color(down ? 0x3A2010 : 0x8A5A30), Color(down ? 0x6A4020 : 0x4A2A10), 0, h));
    for (int i = 0; i < 3; ++i) {
      // Pressed moves the three bars down 1 px, and the button's gradient is darker with its ends
      // swapped.
      const float y = h * (0.3f + 0.2f * i) + (down ? 1 : 0);
      c.Line(w * 0.28f, y, w * 0.72f, y, 2.5f, Flat(Color(0xFFE080)));
    }
    return true;
  }
  if (state == "earn") {
    // The catalogue picture: bubbles hanging in a panel, a play arrow at the
    // right end.
    c.FillRoundRect(1, 1, w - 1, h - 1, 8.0f, VGradient(Color(0x9ED8F0), Color(0x2E6E9E), 0, h));
    const uint32_t hues[] = {0xFF8A80, 0xFFF4A0, 0xA8F0A0, 0x98B8FF, 0xD8A8FF};
    for (int i = 0; i < 9; ++i) {
      // Two rows of alternating bubbles: odd i shifts right by r and down by 1.7r, which packs
      // them like hanging bubbles.
      const float r = h * 0.13f, x = 16 + i * r * 1.9f + (i % 2) * r, y = 14 + (i % 2) * r * 1.7f;
      c.FillCircle(x, y, r, Flat(Color(hues[i % 5])));
    }
    const float px = w - h * 0.75f, py = h * 0.5f, ps = h * 0.22f;
    c.FillCircle(px + ps * 0.3f, py, ps * 1.6f, Flat(Color(0x123C66, 0.8f)));
    // Six vertical lines, each shorter than the one before as t grows, stack into a right-pointing
    // triangle: the play arrow.
    for (int k = 0; k < 6; ++k) {
      const float t = k / 5.0f * ps;
      c.Line(px - ps * 0.4f + t, py - ps + t, px - ps * 0.4f + t, py + ps - t, 2.0f, Flat(Color(0xFFFFFF)));
    }
    return true;
  }
  if (state == "trace-small") {
    c.FillCircle(w / 2, h / 2, w / 2 - 0.5f, Flat(Color(0xFFFFFF, 0.8f)));
    return true;
  }
  if (state == "trace-big") {
    c.StrokeRoundRect(1, 1, w - 1, h - 1, w / 2 - 1, 2.0f, Flat(Color(0xFFFFFF, 0.9f)));
    return true;
  }
  if (error)
    *error = "board: unknown state \"" + state +
             "\" (backwash frontwash water board peg crossbow wheel wheelbox digits menu menu-pressed trace-small "
             "trace-big)";
  return false;
}


// A stroke font of capitals, digits and a few signs on a 4 x 6 grid: each
// glyph is a list of segments "x0y0x1y1".
const char* StrokeGlyph(char ch) {
  switch (ch) {
    case 'A': return "0620 2046 1333";
    case 'B': return "0006 0030 3041 4142 4233 0333 3344 4445 4536 3606";
    case 'C': return "4030 3010 1001 0105 0516 1636 3646";
    case 'D': return "0006 0020 2041 4145 4526 2606";
    case 'E': return "0006 0040 0333 0646";
    case 'F': return "0006 0040 0333";
    case 'G': return "4030 3010 1001 0105 0516 1636 3645 4543 4323";
    case 'H': return "0006 4046 0343";
    case 'I': return "1030 1636 2026";
    case 'J': return "4045 4536 3616 1605";
    case 'K': return "0006 0340 0346";
    case 'L': return "0006 0646";
    case 'M': return "0600 0022 2240 4046";
    case 'N': return "0600 0046 4640";
    case 'O': return "1030 3041 4145 4536 3616 1605 0501 0110";
    case 'P': return "0600 0030 3041 4142 4233 3303";
    case 'Q': return "1030 3041 4145 4536 3616 1605 0501 0110 2446";
    case 'R': return "0600 0030 3041 4142 4233 3303 2346";
    case 'S': return "4131 3010 1001 0102 0213 1333 3344 4445 4536 3616 1605";
    case 'T': return "0040 2026";
    case 'U': return "0005 0516 1636 3645 4540";
    case 'V': return "0026 2640";
    case 'W': return "0016 1623 2336 3640";
    case 'X': return "0046 0640";
    case 'Y': return "0023 2340 2326";
    case 'Z': return "0040 4006 0646";
    case '0': return "1030 3041 4145 4536 3616 1605 0501 0110 0541";
    case '1': return "1120 2026 1636";
    case '2': return "0110 1030 3041 4142 4206 0646";
    case '3': return "0040 4023 2334 3445 4536 3616 1605";
    case '4': return "3003 0343 3036";
    case '5': return "4000 0003 0333 3344 4445 4536 3606";
    case '6': return "3010 1001 0105 0516 1636 3645 4544 4433 3303";
    case '7': return "0040 4016";
    case '8': return "1030 3041 4142 4233 3313 1302 0201 0110 3344 4445 4536 3616 1605 0504 0413";
    case '9': return "4333 3302 0201 0110 1030 3041 4145 4536 3616";
    case '-': return "1333";
    case '?': return "0110 1030 3041 4142 4222 2224 2526";
    case '!': return "2024 2526";
    case '.': return "2526";
    default: return "";
  }
}

// Draws a text in stroke capitals centred at (cx, cy) with glyph height h.
void StrokeText(Canvas& c, const std::string& text, float cx, float cy, float h, const Paint& p) {
  // Glyphs are 4 units wide on a 6-unit-high grid, and the advance is 6 units, which leaves a
  // 2-unit gap between letters.
  const float u = h / 6.0f, advance = u * 6.0f;
  // The total width is n * advance minus the trailing 2-unit gap. With h = 12 (u = 2) and "AB":
  // width 24 - 4 = 20, so x0 = cx - 10.
  const float x0 = cx - (text.size() * advance - u * 2.0f) / 2.0f, y0 = cy - h / 2.0f;
  for (size_t i = 0; i < text.size(); ++i) {
    // Letters are upper-cased before lookup. Characters with no glyph get "", which draws nothing
    // but still takes an advance, so blanks keep their space.
    const char* g = StrokeGlyph(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
    const float gx = x0 + i * advance;
    // Reads four digit characters per segment and stops at the terminator. The stroke width is at
    // least 1.5 px even for small text.
    for (const char* q = g; q[0] && q[1] && q[2] && q[3];) {
      c.Line(gx + (q[0] - '0') * u, y0 + (q[1] - '0') * u, gx + (q[2] - '0') * u, y0 + (q[3] - '0') * u,
             std::max(1.5f, u * 0.9f), p);
      // Steps past the segment just drawn and any spaces that separate it from the next.
      q += 4;
      while (*q == ' ') ++q;
    }
  }
}

// States "<look>:<text>", looks "normal", "pressed", "appear" (a strip that
// drops in), "sign" (a hanging board), "plain" (the text alone). '_' in the
// text is a blank.
bool Menu(Canvas& c, const std::string& state, int frame, int frames, std::string* error) {
  // Only the first ':' splits the state, so the text itself may contain colons.
  const size_t colon = state.find(':');
  if (colon == std::string::npos) {
    if (error) *error = "menu: expected <look>:<text>";
    return false;
  }
  const std::string look = state.substr(0, colon);
  std::string text = state.substr(colon + 1);
  // Turns '_' into blanks so a state with spaces can be passed as a single word.
  for (char& ch : text)
    if (ch == '_') ch = ' ';
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  const Paint ink = Flat(Color(0xFFF0C0));
  if (look == "plain") {
    StrokeText(c, text, w / 2, h / 2, h * 0.6f, ink);
    return true;
  }
  if (look == "sign") {
    c.FillRoundRect(2, 2, w - 2, h - 2, 10.0f, VGradient(Color(0x8A5A30), Color(0x5A3418), 0, h));
    c.StrokeRoundRect(2, 2, w - 2, h - 2, 10.0f, 3.0f, Flat(Color(0x3A2010)));
    // Text height is the smaller of 45% of the height and a width-based fit. For w = 200, h = 44
    // and 10 characters: min(19.8, 200/12 ≈ 16.7) gives 16.7.
    StrokeText(c, text, w / 2, h / 2, std::min(h * 0.45f, w / (text.size() * 1.1f + 1)), ink);
    return true;
  }
  if (look == "title" || look == "help") {
    // A full picture: the title over hanging bubbles, or lines of help text
    // ('|' breaks a line).
    if (look == "title") {
      c.FillAll(VGradient(Color(0x9ED8F0), Color(0x2E6E9E), 0, h));
      const uint32_t hues[] = {0xFF8A80, 0xFFF4A0, 0xA8F0A0, 0x98B8FF, 0xD8A8FF, 0xFFC080};
      // 28 bubbles in rows of 12 at fixed pixel places. Every second row is shifted by half a
      // step, and the gradient runs past each circle's bottom so the lower half darkens.
      for (int i = 0; i < 28; ++i) {
        const float r = 18, x = 24 + (i % 12) * 38 + ((i / 12) % 2) * 19, y = 22 + (i / 12) * 33;
        c.FillCircle(x, y, r, VGradient(Color(hues[i % 6]), Color(0x303030), y - r, y + r * 3));
      }
      StrokeText(c, text, w / 2, h * 0.45f, w / (text.size() * 1.1f + 1), Flat(Color(0xFFF0C0)));
    } else {
      c.FillRoundRect(0, 0, w, h, 12.0f, Flat(Color(0x123C66, 0.85f)));
      // These lines are fixed, so the help look ignores the text after the colon; each line sits
      // 28 px below the one before.
      const std::vector<std::string> lines = {"AIM WITH LEFT AND RIGHT", "OR DRAG THE CROSSBOW", "FIRE WITH ENTER",
                                              "OR LET THE CROSSBOW GO", "", "THREE OF A COLOUR", "BURST AND DROP",
                                              "WHAT HANGS BELOW", "", "BOMBS BLAST AROUND", "MULTI TAKES ANY COLOUR",
                                              "POINTERS SHOW THE WAY", "", "DO NOT LET THE", "BUBBLES REACH",
                                              "THE ROPE"};
      for (size_t i = 0; i < lines.size(); ++i)
        StrokeText(c, lines[i], w / 2, 24 + i * 28.0f, 14.0f, ink);
    }
    return true;
  }
  const bool down = look == "pressed";
  // This is checked only after the other looks have returned, so any look left over that is not
  // one of these three is an error.
  if (look != "normal" && look != "pressed" && look != "appear") {
    if (error) *error = "menu: unknown look \"" + look + "\" (normal pressed appear sign plain title help)";
    return false;
  }
  // Pressed lowers the top edge, the outline and the text by 2 px and darkens the gradient.
  c.FillRoundRect(2, 2 + (down ? 2 : 0), w - 2, h - 2, h * 0.3f,
                  VGradient(Color(down ? 0x1E5A8A : 0x3A8ACC), Color(down ? 0x0A2440 : 0x123C66), 0, h));
  c.StrokeRoundRect(2, 2 + (down ? 2 : 0), w - 2, h - 2, h * 0.3f, 2.0f, Flat(Color(0xC8ECFF, 0.8f)));
  StrokeText(c, text, w / 2, h / 2 + (down ? 2 : 0), std::min(h * 0.42f, w / (text.size() * 1.1f + 1)), ink);
  // The fade-in covers the whole button: frame f of n has alpha (f + 1)/n, so the last frame is
  // fully opaque.
  if (look == "appear" && frames > 1) c.ScaleAlpha(static_cast<float>(frame + 1) / frames);
  return true;
}

}  // namespace

const std::vector<ArtKind>& BubbleArtKinds() {
  // Built once, on the first call; the returned reference stays valid for the rest of the run. The
  // sizes are defaults, and sizes in parentheses in the state text are the ones those states use.
  static const std::vector<ArtKind> kinds = {
      {"bubble", 32, 32,
       "red orange yellow green cyan blue purple pink, pointer-<colour>, dead-<colour> (--frames N), bomb, multi"},
      {"drop", 6, 6, "particle wave (16x6)"},
      {"scene", 480, 640, "background tree (40x360) branches (480x48) limb (48x40) rope (336x6)"},
      {"bubble-menu", 200, 44, "<look>:<text> (looks normal pressed appear sign plain title help; '_' is a blank)"},
      {"bubble-board", 32, 32,
       "backwash frontwash water (--frames N) board peg crossbow (--frames 6) wheel (--frames N) wheelbox digits "
       "trace-small trace-big"},
  };
  return kinds;
}

// `frame` is the index inside a strip of req.frames frames. Drop and scene draw single images and
// ignore it.
bool DrawBubbleArt(const ArtRequest& req, int frame, Canvas& c, std::string* error) {
  if (req.kind == "bubble") return Bubble(c, req.state, frame, req.frames, error);
  if (req.kind == "drop") return Drop(c, req.state, error);
  if (req.kind == "scene") return Scenery(c, req.state, error);
  if (req.kind == "bubble-board") return Board(c, req.state, frame, req.frames, error);
  if (req.kind == "bubble-menu") return Menu(c, req.state, frame, req.frames, error);
  if (error) *error = "unknown image kind \"" + req.kind + "\"";
  return false;
}

}  // namespace ztools
