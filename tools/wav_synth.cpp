#include "tools/wav_synth.h"

#include <algorithm>
#include <cmath>

namespace ztools {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A deterministic noise source (the classic 32-bit LCG), -1..1.
struct Noise {
  uint32_t state = 12345;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return ((state >> 8) & 0xFFFF) / 32767.5 - 1.0;
  }
};

struct Buffer {
  int rate;
  std::vector<double> s;
  Buffer(int r, double seconds) : rate(r), s(static_cast<size_t>(seconds * r) + 1, 0.0) {}
  double T(size_t i) const { return static_cast<double>(i) / rate; }
};

// A sine partial with an exponential decay starting at `start` seconds.
void AddTone(Buffer& b, double start, double freq, double amp, double decay) {
  for (size_t i = static_cast<size_t>(start * b.rate); i < b.s.size(); ++i) {
    double t = b.T(i) - start;
    b.s[i] += amp * std::sin(2 * kPi * freq * t) * std::exp(-t * decay);
  }
}

// Short linear fades at both ends so no effect starts or stops with a click.
void Fade(Buffer& b, double in, double out) {
  size_t ni = static_cast<size_t>(in * b.rate), no = static_cast<size_t>(out * b.rate);
  for (size_t i = 0; i < ni && i < b.s.size(); ++i) b.s[i] *= static_cast<double>(i) / ni;
  for (size_t i = 0; i < no && i < b.s.size(); ++i) b.s[b.s.size() - 1 - i] *= static_cast<double>(i) / no;
}

void Click(Buffer& b) {
  Noise n;
  for (size_t i = 0; i < b.s.size(); ++i) {
    double t = b.T(i);
    b.s[i] = 0.5 * n.Next() * std::exp(-t * 180) + 0.6 * std::sin(2 * kPi * 1800 * t) * std::exp(-t * 120);
  }
}

void Pop(Buffer& b) {
  double phase = 0;
  for (size_t i = 0; i < b.s.size(); ++i) {
    double t = b.T(i);
    double f = 900 * std::exp(-t * 30) + 180;  // a falling blip
    phase += 2 * kPi * f / b.rate;
    b.s[i] = 0.8 * std::sin(phase) * std::exp(-t * 25);
  }
}

void Chime(Buffer& b) {
  // A bright major arpeggio with bell-like partials.
  const double notes[] = {1046.5, 1318.5, 1568.0};
  for (int k = 0; k < 3; ++k) {
    double start = 0.09 * k;
    AddTone(b, start, notes[k], 0.32, 4.0);
    AddTone(b, start, notes[k] * 2.76, 0.08, 9.0);
    AddTone(b, start, notes[k] * 5.4, 0.03, 16.0);
  }
}

void Buzz(Buffer& b) {
  // Two short low square-ish beeps: the error sound.
  for (size_t i = 0; i < b.s.size(); ++i) {
    double t = b.T(i);
    bool on = (t < 0.13) || (t > 0.18 && t < 0.31);
    if (!on) continue;
    double x = std::sin(2 * kPi * 140 * t);
    b.s[i] = 0.45 * (x > 0 ? 1 : -1) * 0.6 + 0.25 * std::sin(2 * kPi * 280 * t);
  }
}

void Tick(Buffer& b) {
  for (size_t i = 0; i < b.s.size(); ++i) {
    double t = b.T(i);
    b.s[i] = 0.6 * std::sin(2 * kPi * 3200 * t) * std::exp(-t * 260);
  }
}

void Coin(Buffer& b) {
  AddTone(b, 0.0, 987.8, 0.45, 18.0);
  AddTone(b, 0.07, 1318.5, 0.5, 6.0);
}

void Whoosh(Buffer& b) {
  Noise n;
  double lp = 0;
  for (size_t i = 0; i < b.s.size(); ++i) {
    double t = b.T(i) / (static_cast<double>(b.s.size()) / b.rate);
    double env = std::sin(kPi * t);
    double cut = 0.02 + 0.25 * env;  // the filter opens and closes
    lp += cut * (n.Next() - lp);
    b.s[i] = 1.6 * lp * env;
  }
}

struct Effect {
  const char* name;
  double seconds;
  void (*fn)(Buffer&);
  const char* what;
};

const Effect kEffects[] = {
    {"click", 0.06, Click, "a short button click"},
    {"pop", 0.12, Pop, "a soft falling blip (menus opening)"},
    {"chime", 0.9, Chime, "a bright three-note chime (success, mail)"},
    {"buzz", 0.34, Buzz, "two low beeps (error, refused action)"},
    {"tick", 0.04, Tick, "a tiny tick (keyboard keys, sliders)"},
    {"coin", 0.45, Coin, "a two-note coin sound (earnings)"},
    {"whoosh", 0.4, Whoosh, "a soft noise sweep (windows sliding)"},
};

}  // namespace

std::vector<std::string> EffectNames() {
  std::vector<std::string> out;
  for (const Effect& e : kEffects) out.push_back(std::string(e.name) + "  " + e.what);
  return out;
}

bool SynthEffect(const std::string& name, int sampleRate, std::vector<int16_t>& out, std::string* error) {
  for (const Effect& e : kEffects) {
    if (name != e.name) continue;
    if (sampleRate < 8000 || sampleRate > 96000) {
      if (error) *error = "sample rate out of range";
      return false;
    }
    Buffer b(sampleRate, e.seconds);
    e.fn(b);
    Fade(b, 0.002, std::min(0.02, e.seconds / 4));
    double peak = 0;
    for (double v : b.s) peak = std::max(peak, std::fabs(v));
    double gain = peak > 0 ? 0.85 / peak : 0;  // normalise to -1.4 dB
    out.resize(b.s.size());
    for (size_t i = 0; i < b.s.size(); ++i)
      out[i] = static_cast<int16_t>(std::lround(std::clamp(b.s[i] * gain, -1.0, 1.0) * 32767));
    return true;
  }
  if (error) *error = "unknown effect \"" + name + "\"";
  return false;
}

Bytes EncodeWav(const std::vector<int16_t>& samples, int sampleRate, int channels) {
  uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
  Bytes b;
  PutTag(b, "RIFF");
  PutLE32(b, 36 + dataSize);
  PutTag(b, "WAVEfmt ");
  PutLE32(b, 16);
  PutLE16(b, 1);  // PCM
  PutLE16(b, static_cast<uint16_t>(channels));
  PutLE32(b, static_cast<uint32_t>(sampleRate));
  PutLE32(b, static_cast<uint32_t>(sampleRate * channels * 2));
  PutLE16(b, static_cast<uint16_t>(channels * 2));
  PutLE16(b, 16);
  PutTag(b, "data");
  PutLE32(b, dataSize);
  for (int16_t s : samples) PutLE16(b, static_cast<uint16_t>(s));
  return b;
}

}  // namespace ztools
