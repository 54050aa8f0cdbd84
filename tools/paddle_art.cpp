/*
 * Draws the sprite images of a brick-and-paddle game on a Canvas. DrawPaddleArt picks a drawer by
 * the request's kind and passes on the state that selects a variant, plus the animation frame for
 * bricks and bursts. An unknown kind or state returns false with a message. PaddleArtKinds lists
 * each kind with its default canvas size in pixels and its states as help text. The drawers read
 * the canvas size and fill, stroke and draw lines with flat or vertical-gradient paints; tables
 * map brick states and item names to their looks.
 */
#include "tools/paddle_art.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ztools {

namespace {

constexpr float kPi = 3.14159265f;

// top and bottom are the ends of the body gradient; edge colours the outline, cracks and dots.
struct BrickLook {
  uint32_t top, bottom, edge;
  int cracks;  // 0 whole, 1 cracked
  int dots;    // hit marks still to go
};

// Built once on first use. The states of one colour differ only in cracks or dots, e.g. dots1 has
// 3 marks and dots3 one.
const std::map<std::string, BrickLook>& BrickLooks() {
  static const std::map<std::string, BrickLook> looks = {
      {"blue1", {0x6FA8FF, 0x2456C8, 0x13306E, 0, 0}},    {"blue2", {0x6FA8FF, 0x2456C8, 0x13306E, 1, 0}},
      {"corner1", {0xD8DEE6, 0x7E8896, 0x3A404A, 0, 0}},  {"corner2", {0xD8DEE6, 0x7E8896, 0x3A404A, 1, 0}},
      {"dots1", {0xF2DFA8, 0xC69A4E, 0x6E5224, 0, 3}},    {"dots2", {0xF2DFA8, 0xC69A4E, 0x6E5224, 0, 2}},
      {"dots3", {0xF2DFA8, 0xC69A4E, 0x6E5224, 0, 1}},    {"fire", {0xFFB347, 0xD2321E, 0x6A140A, 0, 0}},
      {"gold1", {0xFFF09A, 0xD4A017, 0x7A5A06, 0, 0}},    {"gold2", {0xFFF09A, 0xD4A017, 0x7A5A06, 1, 0}},
      {"gray1", {0xC9CDD2, 0x808790, 0x41464D, 0, 0}},    {"gray2", {0xC9CDD2, 0x808790, 0x41464D, 1, 0}},
      {"green", {0x9BEA7A, 0x2E9A3A, 0x154E1C, 0, 0}},    {"lblue1", {0xB8ECFF, 0x3DB2E0, 0x1A5C78, 0, 0}},
      {"lblue2", {0xB8ECFF, 0x3DB2E0, 0x1A5C78, 1, 0}},   {"magenta1", {0xF7A6F0, 0xB4329E, 0x5A124E, 0, 0}},
      {"magenta2", {0xF7A6F0, 0xB4329E, 0x5A124E, 1, 0}}, {"red", {0xFF8A7A, 0xC81E1E, 0x5E0C0C, 0, 0}},
      {"undead", {0x6C7480, 0x2A2F36, 0x0E1014, 0, 0}},   {"yellow1", {0xFFF6A0, 0xE6C220, 0x7A6408, 0, 0}},
      {"yellow2", {0xFFF6A0, 0xE6C220, 0x7A6408, 1, 0}},
  };
  return looks;
}

bool Brick(Canvas& c, const std::string& state, int frame, std::string* error) {
  auto it = BrickLooks().find(state);
  if (it == BrickLooks().end()) {
    if (error) *error = "brick: unknown state \"" + state + "\"";
    return false;
  }
  const BrickLook& b = it->second;
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  Rgbaf top = Color(b.top), bottom = Color(b.bottom);
  if (state == "fire") {
    // The explosive brick glows: brighter and darker frames.
    const float glow = 0.5f + 0.5f * std::sin(frame * kPi / 2);
    top = Mix(top, Color(0xFFF2A0), glow * 0.6f);
    bottom = Mix(bottom, Color(0xFF6A20), glow * 0.5f);
  }
  // Body first, then a translucent highlight over the top 42% of the height, then the outline last
  // so it stays visible.
  c.FillRoundRect(0, 0, w, h, 3.0f, VGradient(top, bottom, 0, h));
  c.FillRoundRect(2, 1.5f, w - 2, h * 0.42f, 2.0f, Flat(Color(0xFFFFFF, 0.28f)));
  c.StrokeRoundRect(0, 0, w, h, 3.0f, 1.2f, Flat(Color(b.edge)));
  // rfind at position 0 is a prefix test, so both corner1 and corner2 get rivets.
  if (state == "undead" || state.rfind("corner", 0) == 0) {
    // Rivets in the corners: these take more than a hit.
    const Rgbaf rivet = Color(state == "undead" ? 0xA8B0BA : 0x4A505A);
    for (float x : {4.0f, w - 4.0f})
      for (float y : {4.0f, h - 4.0f}) c.FillCircle(x, y, 1.6f, Flat(rivet));
  }
  if (state == "undead") {
    c.Line(9, 4, w - 9, h - 4, 1.4f, Flat(Color(0x9099A4, 0.8f)));
    c.Line(9, h - 4, w - 9, 4, 1.4f, Flat(Color(0x9099A4, 0.8f)));
  }
  if (state == "fire") c.FillCircle(w / 2, h / 2, 3.5f, Flat(Color(0xFFF6C0, 0.9f)));
  // Dots are spaced 7 pixels apart and centred: 3 dots sit at -7, 0 and 7 from the middle, 2 dots
  // at -3.5 and 3.5.
  for (int d = 0; d < b.dots; ++d) c.FillCircle(w / 2 + (d - (b.dots - 1) / 2.0f) * 7.0f, h / 2, 2.0f, Flat(Color(b.edge)));
  // Four segments form a path from the top edge to the bottom edge, with one side branch.
  if (b.cracks != 0) {
    const Paint crack = Flat(Color(b.edge, 0.9f));
    c.Line(w * 0.55f, 1, w * 0.45f, h * 0.45f, 1.0f, crack);
    c.Line(w * 0.45f, h * 0.45f, w * 0.62f, h * 0.7f, 1.0f, crack);
    c.Line(w * 0.62f, h * 0.7f, w * 0.5f, h - 1, 1.0f, crack);
    c.Line(w * 0.45f, h * 0.45f, w * 0.25f, h * 0.55f, 1.0f, crack);
  }
  return true;
}

// A shaded sphere.
void Sphere(Canvas& c, float cx, float cy, float r, uint32_t light, uint32_t dark) {
  // The highlight disc sits up and left of centre, with about a third of the radius.
  c.FillCircle(cx, cy, r, VGradient(Color(light), Color(dark), cy - r, cy + r));
  c.FillCircle(cx - r * 0.3f, cy - r * 0.35f, r * 0.35f, Flat(Color(0xFFFFFF, 0.75f)));
}

bool Ball(Canvas& c, const std::string&, std::string*) {
  // Only the width is used, so the ball is centred in a square of that side; the state is ignored.
  const float w = static_cast<float>(c.Width());
  Sphere(c, w / 2, w / 2, w / 2 - 0.3f, 0xFFFFFF, 0x8A96A8);
  return true;
}

// The paddle: silver with a glowing stripe. The ends are the visible top of
// discs of radius 40 (the pieces are 30 rows high, the disc centre 40 rows
// below their top).
bool Paddle(Canvas& c, const std::string& state, std::string* error) {
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  const Paint body = VGradient(Color(0xF2F5FA), Color(0x5A6474), 0, h);
  const Paint stripe = Flat(Color(0x48C8FF, 0.85f));
  const bool gun = state == "gunleft" || state == "gunright";
  if (state == "middle") {
    // The middle piece is a plain tile that repeats between the two ends: a stripe spans rows
    // 9..13 and a dark line marks the top.
    c.FillRoundRect(0, 0, w, h, 0.0f, body);
    c.FillRoundRect(0, 9, w, 13, 0.0f, stripe);
    c.FillRoundRect(0, 0, w, 1.5f, 0.0f, Flat(Color(0x2C323C)));
    return true;
  }
  if (state != "left" && state != "right" && !gun) {
    if (error) *error = "paddle: unknown state \"" + state + "\" (middle, left, right, gunleft, gunright)";
    return false;
  }
  const bool left = state == "left" || state == "gunleft";
  // The left end's disc is centred at x=40, so its outer edge reaches x=0; the right end's disc is
  // centred at x=0.
  const float cx = left ? 40.0f : 0.0f, cy = 40.0f;
  // A dark disc under a slightly smaller body disc leaves a 1.5-pixel rim.
  c.FillCircle(cx, cy, 40.0f, Flat(Color(0x2C323C)));
  c.FillCircle(cx, cy, 38.5f, body);
  // The stripe stops 4 pixels short of the outer end.
  c.FillRoundRect(left ? 4.0f : 0.0f, 9, left ? w : w - 4.0f, 13, 0.0f, stripe);
  if (gun) {
    // A barrel where the rockets leave, 6 pixels in from the end.
    const float bx = left ? 6.0f : w - 6.0f;
    c.FillRoundRect(bx - 3.0f, 2, bx + 3.0f, 16, 1.5f, VGradient(Color(0x8A2A1A), Color(0x3A0E08), 2, 16));
    c.FillCircle(bx, 4, 1.5f, Flat(Color(0xFFD080)));
  }
  return true;
}

struct ItemLook {
  const char* name;
  int goodness;
};

// A goodness above 0 picks one capsule colour pair; anything else picks the other.
const ItemLook kItems[] = {{"8balls", 1},       {"death", -1},      {"expandexplosive", 1}, {"expandpaddle", 1},
                           {"extralife", 1},    {"fallingbricks", -1}, {"fastball", -1},   {"fireball", 1},
                           {"grabpaddle", 1},   {"megaball", 1},    {"nextlevel", 1},       {"setoffexplosive", 1},
                           {"shootingpaddle", 1}, {"shrinkpaddle", -1}, {"slowball", 1},    {"smallball", -1},
                           {"splitball", 1},    {"throughbrick", 1}, {"zapbricks", 1}};

// The mark of each bonus item, drawn on its capsule centred at (cx, cy).
void ItemMark(Canvas& c, const std::string& name, float cx, float cy) {
  const Paint ink = Flat(Color(0xFFFFFF));
  const float s = 7.0f;
  // The barbs reach back from x1, to the left when the arrow points right, so the head faces x1.
  auto arrow = [&](float x0, float x1) {  // a horizontal arrow from x0 to x1
    const float d = x1 > x0 ? -4.0f : 4.0f;
    c.Line(x0, cy, x1, cy, 2.0f, ink);
    c.Line(x1, cy, x1 + d, cy - 4, 2.0f, ink);
    c.Line(x1, cy, x1 + d, cy + 4, 2.0f, ink);
  };
  if (name == "8balls") {
    // Eight dots at 45-degree steps on an ellipse with radii 7 and 5.6.
    for (int i = 0; i < 8; ++i)
      c.FillCircle(cx + s * std::cos(i * kPi / 4), cy + s * 0.8f * std::sin(i * kPi / 4), 1.8f, ink);
  } else if (name == "death") {
    c.Line(cx - s, cy - s * 0.8f, cx + s, cy + s * 0.8f, 2.5f, ink);
    c.Line(cx - s, cy + s * 0.8f, cx + s, cy - s * 0.8f, 2.5f, ink);
  } else if (name == "expandexplosive" || name == "setoffexplosive") {
    c.FillCircle(cx, cy + 1, 5.0f, Flat(Color(0x202020)));
    for (int i = 0; i < 8; ++i)
      c.Line(cx + 6 * std::cos(i * kPi / 4), cy + 6 * std::sin(i * kPi / 4), cx + 10 * std::cos(i * kPi / 4),
             cy + 8 * std::sin(i * kPi / 4), 1.5f, name == "setoffexplosive" ? Flat(Color(0xFFE060)) : ink);
  } else if (name == "expandpaddle") {
    // The expandpaddle arrows point outward from the centre; the shrinkpaddle ones below point
    // inward.
    arrow(cx - 2, cx - 12);
    arrow(cx + 2, cx + 12);
  } else if (name == "shrinkpaddle") {
    arrow(cx - 12, cx - 3);
    arrow(cx + 12, cx + 3);
  } else if (name == "extralife") {
    c.Line(cx - s, cy, cx + s, cy, 3.0f, ink);
    c.Line(cx, cy - s, cx, cy + s, 3.0f, ink);
  } else if (name == "fallingbricks") {
    c.FillRoundRect(cx - 8, cy - 8, cx + 8, cy - 4, 1.0f, ink);
    c.Line(cx, cy - 3, cx, cy + 8, 2.0f, ink);
    c.Line(cx, cy + 8, cx - 4, cy + 4, 2.0f, ink);
    c.Line(cx, cy + 8, cx + 4, cy + 4, 2.0f, ink);
  } else if (name == "fastball" || name == "slowball") {
    const bool fast = name == "fastball";
    // Two chevrons 8 pixels apart; fast ones point right, slow ones left.
    for (float dx : {-5.0f, 3.0f}) {
      const float tip = fast ? cx + dx + 5 : cx + dx - 1, back = fast ? cx + dx : cx + dx + 4;
      c.Line(back, cy - 6, tip, cy, 2.0f, ink);
      c.Line(tip, cy, back, cy + 6, 2.0f, ink);
    }
  } else if (name == "fireball") {
    c.FillCircle(cx, cy + 1, 7.0f, Flat(Color(0xFF7A1A)));
    c.FillCircle(cx, cy + 2, 4.0f, Flat(Color(0xFFE070)));
  } else if (name == "grabpaddle") {
    c.Line(cx - 7, cy - 6, cx - 7, cy + 5, 2.5f, ink);
    c.Line(cx + 7, cy - 6, cx + 7, cy + 5, 2.5f, ink);
    c.Line(cx - 7, cy + 5, cx + 7, cy + 5, 2.5f, ink);
  } else if (name == "megaball") {
    Sphere(c, cx, cy, 8.0f, 0xFFFFFF, 0x9AA4B4);
  } else if (name == "smallball") {
    Sphere(c, cx, cy, 3.5f, 0xFFFFFF, 0x9AA4B4);
  } else if (name == "splitball") {
    Sphere(c, cx - 5, cy, 4.0f, 0xFFFFFF, 0x9AA4B4);
    Sphere(c, cx + 5, cy, 4.0f, 0xFFFFFF, 0x9AA4B4);
  } else if (name == "nextlevel") {
    arrow(cx - 9, cx + 6);
    c.Line(cx + 9, cy - 7, cx + 9, cy + 7, 2.5f, ink);
  } else if (name == "shootingpaddle") {
    for (float dx : {-5.0f, 5.0f}) {
      c.Line(cx + dx, cy - 7, cx + dx, cy + 6, 2.5f, ink);
      c.FillCircle(cx + dx, cy - 8, 1.8f, Flat(Color(0xFFE060)));
    }
  } else if (name == "throughbrick") {
    c.FillRoundRect(cx - 3, cy - 8, cx + 3, cy + 8, 1.0f, Flat(Color(0xFFFFFF, 0.5f)));
    c.Line(cx - 11, cy + 3, cx + 11, cy - 3, 2.0f, ink);
  } else if (name == "zapbricks") {
    const Paint bolt = Flat(Color(0xFFF080));
    c.Line(cx + 3, cy - 9, cx - 3, cy, 2.5f, bolt);
    c.Line(cx - 3, cy, cx + 3, cy, 2.5f, bolt);
    c.Line(cx + 3, cy, cx - 3, cy + 9, 2.5f, bolt);
  }
}

bool Item(Canvas& c, const std::string& state, std::string* error) {
  const ItemLook* look = nullptr;
  // Linear search of the table; every name listed there has a mark in ItemMark.
  for (const ItemLook& i : kItems)
    if (state == i.name) look = &i;
  if (look == nullptr) {
    if (error) *error = "item: unknown state \"" + state + "\"";
    return false;
  }
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  const uint32_t top = look->goodness > 0 ? 0x5ED48A : 0xFF7A6A, bottom = look->goodness > 0 ? 0x1C7A4A : 0xA81E1E;
  // The capsule is 26 pixels tall, centred vertically, with corner radius 13, so its ends are full
  // half circles.
  const float y0 = h / 2 - 13, y1 = h / 2 + 13;
  c.Shadow(5, y0 + 2, w - 3, y1 + 2, 13, 3.0f, 0.35f);
  c.FillRoundRect(4, y0, w - 4, y1, 13, VGradient(Color(top), Color(bottom), y0, y1));
  c.FillRoundRect(9, y0 + 2, w - 9, y0 + 10, 5, Flat(Color(0xFFFFFF, 0.3f)));
  c.StrokeRoundRect(4, y0, w - 4, y1, 13, 1.5f, Flat(Color(0x1A1A1A, 0.8f)));
  ItemMark(c, state, w / 2, h / 2);
  return true;
}

void Rocket(Canvas& c) {
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // A rounded body over the top 70%, then a flame from 65% down that fades to alpha 0.2 at the
  // bottom.
  c.FillRoundRect(0, 0, w, h * 0.7f, w / 2, VGradient(Color(0xFFFFFF), Color(0xFFB040), 0, h * 0.7f));
  c.FillRoundRect(0.5f, h * 0.65f, w - 0.5f, h, w / 2, VGradient(Color(0xFF8020), Color(0xFF2000, 0.2f), h * 0.65f, h));
}

// A flash that grows and fades over the frames.
void Burst(Canvas& c, int frame, int frames) {
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // t runs from 0 to 1 over the frames; with one frame or fewer, the final, largest and faintest
  // look is drawn.
  const float t = frames > 1 ? static_cast<float>(frame) / (frames - 1) : 1.0f;
  // The radius grows from 5 to half the shorter side less 1; on the 40x40 default, from 5 to 19.
  const float r = 5.0f + t * (std::min(w, h) / 2 - 6.0f);
  // Alpha falls from 0.9 at t=0 to 0.1 at t=1.
  c.FillCircle(w / 2, h / 2, r, Flat(Color(0xFF7020, 0.8f * (1 - t) + 0.1f)));
  c.FillCircle(w / 2, h / 2, r * 0.65f, Flat(Color(0xFFE080, 0.9f * (1 - t) + 0.1f)));
  for (int i = 0; i < 8; ++i) {
    // The rays turn by t radians over the animation.
    const float a = i * kPi / 4 + t;
    c.Line(w / 2 + r * 0.7f * std::cos(a), h / 2 + r * 0.7f * std::sin(a), w / 2 + r * std::cos(a),
           h / 2 + r * std::sin(a), 1.5f, Flat(Color(0xFFFFFF, 1 - t * 0.8f)));
  }
}

// The playing field: a dark gradient of its own hue, a soft grid, and the
// score strip at the top.
bool Field(Canvas& c, const std::string& state, std::string* error) {
  static const uint32_t kHues[5][2] = {
      {0x14305A, 0x060C1C}, {0x1E4A34, 0x06140C}, {0x4A1E4E, 0x12061A}, {0x5A3414, 0x180C04}, {0x3A1414, 0x0A0404}};
  // Only a single digit from "1" to "5" is accepted, giving index 0..4; "6" or "12" fail.
  const int index = state.size() == 1 ? state[0] - '1' : -1;
  if (index < 0 || index > 4) {
    if (error) *error = "field: unknown state \"" + state + "\" (1..5)";
    return false;
  }
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // Each pixel blends from the top hue at y=0 to the bottom hue at y=h.
  c.FillAll([&](float, float y) { return Mix(Color(kHues[index][0]), Color(kHues[index][1]), y / h); });
  const Paint grid = Flat(Color(0xFFFFFF, 0.05f));
  // Vertical grid lines every 30 pixels start below the strip at y=48; horizontal ones every 32
  // pixels start at y=64.
  for (float x = 30; x < w; x += 30) c.Line(x, 48, x, h, 1.0f, grid);
  for (float y = 64; y < h; y += 32) c.Line(0, y, w, y, 1.0f, grid);
  // The 46-pixel score strip is drawn over the gradient and grid, with a line in the field's top
  // hue below it.
  c.FillRoundRect(0, 0, w, 46, 0.0f, VGradient(Color(0x2A2E38), Color(0x12141A), 0, 46));
  c.Line(0, 46.5f, w, 46.5f, 2.0f, Flat(Color(kHues[index][0])));
  return true;
}

}  // namespace

