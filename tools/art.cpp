/*
 * Draws the interface images with vector shapes on a Canvas and writes them out as eBM pixel and
 * alpha files or as a PNG. DrawArt first checks the territory kinds, which have their own draw
 * call. It then looks the name up in the local table and the paddle, bubble, people and sky
 * tables, where a later table wins on a repeated name. Each frame is sized from the request or the
 * kind's default, drawn on its own canvas, and pasted at x = f x width into one horizontal strip.
 * ArtKinds lists the same tables as text.
 */
#include "tools/art.h"

#include "tools/territory_art.h"
#include "tools/bubble_art.h"
#include "tools/people_art.h"
#include "tools/paddle_art.h"
#include "tools/sky_art.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/kit/image_io.h"
#include "platform/kit/surface.h"
#include "tools/ebm_writer.h"
#include "tools/tool_util.h"

namespace ztools {

namespace {

// The palette of the default interface: sea blues, sand and warm white.
const uint32_t kSkyTop = 0x1B4F8A, kSkyBottom = 0x8CC8E8, kSeaTop = 0x2A7BA6, kSeaBottom = 0x15496E;
const uint32_t kSand = 0xE9D8A6, kPanelTop = 0xFBF6EA, kPanelBottom = 0xE8DDC4, kPanelEdge = 0x8A6F45;
const uint32_t kButtonTop = 0x4C9BD6, kButtonBottom = 0x1F5F9C, kButtonEdge = 0x123D66;
const uint32_t kPressedTop = 0x1D5790, kPressedBottom = 0x3A86C4;
const uint32_t kDisabledTop = 0xB9BEC4, kDisabledBottom = 0x8D949C, kDisabledEdge = 0x6A7077;
const uint32_t kMark = 0x1F5F9C, kBoxTop = 0xFFFFFF, kBoxBottom = 0xE4EAF0, kBoxEdge = 0x46607A;

// Sky above the horizon, sea below it.
void SkyAndSea(Canvas& c, float horizon) {
  float h = static_cast<float>(c.Height());
  // FillAll calls the lambda with each pixel's coordinates. The sky blends over [0, horizon) and
  // the sea over [horizon, h]. With h = 640 and the horizon at 371.2, y = 185.6 gives a blend
  // factor of 0.5.
  c.FillAll([&](float, float y) {
    if (y < horizon) return Mix(Color(kSkyTop), Color(kSkyBottom), y / horizon);
    return Mix(Color(kSeaTop), Color(kSeaBottom), (y - horizon) / (h - horizon));
  });
}

void Backdrop(Canvas& c) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // The horizon sits 58% of the way down: 371.2 px for the default 480x640.
  float horizon = h * 0.58f;
  SkyAndSea(c, horizon);
  // A soft sun with a halo.
  for (int i = 6; i >= 1; --i)
    c.FillCircle(w * 0.74f, h * 0.2f, 26.0f + i * 9.0f, Flat(Color(0xFFF4C8, 0.06f)));
  c.FillCircle(w * 0.74f, h * 0.2f, 26.0f, Flat(Color(0xFFF1B8)));
  // Gentle swells on the sea.
  for (int k = 0; k < 5; ++k) {
    // Swells start 18 px below the horizon, one every 42 px. The second line of each pair is 20 px
    // lower and shifts the other way.
    float y = horizon + 18.0f + k * 42.0f;
    c.Line(w * 0.08f + k * 23.0f, y, w * 0.36f + k * 23.0f, y, 2.0f, Flat(Color(0xCFE9F5, 0.35f)));
    c.Line(w * 0.55f - k * 17.0f, y + 20.0f, w * 0.86f - k * 17.0f, y + 20.0f, 2.0f,
           Flat(Color(0xCFE9F5, 0.25f)));
  }
  // A sandy island on the horizon.
  c.FillRoundRect(w * 0.12f, horizon - 10.0f, w * 0.6f, horizon + 16.0f, 13.0f,
                  VGradient(Color(kSand), Color(0xC9B27A), horizon - 10.0f, horizon + 16.0f));
}

// The island seen from the sea: the island screen's backdrop while the
// world has no picture of its own.
void Island(Canvas& c) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // The horizon is higher here, at 42%, to leave room for the island below it.
  float horizon = h * 0.42f;
  SkyAndSea(c, horizon);
  c.FillCircle(w * 0.2f, h * 0.12f, 30.0f, Flat(Color(0xFFF1B8)));
  // The rings are drawn after the disc here, so their translucent colour also lies over the sun.
  for (int i = 4; i >= 1; --i) c.FillCircle(w * 0.2f, h * 0.12f, 30.0f + i * 8.0f, Flat(Color(0xFFF4C8, 0.07f)));
  // Clouds.
  for (int k = 0; k < 3; ++k) {
    float cx = w * (0.55f + 0.15f * k), cy = h * (0.08f + 0.05f * k);
    // Each cloud is three circles 18 px apart, with the middle one raised by 8 px.
    for (int j = 0; j < 3; ++j) c.FillCircle(cx + j * 18.0f - 18.0f, cy - (j == 1 ? 8.0f : 0.0f), 16.0f, Flat(Color(0xFFFFFF, 0.8f)));
  }
  // The island: a beach, then grass, then a hill.
  float top = horizon + 70.0f, bottom = h * 0.86f;
  c.Shadow(w * 0.08f, top + 8, w * 0.92f, bottom + 10, 90.0f, 12.0f, 0.3f);
  c.FillRoundRect(w * 0.08f, top, w * 0.92f, bottom, 90.0f, VGradient(Color(kSand), Color(0xC9B27A), top, bottom));
  c.FillRoundRect(w * 0.16f, top + 18, w * 0.84f, bottom - 26, 70.0f,
                  VGradient(Color(0x6DB150), Color(0x3F7F34), top + 18, bottom - 26));
  c.FillCircle(w * 0.62f, top + 40.0f, 70.0f, VGradient(Color(0x5E9E45), Color(0x3B7530), top - 30, top + 110));
  // Waves along the shore.
  for (int k = 0; k < 6; ++k) {
    float y = bottom + 16.0f + k * 14.0f;
    c.Line(w * 0.1f + k * 9.0f, y, w * 0.9f - k * 9.0f, y, 2.0f, Flat(Color(0xCFE9F5, 0.3f)));
  }
  // Two palms.
  for (int k = 0; k < 2; ++k) {
    float x = w * (0.28f + 0.16f * k), base = top + 60.0f + 10.0f * k;
    c.Line(x, base, x + 8.0f, base - 70.0f, 6.0f, Flat(Color(0x7A5A32)));
    // Five fronds fan out 16 px apart and droop by 3j² px, so the outer ones (j = ±2) end 12 px
    // lower than the middle one.
    for (int j = -2; j <= 2; ++j)
      c.Line(x + 8.0f, base - 70.0f, x + 8.0f + j * 16.0f, base - 58.0f + (j * j) * 3.0f, 4.0f, Flat(Color(0x2F7A2A)));
  }
}

