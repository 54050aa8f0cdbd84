// The host program's run: the request socket, the feeder of the screen
// saver's events and the loop.
//
// Nothing runs at an interval while nothing happens: the loop waits in one
// poll() for the quit signals' self-pipe, the listening socket and the
// connections it holds (a host that cannot read its registry yet looks at
// it again every 5 s instead); the feeder (its own thread) waits for the
// sources' news, the resume watch and the session's display connection.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "framework/app/start_commit.h"
#include "framework/core/data_seed.h"
#include "framework/core/registry_key.h"
#include "framework/core/settings_file.h"
#include "platform/session/dbus_idle.h"
#include "platform/session/session_idle.h"
#include "platform/system/files.h"
#include "platform/system/idle.h"
#include "platform/system/named_event.h"
#include "platform/system/notices.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/runtime_dir.h"
#include "platform/system/session_link.h"
#include "platform/system/thread.h"
#include "platform/system/unix_address.h"
#include "platform/x11/x11_desktop.h"
#include "saver/host/activity_feeder.h"
#include "saver/host/services_host.h"
#include "suite/program_main.h"

namespace {

const char kHostLockName[] = "{AEE1BFEE-76A6-4f89-B99D-EC5EFD0FA420}";

// After SIGTERM (or the session's end) the host has this long to stop its
// services; then it ends without them.
constexpr unsigned kQuitDeadlineSeconds = 5;
constexpr int kQuitDeadlineStatus = 1;
// A connection's request must come within this time, and no more than this
// many connections wait at once (when a new one comes, those whose request
// has come are served first; then the one that has waited longest without
// sending anything is dropped).
constexpr int64_t kRequestWaitMs = 1000;
constexpr size_t kMaxWaitingConnections = 32;
// A registry the host cannot read at its start is looked at again this
// often.
constexpr int64_t kRegistryLookMs = 5000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The listening socket; only the lock holder opens it, so a stale socket
// file of an ended host may be replaced.
int OpenServer(const std::string& path, std::string& error) {
  sockaddr_un addr;
  socklen_t addrLen = 0;
  if (path.empty() || path[0] != '/' || !plat::MakeUnixAddress(path, addr, addrLen)) {
    error = "no usable runtime folder for " + path;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0 || ::listen(fd, 64) != 0) {
    error = path + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// One request and its reply over a fresh connection; the reply must come
// within timeoutMs. `dropped`: the host let the connection go without a
// reply, before it read the request (it never answers a request without
// a reply).
bool ExchangeOnce(const sockaddr_un& addr, socklen_t addrLen, const void* data, size_t size, ServiceReply& reply,
                  std::string* error, int timeoutMs, bool& dropped) {
  dropped = false;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  errno = 0;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), addrLen) == 0;
  if (ok && ::send(fd, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
    ok = false;
    dropped = errno == EPIPE || errno == ECONNRESET;
  }
  if (ok) {
    ServiceReply got;
    const ssize_t n = ::recv(fd, &got, sizeof got, 0);
    ok = n == static_cast<ssize_t>(sizeof got) && got.magic == kServiceReplyMagic;
    if (ok) {
      got.dll[kServiceTextChars] = 0;
      reply = got;
    } else {
      dropped = n == 0 || (n < 0 && errno == ECONNRESET);
    }
  }
  if (!ok && error) *error = errno ? std::strerror(errno) : "no reply";
  ::close(fd);
  return ok;
}

// Connections a request may take: under a flood of connections the host
// may let one go as the longest silent before the request came, and on a
// busy machine the next one too; a host that lets every one go is given
// up on after these few.
constexpr int kMaxConnectionsPerRequest = 4;

// ExchangeOnce, again while the host drops the connection unread (a request
// it never read is safe to send again; one it read is never sent twice).
bool Exchange(const void* data, size_t size, ServiceReply& reply, std::string* error, int timeoutMs) {
  sockaddr_un addr;
  socklen_t addrLen = 0;
  const std::string path = ServicesSocketPath();
  if (path.empty() || path[0] != '/' || !plat::MakeUnixAddress(path, addr, addrLen)) {
    if (error) *error = "no runtime folder";
    return false;
  }
  bool dropped = true;
  for (int i = 0; i < kMaxConnectionsPerRequest && dropped; ++i)
    if (ExchangeOnce(addr, addrLen, data, size, reply, error, timeoutMs, dropped)) return true;
  return false;
}

// A host that holds the lock and answers runs: a second one ends. One
// that does not answer is leaving (told to end, or its display went away:
// it closes its socket first) or ending by its deadline: it lets go of the
// lock soon, and this one waits for that.
plat::SingleInstanceLock::Result TakeHostLock(plat::SingleInstanceLock& lock) {
  const int64_t giveUp = NowMs() + (kQuitDeadlineSeconds + 2) * 1000;
  for (;;) {
    const plat::SingleInstanceLock::Result r = lock.Acquire(kHostLockName);
    if (r != plat::SingleInstanceLock::Result::kHeldElsewhere) return r;
    ServiceRequest probe;  // "deactivate nothing": answered, changes nothing
    probe.code = kServiceRequestDeactivate;
    ServiceReply reply;
    if (Exchange(&probe, sizeof probe, reply, nullptr, 500) || NowMs() > giveUp ||
        plat::TakeQuitSignal() != 0)
      return r;
    plat::Sleep(100);
  }
}

// A connection waiting for its request, in the order they came.
struct Waiting {
  int fd;
  int64_t deadline;
  bool sameUser;
};

void Drop(Waiting& w) {
  ::close(w.fd);
  w.fd = -1;
}

void ForgetDropped(std::vector<Waiting>& waiting) {
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const Waiting& w) { return w.fd < 0; }),
                waiting.end());
}

