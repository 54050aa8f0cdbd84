/*
 * Computes a CRC-32 over a frame's pixels, and writes a frame as a PNG plus one line of name, CRC
 * and frame number appended to frames.txt in the dump folder.
 */
#include "platform/null/frame_dump.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "platform/kit/image_io.h"
#include "platform/system/files.h"

namespace plat {

uint32_t FrameCrc32(const Surface& s) {
  if (!s.IsValid()) return 0;
  // An empty surface gives 0, the same as the CRC of no bytes.
  uLong crc = crc32(0L, Z_NULL, 0);
  // Each pixel is laid out low byte first, so the checksum does not depend on the host's byte
  // order and covers only the width of each row.
  std::vector<unsigned char> row(static_cast<size_t>(s.Width()) * 2);
  for (int y = 0; y < s.Height(); ++y) {
    const uint16_t* p = s.Row(y);
    for (int x = 0; x < s.Width(); ++x) {
      row[2 * x] = static_cast<unsigned char>(p[x] & 0xFF);
      row[2 * x + 1] = static_cast<unsigned char>(p[x] >> 8);
    }
    crc = crc32(crc, row.data(), static_cast<uInt>(row.size()));
  }
  return static_cast<uint32_t>(crc);
}

bool WriteFrameDump(const Surface& s, const std::string& dir, const std::string& name,
                    uint32_t frame, uint32_t crc, std::string& error) {
  // An empty folder name means the current directory.
  const std::string folder = dir.empty() ? std::string(".") : dir;
  if (!IsDirectory(folder) && !CreateDirectories(folder)) {
    error = "cannot create the dump folder " + folder;
    return false;
  }
  const std::string png = JoinPath(folder, name + ".png");
  if (ZFailed(SavePng(s, png))) {
    error = "cannot write " + png;
    return false;
  }
  const std::string list = JoinPath(folder, "frames.txt");
  // Opened for appending, so each dump adds one line; the PNG is already written if this fails.
  std::FILE* f = std::fopen(list.c_str(), "a");
  if (!f) {
    error = "cannot write " + list;
    return false;
  }
  std::fprintf(f, "%s %08x %u\n", name.c_str(), crc, frame);
  // Buffered writes can fail only when flushed, so a failing fclose is reported too.
  const bool ok = std::fclose(f) == 0;
  if (!ok) error = "cannot write " + list;
  return ok;
}

}  // namespace plat
