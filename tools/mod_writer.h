// Small tracker modules for the default music: the 4-channel "M.K." module
// format (31 samples, 64-row patterns, 8-bit samples), written from a short
// song text. The song's restart position is 0, so a module played in a loop
// starts over from its first pattern.
//
// Song text (one statement per line, "#" starts a comment line):
//   title <text>                 module title (up to 20 characters)
//   speed <1..31>                ticks per row (default 6)
//   bpm <32..255>                tempo (default 125)
//   sample <name> <wave> [vol]   an instrument: wave is one of MakeInstrument's
//                                waves; vol 0..64 (default 48)
//   pattern <name> [rows]        starts a pattern (rows 1..64, default 64;
//                                a shorter pattern ends with a pattern break)
//   <ch> <sample> <tokens...>    notes for channel 1..4 of the current
//                                pattern, one token per row, continuing
//                                where that channel's last line stopped:
//                                C1..B3 (with # for sharps, e.g. F#2),
//                                optionally "/sample" to play that note
//                                with another sample (e.g. C2/hat),
//                                "." (nothing) or "^" (silence the channel)
//   order <pattern names...>     the song's pattern order
// Octave 2 of a wave is the octave of middle C.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tool_util.h"

namespace ztools {

constexpr int kModRows = 64;
constexpr int kModChannels = 4;

struct ModSample {
  std::string name;
  std::vector<int8_t> data;  // even length, at most 131070 bytes
  uint8_t volume = 64;
  uint32_t loopStart = 0, loopLength = 0;  // bytes, even; length 0: no loop
};

struct ModCell {
  uint8_t sample = 0;    // 1..31, 0: keep
  uint16_t period = 0;   // 0: no note
  uint8_t effect = 0, param = 0;
};

struct ModPattern {
  ModCell cells[kModRows][kModChannels];
};

struct ModSong {
  std::string title;
  std::vector<ModSample> samples;    // at most 31
  std::vector<ModPattern> patterns;  // at most 64 here
  std::vector<uint8_t> order;        // 1..128 entries
};

// The module file image; false with a message when the song does not fit the
// format.
bool EncodeMod(const ModSong& song, Bytes& out, std::string* error);

// The wave names, one per line (for --help).
std::vector<std::string> WaveNames();
// Synthesises an instrument sample: one period is 32 samples long, so that
// the note C2 sounds at middle C.
bool MakeInstrument(const std::string& wave, ModSample& out, std::string* error);

// Period of a note name such as "C2" or "F#3"; 0 when it is not a note of
// octaves 1 to 3.
uint16_t NotePeriod(const std::string& token);

// Compiles a song text; errors read "file:line: message".
bool CompileSong(const std::string& text, const std::string& fileName, ModSong& out, std::string* error);

}  // namespace ztools