void Panel(Canvas& c) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // The radius is capped at 16 and at a quarter of the shorter side: 16 for 400x240, 10 for a
  // 40x40 panel.
  float r = std::min(16.0f, std::min(w, h) / 4);
  c.Shadow(3, 4, w - 1, h, r, 4.0f, 0.35f);
  // The face stops 4 px short of the right and bottom edges, leaving room for the shadow offset by
  // 3 and 4 px.
  c.FillRoundRect(1, 1, w - 4, h - 4, r, VGradient(Color(kPanelTop), Color(kPanelBottom), 1, h - 4));
  c.StrokeRoundRect(1, 1, w - 4, h - 4, r, 2.0f, Flat(Color(kPanelEdge)));
}

bool Button(Canvas& c, const std::string& state, std::string* error) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // A 48 px button gets min(12, 19.2) = 12, and a 20 px one gets 8.
  float r = std::min(12.0f, h / 2.5f);
  // "appearing" draws the released look; DrawArt fades the frames afterwards.
  if (state == "released" || state == "appearing") {
    c.Shadow(1, 2, w - 1, h, r, 2.0f, 0.35f);
    c.FillRoundRect(1, 1, w - 2, h - 3, r, VGradient(Color(kButtonTop), Color(kButtonBottom), 1, h - 3));
    c.FillRoundRect(4, 3, w - 5, h * 0.45f, r - 3, Flat(Color(0xFFFFFF, 0.18f)));
    c.StrokeRoundRect(1, 1, w - 2, h - 3, r, 1.5f, Flat(Color(kButtonEdge)));
  } else if (state == "pressed") {
    // Pressed has no shadow and a face starting one pixel lower.
    c.FillRoundRect(1, 2, w - 2, h - 2, r, VGradient(Color(kPressedTop), Color(kPressedBottom), 2, h - 2));
    c.StrokeRoundRect(1, 2, w - 2, h - 2, r, 1.5f, Flat(Color(kButtonEdge)));
  } else if (state == "disabled") {
    c.FillRoundRect(1, 1, w - 2, h - 3, r, VGradient(Color(kDisabledTop), Color(kDisabledBottom), 1, h - 3));
    c.StrokeRoundRect(1, 1, w - 2, h - 3, r, 1.5f, Flat(Color(kDisabledEdge)));
  } else {
    if (error) *error = "button: unknown state \"" + state + "\" (released, pressed, disabled, appearing)";
    return false;
  }
  return true;
}

