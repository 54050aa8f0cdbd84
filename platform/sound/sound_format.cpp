/*
 * Recognises clip data by its bytes: a WAV block is walked chunk by chunk and checked for a
 * playable sample layout, while tracker modules and Ogg streams are only matched by signature.
 * DetectClipFormat tries WAV first for every clip, and only music clips go on to module, then Ogg.
 */
#include "platform/sound/sound_format.h"

#include "platform/system/bytes.h"

#include <cstring>

namespace plat {

namespace {

bool Is(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, std::strlen(tag)) == 0; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagExtensible = 0xFFFE;

// Accepts only the sample widths each encoding is known to use; any other tag, including an
// extensible sub-format outside these, is refused.
bool SampleLayoutOk(uint16_t tag, uint16_t bits) {
  switch (tag) {
    case kTagPcm: return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kTagFloat: return bits == 32 || bits == 64;
    case kTagALaw:
    case kTagMuLaw: return bits == 8;
    default: return false;
  }
}

}  // namespace

bool ParseWave(const uint8_t* data, size_t size, WaveInfo* info) {
  if (!data || size < 12 || !Is(data, "RIFF") || !Is(data + 8, "WAVE")) return false;
  WaveInfo w;
  bool haveFmt = false;
  size_t pos = 12;
  // Needs a full 8-byte chunk header; pos never passes size because each step is checked against
  // size below.
  while (size - pos >= 8) {
    const uint8_t* chunk = data + pos;
    const uint64_t length = Le32(chunk + 4);
    const size_t body = pos + 8;
    const size_t avail = size - body;
    // A second fmt chunk before data overwrites the first.
    if (Is(chunk, "fmt ")) {
      if (length < 16 || length > avail) return false;
      const uint8_t* f = data + body;
      w.formatTag = Le16(f);
      w.channels = Le16(f + 2);
      w.rate = Le32(f + 4);
      w.blockAlign = Le16(f + 12);
      w.bits = Le16(f + 14);
      if (w.formatTag == kTagExtensible) {
        if (length < 40) return false;
        w.formatTag = Le16(f + 24);  // first two bytes of the sub-format id
      }
      haveFmt = true;
    } else if (Is(chunk, "data")) {
      if (!haveFmt) return false;
      if (w.channels < 1 || w.channels > 8 || w.rate < 1000 || w.rate > 384000) return false;
      if (!SampleLayoutOk(w.formatTag, w.bits)) return false;
      // Also keeps blockAlign nonzero for the modulo and division below, since channels is at
      // least 1 and bits at least 8.
      if (w.blockAlign != w.channels * (w.bits / 8)) return false;
      uint64_t bytes = length < avail ? length : avail;
      // A truncated data chunk is cut to whole frames: 16-bit stereo (blockAlign 4) with 1001
      // bytes present keeps 1000, and 176400 bytes at 44100 Hz give 44100 frames, 1000 ms.
      bytes -= bytes % w.blockAlign;
      if (bytes == 0) return false;
      w.dataOffset = body;
      w.dataBytes = static_cast<size_t>(bytes);
      w.durationMs = static_cast<uint32_t>(bytes / w.blockAlign * 1000 / w.rate);
      if (info) *info = w;
      return true;
    }
    // Chunk bodies of odd length are followed by one pad byte; any chunk other than data that runs
    // past the block fails the parse.
    const uint64_t next = uint64_t(body) + length + (length & 1);
    if (next > size) return false;
    pos = static_cast<size_t>(next);
  }
  return false;
}

bool IsTrackerModule(const uint8_t* data, size_t size) {
  if (!data) return false;
  if (size >= 80 && Is(data, "Extended Module: ")) return true;
  if (size >= 192 && Is(data, "IMPM")) return true;
  if (size >= 96 && Is(data + 44, "SCRM")) return true;
  if (size >= 1084) {
    const uint8_t* s = data + 1080;
    static const char* const kTags[] = {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4", "FLT8",
                                        "CD81", "OKTA", "OCTA", "FA04", "FA06", "FA08"};
    for (const char* t : kTags) {
      if (Is(s, t)) return true;
    }
    if (IsDigit(s[0]) && Is(s + 1, "CHN")) return true;                          // 6CHN
    if (IsDigit(s[0]) && IsDigit(s[1]) && (Is(s + 2, "CH") || Is(s + 2, "CN"))) return true;  // 16CH
  }
  return false;
}

bool IsOggStream(const uint8_t* data, size_t size) {
  return data && size >= 28 && Is(data, "OggS");
}

ClipFormat DetectClipFormat(const uint8_t* data, size_t size, bool music, uint32_t* durationMs) {
  if (durationMs) *durationMs = 0;
  WaveInfo w;
  if (ParseWave(data, size, &w)) {
    if (durationMs) *durationMs = w.durationMs;
    return ClipFormat::Wave;
  }
  if (!music) return ClipFormat::None;
  if (IsTrackerModule(data, size)) return ClipFormat::Module;
  if (IsOggStream(data, size)) return ClipFormat::Ogg;
  return ClipFormat::None;
}

}  // namespace plat
