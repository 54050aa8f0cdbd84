/*
 * Synthesises short mono sound effects as double-precision samples, then converts them to 16-bit
 * PCM and wraps them in a WAV file image. SynthEffect finds the name in kEffects and allocates a
 * zeroed Buffer of that effect's length at the requested rate. It lets the effect's generator
 * write or add samples, fades both ends, scales the peak to 0.85 and rounds to int16. Generators
 * share a few helpers (AddTone, NoisyTone, Sweep, Notes) and a fixed-seed LCG, so every run gives
 * identical samples. EncodeWav is separate and puts a 44-byte RIFF header in front of any int16
 * vector.
 */
#include "tools/wav_synth.h"

#include <algorithm>
#include <cmath>

namespace ztools {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A deterministic noise source (the classic 32-bit LCG), -1..1.
struct Noise {
  // Fixed seed: every Noise object starts from this state, so each generator that makes one gets
  // the same sequence on every call.
  uint32_t state = 12345;
  double Next() {
    state = state * 1664525u + 1013904223u;
    // Takes 16 bits above the low eight, 0..65535, and maps them linearly: 0 gives -1.0 and 65535
    // gives +1.0.
    return ((state >> 8) & 0xFFFF) / 32767.5 - 1.0;
  }
};

struct Buffer {
  int rate;
  std::vector<double> s;
  // One sample more than seconds*rate, all zero so additive generators can sum into them; 0.06 s
  // at 22050 Hz gives 1323 + 1 = 1324 samples.
  Buffer(int r, double seconds) : rate(r), s(static_cast<size_t>(seconds * r) + 1, 0.0) {}
  double T(size_t i) const { return static_cast<double>(i) / rate; }
};

// A sine partial with an exponential decay starting at `start` seconds.
void AddTone(Buffer& b, double start, double freq, double amp, double decay) {
  // Begins at the truncated sample index of `start` and runs to the buffer's end, adding rather
  // than assigning so partials overlap; t restarts at zero so each tone's decay is its own.
  for (size_t i = static_cast<size_t>(start * b.rate); i < b.s.size(); ++i) {
    double t = b.T(i) - start;
    b.s[i] += amp * std::sin(2 * kPi * freq * t) * std::exp(-t * decay);
  }
}

// Short linear fades at both ends so no effect starts or stops with a click.
void Fade(Buffer& b, double in, double out) {
  size_t ni = static_cast<size_t>(in * b.rate), no = static_cast<size_t>(out * b.rate);
  // A zero length skips the loop, so there is no division by zero; at 22050 Hz an in of 0.002 s
  // ramps the first 44 samples from gain 0 upward.
  for (size_t i = 0; i < ni && i < b.s.size(); ++i) b.s[i] *= static_cast<double>(i) / ni;
  // Mirrors the fade-in from the end: the last sample gets gain 0 and the gain rises toward the
  // middle.
  for (size_t i = 0; i < no && i < b.s.size(); ++i) b.s[b.s.size() - 1 - i] *= static_cast<double>(i) / no;
}

// A burst of noise over a decaying tone (clicks and knocks).
void NoisyTone(Buffer& b, double noise, double noiseDecay, double freq, double tone, double toneDecay) {
  Noise n;
  for (size_t i = 0; i < b.s.size(); ++i) {
    double t = b.T(i);
    // Assigns rather than adds, so anything already in the buffer is replaced.
    b.s[i] = noise * n.Next() * std::exp(-t * noiseDecay) +
             tone * std::sin(2 * kPi * freq * t) * std::exp(-t * toneDecay);
  }
}

void Click(Buffer& b) { NoisyTone(b, 0.5, 180, 1800, 0.6, 120); }

void Pop(Buffer& b) {
  double phase = 0;
  for (size_t i = 0; i < b.s.size(); ++i) {
    double t = b.T(i);
    double f = 900 * std::exp(-t * 30) + 180;  // a falling blip
    // Phase is accumulated per sample so the waveform stays continuous while f falls from 1080 Hz
    // toward 180 Hz.
    phase += 2 * kPi * f / b.rate;
    b.s[i] = 0.8 * std::sin(phase) * std::exp(-t * 25);
  }
}

void Chime(Buffer& b) {
  // A bright major arpeggio with bell-like partials.
  const double notes[] = {1046.5, 1318.5, 1568.0};
  for (int k = 0; k < 3; ++k) {
    // Notes start 0.09 s apart; each adds partials at 2.76 and 5.4 times its pitch that are
    // quieter and die away faster.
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
    // Gates the sound on for 0–0.13 s and 0.18–0.31 s; gated-off samples keep the zero they were
    // constructed with.
    bool on = (t < 0.13) || (t > 0.18 && t < 0.31);
    if (!on) continue;
    double x = std::sin(2 * kPi * 140 * t);
    // A ±0.27 square from the sign of a 140 Hz sine, plus a 0.25 sine an octave up.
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
    // Time normalised to 0..1 over the whole buffer, so the half-sine envelope rises and falls
    // exactly once whatever the length or rate.
    double t = b.T(i) / (static_cast<double>(b.s.size()) / b.rate);
    double env = std::sin(kPi * t);
    double cut = 0.02 + 0.25 * env;  // the filter opens and closes
    // One-pole low-pass whose coefficient runs from 0.02 at the ends to 0.27 at the middle.
    lp += cut * (n.Next() - lp);
    b.s[i] = 1.6 * lp * env;
  }
}


// A tone whose frequency glides from f0 to f1 over the buffer, with a decay.
void Sweep(Buffer& b, double f0, double f1, double decay, bool square) {
  double phase = 0;
  const double n = static_cast<double>(b.s.size());
  for (size_t i = 0; i < b.s.size(); ++i) {
    // Frequency moves linearly with the sample index; i/n stays below 1, so f1 is approached but
    // never quite reached.
    const double f = f0 + (f1 - f0) * (i / n);
    phase += 2 * kPi * f / b.rate;
    const double x = std::sin(phase);
    b.s[i] = (square ? (x > 0 ? 0.6 : -0.6) : x) * std::exp(-b.T(i) * decay);
  }
}

// Notes one after another, each a short bell-like tone.
void Notes(Buffer& b, std::initializer_list<double> freqs, double gap, double decay) {
  int k = 0;
  for (double f : freqs) {
    AddTone(b, gap * k, f, 0.4, decay);
    AddTone(b, gap * k, f * 2, 0.12, decay * 2);
    ++k;
  }
}

void Bounce(Buffer& b) { AddTone(b, 0, 660, 0.8, 40); }
void BounceHigh(Buffer& b) { AddTone(b, 0, 880, 0.8, 45); }

void Knock(Buffer& b) { NoisyTone(b, 0.3, 200, 420, 0.7, 50); }

void Crack(Buffer& b) {
  Noise n;
  double hp = 0, last = 0;
  for (size_t i = 0; i < b.s.size(); ++i) {
    double x = n.Next();
    // The difference of successive noise values, with feedback scaled by 0.7, keeps the fast
    // changes and drops the slow ones.
    hp = 0.7 * (hp + x - last);  // a simple high-pass: a bright crunch
    last = x;
    b.s[i] = hp * std::exp(-b.T(i) * 22) + 0.3 * std::sin(2 * kPi * 1200 * b.T(i)) * std::exp(-b.T(i) * 60);
  }
}

void Boom(Buffer& b) {
  Noise n;
  double lp = 0;
  for (size_t i = 0; i < b.s.size(); ++i) {
    double t = b.T(i);
    lp += 0.08 * (n.Next() - lp);
    b.s[i] = 2.5 * lp * std::exp(-t * 7) + 0.6 * std::sin(2 * kPi * (70 - 30 * t) * t) * std::exp(-t * 9);
  }
}

void Laser(Buffer& b) { Sweep(b, 1800, 500, 12, true); }
void LaserLow(Buffer& b) { Sweep(b, 1300, 350, 12, true); }
void Launch(Buffer& b) { Sweep(b, 300, 900, 18, false); }
void PowerUp(Buffer& b) { Notes(b, {523.3, 659.3, 784.0, 1046.5}, 0.06, 10); }
void PowerDown(Buffer& b) { Notes(b, {784.0, 622.3, 523.3, 392.0}, 0.07, 10); }
void LifeLost(Buffer& b) {
  double phase = 0;
  for (size_t i = 0; i < b.s.size(); ++i) {
    double t = b.T(i);
    // Pitch decays from 520 Hz with a 7 Hz vibrato of ±3 %.
    double f = 520 * std::exp(-t * 1.6) * (1 + 0.03 * std::sin(2 * kPi * 7 * t));
    phase += 2 * kPi * f / b.rate;
    b.s[i] = 0.6 * (std::sin(phase) + 0.3 * std::sin(2 * phase)) * std::exp(-t * 1.2);
  }
}
void Win(Buffer& b) { Notes(b, {523.3, 659.3, 784.0, 1046.5, 784.0, 1046.5}, 0.13, 3.5); }
void Lose(Buffer& b) { Notes(b, {659.3, 587.3, 523.3, 415.3}, 0.22, 3.0); }

struct Effect {
  const char* name;
  double seconds;
  void (*fn)(Buffer&);
  const char* what;
};

// seconds sets each buffer's length and caps the fade-out at a quarter of it.
const Effect kEffects[] = {
    {"click", 0.06, Click, "a short button click"},
    {"pop", 0.12, Pop, "a soft falling blip (menus opening)"},
    {"chime", 0.9, Chime, "a bright three-note chime (success, mail)"},
    {"buzz", 0.34, Buzz, "two low beeps (error, refused action)"},
    {"tick", 0.04, Tick, "a tiny tick (keyboard keys, sliders)"},
    {"coin", 0.45, Coin, "a two-note coin sound (earnings)"},
    {"whoosh", 0.4, Whoosh, "a soft noise sweep (windows sliding)"},
    {"bounce", 0.12, Bounce, "a short low ping (ball off a wall or the paddle)"},
    {"bounce_high", 0.12, BounceHigh, "a short high ping (ball off a wall or the paddle)"},
    {"knock", 0.12, Knock, "a dull knock (a brick hit that holds)"},
    {"crack", 0.2, Crack, "a bright crunch (a brick breaks)"},
    {"boom", 0.7, Boom, "a low explosion (a brick blown up)"},
    {"laser", 0.18, Laser, "a falling square sweep (rockets)"},
    {"laser_low", 0.18, LaserLow, "a lower falling sweep (rockets)"},
    {"launch", 0.15, Launch, "a rising blip (a ball leaves the paddle)"},
    {"powerup", 0.45, PowerUp, "a rising four-note arpeggio (a good bonus)"},
    {"powerdown", 0.5, PowerDown, "a falling four-note arpeggio (a bad bonus)"},
    {"lifelost", 1.2, LifeLost, "a long falling wail (a life lost)"},
    {"win", 1.4, Win, "a bright fanfare (all levels done)"},
    {"lose", 1.4, Lose, "a slow falling phrase (game over)"},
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
    // The rate is checked only after a name matches, so an unknown name reports "unknown effect"
    // whatever the rate.
    if (sampleRate < 8000 || sampleRate > 96000) {
      if (error) *error = "sample rate out of range";
      return false;
    }
    Buffer b(sampleRate, e.seconds);
    e.fn(b);
    // For "tick" (0.04 s) the fade-out is min(0.02, 0.01) = 0.01 s; longer effects get 0.02 s.
    Fade(b, 0.002, std::min(0.02, e.seconds / 4));
    double peak = 0;
    for (double v : b.s) peak = std::max(peak, std::fabs(v));
    // A silent buffer gets gain 0 instead of a division by zero, so it converts to all-zero
    // samples.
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
  // Two bytes per sample; the RIFF size 36 + dataSize is the file length minus the 8-byte RIFF
  // header.
  uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
  Bytes b;
  PutTag(b, "RIFF");
  PutLE32(b, 36 + dataSize);
  PutTag(b, "WAVEfmt ");
  PutLE32(b, 16);
  PutLE16(b, 1);  // PCM
  PutLE16(b, static_cast<uint16_t>(channels));
  PutLE32(b, static_cast<uint32_t>(sampleRate));
  // Byte rate and block align for 16-bit samples; mono at 22050 Hz gives 44100 bytes per second
  // and 2 bytes per frame.
  PutLE32(b, static_cast<uint32_t>(sampleRate * channels * 2));
  PutLE16(b, static_cast<uint16_t>(channels * 2));
  PutLE16(b, 16);
  PutTag(b, "data");
  PutLE32(b, dataSize);
  // Samples go out in vector order, so multi-channel data must already be interleaved.
  for (int16_t s : samples) PutLE16(b, static_cast<uint16_t>(s));
  return b;
}

}  // namespace ztools
