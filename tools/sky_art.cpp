/*
 * Draws the sky game's backdrop pieces into a canvas: the sky gradient, sideways-tiling cloud
 * strips, floating islands with trees or a windmill, stars, and the island picture with its top
 * border. Most pieces set every pixel through FillAll with a function of the pixel position, built
 * from a coordinate hash, value noise and a three-octave sum of it. Puff layouts and tree rows
 * come from Rng with fixed seeds, so a given kind, state and canvas size draws the same image each
 * time. DrawSkyArt dispatches on the kind, supplies a default state when none is given and ignores
 * the frame number.
 */
#include "tools/sky_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ztools {

namespace {

constexpr float kPi = 3.14159265f;

// ---- deterministic noise ---------------------------------------------------------

float Hash(int x, int y, uint32_t seed) {
  // Mixes cell coordinates and seed with unsigned wrap-around; the low 24 bits scale to 0..1
  // inclusive, and equal inputs give equal values.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}

// The result eases from 0 at e0 to 1 at e1 with zero slope at both ends; callers pass e1 > e0.
float SmoothStep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Value noise on a lattice of unit cells, 0..1; with periodX > 0 it repeats
// every periodX cells sideways (strips that tile).
float Noise(float x, float y, int periodX, uint32_t seed) {
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  const float fx = SmoothStep(0, 1, x - xi), fy = SmoothStep(0, 1, y - yi);
  auto at = [&](int i, int j) {
    // Adding periodX before the second modulo wraps negative cells too: i = -1 with period 16
    // gives 15.
    if (periodX > 0) i = ((i % periodX) + periodX) % periodX;
    return Hash(i, j, seed);
  };
  // Bilinear blend of the four corner values, using the eased fractions so the cell seams stay
  // smooth.
  const float top = at(xi, yi) + (at(xi + 1, yi) - at(xi, yi)) * fx;
  const float bottom = at(xi, yi + 1) + (at(xi + 1, yi + 1) - at(xi, yi + 1)) * fx;
  return top + (bottom - top) * fy;
}

// Three octaves, 0..1.
float Fbm(float x, float y, int periodX, uint32_t seed) {
  float sum = 0, amp = 0.5f, total = 0;
  for (int o = 0; o < 3; ++o) {
    // Each octave doubles frequency and period and halves the weight, with its own seed; doubling
    // periodX keeps every octave repeating at the same pixel width, and a period of 0 stays 0.
    sum += amp * Noise(x, y, periodX, seed + o * 101);
    total += amp;
    x *= 2;
    y *= 2;
    periodX *= 2;
    amp *= 0.5f;
  }
  // Dividing by the total weight (0.875) brings the weighted sum back into 0..1.
  return sum / total;
}

struct Rng {
  uint32_t s;
  float Next() {
    // A linear congruential step; the top 24 bits give a value in [0, 1).
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }
};

// Composites non-premultiplied colours; if both alphas are zero the result is transparent rather
// than a division by zero.
Rgbaf Over(const Rgbaf& top, const Rgbaf& under) {
  const float a = top.a + under.a * (1 - top.a);
  if (a <= 0) return Rgbaf{};
  auto ch = [&](float t, float u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return Rgbaf{ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b), a};
}

// Only the colour channels are scaled and clamped; alpha is left as it is.
Rgbaf Scale(Rgbaf c, float k) {
  c.r = std::clamp(c.r * k, 0.0f, 1.0f);
  c.g = std::clamp(c.g * k, 0.0f, 1.0f);
  c.b = std::clamp(c.b * k, 0.0f, 1.0f);
  return c;
}

// ---- sky ---------------------------------------------------------------------

// Deep blue overhead to a hazy pale blue at the horizon, with faint high
// streaks of cirrus.
void SkyBack(Canvas& c) {
  const float h = static_cast<float>(c.Height());
  c.FillAll([&](float x, float y) {
    const float t = y / h;
    // Two linear ramps that meet at 55% of the height.
    Rgbaf col = t < 0.55f ? Mix(Color(0x2C64B0), Color(0x6FA8DE), t / 0.55f)
                          : Mix(Color(0x6FA8DE), Color(0xCBE6F4), (t - 0.55f) / 0.45f);
    // Noise stretched nine times wider than tall gives thin streaks, showing only where it passes
    // 0.6..0.8, at most 22% white and fading out towards the bottom.
    const float streak = SmoothStep(0.6f, 0.8f, Fbm(x / 90, y / 10, 0, 7)) * 0.22f * (1 - t);
    return Mix(col, Color(0xFFFFFF), streak);
  });
}

struct Puff {
  float x, y, rx, ry;
};

struct CloudLook {
  float maxAlpha;
  uint32_t lit, shade;
  float flatBottom;  // > 0: the density fades out below this line (cumulus)
  float bank;        // > 0: solid cloud from this line down (a cloud sea)
  uint32_t seed;
};

// A strip of clouds that tiles sideways: puffs of density whose distances
// wrap around the width, broken up by noise; lit from above. `shift` moves
// the content left by that many pixels (0.5: the half-pixel twin).
void CloudStrip(Canvas& c, const std::vector<Puff>& puffs, const CloudLook& look, float shift) {
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  // Noise is sampled at x / 32, so width / 32 cells span the strip: at 512 wide that is 16 cells,
  // and the noise repeats exactly across the width.
  const int period = c.Width() / 32;
  auto density = [&](float x, float y) {
    float d = 0;
    for (const Puff& p : puffs) {
      float dx = x - p.x;
      // Shifts dx to the nearest copy of the puff, so |dx| <= w / 2 and a puff near one edge also
      // covers the other: with w = 512, a puff at 500 and a pixel at 10, dx = -490 becomes 22.
      dx -= w * std::round(dx / w);
      const float dy = y - p.y;
      const float e = dx * dx / (p.rx * p.rx) + dy * dy / (p.ry * p.ry);
      // Beyond e = 9 (three radii) a puff adds less than exp(-10.8) and is skipped.
      if (e < 9) d += std::exp(-1.2f * e);
    }
    // Density rises smoothly from the bank line to the bottom row, giving a solid cloud floor.
    if (look.bank > 0) d += 1.6f * SmoothStep(look.bank, h, y);
    // The density fades linearly over the 10 rows above flatBottom and is zero from that line
    // down.
    if (look.flatBottom > 0) d *= std::clamp((look.flatBottom - y) / 10, 0.0f, 1.0f);
    return d * (0.7f + 0.6f * Fbm(x / 32, y / 32, period, look.seed));
  };
  c.FillAll([&](float px, float py) {
    const float x = px + shift;
    const float d = density(x, py);
    // Density below 0.45 is transparent and above 0.9 reaches maxAlpha.
    const float a = SmoothStep(0.45f, 0.9f, d) * look.maxAlpha;
    if (a <= 0) return Rgbaf{};
    const float above = density(x, py - 5);
    // Where the density 5 rows higher is lower, the pixel is on a top surface and is lit above the
    // base 0.6; deeper inside it turns towards the shade colour.
    const float lit = std::clamp(0.6f + (d - above) * 1.2f, 0.0f, 1.0f);
    Rgbaf col = Mix(Color(look.shade), Color(look.lit), lit);
    col.a = a;
    return col;
  });
}

bool Clouds(Canvas& c, const std::string& state, std::string* error) {
  std::string name = state;
  float shift = 0;
  // The name must be longer than the suffix, so "-half" alone stays an unknown state.
  if (name.size() > 5 && name.compare(name.size() - 5, 5, "-half") == 0) {
    name.resize(name.size() - 5);
    shift = 0.5f;
  }
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  std::vector<Puff> puffs;
  CloudLook look{};
  if (name == "far") {
    Rng r{11};
    for (int i = 0; i < 14; ++i)
      puffs.push_back({r.Range(0, w), r.Range(h * 0.25f, h * 0.75f), r.Range(40, 90), r.Range(7, 13)});
    // Fields in order: maxAlpha, lit, shade, flatBottom, bank, seed.
    look = CloudLook{0.8f, 0xFFFFFF, 0xC4D6EC, 0, 0, 21};
  } else if (name == "near") {
    Rng r{23};
    const int clusters = 5;
    for (int k = 0; k < clusters; ++k) {
      // Five evenly spaced cluster centres with jitter, each with six puffs rising above a base at
      // 80% of the height.
      const float cx = w * (k + 0.5f) / clusters + r.Range(-20, 20), base = h * 0.8f;
      for (int i = 0; i < 6; ++i)
        puffs.push_back({cx + r.Range(-42, 42), base - r.Range(4, 40), r.Range(16, 30), r.Range(13, 24)});
    }
    // flatBottom sits just below the clusters' base, which cuts their undersides flat.
    look = CloudLook{1.0f, 0xFFFFFF, 0xA6B8D2, h * 0.86f, 0, 33};
  } else if (name == "sea") {
    Rng r{37};
    for (int i = 0; i < 24; ++i)
      puffs.push_back({r.Range(0, w), r.Range(h * 0.35f, h * 0.8f), r.Range(24, 46), r.Range(16, 28)});
    // The bank from 55% of the height down merges the puffs into a solid sea.
    look = CloudLook{1.0f, 0xFFFFFF, 0xB2C4DC, 0, h * 0.55f, 45};
  } else {
    if (error) *error = "clouds: unknown state \"" + state + "\" (far, near, sea, each also -half)";
    return false;
  }
  CloudStrip(c, puffs, look, shift);
  return true;
}

// ---- floating islands --------------------------------------------------------------

// A lump of rock under a grassy cap; the cap's centre at capY.
void FloatingRock(Canvas& c, float capY, uint32_t seed) {
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  const float cx = w / 2, rx = w * 0.46f, ry = std::max(3.0f, h * 0.1f);
  c.FillAll([&](float px, float py) {
    Rgbaf rock{};
    if (py >= capY) {
      // t runs from 0 at the cap to 1 at the bottom row.
      const float t = (py - capY) / (h - 1 - capY);
      // The half-width narrows as (1 - t)^1.4 to a point at the bottom, varied per row by noise
      // within about plus or minus 15%.
      const float hw = rx * std::pow(std::max(0.0f, 1 - t), 1.4f) * (0.85f + 0.3f * Noise(py / 5, 0, 0, seed));
      // One-pixel antialiased edge: 1 inside, falling to 0 over the last pixel.
      const float cover = std::clamp(hw - std::fabs(px - cx) + 0.5f, 0.0f, 1.0f);
      if (cover > 0) {
        const float side = hw > 0 ? (px - cx) / hw : 0;
        const float strata = 0.9f + 0.1f * std::sin(py * 1.3f + 4 * Noise(px / 6, py / 6, 0, seed + 1));
        // The left side is brighter and the right darker (factor 1.3 at side -1, 0.8 at +1), with
        // sine strata bent by noise.
        rock = Scale(Mix(Color(0x9E7E5A), Color(0x54402F), t), strata * (1.05f - 0.25f * side));
        rock.a = cover;
      }
    }
    const float ex = (px - cx) / rx, ey = (py - capY) / ry;
    const float e = std::sqrt(ex * ex + ey * ey);
    // (1 - e) times the smaller radius approximates the distance to the ellipse edge in pixels,
    // giving the cap an antialiased rim.
    const float capCover = std::clamp((1 - e) * std::min(rx, ry) + 0.5f, 0.0f, 1.0f);
    if (capCover <= 0) return rock;
    Rgbaf grass = Mix(Color(0x86C95E), Color(0x4C9638), (py - (capY - ry)) / (2 * ry));
    grass = Scale(grass, 0.92f + 0.16f * Hash(static_cast<int>(px), static_cast<int>(py), seed));
    // From e = 0.8 outwards the grass blends towards a darker rim colour.
    if (e > 0.8f) grass = Mix(grass, Color(0x3C762C), (e - 0.8f) * 4);
    grass.a = capCover;
    // The cap is composited over the rock, so the two overlap without a gap.
    return Over(grass, rock);
  });
}

void Tree(Canvas& c, float x, float base, float r) {
  // Trunk of height 1.2r; the crown is centred 1.5r above the base so it covers the trunk's top.
  c.Line(x, base, x, base - r * 1.2f, std::max(1.5f, r * 0.3f), Flat(Color(0x6A4A2A)));
  c.FillCircle(x, base - r * 1.5f, r, VGradient(Color(0x6DB552), Color(0x2E6A28), base - r * 2.5f, base - r * 0.5f));
}

bool SkyIsland(Canvas& c, const std::string& state, std::string* error) {
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  if (state == "small") {
    FloatingRock(c, h * 0.4f, 5);
    Tree(c, w * 0.62f, h * 0.38f, w * 0.09f);
    return true;
  }
  if (state == "big") {
    FloatingRock(c, h * 0.36f, 9);
    Tree(c, w * 0.3f, h * 0.36f, w * 0.07f);
    Tree(c, w * 0.42f, h * 0.33f, w * 0.09f);
    Tree(c, w * 0.7f, h * 0.35f, w * 0.06f);
    return true;
  }
  // A windmill whose sails stand at 0, 30 or 60 degrees: three looks a
  // sequence cross-fades to turn them.
  if (state.rfind("windmill-", 0) == 0 && state.size() == 10 && state[9] >= '0' && state[9] <= '2') {
    const float capY = h * 0.62f, cx = w / 2, hubY = h * 0.26f;
    FloatingRock(c, capY, 13);
    c.FillRoundRect(cx - 5, hubY, cx + 5, capY + 1, 2.0f, VGradient(Color(0xF2ECE0), Color(0xB8AE9C), hubY, capY));
    c.FillCircle(cx, hubY, 6.0f, Flat(Color(0xA8443A)));
    // The digit selects 0, 30 or 60 degrees; four sails 90 degrees apart make 90 look like 0, so
    // three looks cover a whole turn.
    const float a0 = (state[9] - '0') * kPi / 6;
    for (int k = 0; k < 4; ++k) {
      const float a = a0 + k * kPi / 2, dx = std::cos(a), dy = std::sin(a);
      c.Line(cx, hubY, cx + dx * w * 0.42f, hubY + dy * w * 0.42f, 2.0f, Flat(Color(0x6A4A2A)));
      // Each sail's cloth is offset 3 pixels to one side of its arm, from 12% to 40% of the width
      // out.
      c.Line(cx + dx * w * 0.12f - dy * 3, hubY + dy * w * 0.12f + dx * 3, cx + dx * w * 0.4f - dy * 3,
             hubY + dy * w * 0.4f + dx * 3, 5.0f, Flat(Color(0xF4F0E6, 0.95f)));
    }
    c.FillCircle(cx, hubY, 2.5f, Flat(Color(0x3A2A1A)));
    return true;
  }
  if (error) *error = "sky_island: unknown state \"" + state + "\" (small, big, windmill-0..2)";
  return false;
}

// ---- stars -------------------------------------------------------------------

bool Star(Canvas& c, const std::string& state, std::string* error) {
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  const bool bright = state == "bright";
  if (!bright && state != "small") {
    if (error) *error = "star: unknown state \"" + state + "\" (small, bright)";
    return false;
  }
  // The radius is half the smaller side, so the glow fits the canvas.
  const float r = std::min(w, h) / 2;
  c.FillAll([&](float x, float y) {
    const float dx = x - w / 2, dy = y - h / 2, d = std::sqrt(dx * dx + dy * dy);
    // The bright star's core falls off within 0.55r, leaving room for the spikes; the small one
    // uses the full radius.
    const float core = std::pow(std::clamp(1 - d / (bright ? r * 0.55f : r), 0.0f, 1.0f), 1.5f);
    float spike = 0;
    if (bright) {
      // A one-pixel-wide vertical and horizontal ray, each tapering to nothing at distance r.
      const float s1 = std::clamp(1 - std::fabs(dx) / 1.0f, 0.0f, 1.0f) * std::clamp(1 - std::fabs(dy) / r, 0.0f, 1.0f);
      const float s2 = std::clamp(1 - std::fabs(dy) / 1.0f, 0.0f, 1.0f) * std::clamp(1 - std::fabs(dx) / r, 0.0f, 1.0f);
      spike = 0.85f * std::max(s1, s2);
    }
    Rgbaf col = Mix(Color(0xFFFFFF), Color(0xCFDCFF), d / r);
    col.a = std::max(core, spike);
    return col;
  });
  return true;
}

// ---- the island's picture ----------------------------------------------------------

// The meadow's colour at a row of the island's picture: hazy far away (top),
// rich in front.
Rgbaf GrassAt(float y) {
  // Row 292 is where the meadow meets the cliff in Land, so below it the colour stays at its front
  // value.
  return Mix(Color(0x9CCB86), Color(0x4F9A3E), std::pow(std::clamp(y / 292, 0.0f, 1.0f), 0.7f));
}

// The island from above: a meadow that ends in a grassy lip and a cliff of
// rock, whose ragged underside hangs over a sea of clouds.
void Land(Canvas& c) {
  c.FillAll([&](float x, float y) {
    // The meadow ends near row 292, wavering about 5 rows; the cliff's underside lies near row
    // 352, varied by noise and a sine.
    const float edge = 292 + 10 * (Fbm(x / 40, 0.5f, 0, 51) - 0.5f);
    const float bottom = 352 + 36 * (Fbm(x / 50, 3.5f, 0, 53) - 0.5f) + 8 * std::sin(x / 37);
    if (y < edge) {
      // The vertical noise scale grows with y (10 pixels per cell at the top, about 27 at row
      // 290), so the texture is flatter far away and coarser in front.
      Rgbaf g = Scale(GrassAt(y), 0.9f + 0.2f * Fbm(x / 24, y / (10 + 0.06f * y), 0, 55));
      const float speck = Hash(static_cast<int>(x), static_cast<int>(y), 57);
      // Rare hashed specks: above 0.996 a bright dot in one of two colours, below 0.03 a slightly
      // darker pixel.
      if (speck > 0.996f) g = Mix(g, Color(speck > 0.998f ? 0xF6E27A : 0xFFFFFF), 0.7f);
      else if (speck < 0.03f) g = Scale(g, 0.85f);
      return g;
    }
    // A 5-row grassy lip in two darker greens.
    if (y < edge + 5) return Mix(Color(0x3E7C2E), Color(0x2E5E24), (y - edge) / 5);
    if (y < bottom) {
      const float t = (y - edge) / (bottom - edge);
      const float strata = 0.88f + 0.12f * std::sin(y * 0.9f + 3 * Fbm(x / 30, y / 8, 0, 59));
      Rgbaf rock = Scale(Mix(Color(0x8E7052), Color(0x4A362A), t), strata);
      // The last 3 rows of rock are darkened as the overhanging underside.
      if (bottom - y < 3) rock = Scale(rock, 0.75f);
      return rock;
    }
    // Under the cliff the sky brightens from row 330 to the picture's bottom at 418, and cloud
    // density rises from row 360 down.
    const float t = std::clamp((y - 330) / 88, 0.0f, 1.0f);
    const Rgbaf sky = Mix(Color(0xB9DCF0), Color(0xE4F1F9), t);
    const float d = Fbm(x / 40, y / 16, 0, 61) + 0.6f * SmoothStep(360, 418, y);
    return Mix(sky, Color(0xFFFFFF), SmoothStep(0.5f, 0.75f, d));
  });
}

// The border along the top of the island's picture (it sits 26 pixels
// higher): far hills over the picture's straight top edge, the meadow's own
// colour at its foot, fading into the picture, and a row of trees.
void LandBorder(Canvas& c) {
  const float h = static_cast<float>(c.Height()), w = static_cast<float>(c.Width());
  c.FillAll([&](float x, float y) {
    // A wavy hill line around row 14; above it the border is transparent.
    const float top = 14 + 6 * std::sin(x / 45) + 4 * std::sin(x / 17 + 1);
    const float cover = std::clamp(y - top + 0.5f, 0.0f, 1.0f);
    if (cover <= 0) return Rgbaf{};
    // The border sits 26 pixels above the picture, so its row y matches picture row y - 26 and the
    // colour meets the meadow below.
    Rgbaf col = Mix(Color(0x8DB98A), GrassAt(y - 26), SmoothStep(top, top + 16, y));
    // The last 10 rows fade out so the border blends into the picture.
    col.a = cover * std::clamp((h - y) / 10, 0.0f, 1.0f);
    return col;
  });
  Rng r{71};
  // Trees at random spacing of 26 to 48 pixels, with bases on rows 26 to 32, near the picture's
  // top edge.
  for (float x = 10; x < w; x += r.Range(26, 48)) Tree(c, x, r.Range(26, 32), r.Range(5, 9));
}

const std::vector<ArtKind> kSkyKinds = {
    {"sky_back", 480, 240, "-"},
    {"clouds", 512, 120, "far near sea, each also far-half ... (the copy moved left by half a pixel)"},
    {"sky_island", 96, 80, "small big windmill-0 windmill-1 windmill-2"},
    {"star", 7, 7, "small bright"},
    {"land", 480, 418, "-"},
    {"land_border", 480, 48, "-"},
};

}  // namespace

const std::vector<ArtKind>& SkyArtKinds() { return kSkyKinds; }

bool DrawSkyArt(const ArtRequest& req, int frame, Canvas& c, std::string* error) {
  (void)frame;
  if (req.kind == "sky_back") {
    SkyBack(c);
    return true;
  }
  // An empty state falls back to each kind's first state.
  if (req.kind == "clouds") return Clouds(c, req.state.empty() ? "far" : req.state, error);
  if (req.kind == "sky_island") return SkyIsland(c, req.state.empty() ? "small" : req.state, error);
  if (req.kind == "star") return Star(c, req.state.empty() ? "small" : req.state, error);
  if (req.kind == "land") {
    Land(c);
    return true;
  }
  if (req.kind == "land_border") {
    LandBorder(c);
    return true;
  }
  if (error) *error = "unknown sky kind \"" + req.kind + "\"";
  return false;
}

}  // namespace ztools
