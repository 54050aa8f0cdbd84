// Frame dumps: a checksum of what a display shows, and a picture of it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/surface.h"

namespace plat {

// CRC-32 (the zlib / PNG polynomial) of the surface's pixels: row by row,
// width pixels per row (the pitch's padding is left out), each pixel as
// two bytes, low byte first. 0 for a surface without pixels.
uint32_t FrameCrc32(const Surface& s);

// Writes "<dir>/<name>.png" and appends "<name> <crc as 8 hex digits>
// <frame>" to "<dir>/frames.txt" (dir "" = the current directory; created
// when missing). False with `error` set when something cannot be written.
bool WriteFrameDump(const Surface& s, const std::string& dir, const std::string& name,
                    uint32_t frame, uint32_t crc, std::string& error);

}  // namespace plat