bool Box(Canvas& c, bool round, const std::string& state, std::string* error) {
  // The state is checked before anything is drawn, so a refused state leaves the canvas blank.
  if (state != "on" && state != "off" && state != "disabled") {
    if (error) *error = std::string(round ? "radio" : "check") + ": unknown state \"" + state + "\" (on, off, disabled)";
    return false;
  }
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // The mark is drawn in a centred square whose side is the shorter of width and height.
  float s = std::min(w, h);
  bool dis = state == "disabled";
  Paint face = VGradient(Color(dis ? 0xDADDE0 : kBoxTop), Color(dis ? 0xBFC4C9 : kBoxBottom), 2, s - 2);
  Paint edge = Flat(Color(dis ? kDisabledEdge : kBoxEdge));
  if (round) {
    // Ring: an outer disc of the edge colour and the face inside it.
    c.FillCircle(w / 2, h / 2, s / 2 - 1.0f, edge);
    c.FillCircle(w / 2, h / 2, s / 2 - 3.0f, face);
    if (state == "on") c.FillCircle(w / 2, h / 2, s * 0.22f, Flat(Color(kMark)));
  } else {
    // The square is centred with a 1 px margin on each side.
    float x0 = (w - s) / 2 + 1, y0 = (h - s) / 2 + 1;
    c.FillRoundRect(x0, y0, x0 + s - 2, y0 + s - 2, s * 0.18f, face);
    c.StrokeRoundRect(x0, y0, x0 + s - 2, y0 + s - 2, s * 0.18f, 2.0f, edge);
    if (state == "on") {
      Paint mark = Flat(Color(kMark));
      // The tick is two strokes that meet at (0.42, 0.7) of the square.
      c.Line(x0 + s * 0.24f, y0 + s * 0.52f, x0 + s * 0.42f, y0 + s * 0.7f, s * 0.12f, mark);
      c.Line(x0 + s * 0.42f, y0 + s * 0.7f, x0 + s * 0.74f, y0 + s * 0.3f, s * 0.12f, mark);
    }
  }
  return true;
}

bool Slider(Canvas& c, const std::string& state, std::string* error) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  if (state == "track") {
    float r = h / 2;
    c.FillRoundRect(0, 0, w, h, r, VGradient(Color(0x6E7F90), Color(0xB8C6D3), 0, h));
    c.StrokeRoundRect(0, 0, w, h, r, 1.0f, Flat(Color(0x3E4E5E)));
  } else if (state == "knob") {
    // A translucent dark disc one pixel lower serves as the knob's shadow.
    c.FillCircle(w / 2, h / 2 + 1, std::min(w, h) / 2 - 1, Flat(Color(0, 0.3f)));
    c.FillCircle(w / 2, h / 2, std::min(w, h) / 2 - 1.5f,
                 VGradient(Color(kButtonTop), Color(kButtonBottom), 0, h));
    c.FillCircle(w / 2, h / 2 - h * 0.12f, std::min(w, h) * 0.2f, Flat(Color(0xFFFFFF, 0.35f)));
  } else {
    if (error) *error = "slider: unknown state \"" + state + "\" (track, knob)";
    return false;
  }
  return true;
}

