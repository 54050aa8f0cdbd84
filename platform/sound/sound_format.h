// Recognising the data a clip is loaded from: WAV (parsed, so its length is
// known), Ogg streams and tracker modules (recognised by their signatures).
// Every driver plays the same formats, so the check happens once, at load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sound/sound.h"

namespace plat {

struct WaveInfo {
  uint16_t formatTag = 0;   // 1 PCM, 3 float, 6 A-law, 7 mu-law (extensible resolved)
  uint16_t channels = 0;
  uint32_t rate = 0;        // frames per second
  uint16_t bits = 0;        // bits per sample
  uint16_t blockAlign = 0;  // bytes per frame
  size_t dataOffset = 0;    // first byte of the samples
  size_t dataBytes = 0;     // whole frames only
  uint32_t durationMs = 0;  // length of the samples, rounded down
};

// Parses a RIFF WAVE block. True when it has a usable "fmt " chunk followed by
// a "data" chunk with at least one frame. A data chunk that claims more bytes
// than the block holds is cut to the whole frames present; a RIFF size that
// disagrees with the block is ignored.
bool ParseWave(const uint8_t* data, size_t size, WaveInfo* info);

// MOD (by the signature at byte 1080), XM, S3M or IT.
bool IsTrackerModule(const uint8_t* data, size_t size);

bool IsOggStream(const uint8_t* data, size_t size);

// The format of a clip's data: effects take WAV only; music takes a module,
// an Ogg stream or WAV. ClipFormat::None when the data does not fit.
// `durationMs` receives the length when the format gives it, else 0.
ClipFormat DetectClipFormat(const uint8_t* data, size_t size, bool music, uint32_t* durationMs);

}  // namespace plat
