// The eBM, WAV and module writers and the generated art.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tools/art.h"
#include "tools/ebm_writer.h"
#include "tools/mod_writer.h"
#include "tools/wav_synth.h"

namespace {

using ztools::Bytes;

TEST(EbmWriter, HeaderFieldsAndPixelsOf565AndGrey) {
  const uint16_t px[8] = {0xF81F, 0x0001, 0xFFFF, 0x1234, 0, 0, 0, 0x8410};
  // With no frame arguments the header reports 1 frame that spans the full width of 4.
  Bytes img = ztools::EncodeEbm565(px, 4, 2);
  // The 48-byte header is followed by 4 x 2 pixels at 2 bytes each.
  ASSERT_EQ(img.size(), 48u + 16u);  // a 4x2 image carries 16 bytes of pixels
  EXPECT_EQ(std::memcmp(img.data(), "eBM\0" "565\0", 8), 0);
  // Offsets 8 to 24 hold the width, the height, a field equal to 16 here, the frame count and the
  // frame width. The grey checks below label the last two. Offset 28 holds 0xFF00FF and the rest
  // of the header is zero.
  EXPECT_EQ(ztools::GetLE32(&img[8]), 4u);
  EXPECT_EQ(ztools::GetLE32(&img[12]), 2u);
  EXPECT_EQ(ztools::GetLE32(&img[16]), 16u);
  EXPECT_EQ(ztools::GetLE32(&img[20]), 1u);
  EXPECT_EQ(ztools::GetLE32(&img[24]), 4u);
  EXPECT_EQ(ztools::GetLE32(&img[28]), 0xFF00FFu);
  for (int i = 32; i < 48; ++i) EXPECT_EQ(img[i], 0);
  // Pixels are little-endian from byte 48, so 48 + 14 is the eighth pixel, px[7].
  EXPECT_EQ(ztools::GetLE16(&img[48]), 0xF81F);
  EXPECT_EQ(ztools::GetLE16(&img[48 + 14]), 0x8410);

  const uint8_t grey[6] = {0, 128, 255, 1, 2, 3};
  // Three frames of width 1 make up the width of 3. One byte per pixel gives 48 + 6 = 54 bytes.
  Bytes g = ztools::EncodeEbmGrey(grey, 3, 2, 3, 1);
  ASSERT_EQ(g.size(), 54u);
  EXPECT_EQ(std::memcmp(g.data() + 4, "8GA\0", 4), 0);
  EXPECT_EQ(ztools::GetLE32(&g[20]), 3u);  // frames
  EXPECT_EQ(ztools::GetLE32(&g[24]), 1u);  // frame width
  ztools::EbmInfo info;
  std::string err;
  ASSERT_TRUE(ztools::ParseEbmHeader(g, info, &err)) << err;
  EXPECT_TRUE(info.grey);

  // The checker refuses what a reader would trip over.
  Bytes shortImg(img.begin(), img.end() - 1);
  EXPECT_FALSE(ztools::ParseEbmHeader(shortImg, info, &err));
  // Three frames of width 2 do not make up the 4-pixel width, so the parser refuses the header.
  Bytes badFrames = ztools::EncodeEbm565(px, 4, 2, 3, 2);
  EXPECT_FALSE(ztools::ParseEbmHeader(badFrames, info, &err));
  Bytes badMagic = img;
  badMagic[1] = 'X';
  EXPECT_FALSE(ztools::ParseEbmHeader(badMagic, info, &err));
}

TEST(WavSynth, EveryEffectIsAShortCleanMonoWav) {
  for (const std::string& line : ztools::EffectNames()) {
    // Each EffectNames line starts with the effect name. If a line has no space, find gives npos
    // and substr keeps the whole line.
    std::string name = line.substr(0, line.find(' '));
    std::vector<int16_t> s;
    std::string err;
    ASSERT_TRUE(ztools::SynthEffect(name, 22050, s, &err)) << err;
    // The effect needs more than 400 samples and less than two seconds at 22050 Hz.
    ASSERT_GT(s.size(), 400u) << name;
    EXPECT_LT(s.size(), 22050u * 2) << name;
    // Starts and ends at rest (no click), and is not silent.
    EXPECT_EQ(s.front(), 0) << name;
    EXPECT_LT(std::abs(s.back()), 300) << name;
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // The peak must pass 20000 of the 16-bit range of 32767, so a near-silent effect fails.
    EXPECT_GT(peak, 20000) << name;
    Bytes wav = ztools::EncodeWav(s, 22050);
    // The WAV is a 44-byte header plus 2 bytes per 16-bit sample. The sample rate is at byte 24
    // and the bits per sample at byte 34.
    ASSERT_EQ(wav.size(), 44 + s.size() * 2);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(ztools::GetLE32(&wav[24]), 22050u);
    EXPECT_EQ(ztools::GetLE16(&wav[34]), 16);
  }
  std::vector<int16_t> s;
  std::string err;
  EXPECT_FALSE(ztools::SynthEffect("no_such_effect", 22050, s, &err));
}

TEST(ModWriter, SongCompilesToALoopingFourChannelModule) {
  // "." holds a row, "^" cuts the note, "/hat" switches the sample for that note, and a number
  // opens a line for that channel.
  const char* song =
      "title Test\n"
      "speed 4\n"
      "bpm 120\n"
      "sample lead pluck 40\n"
      "sample hat noise\n"
      "pattern a 16\n"
      "1 lead C2 . E2 ^ F#3/hat\n"
      "1 lead G1\n"
      "pattern b\n"
      "4 hat C2\n"
      "order a b a\n";
  ztools::ModSong s;
  std::string err;
  ASSERT_TRUE(ztools::CompileSong(song, "s.song", s, &err)) << err;
  Bytes mod;
  ASSERT_TRUE(ztools::EncodeMod(s, mod, &err)) << err;
  EXPECT_EQ(std::memcmp(mod.data(), "Test", 4), 0);
  EXPECT_EQ(std::memcmp(&mod[1080], "M.K.", 4), 0);
  // The order a b a becomes the pattern numbers 0, 1, 0, stored from byte 952.
  EXPECT_EQ(mod[950], 3);  // song length
  EXPECT_EQ(mod[951], 0);  // restarts from the first pattern
  EXPECT_EQ(mod[952], 0);
  EXPECT_EQ(mod[953], 1);
  EXPECT_EQ(mod[954], 0);
  // Sample 1 header: length in words (big-endian) and volume 40.
  uint16_t words = static_cast<uint16_t>((mod[20 + 22] << 8) | mod[20 + 23]);
  EXPECT_EQ(words * 2u, s.samples[0].data.size());
  EXPECT_EQ(mod[20 + 25], 40);
  // Pattern a, row 0, channel 1: sample 1, period 428 (C2); the first row
  // also carries the speed and tempo.
  const uint8_t* cell = &mod[1084];
  // The period is 12 bits, from the low nibble of byte 0 and all of byte 1. The sample number is
  // the high nibble of byte 2, the effect its low nibble, and the effect's value is byte 3. Here
  // effect 0xF carries speed 4.
  EXPECT_EQ(((cell[0] & 0x0F) << 8) | cell[1], 428);
  EXPECT_EQ(cell[2] >> 4, 1);
  EXPECT_EQ(cell[2] & 0x0F, 0xF);
  EXPECT_EQ(cell[3], 4);
  // Row 3 is a cut (C00), row 4 the other sample at F#3, row 5 continues
  // the channel from the second line (G1).
  EXPECT_EQ(mod[1084 + 3 * 16 + 2] & 0x0F, 0xC);
  const uint8_t* r4 = &mod[1084 + 4 * 16];
  EXPECT_EQ(((r4[0] & 0x0F) << 8) | r4[1], 151);
  EXPECT_EQ(r4[2] >> 4, 2);
  // 570 is G1 on channel 1 at row 5. A second line for the same channel appends after the five
  // rows the first line used; it does not restart at row 0.
  EXPECT_EQ(((mod[1084 + 5 * 16] & 0x0F) << 8) | mod[1084 + 5 * 16 + 1], 570);
  // The 16-row pattern ends with a pattern break on its last row.
  bool brk = false;
  // The break may land on any of the four channels, so each channel's effect nibble on row 15 is
  // checked.
  for (int c = 0; c < 4; ++c) brk |= (mod[1084 + 15 * 16 + c * 4 + 2] & 0x0F) == 0xD;
  EXPECT_TRUE(brk);
  // Only two patterns are stored although the order has three entries. A 16-row pattern still
  // fills a full 1024-byte slot of 64 rows x 16 bytes.
  EXPECT_EQ(mod.size(), 1084u + 2 * 1024 + s.samples[0].data.size() + s.samples[1].data.size());
}

TEST(ModWriter, BrokenSongsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"sample a sine\npattern p\n1 a H2\norder p\n", "s.song:3: \"H2\" is not a note"},
      {"sample a sine\n1 a C2\n", "s.song:2: notes before the first pattern"},
      {"sample a sine\npattern p\n5 a C2\n", "s.song:3: channel takes 1..4"},
      {"sample a wobble\n", "s.song:1: unknown wave \"wobble\""},
      {"sample a sine\npattern p 2\n1 a C2 C2 C2\n", "s.song:3: more than 2 rows in channel 1"},
      {"sample a sine\npattern p\norder q\n", "s.song:3: unknown pattern \"q\""},
      {"tempo 3\n", "s.song:1: unknown statement \"tempo\""},
      {"sample a sine\npattern p\n", "s.song: the song has no order"},
  };
  // The last case carries no line number because it concerns the whole song.
  for (const Case& c : cases) {
    ztools::ModSong s;
    std::string err;
    EXPECT_FALSE(ztools::CompileSong(c.text, "s.song", s, &err)) << c.text;
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << "got: " << err;
  }
}

