// The services host with a test library (prefix "TST") that logs its Init
// and Deinit calls: in-process for the registry and loading rules, and as
// the real program for the requests over its socket.
#include "saver/host/services_host.h"

#include <signal.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/temp_home.h"
#include "platform/system/thread.h"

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
  // 1 for a key that does not exist creates it with empty texts and gives 0.
  SetRequestText(activate, u"Unknown");
  reply = Send(activate);
  EXPECT_EQ(reply.status, kServiceStatusDone);
  EXPECT_EQ(reply.result, 0u);
  {
    CRegistryKey made(RegRoot::kLocalMachine, u"Services\\Unknown", false);
    ASSERT_TRUE(made.IsOpen());
    plat::RegValue v;
    for (const char16_t* name : {u"DLL", u"Prefix", u"DisplayName", u"Description"}) {
      ASSERT_TRUE(made.GetHandle()->Query(name, v));
      EXPECT_EQ(v.AsString(), u"");
    }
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

}  // namespace
