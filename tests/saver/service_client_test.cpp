// The suite's own client of the services host against a stand-in for the
// host, bound where the client looks for it: what the client sends to a
// host that lets a connection go unread, or that reads a request and never
// answers, and how long it waits.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/temp_home.h"
#include "saver/host/service_requests.h"
#include "support/unix_socket.h"

namespace {

// Listens on the host's socket. The first `drops` connections it takes are
// closed unread (as the host lets the longest silent connection go under a
// flood); each later one is read, and answered or, for a hung host, held
// open without a word until the stand-in ends.
class HostStandIn {
 public:
  HostStandIn(int drops, bool answers) : drops_(drops), answers_(answers) {
    path_ = ServicesSocketPath();
    listen_ = testutil::BoundSocket(path_, true, SOCK_SEQPACKET | SOCK_NONBLOCK);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (ok()) thread_ = std::thread([this] { Run(); });
  }
  ~HostStandIn() {
    Stop();
    for (int fd : held_) ::close(fd);
    if (listen_ >= 0) ::close(listen_);
    if (stop_ >= 0) ::close(stop_);
    ::unlink(path_.c_str());
  }
  bool ok() const { return listen_ >= 0 && stop_ >= 0; }

  // Ends the stand-in; the connections and requests still queued are
  // counted, so that the counts hold all the client sent.
  void Stop() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_, &one, sizeof one);
    thread_.join();
    for (;;) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) break;
      ++connections;
      ServiceRequest request;
      if (::recv(fd, &request, sizeof request, MSG_DONTWAIT) > 0) ++requests;
      ::close(fd);
    }
  }

  // Connections taken, and requests read.
  std::atomic<int> connections{0}, requests{0};

 private:
  // Waits until `fd` is readable; false once the stand-in is told to stop.
  bool WaitFor(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
    int n = 0;
    do n = ::poll(fds, 2, -1);
    while (n < 0 && errno == EINTR);
    return n > 0 && !fds[1].revents;
  }
  void Run() {
    while (WaitFor(listen_)) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      if (++connections <= drops_) {
        ::close(fd);
        continue;
      }
      ServiceRequest request;
      const bool read = WaitFor(fd) && ::recv(fd, &request, sizeof request, 0) > 0;
      if (read) ++requests;
      if (read && answers_) {
        ServiceReply reply;
        reply.status = kServiceStatusDone;
        reply.result = 1;
        ::send(fd, &reply, sizeof reply, MSG_NOSIGNAL);
        ::close(fd);
      } else {
        held_.push_back(fd);
      }
    }
  }

  const int drops_;
  const bool answers_;
  std::string path_;
  int listen_ = -1, stop_ = -1;
  std::vector<int> held_;
  std::thread thread_;
};

// A connection the host let go before it read the request is made again,
// and the request is sent again only then: on a busy machine under a flood
// of connections the host may let two in a row go. A request the host has
// read (and may have acted on) is never sent twice, a host that does not
// answer costs the client one wait of 5 s, not two, and one that lets every
// connection go is given up on after a few.
TEST(ServiceClient, AsksAgainOnlyWhileTheHostLetsTheConnectionGoUnread) {
  testutil::TempHome home;
  struct Case {
    const char* what;
    int drops;     // connections the stand-in closes unread before it reads
    bool answers;  // then it answers, or reads and never answers
    bool replied;  // the client has its reply
    int fewest, most;  // connections the client made
    int requests;      // requests the host read
  } const cases[] = {
      {"a host that answers", 0, true, true, 1, 1, 1},
      {"a host that lets the first connection go unread, then answers", 1, true, true, 2, 2, 1},
      {"a host that lets two connections in a row go unread, then answers", 2, true, true, 3, 3, 1},
      {"a host that lets every connection go unread", 1000, true, false, 2, 8, 0},
      {"a host that reads the request and never answers", 0, false, false, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostStandIn host(c.drops, c.answers);
    ASSERT_TRUE(host.ok()) << "no stand-in at " << ServicesSocketPath();
    ServiceRequest find;
    find.code = kServiceRequestFindByPrefix;
    ASSERT_TRUE(SetRequestText(find, u"TST"));
    ServiceReply reply;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const bool replied = SendServiceRequest(find, reply, &error);
    const auto waitedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    host.Stop();
    EXPECT_EQ(replied, c.replied) << error;
    if (c.replied) {
      EXPECT_EQ(reply.result, 1u);
    }
    EXPECT_GE(host.connections.load(), c.fewest);
    EXPECT_LE(host.connections.load(), c.most);
    EXPECT_EQ(host.requests.load(), c.requests);
    EXPECT_LT(waitedMs, 10000) << "the client waited twice for a reply";
  }
}

}  // namespace