bool Progress(Canvas& c, const std::string& state, std::string* error) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  float r = h / 2;
  if (state == "back") {
    c.FillRoundRect(0, 0, w, h, r, VGradient(Color(0x2B3A48), Color(0x4A5C6E), 0, h));
    c.StrokeRoundRect(0, 0, w, h, r, 1.0f, Flat(Color(0x1A2530)));
  } else if (state == "fill") {
    // The fill is inset 2 px so it sits inside the "back" bar when the two images are drawn at the
    // same size.
    c.FillRoundRect(2, 2, w - 2, h - 2, r - 2, VGradient(Color(0x9EE07A), Color(0x3E9A2E), 2, h - 2));
    c.FillRoundRect(4, 3, w - 4, h * 0.45f, r - 3, Flat(Color(0xFFFFFF, 0.25f)));
  } else {
    if (error) *error = "progress: unknown state \"" + state + "\" (back, fill)";
    return false;
  }
  return true;
}

// The island's goods as small icons: a gold coin, a pile of logs, a brick
// and a water drop.
bool ResourceIcon(Canvas& c, const std::string& state, std::string* error) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  if (state == "gold") {
    c.FillCircle(w / 2, h / 2, w * 0.45f, VGradient(Color(0xFFE27A), Color(0xC99A1E), 0, h));
    c.FillCircle(w / 2, h / 2, w * 0.3f, Flat(Color(0xF2C94C)));
    c.Line(w * 0.5f, h * 0.3f, w * 0.5f, h * 0.7f, 2.0f, Flat(Color(0xA87A12)));
  } else if (state == "wood") {
    for (int k = 0; k < 3; ++k) {
      float y = h * (0.2f + 0.25f * k);
      c.FillRoundRect(w * 0.08f, y, w * 0.92f, y + h * 0.22f, h * 0.1f,
                      VGradient(Color(0xA0693A), Color(0x6B4220), y, y + h * 0.22f));
      c.FillCircle(w * 0.85f, y + h * 0.11f, h * 0.09f, Flat(Color(0xE0B884)));
    }
  } else if (state == "brick") {
    c.FillRoundRect(w * 0.06f, h * 0.25f, w * 0.94f, h * 0.75f, 2.0f,
                    VGradient(Color(0xD0603C), Color(0x8E3420), h * 0.25f, h * 0.75f));
    c.Line(w * 0.06f, h * 0.5f, w * 0.94f, h * 0.5f, 1.0f, Flat(Color(0xE8D8C8)));
    c.Line(w * 0.5f, h * 0.25f, w * 0.5f, h * 0.5f, 1.0f, Flat(Color(0xE8D8C8)));
  } else if (state == "water") {
    c.FillCircle(w / 2, h * 0.62f, w * 0.3f, VGradient(Color(0x7CC8F0), Color(0x1F6FB2), h * 0.3f, h));
    for (int k = 0; k < 6; ++k) {
      float y = h * (0.1f + 0.05f * k), r = w * 0.05f * (k + 1);
      c.FillCircle(w / 2, y + r * 0.6f, r, Flat(Color(0x5AB0E6)));
    }
    c.FillCircle(w * 0.42f, h * 0.6f, w * 0.07f, Flat(Color(0xFFFFFF, 0.6f)));
  } else {
    if (error) *error = "resource: unknown state \"" + state + "\" (gold, wood, brick, water)";
    return false;
  }
  return true;
}

