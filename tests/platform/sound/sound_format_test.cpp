/*
 * Tests the parsers in sound_format.h on byte blocks from the sound_data fixtures. ParseWave is
 * given valid and damaged RIFF/WAVE blocks. Most are made by MakeWave and then patched at fixed
 * offsets, so each differs from a playable file in one field or one chunk's place. IsTrackerModule
 * is checked against module signatures at their fixed offsets, and DetectClipFormat against the
 * split between effects, which take only WAV, and music.
 */
#include "platform/sound/sound_format.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/sound/fixtures/sound_data.h"

namespace plat {
namespace {

using sound_data::MakeWave;
using Bytes = std::vector<uint8_t>;

// Writes little-endian, low byte first, as RIFF stores its fields. For example, 0xFFFE becomes the
// bytes FE FF.
void Patch16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// Two 16-bit halves, low half first. For example, 5000 (0x1388) becomes the bytes 88 13 00 00.
void Patch32(Bytes& b, size_t at, uint32_t v) {
  Patch16(b, at, uint16_t(v));
  Patch16(b, at + 2, uint16_t(v >> 16));
}

// Offsets in a MakeWave() block without the extra chunk.
constexpr size_t kFmtBody = 20, kDataHeader = 36, kDataBody = 44;

// One row of the table. `make` builds its block when the loop reaches it. durationMs and dataBytes
// are compared only for rows expected to parse.
struct WaveCase {
  const char* name;
  std::function<Bytes()> make;
  bool ok;
  uint32_t durationMs;  // checked when ok
  size_t dataBytes;     // checked when ok
};

TEST(ParseWave, AcceptsWhatDriversPlayAndRejectsTheRest) {
  // Durations are whole milliseconds rounded down. For example, 5512 frames at 11025 Hz is 499.95
  // ms, expected as 499.
  const WaveCase cases[] = {
      {"16-bit stereo", [] { return MakeWave(22050, 16, 2, 22050); }, true, 1000, 22050 * 4},
      {"8-bit mono", [] { return MakeWave(11025, 8, 1, 5512); }, true, 499, 5512},
      {"odd chunk before fmt is skipped with its pad byte",
       [] { return MakeWave(22050, 16, 1, 2205, true); }, true, 100, 4410},
      {"data cut short keeps the whole frames present",
       [] {
         Bytes b = MakeWave(8000, 16, 2, 800);
         // 800 frames of 16-bit stereo take 4 bytes each, 3200 in all. Removing 402 bytes leaves
         // 2798, which is 699 whole frames (2796 bytes) plus 2 stray bytes. That is 699 × 1000 /
         // 8000 = 87.375 ms, expected as 87.
         b.resize(b.size() - 402);  // 100 frames and a half gone
         return b;
       },
       true, 87, 699 * 4},
      {"RIFF size that disagrees is ignored",
       [] {
         Bytes b = MakeWave(8000, 8, 1, 800);
         // The RIFF size at offset 4 claims far more than the block holds. The block still parses,
         // so the chunk walk is bounded by the block's real size.
         Patch32(b, 4, 0xFFFFFFFF);
         return b;
       },
       true, 100, 800},
      {"extensible PCM",
       [] {
         // Rebuilds the fmt chunk at 40 bytes: the 16 PCM fields copied from a plain wave, with
         // the tag at 20 patched to 0xFFFE, then a 2-byte extra size and 22 extension bytes (2 + 4
         // + 16). The data chunk is appended unchanged, so 80 frames at 8000 Hz give 10 ms and 160
         // bytes.
         Bytes w = MakeWave(8000, 16, 1, 80);
         Bytes b(w.begin(), w.begin() + 12);
         sound_data::PutTag(b, "fmt ");
         sound_data::Put32(b, 40);
         b.insert(b.end(), w.begin() + kFmtBody, w.begin() + kFmtBody + 16);
         Patch16(b, 20, 0xFFFE);
         sound_data::Put16(b, 22);  // extra size
         sound_data::Put16(b, 16);  // valid bits
         sound_data::Put32(b, 4);   // channel mask
         sound_data::Put16(b, 1);   // sub-format: PCM
         // 14 zero bytes complete the 16-byte sub-format field, whose first two bytes were written
         // just above.
         b.insert(b.end(), 14, 0);
         b.insert(b.end(), w.begin() + kDataHeader, w.end());
         return b;
       },
       true, 10, 160},
      {"not RIFF", [] { Bytes b = MakeWave(8000, 8, 1, 80); b[0] = 'X'; return b; }, false, 0, 0},
      {"too short for a header", [] { return Bytes{'R', 'I', 'F', 'F'}; }, false, 0, 0},
      {"data before fmt",
       [] {
         // Reorders the chunks as RIFF header, data chunk, then fmt chunk (bytes 12 to 36 of the
         // plain block). Samples met before their format make the block fail.
         Bytes w = MakeWave(8000, 8, 1, 80);
         Bytes b(w.begin(), w.begin() + 12);
         b.insert(b.end(), w.begin() + kDataHeader, w.end());
         b.insert(b.end(), w.begin() + 12, w.begin() + kDataHeader);
         return b;
       },
       false, 0, 0},
      {"no frames at all", [] { return MakeWave(8000, 16, 1, 0); }, false, 0, 0},
      {"block align that does not match",
       [] { Bytes b = MakeWave(8000, 16, 2, 80); Patch16(b, kFmtBody + 12, 2); return b; }, false, 0, 0},
      {"ADPCM is not taken",
       [] { Bytes b = MakeWave(8000, 16, 1, 80); Patch16(b, kFmtBody, 2); return b; }, false, 0, 0},
      {"no channels",
       [] { Bytes b = MakeWave(8000, 16, 1, 80); Patch16(b, kFmtBody + 2, 0); return b; }, false, 0, 0},
      {"fmt chunk longer than the block",
       [] { Bytes b = MakeWave(8000, 8, 1, 4); Patch32(b, 16, 5000); return b; }, false, 0, 0},
      {"unknown chunk longer than the block",
       [] {
         // The data chunk header at 36 is renamed "junk" and given length 5000, while the whole
         // block is 44 + 4 = 48 bytes. An unknown chunk overrunning the block fails the parse
         // instead of being skipped past its end.
         Bytes b = MakeWave(8000, 8, 1, 4);
         std::memcpy(&b[kDataHeader], "junk", 4);
         Patch32(b, kDataHeader + 4, 5000);
         return b;
       },
       false, 0, 0},
  };
  // SCOPED_TRACE names the row in any failure, and the ASSERT on the result ends the loop at the
  // first row that parses wrongly.
  for (const WaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes b = c.make();
    WaveInfo info;
    ASSERT_EQ(ParseWave(b.data(), b.size(), &info), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(info.durationMs, c.durationMs);
    EXPECT_EQ(info.dataBytes, c.dataBytes);
    // Even for the truncated row, the reported data region has to stay inside the block.
    EXPECT_LE(info.dataOffset + info.dataBytes, b.size());
  }
  // Null data with a nonzero size fails, with a null output pointer as well.
  EXPECT_FALSE(ParseWave(nullptr, 100, nullptr));
  const Bytes plain = MakeWave(8000, 8, 1, 80);
  WaveInfo info;
  ASSERT_TRUE(ParseWave(plain.data(), plain.size(), &info));
  // A block with no extra chunk has its samples right after the two 8-byte chunk headers: 12 + 8 +
  // 16 + 8 = 44.
  EXPECT_EQ(info.dataOffset, kDataBody);
}

// modWith puts a 4-byte tag at 1080 in a 1084-byte block, just long enough to hold it. The "cut"
// case shows a 1083-byte block is refused even though its first three tag bytes are present.
TEST(ClipFormat, ModulesByTheirSignatures) {
  auto modWith = [](const char* tag) {
    Bytes b(1084, 0);
    std::memcpy(&b[1080], tag, 4);
    return b;
  };
  // Copies strlen bytes, leaving out the terminator, into an otherwise zeroed block of the given
  // size.
  auto at = [](size_t size, size_t offset, const char* tag) {
    Bytes b(size, 0);
    std::memcpy(&b[offset], tag, std::strlen(tag));
    return b;
  };
  const struct {
    const char* name;
    Bytes data;
    bool module;
  } cases[] = {
      {"M.K.", modWith("M.K."), true},
      {"8CHN", modWith("8CHN"), true},
      {"16CH", modWith("16CH"), true},
      {"FLT4", modWith("FLT4"), true},
      {"XM", at(80, 0, "Extended Module: "), true},
      {"S3M", at(96, 44, "SCRM"), true},
      {"IT", at(192, 0, "IMPM"), true},
      {"MOD cut before its signature", at(1083, 1080, "M.K"), false},
      {"unknown tag", modWith("ABCD"), false},
      {"XM header too short", at(40, 0, "Extended Module: "), false},
      {"fixture module", sound_data::MakeModule(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsTrackerModule(c.data.data(), c.data.size()), c.module);
  }
}

TEST(ClipFormat, EffectsTakeWaveOnlyMusicAlsoModulesAndOgg) {
  const Bytes wave = sound_data::MakeWaveMs(250);
  const Bytes module = sound_data::MakeModule();
  const Bytes ogg = sound_data::MakeOggHeader();
  const Bytes junk(2000, 0x55);
  // Starts at 99 so that each check of `ms` shows a value DetectClipFormat actually wrote.
  uint32_t ms = 99;
  EXPECT_EQ(DetectClipFormat(wave.data(), wave.size(), false, &ms), ClipFormat::Wave);
  EXPECT_EQ(ms, 250u);
  // With the music flag false, module and Ogg blocks are refused as effects.
  EXPECT_EQ(DetectClipFormat(module.data(), module.size(), false, &ms), ClipFormat::None);
  EXPECT_EQ(DetectClipFormat(ogg.data(), ogg.size(), false, &ms), ClipFormat::None);
  EXPECT_EQ(DetectClipFormat(wave.data(), wave.size(), true, &ms), ClipFormat::Wave);
  EXPECT_EQ(DetectClipFormat(module.data(), module.size(), true, &ms), ClipFormat::Module);
  // A module reports 0 ms, overwriting the 250 left by the wave.
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(DetectClipFormat(ogg.data(), ogg.size(), true, &ms), ClipFormat::Ogg);
  EXPECT_EQ(DetectClipFormat(junk.data(), junk.size(), true, &ms), ClipFormat::None);
  EXPECT_EQ(DetectClipFormat(nullptr, 0, true, &ms), ClipFormat::None);
}

}  // namespace
}  // namespace plat