// Reads a connection's request and answers it (the malformed reply for a
// peer of another user, a datagram of the wrong size or bad fields); false
// while it has sent nothing yet.
bool Serve(Waiting& w, CServicesHost& host) {
  // One byte more than a request, so that a longer datagram shows as such.
  unsigned char buf[sizeof(ServiceRequest) + 1];
  const ssize_t n = ::recv(w.fd, buf, sizeof buf, MSG_TRUNC | MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
  if (n > 0) {
    ServiceReply reply;
    if (w.sameUser) {
      reply = host.HandleRequest(buf, static_cast<size_t>(n));
      if (reply.status == kServiceStatusMalformed)
        std::fprintf(stderr, "VrnServices: malformed request (%zd bytes) refused\n", n);
    }
    ::send(w.fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  Drop(w);
  return true;
}

// Makes room for one more connection: every waiting one whose request has
// come is served; when they are still too many, the one that has waited
// longest without sending anything goes. A flood of connections that send
// nothing thus never costs a request that has been sent.
void MakeRoom(std::vector<Waiting>& waiting, CServicesHost& host) {
  if (waiting.size() < kMaxWaitingConnections) return;
  for (Waiting& w : waiting) Serve(w, host);
  ForgetDropped(waiting);
  if (waiting.size() < kMaxWaitingConnections) return;
  Drop(waiting.front());
  waiting.erase(waiting.begin());
}

// Takes every connection the socket holds.
void AcceptAll(int server, std::vector<Waiting>& waiting, CServicesHost& host) {
  for (;;) {
    const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    const bool sameUser =
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
    if (!sameUser)
      std::fprintf(stderr, "VrnServices: request from another user (uid %u) refused\n",
                   static_cast<unsigned>(cred.uid));
    MakeRoom(waiting, host);
    waiting.push_back({fd, NowMs() + kRequestWaitMs, sameUser});
  }
}

// The feeder's thread: the idle sources of the session, and the end of the
// session's display, which ends the host. The session is the Wayland
// compositor's when there is one, else the X server's.
class Feeder {
 public:
  bool Start() {
    activity_ = plat::NamedEvent::Open("PowerManager/UserActivity_Active");
    powerOn_ = plat::NamedEvent::Open("VrnZPH_PPCPowerON");
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!activity_ || !powerOn_ || stop_ < 0) return false;
    thread_ = std::thread([this] {
      plat::NameThisThread("idle feeder");
      Run();
    });
    return true;
  }
  ~Feeder() {
    Stop();
    if (stop_ >= 0) ::close(stop_);
  }
  // Tells the thread to end: it ends its look (a bus call in it is bounded)
  // while the caller goes on.
  void AskToStop() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_, &one, sizeof one);
  }
  void Stop() {
    AskToStop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    // One connection to the session bus for the idle monitors and the
    // session manager.
    auto bus = std::make_shared<plat::SessionBus>();
    std::unique_ptr<plat::SessionIdle> session = plat::OpenSessionIdle(true, bus);
    plat::SessionInhibition inhibition(bus);
    // The session's display: the compositor of a Wayland session (its
    // idle source is there), else the X server of an X11 session.
    const plat::X11Desktop* x11 = nullptr;
    bool onWayland = false;
    for (const plat::SessionIdle::Source& s : session->sources()) {
      if (s.name == "x11") x11 = dynamic_cast<const plat::X11Desktop*>(s.source.get());
      if (s.name == "wayland") onWayland = true;
    }
    std::unique_ptr<plat::WaylandSessionLink> wayland =
        onWayland ? plat::WaylandSessionLink::Open() : nullptr;
    CActivityFeeder feed({session.get()}, &inhibition, activity_.get(), powerOn_.get());
    std::vector<int> watch;
    if (wayland) watch.push_back(wayland->fd());
    feed.Run(stop_, watch, [&] {
      const bool ended = wayland ? wayland->Ended() : x11 && x11->Lost();
      if (ended) {
        std::fprintf(stderr, "VrnServices: the session's display has gone; ending\n");
        plat::NoteQuit(SIGHUP);
      }
      return ended;
    });
  }

  std::unique_ptr<plat::NamedEvent> activity_, powerOn_;
  int stop_ = -1;
  std::thread thread_;
};

