// The host program's run: the request socket, the feeder of the screen
// saver's events and the loop.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/session/session_idle.h"
#include "platform/system/files.h"
#include "platform/system/idle.h"
#include "platform/system/named_event.h"
#include "platform/system/process.h"
#include "platform/system/runtime_dir.h"
#include "saver/host/activity_feeder.h"
#include "saver/host/services_host.h"

namespace {

const char kHostLockName[] = "{AEE1BFEE-76A6-4f89-B99D-EC5EFD0FA420}";

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The listening socket; only the lock holder opens it, so a stale socket
// file of an ended host may be replaced.
int OpenServer(const std::string& path, std::string& error) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) {
    error = "no usable runtime folder for " + path;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    error = path + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Answers one connection: requests from a peer of another user, of the
// wrong size or with bad fields get the malformed reply.
void ServeConnection(int server, CServicesHost& host) {
  int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  ucred cred{};
  socklen_t len = sizeof cred;
  const bool sameUser = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                        cred.uid == ::geteuid();
  // One byte more than a request, so that a longer datagram shows as such.
  unsigned char buf[sizeof(ServiceRequest) + 1];
  const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_TRUNC);
  ServiceReply reply;
  if (!sameUser) {
    std::fprintf(stderr, "VrnServices: request from another user (uid %u) refused\n",
                 static_cast<unsigned>(cred.uid));
  } else if (n >= 0) {
    reply = host.HandleRequest(buf, static_cast<size_t>(n));
    if (reply.status == kServiceStatusMalformed)
      std::fprintf(stderr, "VrnServices: malformed request (%zd bytes) refused\n", n);
  }
  if (n >= 0) ::send(fd, &reply, sizeof reply, MSG_NOSIGNAL);
  ::close(fd);
}

}  // namespace

std::string ServicesSocketPath() {
  const std::string run = plat::RuntimeDir();
  return run.empty() ? std::string() : run + "/services.sock";
}

bool SendServiceRequestBytes(const void* data, size_t size, ServiceReply& reply,
                             std::string* error) {
  sockaddr_un addr;
  if (!FillAddress(ServicesSocketPath(), addr)) {
    if (error) *error = "no runtime folder";
    return false;
  }
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  if (ok) {
    ServiceReply got;
    ok = ::recv(fd, &got, sizeof got, 0) == static_cast<ssize_t>(sizeof got) &&
         got.magic == kServiceReplyMagic;
    if (ok) {
      got.dll[kServiceTextChars] = 0;
      reply = got;
    }
  }
  if (!ok && error) *error = errno ? std::strerror(errno) : "no reply";
  ::close(fd);
  return ok;
}

bool SendServiceRequest(const ServiceRequest& request, ServiceReply& reply, std::string* error) {
  return SendServiceRequestBytes(&request, sizeof request, reply, error);
}

int ServicesHostMain(int /*argc*/, char** /*argv*/) {
  plat::QuitSignalScope signals;
  plat::SingleInstanceLock lock;
  switch (lock.Acquire(kHostLockName)) {
    case plat::SingleInstanceLock::Result::kAcquired:
      break;
    case plat::SingleInstanceLock::Result::kHeldElsewhere:
      std::fprintf(stderr, "VrnServices: another services host is running\n");
      return -1;
    case plat::SingleInstanceLock::Result::kFailed:
      std::fprintf(stderr, "VrnServices: cannot take the single-instance lock: %s\n",
                   lock.error().c_str());
      return 1;
  }
  const std::string socketPath = ServicesSocketPath();
  std::string error;
  const int server = OpenServer(socketPath, error);
  if (server < 0) {
    std::fprintf(stderr, "VrnServices: cannot open the request socket: %s\n", error.c_str());
    return 1;
  }

  // The user's activity and the machine's wake-up, for the services' events.
  auto activity = plat::NamedEvent::Open("PowerManager/UserActivity_Active");
  auto powerOn = plat::NamedEvent::Open("VrnZPH_PPCPowerON");
  auto feederStop = plat::NamedEvent::CreateUnnamed();
  std::thread feeder;
  if (activity && powerOn && feederStop) {
    feeder = std::thread([&] {
      std::unique_ptr<plat::SessionIdle> session = plat::OpenSessionIdle();
      CActivityFeeder feed({session.get()}, activity.get(), powerOn.get());
      do {
        feed.Step(plat::SuspendedMs());
      } while (plat::WaitForAnyEvent({feederStop.get()}, 250) != 0);
    });
  }

  const std::string own = plat::OwnExecutablePath();
  CServicesHost host(own.substr(0, own.find_last_of('/')));
  const int listed = host.LoadServiceEntries();
  if (listed == 0) std::fprintf(stderr, "VrnServices: no service is listed under \"Services\"\n");
  while (listed > 0 && plat::TakeQuitSignal() == 0) {
    pollfd p{server, POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) ServeConnection(server, host);
  }
  host.DeinitAllServices();
  ::close(server);
  ::unlink(socketPath.c_str());
  if (feeder.joinable()) {
    feederStop->Set();
    feeder.join();
  }
  return 0;
}
