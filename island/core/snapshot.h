// Island snapshots: a picture of the island with a short record of its
// state, exported to "<program folder>/Data/Zephyrholm.<n>" (0 for the
// current island, the game's number for a completed one). Nothing in the
// suite reads them back.
//
// File: a 200-byte header, then a baseline JPEG (quality 80, RGB, three
// components) to the end of the file. Header (little-endian 32-bit numbers,
// 8-bit text in the ANSI code page), before masking:
//   0  "ZHWS"            4  1               8  0
//   12 island name, 16 bytes (NUL-terminated when shorter)
//   28 island id, 64 bytes (at most 63 characters and a NUL)
//   92 tower level, -1 when complete     96 whole game days since the start
//   100/104/108 pollution, happiness, economy + 1,000,000,000
//   112 people       116 buildings
//   120/124/128/132 gold, wood, water, brick
//   136 the registry's game_num (0xDEF0 when absent)
//   140 start_time, 26 bytes (at most 25 characters and a NUL)
//   166 time of writing, UTC, "dd.MM.yyyy HH:mm:ss" and a NUL
//   186 six zero bytes  192 JPEG length    196 byte sum of the header
// Bytes 12..91 the texts leave free (after their NUL) are 'A'. The sum is
// taken over all 200 bytes while its own field is 0; then every byte is
// combined by exclusive or with kSnapshotMask.
//
// Writing goes through a safe save (temporary file, flushed, renamed over
// the old one), so a failure or a crash never leaves a half-written file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/surface.h"
#include "platform/system/types.h"

constexpr int kSnapshotHeaderSize = 200;
constexpr uint8_t kSnapshotMask = 0x5A;
constexpr int kSnapshotQuality = 80;

// What the header records. Texts are 8-bit (ANSI) already.
struct ZSnapshotInfo {
  std::string name = "Island";
  std::string id = "ID";
  int32_t towerLevel = 0;
  uint32_t days = 0;
  int32_t pollution = 0, happiness = 0, economy = 0;
  uint32_t people = 0, buildings = 0;
  uint32_t gold = 0, wood = 0, water = 0, brick = 0;
  uint32_t gameNum = 0xDEF0;
  std::string startTime;
  std::string writtenAt;  // "dd.MM.yyyy HH:mm:ss"
};

// The masked header for a picture of `jpegLength` bytes.
void BuildSnapshotHeader(const ZSnapshotInfo& info, uint32_t jpegLength, uint8_t (&out)[kSnapshotHeaderSize]);
// Unmasks a header in place; true when its byte sum and magic check out.
bool UnmaskSnapshotHeader(uint8_t (&header)[kSnapshotHeaderSize]);

// "dd.MM.yyyy HH:mm:ss" of a Unix time, in UTC.
std::string FormatSnapshotTime(int64_t unixSeconds);

// Encodes the surface as a baseline JPEG at quality 80 (each RGB565 pixel p
// gives red (p >> 8) & 0xF8, green (p >> 3) & 0xFC, blue (p << 3) & 0xF8).
// 0, or 0xC8660001 when the encoder fails (it never ends the program).
ZRESULT EncodeSnapshotJpeg(const plat::Surface& picture, std::vector<uint8_t>& out);

// Writes header and picture to `path` (UTF-8) through a safe save. 0;
// 0xC8660001 when the picture cannot be encoded or the file not written.
ZRESULT WriteSnapshotFile(const std::string& path, const ZSnapshotInfo& info, const plat::Surface& picture);
