// CMd5: the MD5 message digest (RFC 1321), and Md5Hex, the digest of a byte
// run as 32 lowercase hexadecimal digits. Used for the digest line of the
// high-score file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CMd5 {
 public:
  CMd5() { Init(); }
  void Init();
  void Update(const void* data, size_t length);
  // Pads, appends the length and writes the 16 digest bytes. Init before the
  // object is used again.
  void Final(uint8_t (&digest)[16]);

 private:
  void Transform(const uint8_t* block);

  uint32_t m_state[4] = {};
  uint64_t m_nBits = 0;
  uint8_t m_buffer[64] = {};
  size_t m_nBuffered = 0;
};

// 32 lowercase hexadecimal digits.
std::string Md5Hex(const void* data, size_t length);
