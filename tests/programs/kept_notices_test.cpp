// Notices that no window could show when they were told reach the next
// played game, once: what the screen-saver library's worker finds while the
// services host runs, and what the island finds while it is the screen
// saver, which shows nothing over the desktop and leaves what was kept for
// a game until its to-game button makes it one, and what a start that
// stops never showed. (A mini-game's end: orbello_test.)
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/core/registry_key.h"
#include "platform/system/notices.h"
#include "platform/system/unreadable.h"
#include "program_home.h"
#include "run_program.h"
#include "services_host.h"
#include "support/proc.h"
#include "support/wait.h"
// Last: the X headers define names that other headers use.
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The registry of the home replaced by a link that leads nowhere: the next
// program to open it keeps the link aside, starts a fresh one and tells it.
void DamageTheRegistry(const std::string& home) {
  for (const char* part : {"", "-wal", "-shm"}) fs::remove(home + "/registry.db" + part);
  fs::create_symlink(home + "/nowhere", home + "/registry.db");
}

// The island's message box (notice_box_test): its OK button on the screen.
const plat::Rect kIslandOk{180, 351, 300, 391};

const char kRegistryNotice[] = "The settings database was damaged;";

TEST(KeptNotices, WhatTheSaverFindsReachesThePlayedGameOnceAndNeverTheSaver) {
  // The host tells the user's idle time from an X server of the test's own;
  // idle, its worker reads the registry once a second.
  testutil::XSession session;
  ASSERT_TRUE(session.ok()) << session.why();
  zeph_test::ProgramRunner runner;
  const std::string kept = runner.Home() + "/notices.unshown";
  {
    std::string why;
    const auto started = zeph_test::StartServicesHost(runner, session.Env(), why);
    ASSERT_NE(started, nullptr) << why;
    zeph_test::StartedProgram& host = *started;
    DamageTheRegistry(runner.Home());
    EXPECT_TRUE(testutil::WaitUntil(60000, [&] { return fs::exists(kept) || host.EndsWithin(0); }))
        << "the worker's notice was not kept\n" << host.Output();
    ASSERT_TRUE(host.Signal(SIGTERM));
    EXPECT_EQ(host.EndsWithin(30000), std::optional<uint32_t>(0)) << host.Output();
    EXPECT_NE(host.Output().find("registry: " + runner.Home() + "/registry.db is damaged"), std::string::npos)
        << host.Output();
  }
  const std::string fromTheWorker = ReadBytes(kept);
  ASSERT_NE(fromTheWorker.find(kRegistryNotice), std::string::npos) << fromTheWorker;

  // A screen-saver run, which finds the registry damaged once more: it
  // shows no box over the desktop, takes none of what was kept for a game
  // and keeps its own notice with it.
  DamageTheRegistry(runner.Home());
  zeph_test::ProgramRun saver =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 120\ndump saver\nquit\n", "-ScreenSaver");
  ASSERT_EQ(saver.status, 0) << saver.output;
  EXPECT_EQ(saver.output.find("box notice"), std::string::npos) << saver.output;
  const std::string afterTheSaver = ReadBytes(kept);
  EXPECT_EQ(afterTheSaver.compare(0, fromTheWorker.size(), fromTheWorker), 0) << "the saver took the notices";
  EXPECT_EQ(Occurrences(afterTheSaver, kRegistryNotice), 2u) << "the saver did not keep its own notice";

  // The next played game: the notice once, told twice, in its box, with
  // the two registries kept.
  zeph_test::ProgramRun game =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 350\ndump shown\nquit\n");
  ASSERT_EQ(game.status, 0) << game.output;
  EXPECT_EQ(Occurrences(game.output, "box notice: "), 1u) << game.output;
  EXPECT_EQ(Occurrences(game.output, std::string("island: box notice: ") + kRegistryNotice), 1u) << game.output;
  EXPECT_NE(game.output.find("(said 2 times)"), std::string::npos) << game.output;
  EXPECT_NE(game.output.find("it is kept as registry.db.corrupt-* (2 files)."), std::string::npos) << game.output;
  EXPECT_FALSE(fs::exists(kept));
  // The box (its OK button) is on the game's screen, and was not on the
  // saver's.
  EXPECT_EQ(zeph_test::CheckRegion(game, "kept_notices_island_ok", "shown", kIslandOk), "");
  const std::string box = zeph_test::RegionCrc(game, "shown", kIslandOk);
  ASSERT_FALSE(box.empty()) << game.output;
  EXPECT_NE(zeph_test::RegionCrc(saver, "saver", kIslandOk), box) << "the saver showed a box";
  zeph_test::KeepFrame(game, "shown", "kept_notices_island");
}

