// The services host with a test library (prefix "TST") that logs its Init
// and Deinit calls: in-process for the registry and loading rules, and as
// the real program for the requests over its socket, its signals and its
// lock.
#include "saver/host/services_host.h"

#include <signal.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/temp_home.h"
#include "platform/system/text.h"
#include "platform/system/thread.h"
#include "support/fake_compositor.h"
#include "support/proc.h"
#include "support/wait.h"

namespace {

struct ServiceSpec {
  const char16_t* key;
  std::u16string dll = ZEPH_TST_LIBRARY_U;
  const char16_t* prefix = u"TST";
  int32_t order = 0;
  uint32_t context = 0;
  int32_t keep = -1;  // -1: no value
};

void AddService(const ServiceSpec& s) {
  CRegistryKey key(RegRoot::kLocalMachine, (std::u16string(kServicesKey) + u"\\" + s.key).c_str(),
                   true);
  key.SetString(u"DLL", s.dll.c_str());
  key.SetString(u"Prefix", s.prefix);
  key.SetDWord(u"Order", static_cast<uint32_t>(s.order));
  key.SetDWord(u"Context", s.context);
  if (s.keep >= 0) key.SetDWord(u"Keep", static_cast<uint32_t>(s.keep));
}

class ServicesHost : public ::testing::Test {
 protected:
  testutil::TempHome home;
  testutil::EnvVar noDisplay{"DISPLAY", nullptr};
  testutil::EnvVar noWayland{"WAYLAND_DISPLAY", nullptr};
  // No data list: the host lists only the test's services (it would seed
  // the screen saver's entry from the build's list).
  testutil::EnvVar noData{"ZEPH_DATA_DIR", "/nonexistent"};
  std::string log = home.path() + "/tst.log";
  testutil::EnvVar logVar{"ZEPH_TST_LOG", log.c_str()};