TEST(Art, EveryKindDrawsWithTransparencyAsTheColourKey) {
  struct Case {
    const char* kind;
    const char* state;
    int frames;
  } cases[] = {{"backdrop", "", 1}, {"panel", "", 1},         {"button", "released", 1},
               {"button", "pressed", 1}, {"button", "disabled", 1}, {"button", "appearing", 4},
               {"check", "on", 1},   {"radio", "off", 1},        {"slider", "knob", 1},
               {"progress", "fill", 1}};
  for (const Case& c : cases) {
    // The fields are kind, state, width, height and frames. A width or height of 0 makes DrawArt
    // use the kind's default size.
    ztools::ArtRequest req{c.kind, c.state, 0, 0, c.frames};
    std::unique_ptr<ztools::Canvas> canvas;
    std::string err;
    ASSERT_TRUE(ztools::DrawArt(req, canvas, &err)) << c.kind << ": " << err;
    // To565 and Alpha give parallel arrays with one entry per pixel.
    std::vector<uint16_t> px = canvas->To565();
    std::vector<uint8_t> alpha = canvas->Alpha();
    size_t opaque = 0;
    for (size_t i = 0; i < px.size(); ++i) {
      // Transparent exactly where the colour key is.
      EXPECT_EQ(alpha[i] == 0, px[i] == 0xF81F) << c.kind << " pixel " << i;
      opaque += alpha[i] > 0;
      // Stopping at the first mismatch keeps one broken kind from flooding the output with
      // failures.
      if (alpha[i] == 0 && px[i] != 0xF81F) break;
    }
    // The "appearing" strip counts too: its early frames are faded but still nonzero.
    EXPECT_GT(opaque, px.size() / 4) << c.kind;
  }
  ztools::ArtRequest bad{"button", "wiggly", 0, 0, 1};
  std::unique_ptr<ztools::Canvas> canvas;
  std::string err;
  EXPECT_FALSE(ztools::DrawArt(bad, canvas, &err));
  // An unknown state of a known kind is refused above, and an unknown kind is refused here.
  EXPECT_FALSE(ztools::DrawArt(ztools::ArtRequest{"castle", "", 0, 0, 1}, canvas, &err));
}

}  // namespace
