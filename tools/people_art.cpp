#include "tools/people_art.h"

#include <cmath>

namespace ztools {

namespace {

constexpr uint32_t kSkin = 0xF0C8A0, kHair = 0x5A3418, kShirt = 0x2E7DC8, kShirtDark = 0x1B4F82;
constexpr uint32_t kTrousers = 0x4A4038, kShoe = 0x2A2420;

// Unit steps of the eight directions (0 up, 2 right, 4 down, 6 left).
const float kDir[8][2] = {{0, -1}, {0.7f, -0.7f}, {1, 0}, {0.7f, 0.7f}, {0, 1}, {-0.7f, 0.7f}, {-1, 0}, {-0.7f, -0.7f}};

// The figure: feet at the bottom centre. `swing` moves legs and arms
// (-1..1), `arm` lifts the front arm (0 down, 1 raised), `face` the
// direction the head looks, `sit` lowers the body.
void Figure(Canvas& c, int face, float swing, float arm, float sit) {
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  const float cx = w / 2, feet = h - 1.5f - sit * 4.0f;
  const float hipY = feet - 6.0f + sit * 2.0f, shoulderY = hipY - 7.0f, headY = shoulderY - 3.5f;
  const float side = kDir[face][0];  // > 0 faces right, < 0 left
  c.FillCircle(cx, h - 1.5f, 4.5f, Flat(Color(0x000000, 0.25f)));  // shadow
  // Legs.
  const float stride = 2.2f * swing;
  if (sit > 0.5f) {
    c.Line(cx - 1.5f, hipY, cx - 1.5f + 4.0f * (side >= 0 ? 1 : -1), hipY + 1, 2.4f, Flat(Color(kTrousers)));
    c.Line(cx + 1.5f, hipY, cx + 1.5f + 4.0f * (side >= 0 ? 1 : -1), hipY + 1, 2.4f, Flat(Color(kTrousers)));
  } else {
    c.Line(cx - 1.5f, hipY, cx - 1.5f + stride * (side != 0 ? side : 0.5f), feet, 2.4f, Flat(Color(kTrousers)));
    c.Line(cx + 1.5f, hipY, cx + 1.5f - stride * (side != 0 ? side : 0.5f), feet, 2.4f, Flat(Color(kTrousers)));
    c.FillCircle(cx - 1.5f + stride * (side != 0 ? side : 0.5f), feet, 1.3f, Flat(Color(kShoe)));
    c.FillCircle(cx + 1.5f - stride * (side != 0 ? side : 0.5f), feet, 1.3f, Flat(Color(kShoe)));
  }
  // Body.
  c.FillRoundRect(cx - 3.2f, shoulderY, cx + 3.2f, hipY + 1.0f, 2.0f,
                  VGradient(Color(kShirt), Color(kShirtDark), shoulderY, hipY));
  // Back arm swings against the legs; the front arm may be raised.
  c.Line(cx - 3.0f, shoulderY + 1.0f, cx - 3.5f - 1.5f * swing * side, shoulderY + 6.0f, 1.8f, Flat(Color(kShirtDark)));
  const float ax = side != 0 ? side : 0.4f;
  const float handX = cx + 3.0f + ax * (1.0f + 3.0f * arm), handY = shoulderY + 6.0f - 8.0f * arm;
  c.Line(cx + 3.0f, shoulderY + 1.0f, handX, handY, 1.8f, Flat(Color(kShirt)));
  c.FillCircle(handX, handY, 1.1f, Flat(Color(kSkin)));
  // Head with hair on the side away from the face; eyes when it looks at us.
  c.FillCircle(cx, headY, 3.4f, Flat(Color(kSkin)));
  const float fx = kDir[face][0], fy = kDir[face][1];
  c.FillCircle(cx - fx * 1.2f, headY - 1.6f - std::fmax(fy, 0.0f) * -0.4f, 2.8f, Flat(Color(kHair)));
  if (fy >= 0) {
    c.FillCircle(cx + fx * 1.6f - 1.1f, headY + 0.6f, 0.5f, Flat(Color(0x202020)));
    c.FillCircle(cx + fx * 1.6f + 1.1f, headY + 0.6f, 0.5f, Flat(Color(0x202020)));
  }
}

const std::vector<ArtKind> kKinds = {
    {"person", 16, 24, "rotate walk-0..walk-7 work talk-left talk-right rest"},
};

}  // namespace

const std::vector<ArtKind>& PeopleArtKinds() { return kKinds; }

bool DrawPeopleArt(const ArtRequest& req, int frame, Canvas& c, std::string* error) {
  const std::string& s = req.state;
  const float phase = req.frames > 0 ? static_cast<float>(frame) / req.frames : 0.0f;
  const float wave = std::sin(phase * 6.2832f);
  if (s == "rotate") {
    Figure(c, frame % 8, 0.0f, 0.0f, 0.0f);
    return true;
  }
  if (s.rfind("walk-", 0) == 0 && s.size() == 6 && s[5] >= '0' && s[5] <= '7') {
    Figure(c, s[5] - '0', wave, 0.0f, 0.0f);
    return true;
  }
  if (s == "work") {
    Figure(c, 4, 0.0f, 0.5f + 0.5f * wave, 0.0f);
    return true;
  }
  if (s == "talk-left" || s == "talk-right") {
    Figure(c, s == "talk-left" ? 6 : 2, 0.0f, 0.35f + 0.25f * wave, 0.0f);
    // A speech mark that comes and goes.
    if (wave > 0) {
      const float x = s == "talk-left" ? 2.5f : c.Width() - 2.5f;
      c.FillCircle(x, 3.0f, 2.2f, Flat(Color(0xFFFFFF, 0.9f)));
    }
    return true;
  }
  if (s == "rest") {
    Figure(c, 4, 0.0f, 0.1f * (wave + 1.0f), 1.0f);
    return true;
  }
  if (error) *error = "person: unknown state \"" + s + "\"";
  return false;
}

}  // namespace ztools