const std::vector<ArtKind>& PaddleArtKinds() {
  // Each entry gives the kind, default width and height, and the accepted states as help text,
  // with "-" where the state is not used.
  static const std::vector<ArtKind> kinds = {
      {"brick", 30, 16,
       "blue1 blue2 corner1 corner2 dots1 dots2 dots3 fire gold1 gold2 gray1 gray2 green lblue1 lblue2 "
       "magenta1 magenta2 red undead yellow1 yellow2"},
      {"ball", 14, 14, "- (small 10x10, big 20x20 by --size)"},
      {"paddle", 40, 30, "middle (10x30) left right gunleft gunright"},
      {"item", 48, 48,
       "8balls death expandexplosive expandpaddle extralife fallingbricks fastball fireball grabpaddle "
       "megaball nextlevel setoffexplosive shootingpaddle shrinkpaddle slowball smallball splitball "
       "throughbrick zapbricks"},
      {"rocket", 4, 18, "-"},
      {"burst", 40, 40, "- (--frames N)"},
      {"field", 480, 640, "1 2 3 4 5"},
  };
  return kinds;
}

// frame reaches only the brick and burst drawers, and req.frames only burst.
bool DrawPaddleArt(const ArtRequest& req, int frame, Canvas& c, std::string* error) {
  if (req.kind == "brick") return Brick(c, req.state, frame, error);
  if (req.kind == "ball") return Ball(c, req.state, error);
  if (req.kind == "paddle") return Paddle(c, req.state, error);
  if (req.kind == "item") return Item(c, req.state, error);
  if (req.kind == "rocket") {
    Rocket(c);
    return true;
  }
  if (req.kind == "burst") {
    Burst(c, frame, req.frames);
    return true;
  }
  if (req.kind == "field") return Field(c, req.state, error);
  if (error) *error = "unknown image kind \"" + req.kind + "\"";
  return false;
}

}  // namespace ztools
