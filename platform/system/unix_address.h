// The address of a local (AF_UNIX) socket.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace plat {

// Fills `sa` and its length for a socket file's path, or for a name in the
// abstract namespace written "@name"; false when it is empty or would not
// fit.
bool MakeUnixAddress(const std::string& address, sockaddr_un& sa, socklen_t& len);

}  // namespace plat
