// Small helpers shared by the build-time tools: whole-file reading and
// writing, zlib, little-endian byte packing and UTF-8 / UTF-16 conversion.
// Not part of any game program; the tools run on the build machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ztools {

using Bytes = std::vector<uint8_t>;

// Reads a whole file; false (with a message naming the file) on failure.
bool ReadFileBytes(const std::string& path, Bytes& out, std::string* error);
// Reads a whole text file.
bool ReadFileText(const std::string& path, std::string& out, std::string* error);
// Writes a whole file through a temporary file that is renamed over the target
// once it is completely written, so that a failed write leaves no half file.
// Missing parent folders are created.
bool WriteFileBytes(const std::string& path, const void* data, size_t size, std::string* error);
inline bool WriteFileBytes(const std::string& path, const Bytes& data, std::string* error) {
  return WriteFileBytes(path, data.data(), data.size(), error);
}

// One zlib stream (best compression), as zlib's uncompress reads it.
Bytes ZlibCompress(const uint8_t* data, size_t size);
inline Bytes ZlibCompress(const Bytes& data) { return ZlibCompress(data.data(), data.size()); }
// Inflates one zlib stream that must give exactly `expectedSize` bytes.
bool ZlibUncompress(const uint8_t* data, size_t size, size_t expectedSize, Bytes& out);

uint32_t Crc32(const uint8_t* data, size_t size);

// Appends the characters of a tag such as "RIFF" (without its terminator
// unless `withZero`).
void PutTag(Bytes& b, const char* tag, bool withZero = false);
void PutLE16(Bytes& b, uint16_t v);
void PutLE32(Bytes& b, uint32_t v);
void SetLE32(Bytes& b, size_t at, uint32_t v);
uint16_t GetLE16(const uint8_t* p);
uint32_t GetLE32(const uint8_t* p);

// UTF-8 to UTF-16 through the platform's converter; false for malformed
// input (which the converter turns into U+FFFD, so that character is refused
// too).
bool Utf8ToUtf16(std::string_view in, std::u16string& out);

// Splits text into lines (LF or CRLF); a final line without a line feed counts.
std::vector<std::string> SplitLines(const std::string& text);
// Removes blanks and tabs at both ends.
std::string Trim(std::string_view s);
// Splits at runs of blanks and tabs.
std::vector<std::string> SplitWords(std::string_view s);

// Parses an unsigned 32-bit number, decimal or with a "0x" prefix; false for
// anything else (trailing characters, overflow, empty text).
bool ParseU32(std::string_view s, uint32_t& out);
// Parses a signed decimal int; false for anything else.
bool ParseInt(std::string_view s, int& out);

// "file:line: message", the form every tool reports source errors in.
std::string SourceError(const std::string& file, int line, const std::string& message);

// The folder part of a path ("" for a bare file name). Joining and existence
// tests are the platform's (platform/system/files.h).
std::string DirName(const std::string& path);

}  // namespace ztools