// The island screen's round exit button (a cross) and its "to game" button
// (a play triangle on a wide pill), released and pressed.
bool ScreenButton(Canvas& c, const std::string& state, std::string* error) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // "_pressed" is 8 characters, and size > 8 requires a name before it. what is the text before
  // the first '_'. So "play_pressed" gives play, pressed, and "exit" alone gives exit, released.
  // Any suffix other than _pressed draws the released look.
  const bool pressed = state.size() > 8 && state.compare(state.size() - 8, 8, "_pressed") == 0;
  const std::string what = state.substr(0, state.find('_'));
  const Rgbaf top = Color(pressed ? 0x8A5A2A : 0xE8B25A), bottom = Color(pressed ? 0x5A3210 : 0xA8682A);
  // Pressed moves the face and its symbol 1 px down, while the shadow stays in place.
  const float dy = pressed ? 1.0f : 0.0f;
  if (what == "exit") {
    const float r = std::min(w, h) / 2 - 1;
    c.FillCircle(w / 2, h / 2 + 1, r, Flat(Color(0, 0.35f)));
    c.FillCircle(w / 2, h / 2 + dy, r - 1, VGradient(top, bottom, 0, h));
    c.FillCircle(w / 2, h / 2 - r * 0.35f + dy, r * 0.45f, Flat(Color(0xFFFFFF, pressed ? 0.1f : 0.25f)));
    // The cross arms reach 0.42 r from the centre.
    const float k = r * 0.42f;
    c.Line(w / 2 - k, h / 2 - k + dy, w / 2 + k, h / 2 + k + dy, 3.0f, Flat(Color(0xFFF6E6)));
    c.Line(w / 2 + k, h / 2 - k + dy, w / 2 - k, h / 2 + k + dy, 3.0f, Flat(Color(0xFFF6E6)));
  } else if (what == "play") {
    c.Shadow(2, 3, w - 2, h - 1, h / 2 - 2, 3.0f, 0.4f);
    c.FillRoundRect(2, 2 + dy, w - 2, h - 3 + dy, h / 2 - 3, VGradient(top, bottom, 2, h - 3));
    c.StrokeRoundRect(2, 2 + dy, w - 2, h - 3 + dy, h / 2 - 3, 1.5f, Flat(Color(0x4A2A0A)));
    // The triangle, drawn as lines that fill towards its point.
    const float cx = w / 2, cy = h / 2 + dy, s = h * 0.28f;
    // Lines run from the tip at (cx + s, cy) to points down the left edge at x = cx - 0.7s, with y
    // sweeping from cy - s to cy + s.
    for (float t = 0; t <= 1.0f; t += 0.05f)
      c.Line(cx - s * 0.7f, cy - s + 2 * s * t, cx + s, cy, 2.0f, Flat(Color(0xFFF6E6)));
  } else {
    if (error) *error = "screenbtn: unknown state \"" + state + "\" (exit_released, exit_pressed, play_released, play_pressed)";
    return false;
  }
  return true;
}

// The screen-saver clock's plate and the night look laid over it (a moon
// and stars on a dark veil).
bool ClockPlate(Canvas& c, const std::string& state, std::string* error) {
  float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  if (state == "back") {
    c.Shadow(4, 6, w - 4, h, 14, 5.0f, 0.5f);
    c.FillRoundRect(4, 4, w - 4, h - 2, 14, VGradient(Color(0x2A4A6A, 0.9f), Color(0x10243A, 0.95f), 4, h));
    c.StrokeRoundRect(4, 4, w - 4, h - 2, 14, 2.0f, Flat(Color(0xD8C48A)));
    c.FillRoundRect(10, 8, w - 10, h * 0.4f, 10, Flat(Color(0xFFFFFF, 0.12f)));
  } else if (state == "night") {
    c.FillRoundRect(6, 6, w - 6, h - 4, 12, Flat(Color(0x000018, 0.35f)));
    c.FillCircle(w - 26, 20, 9, Flat(Color(0xF4EBC4)));
    // A disc in the plate's darker gradient colour, offset up and right, cuts the moon into a
    // crescent.
    c.FillCircle(w - 22, 17, 8, Flat(Color(0x10243A)));
    // Five stars, 9 px apart, alternately 5 px lower.
    for (int k = 0; k < 5; ++k) c.FillCircle(18 + k * 9.0f, 14 + (k % 2) * 5.0f, 1.3f, Flat(Color(0xFFFFFF, 0.9f)));
  } else {
    if (error) *error = "clock: unknown state \"" + state + "\" (back, night)";
    return false;
  }
  return true;
}

