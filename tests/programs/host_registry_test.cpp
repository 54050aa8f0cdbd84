// The services host and a registry it cannot use for now: another program
// holds a write on it when the host is told to end. That does not cost the
// host its clean end.
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/system/registry.h"
#include "run_program.h"
#include "services_host.h"
#include "support/wait.h"
// Last: the X headers define names that other headers use.
#include "support/x_session.h"

namespace {

// Another program in the middle of a write: the registry is its alone
// (readers too wait for it) until it lets go. The test's own process is
// that program: it keeps no other descriptor of the file, so no close of
// its own drops the lock.
class HeldWrite {
 public:
  explicit HeldWrite(const std::string& db) {
    if (sqlite3_open_v2(db.c_str(), &conn_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      why_ = "cannot open " + db;
      return;
    }
    // A write of the host under way when it comes is waited for.
    sqlite3_busy_timeout(conn_, 30000);
    if (sqlite3_exec(conn_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
      why_ = std::string("BEGIN EXCLUSIVE: ") + sqlite3_errmsg(conn_);
  }
  ~HeldWrite() {
    sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(conn_);
  }
  HeldWrite(const HeldWrite&) = delete;
  HeldWrite& operator=(const HeldWrite&) = delete;
  // "" while the write is held.
  const std::string& why() const { return why_; }

 private:
  sqlite3* conn_ = nullptr;
  std::string why_;
};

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
    HeldWrite write(runner.Home() + "/" + plat::kRegistryFileName);
    ASSERT_EQ(write.why(), "");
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

}  // namespace
