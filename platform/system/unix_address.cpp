/*
 * Fills an AF_UNIX address from a path or an '@'-prefixed abstract name, with a length covering
 * just the name.
 */
#include "platform/system/unix_address.h"

#include <cstddef>
#include <cstring>

namespace plat {

bool MakeUnixAddress(const std::string& address, sockaddr_un& sa, socklen_t& len) {
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  if (address.empty() || address.size() >= sizeof sa.sun_path) return false;
  if (address[0] == '@') {
    // Abstract namespace: a leading zero byte, no file.
    std::memcpy(sa.sun_path + 1, address.data() + 1, address.size() - 1);
  } else {
    std::memcpy(sa.sun_path, address.data(), address.size());
  }
  // For "@x" the length counts the leading zero byte and x, with no terminator.
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
  return true;
}

}  // namespace plat