  std::vector<std::string> Log() {
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  using Lines = std::vector<std::string>;
};

TEST_F(ServicesHost, InitRunsInOrderAndKeepZeroUnloadsUntilTheExitDeinit) {
  AddService({u"Late", ZEPH_TST_LIBRARY_U, u"TST", 20, 20});
  AddService({u"Early", ZEPH_TST_LIBRARY_U, u"TST", 10, 10, 0});
  {
    CServicesHost host("");
    EXPECT_EQ(host.LoadServiceEntries(), 2);
    EXPECT_EQ(Log(), (Lines{"init 10", "init 20"}));
    CServiceEntry* early = host.FindServiceByKeyName(u"Early");
    ASSERT_TRUE(early);
    EXPECT_FALSE(early->IsLoaded());  // "Keep" 0: unloaded right after Init
    EXPECT_EQ(early->DeviceContext(), 11u);
    EXPECT_TRUE(host.FindServiceByKeyName(u"Late")->IsLoaded());
  }
  // At the end both are de-initialised, the unloaded one loaded again for it.
  EXPECT_EQ(Log(), (Lines{"init 10", "init 20", "deinit 11", "deinit 21"}));
}

TEST_F(ServicesHost, BrokenEntriesAreSaidAndSkippedAndTheOthersGoOn) {
  AddService({u"Good", ZEPH_TST_LIBRARY_U, u"TST", 5, 1});
  AddService({u"NoEntryPoints", ZEPH_TST_LIBRARY_U, u"NOP", 1, 2});
  AddService({u"NoLibrary", u"libzeph-no-such-service.so", u"TST", 2, 3});
  AddService({u"Empty", u"", u"TST"});
  AddService({u"WrongTypes", ZEPH_TST_LIBRARY_U, u"TST", 3, 4});
  CRegistryKey(RegRoot::kLocalMachine, u"Services\\WrongTypes", true).SetString(u"Order", u"x");
  CRegistryKey(RegRoot::kLocalMachine, u"Services\\WrongDll", true).SetDWord(u"DLL", 5);

  testing::internal::CaptureStderr();
  CServicesHost host("");
  const int listed = host.LoadServiceEntries();
  const std::string err = testing::internal::GetCapturedStderr();
  // Listed: the good one and the two whose Init gives 0.
  EXPECT_EQ(listed, 3);
  EXPECT_EQ(Log(), (Lines{"init 1"}));
  EXPECT_NE(err.find("NoEntryPoints"), std::string::npos) << err;
  EXPECT_NE(err.find("NOP_Close"), std::string::npos) << err;
  EXPECT_NE(err.find("libzeph-no-such-service.so"), std::string::npos) << err;
  EXPECT_NE(err.find("WrongTypes"), std::string::npos) << err;
  EXPECT_NE(err.find("\"DLL\" is not a text"), std::string::npos) << err;
  CServiceEntry* nop = host.FindServiceByKeyName(u"NoEntryPoints");
  ASSERT_TRUE(nop);
  EXPECT_EQ(nop->DeviceContext(), 0u);
  EXPECT_FALSE(nop->IsLoaded());
  // Activating it again returns the entry without a second Init.
  bool written = true;
  EXPECT_EQ(host.ActivateServiceByName(u"NoEntryPoints", written), nop);
  EXPECT_FALSE(written);
  // The values read with a default were written back; the damaged entry's
  // values were left as they were.
  CRegistryKey good(RegRoot::kLocalMachine, u"Services\\Good", false);
  plat::RegValue v;
  ASSERT_TRUE(good.GetHandle()->Query(u"DisplayName", v));
  EXPECT_EQ(v.type, plat::RegType::kString);
  EXPECT_EQ(v.AsString(), u"");
  CRegistryKey wrong(RegRoot::kLocalMachine, u"Services\\WrongTypes", false);
  EXPECT_FALSE(wrong.GetHandle()->Query(u"DisplayName", v));
}

// A library that is not there, and a file that is there but is no library,
// are told apart.
TEST_F(ServicesHost, ALibraryThatDoesNotLoadIsToldFromOneThatIsMissing) {
  const std::string text = home.path() + "/not-a-library.so";
  { std::ofstream(text) << "this is text\n"; }
  const std::u16string textU = plat::Utf8ToUtf16(text);
  using E = CServiceEntry::LoadError;
  struct Case {
    const char16_t* key;
    std::u16string dll;
    const char16_t* prefix;
    E error;
  } const cases[] = {
      {u"Text", textU, u"TST", E::kNotALibrary},
      {u"NoFile", plat::Utf8ToUtf16(home.path() + "/missing.so"), u"TST", E::kNotFound},
      {u"NoName", u"libzeph-no-such-service.so", u"TST", E::kNotFound},
      {u"NoEntry", ZEPH_TST_LIBRARY_U, u"NOP", E::kNoEntryPoint},
      {u"Good", ZEPH_TST_LIBRARY_U, u"TST", E::kNone},
  };
  for (const Case& c : cases) {
    AddService({c.key, c.dll, c.prefix});
    CServiceEntry entry(c.key, "");
    ASSERT_TRUE(entry.ReadFromRegistry());
    testing::internal::CaptureStderr();
    EXPECT_EQ(entry.Load(), c.error == E::kNone) << plat::Utf16ToUtf8(c.key);
    const std::string err = testing::internal::GetCapturedStderr();
    entry.Unload();
    EXPECT_EQ(entry.LastLoadError(), c.error) << plat::Utf16ToUtf8(c.key) << ": " << err;
    if (c.error == E::kNotALibrary) {
      EXPECT_EQ(err.find("not found"), std::string::npos) << err;
      EXPECT_NE(err.find("not a library"), std::string::npos) << err;
    }
  }
}

TEST_F(ServicesHost, MalformedRequestsAreRefusedAndNotActedOn) {
  AddService({u"Good", ZEPH_TST_LIBRARY_U, u"TST", 0, 1});
  CServicesHost host("");
  host.LoadServiceEntries();
  const uint64_t good = host.FindServiceByKeyName(u"Good")->Handle();

  struct Case {
    const char* what;
    void (*spoil)(ServiceRequest&);
  };
  const Case cases[] = {
      {"bad magic", [](ServiceRequest& r) { r.magic = 0; }},
      {"unknown code", [](ServiceRequest& r) { r.code = 99; }},
      {"unterminated text",
       [](ServiceRequest& r) {
         for (char16_t& c : r.text) c = u'A';
       }},
      {"empty key name", [](ServiceRequest& r) { r.text[0] = 0; }},
      {"key path", [](ServiceRequest& r) { SetRequestText(r, u"Good\\..\\Other"); }},
      {"stray handle", [](ServiceRequest& r) { r.handle = 5; }},
      {"find: unknown flag",
       [](ServiceRequest& r) {
         r.code = kServiceRequestFindByPrefix;
         r.flags = 8;
       }},
      {"find: buffer past its limit",
       [](ServiceRequest& r) {
         r.code = kServiceRequestFindByPrefix;
         r.flags = kServiceWantLength | kServiceWantDll;
         r.capacity = 100000;
       }},
      {"deactivate with a text",
       [](ServiceRequest& r) {
         r.code = kServiceRequestDeactivate;
         r.handle = 1;
       }},
  };
  for (const Case& c : cases) {
    ServiceRequest r;
    r.code = kServiceRequestActivate;
    SetRequestText(r, u"NewKey");
    c.spoil(r);
    const ServiceReply reply = host.HandleRequest(&r, sizeof r);
    EXPECT_EQ(reply.status, kServiceStatusMalformed) << c.what;
  }
  ServiceRequest r;
  r.code = kServiceRequestActivate;
  SetRequestText(r, u"NewKey");
  EXPECT_EQ(host.HandleRequest(&r, sizeof r - 1).status, kServiceStatusMalformed);
  EXPECT_EQ(host.HandleRequest(nullptr, sizeof r).status, kServiceStatusMalformed);
  // Nothing was created or removed.
  EXPECT_FALSE(plat::OpenRegistryKey(u"Services\\NewKey"));
  EXPECT_FALSE(plat::OpenRegistryKey(u"Services\\Other"));
  EXPECT_EQ(host.FindServiceByHandle(good)->KeyName(), u"Good");
}

// ---- the real program

class HostProgram : public ServicesHost {
 protected:
  std::unique_ptr<plat::ChildProcess> Start() {
    auto child = plat::ChildProcess::Start(ZEPH_SERVICES_PROGRAM, {});
    // Ready once it answers.
    for (int i = 0; i < 500; ++i) {
      ServiceRequest r;
      r.code = kServiceRequestDeactivate;
      ServiceReply reply;
      if (SendServiceRequest(r, reply)) break;
      plat::Sleep(10);
    }
    return child;
  }
  ServiceReply Send(const ServiceRequest& r) {
    ServiceReply reply;
    std::string error;
    EXPECT_TRUE(SendServiceRequest(r, reply, &error)) << error;
    return reply;
  }
  // A connection of the test's own to the host's socket; -1 when it cannot
  // connect. Replies wait at most 20 s.
  static int Connect() {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = ServicesSocketPath();
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  // True once the host has closed the connection (without a reply).
  static bool ClosedByHost(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c;
    return ::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
  }
};

TEST_F(HostProgram, AnswersRequestsRunsAloneAndDeinitsAtSigterm) {
  AddService({u"Saver", ZEPH_TST_LIBRARY_U, u"TST", 0, 7});
  auto host = Start();
  ASSERT_TRUE(host);
  EXPECT_EQ(Log(), (Lines{"init 7"}));

  // A second instance ends with -1 and leaves the first alone.
  auto second = plat::ChildProcess::Start(ZEPH_SERVICES_PROGRAM, {});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Wait(), 255u);