// A played game that ends before its island shows (here, during its intro)
// has taken what was kept for a game and shown nothing: it keeps it for the
// next one.
TEST(KeptNotices, AGameThatEndsBeforeItsIslandShowsKeepsThemForTheNext) {
  zeph_test::ProgramRunner runner;
  const std::string kept = runner.Home() + "/notices.unshown";
  {
    zeph_test::ProgramHome home(runner, "zephyrholms");
    plat::KeepNoticesFor(kept);
    plat::PostNotice("A notice kept\nfor the next game.");
    plat::KeepNoticesFor("");
  }
  zeph_test::ProgramRun intro = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 60\nquit\n");
  ASSERT_EQ(intro.status, 0) << intro.output;
  EXPECT_EQ(intro.output.find("box notice"), std::string::npos) << intro.output;
  EXPECT_NE(ReadBytes(kept).find("A notice kept\nfor the next game."), std::string::npos)
      << "the game that showed no island lost the notice";
  zeph_test::ProgramRun game =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 350\ndump shown\nquit\n");
  ASSERT_EQ(game.status, 0) << game.output;
  EXPECT_EQ(Occurrences(game.output, "island: box notice: A notice kept for the next game."), 1u) << game.output;
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_EQ(zeph_test::CheckRegion(game, "kept_notices_island_ok", "shown", kIslandOk), "");
}

// A start stopped by the saved island the player may not read (mode 000,
// the game without the superuser's power to read every file) shows no
// window: what was kept for a game stays kept, and the next start, once
// the file can be read again, shows it once.
TEST(KeptNotices, AStartThatStopsKeepsThemForTheNext) {
  zeph_test::ProgramRunner runner;
  const std::string kept = runner.Home() + "/notices.unshown";
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  {
    zeph_test::ProgramHome home(runner, "zephyrholms");
    plat::KeepNoticesFor(kept);
    plat::PostNotice("A notice kept\nfor the next game.");
    plat::KeepNoticesFor("");
  }
  const std::string saved = runner.Home() + "/zephyrholms/Settings.ino";
  struct stat st;
  ASSERT_EQ(::stat(saved.c_str(), &st), 0);
  testutil::MakeUnreadable(saved);
  zeph_test::ProgramRun stopped = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 60\nquit\n", "", "",
                                             testutil::OnlyItsUsersFileRights());
  // Put right, as the player does.
  ASSERT_EQ(::chmod(saved.c_str(), st.st_mode & 07777), 0);
  ASSERT_EQ(stopped.status, 1) << "the start did not stop\n" << stopped.output;
  EXPECT_NE(stopped.output.find(saved + "\n" + testutil::MayNotReadMode000()), std::string::npos) << stopped.output;
  EXPECT_NE(ReadBytes(kept).find("A notice kept\nfor the next game."), std::string::npos)
      << "the start that stopped lost the notice";

  // The island loads and shows at once.
  zeph_test::ProgramRun game = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 150\ndump shown\nquit\n");
  ASSERT_EQ(game.status, 0) << game.output;
  EXPECT_EQ(Occurrences(game.output, "island: box notice: A notice kept for the next game."), 1u) << game.output;
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_EQ(zeph_test::CheckRegion(game, "kept_notices_island_ok", "shown", kIslandOk), "");
}

// The second mode's to-game button makes the screen saver a played game:
// what was kept for one is shown then, not before.
TEST(KeptNotices, TheSaversToGameButtonShowsWhatWasKeptForAGame) {
  zeph_test::ProgramRunner runner;
  const std::string kept = runner.Home() + "/notices.unshown";
  {
    zeph_test::ProgramHome home(runner, "zephyrholms");
    CRegistryKey(RegRoot::kLocalMachine, u"SOFTWARE\\Varnholt\\ZephyrholmsService\\Settings", true)
        .SetDWord(u"propNameScreenSaverMode", 0x106);
    // As the services host keeps its notice.
    plat::KeepNoticesFor(kept);
    plat::PostNotice("A notice kept\nfor the next game.");
    plat::KeepNoticesFor("");
  }
  ASSERT_TRUE(fs::exists(kept));
  zeph_test::ProgramRun r =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"),
                 "at 150\ndump saver\ntap 60 612\nwait 10\ndump playing\nquit\n", "-ScreenSaver");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(r.frames.count("playing"), 1u) << "the tap on the to-game button ended the game\n" << r.output;
  EXPECT_EQ(Occurrences(r.output, "island: box notice: A notice kept for the next game."), 1u) << r.output;
  EXPECT_FALSE(fs::exists(kept));
  // The box came with the play, not over the saver.
  EXPECT_EQ(zeph_test::CheckRegion(r, "kept_notices_island_ok", "playing", kIslandOk), "");
  EXPECT_NE(zeph_test::RegionCrc(r, "saver", kIslandOk), zeph_test::RegionCrc(r, "playing", kIslandOk));
}

}  // namespace
