/*
 * Writes island snapshot files. EncodeSnapshotJpeg turns the RGB565 surface into JPEG bytes in
 * memory. BuildSnapshotHeader fills the fixed header, sums its bytes and masks it.
 * WriteSnapshotFile joins header and picture and hands them to a safe save. Because the header
 * records the JPEG length, the picture must be encoded before the header is built.
 * UnmaskSnapshotHeader reverses the mask and checks the magic and the sum.
 */
#include "island/core/snapshot.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <stdio.h>
#include <unistd.h>

#include <jpeglib.h>

#include "platform/system/bytes.h"
#include "platform/system/safe_save.h"

namespace {

// Copies `text` into `field` of `size` bytes: at most `maxChars` characters,
// then a NUL when there is room; the bytes after the NUL keep the filler.
void PutText(uint8_t* field, size_t size, size_t maxChars, const std::string& text) {
  // A text longer than maxChars is cut. For the 16-byte name field with maxChars 16, a
  // 16-character name fills the field and gets no NUL.
  size_t n = std::min(text.size(), maxChars);
  std::memcpy(field, text.data(), n);
  if (n < size) field[n] = 0;
}

// mgr must stay the first member: JpegErrorExit casts cinfo->err back to the whole struct to reach
// jump.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// The encoder reports a fatal error here: back to the caller, never exit().
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Set as output_message, so the encoder's warnings and error texts print nothing.
void JpegSilent(j_common_ptr) {}

}  // namespace

void BuildSnapshotHeader(const ZSnapshotInfo& info, uint32_t jpegLength, uint8_t (&out)[kSnapshotHeaderSize]) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, "ZHWS", 4);
  plat::PutLe32(out + 4, 1);
  // The filler goes in before the texts, so every byte the name and id leave after their NUL stays
  // 'A'.
  std::memset(out + 12, 'A', 80);
  PutText(out + 12, 16, 16, info.name);
  PutText(out + 28, 64, 63, info.id);
  plat::PutLe32(out + 92, static_cast<uint32_t>(info.towerLevel));
  plat::PutLe32(out + 96, info.days);
  // The signed value is shifted into unsigned range with wraparound. Pollution -5 is stored as
  // 999,999,995.
  plat::PutLe32(out + 100, static_cast<uint32_t>(info.pollution) + 1000000000u);
  plat::PutLe32(out + 104, static_cast<uint32_t>(info.happiness) + 1000000000u);
  plat::PutLe32(out + 108, static_cast<uint32_t>(info.economy) + 1000000000u);
  plat::PutLe32(out + 112, info.people);
  plat::PutLe32(out + 116, info.buildings);
  plat::PutLe32(out + 120, info.gold);
  plat::PutLe32(out + 124, info.wood);
  plat::PutLe32(out + 128, info.water);
  plat::PutLe32(out + 132, info.brick);
  plat::PutLe32(out + 136, info.gameNum);
  PutText(out + 140, 26, 25, info.startTime);
  PutText(out + 166, 20, 19, info.writtenAt);
  plat::PutLe32(out + 192, jpegLength);
  // The sum field at 196 is still zero from the memset, and the sum is taken before masking.
  uint32_t sum = 0;
  for (uint8_t b : out) sum += b;
  plat::PutLe32(out + 196, sum);
  for (uint8_t& b : out) b ^= kSnapshotMask;
}

bool UnmaskSnapshotHeader(uint8_t (&header)[kSnapshotHeaderSize]) {
  for (uint8_t& b : header) b ^= kSnapshotMask;
  uint32_t stored = plat::Le32(header + 196);
  uint32_t sum = 0;
  // Bytes 196..199 count as zero here, matching the zero sum field that BuildSnapshotHeader summed
  // over.
  for (int i = 0; i < kSnapshotHeaderSize; ++i) sum += i >= 196 ? 0u : header[i];
  return std::memcmp(header, "ZHWS", 4) == 0 && sum == stored;
}

std::string FormatSnapshotTime(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return std::string();
  char text[32];
  if (std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &tm) == 0) return std::string();
  return text;
}

ZRESULT EncodeSnapshotJpeg(const plat::Surface& picture, std::vector<uint8_t>& out) {
  out.clear();
  if (!picture.IsValid()) return ZE_FAIL;
  const int width = picture.Width(), height = picture.Height();
  // The encoder writes through its stdio destination into a stream that
  // collects the bytes in memory.
  char* bytes = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&bytes, &size);
  if (stream == nullptr) return ZE_FAIL;
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.output_message = JpegSilent;
  // A fatal encoder error longjmps back here. The compressor, the memory stream and its buffer are
  // all released, and out stays empty.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    std::fclose(stream);
    std::free(bytes);
    return ZE_FAIL;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, stream);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kSnapshotQuality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint16_t* src = picture.Row(static_cast<int>(cinfo.next_scanline));
    for (int x = 0; x < width; ++x) {
      const uint16_t p = src[x];
      // Each channel's bits move to the top of a byte and the low bits stay zero. 0xFFFF gives
      // 248, 252, 248.
      row[x * 3 + 0] = static_cast<JSAMPLE>((p >> 8) & 0xF8);
      row[x * 3 + 1] = static_cast<JSAMPLE>((p >> 3) & 0xFC);
      row[x * 3 + 2] = static_cast<JSAMPLE>((p << 3) & 0xF8);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Only after fclose do bytes and size describe the finished stream. A failed close leaves out
  // empty.
  const bool ok = std::fclose(stream) == 0;
  if (ok) out.assign(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + size);
  std::free(bytes);
  return ok ? 0 : ZE_FAIL;
}

ZRESULT WriteSnapshotFile(const std::string& path, const ZSnapshotInfo& info, const plat::Surface& picture) {
  std::vector<uint8_t> jpeg;
  if (EncodeSnapshotJpeg(picture, jpeg) != 0) return ZE_FAIL;
  std::vector<uint8_t> file(kSnapshotHeaderSize + jpeg.size());
  uint8_t header[kSnapshotHeaderSize];
  // The length is cast to 32 bits, the width of the header's length field.
  BuildSnapshotHeader(info, static_cast<uint32_t>(jpeg.size()), header);
  std::memcpy(file.data(), header, kSnapshotHeaderSize);
  std::memcpy(file.data() + kSnapshotHeaderSize, jpeg.data(), jpeg.size());
  // Only a completed safe save counts as success. Any other outcome returns the failure code.
  return plat::SafeSaveFile(path, file.data(), file.size()).Ok() ? 0 : ZE_FAIL;
}