  // 6: find by prefix, the length alone, then the text, then a short buffer.
  const std::u16string dll = ZEPH_TST_LIBRARY_U;
  ServiceRequest find;
  find.code = kServiceRequestFindByPrefix;
  SetRequestText(find, u"TSTX");  // three characters compared
  find.flags = kServiceWantLength;
  ServiceReply reply = Send(find);
  EXPECT_EQ(reply.status, kServiceStatusDone);
  EXPECT_NE(reply.result, 0u);
  EXPECT_EQ(reply.slot, reply.result);
  EXPECT_EQ(reply.length, dll.size());
  EXPECT_EQ(reply.dll[0], 0);
  const uint64_t handle = reply.result;
  find.flags = kServiceWantLength | kServiceWantDll;
  find.capacity = static_cast<uint32_t>(dll.size() + 1);
  EXPECT_EQ(std::u16string(Send(find).dll), dll);
  find.capacity = 4;
  EXPECT_EQ(std::u16string(Send(find).dll), dll.substr(0, 3));
  SetRequestText(find, u"ZZZ");
  reply = Send(find);
  EXPECT_EQ(reply.result, 0u);
  EXPECT_EQ(reply.slot, 0u);

  // 1: an already listed key gives its entry and leaves the slot alone.
  ServiceRequest activate;
  activate.code = kServiceRequestActivate;
  SetRequestText(activate, u"Saver");
  reply = Send(activate);
  EXPECT_EQ(reply.result, handle);
  EXPECT_EQ(reply.slotWritten, 0u);
  // 1 for a key that does not exist gives 0 and makes no key, however many
  // such requests come.
  for (int i = 0; i < 50; ++i) {
    SetRequestText(activate, u"Unknown" + plat::Utf8ToUtf16(std::to_string(i)));
    reply = Send(activate);
    EXPECT_EQ(reply.status, kServiceStatusDone);
    EXPECT_EQ(reply.result, 0u);
  }
  {
    CRegistryKey services(RegRoot::kLocalMachine, kServicesKey, false);
    CWideString name;
    std::vector<std::u16string> names;
    for (bool ok = services.GetFirstSubKeyName(name); ok; ok = services.GetNextSubKeyName(name))
      names.push_back(name.c_str());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Saver"}));
  }
  // 1 for a new valid key initialises it and writes the slot.
  AddService({u"Second", ZEPH_TST_LIBRARY_U, u"TSB", 0, 30});
  CRegistryKey(RegRoot::kLocalMachine, u"Services\\Second", true).SetString(u"Prefix", u"TST");
  SetRequestText(activate, u"Second");
  reply = Send(activate);
  EXPECT_NE(reply.result, 0u);
  EXPECT_EQ(reply.slotWritten, 1u);
  EXPECT_EQ(reply.slot, reply.result);
  const uint64_t secondHandle = reply.result;

