// The running host follows a registry that a game replaced: a game that
// finds the registry damaged keeps it aside and makes a fresh one, and the
// options then set in the fresh one are the ones the saver goes by.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "end_to_end.h"
#include "platform/system/named_event.h"
#include "platform/system/registry.h"
#include "support/session_bus.h"
#include "support/wait.h"

namespace {

using saver_e2e::Count;
using saver_e2e::Lines;

void SetSaver(uint32_t mode, uint32_t timeoutSeconds) {
  CRegistryKey settings(RegRoot::kLocalMachine, kSaverSettingsKey, true);
  ASSERT_TRUE(settings.SetDWord(u"propNameScreenSaverMode", mode));
  ASSERT_TRUE(settings.SetDWord(u"propNameScreenSaverTimeout", timeoutSeconds));
}

// Child roles: the options program's saves, from a program of their own.
TEST(ReplacedRegistryChild, DISABLED_SwitchTheSaverOff) { SetSaver(6 | kSaverModeDisabled, 1); }
TEST(ReplacedRegistryChild, DISABLED_SwitchTheSaverOnWithASecondsTimeOut) { SetSaver(6, 1); }

bool RunChildRole(const std::string& role) {
  auto child = testutil::StartChildRole("ReplacedRegistryChild.DISABLED_" + role);
  return child && child->Wait() == 0;
}

// Folds the registry's log into the file itself, so that damage to the
// file shows to the next program that opens it. False while a reader
// holds part of the log.
bool EverythingInTheFile(const std::string& db) {
  sqlite3* conn = nullptr;
  bool whole = false;
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(conn, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      whole = sqlite3_column_int(s, 0) == 0;  // not kept from it by a reader
    sqlite3_finalize(s);
  }
  sqlite3_close(conn);
  return whole;
}

TEST(ScreenSaverReplacedRegistry, TheHostGoesByTheOptionsSetAfterAGameReplacedTheRegistry) {
  saver_e2e::SaverHome home(1);
  const std::string& log = home.log();
  const std::string db = home.path() + "/" + plat::kRegistryFileName;
  testutil::IdleMonitorSession desktop(home.path(), ZEPH_FAKE_IDLE_MONITOR, "gnome");
  ASSERT_EQ(desktop.why(), "");
  saver_e2e::Host host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return Count(Lines(log), "start") == 1; }))
      << "the saver did not start after the idle time";

  // While the user is active the worker reads nothing: the registry is
  // damaged where it stands and a game keeps it aside and makes a fresh
  // one meanwhile, and the player switches the saver off in the fresh one.
  auto activity = plat::NamedEvent::Open(kUserActivityEventName);
  ASSERT_TRUE(activity);
  activity->Set();
  ASSERT_TRUE(saver_e2e::ActiveCycles(host.pid(), 2)) << "the worker did not run its cycles";
  ASSERT_TRUE(testutil::WaitUntil(5000, [&] { return EverythingInTheFile(db); }));
  {
    const auto size = std::filesystem::file_size(db);
    std::ofstream damage(db, std::ios::binary | std::ios::in | std::ios::out);
    damage << std::string(size, 'J');
  }
  auto game = plat::ChildProcess::Start(ZEPH_STUB_MINIGAME, {});
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(game->Wait(), 0u);
  size_t kept = 0;
  for (const std::string& name : testutil::FolderEntries(home.path()))
    kept += name.rfind("registry.db.corrupt-", 0) == 0;
  ASSERT_EQ(kept, 1u) << "the game did not keep the damaged registry aside";
  ASSERT_TRUE(RunChildRole("SwitchTheSaverOff"));

  // Idle again, with the saver off: over idle cycles that would have
  // started it with its second's time-out, nothing starts. Each such cycle
  // reads the settings and sleeps twice (its second's pause, then its wait).
  activity->Reset();
  ASSERT_TRUE(saver_e2e::WorkerSleepsMore(host.pid(), 6)) << "the worker did not run its cycles";
  EXPECT_EQ(Count(Lines(log), "start"), 1u) << "the saver started while switched off";

  // Switched on with a second's time-out: the saver comes.
  ASSERT_TRUE(RunChildRole("SwitchTheSaverOnWithASecondsTimeOut"));
  EXPECT_TRUE(testutil::WaitUntil(10000, [&] { return Count(Lines(log), "start") >= 2; }))
      << "the saver did not start with the options set in the fresh registry";
  EXPECT_EQ(host.Stop(), 0u);
}

}  // namespace
