// The services host and a registry it cannot use for now: another program
// holds a write on it when the host is told to end or when it starts, or
// this user may not read it when the host starts. None costs the session
// its screen saver or the host its clean end.
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/settings_file.h"
#include "platform/system/notices.h"
#include "platform/system/registry.h"
#include "platform/system/temp_home.h"
#include "platform/system/unreadable.h"
#include "run_program.h"
#include "services_host.h"
#include "support/file_rights.h"
#include "support/registry_held.h"
#include "support/wait.h"
// Last: the X headers define names that other headers use.
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;

// The running host is told to end while another program holds a write on
// the registry for longer than the host has to end (5 s), and its
// screen-saver worker waits for that write: the worker hears the stop in
// its wait, and the host ends with status 0, every service stopped.
TEST(HostRegistry, EndsAtSigtermWhileAnotherProgramHoldsAWrite) {
  testutil::XSession session;  // the user's idle time: the worker reads its settings each idle second
  ASSERT_TRUE(session.ok()) << session.why();
  zeph_test::ProgramRunner runner;
  std::string why;
  const auto started = zeph_test::StartServicesHost(runner, session.Env(), why);
  ASSERT_NE(started, nullptr) << why;
  zeph_test::StartedProgram& host = *started;

  std::optional<uint32_t> status;
  {
    testutil::RegistryHeld write(runner.Home() + "/" + plat::kRegistryFileName);
    ASSERT_TRUE(write.held());
    // The worker comes to wait for it: its waits for a busy registry are
    // short sleeps, many a second (its idle cycles sleep once or twice).
    const uint64_t before = zeph_test::WorkerSleeps(host.pid());
    ASSERT_TRUE(testutil::WaitUntil(30000, [&] { return zeph_test::WorkerSleeps(host.pid()) >= before + 50; }))
        << "the worker did not come to wait for the registry\n" << host.Output();
    ASSERT_TRUE(host.Signal(SIGTERM));
    // The write is held until the host has ended (or ended by its deadline).
    status = host.EndsWithin(30000);
  }
  EXPECT_EQ(status, std::optional<uint32_t>(0)) << host.Output();
  // Every service stopped: none was left behind.
  EXPECT_EQ(host.Output().find("did not stop"), std::string::npos) << host.Output();
}