  // 4: an unknown handle gives 0 and changes nothing; a listed one ends it.
  ServiceRequest deactivate;
  deactivate.code = kServiceRequestDeactivate;
  deactivate.handle = handle + 12345;
  EXPECT_EQ(Send(deactivate).result, 0u);
  deactivate.handle = secondHandle;
  EXPECT_EQ(Send(deactivate).result, 1u);
  EXPECT_EQ(Send(deactivate).result, 0u);

  // A malformed datagram is answered as such.
  const char junk[7] = "abcdef";
  ServiceReply bad;
  ASSERT_TRUE(SendServiceRequestBytes(junk, sizeof junk, bad));
  EXPECT_EQ(bad.status, kServiceStatusMalformed);

  // SIGTERM: every service is de-initialised and the host ends with 0.
  ::kill(host->pid(), SIGTERM);
  EXPECT_EQ(host->Wait(), 0u);
  EXPECT_EQ(Log(), (Lines{"init 7", "init 30", "deinit 31", "deinit 8"}));
  EXPECT_FALSE(plat::FileExists(ServicesSocketPath()));
}

// A client that connects and sends nothing holds nobody up: with ten such
// connections open, a request is answered within the client's own limit,
// and the host lets the silent ones go.
TEST_F(HostProgram, SilentConnectionsHoldNoRequestUp) {
  AddService({u"Saver", ZEPH_TST_LIBRARY_U, u"TST", 0, 7});
  auto host = Start();
  ASSERT_TRUE(host);
  std::vector<int> silent;
  for (int i = 0; i < 10; ++i) {
    const int fd = Connect();
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
  }
  ServiceRequest find;
  find.code = kServiceRequestFindByPrefix;
  SetRequestText(find, u"TST");
  const ServiceReply reply = Send(find);
  EXPECT_EQ(reply.status, kServiceStatusDone);
  EXPECT_NE(reply.result, 0u);
  for (int fd : silent) {
    EXPECT_TRUE(testutil::WaitUntil(10000, [&] { return ClosedByHost(fd); })) << "a silent connection was kept";
    ::close(fd);
  }
  ::kill(host->pid(), SIGTERM);
  EXPECT_EQ(host->Wait(), 0u);
}

// A flood of new connections that send nothing costs no request that was
// sent: the host holds at most 32 waiting connections, and when more come
// it serves those whose request is there before it drops anything, then
// drops the one that has waited longest without a word. The host is
// stopped while the flood and the requests queue up, so that it takes them
// all in one go, as a busy host does. Then the suite's own client asks
// through a flood that goes on.
TEST_F(HostProgram, AFloodOfSilentConnectionsCostsNoRequest) {
  AddService({u"Saver", ZEPH_TST_LIBRARY_U, u"TST", 0, 7});
  auto host = Start();
  ASSERT_TRUE(host);
  struct Round {
    const char* what;
    int silent;                  // connections that send nothing
    std::vector<int> requestsAt;  // a request after that many silent ones
  } const rounds[] = {
      {"a request, then 40 silent", 40, {0}},
      {"a request among 50 silent", 50, {20}},
      {"five requests through 50 silent", 50, {0, 10, 20, 30, 40}},
  };
  ServiceRequest find;
  find.code = kServiceRequestFindByPrefix;
  SetRequestText(find, u"TST");
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(::kill(host->pid(), SIGSTOP), 0);
    ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return testutil::ProcessStopped(host->pid()); }));
    std::vector<int> silent, requests;
    for (int i = 0; i <= r.silent; ++i) {
      if (std::count(r.requestsAt.begin(), r.requestsAt.end(), i)) {
        const int fd = Connect();
        ASSERT_GE(fd, 0);
        requests.push_back(fd);
        ASSERT_EQ(::send(fd, &find, sizeof find, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof find));
      }
      if (i == r.silent) break;
      const int fd = Connect();
      ASSERT_GE(fd, 0);
      silent.push_back(fd);
    }
    ASSERT_EQ(::kill(host->pid(), SIGCONT), 0);
    size_t answered = 0;
    for (int fd : requests) {
      ServiceReply reply;
      if (::recv(fd, &reply, sizeof reply, 0) == static_cast<ssize_t>(sizeof reply) &&
          reply.status == kServiceStatusDone && reply.result != 0)
        ++answered;
      ::close(fd);
    }
    EXPECT_EQ(answered, requests.size());
    // The silent ones go too, in the end.
    for (int fd : silent) {
      EXPECT_TRUE(testutil::WaitUntil(10000, [&] { return ClosedByHost(fd); })) << "a silent connection was kept";
      ::close(fd);
    }
  }
  ::kill(host->pid(), SIGCONT);  // should a round have ended early

  // The suite's own client while a flood goes on and the host keeps up
  // with it: a connection the host takes in between the client's connect
  // and its request is not lost to the flood. Every request is answered.
  std::atomic<bool> flooding{true};
  std::thread flooder([&] {
    std::deque<int> open;  // silent, up to 64 at once, the oldest let go
    while (flooding) {
      const int fd = Connect();
      if (fd >= 0) open.push_back(fd);
      if (!open.empty() && (fd < 0 || open.size() > 64)) {
        ::close(open.front());
        open.pop_front();
      }
    }
    for (int fd : open) ::close(fd);
  });
  constexpr int kRequests = 2000;
  int answered = 0;
  std::string failure;
  for (int i = 0; i < kRequests; ++i) {
    ServiceReply reply;
    std::string error;
    if (SendServiceRequest(find, reply, &error) && reply.status == kServiceStatusDone && reply.result != 0)
      ++answered;
    else if (failure.empty())
      failure = "request " + std::to_string(i) + ": " + error;
  }
  flooding = false;
  flooder.join();
  EXPECT_EQ(answered, kRequests) << failure;

  ::kill(host->pid(), SIGTERM);
  EXPECT_EQ(host->Wait(), 0u);
}