// What the host says of a registry it waits for: each new reason on stderr
// at once; in the next window that shows notices, once for each text, one
// this user may not use (its owner or mode) at once, and one that cannot be
// read now only when the look 5 s later still finds it so: another
// program's write of a moment (a game's start commit) says nothing to the
// player, and a notice never outlives a short busy spell.
class RegistryWaitTold {
 public:
  enum class Kind {
    kNoHome,     // no home to keep a notice in: stderr only
    kMayNotUse,  // this user may not use what stands there
    kNotNow,     // it cannot be read or written now
  };
  void Failed(Kind kind, const std::string& why, const std::string& notice) {
    if (why != said_) {
      said_ = why;
      if (kind == Kind::kNoHome)
        std::fprintf(stderr, "VrnServices: %s\n", why.c_str());
      else
        std::fprintf(stderr, "VrnServices: the services wait for the settings database: %s\n", why.c_str());
    }
    if (kind != Kind::kNoHome && (kind == Kind::kMayNotUse || failedBefore_) && notice != noticed_) {
      noticed_ = notice;
      plat::PostNotice(notice);
    }
    failedBefore_ = true;
  }
  // The services start.
  void Usable() {
    if (!said_.empty())
      std::fprintf(stderr, "VrnServices: the settings database can be read now; the services start\n");
    said_.clear();
    failedBefore_ = false;
  }

 private:
  std::string said_, noticed_;
  bool failedBefore_ = false;
};

// The settings database of the suite home.
std::string RegistryFile() { return plat::JoinPath(plat::SuiteHome(), plat::kRegistryFileName); }

// What the player is told of a registry the host cannot use: where, why,
// what to do (`said`: from "may not be read" or "cannot be read now" on).
std::string UnusedRegistryNotice(const std::string& db, const std::string& said) {
  return "The screen saver could not start:\nthe settings database\n" + db + "\n" + said;
}

constexpr char kStartsOnceRead[] = "It starts once the database can be read.";

// A registry that cannot be read now, as the notice says it: the reason
// without the path the notice names already.
std::string NotNowNotice(const std::string& db, std::string why) {
  for (const std::string& named : {db + ": ", "the settings database " + db + ": "})
    if (why.compare(0, named.size(), named) == 0) why.erase(0, named.size());
  return UnusedRegistryNotice(db, "cannot be read now:\n" + why + "\n" + kStartsOnceRead);
}

