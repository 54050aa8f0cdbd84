/*
 * Wraps a nettle MD5 context. Update feeds bytes and Final writes the 16-byte digest. Md5Hex does
 * one pass over its input and prints each digest byte as two lowercase hex digits.
 */
#include "minigames/shell/md5.h"

#include <cstdio>

void CMd5::Init() { md5_init(&m_ctx); }

void CMd5::Update(const void* data, size_t length) {
  md5_update(&m_ctx, length, static_cast<const uint8_t*>(data));
}

void CMd5::Final(uint8_t (&digest)[16]) { md5_digest(&m_ctx, MD5_DIGEST_SIZE, digest); }

std::string Md5Hex(const void* data, size_t length) {
  CMd5 md5;
  md5.Update(data, length);
  uint8_t digest[16];
  md5.Final(digest);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return std::string(hex, 32);
}