// A registry with a value of the test's, at `db`, closed again.
void MakeRegistry(const std::string& db) {
  auto reg = plat::Registry::OpenFile(db);
  ASSERT_NE(reg, nullptr);
  auto key = reg->CreateKey(u"Test");
  ASSERT_TRUE(key && key->SetDword(u"Before", 1));
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The times the main thread of the host `pid` went to sleep: its poll
// between two looks at a registry it waits for, and its waits for a
// registry another program holds (short sleeps, hundreds a second).
uint64_t MainThreadSleeps(int pid) {
  const auto threads = testutil::ContextSwitchesByThread(pid);
  const auto main = threads.find(std::to_string(pid));
  return main == threads.end() ? 0 : main->second.voluntary;
}

// Whether the main thread of the host `pid` is in its loop's wait (poll),
// as the kernel says of the call it is in.
bool MainThreadPolls(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
  long call = -1;
  if (!(in >> call)) return false;
#ifdef SYS_poll
  if (call == SYS_poll) return true;
#endif
  return call == SYS_ppoll;
}

// Whether the host `pid` runs its idle feeder: its first look at the
// registry is over.
bool FeederRuns(int pid) {
  for (const auto& [tid, thread] : testutil::ContextSwitchesByThread(pid))
    if (thread.name == "idle feeder") return true;
  return false;
}

// Another program's write under way when the host starts (a game's start
// commit; one stopped in a debugger holds it longer), let go a moment
// later: the host waits for it and then serves, whether the hold met its
// first look at the registry or the seed of its entries (a home without
// "Services\VrnZPH"). A busy spell over by its next look leaves the player
// no notice.
TEST(HostRegistry, ServesOnceAWriteHeldAtItsStartIsOver) {
  testutil::XSession session;
  ASSERT_TRUE(session.ok()) << session.why();
  struct Case {
    const char* what;
    testutil::RegistryHeld::Lock lock;
  };
  for (const Case& c : {Case{"a write under way across the seed of its entries", testutil::RegistryHeld::kWriting},
                        Case{"the file held at its first look", testutil::RegistryHeld::kExclusive}}) {
    SCOPED_TRACE(c.what);
    zeph_test::ProgramRunner runner;
    const std::string db = runner.Home() + "/" + plat::kRegistryFileName;
    const std::string kept = runner.Home() + "/notices.unshown";
    MakeRegistry(db);
    std::unique_ptr<zeph_test::StartedProgram> host;
    {
      testutil::RegistryHeld held(db, c.lock);
      ASSERT_TRUE(held.held());
      host = zeph_test::StartHostInSession(runner, session.Env());
      ASSERT_GT(host->pid(), 0);
      // Let go once the host's wait for it is over: it has slept in waits
      // for the registry (hundreds), and then its main thread waits in its
      // loop (its first look is over: its feeder runs).
      ASSERT_TRUE(testutil::WaitUntil(60000, [&] {
        return (FeederRuns(host->pid()) && MainThreadSleeps(host->pid()) >= 300 && MainThreadPolls(host->pid())) ||
               host->EndsWithin(0);
      })) << host->Output();
    }
    EXPECT_TRUE(testutil::WaitUntil(
        60000, [&] { return zeph_test::SaverWorkerRuns(host->pid()) || host->EndsWithin(0).has_value(); }));
    EXPECT_TRUE(zeph_test::SaverWorkerRuns(host->pid())) << "it does not serve\n" << host->Output();
    EXPECT_FALSE(fs::exists(kept)) << "a notice of a busy spell that is over";
    ASSERT_TRUE(host->Signal(SIGTERM));
    EXPECT_EQ(host->EndsWithin(30000), std::optional<uint32_t>(0)) << host->Output();
  }
}

// A registry this user may not read when the host starts (a home restored
// with the wrong mode) does not end the host: it stays, waits and keeps the
// notice for the next window; once the mode is put right it serves (its
// screen-saver worker runs) with the registry as it was, and told to end
// meanwhile, after looking again and again, it ends with status 0, having
// said it once. The file is never taken for damage.
TEST(HostRegistry, WaitsForARegistryItMayNotReadAndServesOnceItCan) {
  testutil::XSession session;
  ASSERT_TRUE(session.ok()) << session.why();
  struct Case {
    const char* what;
    bool putRight;
  };
  for (const Case& c : {Case{"put right while it waits", true}, Case{"told to end while it waits", false}}) {
    SCOPED_TRACE(c.what);
    zeph_test::ProgramRunner runner;
    const std::string db = runner.Home() + "/" + plat::kRegistryFileName;
    const std::string kept = runner.Home() + "/notices.unshown";
    MakeRegistry(db);
    testutil::MakeUnreadable(db);
    const auto started = zeph_test::StartHostInSession(runner, session.Env(), testutil::OnlyItsUsersFileRights());
    zeph_test::StartedProgram& host = *started;
    ASSERT_GT(host.pid(), 0);

    // It says so where the player will see it, and stays, not serving.
    ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return fs::exists(kept) || host.EndsWithin(0).has_value(); }));
    ASSERT_FALSE(host.EndsWithin(0).has_value()) << "the host ended\n" << host.Output();
    ASSERT_TRUE(fs::exists(kept)) << host.Output();
    EXPECT_FALSE(zeph_test::SaverWorkerRuns(host.pid())) << "it serves without the registry";

    if (c.putRight) {
      ASSERT_EQ(::chmod(db.c_str(), 0644), 0);
      EXPECT_TRUE(testutil::WaitUntil(
          60000, [&] { return zeph_test::SaverWorkerRuns(host.pid()) || host.EndsWithin(0).has_value(); }));
      EXPECT_TRUE(zeph_test::SaverWorkerRuns(host.pid())) << "it does not serve\n" << host.Output();
    } else {
      // It looks at least twice more first (each look is one wake-up of
      // its main thread from its wait; three leave room for one of
      // another cause), and says it no more.
      const uint64_t before = MainThreadSleeps(host.pid());
      ASSERT_TRUE(testutil::WaitUntil(
          60000, [&] { return MainThreadSleeps(host.pid()) >= before + 3 || host.EndsWithin(0).has_value(); }));
      ASSERT_FALSE(host.EndsWithin(0).has_value()) << "the host ended\n" << host.Output();
    }
    ASSERT_TRUE(host.Signal(SIGTERM));
    EXPECT_EQ(host.EndsWithin(30000), std::optional<uint32_t>(0)) << host.Output();

    // Left as it was: not kept aside, not made anew, its mode as the
    // player left it.
    for (const std::string& name : testutil::FolderEntries(runner.Home()))
      EXPECT_NE(name.rfind("registry.db.corrupt-", 0), 0u) << name;
    struct stat st;
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.putRight ? 0644u : 0u);
    if (c.putRight) {
      auto reg = plat::Registry::OpenFile(db);
      ASSERT_NE(reg, nullptr);
      auto key = reg->OpenKey(u"Test");
      uint32_t n = 0;
      EXPECT_TRUE(key && key->ReadDword(u"Before", n)) << "the registry as it was is not the one in use";
    }
    // The next window's notice names the file, why and what to do.
    plat::TakeKeptNotices(kept);
    const std::vector<std::string> notices = plat::TakeNotices();
    ASSERT_EQ(notices.size(), 1u) << ::testing::PrintToString(notices);
    EXPECT_TRUE(Contains(notices[0], db)) << notices[0];
    EXPECT_TRUE(Contains(notices[0], testutil::MayNotReadMode000())) << notices[0];
    EXPECT_TRUE(Contains(notices[0], testutil::kGiveItBack)) << notices[0];
    // Told once: its last line is what to do (one told again ends saying
    // how many times).
    const std::string last = std::string(testutil::kGiveItBack) + ".";
    EXPECT_EQ(notices[0].substr(notices[0].size() - std::min(notices[0].size(), last.size())), last) << notices[0];
  }
}

}  // namespace