// What the host's look at the registry found.
enum class RegistryLook {
  kReadable,
  kNotNow,  // this user may not read it (its owner or mode), or it cannot be read now
  kNoHome,  // the suite home cannot be written: nothing to wait for
};

// Looks at the suite home's registry. One that cannot be read (its owner
// or mode shuts this user out, an I/O error, another program holding it
// past the wait) is no damaged one (which the registry keeps aside and
// replaces by itself): the host waits for it, and says so (`told`).
RegistryLook LookAtRegistry(RegistryWaitTold& told) {
  std::string why;
  if (plat::Registry::Home(&why)) return RegistryLook::kReadable;
  const std::string home = plat::SuiteHome();
  if (!plat::IsDirectory(home) || !plat::MayWriteIn(home)) {
    told.Failed(RegistryWaitTold::Kind::kNoHome, why, "");
    return RegistryLook::kNoHome;
  }
  const std::string db = RegistryFile();
  const plat::RegistryPlace place = plat::ExamineRegistryPlace(db);
  if (place.refused.empty()) {
    told.Failed(RegistryWaitTold::Kind::kNotNow, why, NotNowNotice(db, why));
  } else {
    // The file itself (where its link leads), else a journal beside it.
    std::string said;
    if (!place.shutOut.empty())
      said = (place.shutOut == db ? "" : "where it leads,\n" + place.shutOut + ",\n") +
             SayMayNotRead(place.shutOut, kStartsOnceRead, ".");
    else
      said = "cannot be used:\n" + place.refused + "\n" + kStartsOnceRead;
    told.Failed(RegistryWaitTold::Kind::kMayNotUse, why, UnusedRegistryNotice(db, said));
  }
  return RegistryLook::kNotNow;
}

enum class Listed { kSome, kNone, kNotNow };

// The suite's own entries (as every program of the suite makes them: the
// screen saver's "Services\VrnZPH" with the library beside the host, in an
// installation <prefix>/lib/zephyrholms, when it is missing or names a file
// that is gone) and the listed services' entries, read with the defaults
// they keep written back, as one commit, before the services' Init: they
// read the registry through their own copy of its code, as another program
// does. A seed, a listing or a commit that failed in the registry (another
// program's write under way past the wait) is not now: what was listed is
// forgotten and the host looks again later; only a listing that read an
// empty or absent "Services" lists none.
Listed ListServices(CServicesHost& host, RegistryWaitTold& told) {
  int listed = 0;
  bool kept = false;
  DataSeedReport seed;
  {
    CStartCommit start;
    seed = SeedDataRegistry();
    listed = host.ListServiceEntries();
    kept = start.Commit();
  }
  if (listed < 0 || !kept) {
    host.ForgetServiceEntries();
    const std::string why = RegistryFailureReason();
    told.Failed(RegistryWaitTold::Kind::kNotNow, why, NotNowNotice(RegistryFile(), why));
    return Listed::kNotNow;
  }
  told.Usable();
  if (seed.result != Z_OK)
    std::fprintf(stderr, "VrnServices: the suite's entries were not made: %s\n", seed.message.c_str());
  if (listed > 0) return Listed::kSome;
  std::fprintf(stderr, "VrnServices: no service is listed under \"Services\"\n");
  return Listed::kNone;
}

}  // namespace

std::string ServicesSocketPath() {
  const std::string run = plat::RuntimeDir();
  return run.empty() ? std::string() : run + "/services.sock";
}

bool SendServiceRequestBytes(const void* data, size_t size, ServiceReply& reply,
                             std::string* error) {
  return Exchange(data, size, reply, error, 5000);
}

bool SendServiceRequest(const ServiceRequest& request, ServiceReply& reply, std::string* error) {
  return SendServiceRequestBytes(&request, sizeof request, reply, error);
}

