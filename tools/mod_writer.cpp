/*
 * Turns a line-based song text into a ModSong, and a ModSong into a 4-channel "M.K." module image.
 * CompileSong reads statements in order: MakeInstrument synthesises each sample's bytes,
 * NotePeriod turns note tokens into periods, and the cells of the latest pattern are filled. It
 * then adds pattern-break, speed and tempo effects in free effect slots. EncodeMod checks the
 * song's limits and writes the header, the 128-entry order table, the tag, every pattern's 64x4
 * cells and then all sample bytes, in that order. ModSample keeps lengths and loops in bytes, and
 * they are halved to 16-bit words only on output.
 */
#include "tools/mod_writer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ztools {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Samples per wave cycle. Every synthesised tone uses it, so all waves sound at the same pitch for
// a given period.
constexpr int kCycle = 32;

// Indexed by octave row (index 0 is octave 1) and semitone column C..B, and read by NotePeriod.
// Each value is about half the one in the row above, one octave lower.
const uint16_t kPeriods[3][12] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226},
    {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
};

// High byte first, as the module header stores its 16-bit fields.
void PutBE16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// Writes exactly n bytes, cutting the string at n or padding it with zero bytes, so header fields
// keep their fixed widths.
void PutText(Bytes& b, const std::string& s, size_t n) {
  for (size_t i = 0; i < n; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

int8_t ToS8(double v) { return static_cast<int8_t>(std::lround(std::clamp(v, -1.0, 1.0) * 120)); }

// One cycle of a basic wave at phase p (0..1).
double Wave(const std::string& kind, double p) {
  if (kind == "sine") return std::sin(2 * kPi * p);
  // Rises from -1 at p=0 to 1 at p=0.5 and falls back to -1 at p=1; e.g. p=0.25 gives 0.
  if (kind == "triangle") return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
  if (kind == "square") return p < 0.5 ? 0.7 : -0.7;
  if (kind == "saw") return 2 * p - 1;
  // "soft": a sine with a touch of the octave and the fifth above it.
  return 0.8 * std::sin(2 * kPi * p) + 0.15 * std::sin(4 * kPi * p) + 0.08 * std::sin(6 * kPi * p);
}

struct WaveInfo {
  const char* name;
  const char* what;
};

const WaveInfo kWaves[] = {
    {"sine", "pure looping sine"},
    {"triangle", "looping triangle"},
    {"square", "looping square (hollow, bright)"},
    {"saw", "looping saw (buzzy)"},
    {"soft", "looping sine with soft overtones (pads, bass)"},
    {"pluck", "decaying soft tone that settles to a quiet sustain (melody)"},
    {"bell", "decaying bell of harmonic partials, no loop"},
    {"noise", "short decaying noise, no loop (hi-hat)"},
    {"kick", "falling sine thump, no loop (bass drum)"},
};

}  // namespace

// Each line is a wave name, two blanks and its description, in table order.
std::vector<std::string> WaveNames() {
  std::vector<std::string> out;
  for (const WaveInfo& w : kWaves) out.push_back(std::string(w.name) + "  " + w.what);
  return out;
}

// The sample's old data and loop are cleared first; its name and volume are kept.
bool MakeInstrument(const std::string& wave, ModSample& s, std::string* error) {
  s.data.clear();
  s.loopStart = s.loopLength = 0;
  if (wave == "sine" || wave == "triangle" || wave == "square" || wave == "saw" || wave == "soft") {
    // Four identical cycles make 128 bytes, looped whole so the tone sustains.
    for (int k = 0; k < 4 * kCycle; ++k) s.data.push_back(ToS8(Wave(wave, (k % kCycle) / double(kCycle))));
    s.loopStart = 0;
    s.loopLength = static_cast<uint32_t>(s.data.size());
  } else if (wave == "pluck") {
    const int cycles = 96;
    for (int c = 0; c < cycles; ++c) {
      // Amplitude starts at 1.0 and falls toward 0.25; at cycle 18 it is 0.25+0.75/e, about 0.53.
      double amp = 0.25 + 0.75 * std::exp(-c / 18.0);
      for (int k = 0; k < kCycle; ++k) s.data.push_back(ToS8(amp * Wave("soft", k / double(kCycle))));
    }
    // A last cycle at the final 0.25 level becomes the loop: loopStart is 96*32 = 3072 and the
    // length is 32, so the note holds at a quiet sustain.
    for (int k = 0; k < kCycle; ++k) s.data.push_back(ToS8(0.25 * Wave("soft", k / double(kCycle))));
    s.loopStart = static_cast<uint32_t>(cycles * kCycle);
    s.loopLength = kCycle;
  } else if (wave == "bell") {
    // 4096 unlooped samples spanning 128 cycles. Each partial decays at its own rate, the higher
    // ones faster.
    const int n = 128 * kCycle;
    for (int i = 0; i < n; ++i) {
      double p = i / double(kCycle), t = i / double(n);
      double v = 0.6 * std::sin(2 * kPi * p) * std::exp(-t * 4) + 0.25 * std::sin(4 * kPi * p) * std::exp(-t * 8) +
                 0.15 * std::sin(8 * kPi * p) * std::exp(-t * 14);
      s.data.push_back(ToS8(v));
    }
  } else if (wave == "noise") {
    // A fixed seed makes the noise bytes the same on every build.
    uint32_t st = 0x2545F491u;
    const int n = 1600;
    for (int i = 0; i < n; ++i) {
      st = st * 1664525u + 1013904223u;
      // Takes 16 bits of the state and maps them onto -1..1.
      double r = ((st >> 8) & 0xFFFF) / 32767.5 - 1.0;
      s.data.push_back(ToS8(0.7 * r * std::exp(-i / 260.0)));
    }
  } else if (wave == "kick") {
    const int n = 2400;
    double phase = 0;
    for (int i = 0; i < n; ++i) {
      // Starts at 0.52 cycles per sample and falls toward 0.02, a 50-sample period. Phase is
      // accumulated so the pitch sweep stays continuous.
      double f = 0.5 * std::exp(-i / 300.0) + 0.02;  // cycles per sample, falling
      phase += 2 * kPi * f;
      s.data.push_back(ToS8(std::sin(phase) * std::exp(-i / 900.0)));
    }
  } else {
    if (error) *error = "unknown wave \"" + wave + "\"";
    return false;
  }
  // Module lengths are counted in 2-byte words, so the data is padded to an even size.
  if (s.data.size() % 2) s.data.push_back(0);
  if (s.loopLength == 0) {
    // Players treat the first two bytes of an unlooped sample as silence.
    s.data[0] = s.data[1] = 0;
  }
  return true;
}

// Expects a name from the table followed by one octave digit 1..3. "C2" and "F#3" pass, while
// "C4", "c2" and "Db2" give 0.
uint16_t NotePeriod(const std::string& t) {
  static const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  if (t.size() < 2 || t.size() > 3) return 0;
  char oct = t.back();
  if (oct < '1' || oct > '3') return 0;
  std::string name = t.substr(0, t.size() - 1);
  for (int i = 0; i < 12; ++i)
    if (name == kNames[i]) return kPeriods[oct - '1'][i];
  return 0;
}

// On any failure returns false with the message. When the failure is in a pattern cell, out
// already holds a partly written image.
bool EncodeMod(const ModSong& song, Bytes& out, std::string* error) {
  auto fail = [&](const std::string& m) {
    if (error) *error = m;
    return false;
  };
  if (song.samples.size() > 31) return fail("more than 31 samples");
  if (song.patterns.empty() || song.patterns.size() > 64) return fail("1 to 64 patterns needed");
  if (song.order.empty() || song.order.size() > 128) return fail("1 to 128 order entries needed");
  // Order entries are pattern indices, so each must be below the pattern count.
  for (uint8_t o : song.order)
    if (o >= song.patterns.size()) return fail("order names a missing pattern");
  out.clear();
  PutText(out, song.title, 20);
  // The header always has 31 sample slots of 30 bytes; unused slots get zero length and a loop
  // length of 1 word. Title plus slots make 20 + 31*30 = 950 bytes.
  for (size_t i = 0; i < 31; ++i) {
    if (i >= song.samples.size()) {
      PutText(out, "", 22);
      PutBE16(out, 0);
      out.push_back(0);
      out.push_back(0);
      PutBE16(out, 0);
      PutBE16(out, 1);
      continue;
    }
    const ModSample& s = song.samples[i];
    // 131070 bytes is 65535 words, the most the 16-bit length field holds.
    if (s.data.size() % 2 || s.data.size() > 131070) return fail("sample \"" + s.name + "\": bad length");
    if (s.loopLength && (s.loopStart % 2 || s.loopLength % 2 || s.loopStart + s.loopLength > s.data.size()))
      return fail("sample \"" + s.name + "\": bad loop");
    if (s.volume > 64) return fail("sample \"" + s.name + "\": volume above 64");
    PutText(out, s.name, 22);
    PutBE16(out, static_cast<uint16_t>(s.data.size() / 2));
    out.push_back(0);  // finetune
    out.push_back(s.volume);
    // Loop start and length are written in words; an unlooped sample gets start 0 and length 1.
    PutBE16(out, static_cast<uint16_t>(s.loopLength ? s.loopStart / 2 : 0));
    PutBE16(out, static_cast<uint16_t>(s.loopLength ? s.loopLength / 2 : 1));
  }
  // Song length, restart position, then the order table padded with 0 to 128 bytes, so the tag
  // starts at offset 950+2+128 = 1080.
  out.push_back(static_cast<uint8_t>(song.order.size()));
  out.push_back(0);  // restart position: the first pattern
  for (size_t i = 0; i < 128; ++i) out.push_back(i < song.order.size() ? song.order[i] : 0);
  PutTag(out, "M.K.");
  // Each pattern is 64 rows by 4 channels by 4 bytes, 1024 bytes, written row by row.
  for (const ModPattern& p : song.patterns)
    for (int r = 0; r < kModRows; ++r)
      for (int c = 0; c < kModChannels; ++c) {
        const ModCell& cell = p.cells[r][c];
        if (cell.sample > 31 || cell.period > 0xFFF || cell.effect > 0xF) return fail("bad pattern cell");
        // The sample number is split into nibbles around the 12-bit period. Sample 17 (0x11) with
        // period 428 (0x1AC) gives 0x11, then 0xAC, then 0x10 plus the effect nibble, then the
        // parameter.
        out.push_back(static_cast<uint8_t>((cell.sample & 0xF0) | (cell.period >> 8)));
        out.push_back(static_cast<uint8_t>(cell.period & 0xFF));
        out.push_back(static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | cell.effect));
        out.push_back(cell.param);
      }
  // Sample bytes follow the patterns in sample order, with nothing between them.
  for (const ModSample& s : song.samples)
    for (int8_t v : s.data) out.push_back(static_cast<uint8_t>(v));
  return true;
}

