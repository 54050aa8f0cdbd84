// Sound effects synthesised for the default data, and the WAV writer.
// Effects are mono 16-bit at 22050 Hz, short and free of clicks (every
// effect fades in and out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tool_util.h"

namespace ztools {

constexpr int kEffectRate = 22050;

// The effect names, one per line with a short description (for --help).
std::vector<std::string> EffectNames();
// Synthesises the named effect; false with a message for an unknown name.
bool SynthEffect(const std::string& name, int sampleRate, std::vector<int16_t>& out, std::string* error);

// A PCM WAV file image (RIFF, "fmt " and "data" chunks), 16-bit.
Bytes EncodeWav(const std::vector<int16_t>& samples, int sampleRate, int channels = 1);

}  // namespace ztools