// SIGTERM ends the host within a few seconds whatever a service does: one
// whose Init or Deinit never returns is left behind (and the host's status
// says it did not end cleanly).
TEST_F(HostProgram, SigtermEndsTheHostEvenWhenAServiceHangs) {
  struct Case {
    const char* what;
    uint32_t context;
    const char* hangsAt;  // the log line after which the service hangs
  } const cases[] = {
      {"Init never returns", 998, "init 998"},
      {"Deinit never returns", 996, "deinit 997"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(log.c_str());
    AddService({u"Hangs", ZEPH_TST_LIBRARY_U, u"TST", 0, c.context});
    auto host = plat::ChildProcess::Start(ZEPH_SERVICES_PROGRAM, {});
    ASSERT_TRUE(host);
    const std::string initLine = "init " + std::to_string(c.context);
    ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return !Log().empty() && Log()[0] == initLine; }));
    ::kill(host->pid(), SIGTERM);
    uint32_t code = 0;
    EXPECT_TRUE(testutil::WaitUntil(15000, [&] { return host->TryWait(&code); }))
        << "the host did not end after SIGTERM";
    EXPECT_NE(code, 0u);
    EXPECT_EQ(Log().back(), c.hangsAt);
    if (!host->TryWait(&code)) ::kill(host->pid(), SIGKILL);
  }
}