// Each entry gives the name, default width and height, and a state text that only ArtKinds shows;
// the draw functions check states themselves.
const ArtKind kKinds[] = {
    {"backdrop", 480, 640, "-"},
    {"island", 480, 640, "-"},
    {"panel", 400, 240, "-"},
    {"button", 160, 48, "released pressed disabled appearing"},
    {"check", 32, 32, "off on disabled"},
    {"radio", 32, 32, "off on disabled"},
    {"slider", 200, 12, "track knob (knob default 24x24)"},
    {"progress", 300, 20, "back fill"},
    {"resource", 24, 24, "gold wood brick water"},
    {"screenbtn", 44, 44, "exit_released exit_pressed play_released play_pressed (play: 120x44)"},
    {"clock", 200, 64, "back night"},
};

}  // namespace

std::vector<std::string> ArtKinds() {
  // Order: local kinds, then paddle, bubble, people and sky, with the territory kinds appended
  // last because they use their own struct.
  std::vector<ArtKind> all(std::begin(kKinds), std::end(kKinds));
  const std::vector<ArtKind>& paddle = PaddleArtKinds();
  all.insert(all.end(), paddle.begin(), paddle.end());
  const std::vector<ArtKind>& bubble = BubbleArtKinds();
  all.insert(all.end(), bubble.begin(), bubble.end());
  const std::vector<ArtKind>& people = PeopleArtKinds();
  all.insert(all.end(), people.begin(), people.end());
  const std::vector<ArtKind>& sky = SkyArtKinds();
  all.insert(all.end(), sky.begin(), sky.end());
  std::vector<std::string> out;
  for (const ArtKind& k : all)
    out.push_back(std::string(k.name) + " " + std::to_string(k.width) + "x" + std::to_string(k.height) +
                  " states: " + k.states);
  for (const TerritoryKind& k : TerritoryArtKinds())
    out.push_back(std::string(k.name) + " " + std::to_string(k.width) + "x" + std::to_string(k.height) +
                  " states: " + k.states);
  return out;
}

