// CMd5: the MD5 message digest (RFC 1321) over nettle's, and Md5Hex, the
// digest of a byte run as 32 lowercase hexadecimal digits. Used for the
// digest line of the high-score file.
#pragma once

#include <nettle/md5.h>

#include <cstddef>
#include <cstdint>
#include <string>

class CMd5 {
 public:
  CMd5() { Init(); }
  void Init();
  void Update(const void* data, size_t length);
  // Writes the 16 digest bytes and starts a new digest.
  void Final(uint8_t (&digest)[16]);

 private:
  md5_ctx m_ctx;
};

// 32 lowercase hexadecimal digits.
std::string Md5Hex(const void* data, size_t length);
