#include "tools/bubble_art.h"

#include <cmath>

namespace ztools {

namespace {

struct Hue {
  const char* name;
  uint32_t light, dark;
};
// The eight colours in store order.
const Hue kHues[] = {{"red", 0xFF8A80, 0xB01818},    {"orange", 0xFFC080, 0xC05A00},
                     {"yellow", 0xFFF4A0, 0xB89A00}, {"green", 0xA8F0A0, 0x1E8A24},
                     {"cyan", 0xA0F4FF, 0x0890A8},   {"blue", 0x98B8FF, 0x1830B0},
                     {"purple", 0xD8A8FF, 0x5A1E9A}, {"pink", 0xFFB0E0, 0xB02070}};

const Hue* FindHue(const std::string& name) {
  for (const Hue& h : kHues)
    if (name == h.name) return &h;
  return nullptr;
}

void Sphere(Canvas& c, float cx, float cy, float r, uint32_t light, uint32_t dark) {
  c.FillCircle(cx, cy, r, VGradient(Color(light), Color(dark), cy - r, cy + r));
  c.FillCircle(cx - r * 0.3f, cy - r * 0.35f, r * 0.3f, Flat(Color(0xFFFFFF, 0.7f)));
}

// States: a colour, "pointer-<colour>" (an arrow on the colour), "bomb",
// "multi" (four quarters), "dead-<colour>" (a strip that bursts).
bool Bubble(Canvas& c, const std::string& state, int frame, int frames, std::string* error) {
  const float w = static_cast<float>(c.Width());
  const float r = w / 2 - 0.5f, m = w / 2;
  if (state == "bomb") {
    Sphere(c, m, m + 1, r - 1, 0x707070, 0x101010);
    c.Line(m, 2, m + 5, -2, 2.0f, Flat(Color(0xFFB040)));
    return true;
  }
  if (state == "multi") {
    for (int q = 0; q < 4; ++q) {
      const float a0 = q * 1.5708f;
      const Hue& h = kHues[q * 2];
      for (int s = 0; s < 12; ++s) {
        const float a = a0 + s * 0.1309f;
        c.Line(m, m, m + std::cos(a) * r, m + std::sin(a) * r, 2.2f, Flat(Color(h.light)));
      }
    }
    c.FillCircle(m - r * 0.3f, m - r * 0.35f, r * 0.3f, Flat(Color(0xFFFFFF, 0.7f)));
    return true;
  }
  std::string name = state;
  const bool pointer = name.rfind("pointer-", 0) == 0;
  const bool dead = name.rfind("dead-", 0) == 0;
  if (pointer) name = name.substr(8);
  if (dead) name = name.substr(5);
  const Hue* hue = FindHue(name);
  if (hue == nullptr) {
    if (error) *error = "bubble: unknown state \"" + state + "\"";
    return false;
  }
  if (dead) {
    // Grows and fades over the strip.
    const float k = frames > 1 ? static_cast<float>(frame) / (frames - 1) : 1.0f;
    for (int s = 0; s < 8; ++s) {
      const float a = s * 0.785f;
      const float d = r * (0.3f + 0.6f * k);
      c.FillCircle(m + std::cos(a) * d, m + std::sin(a) * d, 3.0f * (1.0f - 0.6f * k), Flat(Color(hue->light)));
    }
    c.ScaleAlpha(1.0f - 0.7f * k);
    return true;
  }
  Sphere(c, m, m, r, hue->light, hue->dark);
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
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  if (state == "particle") {
    c.FillCircle(w / 2, h / 2, w / 2 - 0.3f, Flat(Color(0xC8ECFF, 0.9f)));
    return true;
  }
  if (state == "wave") {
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
    c.FillRoundRect(0, h * 0.88f, w, h, 0.0f, VGradient(Color(0x3A8ACC), Color(0x123C66), h * 0.88f, h));
    return true;
  }
  if (state == "tree") {
    c.FillRoundRect(w * 0.25f, 0, w * 0.75f, h, w * 0.2f, VGradient(Color(0x8A5A30), Color(0x4A2A10), 0, h));
    return true;
  }
  if (state == "branches") {
    for (int i = 0; i < 24; ++i)
      c.FillCircle(w * i / 23.0f, h * 0.45f + (i % 3) * 3.0f, h * 0.45f, Flat(Color(i % 2 ? 0x2E8A30 : 0x3FA040)));
    return true;
  }
  if (state == "limb") {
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

}  // namespace

const std::vector<ArtKind>& BubbleArtKinds() {
  static const std::vector<ArtKind> kinds = {
      {"bubble", 32, 32,
       "red orange yellow green cyan blue purple pink, pointer-<colour>, dead-<colour> (--frames N), bomb, multi"},
      {"drop", 6, 6, "particle wave (16x6)"},
      {"scene", 480, 640, "background tree (40x360) branches (480x48) limb (48x40) rope (336x6)"},
  };
  return kinds;
}

bool DrawBubbleArt(const ArtRequest& req, int frame, Canvas& c, std::string* error) {
  if (req.kind == "bubble") return Bubble(c, req.state, frame, req.frames, error);
  if (req.kind == "drop") return Drop(c, req.state, error);
  if (req.kind == "scene") return Scenery(c, req.state, error);
  if (error) *error = "unknown image kind \"" + req.kind + "\"";
  return false;
}

}  // namespace ztools