// A host on its way out (stopping its services) keeps no new one out: the
// new one waits for the lock and then runs.
TEST_F(HostProgram, ANewHostWaitsForOneThatIsLeaving) {
  AddService({u"Slow", ZEPH_TST_LIBRARY_U, u"TST", 0, 994});  // its Deinit waits for "<log>.go"
  auto first = Start();
  ASSERT_TRUE(first);
  ::kill(first->pid(), SIGTERM);
  // The second starts while the first is stopping its service (and holds
  // the lock); the first closed its socket before.
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return Log().size() == 2; }));
  EXPECT_FALSE(plat::FileExists(ServicesSocketPath())) << "the leaving host keeps its socket";
  uint32_t code = 0;
  ASSERT_FALSE(first->TryWait(&code)) << "the first host ended before the second could start";
  // Each try of the lock opens and closes its file: a second try shows the
  // new host waiting, not ended.
  const std::string lock = plat::SingleInstanceLock::PathFor("{AEE1BFEE-76A6-4f89-B99D-EC5EFD0FA420}");
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, lock.c_str(), IN_CLOSE_WRITE), 0);
  auto second = plat::ChildProcess::Start(ZEPH_SERVICES_PROGRAM, {});
  ASSERT_TRUE(second);
  int tries = 0;
  const bool waited = testutil::WaitUntil(10000, [&] {
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
      tries += static_cast<int>(n / sizeof(inotify_event));
    return tries >= 2;
  });
  ::close(watch);
  EXPECT_TRUE(waited) << "the second host tried the lock " << tries << " times";
  EXPECT_FALSE(second->TryWait(&code)) << "the second host ended with " << code << " while the first left";
  { std::ofstream(log + ".go"); }
  ServiceRequest find;
  find.code = kServiceRequestFindByPrefix;
  SetRequestText(find, u"TST");
  ServiceReply reply;
  EXPECT_TRUE(testutil::WaitUntil(15000, [&] { return SendServiceRequest(find, reply) && reply.result != 0; }))
      << "the second host does not answer";
  EXPECT_FALSE(second->TryWait(&code)) << "the second host ended with " << code;
  EXPECT_EQ(first->Wait(), 0u);
  ::kill(second->pid(), SIGTERM);
  EXPECT_EQ(second->Wait(), 0u);
  EXPECT_EQ(Log(), (Lines{"init 994", "deinit 995", "init 994", "deinit 995"}));
}

// On a Wayland session the host belongs to the compositor: when that ends
// (the session with it), the host stops its services and ends.
TEST_F(HostProgram, EndsWithItsWaylandCompositor) {
  AddService({u"Saver", ZEPH_TST_LIBRARY_U, u"TST", 0, 7});
  std::optional<testutil::FakeCompositor> compositor(std::in_place);
  ASSERT_FALSE(compositor->name().empty()) << "no Wayland display for the test";
  testutil::EnvVar wayland("WAYLAND_DISPLAY", compositor->name().c_str());
  testutil::EnvVar type("XDG_SESSION_TYPE", "wayland");
  auto host = Start();
  ASSERT_TRUE(host);
  // Its idle source has the compositor (the host's link to it is made
  // before that).
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] { return compositor->notifications() == 1; }));
  compositor.reset();
  uint32_t code = 0;
  ASSERT_TRUE(testutil::WaitUntil(15000, [&] { return host->TryWait(&code); }))
      << "the host outlived its compositor";
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(Log(), (Lines{"init 7", "deinit 8"}));
}

}  // namespace