// song is reset first, so on failure it holds whatever was parsed before the failing line.
bool CompileSong(const std::string& text, const std::string& fileName, ModSong& song, std::string* error) {
  song = ModSong{};
  int speed = 6, bpm = 125;
  // Numbers start at 1 because a cell sample of 0 means keep the channel's sample.
  std::map<std::string, int> sampleIndex;   // name -> 1-based number
  std::map<std::string, int> patternIndex;  // name -> index
  std::vector<int> patternRows;
  // Next row of each channel in the current pattern; every pattern statement resets it to 0.
  int cursor[kModChannels] = {0, 0, 0, 0};
  bool haveOrder = false;
  std::vector<std::string> lines = SplitLines(text);
  for (size_t li = 0; li < lines.size(); ++li) {
    int lineNo = static_cast<int>(li) + 1;
    auto fail = [&](const std::string& m) {
      if (error) *error = SourceError(fileName, lineNo, m);
      return false;
    };
    std::string line = Trim(lines[li]);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> w = SplitWords(line);
    const std::string& cmd = w[0];
    int n = 0;
    if (cmd == "title") {
      // Skips the five letters of "title" and keeps the rest, inner blanks included.
      song.title = Trim(line.substr(5));
      if (song.title.size() > 20) return fail("title longer than 20 characters");
    } else if (cmd == "speed") {
      if (w.size() != 2 || !ParseInt(w[1], n) || n < 1 || n > 31) return fail("speed takes 1..31");
      speed = n;
    } else if (cmd == "bpm") {
      if (w.size() != 2 || !ParseInt(w[1], n) || n < 32 || n > 255) return fail("bpm takes 32..255");
      bpm = n;
    } else if (cmd == "sample") {
      if (w.size() < 3 || w.size() > 4) return fail("expected \"sample <name> <wave> [volume]\"");
      if (sampleIndex.count(w[1])) return fail("sample \"" + w[1] + "\" defined twice");
      if (song.samples.size() >= 31) return fail("more than 31 samples");
      ModSample s;
      // Only the stored name is cut to 22 bytes; lookups use the full word.
      s.name = w[1].substr(0, 22);
      s.volume = 48;
      if (w.size() == 4) {
        if (!ParseInt(w[3], n) || n < 0 || n > 64) return fail("sample volume takes 0..64");
        s.volume = static_cast<uint8_t>(n);
      }
      std::string err;
      if (!MakeInstrument(w[2], s, &err)) return fail(err);
      song.samples.push_back(std::move(s));
      // Stored after push_back, so the size is the new sample's 1-based number.
      sampleIndex[w[1]] = static_cast<int>(song.samples.size());
    } else if (cmd == "pattern") {
      if (w.size() < 2 || w.size() > 3) return fail("expected \"pattern <name> [rows]\"");
      if (patternIndex.count(w[1])) return fail("pattern \"" + w[1] + "\" defined twice");
      if (song.patterns.size() >= 64) return fail("more than 64 patterns");
      int rows = kModRows;
      if (w.size() == 3 && (!ParseInt(w[2], rows) || rows < 1 || rows > kModRows))
        return fail("pattern rows take 1..64");
      patternIndex[w[1]] = static_cast<int>(song.patterns.size());
      song.patterns.emplace_back();
      patternRows.push_back(rows);
      std::fill(cursor, cursor + kModChannels, 0);
    } else if (cmd == "order") {
      if (w.size() < 2) return fail("order names no pattern");
      for (size_t i = 1; i < w.size(); ++i) {
        auto it = patternIndex.find(w[i]);
        if (it == patternIndex.end()) return fail("unknown pattern \"" + w[i] + "\"");
        if (song.order.size() >= 128) return fail("more than 128 order entries");
        song.order.push_back(static_cast<uint8_t>(it->second));
      }
      haveOrder = true;
    } else if (ParseInt(cmd, n)) {
      if (n < 1 || n > kModChannels) return fail("channel takes 1..4");
      if (song.patterns.empty()) return fail("notes before the first pattern");
      if (w.size() < 3) return fail("expected \"<channel> <sample> <notes...>\"");
      auto si = sampleIndex.find(w[1]);
      if (si == sampleIndex.end()) return fail("unknown sample \"" + w[1] + "\"");
      ModPattern& p = song.patterns.back();
      int rows = patternRows.back();
      int& row = cursor[n - 1];
      // Every token takes one row, including "." and "^", whose continue still advances row. The
      // cursor persists across lines, so "1 bass C2 ." followed by "1 bass E2" fills rows 0, 1 and
      // 2.
      for (size_t i = 2; i < w.size(); ++i, ++row) {
        if (row >= rows) return fail("more than " + std::to_string(rows) + " rows in channel " + std::to_string(n));
        ModCell& cell = p.cells[row][n - 1];
        const std::string& t = w[i];
        if (t == ".") continue;
        if (t == "^") {
          // Effect C with parameter 0 sets the channel volume to 0.
          cell.effect = 0xC;  // volume 0
          cell.param = 0;
          continue;
        }
        // "note/sample" plays the note with another sample than the line's.
        std::string note = t;
        int sample = si->second;
        size_t slash = t.find('/');
        if (slash != std::string::npos) {
          note = t.substr(0, slash);
          auto other = sampleIndex.find(t.substr(slash + 1));
          if (other == sampleIndex.end()) return fail("unknown sample \"" + t.substr(slash + 1) + "\"");
          sample = other->second;
        }
        uint16_t period = NotePeriod(note);
        if (!period) return fail("\"" + t + "\" is not a note (C1..B3), \".\" or \"^\"");
        cell.period = period;
        cell.sample = static_cast<uint8_t>(sample);
      }
    } else {
      return fail("unknown statement \"" + cmd + "\"");
    }
  }
  // Errors about the whole song carry no line number.
  auto failEnd = [&](const std::string& m) {
    if (error) *error = fileName + ": " + m;
    return false;
  };
  if (song.samples.empty()) return failEnd("the song has no samples");
  if (song.patterns.empty()) return failEnd("the song has no patterns");
  if (!haveOrder) return failEnd("the song has no order");
  // Free effect slot on a row, for the speed, tempo and pattern breaks.
  auto place = [&](ModPattern& p, int row, uint8_t effect, uint8_t param) {
    for (int c = 0; c < kModChannels; ++c)
      if (p.cells[row][c].effect == 0 && p.cells[row][c].param == 0) {
        p.cells[row][c].effect = effect;
        p.cells[row][c].param = param;
        return true;
      }
    return false;
  };
  // A pattern shorter than 64 rows gets a pattern break (effect D, parameter 0) on its last row,
  // so play moves to the next order entry there; e.g. 16 rows puts it on row 15.
  for (size_t i = 0; i < song.patterns.size(); ++i)
    if (patternRows[i] < kModRows && !place(song.patterns[i], patternRows[i] - 1, 0xD, 0))
      return failEnd("no free effect column for the end of a short pattern");
  // Speed and tempo go on row 0 of the first pattern played, not of pattern 0. The format reads an
  // F parameter below 32 as ticks per row and 32 or more as tempo, which is why speed stops at 31
  // and bpm starts at 32.
  ModPattern& first = song.patterns[song.order[0]];
  if (!place(first, 0, 0xF, static_cast<uint8_t>(speed)) || !place(first, 0, 0xF, static_cast<uint8_t>(bpm)))
    return failEnd("no free effect column on the first row for speed and tempo");
  return true;
}

}  // namespace ztools
