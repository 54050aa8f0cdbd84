/*
 * Implements the tools' shared helpers: reading files, writing them through a temporary file,
 * zlib, CRC-32, little-endian packing, UTF-8 conversion, splitting text, and strict number
 * parsing. The functions share no state. The byte helpers append to or read from a caller's
 * buffer, and the file functions fill the optional error string only on failure.
 */
#include "tools/tool_util.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/system/files.h"
#include "platform/system/text.h"

namespace ztools {

bool ReadFileBytes(const std::string& path, Bytes& out, std::string* error) {
  // The build's sources and the packages made of them: a few megabytes at
  // most, far below this.
  constexpr uint64_t kMaxSourceBytes = 256 << 20;
  // A folder fails the same way as an unreadable file; ReadWholeFile gets the limit as its size
  // cap.
  if (plat::IsDirectory(path) || !plat::ReadWholeFile(path, out, kMaxSourceBytes)) {
    if (error) *error = path + ": cannot read the file";
    return false;
  }
  return true;
}

bool ReadFileText(const std::string& path, std::string& out, std::string* error) {
  Bytes b;
  if (!ReadFileBytes(path, b, error)) return false;
  out.assign(b.begin(), b.end());
  return true;
}

bool WriteFileBytes(const std::string& path, const void* data, size_t size, std::string* error) {
  std::string dir = DirName(path);
  if (!dir.empty() && !plat::CreateDirectories(dir)) {
    if (error) *error = dir + ": cannot create the folder";
    return false;
  }
  // "wb" truncates any leftover file of this name.
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    if (error) *error = tmp + ": cannot create the file: " + std::strerror(errno);
    return false;
  }
  // The write is skipped for size 0, so an empty file needs no data pointer.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // Each call comes before "&& ok", so it runs even after an earlier failure, and the file is
  // always closed.
  ok = (std::fflush(f) == 0) && ok;
  // fsync puts the data on disk before the rename shows it under the final name.
  ok = (fsync(fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  // Only a complete, closed file is renamed over the target. On any failure the temporary file is
  // deleted and the target keeps its old content.
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    if (error) *error = path + ": cannot write the file";
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

Bytes ZlibCompress(const uint8_t* data, size_t size) {
  // compressBound is the largest possible output, so one call suffices; the buffer is then cut to
  // the real length. An empty vector means failure.
  uLongf len = compressBound(static_cast<uLong>(size));
  Bytes out(len);
  if (compress2(out.data(), &len, data, static_cast<uLong>(size), Z_BEST_COMPRESSION) != Z_OK) return {};
  out.resize(len);
  return out;
}

bool ZlibUncompress(const uint8_t* data, size_t size, size_t expectedSize, Bytes& out) {
  out.assign(expectedSize, 0);
  uLongf len = static_cast<uLongf>(expectedSize);
  // uncompress needs a non-null destination even for an empty result.
  uint8_t dummy = 0;
  int rc = uncompress(expectedSize ? out.data() : &dummy, &len, data, static_cast<uLong>(size));
  // A stream that gives fewer bytes, or is cut short, fails. A stream giving more bytes than
  // expected overflows the buffer, and uncompress reports that as an error.
  return rc == Z_OK && len == expectedSize;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(size)));
}

void PutTag(Bytes& b, const char* tag, bool withZero) {
  for (const char* c = tag; *c; ++c) b.push_back(static_cast<uint8_t>(*c));
  if (withZero) b.push_back(0);
}

void PutLE16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLE32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void SetLE32(Bytes& b, size_t at, uint32_t v) {
  // Overwrites four bytes in place; at + 4 must not exceed b.size().
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Byte 0 is the least significant: the bytes 01 02 03 04 read as 0x04030201.
uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool Utf8ToUtf16(std::string_view in, std::u16string& out) {
  out = plat::Utf8ToUtf16(in);
  // Any U+FFFD fails, including one that is written literally in the input.
  return out.find(u'\uFFFD') == std::u16string::npos;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Empty text gives no lines, and a final LF adds no empty line. "a\nb\n" gives "a" and "b",
  // while "a\n\nb" gives "a", "" and "b".
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    size_t len = end - start;
    if (len > 0 && text[start + len - 1] == '\r') --len;
    lines.push_back(text.substr(start, len));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::vector<std::string> SplitWords(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    // Empty runs are skipped, so leading, trailing and repeated blanks give no empty words.
    if (i > b) words.emplace_back(s.substr(b, i - b));
  }
  return words;
}

bool ParseU32(std::string_view s, uint32_t& out) {
  int base = 10;
  // The prefix needs at least one character after it; "0x" alone is read as decimal and fails on
  // the x.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Checked after each digit in 64 bits, so the value never wraps: "4294967296" fails at its
    // last digit.
    if (v > 0xFFFFFFFFull) return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

bool ParseInt(std::string_view s, int& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // The magnitude may reach 2^31, so "-2147483648" passes.
    if (v > 0x80000000ll) return false;
  }
  if (neg) v = -v;
  // Refuses a positive 2^31 such as "+2147483648"; -2^31 still fits an int.
  if (v > 0x7FFFFFFF) return false;
  out = static_cast<int>(v);
  return true;
}

std::string SourceError(const std::string& file, int line, const std::string& message) {
  return file + ":" + std::to_string(line) + ": " + message;
}

std::string DirName(const std::string& path) {
  // "/a" gives "/", "a/b/c" gives "a/b", and "c" gives "".
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace ztools