int ServicesHostMain(int /*argc*/, char** /*argv*/) {
  // A registry that another program holds never keeps the host waiting
  // longer than a program of the suite waits.
  plat::SetRegistryWaitLimit(kProgramRegistryWait);
  plat::QuitSignalScope signals;
  plat::SetQuitDeadline(kQuitDeadlineSeconds, kQuitDeadlineStatus,
                        "VrnServices: a service did not stop within " +
                            std::to_string(kQuitDeadlineSeconds) + " s; the host ends without it");
  plat::SingleInstanceLock lock;
  switch (TakeHostLock(lock)) {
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
  // The host shows no window: what it must tell the player (a damaged
  // registry it kept aside, one it cannot read) waits for the next game or
  // the options.
  plat::KeepNoticesFor(UnshownNoticesFile());
  // Every setting the host and its services read is in the suite home's
  // registry: without a home it can write there is nothing to serve. The
  // host has no window (and no home to keep a notice in): stderr says it.
  // A registry it cannot read now is waited for (LookAtRegistry).
  RegistryWaitTold told;
  RegistryLook look = LookAtRegistry(told);
  if (look == RegistryLook::kNoHome) return 1;

  // The user's activity and the machine's wake-up, for the services' events.
  // Without them the saver could not tell a user at work: no host.
  Feeder feeder;
  if (!feeder.Start()) {
    std::fprintf(stderr, "VrnServices: no runtime folder for the screen saver's events\n");
    return 1;
  }

  const std::string own = plat::OwnExecutablePath();
  CServicesHost host(own.substr(0, own.find_last_of('/')));
  const std::string socketPath = ServicesSocketPath();
  // The request socket opens with the services: a host still waiting for
  // its registry answers nobody (a second host takes it for one leaving).
  int server = -1;
  int64_t nextLook = NowMs() + (look == RegistryLook::kReadable ? 0 : kRegistryLookMs);
  std::vector<Waiting> waiting;
  int status = 0;
  while (plat::TakeQuitSignal() == 0) {
    if (server < 0 && NowMs() >= nextLook) {
      if (look != RegistryLook::kReadable) look = LookAtRegistry(told);
      const Listed listed = look == RegistryLook::kReadable ? ListServices(host, told) : Listed::kNotNow;
      if (listed == Listed::kNone) break;
      if (listed == Listed::kNotNow) {
        look = RegistryLook::kNotNow;
        nextLook = NowMs() + kRegistryLookMs;
      } else {
        std::string error;
        server = OpenServer(socketPath, error);
        if (server < 0) {
          std::fprintf(stderr, "VrnServices: cannot open the request socket: %s\n", error.c_str());
          status = 1;
          break;
        }
        host.InitListedServices();
      }
    }
    std::vector<pollfd> fds{{plat::QuitSignalFd(), POLLIN, 0}, {server, POLLIN, 0}};
    int64_t next = server < 0 ? nextLook : -1;
    for (const Waiting& w : waiting) {
      fds.push_back({w.fd, POLLIN, 0});
      next = next < 0 ? w.deadline : std::min(next, w.deadline);
    }
    const int timeout = next < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, next - NowMs()));
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      std::fprintf(stderr, "VrnServices: waiting for requests failed: %s\n", std::strerror(errno));
      status = 1;
      break;
    }
    // A request that came after the poll is served too, before its
    // connection's time is up.
    const int64_t now = NowMs();
    for (size_t i = 0; i < waiting.size(); ++i)
      if ((fds[i + 2].revents || now >= waiting[i].deadline) && !Serve(waiting[i], host) &&
          now >= waiting[i].deadline)
        Drop(waiting[i]);
    ForgetDropped(waiting);
    if (fds[1].revents) AcceptAll(server, waiting, host);
  }
  // The socket goes first: a host starting meanwhile (the next session's)
  // sees this one leaving and waits for the lock. The feeder ends its look
  // meanwhile: the services' stop does not wait behind a bus call.
  for (Waiting& w : waiting) Drop(w);
  if (server >= 0) {
    ::close(server);
    ::unlink(socketPath.c_str());
  }
  feeder.AskToStop();
  host.DeinitAllServices();
  feeder.Stop();
  // Every service stopped in time: the rest of the exit is not raced
  // against the deadline (a busy machine may take a while over it).
  plat::CancelQuitDeadline();
  return status;
}