bool DrawArt(const ArtRequest& req, std::unique_ptr<Canvas>& out, std::string* error) {
  out.reset();
  // Territory kinds are matched first, so their names take precedence. Each frame is drawn with
  // its index and the frame count and gets no fade.
  if (const TerritoryKind* tk = FindTerritoryKind(req.kind)) {
    int w = req.width > 0 ? req.width : tk->width, h = req.height > 0 ? req.height : tk->height;
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || req.frames < 1 || req.frames > 64) {
      if (error) *error = "bad image size or frame count";
      return false;
    }
    auto strip = std::make_unique<Canvas>(w * req.frames, h);
    for (int f = 0; f < req.frames; ++f) {
      Canvas c(w, h);
      if (!DrawTerritoryArt(*tk, req.state, f, req.frames, c, error)) return false;
      strip->Paste(c, f * w, 0);
    }
    out = std::move(strip);
    return true;
  }
  const ArtKind* kind = nullptr;
  // No loop breaks on a match, so the last matching entry across all tables is the one used.
  for (const ArtKind& k : kKinds)
    if (req.kind == k.name) kind = &k;
  // paddle marks any kind from an outside table. The bubble, people and sky flags then choose
  // which draw call it gets.
  bool paddle = false;
  for (const ArtKind& k : PaddleArtKinds()) {
    if (req.kind != k.name) continue;
    kind = &k;
    paddle = true;
  }
  bool bubble = false;  // draws its own frames, as the paddle kinds do
  for (const ArtKind& k : BubbleArtKinds()) {
    if (req.kind != k.name) continue;
    kind = &k;
    paddle = bubble = true;
  }
  bool people = false;  // the same
  for (const ArtKind& k : PeopleArtKinds()) {
    if (req.kind != k.name) continue;
    kind = &k;
    paddle = people = true;
  }
  bool sky = false;  // the island's scenery: its own frames as well
  for (const ArtKind& k : SkyArtKinds()) {
    if (req.kind != k.name) continue;
    kind = &k;
    paddle = sky = true;
  }
  if (!kind) {
    if (error) *error = "unknown image kind \"" + req.kind + "\"";
    return false;
  }
  int w = req.width > 0 ? req.width : kind->width;
  int h = req.height > 0 ? req.height : kind->height;
  // The knob becomes 24x24 whenever no width is given, even if a height is.
  if (req.kind == "slider" && req.state == "knob" && req.width <= 0) w = h = 24;
  // Each side must be 1 to 4096 and frames 1 to 64, so a strip is at most 262144 px wide.
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || req.frames < 1 || req.frames > 64) {
    if (error) *error = "bad image size or frame count";
    return false;
  }
  auto strip = std::make_unique<Canvas>(w * req.frames, h);
  for (int f = 0; f < req.frames; ++f) {
    Canvas c(w, h);
    bool ok = true;
    if (paddle) {
      // The precedence people, sky, bubble, then paddle matches the order in which the flags were
      // set.
      const bool own = people   ? DrawPeopleArt(req, f, c, error)
                       : sky    ? DrawSkyArt(req, f, c, error)
                       : bubble ? DrawBubbleArt(req, f, c, error)
                                : DrawPaddleArt(req, f, c, error);
      if (!own) return false;
      strip->Paste(c, f * w, 0);
      // Outside kinds skip the fade below; they draw their own frames.
      continue;
    }
    // An empty state falls back to each kind's first listed state. Backdrop, island and panel
    // ignore the state.
    if (req.kind == "backdrop") Backdrop(c);
    else if (req.kind == "island") Island(c);
    else if (req.kind == "panel") Panel(c);
    else if (req.kind == "button") ok = Button(c, req.state.empty() ? "released" : req.state, error);
    else if (req.kind == "check") ok = Box(c, false, req.state.empty() ? "off" : req.state, error);
    else if (req.kind == "radio") ok = Box(c, true, req.state.empty() ? "off" : req.state, error);
    else if (req.kind == "slider") ok = Slider(c, req.state.empty() ? "track" : req.state, error);
    else if (req.kind == "progress") ok = Progress(c, req.state.empty() ? "back" : req.state, error);
    else if (req.kind == "resource") ok = ResourceIcon(c, req.state.empty() ? "gold" : req.state, error);
    else if (req.kind == "screenbtn") ok = ScreenButton(c, req.state.empty() ? "exit_released" : req.state, error);
    else if (req.kind == "clock") ok = ClockPlate(c, req.state.empty() ? "back" : req.state, error);
    if (!ok) return false;
    // Strips fade in frame by frame (the appearing animation of controls).
    if (req.frames > 1) c.ScaleAlpha(static_cast<float>(f + 1) / req.frames);
    strip->Paste(c, f * w, 0);
  }
  out = std::move(strip);
  return true;
}

// Each output is written only if its path is non-empty, in the order pixels, alpha, PNG. A failure
// returns at once, so files already written stay on disk.
bool WriteCanvas(const Canvas& c, int frames, const std::string& out, const std::string& alphaOut,
                 const std::string& pngOut, std::string* error) {
  const std::vector<uint16_t> px = c.To565();
  const int w = c.Width(), h = c.Height();
  // The frame count goes into the header so readers can split the strip into frames.
  if (!out.empty() && !WriteFileBytes(out, EncodeEbm565(px.data(), w, h, frames), error)) return false;
  if (!alphaOut.empty()) {
    const std::vector<uint8_t> alpha = c.Alpha();
    if (!WriteFileBytes(alphaOut, EncodeEbmGrey(alpha.data(), w, h, frames), error)) return false;
  }
  if (!pngOut.empty()) {
    plat::Surface s(w, h);
    // The 565 pixels are copied through Row(y), so the surface's own row layout is used.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s.Row(y)[x] = px[static_cast<size_t>(y) * w + x];
    if (plat::SavePng(s, pngOut) != Z_OK) {
      if (error) *error = pngOut + ": cannot write the PNG";
      return false;
    }
  }
  return true;
}

}  // namespace ztools
